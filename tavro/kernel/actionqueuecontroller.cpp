/*
 * Runs each action through handlers, before-triggers, its behaviour and after-triggers, in that
 * order, and saves the open document when the outermost exec() returns. Queued actions wait first
 * in, first out until runNext().
 */
#include "actionqueuecontroller.h"

#include "contextmanager.h"
#include "coreextensions.h"
#include "finally.h"
#include "simulatedcheckout.h"
#include "singleton.h"
#include "uncloseddocumentlogic.h"

ActionQueueController::ActionQueueController(QObject *parent)
    : QObject(parent)
{
    resetBehaviours();
}

ActionQueueController::~ActionQueueController() = default;

bool ActionQueueController::exec(const control::Action &action)
{
    // The open document goes to disk once the outermost action is over,
    // however it ends.
    ++m_depth;
    // Finally runs on every exit, including an exception, so nested exec() calls only move the
    // depth and just the outermost one syncs.
    const Finally done([this] {
        if (--m_depth == 0)
            UnclosedDocumentLogic::sync();
    });
    // History is recorded before anything runs, so failed actions and actions ended by a handler
    // appear too.
    m_history.append(action);
    const control::EActionType type = action.getActionType();

    CoreExtensions *extensions = Singleton<CoreExtensions>::getInstance();
    for (const ActionHandlerRecord &record : extensions->actionHandlers(type)) {
        // Fail or Done ends the action at once, skipping the triggers and the behaviour; any other
        // result passes on to the next handler.
        const EContext::Result r = record.handler(action);
        if (r == EContext::Fail)
            return false;
        if (r == EContext::Done)
            return true;
    }

    const EContext::Code before = Singleton<ContextManager>::getInstance()->currentContext();
    for (const ActionTrigger &trigger : extensions->actionTriggers(type, ActionTrigger::Before, before)) {
        if (trigger.call(action) == EContext::Fail)
            return false;
    }

    bool ok = true;
    const auto behaviour = m_behaviours.constFind(int(type));
    // With no behaviour for the type, the action succeeds.
    if (behaviour != m_behaviours.constEnd())
        ok = (*behaviour)(action);

    // The action may have moved the core to another context; after-triggers
    // belong to the one it ended in.
    const EContext::Code after = Singleton<ContextManager>::getInstance()->currentContext();
    for (const ActionTrigger &trigger : extensions->actionTriggers(type, ActionTrigger::After, after)) {
        // Always fires regardless; OnSuccess fires when ok, and any other result fires only when
        // the action failed. The results of after-triggers are ignored.
        const bool fires = trigger.result() == ActionTrigger::Always
            || (trigger.result() == ActionTrigger::OnSuccess) == ok;
        if (fires)
            trigger.call(action);
    }
    return ok;
}

void ActionQueueController::addAction(const control::Action &action, bool queued)
{
    if (!queued) {
        // Run at once this way, the action's success is dropped.
        exec(action);
        return;
    }
    m_pending.enqueue(action);
    Q_EMIT hasAction();
}

void ActionQueueController::runNext()
{
    if (!m_pending.isEmpty())
        exec(m_pending.dequeue());
}

void ActionQueueController::setBehaviour(control::EActionType type, ActionBehaviour behaviour)
{
    m_behaviours.insert(int(type), std::move(behaviour));
}

void ActionQueueController::removeBehaviour(control::EActionType type)
{
    m_behaviours.remove(int(type));
}

void ActionQueueController::resetBehaviours()
{
    m_behaviours.clear();
    // The defaults go in after the clear, so behaviours set earlier are lost.
    SimulatedCheckout::install(this);
}
