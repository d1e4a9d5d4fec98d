/*
 * Captures log4cxx output for tests. An appender attached to the root logger turns each event into
 * a LogLine with a Log4Qt level and the time since capture began. LogCapture attaches the appender
 * and restores the root level when it is destroyed. Its queries work on a copy taken under the
 * appender's mutex.
 */
#include "logcapture.h"

#include <log4cxx/appenderskeleton.h>
#include <log4cxx/level.h>
#include <log4cxx/logger.h>
#include <log4cxx/spi/loggingevent.h>

#include <QElapsedTimer>

#include <cinttypes>
#include <cstdio>

namespace testsupport {

class LogCapture::Appender : public log4cxx::AppenderSkeleton
{
public:
    void append(const log4cxx::spi::LoggingEventPtr &event, log4cxx::helpers::Pool &) override
    {
        // A numeric level maps to the first Log4Qt level whose bound it does not exceed. For
        // example, a level between DEBUG_INT and INFO_INT becomes Info, and anything above
        // ERROR_INT becomes Fatal.
        const int l = event->getLevel()->toInt();
        Log4Qt::Level level = Log4Qt::Level::Fatal;
        if (l <= log4cxx::Level::TRACE_INT)
            level = Log4Qt::Level::Trace;
        else if (l <= log4cxx::Level::DEBUG_INT)
            level = Log4Qt::Level::Debug;
        else if (l <= log4cxx::Level::INFO_INT)
            level = Log4Qt::Level::Info;
        else if (l <= log4cxx::Level::WARN_INT)
            level = Log4Qt::Level::Warn;
        else if (l <= log4cxx::Level::ERROR_INT)
            level = Log4Qt::Level::Error;
        // Only the push is locked, since events may arrive from any thread that logs.
        std::lock_guard<std::mutex> lock(mutex);
        lines.push_back({event->getLoggerName(), level, event->getMessage(), clock.elapsed()});
    }
    void close() override {}
    bool requiresLayout() const override { return false; }

    QElapsedTimer clock; // started before the appender is added
    mutable std::mutex mutex;
    std::vector<LogLine> lines; // guarded by mutex
};

LogCapture::LogCapture(Log4Qt::Level level)
    : m_appender(std::make_shared<Appender>())
{
    // The clock starts before addAppender(), so the first captured line already has a valid
    // elapsed time.
    m_appender->clock.start();
    log4cxx::LoggerPtr root = log4cxx::Logger::getRootLogger();
    // The previous level is stored as an int, with DEBUG when the root has none, so the destructor
    // can set it back.
    m_previousLevel = root->getLevel() ? root->getLevel()->toInt() : log4cxx::Level::DEBUG_INT;
    root->addAppender(m_appender);
    Log4Qt::Logger::rootLogger()->setLevel(level);
}

LogCapture::~LogCapture()
{
    log4cxx::LoggerPtr root = log4cxx::Logger::getRootLogger();
    root->removeAppender(m_appender);
    root->setLevel(log4cxx::Level::toLevel(m_previousLevel));
}

std::vector<LogLine> LogCapture::lines() const
{
    std::lock_guard<std::mutex> lock(m_appender->mutex);
    // Returning a copy lets callers iterate without holding the mutex while logging goes on.
    return m_appender->lines;
}

QStringList LogCapture::texts(const QString &logger) const
{
    QStringList result;
    for (const LogLine &line : lines()) {
        if (logger.isEmpty() || QString::fromStdString(line.logger) == logger)
            result << QString::fromUtf8(line.text.data(), int(line.text.size()));
    }
    return result;
}

int LogCapture::count(const QString &part, const QString &logger) const
{
    int n = 0;
    for (const QString &text : texts(logger))
        n += text.contains(part) ? 1 : 0;
    return n;
}

void LogCapture::clear()
{
    std::lock_guard<std::mutex> lock(m_appender->mutex);
    m_appender->lines.clear();
}

std::string LogCapture::dump() const
{
    static const char *const kLevels[] = {"TRACE", "DEBUG", "INFO", "WARN", "ERROR", "FATAL"};
    std::string result;
    for (const LogLine &line : lines()) {
        char head[64];
        // Builds a fixed-width head: the time right-aligned in 8 columns and the level padded to
        // 5, e.g. "     120 ms INFO  ".
        std::snprintf(head, sizeof head, "%8" PRId64 " ms %-5s ", std::int64_t(line.atMs), kLevels[int(line.level)]);
        result += head + line.logger + ' ' + line.text + '\n';
    }
    return result;
}

} // namespace testsupport
