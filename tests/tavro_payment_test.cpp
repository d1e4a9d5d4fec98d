// The simulated checkout's payments: what removing a payment gives back,
// one payment at a time, the QR payment's approval and timeout, and a
// receipt whose close failed.
#include "tavro_sale_fixture.h"

#include <basicexception.h>
#include <certificate.h>
#include <contextmanager.h>
#include <documentlogic.h>
#include <frcollection.h>
#include <mockfactory.h>
#include <stornopaymentlogic.h>
#include <valutcollection.h>

#include <QElapsedTimer>

namespace {

using salefixture::SaleCoreTest;

// Host data for the tenders used below. 1 is cash. 2 is a card through a terminal. 4 is a gift
// certificate. 5 and 6 are QR payments that differ in approveAfter and timeout. Certificate 777
// has a balance of 500.
const QByteArray kTenders = R"ini(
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

; approved at once
[Tavro.tenders.5]
name = СБП
type = 2
processing = true
terminal = qr
approveAfter = 50

; approved only after its timeout of a second
[Tavro.tenders.6]
name = СБП медленная
type = 2
processing = true
terminal = qr
approveAfter = 3000
timeout = 1

[Tavro.certificates.777]
balance = 500
)ini";

const char kBread[] = "4600000000011"; // 45.50
// The key under which a refusal event carries its text.
const QString kRefusal = QStringLiteral("text");

class PaymentCoreTest : public SaleCoreTest
{
protected:
    void SetUp() override
    {
        // Written before the base SetUp, so the core reads the tenders when it starts.
        core.writeHostFile(QStringLiteral("/bellmora/cash/conf/pintel.ini.d/payment.ini"), kTenders);
        SaleCoreTest::SetUp();
        // The bridge sets it from its configuration.
        Singleton<ValutCollection>::getInstance()->setCertificateCode(4);
    }

    // A fresh core for the next case of a table.
    void restart()
    {
        // After the reset, the listener is registered with the new notifier and the certificate
        // code is set again.
        testsupport::CoreSandbox::resetCore();
        Singleton<ActivityNotifier>::getInstance()->addListener(&listener);
        Singleton<ValutCollection>::getInstance()->setCertificateCode(4);
        // Clears the handlers and events of the previous case. A handler left behind would still
        // capture that case's locals.
        listener.on.clear();
        listener.events.clear();
    }

    static ContextManager *contexts() { return Singleton<ContextManager>::getInstance(); }

    // Bread on the receipt, in payment.
    void sellBread()
    {
        ASSERT_TRUE(add(QString::fromLatin1(kBread)));
        ASSERT_TRUE(queue()->exec(control::Action(126)));
        ASSERT_EQ(contexts()->currentContext(), EContext::PAYMENT);
    }

    static bool payCash(double amount)
    {
        // valCode 1 is the cash tender of kTenders.
        return queue()->exec(control::Action(4, {{QStringLiteral("amount"), amount}, {QStringLiteral("valCode"), 1}}));
    }
    static bool payIn(int code)
    {
        // Pays the whole amount due with tender `code`.
        return queue()->exec(control::Action(
            4, {{QStringLiteral("full"), true}, {QStringLiteral("credit"), true}, {QStringLiteral("valCode"), code}}));
    }
    static bool payByCertificate()
    {
        return queue()->exec(
            control::Action(4, {{QStringLiteral("certificate"), true}, {QStringLiteral("full"), true}}));
    }
    // The card entry (event 84) is answered with `number`.
    void answerCardEntry(const QString &number)
    {
        // The number is copied into the handler. The handler runs later, when event 84 arrives,
        // and answers it with a nested action 158.
        listener.on.insert(84, [number](const Event &) {
            queue()->exec(control::Action(158, {{QStringLiteral("data"), number}}));
        });
    }

    // The remove action as StornoPaymentLogic passes it on.
    static void removePayment(int index)
    {
        MockFactory<StornoPaymentLogic>::creator()->stornoPayment(
            control::Action(125, {{QStringLiteral("index"), index}}), true, false, false);
    }

    // The texts of the refusals (event 46) so far.
    QStringList refusals() const
    {
        // Collects the Russian text of each event 46, in order.
        QStringList texts;
        for (const Event &event : listener.events) {
            if (event.getEventCode() == 46)
                texts.append(event.value(kRefusal).value<tr::Tr>().ru());
        }
        return texts;
    }

    static int paymentCount() { return document()->getMoneyItems().size(); }
};

TEST_F(PaymentCoreTest, RemovingAPaymentGivesBackWhatItTook)
{
    // Builds the certificate afresh on each call, so a change made by a payment shows up.
    const auto certificateBalance = [] { return Certificate(EInput::KEYBOARD, QStringLiteral("777"), true).getBalance(); };
    const auto bonusBalance = [] { return document()->getCardRecords().value(0)->getBonusBalance().toDouble(); };
    struct Case
    {
        const char *name;
        std::function<void()> pay; // on the receipt in payment
        std::function<double()> source;             // what the payment took from
        double taken;                               // how much it took
        int index;                                  // of the payment removed
    } cases[] = {
        {"cash", [] { ASSERT_TRUE(payCash(20)); }, [] { return document()->getPaidSum(); }, 20, 0},
        {"gift certificate",
         [this] {
             answerCardEntry(QStringLiteral("777"));
             // The certificate pays in full, so its balance drops by the bread's 45.50.
             ASSERT_TRUE(payByCertificate());
         },
         certificateBalance, -45.50, 0},
        // The bonus payment comes after the payment records.
        {"bonus points",
         [this] {
             ASSERT_TRUE(payCash(10));
             listener.on.insert(176, [](const Event &) {
                 queue()->exec(control::Action(158, {{QStringLiteral("data"), 30.0}}));
             });
             // Event 176 is answered with 30 points, so the total falls from 45.50 to 15.50.
             ASSERT_TRUE(queue()->exec(control::Action(83)));
             EXPECT_DOUBLE_EQ(document()->getTotal(), 15.50);
         },
         bonusBalance, -30, 1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        restart();
        ASSERT_TRUE(add(QString::fromLatin1(kBread)));
        // Each case puts card 7770001 on the receipt, and the bonus case pays from its balance.
        ASSERT_TRUE(queue()->exec(control::Action(16, {{QStringLiteral("source"), 2},
                                                      {QStringLiteral("cardNumber"), QStringLiteral("7770001")},
                                                      {QStringLiteral("cardNumberType"), 0}})));
        ASSERT_TRUE(queue()->exec(control::Action(126)));
        // The value is read in payment, just before paying, and restoring it is the check after
        // removal.
        const double before = c.source();
        c.pay();
        EXPECT_DOUBLE_EQ(c.source(), before + c.taken);

        // index 0 removes the only record. index 1 removes the bonus payment that follows the one
        // cash record.
        removePayment(c.index);
        EXPECT_DOUBLE_EQ(c.source(), before);
        EXPECT_DOUBLE_EQ(document()->getTotal(), 45.50);
        EXPECT_DOUBLE_EQ(document()->getBonusSum(), 0);
        // The bonus case keeps its cash payment of 10, so the paid sum is 10 and one record
        // remains.
        EXPECT_DOUBLE_EQ(document()->getPaidSum(), c.index == 0 ? 0 : 10);
        EXPECT_EQ(paymentCount(), c.index);
    }
}

TEST_F(PaymentCoreTest, RemovingAReturnsPaymentPermitsItsPaybackAgain)
{
    // Builds a document of type 25 with 100 due and 60 that may be paid back on tender 1, and
    // makes it the session's document.
    QSharedPointer<AbstractDocument> back(new AbstractDocument(25));
    back->setStatus(EDocument::OPEN);
    auto goods = QSharedPointer<TGoodsItem>::create();
    goods->setPrice(100);
    goods->setQuantity(1);
    goods->setSumb(100);
    back->addGoodsItem(goods);
    back->setTotal(100);
    back->setBackSum(1, 60);
    Singleton<Session>::getInstance()->setDocument(back);
    contexts()->changeContext(EContext::PAYMENT, true);
    // Cash is paid back only from what the drawer holds.
    if (FiscalRegister *fr = Singleton<FRCollection>::getInstance()->mainFr())
        fr->addCash(1, 100);

    ASSERT_TRUE(payCash(40));
    // Paying 40 cuts what may still go back on tender 1 from 60 to 20.
    EXPECT_DOUBLE_EQ(back->getBackSum(1), 20);
    removePayment(0);
    // Removing the payment puts the 40 back.
    EXPECT_DOUBLE_EQ(back->getBackSum(1), 60);
    EXPECT_DOUBLE_EQ(back->getPaidSum(), 0);
    // All of it may go back in cash again.
    EXPECT_TRUE(payCash(60));
}

TEST_F(PaymentCoreTest, CardPaymentIsNotRemovedAndNothingElseIsThere)
{
    sellBread();
    answerCardEntry(QStringLiteral("4111111111111111"));
    // The terminal payment is answered with the card number set above.
    ASSERT_TRUE(payIn(2));
    try {
        removePayment(0);
        ADD_FAILURE() << "a card payment was removed";
    } catch (const DocumentException &refused) {
        EXPECT_EQ(refused.tr().ru(), "Проведена оплата картой: чек нельзя изменить");
        EXPECT_TRUE(refused.isForCustomer());
    }
    EXPECT_EQ(paymentCount(), 1);
    EXPECT_DOUBLE_EQ(document()->getPaidSum(), 45.50);

    // No bonus payment after the records: the place after them is no payment.
    EXPECT_THROW(removePayment(1), DocumentException);
    // The refused removals leave the card payment in place.
    EXPECT_EQ(paymentCount(), 1);
}

TEST_F(PaymentCoreTest, SecondPaymentWhileOneWaitsIsRefused)
{
    const QString waiting = QStringLiteral("Идёт другая оплата: дождитесь её окончания");
    struct Case
    {
        const char *name;
        int waitingEvent; // the dialog that the first payment waits in
        std::function<bool()> first;
    } cases[] = {
        {"QR approval", 179, [] { return payIn(5); }},
        {"card terminal", 84, [] { return payIn(2); }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        restart();
        sellBread();

        QList<bool> nested;
        // Inside the waiting dialog, the handler tries two more payments before the first one has
        // ended. For the card terminal it then answers the card entry, so that the first payment
        // can finish.
        listener.on.insert(c.waitingEvent, [&nested, &c](const Event &) {
            nested.append(payCash(45.50));
            nested.append(payIn(5));
            if (c.waitingEvent == 84)
                queue()->exec(control::Action(158, {{QStringLiteral("data"), QStringLiteral("4111111111111111")}}));
        });
        EXPECT_TRUE(c.first());
        EXPECT_EQ(nested, (QList<bool>{false, false}));
        // Both nested attempts are refused with the waiting text, not with one about the amount
        // due.
        EXPECT_EQ(refusals(), (QStringList{waiting, waiting}));
        EXPECT_EQ(paymentCount(), 1);
        EXPECT_DOUBLE_EQ(document()->getPaidSum(), 45.50);

        // Once it has ended, the next payment is taken: here nothing is due.
        EXPECT_FALSE(payCash(1));
        // A different refusal shows that the lock ended with the first payment.
        EXPECT_EQ(refusals().last(), "Чек уже оплачен");
    }
}

TEST_F(PaymentCoreTest, QrPaymentTakesWhatIsDueWhenApproved)
{
    sellBread();
    ASSERT_TRUE(payCash(10));
    // While the code is shown the cash is taken back: all of it is due now.
    listener.on.insert(179, [](const Event &) { removePayment(0); });
    // The QR payment takes what is due when it is approved. That is 45.50 once the cash is
    // removed, though the code shown was made for the 35.50 due when the dialog opened.
    EXPECT_TRUE(payIn(5));
    ASSERT_EQ(paymentCount(), 1);
    EXPECT_EQ(document()->getMoneyItems().at(0)->getValCode(), 5);
    EXPECT_DOUBLE_EQ(document()->getPaidSum(), 45.50);
    EXPECT_EQ(listener.last(179).value(QStringLiteral("qrCode")).toString(), "https://qr.tavro.example/pay?sum=35.50");
}

TEST_F(PaymentCoreTest, QrPaymentIsRefusedAtItsTimeout)
{
    sellBread();
    QElapsedTimer waited;
    waited.start();
    // Tender 6 approves only after its one-second timeout, so the wait ends with the timeout and
    // the payment is refused.
    EXPECT_FALSE(payIn(6));
    // At least 900 ms leaves room for timer slack below the full second.
    EXPECT_GE(waited.elapsed(), 900);
    EXPECT_EQ(listener.last(179).value(QStringLiteral("timeout")).toInt(), 1);
    // The core took its code off the screen and said why.
    EXPECT_EQ(listener.last(180).value(QStringLiteral("dialogId")), listener.last(179).value(QStringLiteral("dialogId")));
    EXPECT_EQ(refusals(), QStringList{QStringLiteral("Время ожидания оплаты по QR-коду истекло")});
    EXPECT_EQ(paymentCount(), 0);
}

// The closing context (8) with the receipt still open is where a failed
// close leaves it.
TEST_F(PaymentCoreTest, FailedCloseGoesBackToPaymentThenToForming)
{
    // Brings a fresh receipt into CLOSE with the receipt still open: bread paid with 50, then
    // action 137.
    const auto inClosing = [this] {
        restart();
        sellBread();
        ASSERT_TRUE(payCash(50));
        ASSERT_TRUE(queue()->exec(control::Action(137)));
        ASSERT_EQ(contexts()->currentContext(), EContext::CLOSE);
    };
    const auto backToForming = [] { return queue()->exec(control::Action(149)); };

    {
        SCOPED_TRACE("back");
        inClosing();
        // In the close, the core asks to go back to payment.
        EXPECT_TRUE(MockFactory<DocumentLogic>::creator()->isBackToPaymentNeeded(false));
        // The first step back only leaves the close, and the cash payment stays.
        EXPECT_TRUE(backToForming());
        EXPECT_EQ(contexts()->currentContext(), EContext::PAYMENT);
        EXPECT_FALSE(MockFactory<DocumentLogic>::creator()->isBackToPaymentNeeded(false));
        EXPECT_EQ(paymentCount(), 1);
        // The second step goes from payment to FORMING and takes the payment off.
        EXPECT_TRUE(backToForming());
        EXPECT_EQ(contexts()->currentContext(), EContext::FORMING);
        EXPECT_EQ(paymentCount(), 0);
    }
    {
        SCOPED_TRACE("cancel: out of both payment states first");
        inClosing();
        // Two steps back reach FORMING before the cancel, which then closes the receipt without
        // asking for confirmation.
        EXPECT_TRUE(backToForming());
        EXPECT_TRUE(backToForming());
        EXPECT_TRUE(queue()->exec(control::Action(124, {{QStringLiteral("notAskConfirm"), true}})));
        EXPECT_FALSE(document()->isOpen());
    }
    {
        SCOPED_TRACE("remove a payment: out of the close only");
        inClosing();
        EXPECT_TRUE(backToForming());
        // Removing the payment leaves the context in PAYMENT.
        removePayment(0);
        EXPECT_EQ(paymentCount(), 0);
        EXPECT_EQ(contexts()->currentContext(), EContext::PAYMENT);
    }
    {
        SCOPED_TRACE("after a close that succeeded");
        inClosing();
        // A second run of action 137 succeeds. After that no return to payment is wanted, and one
        // step back reaches FORMING.
        ASSERT_TRUE(queue()->exec(control::Action(137)));
        EXPECT_FALSE(MockFactory<DocumentLogic>::creator()->isBackToPaymentNeeded(false));
        EXPECT_TRUE(backToForming());
        EXPECT_EQ(contexts()->currentContext(), EContext::FORMING);
    }
}

} // namespace
