// Dialogs of the stand-in core: a dialog event, a nested wait, and answers
// that go to the innermost dialog still waiting.
#include <actionqueuecontroller.h>
#include <activitynotifier.h>
#include <baseactivitylistener.h>
#include <basicexception.h>
#include <dialog.h>
#include <mockfactory.h>
#include <singleton.h>

#include "corefixture.h"
#include "wait.h"

#include <QTimer>

#include <gtest/gtest.h>

#include <functional>

namespace {

// The listener forwards every event to a callback that each test can replace; it ignores events
// while the callback is empty.
class Listener : public BaseActivityListener
{
public:
    std::function<void(const Event &)> onEvent;
    void handleEvent(const Event &event) override
    {
        if (onEvent)
            onEvent(event);
    }
};

class DialogTest : public ::testing::Test
{
protected:
    testsupport::CoreSandbox core;
    // core is declared first, so it is constructed before this Singleton lookup and every member
    // below it runs.
    ActionQueueController *queue = Singleton<ActionQueueController>::getInstance();
    Listener listener;
    QList<Event> dialogs;

    void SetUp() override
    {
        Singleton<ActivityNotifier>::getInstance()->addListener(&listener);
        // By default the fixture records only events that carry a dialogId, ignoring the core's
        // other notifications.
        listener.onEvent = [this](const Event &e) {
            if (e.contains("dialogId"))
                dialogs.append(e);
        };
    }

    // Tests use post to answer a waiting dialog. AnswerActionsCarryTheirData shows that 158
    // carries typed data, 159 a yes or no, and 160 a plain acknowledgement.
    void post(int type, const QVariantMap &args = {}) { queue->addAction(control::Action(type, args), true); }
};

// The behaviour for action 300 shows a choice dialog. exec must keep processing events until the
// timer posts the 159 answer 20 ms later, so answerPosted being true proves exec did not return
// early.
TEST_F(DialogTest, DialogInsideAnActionReturnsOnlyAfterItsAnswerIsPosted)
{
    bool answerPosted = false;
    bool choice = false;
    queue->setBehaviour(control::EActionType(300), [&](const control::Action &) {
        choice = MockFactory<Dialog>::creator()->showChoice(tr::Tr("q", "Продолжить?"), true);
        return true;
    });
    QTimer::singleShot(20, [&] {
        answerPosted = true;
        post(159, {{"data", true}});
    });

    EXPECT_TRUE(queue->exec(control::Action(300)));
    EXPECT_TRUE(answerPosted);
    EXPECT_TRUE(choice);
    // One dialog event is expected. Its code 78 marks a choice, and its customer flag comes from
    // showChoice's second argument being true.
    ASSERT_EQ(dialogs.size(), 1);
    EXPECT_EQ(dialogs[0].getEventCode(), 78);
    EXPECT_TRUE(dialogs[0].value("customer").toBool());
}

TEST_F(DialogTest, EachDialogGetsAFreshId)
{
    // This listener answers every event by posting 160 from inside the dispatch, so showInfo and
    // showError return without a timer.
    listener.onEvent = [this](const Event &e) {
        dialogs.append(e);
        post(160);
    };
    auto dialog = MockFactory<Dialog>::creator();
    dialog->showInfo(tr::Tr("a", "Первое"), false);
    dialog->showError(tr::Tr("b", "Второе"), false);
    ASSERT_EQ(dialogs.size(), 2);
    EXPECT_NE(dialogs[0].value("dialogId").toInt(), dialogs[1].value("dialogId").toInt());
    // Type 0 is expected for the info dialog and 1 for the error dialog.
    EXPECT_EQ(dialogs[0].value("type").toInt(), 0);
    EXPECT_EQ(dialogs[1].value("type").toInt(), 1);
}

TEST_F(DialogTest, NestedDialogsAreAnsweredInnermostFirst)
{
    QList<int> order;
    QVariant outerAnswer, innerAnswer;
    // The listener reacts only to the outer dialog; the inner dialog's own event is ignored, so no
    // timers are scheduled twice.
    listener.onEvent = [&](const Event &e) {
        if (e.value("which").toString() != "outer")
            return;
        // While the outer dialog is shown, something raises another one.
        QTimer::singleShot(0, [&] {
            innerAnswer = MockFactory<Dialog>::creator()->exec(80, {{"which", "inner"}}).getData();
            order << 2;
        });
        // The answers arrive at 10 ms and 20 ms, after the inner dialog was raised at 0 ms. The
        // first answer therefore finds both dialogs waiting and must go to the inner one.
        QTimer::singleShot(10, [&] { post(158, {{"data", "first"}}); });
        QTimer::singleShot(20, [&] { post(158, {{"data", "second"}}); });
    };

    outerAnswer = MockFactory<Dialog>::creator()->exec(80, {{"which", "outer"}}).getData();
    order << 1;

    EXPECT_EQ(innerAnswer.toString(), "first");
    EXPECT_EQ(outerAnswer.toString(), "second");
    // The order 2, 1 shows that the inner exec returned while the outer one was still waiting.
    EXPECT_EQ(order, (QList<int>{2, 1}));
    EXPECT_TRUE(Dialog::pendingDialogs().isEmpty());
}

TEST_F(DialogTest, ExceptionDuringTheDispatchUnwindsTheDialog)
{
    // The exception thrown during the dispatch must leave showInfo, and it must also take its
    // dialog off the pending list.
    listener.onEvent = [](const Event &) { throw InactivityTimeout(tr::Tr("undefined", "")); };
    EXPECT_THROW(MockFactory<Dialog>::creator()->showInfo(tr::Tr("x", "y"), false), InactivityTimeout);
    EXPECT_TRUE(Dialog::pendingDialogs().isEmpty());
    // An answer with nobody waiting reaches no one.
    EXPECT_FALSE(queue->exec(control::Action(160)));
}

TEST_F(DialogTest, AnswerActionsCarryTheirData)
{
    struct Case
    {
        const char *name;
        int type;
        QVariantMap args;
        QVariant expected;
        bool canceled;
    } cases[] = {
        {"typed answer", 158, {{"data", "42"}, {"source", 2}}, QVariant("42"), false},
        {"typed answer without data", 158, {}, QVariant(), true},
        {"yes", 159, {{"data", true}}, QVariant(true), false},
        {"no", 159, {{"data", false}}, QVariant(false), false},
        {"acknowledged", 160, {}, QVariant(true), false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // The callback captures the current row by reference and is replaced on each pass, so each
        // dialog gets the answer of its own row.
        listener.onEvent = [&](const Event &) { post(c.type, c.args); };
        const auto result = MockFactory<Dialog>::creator()->exec(80, {});
        EXPECT_EQ(result.getData(), c.expected);
        EXPECT_EQ(result.canceled(), c.canceled);
    }
}

} // namespace
