// The core's dialogs on the front-end: dispatch by code, messages and
// choices, and the answers that go back to the core.
#include "bridgefixture.h"
#include "wait.h"

#include <actionqueuecontroller.h>
#include <activitynotifier.h>
#include <basicexception.h>
#include <choicelistparams.h>
#include <choiceparams.h>
#include <dialog.h>
#include <documentcardrecord.h>
#include <inputtextparams.h>
#include <mockfactory.h>
#include <saledocument.h>
#include <singleton.h>
#include <tmc.h>

#include "dialogs.pb.h"

#include <gtest/gtest.h>

#include <QTimer>

namespace {

using testsupport::BridgeSandbox;

// Each test gets a fake front-end (the sandbox) and a bridge made from it. The bridge is declared
// after the sandbox, so it is built once the sandbox exists.
class PromptTest : public ::testing::Test
{
protected:
    BridgeSandbox sandbox;
    testsupport::TestBridge &bridge = sandbox.makeBridge();

    // Raises a dialog of the core as the core does and returns its answer.
    core::BasicDialog::Result raise(int code, const QVariantMap &args)
    {
        return MockFactory<Dialog>::creator()->exec(code, args);
    }

    // Decodes the last recorded call of a method, or gives a default T when there was none. A
    // missing call therefore reads as empty fields, such as callid 0.
    template <typename T>
    T lastRequest(const std::string &method)
    {
        const auto calls = sandbox.frontEnd.calls(method);
        return calls.empty() ? T() : calls.back().as<T>();
    }
};

// Each dialog code must do one of three things: reach exactly one front-end method, end with no
// call, or be refused with a BasicException. The events carry only a dialog id. Codes that need
// data, such as 87, 112, 134 and 176, are therefore answered without a call here.
TEST_F(PromptTest, EveryCodeReachesItsCallOrIsIgnoredOrRefused)
{
    struct Case
    {
        int code;
        const char *method; // nullptr: no call
        bool refused;
    } cases[] = {
        {77, "message", false},
        {78, "choice", false},
        {80, "textInput", false},
        {81, "input", false},
        {82, "input", false},
        {83, "input", false},
        {84, "input", false},
        {97, "textInput", false},
        {133, "multiChoice", false},
        {180, "cancelCall", false},
        {143, "pickList", false},
        {118, "text", false},
        {119, "text", false},
        {175, "identifyClient", false},
        {176, nullptr, false}, // bonus entry not allowed: answered without a call
        {179, "showPaymentQr", false},
        {85, "table", false},
        {86, "table", false},
        {201, "table", false},
        {87, nullptr, false},  // no document to view: answered without a call
        {134, nullptr, false}, // no rows to choose from: likewise
        {112, nullptr, false}, // no goods to price: likewise
        {99, nullptr, false},
        {104, nullptr, false},
        {105, nullptr, false},
        {79, nullptr, true}, // not a dialog the front-end knows
        {0, nullptr, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.code);
        sandbox.frontEnd.clearCalls();
        const Event event(c.code, {{"dialogId", 1}});
        if (c.refused) {
            try {
                bridge.handleEvent(event);
                ADD_FAILURE() << "not refused";
            } catch (const BasicException &e) {
                // The refusal names the event through getName(). The check after the loop shows
                // that for code 79 the name is just "79".
                EXPECT_EQ(e.tr().id(), "undefined");
                EXPECT_EQ(e.tr().ru(), QStringLiteral("Диалог %1 не поддерживается").arg(event.getName()));
            }
        } else {
            EXPECT_NO_THROW(bridge.handleEvent(event));
        }
        const auto methods = sandbox.methods();
        if (c.method)
            EXPECT_EQ(methods, std::vector<std::string>{c.method});
        else
            EXPECT_TRUE(methods.empty());
    }
    EXPECT_EQ(QStringLiteral("Диалог 79 не поддерживается"),
              QStringLiteral("Диалог %1 не поддерживается").arg(Event(79).getName()));
}

// Without its own title, a message takes one by type: 0 "Сообщение", 1 "Ошибка", 2
// "Предупреждение", any other an empty title. Every type except 0 sets attention. An error for the
// customer is titled in the UI language (English here); one for the attendant stays Russian.
TEST_F(PromptTest, MessageTitlesFallBackByType)
{
    tr::Tr::addTranslation("en", "dialogErrorTitle", "Error");
    struct Case
    {
        const char *name;
        QVariant title;
        int type;
        bool customer;
        const char *expectedTitle;
        bool attention;
    } cases[] = {
        {"message", QVariant(), 0, false, "Сообщение", false},
        {"error", QVariant(), 1, false, "Ошибка", true},
        {"error for the customer", QVariant(), 1, true, "Error", true},
        {"warning", QVariant(), 2, false, "Предупреждение", true},
        {"unknown type", QVariant(), 3, false, "", true},
        {"own title", QVariant::fromValue(tr::Tr("t", "Внимание")), 0, false, "Внимание", false},
    };
    tr::Tr::setUiLanguage("en");
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const auto answer = raise(77, {{"title", c.title}, {"type", c.type}, {"customer", c.customer},
                                       {"message", QVariant::fromValue(tr::Tr("m", "Текст"))}});
        const auto request = lastRequest<mirel::MessageRequest>("message");
        EXPECT_EQ(request.title(), c.expectedTitle);
        EXPECT_EQ(request.attention(), c.attention);
        EXPECT_EQ(request.forcustomer(), c.customer);
        EXPECT_EQ(request.text(), "Текст");
        // A shown message counts as acknowledged, not cancelled.
        EXPECT_FALSE(answer.canceled()); // acknowledged
    }
}

TEST_F(PromptTest, RequestCarriesTheDialogIdAndJoinedTexts)
{
    tr::TrList list{tr::Tr("a", "Первая строка"), tr::Tr("b", "Вторая")};
    // The texts of a TrList are joined with "\n" into one text.
    bridge.handleEvent(Event(77, {{"dialogId", 41}, {"message", QVariant::fromValue(list)}}));
    EXPECT_EQ(lastRequest<mirel::MessageRequest>("message").callid(), 41);
    EXPECT_EQ(lastRequest<mirel::MessageRequest>("message").text(), "Первая строка\nВторая");

    // A dialog id that is not a number becomes callid 0.
    bridge.handleEvent(Event(77, {{"dialogId", "not a number"}}));
    EXPECT_EQ(lastRequest<mirel::MessageRequest>("message").callid(), 0);
}

// A yes reply gives true. An empty reply or a failed call (UNAVAILABLE) gives false without an
// exception, unlike the CANCELLED status in the test below.
TEST_F(PromptTest, ChoiceAnswersYesOrNo)
{
    mirel::ChoiceReply yes;
    yes.set_result(true);
    sandbox.frontEnd.setReply("choice", yes);
    EXPECT_TRUE(MockFactory<Dialog>::creator()->showChoice(tr::Tr("q", "Продолжить?"), false));
    auto request = lastRequest<mirel::ChoiceRequest>("choice");
    // Defaults when showChoice gets no title or buttons.
    EXPECT_EQ(request.title(), "Выберите действие");
    EXPECT_EQ(request.text(), "Продолжить?");
    EXPECT_EQ(request.okbutton(), "ОК");
    EXPECT_EQ(request.cancelbutton(), "Отмена");
    EXPECT_FALSE(request.attention());

    sandbox.frontEnd.setReply("choice", mirel::ChoiceReply());
    EXPECT_FALSE(MockFactory<Dialog>::creator()->showChoice(tr::Tr("q", "Продолжить?"), false));

    sandbox.frontEnd.setStatus("choice", grpc::Status(grpc::StatusCode::UNAVAILABLE, "down"));
    EXPECT_FALSE(MockFactory<Dialog>::creator()->showChoice(tr::Tr("q", "Продолжить?"), false));
}

TEST_F(PromptTest, ChoiceWithoutATitleAsksToChooseAnAction)
{
    ChoiceParams params;
    params.title = tr::Tr();
    params.question = QVariant::fromValue(tr::Tr("q", "Вопрос"));
    bridge.handleEvent(Event(78, {{"dialogId", 3}, {"params", QVariant::fromValue(params)}}));
    EXPECT_EQ(lastRequest<mirel::ChoiceRequest>("choice").title(), "Выберите действие");
    EXPECT_EQ(lastRequest<mirel::ChoiceRequest>("choice").callid(), 3);
}

// A CANCELLED status throws InactivityTimeout. Once queued work is processed, nothing is pending
// in the action queue and no dialog is left waiting.
TEST_F(PromptTest, CancelledDialogLeavesWithoutAnAnswer)
{
    sandbox.frontEnd.setStatus("choice", grpc::Status(grpc::StatusCode::CANCELLED, ""));
    EXPECT_THROW(MockFactory<Dialog>::creator()->showChoice(tr::Tr("q", "?"), false), InactivityTimeout);
    testsupport::processQueued();
    EXPECT_EQ(Singleton<ActionQueueController>::getInstance()->pendingCount(), 0);
    EXPECT_TRUE(Dialog::pendingDialogs().isEmpty());
}

// The answers (yes/no) that went back to the core, queued ones included.
QList<QVariant> confirmationsPosted()
{
    // Queued work is processed first, so answers posted through queued calls are already in the
    // history.
    testsupport::processQueued();
    QList<QVariant> answers;
    for (const control::Action &action : Singleton<ActionQueueController>::getInstance()->history()) {
        // Action type 159 carries the yes/no answers.
        if (action.getActionType() == 159)
            answers.append(action.getArgument(QStringLiteral("data")));
    }
    return answers;
}

// The core closes its own dialogs (a timeout, a payment that went through
// elsewhere). A close that comes before the dialog's call has gone out must
// end that call all the same: the front-end would find nothing to cancel,
// show the dialog, and the customer's answer would reach whatever dialog of
// the core waits next.
TEST_F(PromptTest, DialogClosedBeforeItsCallGoesOutIsNeitherShownNorAnswered)
{
    // Choice calls are held unanswered until release, as when a dialog is on screen.
    sandbox.frontEnd.hold("choice");
    // A customer who answers what is on the screen, a while later.
    bool answeredLate = false;
    QTimer late;
    late.setSingleShot(true);
    // If a choice call is still held when the timer fires, the dialog was shown. The customer then
    // answers yes, which the flag records.
    QObject::connect(&late, &QTimer::timeout, &late, [&] {
        if (sandbox.frontEnd.heldCount("choice") == 0)
            return;
        answeredLate = true;
        mirel::ChoiceReply yes;
        yes.set_result(true);
        sandbox.frontEnd.release("choice", grpc::Status::OK, &yes);
    });
    late.start(testsupport::scaled(2000));
    const QSharedPointer<Dialog> dialog = MockFactory<Dialog>::creator();
    // Queued before the dialog is raised, the close runs inside the call's
    // wait, before the call's request goes out.
    QMetaObject::invokeMethod(QCoreApplication::instance(), [&dialog] { dialog->close(); }, Qt::QueuedConnection);
    Singleton<ActionQueueController>::getInstance()->clearHistory();

    EXPECT_THROW(dialog->showChoice(tr::Tr("q", "Продолжить?"), true), InactivityTimeout);

    // The close is sent on as exactly one cancelCall, although the call had not yet gone out.
    EXPECT_EQ(sandbox.frontEnd.calls("cancelCall").size(), 1u);
    // Waits until the timer has fired, so a late answer would have had its chance to arrive.
    testsupport::waitUntil([&] { return !late.isActive(); }, 10000);
    EXPECT_FALSE(answeredLate) << "the closed dialog was shown on the front-end";
    EXPECT_TRUE(confirmationsPosted().isEmpty());
    EXPECT_TRUE(Dialog::pendingDialogs().isEmpty());
}

// The same close, before the call goes out, for every event that the bridge
// shows as a dialog call, each through its own handler: each call is
// withdrawn, so the front-end shows nothing that a customer could still
// answer, and no answer reaches the core.
TEST_F(PromptTest, EveryKindOfDialogClosedBeforeItsCallGoesOutIsNeitherShownNorAnswered)
{
    // Data for the rows that need it: a card for 176, a code entry with inputRequest (sent as
    // "input", not "textInput"), goods with two prices for 112, fruit rows for 134 and a receipt
    // for 87. Without these, those codes end without a call.
    auto card = QSharedPointer<DocumentCardRecord>::create();
    card->setName(QStringLiteral("Клубная карта"));
    InputTextParams codeEntry;
    codeEntry.inputRequest = true;
    auto goods = QSharedPointer<Tmc>::create();
    goods->setName(QStringLiteral("Яблоки"));
    goods->setIndexPrices({{1, 89.90, "Обычная"}, {2, 79.90, "По карте"}});
    ChoiceListParams fruit;
    fruit.title = tr::Tr(QStringLiteral("undefined"), QStringLiteral("Фрукты"));
    fruit.rows = {QVariantList{1, QStringLiteral("Яблоки")}, QVariantList{2, QStringLiteral("Груши")}};
    auto receipt = QSharedPointer<SaleDocument>::create();
    struct Row
    {
        const char *name;
        const char *method;
        int code;
        QVariantMap args;
        bool throws = true; // the call throws when withdrawn; the payment QR returns
    } rows[] = {
        {"message", "message", 77, {}},
        {"choice", "choice", 78, {}},
        {"text entry", "textInput", 80, {}},
        {"code entry", "input", 80, {{"params", QVariant::fromValue(codeEntry)}}},
        {"barcode scan", "input", 81, {}},
        {"scan, second code", "input", 82, {}},
        {"card entry", "input", 83, {}},
        {"card entry, second code", "input", 84, {}},
        {"shift choice", "table", 85, {}},
        {"document choice", "table", 86, {}},
        {"document view", "text", 87, {{"document", QVariant::fromValue(receipt.staticCast<AbstractDocument>())}}},
        {"access test", "textInput", 97, {}},
        {"price choice", "table", 112, {{"tmc", QVariant::fromValue(goods)}}},
        {"about the program", "text", 118, {}},
        {"text view", "text", 119, {}},
        {"simple choice", "multiChoice", 133, {}},
        {"choice list", "table", 134, {{"params", QVariant::fromValue(fruit)}}},
        {"pick list", "pickList", 143, {}},
        {"client identification", "identifyClient", 175, {}},
        {"bonus payment", "payWithBonus", 176, {{"canInputBonusForSpend", true}, {"card", QVariant::fromValue(card)}}},
        {"payment QR", "showPaymentQr", 179, {}, false},
        {"report choice", "table", 201, {}},
    };
    // One dialog id for every row. Close event 180 carries the same id.
    const int id = 12;
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        sandbox.frontEnd.clearCalls();
        sandbox.frontEnd.hold(row.method);
        // A customer who answers what is on the screen, a while later.
        bool answeredLate = false;
        QTimer late;
        late.setSingleShot(true);
        QObject::connect(&late, &QTimer::timeout, &late, [&] {
            if (sandbox.frontEnd.heldCount(row.method) == 0)
                return;
            answeredLate = true;
            sandbox.frontEnd.release(row.method);
        });
        late.start(testsupport::scaled(2000));
        // The close is posted before the dialog's event is handled, so it runs inside the call's
        // wait.
        QMetaObject::invokeMethod(
            QCoreApplication::instance(), [this, id] { bridge.handleEvent(Event(180, {{"dialogId", id}})); },
            Qt::QueuedConnection);
        Singleton<ActionQueueController>::getInstance()->clearHistory();
        QVariantMap args = row.args;
        args.insert(QStringLiteral("dialogId"), id);

        if (row.throws) {
            EXPECT_THROW(bridge.handleEvent(Event(row.code, args)), InactivityTimeout);
        } else {
            EXPECT_NO_THROW(bridge.handleEvent(Event(row.code, args)));
        }

        EXPECT_FALSE(answeredLate) << "the closed dialog was shown on the front-end";
        // The held call must end within 2000 ms, showing that it was withdrawn on the front-end.
        EXPECT_TRUE(testsupport::waitUntil([&] { return sandbox.frontEnd.heldCount(row.method) == 0; }, 2000));
        // Stops the timer so it does not try to answer after the row is done.
        late.stop();
        EXPECT_EQ(lastRequest<mirel::CancelCallRequest>("cancelCall").callid(), id);
        testsupport::processQueued();
        for (const control::Action &action : Singleton<ActionQueueController>::getInstance()->history())
            EXPECT_FALSE(action.getActionType() >= 158 && action.getActionType() <= 160) << "an answer was posted";
        EXPECT_TRUE(Dialog::pendingDialogs().isEmpty());
    }
}

// Dialog ids are the core's, and it may use one again once its dialog is
// closed: the answer that the closed dialog got late goes nowhere, and the
// new dialog is shown and answered as any other.
TEST_F(PromptTest, ClosedDialogsLateAnswerIsDroppedAndItsIdServesTheNextDialog)
{
    ChoiceParams params;
    params.question = QVariant::fromValue(tr::Tr("q", "Продолжить?"));
    // The same event, with dialog id 5, is handled twice: once closed and once answered.
    const Event choice(78, {{"dialogId", 5}, {"params", QVariant::fromValue(params)}});

    // The customer says yes just as the core closes the dialog: the call is
    // already answered when the front-end hears of the close.
    sandbox.frontEnd.hold("choice");
    // When the close reaches the front-end, it first answers the held choice with yes. The reply
    // therefore already exists when the cancel is acknowledged.
    sandbox.frontEnd.setHandler("cancelCall", [this](const auto &, auto *, auto *) {
        if (sandbox.frontEnd.heldCount("choice") > 0) {
            mirel::ChoiceReply yes;
            yes.set_result(true);
            sandbox.frontEnd.release("choice", grpc::Status::OK, &yes);
        }
        return grpc::Status::OK;
    });
    QTimer closer;
    // Polls every 5 ms until the choice call is held, then sends close 180 for id 5, a single
    // time.
    QObject::connect(&closer, &QTimer::timeout, &closer, [&] {
        if (sandbox.frontEnd.heldCount("choice") == 1) {
            closer.stop();
            bridge.handleEvent(Event(180, {{"dialogId", 5}}));
        }
    });
    closer.start(5);
    Singleton<ActionQueueController>::getInstance()->clearHistory();
    // The dialog still ends as cancelled, although its call was answered yes.
    EXPECT_THROW(bridge.handleEvent(choice), InactivityTimeout);
    EXPECT_EQ(lastRequest<mirel::CancelCallRequest>("cancelCall").callid(), 5);

    // The same id for the next dialog, answered no.
    sandbox.frontEnd.setReply("choice", mirel::ChoiceReply());
    EXPECT_NO_THROW(bridge.handleEvent(choice));
    // Two choice calls in all: the reused id reached the front-end again.
    EXPECT_EQ(sandbox.frontEnd.calls("choice").size(), 2u);
    // Only the second dialog's "no" reaches the core; the closed dialog's late "yes" is dropped.
    EXPECT_EQ(confirmationsPosted(), QList<QVariant>{false});
}

// The buttons are the choices plus "Отмена" last. A reply equal to the number of choices is that
// cancel and maps to -1. A larger index is passed on as is. A failed call gives -1. With no
// choices, reply 0 is the cancel button and gives -1.
TEST_F(PromptTest, SimpleChoiceAppendsCancelAndMapsItToMinusOne)
{
    struct Case
    {
        const char *name;
        QStringList choices;
        int reply; // -100: the call fails
        int answer;
    } cases[] = {
        {"first answer", {"A", "B"}, 0, 0},
        {"second answer", {"A", "B"}, 1, 1},
        {"cancel", {"A", "B"}, 2, -1},
        {"an index past the buttons is passed on", {"A", "B"}, 5, 5},
        {"failed call is no choice", {"A", "B"}, -100, -1},
        {"only cancel", {}, 0, -1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        if (c.reply == -100) {
            // Each case sets the status, so an INTERNAL left by an earlier case does not carry
            // over.
            sandbox.frontEnd.setStatus("multiChoice", grpc::Status(grpc::StatusCode::INTERNAL, "broken"));
        } else {
            mirel::MultiChoiceReply reply;
            reply.set_result(c.reply);
            sandbox.frontEnd.setStatus("multiChoice", grpc::Status::OK);
            sandbox.frontEnd.setReply("multiChoice", reply);
        }
        const auto answer = raise(133, {{"title", QVariant::fromValue(tr::Tr("t", "Оплата"))},
                                        {"choicesHeader", "Выберите"},
                                        {"choices", c.choices}});
        EXPECT_EQ(answer.getData().toInt(), c.answer);
        const auto request = lastRequest<mirel::MultiChoiceRequest>("multiChoice");
        ASSERT_EQ(request.buttons_size(), c.choices.size() + 1);
        EXPECT_EQ(request.buttons(request.buttons_size() - 1), "Отмена");
        EXPECT_EQ(request.text(), "Выберите");
        EXPECT_EQ(request.title(), "Оплата");
    }
}

TEST_F(PromptTest, SimpleChoicePrefersTheMessage)
{
    // When both are given, "message" becomes the request text instead of "choicesHeader".
    bridge.handleEvent(Event(133, {{"dialogId", 2},
                                   {"message", QVariant::fromValue(tr::Tr("m", "Сообщение"))},
                                   {"choicesHeader", "Заголовок"}}));
    EXPECT_EQ(lastRequest<mirel::MultiChoiceRequest>("multiChoice").text(), "Сообщение");
}

TEST(InputTablesTest, SourcesAndTypes)
{
    using Bridge = testsupport::TestBridge;
    // Source bits 1, 2 and 4 map to KEYBOARD, SCANNER and MSR, in that order.
    struct SourceCase
    {
        int mask;
        QList<mirel::InputSource> sources;
    } sources[] = {
        {255, {mirel::KEYBOARD, mirel::SCANNER, mirel::MSR}},
        {0, {}},
        {6, {mirel::SCANNER, mirel::MSR}},
        {8, {}}, // bits other than 1, 2 and 4 are ignored
    };
    for (const auto &c : sources) {
        SCOPED_TRACE(c.mask);
        EXPECT_EQ(Bridge::inputSources(c.mask), c.sources);
    }
    EXPECT_EQ(Bridge::posInputSource(mirel::KEYBOARD), EInput::KEYBOARD);
    EXPECT_EQ(Bridge::posInputSource(mirel::SCANNER), EInput::SCANNER);
    EXPECT_EQ(Bridge::posInputSource(mirel::MSR), EInput::MSR);
    // A value outside the protocol's sources maps to NONE.
    EXPECT_EQ(Bridge::posInputSource(17), EInput::NONE); // not a protocol source

    // Type mask 0 gives UNSPECIFIED; bit 1 adds TEXT and bit 2 adds BINARY.
    struct TypeCase
    {
        int mask;
        QList<mirel::InputType> types;
    } types[] = {
        {0, {mirel::UNSPECIFIED}},
        {1, {mirel::TEXT}},
        {3, {mirel::TEXT, mirel::BINARY}},
    };
    for (const auto &c : types) {
        SCOPED_TRACE(c.mask);
        EXPECT_EQ(Bridge::allowedInputTypes(c.mask), c.types);
    }
    EXPECT_EQ(Bridge::posInputType(mirel::BINARY), EInput::BINARY);
    // An unknown type value maps to UNSPECIFIED.
    EXPECT_EQ(Bridge::posInputType(9), EInput::UNSPECIFIED);
}

} // namespace
