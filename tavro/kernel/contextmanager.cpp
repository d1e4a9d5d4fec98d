/*
 * Keeps the core's context stack and emits contextChanged with the new top after each change. It
 * also holds the forbidden action types, the registered context objects and the shutdown code.
 * onHasAction() passes queued work on to the action queue controller singleton.
 */
#include "contextmanager.h"

#include "actionqueuecontroller.h"
#include "singleton.h"

BasicContext::BasicContext(EContext::Code code, QObject *parent)
    : QObject(parent)
    , m_code(code)
{
}

ContextManager::ContextManager(QObject *parent)
    : QObject(parent)
{
}

void ContextManager::changeContext(EContext::Code code, bool push)
{
    // With push false on an empty stack the code is just added; [STARTUP, MAIN_MENU] with PREPARE
    // becomes [STARTUP, PREPARE].
    if (!push && !m_stack.isEmpty())
        m_stack.removeLast();
    m_stack.append(code);
    Q_EMIT contextChanged(code);
}

void ContextManager::leaveContext()
{
    if (m_stack.isEmpty())
        return;
    m_stack.removeLast();
    // NONE is emitted once the stack becomes empty.
    Q_EMIT contextChanged(currentContext());
}

bool ContextManager::isActionAllowed(const control::Action &action) const
{
    return !m_forbidden.contains(int(action.getActionType()));
}

void ContextManager::setForbiddenAction(control::EActionType type, bool forbidden)
{
    // Removing first keeps each type listed at most once, so a single call with false clears it.
    m_forbidden.removeAll(int(type));
    if (forbidden)
        m_forbidden.append(int(type));
}

void ContextManager::registerContext(const QSharedPointer<QObject> &context, bool replace)
{
    const auto *basic = qobject_cast<const BasicContext *>(context.data());
    if (replace && basic) {
        // The loop walks backward so removeAt() does not shift entries not yet visited; only
        // BasicContext objects with the same code are dropped.
        for (int i = m_contexts.size() - 1; i >= 0; --i) {
            const auto *other = qobject_cast<const BasicContext *>(m_contexts.at(i).data());
            if (other && other->code() == basic->code())
                m_contexts.removeAt(i);
        }
    }
    m_contexts.append(context);
}

void ContextManager::shutdown(int code)
{
    // The code is stored before quit() is emitted, so receivers can read lastShutdownCode().
    m_shutdownCode = code;
    Q_EMIT quit();
}

void ContextManager::onHasAction()
{
    Singleton<ActionQueueController>::getInstance()->runNext();
}
