/*
 * Sets up log4cxx. If a log4cxx.properties file exists under the configuration root, it configures
 * everything. Otherwise the root logger writes timestamped lines at INFO and above to standard
 * error in UTF-8.
 */
#include "tavrologger.h"

#include "config.h"

#include <log4cxx/consoleappender.h>
#include <log4cxx/logger.h>
#include <log4cxx/patternlayout.h>
#include <log4cxx/propertyconfigurator.h>

#include <QFileInfo>

QString TavroLogger::propertiesFile()
{
    return Config::configRoot() + QStringLiteral("/log4cxx.properties");
}

void TavroLogger::init()
{
    const QString properties = propertiesFile();
    if (QFileInfo(properties).isFile()) {
        log4cxx::PropertyConfigurator::configure(log4cxx::File(properties.toStdString()));
        return;
    }
    auto layout = std::make_shared<log4cxx::PatternLayout>(
        LOG4CXX_STR("%d{yyyy-MM-dd HH:mm:ss.SSS} %-5p [%c] %m%n"));
    auto appender = std::make_shared<log4cxx::ConsoleAppender>(layout, log4cxx::ConsoleAppender::getSystemErr());
    appender->setEncoding(LOG4CXX_STR("UTF-8"));
    log4cxx::helpers::Pool pool;
    appender->activateOptions(pool);
    log4cxx::LoggerPtr root = log4cxx::Logger::getRootLogger();
    // Clearing the root's appenders first keeps a second init from printing each line twice.
    root->removeAllAppenders();
    root->addAppender(appender);
    root->setLevel(log4cxx::Level::getInfo());
}
