// Subtotal, back to forming, cancelling and the print question, with the
// core scripted per action type.
#include "payment_fixture.h"

#include <basicexception.h>
#include <dialog.h>
#include <documentlogic.h>
#include <frcollection.h>
#include <mockfactory.h>

#include <functional>

namespace {

using namespace paymenttest;

// Raises an event through the ActivityNotifier singleton, as the core does while an action runs.
// The scripted cores below call it before returning their result.
void dispatch(int code, const QVariantMap &arguments)
{
    Singleton<ActivityNotifier>::getInstance()->dispatch(Event(code, arguments));
}

// A translatable text with context "undefined", the form in which the events here carry their
// message and text arguments.
QVariant text(const char *text)
{
    return QVariant::fromValue(tr::Tr(QStringLiteral("undefined"), QString::fromUtf8(text)));
}

class ReceiptStateTest : public PaymentTest
{
protected:
    // Installs a behaviour for one action type. When the bridge runs such an action, core runs
    // instead, and its bool is taken as the action's result.
    void script(int type, std::function<bool()> core)
    {
        queue()->setBehaviour(control::EActionType(type), [core](const control::Action &) { return core(); });
    }
};

TEST_F(ReceiptStateTest, SubtotalAnswersByTheCoresEvents)
{
    // The message argument of event 14 decides the answer. With error false, it is shown through a
    // message call and the result is CANCELED. Without the flag, or with error true, the text
    // becomes the ERROR answer. After a success, the text still goes into error, with result OK.
    struct Case
    {
        const char *name;
        std::function<bool()> core;
        mirel::Result result;
        const char *error;
        bool messageShown;
    } cases[] = {
        {"Succeeded", [] { return true; }, mirel::OK, "", false},
        {"FailedSilently", [] { return false; }, mirel::CANCELED, "", false},
        {"InformationThenFailed", [] { dispatch(14, {{"message", text("Добавьте пакет")}, {"error", false}}); return false; },
         mirel::CANCELED, "", true},
        {"TextThenFailed", [] { dispatch(14, {{"message", text("Чек пуст")}}); return false; },
         mirel::ERROR, "Чек пуст", false},
        {"ErrorTextThenFailed", [] { dispatch(14, {{"message", text("Чек пуст")}, {"error", true}}); return false; },
         mirel::ERROR, "Чек пуст", false},
        {"TextThenSucceeded", [] { dispatch(14, {{"message", text("Скидка применена")}}); return true; },
         mirel::OK, "Скидка применена", false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Each round opens a fresh receipt and resets the call log and the mirror counter, so the
        // counts below belong to this case alone.
        openReceipt();
        sandbox.frontEnd.clearCalls();
        bridge.updates = 0;
        script(126, c.core);

        send(mirel::EvSubtotal());

        const auto answer = last<mirel::SubtotalResultRequest>("subtotalResult");
        EXPECT_EQ(answer.result(), c.result);
        EXPECT_EQ(answer.error(), c.error);
        EXPECT_FALSE(answer.forcustomer());
        EXPECT_EQ(sandbox.frontEnd.calls("message").size(), c.messageShown ? 1u : 0u);
        EXPECT_EQ(sandbox.frontEnd.calls("subtotalResult").size(), 1u);
        // Every subtotal, refused or not, sends the mirror exactly once.
        EXPECT_EQ(bridge.updates, 1);
    }
}

TEST_F(ReceiptStateTest, SubtotalOfTheSimulatedCore)
{
    // An empty receipt is refused with the core's text; a receipt with goods
    // moves to payment, applying what was deferred first.
    auto document = openReceipt();
    // With no goods, the simulated core refuses with its own text and the context stays FORMING.
    document->setGoodsItems({});
    send(mirel::EvSubtotal());
    EXPECT_EQ(last<mirel::SubtotalResultRequest>("subtotalResult").result(), mirel::ERROR);
    EXPECT_EQ(last<mirel::SubtotalResultRequest>("subtotalResult").error(), "Чек пуст");
    EXPECT_EQ(contexts()->currentContext(), EContext::FORMING);

    document = openReceipt();
    // Both deferred operations must be applied by the time the context reaches PAYMENT.
    document->setDeferredCount(2);
    send(mirel::EvSubtotal());
    EXPECT_EQ(last<mirel::SubtotalResultRequest>("subtotalResult").result(), mirel::OK);
    EXPECT_EQ(contexts()->currentContext(), EContext::PAYMENT);
    EXPECT_EQ(document->appliedDeferred(), 2);
}

TEST_F(ReceiptStateTest, PrintQuestionBeforeSubtotal)
{
    struct Case
    {
        const char *name;
        const char *printCheck; // "CustomerAddress:printCheck"; nullptr: not set
        const char *defaultAddress;
        bool sendToDefault;
        const char *clientEmail; // of a loyalty card of kind 254; nullptr: no card
        bool clientOptions;      // options 1 and 2 set
        const char *address;     // already on the receipt
        grpc::StatusCode choiceStatus;
        bool print;           // the customer's answer
        const char *entered;  // the address the customer enters
        std::vector<std::string> calls;
        int printMode;         // of action 200; -1: none
        const char *sentTo;    // "customerAddress" of action 189; nullptr: none
        const char *offered;   // the address prompt's default
    } cases[] = {
        {"PlainPrint", nullptr, "", false, nullptr, false, "", grpc::OK, true, "",
         {"choice", "subtotalResult"}, -1, nullptr, nullptr},
        {"PlainNoAddressEntered", "notprint", "shop@example.ru", false, nullptr, false, "", grpc::OK, false,
         "me@example.ru", {"choice", "customerAddress", "subtotalResult"}, -1, "me@example.ru", "shop@example.ru"},
        {"PlainNoClientsEmailOffered", "any", "shop@example.ru", false, "client@example.ru", false, "", grpc::OK, false,
         "", {"choice", "customerAddress", "subtotalResult"}, -1, nullptr, "client@example.ru"},
        {"PlainChoiceFailedAsksAddress", nullptr, "", false, nullptr, false, "", grpc::UNAVAILABLE, true,
         "me@example.ru", {"choice", "customerAddress", "subtotalResult"}, -1, "me@example.ru", ""},
        {"PlainSentToDefault", nullptr, "shop@example.ru", true, nullptr, false, "", grpc::OK, false, "",
         {"choice", "subtotalResult"}, -1, "shop@example.ru", nullptr},
        {"GreenCheckPrint", "choiceWithGreenCheck", "", false, nullptr, false, "", grpc::OK, true, "",
         {"choice", "subtotalResult"}, 0, nullptr, nullptr},
        {"GreenCheckNeither", "choiceWithGreenCheck", "", false, nullptr, false, "", grpc::OK, false, "",
         {"choice", "subtotalResult"}, 2, nullptr, nullptr},
        // A failed call is no answer of the customer: the receipt is printed.
        {"GreenCheckChoiceFailed", "choiceWithGreenCheck", "", false, nullptr, false, "", grpc::UNAVAILABLE, false, "",
         {"choice", "subtotalResult"}, 0, nullptr, nullptr},
        {"ClientWithBothOptions", nullptr, "", false, "client@example.ru", true, "", grpc::OK, false, "",
         {"subtotalResult"}, -1, nullptr, nullptr},
        {"AddressAlreadySet", "choiceWithGreenCheck", "", false, nullptr, false, "me@example.ru", grpc::OK, false, "",
         {"subtotalResult"}, -1, nullptr, nullptr},
    };
    Config *config = Singleton<Config>::getInstance();
    // Stays true for every case below. The other three settings are rewritten each round.
    config->setValue("DravoMirel:askNotPrintCheck", true);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        config->setValue("CustomerAddress:printCheck", c.printCheck ? QVariant(c.printCheck) : QVariant("notprint"));
        config->setValue("CustomerAddress:defaultAddress", c.defaultAddress);
        config->setValue("DravoMirel:sendToDefaultAddress", c.sendToDefault);
        auto document = openReceipt();
        document->setCustomerAddress(c.address);
        // A loyalty card of kind 254 brings the client's email. It is offered as the address
        // prompt's default ahead of defaultAddress. With both client options set, no question is
        // asked at all.
        if (c.clientEmail) {
            auto client = QSharedPointer<Client>::create();
            client->setEmail(c.clientEmail);
            client->setOption(ClientOptions(1), c.clientOptions);
            client->setOption(ClientOptions(2), c.clientOptions);
            Card card;
            card.setClient(client);
            auto record = QSharedPointer<DocumentCardRecord>::create();
            record->setKind(254);
            record->setCard(card);
            document->setCardRecords({record});
        }
        // The handler captures the current case by reference. It answers with the case's print
        // flag and status, and a non-OK status counts as a failed call, not as the customer's
        // answer.
        sandbox.frontEnd.setHandler("choice", [&c](const auto &, auto *reply, auto *) {
            static_cast<mirel::ChoiceReply *>(reply)->set_result(c.print);
            return grpc::Status(c.choiceStatus, "");
        });
        mirel::CustomerAddressReply entered;
        entered.set_input(c.entered);
        sandbox.frontEnd.setReply("customerAddress", entered);
        sandbox.frontEnd.clearCalls();
        queue()->clearHistory();

        send(mirel::EvSubtotal());

        EXPECT_EQ(sandbox.methods(), c.calls);
        // A print mode on action 200 is expected only under choiceWithGreenCheck. It is 0 when
        // printing or when the choice failed, and 2 when the customer declined.
        const auto printModes = actions(200);
        EXPECT_EQ(printModes.isEmpty() ? -1 : printModes.first().getArgument("printMode").toInt(), c.printMode);
        // Action 189 carries the address the receipt goes to. That is the entered address, or
        // defaultAddress when sendToDefaultAddress is set and the customer declined. An empty
        // entry sends no action.
        const auto addresses = actions(189);
        EXPECT_EQ(addresses.isEmpty() ? QString() : addresses.first().getArgument("customerAddress").toString(),
                  QString(c.sentTo ? c.sentTo : ""));
        if (c.offered) {
            EXPECT_EQ(last<mirel::CustomerAddressRequest>("customerAddress").defaultaddress(), c.offered);
        }
        if (!sandbox.frontEnd.calls("choice").empty()) {
            const auto question = last<mirel::ChoiceRequest>("choice");
            // A null printCheck was stored as notprint. So the cancel button is
            // checkAskPrintGreenCheck only when the setting begins with "choice".
            EXPECT_EQ(question.cancelbutton(), QString(c.printCheck).startsWith("choice") ? "checkAskPrintGreenCheck"
                                                                                           : "checkAskPrintNo");
            EXPECT_TRUE(question.forcustomer());
        }
        // Whatever was asked, the subtotal action runs once and answers OK.
        EXPECT_EQ(actions(126).size(), 1);
        EXPECT_EQ(last<mirel::SubtotalResultRequest>("subtotalResult").result(), mirel::OK);
    }

    // A cancelled question: no subtotal and no mirror.
    openReceipt();
    config->setValue("CustomerAddress:printCheck", "notprint");
    // A cancelled choice stops the subtotal before action 126 and before any mirror update.
    sandbox.frontEnd.setStatus("choice", grpc::Status(grpc::StatusCode::CANCELLED, ""));
    queue()->clearHistory();
    bridge.updates = 0;
    send(mirel::EvSubtotal());
    EXPECT_EQ(last<mirel::SubtotalResultRequest>("subtotalResult").result(), mirel::CANCELED);
    EXPECT_TRUE(actions(126).isEmpty());
    EXPECT_EQ(bridge.updates, 0);

    // A register that must print asks nothing.
    Singleton<FRCollection>::getInstance()->setCloseWithoutPrintSupported(false);
    sandbox.frontEnd.clearCalls();
    // The choice status is still CANCELLED here. So a lone subtotalResult shows the question was
    // skipped, not refused, and the log gives the reason.
    send(mirel::EvSubtotal());
    EXPECT_EQ(sandbox.methods(), (std::vector<std::string>{"subtotalResult"}));
    EXPECT_TRUE(sandbox.log.contains("ФР не поддерживает закрытие чека без печати"));
}

// DocumentLogic whose closing documents go back to payment, or never do.
template <bool goesBack>
class BackToPaymentLogic : public DocumentLogic
{
public:
    // The answer is fixed whatever the argument, so each case decides whether the closing context
    // may go back.
    bool isBackToPaymentNeeded(bool) override { return goesBack; }
};

TEST_F(ReceiptStateTest, BackToFormingAnswersByTheFormingContext)
{
    // The scripted core switches to FORMING itself, as a successful back-to-forming action would.
    const auto toForming = [] { contexts()->changeContext(EContext::FORMING, false); return true; };
    struct Case
    {
        const char *name;
        QList<EContext::Code> stack;
        std::function<bool()> core;
        bool closingGoesBack; // DocumentLogic's answer in the closing context
        mirel::Result result;
        const char *error;
        int actions; // runs of 149
        QList<EContext::Code> after;
    } cases[] = {
        {"Succeeded", {EContext::PAYMENT}, toForming, false, mirel::OK, "", 1, {EContext::FORMING}},
        {"RefusedWithText", {EContext::PAYMENT},
         [] { dispatch(42, {{"text", text("Оплата картой проведена")}}); return false; }, false,
         mirel::ERROR, "Оплата картой проведена", 1, {EContext::PAYMENT}},
        {"RefusedSilently", {EContext::PAYMENT}, [] { return false; }, false, mirel::CANCELED, "", 1, {EContext::PAYMENT}},
        {"FailedButForming", {EContext::PAYMENT}, [] { contexts()->changeContext(EContext::FORMING, false); return false; },
         false, mirel::OK, "", 1, {EContext::FORMING}},
        {"AlreadyForming", {EContext::FORMING}, toForming, false, mirel::OK, "", 0, {EContext::FORMING}},
        {"ElsewhereWithoutPayment", {EContext::STARTUP}, toForming, false, mirel::CANCELED, "", 0, {EContext::STARTUP}},
        {"MenuLeftAndPushedAgain", {EContext::PAYMENT, EContext::MAIN_MENU}, toForming, false, mirel::OK, "", 1,
         {EContext::FORMING, EContext::MAIN_MENU}},
        {"MenuPushedAgainAfterFailure", {EContext::PAYMENT, EContext::MAIN_MENU}, [] { return false; }, false,
         mirel::CANCELED, "", 1, {EContext::PAYMENT, EContext::MAIN_MENU}},
        {"ClosingBackToPayment", {EContext::CLOSE}, toForming, true, mirel::OK, "", 1, {EContext::FORMING}},
        {"ClosingStays", {EContext::CLOSE}, toForming, false, mirel::CANCELED, "", 0, {EContext::CLOSE}},
    };
    // The creator is global. Finally puts the previous one back when the test body ends, so later
    // tests get the DocumentLogic they had before.
    const auto previousLogic = MockFactory<DocumentLogic>::creator;
    const Finally restore([previousLogic] { MockFactory<DocumentLogic>::creator = previousLogic; });
    // The answer follows the context after the action, not its bool. FailedButForming returns
    // false yet reaches FORMING and answers OK. From FORMING, from STARTUP, or from CLOSE when
    // DocumentLogic refuses, action 149 never runs. The text of event 42 turns a refusal into
    // ERROR.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        openReceipt();
        // The last entry is the current context. A MAIN_MENU on top is expected to be left before
        // action 149 and pushed back afterwards, success or not.
        contexts()->setContextStack(c.stack);
        MockFactory<DocumentLogic>::creator = c.closingGoesBack
            ? std::function<QSharedPointer<DocumentLogic>()>([] { return QSharedPointer<DocumentLogic>(new BackToPaymentLogic<true>); })
            : [] { return QSharedPointer<DocumentLogic>(new BackToPaymentLogic<false>); };
        script(149, c.core);
        queue()->clearHistory();
        sandbox.frontEnd.clearCalls();

        send(mirel::EvBackToForming());

        const auto answer = last<mirel::BackToFormingResultRequest>("backToFormingResult");
        EXPECT_EQ(answer.result(), c.result);
        EXPECT_EQ(answer.error(), c.error);
        EXPECT_EQ(actions(149).size(), c.actions);
        EXPECT_EQ(contexts()->contextStack(), c.after);
        EXPECT_EQ(sandbox.frontEnd.calls("backToFormingResult").size(), 1u);
    }
}

TEST_F(ReceiptStateTest, BackToFormingCancelledOrFailedRestoresTheMenu)
{
    // A dialog cancelled during the action is logged and answered by the
    // forming context; a core failure is answered ERROR and passes on. The
    // menu is back on top either way.
    openReceipt();
    contexts()->setContextStack({EContext::PAYMENT, EContext::MAIN_MENU});
    // A dialog cancelled by timeout is caught inside. It is logged under dravo-mirel, answered
    // CANCELED, and not thrown on.
    script(149, []() -> bool { throw InactivityTimeout(tr::Tr("undefined", "Вызов отменен")); });
    send(mirel::EvBackToForming());
    EXPECT_TRUE(sandbox.log.contains("Переход в формирование отменен", "dravo-mirel"));
    EXPECT_EQ(last<mirel::BackToFormingResultRequest>("backToFormingResult").result(), mirel::CANCELED);
    EXPECT_EQ(contexts()->currentContext(), EContext::MAIN_MENU);

    script(149, []() -> bool { throw BasicException(QStringLiteral("Сбой ККТ")); });
    // The BasicException leaves send only after the ERROR answer has gone out.
    EXPECT_THROW(send(mirel::EvBackToForming()), BasicException);
    EXPECT_EQ(last<mirel::BackToFormingResultRequest>("backToFormingResult").result(), mirel::ERROR);
    EXPECT_EQ(last<mirel::BackToFormingResultRequest>("backToFormingResult").error(), "Сбой ККТ");
    // There are two answers in all, as the call log was not cleared between the two sends.
    EXPECT_EQ(sandbox.frontEnd.calls("backToFormingResult").size(), 2u);
    // The menu is pushed back even though the action threw.
    EXPECT_EQ(contexts()->contextStack(), (QList<EContext::Code>{EContext::PAYMENT, EContext::MAIN_MENU}));
}

TEST_F(ReceiptStateTest, CancelByContext)
{
    // The scripted cancel closes the session's document and reports success.
    const auto closes = [] { Singleton<Session>::getInstance()->getDocument()->setStatus(EDocument::CLOSED); return true; };
    struct Case
    {
        const char *name;
        EContext::Code context;
        std::function<bool()> back; // 149
        bool documentOpen;          // before, for the contexts that cancel nothing
        mirel::Result result;
        const char *error;
        int backs;
        int cancels;
    } cases[] = {
        {"Forming", EContext::FORMING, [] { return true; }, true, mirel::OK, "", 0, 1},
        {"Payment", EContext::PAYMENT, [] { return true; }, true, mirel::OK, "", 1, 1},
        {"PaymentRefused", EContext::PAYMENT,
         [] { dispatch(39, {{"text", text("Проведена оплата картой")}}); return false; }, true,
         mirel::ERROR, "Проведена оплата картой", 1, 0},
        {"PaymentRefusedSilently", EContext::PAYMENT, [] { return false; }, true, mirel::CANCELED, "", 1, 0},
        {"Closing", EContext::CLOSE, [] { return true; }, true, mirel::OK, "", 2, 1},
        {"Return", EContext::Code(18), [] { return true; }, true, mirel::CANCELED, "", 1, 0},
        {"MenuWithoutReceipt", EContext::MAIN_MENU, [] { return true; }, false, mirel::OK, "", 0, 0},
        {"MenuWithReceipt", EContext::MAIN_MENU, [] { return true; }, true, mirel::CANCELED, "", 0, 0},
        // A text of the core before a cancel that closed the receipt.
        {"TextThenCancelled", EContext::PAYMENT,
         [] { dispatch(39, {{"text", text("Внимание")}}); return true; }, true, mirel::OK, "", 1, 1},
    };
    // From PAYMENT, action 149 runs once before the cancel; from CLOSE it runs twice; from FORMING
    // not at all. A refused 149 stops before action 124, and the text of event 39 turns the
    // refusal into ERROR. In the main menu nothing runs: an open receipt answers CANCELED and a
    // closed one OK.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        auto document = openReceipt();
        // Contexts that cancel nothing answer by this status alone.
        document->setStatus(c.documentOpen ? EDocument::OPEN : EDocument::CLOSED);
        contexts()->setContextStack({c.context});
        script(149, c.back);
        queue()->setBehaviour(control::EActionType(124), [closes](const control::Action &) { return closes(); });
        queue()->clearHistory();
        sandbox.frontEnd.clearCalls();

        send(mirel::EvCancelCheck());

        const auto answer = last<mirel::CancelCheckResultRequest>("cancelCheckResult");
        EXPECT_EQ(answer.result(), c.result);
        EXPECT_EQ(answer.error(), c.error);
        EXPECT_EQ(actions(149).size(), c.backs);
        ASSERT_EQ(actions(124).size(), c.cancels);
        if (c.cancels) {
            // The cancel runs without its confirmation question.
            EXPECT_EQ(actions(124).first().getArguments(), (QVariantMap{{"notAskConfirm", true}}));
        }
        // A cancel is answered without an updateCheck.
        EXPECT_EQ(sandbox.methods(), (std::vector<std::string>{"cancelCheckResult"})); // no mirror
    }
}

TEST_F(ReceiptStateTest, SetCustomerAddress)
{
    openReceipt();
    mirel::EvSetCustomerAddress event;
    event.set_address("me@example.ru");
    // With no script, the address lands on the session's document.
    send(event);
    EXPECT_EQ(last<mirel::SetCustomerAddressResultRequest>("setCustomerAddressResult").result(), mirel::OK);
    EXPECT_EQ(Singleton<Session>::getInstance()->getDocument()->getCustomerAddress(), "me@example.ru");

    // A refused action 189 answers CANCELED with no error text.
    script(189, [] { return false; });
    send(event);
    const auto answer = last<mirel::SetCustomerAddressResultRequest>("setCustomerAddressResult");
    EXPECT_EQ(answer.result(), mirel::CANCELED);
    EXPECT_EQ(answer.error(), "");
    // Only the two answers are sent: setting the address does not send the mirror.
    EXPECT_EQ(sandbox.methods(), (std::vector<std::string>{"setCustomerAddressResult", "setCustomerAddressResult"}));
}

TEST_F(ReceiptStateTest, CoreFailuresAreAnsweredAndPassOn)
{
    // Where nothing else catches: a core failure answers ERROR with its text,
    // a cancelled dialog call CANCELED; the failure then goes on to the
    // event loop.
    struct Case
    {
        const char *name;
        int action;
        std::function<void()> send;
        const char *method;
    };
    // Each row pairs the action type the failure is attached to with the event that reaches it and
    // the method that answers it.
    const Case cases[] = {
        {"Subtotal", 126, [this] { send(mirel::EvSubtotal()); }, "subtotalResult"},
        {"Cancel", 124, [this] { send(mirel::EvCancelCheck()); }, "cancelCheckResult"},
        {"CustomerAddress", 189, [this] { mirel::EvSetCustomerAddress e; e.set_address("a@b.c"); send(e); },
         "setCustomerAddressResult"},
        {"Payment", 4, [this] { send(payment(mirel::Check::Payment::CASH, 0, 100)); }, "addPaymentResult"},
        {"Bonus", 83, [this] { send(payment(mirel::Check::Payment::BONUS)); }, "addPaymentResult"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        openReceipt();
        // Both rounds run on the same open receipt. A DocumentException comes first, then an
        // InactivityTimeout, and the test expects both to leave send as a BasicException.
        for (bool cancelled : {false, true}) {
            sandbox.frontEnd.clearCalls();
            queue()->setBehaviour(control::EActionType(c.action), [cancelled](const control::Action &) -> bool {
                if (cancelled)
                    throw InactivityTimeout(tr::Tr("undefined", "Вызов отменен"));
                throw DocumentException(tr::Tr("undefined", "Сбой ККТ"), true);
            });
            EXPECT_THROW(c.send(), BasicException);
            const auto calls = sandbox.frontEnd.calls(c.method);
            ASSERT_EQ(calls.size(), 1u);
            // The answers are of different message types, so result, error and forCustomer are
            // read by field name through reflection.
            const auto *answer = calls.front().request.get();
            const auto *reflection = answer->GetReflection();
            const auto *descriptor = answer->GetDescriptor();
            EXPECT_EQ(reflection->GetEnumValue(*answer, descriptor->FindFieldByName("result")),
                      cancelled ? mirel::CANCELED : mirel::ERROR);
            EXPECT_EQ(reflection->GetString(*answer, descriptor->FindFieldByName("error")), cancelled ? "" : "Сбой ККТ");
            // forCustomer is set only for a core failure, not for a cancelled call.
            EXPECT_EQ(reflection->GetBool(*answer, descriptor->FindFieldByName("forCustomer")), !cancelled);
        }
    }
}

} // namespace
