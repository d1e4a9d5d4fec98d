#pragma once

#include <log4qt/logger.h>

#include <QString>
#include <QStringList>

#include <memory>
#include <mutex>
#include <vector>

namespace testsupport {

struct LogLine
{
    std::string logger;
    Log4Qt::Level level;
    std::string text; // UTF-8, as the appenders receive it
    qint64 atMs = 0;  // since the capture began
};

/*
 * Records every log line of the process while it lives (root appender), and
 * sets the root level to trace or as given. Thread-safe.
 */
class LogCapture
{
public:
    explicit LogCapture(Log4Qt::Level level = Log4Qt::Level::Trace);
    ~LogCapture();

    std::vector<LogLine> lines() const;
    // Texts of one logger (all loggers when empty), in order.
    QStringList texts(const QString &logger = QString()) const;
    // How many lines contain `part`.
    int count(const QString &part, const QString &logger = QString()) const;
    bool contains(const QString &part, const QString &logger = QString()) const { return count(part, logger) > 0; }
    void clear();
    // Every line with its time, logger and level: what a failed test prints.
    std::string dump() const;

    class Appender;

private:
    std::shared_ptr<Appender> m_appender;
    int m_previousLevel;
};

} // namespace testsupport
