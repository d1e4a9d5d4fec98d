// bridge-launcher: prepares the POS core's services, creates the bridge and
// runs the event loop until the core asks the application to quit.
#include "application.h"
#include "coreservices.h"

#include <dravomirel.h>

#include <config.h>
#include <signalhandler.h>
#include <tavrologger.h>

#include <QDir>
#include <QTextCodec>

#include <clocale>

int main(int argc, char **argv)
{
    // Created first, so its notify() guard covers every event the loop delivers and its destructor
    // shuts logging down after exec() returns.
    Application app(argc, argv);
    Q_INIT_RESOURCE(resources);
    QTextCodec::setCodecForLocale(QTextCodec::codecForName("UTF-8"));
    QCoreApplication::setApplicationName(QStringLiteral("tavro"));
    QCoreApplication::setOrganizationName(QStringLiteral("Tavro"));
    QCoreApplication::setOrganizationDomain(QStringLiteral("tavro.local"));
    // Only LC_NUMERIC is set to C, so number formatting and parsing use '.' as the decimal
    // separator, whatever the system locale is.
    setlocale(LC_NUMERIC, "C");

    Config::addAdditionalPath(QDir(QStringLiteral("/bellmora/cash/conf/pintel.ini.d/dravo-mirel")));
    Config::addAdditionalPath(QDir(QStringLiteral("/bellmora/cash/conf/pintel.ini.d/dravo-mirel/dravomirel.ini.d")));

    {
        // This object is destroyed at the end of the block, right after init().
        TavroLogger logger;
        logger.init();
    }

    SignalHandler::initSignalHandlers();
    SignalHandler::setNeedSaveCode(false);
    SignalHandler::setUseApplicationExit(true);
    // Called before the bridge is constructed, which coreservices.h requires.
    prepareCoreServices(&app);

    DravoMirel bridge;
    bridge.init(true);

    // Runs only after init(true) has returned.
    registerContexts();

    // Returns once ContextManager::quit reaches QCoreApplication::quit through the queued
    // connection, or when a signal handler ends the application.
    return QCoreApplication::exec();
}
