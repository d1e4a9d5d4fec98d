// bridge-launcher: prepares the POS core's services, creates the bridge and
// runs the event loop until the core asks the application to quit.
#include "application.h"

#include <dravomirel.h>

#include <actionqueuecontroller.h>
#include <config.h>
#include <contextmanager.h>
#include <services.h>
#include <signalhandler.h>
#include <singleton.h>
#include <tavrologger.h>

#include <QDir>
#include <QTextCodec>

#include <clocale>

int main(int argc, char **argv)
{
    Application app(argc, argv);
    Q_INIT_RESOURCE(resources);
    QTextCodec::setCodecForLocale(QTextCodec::codecForName("UTF-8"));
    QCoreApplication::setApplicationName(QStringLiteral("tavro"));
    QCoreApplication::setOrganizationName(QStringLiteral("Tavro"));
    QCoreApplication::setOrganizationDomain(QStringLiteral("tavro.local"));
    setlocale(LC_NUMERIC, "C");

    Config::addAdditionalPath(QDir(QStringLiteral("/bellmora/cash/conf/pintel.ini.d/dravo-mirel")));
    Config::addAdditionalPath(QDir(QStringLiteral("/bellmora/cash/conf/pintel.ini.d/dravo-mirel/dravomirel.ini.d")));

    {
        TavroLogger logger;
        logger.init();
    }

    SignalHandler::initSignalHandlers();
    SignalHandler::setNeedSaveCode(false);
    SignalHandler::setUseApplicationExit(true);
    InactivityLocker::disable();

    Singleton<DocumentFacade>::getInstance()->setRegistrationPolicy(
        QSharedPointer<AbstractRegistrationPolicy>(new RepeatRegistrationPolicy));
    Singleton<AuthenticationManager>::getInstance()->setAuthenticationEnabled(true);

    ActionQueueController *queue = Singleton<ActionQueueController>::getInstance();
    ContextManager *contexts = Singleton<ContextManager>::getInstance();
    QObject::connect(queue, &ActionQueueController::hasAction, contexts, &ContextManager::onHasAction,
                     Qt::QueuedConnection);
    QObject::connect(contexts, &ContextManager::quit, &app, &QCoreApplication::quit, Qt::QueuedConnection);

    Singleton<PluginManager>::getInstance()->loadPlugin(QStringLiteral("I18n"));
    Singleton<hw::HardwareManager>::getInstance()->setForbiddenDevices(10);

    DravoMirel bridge;
    bridge.init(true);

    contexts->registerContext(QSharedPointer<QObject>(new DocumentOpenContext), true);
    contexts->registerContext(QSharedPointer<QObject>(new MainMenuContext), true);
    contexts->registerContext(QSharedPointer<QObject>(new StartupContext(true)), true);
    contexts->registerContext(QSharedPointer<QObject>(new PrepareContext), true);
    contexts->setContextCodes({EContext::Code(6), EContext::Code(7), EContext::Code(8), EContext::Code(9)});

    return QCoreApplication::exec();
}
