#pragma once

#include <QString>

/*
 * The core's logging set-up for the whole process. init() configures the
 * log from the properties file "log4cxx.properties" of the configuration
 * tree when there is one; otherwise everything from info up goes to
 * standard error as UTF-8.
 */
class TavroLogger
{
public:
    void init();

    static QString propertiesFile();
};
