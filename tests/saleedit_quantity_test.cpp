// Changing a position's quantity (EvChangeQuantity): directly, by the
// quantity prompt, and the core's failures.
#include "saleedit_fixture.h"

#include <basicexception.h>
#include <catalogue.h>
#include <dialog.h>
#include <dictionariesdao.h>
#include <mockfactory.h>
#include <session.h>

#include "dialogs.pb.h"

#include <QTimer>

namespace {

using saleedittest::SaleEditTest;

// Drives EvChangeQuantity through the SaleEditTest bridge and checks what reaches the front-end,
// the document's positions and the action queue. change() is the single entry point. It builds the
// event, clears the recorded front-end calls and the queue history so that each check sees only
// this delivery, and returns the one changeQuantityResult answer. A quantity of 0 makes the bridge
// ask the front-end through getItemQuantity, so answerPrompt() must run before change() to set the
// reply that prompt will get. The core's side is swapped per case by installing a behaviour for
// action type 5, the action whose runs the tests count.
class ChangeQuantityTest : public SaleEditTest
{
protected:
    // Both records are emptied before delivery, so methods(), calls() and history() afterwards
    // describe this event alone. The EXPECT_EQ flags a missing or doubled answer without stopping
    // the test, and last() then returns whichever answer came latest.
    mirel::ChangeQuantityResultRequest change(int id, int quantity)
    {
        mirel::EvChangeQuantity event;
        event.set_id(id);
        event.set_quantity(quantity);
        frontEnd.clearCalls();
        queue()->clearHistory();
        bridge->deliver(event);
        EXPECT_EQ(frontEnd.calls("changeQuantityResult").size(), 1u);
        return last<mirel::ChangeQuantityResultRequest>("changeQuantityResult");
    }

    // Sets the canned reply for every later getItemQuantity call until it is replaced. A false
    // result ends the change as CANCELED, as the third test shows. The quantity is in the prompt's
    // whole units: pieces for position 1 and thousandths of a kilogram for position 2, as the
    // cases below trace.
    void answerPrompt(bool result, int quantity)
    {
        mirel::GetItemQuantityReply reply;
        reply.set_result(result);
        reply.set_quantity(quantity);
        frontEnd.setReply("getItemQuantity", reply);
    }
};

// Position 2 is the fractional one in this fixture. A direct quantity of 3 is still taken as 3
// whole units, and the mirrored receipt reports it as weight 3000, three times 1000.
TEST_F(ChangeQuantityTest, DirectlyInWholeUnitsWhateverTheUnit)
{
    const mirel::ChangeQuantityResultRequest result = change(2, 3);
    EXPECT_EQ(result.result(), mirel::OK);
    EXPECT_EQ(result.error(), "");
    EXPECT_TRUE(result.forcustomer());
    // Three kilograms, not 0.003.
    EXPECT_DOUBLE_EQ(document->getPosition(2)->getQuantity(), 3.0);
    EXPECT_EQ(document->getPosition(2)->getBquantMode(), 2);
    // updateCheck comes before the answer, so the front-end already holds the new receipt when it
    // reads the result.
    EXPECT_EQ(methods(), (std::vector<std::string>{"updateCheck", "changeQuantityResult"}));
    EXPECT_EQ(lastCheck().positions(1).weight(), 3000);
    // Exactly one action reaches the core, and it carries the position's number as its position
    // argument.
    ASSERT_EQ(queue()->history().size(), 1);
    EXPECT_EQ(queue()->history()[0].getArgument("position"), QVariant(2));
    // The direct change leaves no quantity modifier set in the session.
    EXPECT_FALSE(Singleton<Session>::getInstance()->getModifiersContainer()->isSetQuantity());
}

// The prompt shows kilograms times 1000, truncated, and the answer is divided back by 1000. For
// example, 1.5 kg is shown as 1500, and an answer of 1250 is applied as 1.25. 1.0049999999999999
// is shown as 1004, not 1005. Pieces pass through unchanged: 2 is shown as 2, and an answer of 5
// is applied as 5.
TEST_F(ChangeQuantityTest, ByThePromptShowingTheCurrentQuantity)
{
    // Only position 1's barcode gets a picture, so has_image is expected true for id 1 alone.
    Singleton<DictionariesDao>::getInstance()->setGoodsPicture(document->getPosition(1)->getBcode(), "aGxlYg==");
    struct Case
    {
        const char *name;
        int id;
        double current;
        qint32 shown;
        qint32 answered;
        double applied;
    } cases[] = {
        {"pieces", 1, 2, 2, 5, 5},
        {"kilograms", 2, 1.5, 1500, 1250, 1.25},
        // Truncated, not rounded: the current quantity as the core holds it.
        {"just below 1.005 kg", 2, 1.0049999999999999, 1004, 1004, 1.004},
        {"one gram", 2, 1, 1000, 1, 0.001},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // The starting quantity is set directly, so each case's shown value does not depend on
        // what the previous case applied.
        document->getPosition(c.id)->setQuantity(c.current);
        answerPrompt(true, c.answered);
        // A zero quantity in the event is what sends the bridge to the prompt instead of applying
        // a value.
        EXPECT_EQ(change(c.id, 0).result(), mirel::OK);
        const auto prompt = last<mirel::GetItemQuantityRequest>("getItemQuantity");
        EXPECT_EQ(prompt.name(), document->getPosition(c.id)->getName().toStdString());
        EXPECT_EQ(prompt.barcode(), document->getPosition(c.id)->getBcode().toStdString());
        EXPECT_EQ(prompt.fractional(), c.id == 2);
        EXPECT_EQ(prompt.quantity(), c.shown);
        EXPECT_FALSE(prompt.setquantityone());
        EXPECT_EQ(prompt.price(), c.id == 1 ? 4550 : 12000);
        EXPECT_EQ(prompt.has_image(), c.id == 1);
        EXPECT_DOUBLE_EQ(document->getPosition(c.id)->getQuantity(), c.applied);
        EXPECT_EQ(methods(), (std::vector<std::string>{"getItemQuantity", "updateCheck", "changeQuantityResult"}));
    }
    // The loop ends on position 2, which has no picture, so the last prompt carries no image
    // bytes.
    EXPECT_EQ(last<mirel::GetItemQuantityRequest>("getItemQuantity").image().data(), "");
}

// An unknown id fails before any prompt is shown. A declined prompt, an RPC CANCELLED and an RPC
// UNAVAILABLE each end as CANCELED without running action 5, and position 1 keeps its quantity of
// 2.
TEST_F(ChangeQuantityTest, UnknownPositionAndCancelledPromptChangeNothing)
{
    mirel::ChangeQuantityResultRequest result = change(7, 0);
    EXPECT_EQ(result.result(), mirel::ERROR);
    EXPECT_EQ(result.error(), "Позиция не найдена в документе");
    EXPECT_EQ(methods(), std::vector<std::string>{"changeQuantityResult"});

    answerPrompt(false, 9);
    result = change(1, 0);
    EXPECT_EQ(result.result(), mirel::CANCELED);
    EXPECT_EQ(result.error(), "");
    EXPECT_EQ(actionCount(5), 0);

    // A transport failure of the prompt is answered like a declined prompt. The CANCELLED status
    // also writes the cancellation log line checked below.
    frontEnd.setStatus("getItemQuantity", grpc::Status(grpc::StatusCode::CANCELLED, "gone"));
    result = change(1, 0);
    EXPECT_EQ(result.result(), mirel::CANCELED);
    EXPECT_EQ(actionCount(5), 0);
    EXPECT_TRUE(sandbox.log.contains("Получение количества отменено", "dravo-mirel"));

    frontEnd.setStatus("getItemQuantity", grpc::Status(grpc::StatusCode::UNAVAILABLE, "away"));
    EXPECT_EQ(change(1, 0).result(), mirel::CANCELED);
    EXPECT_FALSE(Singleton<Session>::getInstance()->getModifiersContainer()->isSetQuantity());
    EXPECT_DOUBLE_EQ(document->getPosition(1)->getQuantity(), 2.0);
}

// Each row installs a behaviour for action 5. An error event 30 raised inside the action supplies
// the error text, translated into the UI language set here. InactivityTimeout maps to CANCELED,
// and BasicException maps to ERROR with its text. Only a change that ends OK is mirrored.
TEST_F(ChangeQuantityTest, FailuresReportedByTheCore)
{
    // An English text is registered and made the UI language, so the first row shows that the
    // event's text goes through translation.
    tr::Tr::addTranslation("en", "qtyError", "Quantity refused");
    tr::Tr::setUiLanguage("en");
    struct Case
    {
        const char *name;
        std::function<bool()> behaviour; // nullptr: the simulated checkout
        int quantity;
        mirel::Result result;
        std::string error;
        bool mirrored;
    } cases[] = {
        {"error event 30 for the customer",
         [] { raise(30, {{"errorText", QVariant::fromValue(tr::Tr("qtyError", "Количество отклонено"))}}); return true; },
         4, mirel::ERROR, "Quantity refused", false},
        {"event 30 without a Russian text keeps the text", [] {
             // Event 63 is raised before the empty event 30, and its text becomes the answer's
             // error.
             raise(63, {{"text", QVariant::fromValue(tr::Tr("undefined", "Позиция сторнирована"))}});
             raise(30, {{"errorText", QVariant::fromValue(tr::Tr())}});
             return true;
         }, 4, mirel::ERROR, "Позиция сторнирована", false},
        {"event 30 alone without a text", [] { raise(30, {}); return true; }, 4, mirel::ERROR, "", false},
        {"a cancelled dialog inside the action", [] { throw InactivityTimeout(QString("Вызов отменен")); return true; },
         4, mirel::CANCELED, "", false},
        {"a failure of the core", [] { throw BasicException(QString("Касса заблокирована")); return true; },
         4, mirel::ERROR, "Касса заблокирована", false},
        {"the simulated core refuses a zero from the prompt", nullptr, 0, mirel::ERROR,
         "Недопустимое значение количества", false},
        {"an unsuccessful action without events is a success", [] { return false; }, 4, mirel::OK, "", true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Behaviours are reset so that the nullptr row runs the fixture's default core rather than
        // the previous row's lambda.
        queue()->resetBehaviours();
        if (c.behaviour)
            queue()->setBehaviour(control::EActionType(5), [&c](const control::Action &) { return c.behaviour(); });
        // The prompt answer is 0. Only the row with quantity 0 prompts, and the default core
        // refuses that zero.
        answerPrompt(true, 0);
        const mirel::ChangeQuantityResultRequest result = change(1, c.quantity);
        EXPECT_EQ(result.result(), c.result);
        EXPECT_EQ(result.error(), c.error);
        // Every failure answers without updateCheck. Only the OK row mirrors the receipt.
        EXPECT_EQ(frontEnd.calls("updateCheck").size(), c.mirrored ? 1u : 0u);
        // Handlers registered for core events during the change are removed again, whether the
        // change failed or not.
        EXPECT_TRUE(bridge->posEventHandlers.isEmpty());
    }
}

TEST_F(ChangeQuantityTest, CoreDialogDuringTheChangeReachesTheFrontEnd)
{
    // The core asks something while it changes the quantity. A dialog that
    // nobody shows is closed at the deadline, so that one lost by the change
    // fails the test instead of hanging it.
    queue()->setBehaviour(control::EActionType(5), [](const control::Action &) {
        const QSharedPointer<Dialog> dialog = MockFactory<Dialog>::creator();
        // The timer is bound to deadline, which is destroyed when the lambda returns, so the close
        // cannot fire after showInfo has come back.
        QObject deadline;
        QTimer::singleShot(20000, &deadline, [dialog] { dialog->close(); });
        dialog->showInfo(tr::Tr("undefined", "Проверьте вес"), true);
        return true;
    });
    EXPECT_EQ(change(2, 3).result(), mirel::OK);
    // The core's dialog reaches the front-end as a message call, ahead of the mirror and the
    // answer.
    EXPECT_EQ(methods(), (std::vector<std::string>{"message", "updateCheck", "changeQuantityResult"}));
    EXPECT_EQ(last<mirel::MessageRequest>("message").text(), "Проверьте вес");
    EXPECT_TRUE(Dialog::pendingDialogs().isEmpty());
}

} // namespace
