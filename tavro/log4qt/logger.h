#pragma once

#include <QString>

#include <memory>

namespace log4cxx { class Logger; }

namespace Log4Qt {

enum class Level { Trace, Debug, Info, Warn, Error, Fatal };

/*
 * A named logger. Texts are QStrings and reach the appenders as UTF-8
 * whatever the process locale is. Loggers live until the process ends;
 * logger() hands out the same object for the same name and may be called
 * from any thread.
 */
class Logger
{
public:
    static Logger *logger(const QString &name);
    static Logger *rootLogger();

    QString name() const;

    bool isEnabledFor(Level level) const;
    bool isTraceEnabled() const { return isEnabledFor(Level::Trace); }
    bool isDebugEnabled() const { return isEnabledFor(Level::Debug); }
    bool isInfoEnabled() const { return isEnabledFor(Level::Info); }

    void log(Level level, const QString &message) const;
    void trace(const QString &message) const { log(Level::Trace, message); }
    void debug(const QString &message) const { log(Level::Debug, message); }
    void info(const QString &message) const { log(Level::Info, message); }
    void warn(const QString &message) const { log(Level::Warn, message); }
    void error(const QString &message) const { log(Level::Error, message); }
    void fatal(const QString &message) const { log(Level::Fatal, message); }

    // The level this logger lets through (inherited from its parents when
    // it has none of its own).
    void setLevel(Level level);

    std::shared_ptr<log4cxx::Logger> backend() const { return m_logger; }

private:
    explicit Logger(std::shared_ptr<log4cxx::Logger> logger);
    Logger(const Logger &) = delete;
    Logger &operator=(const Logger &) = delete;

    std::shared_ptr<log4cxx::Logger> m_logger;
};

class LogManager
{
public:
    // Flushes and closes every appender. Logging after this is dropped.
    static void shutdown();
};

} // namespace Log4Qt
