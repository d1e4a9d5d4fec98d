/*
 * Stores action handler records and triggers in installation order, each with an optional owner
 * watched through a QPointer, and lists those still live for the action queue. Entries whose owner
 * was destroyed are never removed from the lists, only filtered out at lookup.
 */
#include "coreextensions.h"

#include <algorithm>

ActionTrigger::ActionTrigger(EContext::Code context, control::EActionType type, Order order,
                             ActionHook hook, Result result, Priority priority)
    : m_context(context)
    , m_type(type)
    , m_order(order)
    , m_hook(std::move(hook))
    , m_result(result)
    , m_priority(priority)
{
}

CoreExtensions::CoreExtensions(QObject *parent)
    : QObject(parent)
{
}

void CoreExtensions::addActionHandler(const ActionHandlerRecord &record, QObject *owner)
{
    // Recording owner != nullptr keeps an entry without an owner live, while a destroyed owner's
    // null QPointer marks its entry dead.
    m_handlers.append({record, owner != nullptr, owner});
}

void CoreExtensions::addActionTrigger(const ActionTrigger &trigger, QObject *owner)
{
    m_triggers.append({trigger, owner != nullptr, owner});
}

QList<ActionHandlerRecord> CoreExtensions::actionHandlers(control::EActionType type) const
{
    QList<ActionHandlerRecord> result;
    for (const auto &h : m_handlers) {
        if (h.item.type == type && h.alive())
            result.append(h.item);
    }
    return result;
}

QList<ActionTrigger> CoreExtensions::actionTriggers(control::EActionType type, ActionTrigger::Order order,
                                                    EContext::Code context) const
{
    QList<ActionTrigger> result;
    for (const auto &t : m_triggers) {
        if (t.item.actionType() == type && t.item.order() == order && t.item.context() == context && t.alive())
            result.append(t.item);
    }
    // stable_sort keeps installation order among equal priorities: priorities 5, 1, 5 come out as
    // 1, then the two 5s as installed.
    std::stable_sort(result.begin(), result.end(), [](const ActionTrigger &a, const ActionTrigger &b) {
        return a.priority() < b.priority();
    });
    return result;
}
