// Payments: the action each payment kind builds, the core's payment events
// turned into the answer, and the gift certificate's amount prompt.
#include "payment_fixture.h"

#include <basicexception.h>
#include <certificatelayer.h>
#include <dialog.h>
#include <inputtextparams.h>
#include <mockfactory.h>
#include <scanbarcodeparams.h>

#include <QRegularExpression>

#include <functional>

namespace {

using namespace paymenttest;
using Type = mirel::Check::Payment;

// Raises an event the way the core does, through the ActivityNotifier singleton. The scripted core
// behaviours below call it while the payment action runs, so the event arrives before that action
// has finished.
void dispatch(int code, const QVariantMap &arguments)
{
    Singleton<ActivityNotifier>::getInstance()->dispatch(Event(code, arguments));
}

// Wraps a UTF-8 literal as a tr::Tr with id "undefined" inside a QVariant. Event arguments carry
// their texts in this form.
QVariant text(const char *text)
{
    return QVariant::fromValue(tr::Tr(QStringLiteral("undefined"), QString::fromUtf8(text)));
}

// Each case sends one payment and checks three things: the first action in the queue's history,
// with its type and arguments, and that the front-end got exactly one call, addPaymentResult with
// OK. The sum is in hundredths: 12345 becomes amount 123.45, and 500 becomes 5.0.
TEST_F(PaymentTest, EachPaymentKindBuildsItsAction)
{
    struct Case
    {
        const char *name;
        int type;
        int code;
        qint64 sum;
        QVariant cashCode; // "DravoMirel:cashCode"; invalid: not set
        // The expected type of the first action in the history: 4 for most kinds, 83 for BONUS, 0
        // for the kinds with no action of their own.
        int actionType;
        // The exact argument map of that action. The comparison is on the whole map, so an extra
        // key fails the case.
        QVariantMap arguments;
    } cases[] = {
        {"CashInDefaultCurrency", Type::CASH, 0, 12345, {}, 4, {{"amount", 123.45}, {"valCode", kCash}}},
        {"CashInConfiguredCurrency", Type::CASH, 0, 500, kOtherCash, 4, {{"amount", 5.0}, {"valCode", kOtherCash}}},
        // A configured currency that is not cash, or unknown: the default.
        {"CashCodeNotCash", Type::CASH, 0, 500, kVoucher, 4, {{"amount", 5.0}, {"valCode", kCash}}},
        {"CashCodeUnknown", Type::CASH, 0, 500, 99, 4, {{"amount", 5.0}, {"valCode", kCash}}},
        {"CardWithoutCode", Type::BANKCARD, 0, 100, {}, 4, {{"full", true}, {"credit", true}}},
        {"CardWithCode", Type::BANKCARD, 3, 100, {}, 4, {{"full", true}, {"credit", true}, {"valCode", 3}}},
        {"QrLikeCard", Type::QR, kQr, 0, {}, 4, {{"full", true}, {"credit", true}, {"valCode", kQr}}},
        {"QrScanLikeCard", Type::QRSCAN, 0, 0, {}, 4, {{"full", true}, {"credit", true}}},
        {"Bonus", Type::BONUS, 0, 100, {}, 83, {}},
        {"CertificateInFull", Type::GIFTCARD, 0, 100, {}, 4, {{"certificate", true}, {"full", true}}},
        {"Undefined", Type::UNDEFINED, 0, 100, {}, 0, {}},
        {"UnknownType", 9, 0, 100, {}, 0, {}}, // not a payment kind of the protocol
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Config *config = Singleton<Config>::getInstance();
        // A case without a cash code writes -1, so the key is rewritten on every case. A value
        // from an earlier case never carries over.
        config->setValue("DravoMirel:cashCode", c.cashCode.isValid() ? c.cashCode : QVariant(-1));
        // Both action types report success, so every case gets an OK answer. The answer then
        // depends only on the action that was built.
        for (int type : {4, 83})
            queue()->setBehaviour(control::EActionType(type), [](const control::Action &) { return true; });
        // History and recorded calls are cleared, so first() and methods() see only this case.
        queue()->clearHistory();
        sandbox.frontEnd.clearCalls();

        send(payment(Type::Type(c.type), c.code, c.sum, "1234"));

        ASSERT_FALSE(queue()->history().isEmpty());
        const control::Action action = queue()->history().first();
        EXPECT_EQ(int(action.getActionType()), c.actionType);
        EXPECT_EQ(action.getArguments(), c.arguments);
        EXPECT_EQ(sandbox.methods(), (std::vector<std::string>{"addPaymentResult"}));
        EXPECT_EQ(last<mirel::AddPaymentResultRequest>("addPaymentResult").result(), mirel::OK);
    }
}

// The core is scripted: each case's core function runs as the behaviour of action 4 and may raise
// events or prompts. Its return value is the action's success. The answer sent back is then
// checked: result, error text, customer flag and error cause, plus the data of each prompt's
// answer.
TEST_F(PaymentTest, PaymentEventsDecideTheAnswer)
{
    // Case Error203InRussian still expects the Russian text under the English UI language. Its
    // error is not for the customer, so the translation is not used.
    tr::Tr::addTranslation("en", "egaisError", "EGAIS is down");
    // Keys are "tender.answer" or the answer alone. declined("2","05") finds "2.05".
    // declined("3","05") has no "3.05" and falls back to "05". declined("2","51") matches neither,
    // so the core's own message is kept.
    bridge.paymentFailMessages = {{"2.05", "Карта отклонена"}, {"05", "Недостаточно средств"}};
    // "05" makes an answer code customer-facing for any tender. "3.51" does so only for tender 3,
    // which is why answer 51 is for the customer with tender 3 but not with tender 2.
    bridge.paymentFailCustomerCodes = {"05", "3.51"};

    // The answers the core received for its prompts.
    QList<core::BasicDialog::Result> prompts;
    // Raises a dialog through the mock Dialog factory, as the core would, and keeps its result so
    // the answers can be compared in order.
    const auto prompt = [&prompts](int code, const QVariantMap &arguments = QVariantMap()) {
        prompts.append(MockFactory<Dialog>::creator()->exec(code, arguments));
    };
    // Builds a core behaviour that raises event 40 with answer code, tender code and message, then
    // reports the action as failed.
    const auto declined = [](const char *tender, const char *answer) {
        return [tender, answer] {
            dispatch(40, {{"answerCode", answer}, {"tenderCode", tender}, {"message", text("Отказ эмитента")}});
            return false;
        };
    };
    // The prompt-81 parameters. Their title and text must reach the getPaymentQr request (checked
    // further down).
    ScanBarcodeParams scan;
    scan.title = tr::Tr("undefined", "Оплата по QR");
    scan.text = tr::Tr("undefined", "Покажите код");

    struct Case
    {
        const char *name;
        std::function<bool()> core;
        // The number sent with the payment. Prompt 84 is answered with it once: in CardAskedTwice
        // the second prompt gets an empty answer and the result becomes CANCELED, although the
        // action succeeded.
        std::string input;
        std::function<void(mirel::GetPaymentQrReply *)> frontEnd; // the payment code prompt's answer
        mirel::Result result;
        const char *error;
        // Whether the answer is flagged for the customer, which follows the fail-code tables above
        // or the event's own "forCustomer".
        bool forCustomer;
        QStringList answers; // "data" of the core's prompts, in order
    } cases[] = {
        {"DeclineTextForTenderAndAnswer", declined("2", "05"), "", {}, mirel::ERROR, "Карта отклонена", true, {}},
        {"DeclineTextForAnswer", declined("3", "05"), "", {}, mirel::ERROR, "Недостаточно средств", true, {}},
        {"DeclineMessageOfTheCore", declined("2", "51"), "", {}, mirel::ERROR, "Отказ эмитента", false, {}},
        {"DeclineListedForTender", declined("3", "51"), "", {}, mirel::ERROR, "Отказ эмитента", true, {}},
        // Event 40 leaves the result to the action.
        {"DeclineThenPaid", [&] { declined("2", "51")(); return true; }, "", {}, mirel::OK, "Отказ эмитента", false, {}},
        {"Error46", [] { dispatch(46, {{"text", text("Сумма велика")}, {"forCustomer", true}}); return false; },
         "", {}, mirel::ERROR, "Сумма велика", true, {}},
        // The result stays ERROR even when the action succeeds.
        {"Error60", [] { dispatch(60, {{"text", text("Ошибка ККТ")}}); return true; },
         "", {}, mirel::ERROR, "Ошибка ККТ", false, {}},
        {"Error203InRussian", [] { dispatch(203, {{"text", QVariant::fromValue(tr::Tr("egaisError", "ЕГАИС недоступен"))}}); return false; },
         "", {}, mirel::ERROR, "ЕГАИС недоступен", false, {}},
        {"FailedWithoutText", [] { return false; }, "", {}, mirel::CANCELED, "", false, {}},
        {"CardAnsweredFromTheInput", [&] { prompt(84); return true; }, "4111111111111111", {}, mirel::OK, "", false,
         {"4111111111111111"}},
        {"CardAskedTwice", [&] { prompt(84); prompt(84); return true; }, "4111", {}, mirel::CANCELED, "", false,
         {"4111", ""}},
        {"CardWithoutInput", [&] { prompt(84); return false; }, "", {}, mirel::CANCELED, "", false, {""}},
        {"PaymentCodeRead", [&] { prompt(81, {{"params", QVariant::fromValue(scan)}}); return true; }, "",
         [](mirel::GetPaymentQrReply *reply) { reply->set_result(true); reply->set_input("QR-42"); },
         mirel::OK, "", false, {"QR-42"}},
        {"PaymentCodeDeclined", [&] { prompt(81, {{"params", QVariant::fromValue(scan)}}); return false; }, "",
         [](mirel::GetPaymentQrReply *) {}, mirel::CANCELED, "", false, {""}},
        {"ErrorBeforeDeclinedCode",
         [&] {
             // An error event ahead of a declined code prompt: the error's text and ERROR win over
             // the CANCELED that the prompt alone would give.
             dispatch(46, {{"text", text("Терминал занят")}});
             prompt(81, {{"params", QVariant::fromValue(scan)}});
             return false;
         },
         "", [](mirel::GetPaymentQrReply *) {}, mirel::ERROR, "Терминал занят", false, {""}},
    };
    // The English UI language applies only to this loop and is set back to ru after it. Later
    // checks expect Russian defaults.
    tr::Tr::setUiLanguage("en");
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        prompts.clear();
        sandbox.frontEnd.clearCalls();
        // Reset so the count at the end reflects only the event-58 run.
        bridge.updates = 0;
        // The lambda captures the case by reference. This works because the cases array outlives
        // every run of the loop.
        queue()->setBehaviour(control::EActionType(4), [&c](const control::Action &) { return c.core(); });
        // A case without a frontEnd gets a default reply. The handler always returns OK, so a
        // failed code read shows up only through the empty reply.
        sandbox.frontEnd.setHandler("getPaymentQr", [&c](const auto &, auto *reply, auto *) {
            if (c.frontEnd)
                c.frontEnd(static_cast<mirel::GetPaymentQrReply *>(reply));
            return grpc::Status::OK;
        });

        // Every case pays by card with sum 0. Only the scripted events and prompts decide the
        // answer.
        send(payment(Type::BANKCARD, 0, 0, c.input));

        const auto answer = last<mirel::AddPaymentResultRequest>("addPaymentResult");
        EXPECT_EQ(answer.result(), c.result);
        EXPECT_EQ(answer.error(), c.error);
        EXPECT_EQ(answer.forcustomer(), c.forCustomer);
        // ERROR_EGAISUTM is expected only for the case named for event 203. Every other case
        // expects ERROR_UNDEFINED.
        EXPECT_EQ(answer.errorcause(), QString(c.name).contains("203") ? mirel::ERROR_EGAISUTM : mirel::ERROR_UNDEFINED);
        QStringList answers;
        for (const auto &p : prompts)
            answers.append(p.getData().toString());
        EXPECT_EQ(answers, c.answers);
        // Several events in one payment still give a single answer.
        EXPECT_EQ(sandbox.frontEnd.calls("addPaymentResult").size(), 1u);
        if (c.frontEnd) {
            const auto request = last<mirel::GetPaymentQrRequest>("getPaymentQr");
            EXPECT_EQ(request.title(), "Оплата по QR");
            EXPECT_EQ(request.message(), "Покажите код");
        }
        // The prompts answered from the input carry its source.
        for (const control::Action &a : actions(158)) {
            if (a.contains("source")) {
                EXPECT_EQ(a.getArgument("source").toInt(), int(EInput::KEYBOARD));
            }
        }
    }
    tr::Tr::setUiLanguage("ru");

    // Event 58: the receipt is mirrored at once, and again at the end.
    queue()->setBehaviour(control::EActionType(4), [](const control::Action &) { dispatch(58, {}); return true; });
    bridge.updates = 0;
    send(payment(Type::CASH, 0, 100));
    // Two updates: one when event 58 arrives inside the action and one when the payment ends.
    EXPECT_EQ(bridge.updates, 2);
    EXPECT_EQ(last<mirel::AddPaymentResultRequest>("addPaymentResult").result(), mirel::OK);
}

// The gift certificate's amount prompt, answered by a scripted customer.
class CertificateAmountTest : public PaymentTest
{
protected:
    // Partial spending is switched on. Certificate 555 holds 100.0 and certificate 1 holds 0.004,
    // less than a hundredth.
    CertificateAmountTest()
    {
        Singleton<Config>::getInstance()->setValue("Check:allowPartialCertificateSpend", true);
        Singleton<Config>::getInstance()->setValue("Tavro.certificates.555:balance", 100.0);
        Singleton<Config>::getInstance()->setValue("Tavro.certificates.1:balance", 0.004);
    }

    // Answers each amount prompt with the next entry ("<offered>": the
    // initial text it offers; an invalid entry cancels).
    Finally customer(const QList<QVariant> &entries)
    {
        // Only event 80 is taken; for any other event the handler returns false. It records the
        // prompt's parameters, then takes the entry at the prompt's index. QList::value gives an
        // invalid QVariant past the end, so a prompt beyond the listed entries is cancelled. The
        // answer goes back as action 158 with the entry as "data".
        return bridge.setEventHandler([this, entries](const Event &e) {
            if (e.getEventCode() != 80)
                return false;
            const auto params = e.value("params").value<InputTextParams>();
            shown.append(params);
            QVariant entry = entries.value(shown.size() - 1);
            if (entry == QVariant("<offered>"))
                entry = params.initialText;
            // Acts like a dialog call ended from outside. The PromptCallCancelled case expects
            // that to end as CANCELED.
            if (entry == QVariant("<cancel call>"))
                throw InactivityTimeout(tr::Tr("undefined", "Вызов отменен"));
            control::Action answer(158);
            answer.appendArgument(entry, "data");
            queue()->addAction(answer, true);
            return true;
        });
    }

    // The parameters of every amount prompt shown, in order. It is cleared at the start of each
    // case.
    QList<InputTextParams> shown;
};

// 300.00 is due. The offered amount is what is due, capped by the certificate's balance: 555 with
// balance 100 is offered "100.00". Each rejected entry (over the limit, zero, not a number) brings
// one message and a new prompt.
TEST_F(CertificateAmountTest, AmountsOfferedWholeOverTheLimitAndBelowAHundredth)
{
    struct Case
    {
        const char *name;
        const char *number;
        // With 299.996 paid, 0.004 is due, so no amount of at least 0.01 fits.
        double paid; // already paid of the 300.00 due
        QList<QVariant> entries;
        mirel::Result result;
        const char *error;
        bool forCustomer;
        double amount; // the certificate's payment; 0: none
        int prompts;
        const char *offered;
    } cases[] = {
        {"Offered", "777", 0, {"<offered>"}, mirel::OK, "", false, 300, 1, "300.00"},
        {"Whole", "777", 0, {"120"}, mirel::OK, "", false, 120, 1, "300.00"},
        {"LimitedByBalance", "555", 0, {"<offered>"}, mirel::OK, "", false, 100, 1, "100.00"},
        {"OverTheLimitAskedAgain", "777", 0, {"300.01", "250.5"}, mirel::OK, "", false, 250.5, 2, "300.00"},
        {"ZeroAskedAgain", "777", 0, {"0", "0.01"}, mirel::OK, "", false, 0.01, 2, "300.00"},
        {"NoNumberThenCancel", "777", 0, {"abc", QVariant()}, mirel::CANCELED, "", true, 0, 2, "300.00"},
        {"Cancelled", "777", 0, {QVariant()}, mirel::CANCELED, "", true, 0, 1, "300.00"},
        {"PromptCallCancelled", "777", 0, {"<cancel call>"}, mirel::CANCELED, "", true, 0, 1, "300.00"},
        // Less than a hundredth is due: nothing could be entered.
        {"BelowAHundredthDue", "777", 299.996, {}, mirel::ERROR, "Нет средств для оплаты", true, 0, 0, ""},
        {"BalanceBelowAHundredth", "1", 0, {}, mirel::ERROR, "Нет средств для оплаты", true, 0, 0, ""},
        {"UnknownCertificate", "999", 0, {}, mirel::ERROR, "Сертификат не найден", true, 0, 0, ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh 300 receipt for each case, so the payments checked below are only this case's.
        auto document = openReceipt(300);
        document->setPaidSum(c.paid);
        contexts()->setContextStack({EContext::PAYMENT});
        sandbox.frontEnd.clearCalls();
        queue()->clearHistory();
        shown.clear();
        // The handler is held for this case only; it goes out of scope at the end of the
        // iteration.
        const Finally handler = customer(c.entries);

        send(payment(Type::GIFTCARD, 0, 0, c.number));

        const auto answer = last<mirel::AddPaymentResultRequest>("addPaymentResult");
        EXPECT_EQ(answer.result(), c.result);
        EXPECT_EQ(answer.error(), c.error);
        EXPECT_EQ(answer.forcustomer(), c.forCustomer);
        EXPECT_EQ(sandbox.frontEnd.calls("addPaymentResult").size(), 1u);
        // The case stops here if the count is wrong, before shown.first() is read from an empty
        // list.
        ASSERT_EQ(shown.size(), c.prompts);
        // One message per repeated prompt: two prompts give one message, and one or no prompt
        // gives none.
        EXPECT_EQ(sandbox.frontEnd.calls("message").size(), size_t(c.prompts > 1 ? c.prompts - 1 : 0));
        if (c.prompts > 0) {
            const InputTextParams &params = shown.first();
            EXPECT_EQ(params.initialText, c.offered);
            EXPECT_TRUE(params.inputRequest);
            // Mask 1 is keyboard only: the source table in InputTablesTest maps bit 1 to KEYBOARD.
            EXPECT_EQ(params.sourceMask, 1);
            // The prompt accepts what it offers, and whole amounts.
            const QRegularExpression pattern(QRegularExpression::anchoredPattern(params.pattern));
            EXPECT_TRUE(pattern.match(params.initialText).hasMatch()) << params.pattern.toStdString();
            EXPECT_TRUE(pattern.match("120").hasMatch());
        }
        if (c.prompts > 1) {
            EXPECT_EQ(last<mirel::MessageRequest>("message").text(), "Введена некорректная сумма\nПовторите ввод");
        }
        const auto payments = document->getMoneyItems();
        if (c.amount > 0) {
            ASSERT_EQ(payments.size(), 1);
            EXPECT_DOUBLE_EQ(payments.first()->getAmount(), c.amount);
            EXPECT_EQ(payments.first()->getValCode(), kCertificate);
            // The run action's amount equals the recorded payment, for example 250.5 after the
            // rejected 300.01.
            EXPECT_DOUBLE_EQ(actions(4).first().getArgument("amount").toDouble(), c.amount);
        } else {
            EXPECT_TRUE(payments.isEmpty());
            EXPECT_TRUE(actions(4).isEmpty()); // nothing run
        }
        // The certificate layer is reset so the next case starts from a fresh instance.
        Singleton<CertificateLayer>::reset();
    }
}

} // namespace

namespace {

// A refused certificate answers in the customer's language when its text is
// for the customer, and in Russian when it is for the attendant.
TEST_F(CertificateAmountTest, RefusalsSpeakTheCustomersLanguageOnlyToTheCustomer)
{
    // Certificate 2 has funds but is blocked and not spendable, so the refusal names its status
    // and not its balance.
    Singleton<Config>::getInstance()->setValue("Tavro.certificates.2:balance", 50.0);
    Singleton<Config>::getInstance()->setValue("Tavro.certificates.2:status", "Заблокирован");
    Singleton<Config>::getInstance()->setValue("Tavro.certificates.2:spendable", false);
    // English texts for the refusals. The unavailable-layer case still expects Russian, since that
    // text is for the attendant.
    tr::Tr::addTranslation("en", "inputCertificateBalanceIsNull", "No funds to pay with");
    tr::Tr::addTranslation("en", "inputCertificateCantSpend", "Certificate status: '%1'");
    tr::Tr::addTranslation("en", "certificateSystemUnavailable", "Certificate server unreachable");
    tr::Tr::setUiLanguage("en");
    struct Case
    {
        const char *name;
        const char *number;
        bool layerAvailable;
        const char *error;
        bool forCustomer;
    } cases[] = {
        {"NoFunds", "1", true, "No funds to pay with", true},
        {"NotSpendable", "2", true, "Certificate status: 'Заблокирован'", true},
        // The attendant reads Russian.
        {"LayerUnavailable", "777", false, "Сервер сертификатов недоступен", false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        openReceipt(300);
        contexts()->setContextStack({EContext::PAYMENT});
        // Availability is set per case; only LayerUnavailable turns the layer off.
        Singleton<CertificateLayer>::getInstance()->setAvailable(c.layerAvailable);
        queue()->clearHistory();
        send(payment(Type::GIFTCARD, 0, 0, c.number));
        const auto answer = last<mirel::AddPaymentResultRequest>("addPaymentResult");
        EXPECT_EQ(answer.result(), mirel::ERROR);
        EXPECT_EQ(answer.error(), c.error);
        EXPECT_EQ(answer.forcustomer(), c.forCustomer);
        // A refused certificate runs no payment action.
        EXPECT_TRUE(actions(4).isEmpty());
        Singleton<CertificateLayer>::reset();
    }
    // Set back to ru so later tests see Russian texts.
    tr::Tr::setUiLanguage("ru");
}

} // namespace
