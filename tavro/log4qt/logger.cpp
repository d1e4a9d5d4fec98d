/*
 * Wraps log4cxx loggers behind a QString interface and hands out one wrapper per name from a
 * registry guarded by a mutex. Messages become UTF-8 std::string and go to the backend without
 * further encoding.
 */
#include "logger.h"

#include <log4cxx/level.h>
#include <log4cxx/logger.h>
#include <log4cxx/logmanager.h>

#include <QHash>
#include <QMutex>
#include <QMutexLocker>

namespace Log4Qt {

namespace {

log4cxx::LevelPtr toBackend(Level level)
{
    switch (level) {
    case Level::Trace: return log4cxx::Level::getTrace();
    case Level::Debug: return log4cxx::Level::getDebug();
    case Level::Info: return log4cxx::Level::getInfo();
    case Level::Warn: return log4cxx::Level::getWarn();
    case Level::Error: return log4cxx::Level::getError();
    case Level::Fatal: return log4cxx::Level::getFatal();
    }
    // Reached only for a value outside the enumerators; it falls back to info.
    return log4cxx::Level::getInfo();
}

struct Registry
{
    QMutex mutex;
    QHash<QString, Logger *> loggers; // never freed: loggers outlive every user
};

Registry &registry()
{
    // Allocated and never deleted, so the registry survives static destruction at exit.
    static Registry *r = new Registry;
    return *r;
}

} // namespace

Logger::Logger(std::shared_ptr<log4cxx::Logger> logger)
    : m_logger(std::move(logger))
{
}

Logger *Logger::logger(const QString &name)
{
    Registry &r = registry();
    QMutexLocker lock(&r.mutex);
    // operator[] inserts a null slot for a new name; filling it under the lock gives concurrent
    // first callers one shared object. An empty name maps to the root logger, so rootLogger() and
    // logger("") share one slot.
    Logger *&slot = r.loggers[name];
    if (!slot) {
        slot = new Logger(name.isEmpty() ? log4cxx::Logger::getRootLogger()
                                         : log4cxx::Logger::getLogger(name.toStdString()));
    }
    return slot;
}

Logger *Logger::rootLogger()
{
    return logger(QString());
}

QString Logger::name() const
{
    return QString::fromStdString(m_logger->getName());
}

bool Logger::isEnabledFor(Level level) const
{
    return m_logger->isEnabledFor(toBackend(level));
}

void Logger::log(Level level, const QString &message) const
{
    const log4cxx::LevelPtr l = toBackend(level);
    // Checking first skips the UTF-8 conversion for records that would be dropped.
    if (!m_logger->isEnabledFor(l))
        return;
    // The backend's strings are UTF-8 already: hand the bytes over as they
    // are, so no locale-dependent transcoding can touch them.
    m_logger->forcedLogLS(l, message.toStdString(), log4cxx::spi::LocationInfo::getLocationUnavailable());
}

void Logger::setLevel(Level level)
{
    m_logger->setLevel(toBackend(level));
}

void LogManager::shutdown()
{
    log4cxx::LogManager::shutdown();
}

} // namespace Log4Qt
