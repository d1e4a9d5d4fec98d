/*
 * Implements the guarded event delivery declared in the header. Only exceptions derived from
 * std::exception are caught, and any other thrown type still leaves notify().
 */
#include "application.h"

#include <log4qt/logger.h>

#include <exception>

Application::Application(int &argc, char **argv)
    : QCoreApplication(argc, argv)
{
}

Application::~Application()
{
    Log4Qt::LogManager::shutdown();
}

bool Application::notify(QObject *receiver, QEvent *event)
{
    try {
        return QCoreApplication::notify(receiver, event);
    } catch (const std::exception &e) {
        Log4Qt::Logger::logger(QStringLiteral("terminal"))
            ->error(QStringLiteral("Исключение в цикле событий: ") + QString::fromUtf8(e.what()));
        // A caught exception makes the event count as unhandled, and the loop carries on with the
        // next event.
        return false;
    }
}
