// The stand-in core's action queue, listeners, hooks and factories: the
// guarantees the bridge is built on.
#include <actionqueuecontroller.h>
#include <activitynotifier.h>
#include <baseactivitylistener.h>
#include <basicexception.h>
#include <contextmanager.h>
#include <coreextensions.h>
#include <dialog.h>
#include <finally.h>
#include <mockfactory.h>
#include <session.h>
#include <signalhandler.h>
#include <singleton.h>

#include "corefixture.h"
#include "wait.h"

#include <QCoreApplication>
#include <QTimer>

#include <gtest/gtest.h>

#include <csignal>
#include <functional>

namespace {

using testsupport::CoreSandbox;

// Records each event code, then calls the optional onEvent hook, so a test can act while an event
// is being delivered.
class Listener : public BaseActivityListener
{
public:
    std::function<void(const Event &)> onEvent;
    QList<int> codes;

    void handleEvent(const Event &event) override
    {
        codes.append(event.getEventCode());
        if (onEvent)
            onEvent(event);
    }
};

class KernelTest : public ::testing::Test
{
protected:
    // Declared first, because members are built in declaration order. The sandbox has to exist
    // before the singleton pointers below are fetched.
    CoreSandbox core;
    ActionQueueController *queue = Singleton<ActionQueueController>::getInstance();
    ActivityNotifier *notifier = Singleton<ActivityNotifier>::getInstance();
    ContextManager *contexts = Singleton<ContextManager>::getInstance();
    CoreExtensions *extensions = Singleton<CoreExtensions>::getInstance();
    Listener listener;

    void SetUp() override { notifier->addListener(&listener); }

    // Makes action `type` dispatch one event `eventCode` and then return `result`. The arguments
    // are captured by copy because the behaviour outlives this call.
    void raiseOn(int type, int eventCode, bool result = true)
    {
        queue->setBehaviour(control::EActionType(type), [=](const control::Action &) {
            Singleton<ActivityNotifier>::getInstance()->dispatch(Event(eventCode));
            return result;
        });
    }
};

TEST_F(KernelTest, RunAtOnceDeliversEventsNestedAndReturnsTheFlag)
{
    bool inside = false;
    bool sawEventInside = false;
    raiseOn(300, 45, false);
    // Notes whether the event arrived while exec was still running.
    listener.onEvent = [&](const Event &) { sawEventInside = inside; };

    inside = true;
    const bool ok = queue->exec(control::Action(300));
    inside = false;

    EXPECT_FALSE(ok);
    EXPECT_TRUE(sawEventInside);
    // The event arrived inside exec, and the false flag is the behaviour's own.
    EXPECT_EQ(listener.codes, QList<int>{45});
}

TEST_F(KernelTest, ListenerExceptionPassesOutOfRunAtOnceUnchanged)
{
    raiseOn(300, 77);
    // The exception leaves the listener during dispatch inside the behaviour.
    listener.onEvent = [](const Event &) { throw InactivityTimeout(tr::Tr("undefined", "отменено")); };

    try {
        queue->exec(control::Action(300));
        FAIL() << "no exception";
    } catch (const InactivityTimeout &e) {
        // Both the translation id and the Russian text survive the way out.
        EXPECT_EQ(e.tr().id(), "undefined");
        EXPECT_STREQ(e.what(), "отменено");
    }
}

TEST_F(KernelTest, RunAtOnceIsReentrant)
{
    queue->setBehaviour(control::EActionType(301), [](const control::Action &a) {
        return a.getArgument("ok").toBool();
    });
    // The outer behaviour runs a nested exec and returns its flag.
    queue->setBehaviour(control::EActionType(300), [this](const control::Action &) {
        return queue->exec(control::Action(301, {{"ok", true}}));
    });
    EXPECT_TRUE(queue->exec(control::Action(300)));
    // History holds the outer action first and the nested one second, so an action is recorded
    // before its behaviour finishes.
    ASSERT_EQ(queue->history().size(), 2);
    EXPECT_EQ(int(queue->history().at(1).getActionType()), 301);
}

TEST_F(KernelTest, PostedActionRunsOnlyAfterTheLoopTurns)
{
    raiseOn(300, 45);
    // Passing true posts the action instead of running it at once.
    queue->addAction(control::Action(300), true);
    EXPECT_TRUE(listener.codes.isEmpty());
    EXPECT_EQ(queue->pendingCount(), 1);

    // One turn of the loop runs the posted action and empties the queue.
    testsupport::processQueued();
    EXPECT_EQ(listener.codes, QList<int>{45});
    EXPECT_EQ(queue->pendingCount(), 0);
}

TEST_F(KernelTest, PostedActionsRunInPostingOrder)
{
    raiseOn(300, 1);
    raiseOn(301, 2);
    queue->addAction(control::Action(300), true);
    queue->addAction(control::Action(301), true);
    // Spins the event loop until both events have arrived, failing if the wait gives up first.
    ASSERT_TRUE(testsupport::waitUntil([&] { return listener.codes.size() == 2; }));
    EXPECT_EQ(listener.codes, (QList<int>{1, 2}));
}

TEST_F(KernelTest, ActionHandlerRecordsDecideBeforeTheAction)
{
    struct Case
    {
        const char *name;
        EContext::Result handlerResult;
        bool expectedFlag;
        bool behaviourRuns;
    } cases[] = {
        {"refused", EContext::Fail, false, false},
        {"done by the handler", EContext::Done, true, false},
        {"let through", EContext::Continue, false, true}, // the behaviour's own flag
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Each case needs a fresh core, or the handler added in one case would still be registered
        // in the next. The cached pointers are fetched again because the reset replaces the
        // singletons.
        CoreSandbox::resetCore();
        queue = Singleton<ActionQueueController>::getInstance();
        extensions = Singleton<CoreExtensions>::getInstance();
        bool ran = false;
        int handled = 0;
        queue->setBehaviour(control::EActionType(8), [&](const control::Action &) {
            ran = true;
            // The behaviour returns false, so a true flag can only come from the handler.
            return false;
        });
        extensions->addActionHandler({4, control::EActionType(8),
                                      [&](const control::Action &) { ++handled; return c.handlerResult; },
                                      false});
        EXPECT_EQ(queue->exec(control::Action(8)), c.expectedFlag);
        // The handler runs exactly once, whatever it answers.
        EXPECT_EQ(handled, 1);
        EXPECT_EQ(ran, c.behaviourRuns);
    }
}

TEST_F(KernelTest, HandlerOfADestroyedOwnerIsDropped)
{
    auto *owner = new QObject;
    int calls = 0;
    // The handler is tied to owner, and deleting owner removes it.
    extensions->addActionHandler({4, control::EActionType(8),
                                  [&](const control::Action &) { ++calls; return EContext::Fail; }, false},
                                 owner);
    EXPECT_FALSE(queue->exec(control::Action(8)));
    delete owner;
    // With the handler gone, nothing stops the action, and it answers true.
    EXPECT_TRUE(queue->exec(control::Action(8)));
    EXPECT_EQ(calls, 1);
}

TEST_F(KernelTest, TriggersFireByOrderInTheirContextOnly)
{
    QStringList calls;
    queue->setBehaviour(control::EActionType(67), [&](const control::Action &) {
        calls << "action";
        return true;
    });
    auto hook = [&](const QString &name, EContext::Result r) {
        // name and r are copied because they are hook's parameters and end with the call. calls is
        // captured by reference, so every hook appends to the one list.
        return [&calls, name, r](const control::Action &) { calls << name; return r; };
    };
    // The After trigger is registered before the Before trigger, yet it runs after the action.
    // Order comes from the trigger's kind, not from when it was registered.
    extensions->addActionTrigger(ActionTrigger(EContext::FORMING, control::EActionType(67), ActionTrigger::After,
                                               hook("after", EContext::Done), ActionTrigger::OnSuccess, 2));
    extensions->addActionTrigger(ActionTrigger(EContext::FORMING, control::EActionType(67), ActionTrigger::Before,
                                               hook("before", EContext::Done), ActionTrigger::OnSuccess, 2));
    extensions->addActionTrigger(ActionTrigger(EContext::PAYMENT, control::EActionType(67), ActionTrigger::After,
                                               hook("payment", EContext::Done), ActionTrigger::Always, 2));

    contexts->changeContext(EContext::FORMING, true);
    EXPECT_TRUE(queue->exec(control::Action(67)));
    // The PAYMENT trigger stays silent in FORMING.
    EXPECT_EQ(calls, (QStringList{"before", "action", "after"}));

    calls.clear();
    contexts->changeContext(EContext::PAYMENT, true);
    EXPECT_TRUE(queue->exec(control::Action(67)));
    // In PAYMENT only the PAYMENT trigger fires, and the FORMING ones do not.
    EXPECT_EQ(calls, (QStringList{"action", "payment"}));
}

TEST_F(KernelTest, BeforeTriggerFailingStopsTheAction)
{
    bool ran = false;
    queue->setBehaviour(control::EActionType(83), [&](const control::Action &) { ran = true; return true; });
    extensions->addActionTrigger(ActionTrigger(EContext::PAYMENT, control::EActionType(83), ActionTrigger::Before,
                                               [](const control::Action &) { return EContext::Fail; },
                                               ActionTrigger::OnSuccess, 2));
    contexts->changeContext(EContext::PAYMENT, true);
    // The failing Before trigger makes exec return false and keeps the behaviour from running.
    EXPECT_FALSE(queue->exec(control::Action(83)));
    EXPECT_FALSE(ran);
}

TEST_F(KernelTest, ListenersLeaveWhenDestroyed)
{
    raiseOn(300, 45);
    {
        Listener shortLived;
        notifier->addListener(&shortLived);
        queue->exec(control::Action(300));
        EXPECT_EQ(shortLived.codes.size(), 1);
    }
    // Only the fixture's listener remains.
    EXPECT_EQ(notifier->listeners().size(), 1);
    queue->exec(control::Action(300)); // would reach a dead listener otherwise
    EXPECT_EQ(listener.codes.size(), 2);
}

TEST_F(KernelTest, StartActionReportsThePosReady)
{
    EXPECT_TRUE(queue->exec(control::Action(control::START_POS)));
    EXPECT_EQ(listener.codes, QList<int>{95});
}

TEST(FactoryTest, EmptyCreatorThrowsBadFunctionCall)
{
    CoreSandbox core;
    MockFactory<Dialog>::creator = nullptr;
    // Calling an empty std::function throws std::bad_function_call.
    EXPECT_THROW(MockFactory<Dialog>::creator(), std::bad_function_call);
    // reset puts back a creator, and the next check proves it is not empty.
    MockFactory<Dialog>::reset();
    EXPECT_TRUE(MockFactory<Dialog>::creator());
}

TEST(FactoryTest, SingletonIsCreatedOnceAndResettable)
{
    CoreSandbox core;
    Session *first = Singleton<Session>::getInstance();
    EXPECT_EQ(first, Singleton<Session>::getInstance());
    Singleton<Session>::reset();
    // reset clears the stored instance, so the next getInstance builds a new one.
    EXPECT_EQ(Singleton<Session>::instance, nullptr);
}

TEST(FinallyTest, RunsOnceAlsoWhenAnExceptionUnwinds)
{
    int runs = 0;
    try {
        Finally guard([&] { ++runs; });
        // Moving leaves the source guard empty, so only `moved` runs the action.
        Finally moved(std::move(guard));
        throw std::runtime_error("x");
    } catch (const std::runtime_error &) {
    }
    // A single run shows the move caused no double run and the unwinding lost none.
    EXPECT_EQ(runs, 1);
}

TEST(SignalHandlerTest, TerminationEndsTheEventLoopCleanly)
{
    SignalHandler::initSignalHandlers();
    SignalHandler::setNeedSaveCode(false);
    SignalHandler::setUseApplicationExit(true);
    // The signal is raised from inside the running loop, after exec has started.
    QTimer::singleShot(0, [] { std::raise(SIGTERM); });
    // A watchdog: a broken handler must fail the test rather than hang it.
    QTimer::singleShot(10000, [] { QCoreApplication::exit(99); });
    // Exit code 0 comes from the handler ending the loop. The watchdog's 99 would fail this check.
    EXPECT_EQ(QCoreApplication::exec(), 0);
}

} // namespace
