/*
 * Builds the core's singletons in two calls that the launcher makes around the bridge's
 * construction: services and connections first, then the contexts.
 */
#include "coreservices.h"

#include <actionqueuecontroller.h>
#include <contextmanager.h>
#include <services.h>
#include <singleton.h>

#include <QCoreApplication>

void prepareCoreServices(QCoreApplication *app)
{
    InactivityLocker::disable();

    Singleton<DocumentFacade>::getInstance()->setRegistrationPolicy(
        QSharedPointer<AbstractRegistrationPolicy>(new RepeatRegistrationPolicy));
    Singleton<AuthenticationManager>::getInstance()->setAuthenticationEnabled(true);

    ActionQueueController *queue = Singleton<ActionQueueController>::getInstance();
    ContextManager *contexts = Singleton<ContextManager>::getInstance();
    // Queued, so ContextManager::onHasAction runs on a later pass of the event loop after the
    // emitter of hasAction has returned, never from inside the emit.
    QObject::connect(queue, &ActionQueueController::hasAction, contexts, &ContextManager::onHasAction,
                     Qt::QueuedConnection);
    // The only way the program ends, apart from the signal handlers: queued,
    // so that the loop quits only after the code that emitted has returned.
    QObject::connect(contexts, &ContextManager::quit, app, &QCoreApplication::quit, Qt::QueuedConnection);

    Singleton<PluginManager>::getInstance()->loadPlugin(QStringLiteral("I18n"));
    Singleton<hw::HardwareManager>::getInstance()->setForbiddenDevices(10);
}

void registerContexts()
{
    ContextManager *contexts = Singleton<ContextManager>::getInstance();
    // Each context is handed over as a QSharedPointer<QObject>, so the context manager holds its
    // lifetime. All four registrations pass true.
    contexts->registerContext(QSharedPointer<QObject>(new DocumentOpenContext), true);
    contexts->registerContext(QSharedPointer<QObject>(new MainMenuContext), true);
    contexts->registerContext(QSharedPointer<QObject>(new StartupContext(true)), true);
    contexts->registerContext(QSharedPointer<QObject>(new PrepareContext), true);
    // Called after all four registrations. The codes are built from plain integers cast to
    // EContext::Code.
    contexts->setContextCodes({EContext::Code(6), EContext::Code(7), EContext::Code(8), EContext::Code(9)});
}
