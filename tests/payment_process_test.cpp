// bridge-launcher as a whole process taking a scanned receipt to payment and
// back: subtotal, back to forming, the print question, payments by cash,
// card, QR code, gift certificate and bonus points, and cancelling.
#include "launchersaletest.h"
#include "payment_event.h"
#include "wait.h"

#include "check.pb.h"
#include "dialogs.pb.h"
#include "events.pb.h"
#include "misc.pb.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace {

using Payment = mirel::Check::Payment;
using paymenttest::payment;

// These are the launcher's settings for every test; start appends a fragment after them for tests
// that need more keys. Prices are in currency units, while the receipt reports hundredths: bread
// at 45.50 becomes 4550, and bread plus cheese becomes 34550. Certificate 777 holds 30.00, and
// bonus card 7770001 holds 150.5, which is 15050.
const char kShop[] = R"ini(
[DravoMirel]
creditCode = 2
certificateCode = 4
paymentFailCustomerCodes = 05

[PaymentFailMessages]
05 = Недостаточно средств на карте

[Check]
allowPartialCertificateSpend = true

[CustomerAddress]
defaultAddress = shop@example.com

[Tavro.goods.1001]
name = Хлеб белый
barcodes = 4600000000011
price = 45.50

[Tavro.goods.1002]
name = Сыр
barcodes = 4600000000028
price = 300

[Tavro.cards.7770001]
name = Анна
kind = bonus
balance = 150.5

[Tavro.tenders]
default = 1
card = 2

[Tavro.tenders.1]
name = Наличные
type = 1

[Tavro.tenders.2]
name = Банковская карта
type = 2
processing = true
terminal = card
operation = 10

[Tavro.tenders.4]
name = Подарочный сертификат
type = 4
operation = 3

; approved by the payment system soon after it is shown
[Tavro.tenders.5]
name = СБП
type = 2
processing = true
terminal = qr
approveAfter = 300
timeout = 120

; never approved while a test runs
[Tavro.tenders.6]
name = СБП медленная
type = 2
processing = true
terminal = qr
approveAfter = 600000

; approved a few seconds after it is shown
[Tavro.tenders.9]
name = СБП с ожиданием
type = 2
processing = true
terminal = qr
approveAfter = 5000

; approved the moment it is shown
[Tavro.tenders.8]
name = СБП мгновенная
type = 2
processing = true
terminal = qr
approveAfter = 0

[Tavro.tenders.7]
name = QR-код покупателя
type = 2
processing = true
terminal = qrscan

[Tavro.declinedCards.4000000000000002]
answerCode = 05
message = Отказ банка

[Tavro.certificates.777]
balance = 30.00
)ini";

// Copies an event behind a pointer to the base message type, so that events of different types fit
// one table of cases.
template <typename Event>
std::shared_ptr<const google::protobuf::Message> message(const Event &event)
{
    return std::make_shared<Event>(event);
}

const char kApprovedCard[] = "4111111111111111";
// This number is listed under Tavro.declinedCards with answer code 05. Because
// paymentFailCustomerCodes also names 05, the customer sees the PaymentFailMessages text for 05
// instead of the bank's message.
const char kDeclinedCard[] = "4000000000000002";

// Runs the launcher on kShop and drives it with front-end events. Each helper below pairs one
// event with the front-end method that carries its answer and returns that answer's request
// through nextCall.
class PaymentProcessTest : public testsupport::LauncherSaleTest
{
protected:
    void start(const QByteArray &extra = QByteArray()) { LauncherSaleTest::start(QByteArray(kShop) + extra); }
    // gtest runs TearDown even after an ASSERT has ended the test body, so the launcher is shut
    // down after every test.
    void TearDown() override { shutDown(); }

    mirel::SubtotalResultRequest subtotal()
    {
        return nextCall<mirel::SubtotalResultRequest>(mirel::EvSubtotal(), "subtotalResult");
    }
    mirel::BackToFormingResultRequest back()
    {
        return nextCall<mirel::BackToFormingResultRequest>(mirel::EvBackToForming(), "backToFormingResult");
    }
    mirel::CancelCheckResultRequest cancel()
    {
        return nextCall<mirel::CancelCheckResultRequest>(mirel::EvCancelCheck(), "cancelCheckResult");
    }
    mirel::AddPaymentResultRequest pay(const mirel::EvAddPayment &event)
    {
        return nextCall<mirel::AddPaymentResultRequest>(event, "addPaymentResult");
    }

    // Answers the calls of `method` with `replies` in turn, the last one
    // again when they run out.
    template <typename Reply>
    void replyInTurn(const std::string &method, std::vector<Reply> replies)
    {
        // The handler lambda may be copied, so the call counter lives behind a shared pointer that
        // every copy advances together. The mutex serialises calls that arrive at the same time.
        auto state = std::make_shared<std::pair<std::mutex, size_t>>();
        frontEnd.setHandler(method, [state, replies](const google::protobuf::Message &, google::protobuf::Message *out,
                                                     grpc::ServerContext *) {
            std::lock_guard<std::mutex> lock(state->first);
            // min keeps the index on the last reply once the list runs out. With two replies,
            // calls one, two and three get replies 0, 1 and 1. replies must hold at least one
            // entry.
            out->CopyFrom(replies.at(std::min(state->second++, replies.size() - 1)));
            return grpc::Status::OK;
        });
    }

    // A keyboard entry for an input dialog. result false is how the certificate test answers as a
    // customer's cancel.
    static mirel::InputReply entry(bool result, const std::string &text)
    {
        mirel::InputReply reply;
        reply.set_result(result);
        reply.set_input(text);
        reply.set_source(mirel::KEYBOARD);
        return reply;
    }
};

// Subtotal fails on an empty receipt and succeeds once goods are scanned. Going back to forming
// reopens the receipt for more goods.
TEST_F(PaymentProcessTest, SubtotalAndBackToForming)
{
    start();
    // An empty receipt cannot be paid: the core's text comes back.
    mirel::SubtotalResultRequest total = subtotal();
    EXPECT_EQ(total.result(), mirel::ERROR);
    EXPECT_EQ(total.error(), "Чек пуст");

    ASSERT_EQ(scan("4600000000011").result(), mirel::OK);
    total = subtotal();
    EXPECT_EQ(total.result(), mirel::OK);
    EXPECT_EQ(total.error(), "");
    EXPECT_FALSE(total.forcustomer());
    EXPECT_EQ(count("choice"), 0); // the print question is not configured

    const mirel::BackToFormingResultRequest backed = back();
    EXPECT_EQ(backed.result(), mirel::OK);
    // Forming again: goods can be added.
    ASSERT_EQ(scan("4600000000028").result(), mirel::OK);
    EXPECT_EQ(receipt().positions_size(), 2);

    // After going back, a new subtotal counts both positions: 4550 + 30000 = 34550.
    EXPECT_EQ(subtotal().result(), mirel::OK);
    EXPECT_EQ(receipt().total(), 34550);
}

// Cash can pay the exact sum or more. A payment refused on a paid receipt changes nothing, and
// going back to forming drops the cash already entered.
TEST_F(PaymentProcessTest, CashInFullAndWithChange)
{
    start();
    ASSERT_EQ(scan("4600000000011").result(), mirel::OK);
    ASSERT_EQ(subtotal().result(), mirel::OK);

    mirel::AddPaymentResultRequest paid = pay(payment(Payment::CASH, 0, 4550));
    EXPECT_EQ(paid.result(), mirel::OK);
    ASSERT_EQ(receipt().payments_size(), 1);
    EXPECT_EQ(receipt().payments(0).type().type(), Payment::CASH);
    EXPECT_EQ(receipt().payments(0).sum(), 4550);
    EXPECT_EQ(receipt().paid(), 4550);

    // Nothing is left to pay.
    paid = pay(payment(Payment::CASH, 0, 100));
    EXPECT_EQ(paid.result(), mirel::ERROR);
    EXPECT_EQ(paid.error(), "Чек уже оплачен");
    EXPECT_EQ(receipt().paid(), 4550);

    // Back to forming gives the cash back; paid again with a note.
    ASSERT_EQ(back().result(), mirel::OK);
    EXPECT_EQ(receipt().payments_size(), 0);
    ASSERT_EQ(subtotal().result(), mirel::OK);
    // 100.00 handed over against a total of 45.50: paid records the whole 10000, while total stays
    // 4550.
    EXPECT_EQ(pay(payment(Payment::CASH, 0, 10000)).result(), mirel::OK);
    EXPECT_EQ(receipt().paid(), 10000);
    EXPECT_EQ(receipt().total(), 4550);

    // Cash can be taken back: the receipt can still be cancelled.
    EXPECT_EQ(cancel().result(), mirel::OK);
}

// The declined card, a payment with no card number, and the approved card in that order. After
// that, the card payment blocks both cancelling and going back.
TEST_F(PaymentProcessTest, CardsDeclinedAndApproved)
{
    start();
    ASSERT_EQ(scan("4600000000011").result(), mirel::OK);
    ASSERT_EQ(subtotal().result(), mirel::OK);

    mirel::AddPaymentResultRequest paid = pay(payment(Payment::BANKCARD, 0, 0, kDeclinedCard));
    EXPECT_EQ(paid.result(), mirel::ERROR);
    EXPECT_EQ(paid.error(), "Недостаточно средств на карте"); // the configured text, not the bank's
    EXPECT_TRUE(paid.forcustomer());
    EXPECT_EQ(receipt().payments_size(), 0);

    // No card given: nothing paid, nothing to tell.
    paid = pay(payment(Payment::BANKCARD));
    EXPECT_EQ(paid.result(), mirel::CANCELED);
    EXPECT_EQ(receipt().payments_size(), 0);

    // The event carries no sum, yet the payment below takes the whole due sum of 4550 under tender
    // code 2.
    paid = pay(payment(Payment::BANKCARD, 2, 0, kApprovedCard));
    EXPECT_EQ(paid.result(), mirel::OK);
    ASSERT_EQ(receipt().payments_size(), 1);
    EXPECT_EQ(receipt().payments(0).type().type(), Payment::BANKCARD);
    EXPECT_EQ(receipt().payments(0).type().code(), 2);
    EXPECT_EQ(receipt().payments(0).sum(), 4550);

    // A card payment cannot be taken back here.
    const std::string refused = "Проведена оплата картой: чек нельзя изменить";
    const mirel::CancelCheckResultRequest cancelled = cancel();
    EXPECT_EQ(cancelled.result(), mirel::ERROR);
    EXPECT_EQ(cancelled.error(), refused);
    const mirel::BackToFormingResultRequest backed = back();
    EXPECT_EQ(backed.result(), mirel::ERROR);
    EXPECT_EQ(backed.error(), refused);
    EXPECT_EQ(receipt().payments_size(), 1);
}

// Three QR cases: tender 6 is never approved and is cancelled by the customer; tender 7 gets no
// code read from the customer; tender 5 is approved after 300 ms while its code is shown.
TEST_F(PaymentProcessTest, QrCodeCancelledByTheCustomerThenApprovedByTheCore)
{
    start();
    ASSERT_EQ(scan("4600000000011").result(), mirel::OK);
    ASSERT_EQ(subtotal().result(), mirel::OK);

    // 1. The customer cancels the code that the payment system never approves.
    mirel::ShowPaymentQrReply userCancel;
    userCancel.set_usercancel(true);
    frontEnd.setReply("showPaymentQr", userCancel);
    mirel::AddPaymentResultRequest paid = pay(payment(Payment::QR, 6));
    EXPECT_EQ(paid.result(), mirel::CANCELED);
    EXPECT_EQ(receipt().payments_size(), 0);
    ASSERT_EQ(count("showPaymentQr"), 1);

    // 2. The customer's own code is not read.
    mirel::GetPaymentQrReply noCode;
    frontEnd.setReply("getPaymentQr", noCode);
    paid = pay(payment(Payment::QRSCAN, 7));
    EXPECT_EQ(paid.result(), mirel::CANCELED);
    ASSERT_EQ(count("getPaymentQr"), 1);
    EXPECT_EQ(frontEnd.calls("getPaymentQr")[0].as<mirel::GetPaymentQrRequest>().title(), "Оплата по QR-коду");
    EXPECT_EQ(receipt().payments_size(), 0);

    // 3. The code stays shown until the core approves the payment and
    //    withdraws it; the front-end ends the withdrawn call as cancelled.
    frontEnd.hold("showPaymentQr");
    frontEnd.setHandler("cancelCall", [this](const google::protobuf::Message &, google::protobuf::Message *,
                                             grpc::ServerContext *) {
        frontEnd.release("showPaymentQr", grpc::Status::CANCELLED);
        return grpc::Status::OK;
    });
    paid = pay(payment(Payment::QR, 5));
    EXPECT_EQ(paid.result(), mirel::OK);
    ASSERT_EQ(count("showPaymentQr"), 2);
    const auto shown = frontEnd.calls("showPaymentQr")[1].as<mirel::ShowPaymentQrRequest>();
    // The code's data carries the due sum in currency units, 45.50, and its timeout comes from
    // tender 5's timeout = 120.
    EXPECT_EQ(shown.data(), "https://qr.tavro.example/pay?sum=45.50");
    EXPECT_TRUE(shown.showcancel());
    EXPECT_EQ(shown.timeout(), 120);
    ASSERT_EQ(count("cancelCall"), 1);
    // The withdrawal names the same call id as the code that was shown.
    EXPECT_EQ(frontEnd.calls("cancelCall")[0].as<mirel::CancelCallRequest>().callid(), shown.callid());
    ASSERT_EQ(receipt().payments_size(), 1);
    EXPECT_EQ(receipt().payments(0).type().code(), 5);
    EXPECT_EQ(receipt().payments(0).sum(), 4550);
}

// A cash payment sent while a QR code waits for approval is refused. The QR payment still
// completes afterwards.
TEST_F(PaymentProcessTest, CashWhileAQrPaymentWaitsIsRefused)
{
    start();
    ASSERT_EQ(scan("4600000000011").result(), mirel::OK);
    ASSERT_EQ(subtotal().result(), mirel::OK);

    // The code stays shown until the core approves the payment and
    // withdraws it.
    frontEnd.hold("showPaymentQr");
    frontEnd.setHandler("cancelCall", [this](const google::protobuf::Message &, google::protobuf::Message *,
                                             grpc::ServerContext *) {
        frontEnd.release("showPaymentQr", grpc::Status::CANCELLED);
        return grpc::Status::OK;
    });
    // pushEvent does not wait for an answer. Tender 9 is approved about 5000 ms after its code is
    // shown, which leaves time to send the cash payment below while the code is up.
    frontEnd.pushEvent(payment(Payment::QR, 9));
    ASSERT_TRUE(frontEnd.waitCalls("showPaymentQr", 1, kStepTimeoutMs));

    const mirel::AddPaymentResultRequest cash = pay(payment(Payment::CASH, 0, 4550));
    EXPECT_EQ(cash.result(), mirel::ERROR);
    EXPECT_EQ(cash.error(), "Идёт другая оплата: дождитесь её окончания");
    EXPECT_TRUE(cash.forcustomer());

    // The refusal of the cash payment is the first addPaymentResult, so the QR payment's approval
    // is expected as the second one.
    ASSERT_TRUE(frontEnd.waitCalls("addPaymentResult", 2, kStepTimeoutMs));
    EXPECT_EQ(frontEnd.calls("addPaymentResult")[1].as<mirel::AddPaymentResultRequest>().result(), mirel::OK);
    const mirel::Check check = receipt();
    ASSERT_EQ(check.payments_size(), 1);
    EXPECT_EQ(check.payments(0).type().code(), 9);
    EXPECT_EQ(check.paid(), 4550);
}

// The core closes the code's dialog as soon as it raised it: the close may
// come before the code's call has reached the front-end. Whatever the order,
// no code stays on the front-end and the payment is answered without the
// customer's cancel.
TEST_F(PaymentProcessTest, QrCodeApprovedAtOnceIsWithdrawn)
{
    // The front-end shows a code for as long as its call is held.
    start();
    // The front-end shows a code until its call ends; a cancel ends the
    // code that is shown, if any (never more than one here).
    frontEnd.hold("showPaymentQr");
    frontEnd.setHandler("cancelCall", [this](const google::protobuf::Message &, google::protobuf::Message *,
                                             grpc::ServerContext *) {
        // The close may reach the front-end before the code's call is held. Releasing only when a
        // call is held keeps an early cancel from ending nothing.
        if (frontEnd.heldCount("showPaymentQr") > 0)
            frontEnd.release("showPaymentQr", grpc::Status::CANCELLED);
        return grpc::Status::OK;
    });
    // Three rounds, because the order of the close and the code's call can differ between runs.
    for (int round = 1; round <= 3; ++round) {
        SCOPED_TRACE(round);
        ASSERT_EQ(scan("4600000000011").result(), mirel::OK);
        ASSERT_EQ(subtotal().result(), mirel::OK);
        const mirel::AddPaymentResultRequest paid = pay(payment(Payment::QR, 8));
        EXPECT_EQ(paid.result(), mirel::OK);
        ASSERT_EQ(receipt().payments_size(), 1);
        EXPECT_EQ(receipt().payments(0).sum(), 4550);
        EXPECT_TRUE(testsupport::waitUntil([this] { return frontEnd.heldCount("showPaymentQr") == 0; },
                                           kStepTimeoutMs))
            << "a payment code is left on the front-end";
        // Closing the paid receipt lets the next round's scan start a new receipt, whose payments
        // count starts again from one.
        ASSERT_EQ(nextCall<mirel::CloseResultRequest>(mirel::EvClose(), "closeResult").result(), mirel::OK);
    }
}

// A certificate pays part of the receipt. An amount over its balance brings a message and the
// question again, and what is left on it is offered next time.
TEST_F(PaymentProcessTest, GiftCertificatePaysPartlyAndAsksAgainOverItsBalance)
{
    start();
    ASSERT_EQ(scan("4600000000011").result(), mirel::OK);
    ASSERT_EQ(subtotal().result(), mirel::OK);

    // Over the balance of 30.00: told so and asked again; then 12.50.
    replyInTurn<mirel::InputReply>("input", {entry(true, "40"), entry(true, "12.5")});
    mirel::AddPaymentResultRequest paid = pay(payment(Payment::GIFTCARD, 0, 0, "777"));
    EXPECT_EQ(paid.result(), mirel::OK);
    ASSERT_EQ(count("input"), 2);
    const auto asked = frontEnd.calls("input")[0].as<mirel::InputRequest>();
    EXPECT_EQ(asked.title(), "Ввод суммы оплаты сертификатом");
    EXPECT_EQ(asked.text(), "Баланс сертификата: 30.00\nДоступно для списания: 30.00");
    EXPECT_EQ(asked.input(), "30.00");
    ASSERT_EQ(count("message"), 1);
    EXPECT_EQ(frontEnd.calls("message")[0].as<mirel::MessageRequest>().text(),
              "Введена некорректная сумма\nПовторите ввод");
    ASSERT_EQ(receipt().payments_size(), 1);
    EXPECT_EQ(receipt().payments(0).type().type(), Payment::GIFTCARD);
    EXPECT_EQ(receipt().payments(0).sum(), 1250);

    // What is left on it is offered next; the customer cancels.
    replyInTurn<mirel::InputReply>("input", {entry(false, "")});
    paid = pay(payment(Payment::GIFTCARD, 0, 0, "777"));
    EXPECT_EQ(paid.result(), mirel::CANCELED);
    EXPECT_TRUE(paid.forcustomer());
    // 30.00 − 12.50 = 17.50 remain on certificate 777, and that is both the balance and the amount
    // offered.
    EXPECT_EQ(frontEnd.calls("input").back().as<mirel::InputRequest>().text(),
              "Баланс сертификата: 17.50\nДоступно для списания: 17.50");
    EXPECT_EQ(receipt().payments_size(), 1);
}

// Bonus points from the scanned card pay part of the receipt and reduce the card's balance.
TEST_F(PaymentProcessTest, BonusPointsSpent)
{
    start();
    ASSERT_EQ(scan("4600000000011").result(), mirel::OK);
    // The same scan helper with EvAddItem::CARD adds the bonus card 7770001 to the receipt rather
    // than goods.
    ASSERT_EQ(scan("7770001", mirel::EvAddItem::CARD).result(), mirel::OK);
    ASSERT_EQ(subtotal().result(), mirel::OK);

    mirel::PayWithBonusReply spend;
    // The front-end answers with 3000 hundredths, that is 30.00 in points to spend.
    spend.set_result(3000);
    frontEnd.setReply("payWithBonus", spend);
    const mirel::AddPaymentResultRequest paid = pay(payment(Payment::BONUS));
    EXPECT_EQ(paid.result(), mirel::OK);
    ASSERT_EQ(count("payWithBonus"), 1);
    const auto asked = frontEnd.calls("payWithBonus")[0].as<mirel::PayWithBonusRequest>();
    EXPECT_EQ(asked.due(), 4550);
    EXPECT_EQ(asked.card().name(), "Анна");
    EXPECT_TRUE(asked.card().hasbalance());
    EXPECT_EQ(asked.card().balance(), 15050);
    // The card's balance of 150.5 appears as 15050, while the amount it can spend is capped at the
    // due 4550 here.
    EXPECT_EQ(asked.card().canspend(), 4550);
    const mirel::Check check = receipt();
    ASSERT_EQ(check.payments_size(), 1);
    EXPECT_EQ(check.payments(0).type().type(), Payment::BONUS);
    EXPECT_EQ(check.payments(0).name(), "Анна");
    EXPECT_EQ(check.payments(0).sum(), 3000);
    ASSERT_EQ(check.cards_size(), 1);
    // 15050 − 3000 = 12050 left on the card after the payment.
    EXPECT_EQ(check.cards(0).balance(), 12050);
}

// With askNotPrintCheck on, the subtotal asks whether to print. Answering no makes the core ask
// for the customer's address, and that question is not repeated once the receipt has an address.
TEST_F(PaymentProcessTest, PrintQuestionAnsweredNoAsksAnAddress)
{
    // The extra fragment adds askNotPrintCheck to the [DravoMirel] settings of kShop.
    start("[DravoMirel]\naskNotPrintCheck = true\n");
    ASSERT_EQ(scan("4600000000011").result(), mirel::OK);
    mirel::ChoiceReply noPaper;
    noPaper.set_result(false);
    frontEnd.setReply("choice", noPaper);
    mirel::CustomerAddressReply address;
    address.set_input("anna@example.com");
    frontEnd.setReply("customerAddress", address);

    EXPECT_EQ(subtotal().result(), mirel::OK);
    ASSERT_EQ(count("choice"), 1);
    const auto question = frontEnd.calls("choice")[0].as<mirel::ChoiceRequest>();
    EXPECT_EQ(question.title(), "checkAskPrintTitle");
    EXPECT_EQ(question.cancelbutton(), "checkAskPrintNo");
    EXPECT_TRUE(question.forcustomer());
    ASSERT_EQ(count("customerAddress"), 1);
    const auto asked = frontEnd.calls("customerAddress")[0].as<mirel::CustomerAddressRequest>();
    // The offered default comes from the [CustomerAddress] section of kShop.
    EXPECT_EQ(asked.defaultaddress(), "shop@example.com");
    ASSERT_EQ(asked.types_size(), 1);
    EXPECT_EQ(asked.types(0), mirel::CustomerAddressRequest::EMAIL);

    // The receipt has its address now: not asked again.
    ASSERT_EQ(back().result(), mirel::OK);
    EXPECT_EQ(subtotal().result(), mirel::OK);
    EXPECT_EQ(count("choice"), 1);
}

// A receipt can be cancelled both while forming and after the subtotal. Each cancel leaves the
// next scan to start a receipt with one position.
TEST_F(PaymentProcessTest, CancelBeforePayment)
{
    start();
    ASSERT_EQ(scan("4600000000011").result(), mirel::OK);
    EXPECT_EQ(cancel().result(), mirel::OK); // while forming

    // The next scan opens a new receipt; cancelled again after the subtotal.
    ASSERT_EQ(scan("4600000000028").result(), mirel::OK);
    EXPECT_EQ(receipt().positions_size(), 1);
    ASSERT_EQ(subtotal().result(), mirel::OK);
    EXPECT_EQ(cancel().result(), mirel::OK);
    ASSERT_EQ(scan("4600000000011").result(), mirel::OK);
    EXPECT_EQ(receipt().positions_size(), 1);
}

// Every dialog call fails: each event still gets its one answer, after a
// few calls at most.
TEST_F(PaymentProcessTest, FrontEndDownStillAnswersEveryEventOnce)
{
    start("[DravoMirel]\naskNotPrintCheck = true\n");
    ASSERT_EQ(scan("4600000000011").result(), mirel::OK);
    ASSERT_EQ(scan("7770001", mirel::EvAddItem::CARD).result(), mirel::OK);
    const std::vector<std::string> dialogs = {"choice", "customerAddress", "input", "textInput", "message",
                                              "showPaymentQr", "getPaymentQr", "payWithBonus", "identifyClient",
                                              "text", "multiChoice"};
    // Every dialog method answers with UNAVAILABLE, so each dialog the core raises fails at once.
    for (const std::string &method : dialogs)
        frontEnd.setStatus(method, grpc::Status(grpc::StatusCode::UNAVAILABLE, "front-end down"));

    mirel::EvSetCustomerAddress address;
    address.set_address("anna@example.com");
    struct Case
    {
        const char *name;
        std::shared_ptr<const google::protobuf::Message> event;
        const char *method;
        mirel::Result result;
    };
    // The cases run in order on one receipt, and later ones rely on earlier ones: the cash payment
    // of 5.00 leaves a sum for the QR payment, and the QR payment is why going back and cancelling
    // then fail. The payments that need a dialog are expected as CANCELED; the declined card needs
    // none and gets ERROR.
    const Case cases[] = {
        {"subtotal", message(mirel::EvSubtotal()), "subtotalResult", mirel::OK},
        {"back", message(mirel::EvBackToForming()), "backToFormingResult", mirel::OK},
        {"subtotal again", message(mirel::EvSubtotal()), "subtotalResult", mirel::OK},
        {"cash", message(payment(Payment::CASH, 0, 500)), "addPaymentResult", mirel::OK},
        {"declined card", message(payment(Payment::BANKCARD, 0, 0, kDeclinedCard)), "addPaymentResult", mirel::ERROR},
        {"QR scan", message(payment(Payment::QRSCAN, 7)), "addPaymentResult", mirel::CANCELED},
        {"certificate", message(payment(Payment::GIFTCARD, 0, 0, "777")), "addPaymentResult", mirel::CANCELED},
        {"bonus", message(payment(Payment::BONUS)), "addPaymentResult", mirel::CANCELED},
        // Shown on no screen, approved by the payment system all the same.
        {"QR", message(payment(Payment::QR, 5)), "addPaymentResult", mirel::OK},
        {"back after QR", message(mirel::EvBackToForming()), "backToFormingResult", mirel::ERROR},
        {"cancel after QR", message(mirel::EvCancelCheck()), "cancelCheckResult", mirel::ERROR},
        {"address", message(address), "setCustomerAddressResult", mirel::OK},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Calls are cleared before each case, so the answers and dialog calls counted below belong
        // to this case alone.
        frontEnd.clearCalls();
        frontEnd.pushEvent(*c.event);
        ASSERT_TRUE(frontEnd.waitCalls(c.method, 1, kStepTimeoutMs));
        const auto answers = frontEnd.calls(c.method);
        ASSERT_EQ(answers.size(), 1u);
        const auto *answer = answers[0].request.get();
        // The answer types differ from case to case, so their result field is read through
        // reflection by name.
        EXPECT_EQ(answer->GetReflection()->GetEnumValue(*answer, answer->GetDescriptor()->FindFieldByName("result")),
                  c.result);
        int dialogCalls = 0;
        for (const auto &call : frontEnd.calls())
            dialogCalls += std::count(dialogs.begin(), dialogs.end(), call.method) ? 1 : 0;
        EXPECT_LE(dialogCalls, 2);
    }
    // Nothing more arrives once every event has its answer.
    EXPECT_EQ(count("setCustomerAddressResult"), 1);
}

} // namespace
