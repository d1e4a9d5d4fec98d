#pragma once

#include "action.h"

#include <QHash>
#include <QObject>
#include <QQueue>

#include <functional>

// What the core does for one action type; returns the action's success.
using ActionBehaviour = std::function<bool(const control::Action &)>;

/*
 * The core's action queue. exec() runs an action at once and returns its
 * success flag; the events the action raises reach the listeners nested
 * inside the call, and an exception thrown by a listener passes out of
 * exec() unchanged. exec() is re-entrant. addAction() queues an action and
 * returns; the action runs from the event loop when the context manager
 * reacts to hasAction().
 *
 * Around each action the queue applies the CoreExtensions records and
 * triggers; in between it runs the behaviour set for the action's type
 * (see SimulatedCheckout for the defaults). Main thread only.
 */
class ActionQueueController : public QObject
{
    Q_OBJECT
public:
    explicit ActionQueueController(QObject *parent = nullptr);
    ~ActionQueueController() override;

    bool exec(const control::Action &action);
    void addAction(const control::Action &action, bool queued = true);

    // Runs the oldest queued action, if any.
    void runNext();
    int pendingCount() const { return m_pending.size(); }
    // Every action run so far, posted or not, in the order they started.
    QList<control::Action> history() const { return m_history; }
    void clearHistory() { m_history.clear(); }

    void setBehaviour(control::EActionType type, ActionBehaviour behaviour);
    void removeBehaviour(control::EActionType type);
    // The behaviour set for `type`; empty when none is.
    ActionBehaviour behaviour(control::EActionType type) const { return m_behaviours.value(int(type)); }
    // Drops every behaviour and installs the simulated checkout's defaults.
    void resetBehaviours();

Q_SIGNALS:
    void hasAction();

private:
    QHash<int, ActionBehaviour> m_behaviours;
    QQueue<control::Action> m_pending;
    QList<control::Action> m_history;
    int m_depth = 0;
};
