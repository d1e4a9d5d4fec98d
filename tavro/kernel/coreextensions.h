#pragma once

#include "action.h"
#include "econtext.h"

#include <QList>
#include <QObject>
#include <QPointer>

#include <functional>

using ActionHook = std::function<EContext::Result(const control::Action &)>;

/*
 * A hook that the action queue calls around actions of one type, while the
 * core is in one context: before the action (a result of EContext::Fail
 * stops it) or after it (the result is not looked at).
 */
class ActionTrigger
{
public:
    enum Order { After = 0, Before = 1 };
    // After which outcomes an After trigger fires.
    enum Result { OnSuccess = 0, OnFailure = 1, Always = 2 };
    // Among triggers of one action and order, lower priorities run first.
    using Priority = int;

    ActionTrigger(EContext::Code context, control::EActionType type, Order order,
                  ActionHook hook, Result result, Priority priority);

    EContext::Code context() const { return m_context; }
    control::EActionType actionType() const { return m_type; }
    Order order() const { return m_order; }
    Result result() const { return m_result; }
    Priority priority() const { return m_priority; }
    EContext::Result call(const control::Action &action) const { return m_hook(action); }

private:
    EContext::Code m_context;
    control::EActionType m_type;
    Order m_order;
    ActionHook m_hook;
    Result m_result;
    Priority m_priority;
};

/*
 * An action handler record: called for every action of its type before the
 * action runs. EContext::Fail refuses the action, EContext::Done ends it as
 * done, anything else lets it go on.
 */
struct ActionHandlerRecord
{
    int number = 0;
    control::EActionType type = control::UNKNOWN;
    ActionHook handler;
    bool flag = false;
};

/*
 * The core's extension points used by the action queue. Records and
 * triggers given an owner are dropped once the owner is destroyed, so that
 * a hook never reaches a dead object.
 */
class CoreExtensions : public QObject
{
    Q_OBJECT
public:
    explicit CoreExtensions(QObject *parent = nullptr);

    void addActionHandler(const ActionHandlerRecord &record, QObject *owner = nullptr);
    void addActionTrigger(const ActionTrigger &trigger, QObject *owner = nullptr);

    // Live records for a type, in installation order.
    QList<ActionHandlerRecord> actionHandlers(control::EActionType type) const;
    // Live triggers for a type, order and context, by priority.
    QList<ActionTrigger> actionTriggers(control::EActionType type, ActionTrigger::Order order,
                                        EContext::Code context) const;

private:
    template <typename T>
    struct Owned
    {
        T item;
        bool owned;
        QPointer<QObject> owner;
        bool alive() const { return !owned || owner; }
    };

    QList<Owned<ActionHandlerRecord>> m_handlers;
    QList<Owned<ActionTrigger>> m_triggers;
};
