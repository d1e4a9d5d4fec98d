// The core's dialogs around payment on the front-end (text views, payment
// QR code, bonus payment, client identification), prompts that the core
// closes itself, and one answer per event when every dialog call fails.
#include "payment_fixture.h"

#include <dialog.h>
#include <documentcardrecord.h>
#include <mockfactory.h>
#include <scanbarcodeparams.h>

#include <QTimer>

namespace {

using namespace paymenttest;
using Type = mirel::Check::Payment;

// raise runs a core dialog by its number through a Dialog from MockFactory and returns its result.
// The front-end calls it made are then read with last.
class PaymentPromptTest : public PaymentTest
{
protected:
    core::BasicDialog::Result raise(int code, const QVariantMap &args)
    {
        return MockFactory<Dialog>::creator()->exec(code, args);
    }
};

// Dialog 118 has a fixed title and text. Dialog 119 takes its title from title and joins lines
// with nothing between them, so a and b become ab. When text is given, text is shown instead of
// the lines, with an empty title.
TEST_F(PaymentPromptTest, TextViews)
{
    struct Case
    {
        const char *name;
        int code;
        QVariantMap args;
        const char *title;
        const char *text;
    } cases[] = {
        {"ProgramInformation", 118, {}, "ИНФОРМАЦИЯ О ПРОГРАММЕ", "Касса 1, версия 1.0.0"},
        {"Lines", 119, {{"title", QVariant::fromValue(tr::Tr("undefined", "Справка"))}, {"lines", QStringList{"a", "b"}}},
         "Справка", "ab"},
        {"TextBeforeLines", 119,
         {{"text", QVariant::fromValue(tr::Tr("undefined", "Текст"))}, {"lines", QStringList{"a", "b"}}}, "", "Текст"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Clearing the history makes actions(160) count only the action of this case.
        queue()->clearHistory();
        const auto result = raise(c.code, c.args);
        const auto request = last<mirel::TextRequest>("text");
        EXPECT_EQ(request.title(), c.title);
        EXPECT_EQ(request.text(), c.text);
        EXPECT_TRUE(request.showcancel());
        EXPECT_FALSE(request.showok());
        EXPECT_FALSE(result.canceled()); // acknowledged
        EXPECT_EQ(actions(160).size(), 1);
    }
}

// The bonus-payment dialog in three forms: with a card balance, with no balance, and with no card
// or when it may not be chosen. The last two return without calling the front-end.
TEST_F(PaymentPromptTest, BonusPaymentDialog)
{
    auto record = QSharedPointer<DocumentCardRecord>::create();
    record->setName("Клубная карта");
    record->setBonusBalance(800.0);
    record->setOperationInfo(QVariantMap{{"SummDiscounted", 123.456}, {"CardNormalActiveBalance", 800.0},
                                         {"AvailablePayment", 123.45}, {"ChargedBonus", 10.0},
                                         {"ChargedStatusBonus", 2.5}});
    mirel::PayWithBonusReply reply;
    reply.set_result(1550);
    sandbox.frontEnd.setReply("payWithBonus", reply);

    auto result = raise(176, {{"canInputBonusForSpend", true}, {"card", QVariant::fromValue(record)}, {"dialogId", 0}});
    auto request = last<mirel::PayWithBonusRequest>("payWithBonus");
    // SummDiscounted of 123.456 rounds to 12346 hundredths, while AvailablePayment of 123.45 gives
    // canspend 12345 and the balance of 800.0 gives 80000.
    EXPECT_EQ(request.due(), 12346);
    EXPECT_EQ(request.card().name(), "Клубная карта");
    EXPECT_TRUE(request.card().hasbalance());
    EXPECT_EQ(request.card().balance(), 80000);
    EXPECT_EQ(request.card().canspend(), 12345);
    EXPECT_EQ(request.card().earn(), 750);
    // The front-end's 1550 hundredths come back to the core as 15.5 currency units.
    EXPECT_DOUBLE_EQ(result.getData().toDouble(), 15.5);

    // Without a balance: no amounts but what it earns.
    record->setBonusBalance(QVariant());
    raise(176, {{"canInputBonusForSpend", true}, {"card", QVariant::fromValue(record)}});
    request = last<mirel::PayWithBonusRequest>("payWithBonus");
    EXPECT_FALSE(request.card().hasbalance());
    EXPECT_EQ(request.card().balance(), 0);
    EXPECT_EQ(request.card().canspend(), 0);
    EXPECT_EQ(request.card().earn(), 750);

    // No card to show: answered as no bonus spent, without a dialog.
    sandbox.frontEnd.clearCalls();
    sandbox.log.clear();
    // With no card in the arguments the dialog returns 0.0 bonus spent, makes no front-end call,
    // and writes the line checked below to the log.
    result = raise(176, {{"canInputBonusForSpend", true}, {"dialogId", 0}});
    EXPECT_TRUE(sandbox.methods().empty());
    EXPECT_FALSE(result.canceled());
    ASSERT_TRUE(result.getData().isValid());
    EXPECT_DOUBLE_EQ(result.getData().toDouble(), 0.0);
    EXPECT_TRUE(sandbox.log.contains(QStringLiteral("payWithBonus: в событии нет карты")));

    // Not to be chosen: answered without a dialog, the receipt mirrored.
    sandbox.frontEnd.clearCalls();
    // The update counter is reset so that exactly one receipt update from the call below can be
    // counted.
    bridge.updates = 0;
    result = raise(176, {{"canInputBonusForSpend", false}});
    EXPECT_TRUE(sandbox.methods().empty());
    EXPECT_FALSE(result.getData().isValid());
    EXPECT_EQ(bridge.updates, 1);
}

// The UI language is English and the title has an English translation, yet the request carries the
// Russian title.
TEST_F(PaymentPromptTest, ClientIdentification)
{
    mirel::IdentifyClientReply reply;
    reply.set_result(true);
    sandbox.frontEnd.setReply("identifyClient", reply);
    tr::Tr::addTranslation("en", "IdentifyClientTitle", "Who are you");
    tr::Tr::setUiLanguage("en");
    const auto result = raise(175, {{"client", "Иванов И. И."}, {"btn1", QVariant::fromValue(tr::Tr("undefined", "Да"))}});
    // The Russian UI is restored before the assertions, so a failing check cannot leave English
    // for the tests that follow.
    tr::Tr::setUiLanguage("ru");
    const auto request = last<mirel::IdentifyClientRequest>("identifyClient");
    EXPECT_EQ(request.title(), "Идентификация клиента");
    EXPECT_EQ(request.clientfio(), "Иванов И. И.");
    EXPECT_EQ(request.okbutton(), "Да");
    EXPECT_TRUE(request.attention());
    EXPECT_TRUE(result.getData().toBool());
}

// The event goes to bridge.handleEvent rather than through raise. Each text goes out as its
// Russian source, callid comes from dialogId 31, and the front-end's answer is posted as a type
// 159 action.
TEST_F(PaymentPromptTest, ClientIdentificationSendsEveryTextInRussianAndPostsTheConfirmation)
{
    tr::Tr::addTranslation("en", "clientTitle", "Client");
    tr::Tr::addTranslation("en", "clientOk", "Yes");
    tr::Tr::addTranslation("en", "clientCancel", "Not me");
    tr::Tr::setUiLanguage("en");
    const QVariantMap arguments{{"title", QVariant::fromValue(tr::Tr("clientTitle", "Клиент"))},
                                {"identifyClientText", "Это вы?"},
                                {"client", "Петрова А. В."},
                                {"checkedText", "Карта подтверждена"},
                                {"checkedTextFontColor", "#FFFFFF"},
                                {"checkedTextBackgroundColor", "#2E7D32"},
                                {"btn1", QVariant::fromValue(tr::Tr("clientOk", "Да, это я"))},
                                {"btn2", QVariant::fromValue(tr::Tr("clientCancel", "Нет"))},
                                {"dialogId", 31}};
    for (const bool confirmed : {true, false}) {
        SCOPED_TRACE(confirmed ? "confirmed" : "declined");
        mirel::IdentifyClientReply reply;
        reply.set_result(confirmed);
        sandbox.frontEnd.setReply("identifyClient", reply);
        queue()->clearHistory();
        bridge.handleEvent(Event(175, arguments));

        const auto request = last<mirel::IdentifyClientRequest>("identifyClient");
        EXPECT_EQ(request.title(), "Клиент");
        EXPECT_EQ(request.text(), "Это вы?");
        EXPECT_EQ(request.clientfio(), "Петрова А. В.");
        EXPECT_EQ(request.checkedtext(), "Карта подтверждена");
        EXPECT_EQ(request.checkedtextfontcolor(), "#FFFFFF");
        EXPECT_EQ(request.checkedtextbackgroundcolor(), "#2E7D32");
        EXPECT_EQ(request.okbutton(), "Да, это я");
        EXPECT_EQ(request.cancelbutton(), "Нет");
        EXPECT_TRUE(request.attention());
        EXPECT_EQ(request.callid(), 31);

        // The confirmation (159), not a typed answer.
        testsupport::processQueued();
        EXPECT_TRUE(actions(158).isEmpty());
        const QList<control::Action> confirmations = actions(159);
        ASSERT_EQ(confirmations.size(), 1);
        EXPECT_EQ(confirmations[0].getArguments(), (QVariantMap{{"data", confirmed}}));
    }
}

// The close and the front-end's usercancel answer meet on one call, and the expected result is
// canceled with no type 158 action posted.
TEST_F(PaymentPromptTest, PaymentQrClosedByTheCorePostsNothing)
{
    // The front-end had answered "cancelled by the customer" when the core
    // closed the dialog: the answer no longer belongs to any dialog.
    sandbox.frontEnd.hold("showPaymentQr");
    // The front-end answers the core's withdrawal with OK and usercancel. That answer crosses the
    // close and must not be posted as the dialog's answer.
    sandbox.frontEnd.setHandler("cancelCall", [this](const auto &, auto *, auto *) {
        mirel::ShowPaymentQrReply reply;
        reply.set_usercancel(true);
        sandbox.frontEnd.release("showPaymentQr", grpc::Status::OK, &reply);
        return grpc::Status::OK;
    });
    const QSharedPointer<Dialog> dialog = MockFactory<Dialog>::creator();
    QTimer closer;
    // Polls every 5 ms and closes the dialog only once the showPaymentQr call is held, so the
    // close always comes after the call has reached the front-end.
    QObject::connect(&closer, &QTimer::timeout, &closer, [&] {
        if (sandbox.frontEnd.heldCount("showPaymentQr") == 1) {
            closer.stop();
            dialog->close();
        }
    });
    closer.start(5);
    const auto result = dialog->exec(179, {{"qrCode", "https://pay"}, {"timeout", 30}, {"canCancel", false}});

    EXPECT_TRUE(result.canceled());
    const auto request = last<mirel::ShowPaymentQrRequest>("showPaymentQr");
    EXPECT_EQ(request.data(), "https://pay");
    EXPECT_EQ(request.timeout(), 30);
    // canCancel false is sent as showcancel false.
    EXPECT_FALSE(request.showcancel());
    EXPECT_EQ(last<mirel::CancelCallRequest>("cancelCall").callid(), request.callid());
    testsupport::processQueued();
    EXPECT_TRUE(actions(158).isEmpty());
}

// The core may give up waiting for the payment code itself (the customer
// paid another way, or its own time ran out): the front-end's call ends,
// nothing is posted for the closed prompt, and the payment is answered from
// what the core did, not from the empty reply of the withdrawn call.
TEST_F(PaymentPromptTest, PaymentCodePromptClosedByTheCoreLeavesTheAnswerToThePayment)
{
    // The core's payment run decides the answer when the core itself closed the prompt: OK if it
    // paid, CANCELED if not. An empty reply from the front-end gives CANCELED and posts one
    // answer.
    struct Row
    {
        const char *name;
        bool closedByTheCore; // else the front-end answers with an empty reply
        bool paid;            // how the core's payment run ends
        mirel::Result result;
        int answersPosted;
    } rows[] = {
        {"closed, the payment went through", true, true, mirel::OK, 0},
        {"closed, the payment failed", true, false, mirel::CANCELED, 0},
        {"declined on the front-end", false, true, mirel::CANCELED, 1},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        openReceipt();
        sandbox.frontEnd.clearCalls();
        sandbox.frontEnd.hold("getPaymentQr");
        queue()->clearHistory();
        // The queue runs this lambda for action type 4. It raises dialog 81 for a scanned code and
        // returns row.paid as the outcome of the payment run.
        queue()->setBehaviour(control::EActionType(4), [this, &row](const control::Action &) {
            const QSharedPointer<Dialog> dialog = MockFactory<Dialog>::creator();
            QTimer prompt;
            // Once the getPaymentQr call is held, the dialog is either closed by the core or
            // answered with an empty reply, depending on the row.
            QObject::connect(&prompt, &QTimer::timeout, &prompt, [&] {
                if (sandbox.frontEnd.heldCount("getPaymentQr") != 1)
                    return;
                prompt.stop();
                if (row.closedByTheCore)
                    dialog->close();
                else
                    sandbox.frontEnd.release("getPaymentQr", grpc::Status::OK, &mirel::GetPaymentQrReply::default_instance());
            });
            prompt.start(5);
            // A call left pending would hold the test: a late answer ends it.
            QTimer late;
            late.setSingleShot(true);
            QObject::connect(&late, &QTimer::timeout, &late, [this] {
                if (sandbox.frontEnd.heldCount("getPaymentQr") == 0)
                    return;
                mirel::GetPaymentQrReply reply;
                reply.set_result(true);
                reply.set_input("late");
                sandbox.frontEnd.release("getPaymentQr", grpc::Status::OK, &reply);
            });
            late.start(testsupport::scaled(3000));
            dialog->exec(81, {{"params", QVariant::fromValue(ScanBarcodeParams())}});
            return row.paid;
        });

        // A QR scan payment without a tender code starts the action of type 4 set up above.
        send(payment(Type::QRSCAN));

        EXPECT_EQ(last<mirel::AddPaymentResultRequest>("addPaymentResult").result(), row.result);
        ASSERT_TRUE(testsupport::waitUntil([this] { return sandbox.frontEnd.heldCount("getPaymentQr") == 0; }, 5000));
        // No row expects a cancelCall, including the rows where the core closed the prompt.
        EXPECT_TRUE(sandbox.frontEnd.calls("cancelCall").empty());
        testsupport::processQueued();
        // Only the row where the front-end declined posts an answer of type 158.
        EXPECT_EQ(actions(158).size(), row.answersPosted);
    }
}

// With every dialog call failing, each event must still get exactly one answer and cause fewer
// than ten front-end calls.
TEST_F(PaymentPromptTest, EveryEventAnsweredOnceWhenEveryDialogCallFails)
{
    const char *dialogCalls[] = {"message", "choice", "multiChoice", "input", "textInput", "text", "table",
                                 "getItemQuantity", "getItemWeight", "editCheck", "getPaymentQr", "showPaymentQr",
                                 "pickList", "customerAddress", "payWithBonus", "identifyClient"};
    for (const char *method : dialogCalls)
        sandbox.frontEnd.setStatus(method, grpc::Status(grpc::StatusCode::UNAVAILABLE, "down"));
    Config *config = Singleton<Config>::getInstance();
    // The print question and partial certificate spending are switched on, so the Subtotal and
    // Certificate cases reach their dialogs.
    config->setValue("DravoMirel:askNotPrintCheck", true);
    config->setValue("Check:allowPartialCertificateSpend", true);

    struct Case
    {
        const char *name;
        EContext::Code context;
        std::function<void()> send;
        const char *answer;
    };
    const Case cases[] = {
        {"Subtotal", EContext::FORMING, [this] { send(mirel::EvSubtotal()); }, "subtotalResult"},
        {"BackToForming", EContext::PAYMENT, [this] { send(mirel::EvBackToForming()); }, "backToFormingResult"},
        {"Cancel", EContext::PAYMENT, [this] { send(mirel::EvCancelCheck()); }, "cancelCheckResult"},
        {"CustomerAddress", EContext::FORMING,
         [this] { mirel::EvSetCustomerAddress e; e.set_address("a@b.c"); send(e); }, "setCustomerAddressResult"},
        {"Cash", EContext::PAYMENT, [this] { send(payment(Type::CASH, 0, 50000)); }, "addPaymentResult"},
        {"Card", EContext::PAYMENT, [this] { send(payment(Type::BANKCARD, 0, 0, "4111")); }, "addPaymentResult"},
        {"CardWithoutInput", EContext::PAYMENT, [this] { send(payment(Type::BANKCARD)); }, "addPaymentResult"},
        {"Qr", EContext::PAYMENT, [this] { send(payment(Type::QR, kQr)); }, "addPaymentResult"},
        {"QrScan", EContext::PAYMENT, [this] { send(payment(Type::QRSCAN, kQrScan)); }, "addPaymentResult"},
        {"Certificate", EContext::PAYMENT, [this] { send(payment(Type::GIFTCARD, 0, 0, "777")); }, "addPaymentResult"},
        {"Bonus", EContext::PAYMENT, [this] { send(payment(Type::BONUS)); }, "addPaymentResult"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Each case gets a fresh receipt whose card holds 100.0 bonus points, so the Bonus case
        // has a card to offer.
        auto document = openReceipt();
        auto card = QSharedPointer<DocumentCardRecord>::create();
        card->setBonusBalance(100.0);
        document->setCardRecords({card});
        // The case's context replaces the forming context that openReceipt set, so the payment
        // events arrive during payment.
        contexts()->setContextStack({c.context});
        sandbox.frontEnd.clearCalls();

        c.send();

        EXPECT_EQ(sandbox.frontEnd.calls(c.answer).size(), 1u);
        // The sandbox records every method call of the case, and fewer than ten are allowed for
        // one event.
        EXPECT_LT(sandbox.methods().size(), 10u);
    }
}

} // namespace
