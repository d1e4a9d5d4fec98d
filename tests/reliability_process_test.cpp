// bridge-launcher as a whole process while things go wrong around a sale:
// the process killed outright at many points of it and started again, and
// a burst of events arriving while a prompt waits on the front-end.
#include "launchersaletest.h"
#include "payment_event.h"
#include "reliability_shop.h"
#include "storedreceipt.h"
#include "wait.h"

#include "check.pb.h"
#include "events.pb.h"
#include "misc.pb.h"

#include <gtest/gtest.h>

#include <QThread>

#include <csignal>
#include <string>
#include <vector>

namespace {

using Payment = mirel::Check::Payment;
using paymenttest::payment;

using namespace reliability;

mirel::EvGetProduct lookUp(const std::string &code)
{
    mirel::EvGetProduct event;
    event.set_input(code);
    event.set_source(mirel::SCANNER);
    return event;
}

class ReliabilityProcessTest : public testsupport::LauncherSaleTest
{
protected:
    void SetUp() override { start(kShop); }
    void TearDown() override { shutDown(); }

    void replyQuantity(int quantity)
    {
        mirel::GetItemQuantityReply reply;
        reply.set_result(true);
        reply.set_quantity(quantity);
        frontEnd.setReply("getItemQuantity", reply);
    }

    // Kills the launcher with SIGKILL wherever it is, and starts it again on
    // the same host tree; returns once it has answered the front-end's
    // start. Its calls since the start are all the front-end then holds.
    void killAndRestart()
    {
        ::kill(pid_t(launcher.process().processId()), SIGKILL);
        ASSERT_TRUE(launcher.waitExit(kStepTimeoutMs));
        ASSERT_EQ(launcher.process().exitStatus(), QProcess::CrashExit);
        ASSERT_TRUE(testsupport::storedReceiptLoads(launcher));

        // Events the dead process never read are not its successor's.
        frontEnd.dropEvents();
        const int streams = frontEnd.streamsOpened();
        frontEnd.clearCalls();
        ASSERT_TRUE(launcher.start(QStringLiteral(BRIDGE_LAUNCHER)));
        ASSERT_TRUE(frontEnd.waitStreams(streams + 1, kStepTimeoutMs));
        frontEnd.pushEvent(mirel::EvInit());
        ASSERT_TRUE(frontEnd.waitCalls("initComplete", 1, kStepTimeoutMs));
    }

    // What came back after a restart: the receipt announced as restored and
    // mirrored, matching what the core keeps on disk.
    void expectRestored(int positions, int payments, bool inPayment)
    {
        ASSERT_EQ(count("checkRestored"), 1);
        EXPECT_EQ(frontEnd.calls("checkRestored")[0].as<mirel::CheckRestoredRequest>().inpayment(), inPayment);
        ASSERT_EQ(count("updateCheck"), 1);
        EXPECT_EQ(receipt().positions_size(), positions);
        EXPECT_EQ(receipt().payments_size(), payments);
        EXPECT_TRUE(testsupport::mirrorsStoredReceipt(receipt(), launcher));
    }
};

// 1. After a scan: the position comes back.
// 2. While the quantity prompt of a further scan waits on the front-end:
//    the receipt comes back as it was before that scan.
// 3. After a payment: positions and the payment come back, in payment.
// 4. After a payment made on the restored receipt: both payments.
// 5. After the receipt was cancelled: nothing comes back.
// 6. At moments picked across a run of events in flight: whatever comes
//    back is what the core kept, and the file always loads.
TEST_F(ReliabilityProcessTest, KilledAnywhereInASaleTheReceiptComesBack)
{
    ASSERT_EQ(scan(kBread).result(), mirel::OK);
    killAndRestart();
    expectRestored(1, 0, false);

    ASSERT_EQ(scan(kCheese).result(), mirel::OK);
    frontEnd.hold("getItemQuantity");
    frontEnd.pushEvent(item(kEggs));
    ASSERT_TRUE(frontEnd.waitHeld("getItemQuantity", 1, kStepTimeoutMs));
    killAndRestart();
    expectRestored(2, 0, false);

    replyQuantity(2);
    ASSERT_EQ(scan(kEggs).result(), mirel::OK);
    ASSERT_EQ(nextCall<mirel::SubtotalResultRequest>(mirel::EvSubtotal(), "subtotalResult").result(), mirel::OK);
    ASSERT_EQ(nextCall<mirel::AddPaymentResultRequest>(payment(Payment::CASH, 0, 10000), "addPaymentResult").result(),
              mirel::OK);
    killAndRestart();
    expectRestored(3, 1, true);

    ASSERT_EQ(nextCall<mirel::AddPaymentResultRequest>(payment(Payment::CASH, 0, 50000), "addPaymentResult").result(),
              mirel::OK);
    EXPECT_EQ(receipt().paid(), 60000);
    killAndRestart();
    expectRestored(3, 2, true);

    ASSERT_EQ(nextCall<mirel::CancelCheckResultRequest>(mirel::EvCancelCheck(), "cancelCheckResult").result(),
              mirel::OK);
    killAndRestart();
    EXPECT_EQ(count("checkRestored"), 0);
    EXPECT_EQ(count("updateCheck"), 0);

    const std::vector<std::shared_ptr<google::protobuf::Message>> inFlight = {
        std::make_shared<mirel::EvAddItem>(item(kBread)),
        std::make_shared<mirel::EvAddItem>(item(kCheese)),
        std::make_shared<mirel::EvSubtotal>(),
        std::make_shared<mirel::EvAddPayment>(payment(Payment::CASH, 0, 20000)),
        std::make_shared<mirel::EvBackToForming>(),
        std::make_shared<mirel::EvAddItem>(item(kBread)),
    };
    for (int round = 0; round < 8; ++round) {
        SCOPED_TRACE(round);
        for (const auto &event : inFlight)
            frontEnd.pushEvent(*event);
        // From before the first event has arrived to after the last answer.
        QThread::msleep(unsigned(round * 25));
        killAndRestart();
        // An event the dead process never read may still reach its
        // successor; a look-up behind them all waits until they are done.
        nextCall<mirel::GetProductResultRequest>(lookUp(kBread), "getProductResult");
        EXPECT_LE(count("checkRestored"), 1);
        EXPECT_TRUE(testsupport::mirrorsStoredReceipt(receipt(), launcher));
        // Cleared for the next round; any receipt left can be cancelled.
        nextCall<mirel::CancelCheckResultRequest>(mirel::EvCancelCheck(), "cancelCheckResult");
    }
}

// While the quantity prompt waits, a burst of scans and look-ups is handled
// in its nested loop: in the order sent, each answered once; then the
// prompt's own goods are added and answered last.
TEST_F(ReliabilityProcessTest, BurstOfEventsWhileAPromptWaitsIsHandledInOrder)
{
    constexpr int kEvents = 300;
    frontEnd.hold("getItemQuantity");
    frontEnd.pushEvent(item(kEggs));
    ASSERT_TRUE(frontEnd.waitHeld("getItemQuantity", 1, kStepTimeoutMs));

    // In turn: bread added, cheese looked up, an unknown code refused, bread
    // looked up.
    for (int i = 0; i < kEvents; ++i) {
        switch (i % 4) {
        case 0: frontEnd.pushEvent(item(kBread)); break;
        case 1: frontEnd.pushEvent(lookUp(kCheese)); break;
        case 2: frontEnd.pushEvent(item("99" + std::to_string(i))); break;
        default: frontEnd.pushEvent(lookUp(kBread)); break;
        }
    }
    ASSERT_TRUE(frontEnd.waitCalls("getProductResult", kEvents / 2, kStepTimeoutMs * 3));
    ASSERT_TRUE(frontEnd.waitCalls("addItemResult", kEvents / 2, kStepTimeoutMs));
    EXPECT_EQ(frontEnd.heldCount("getItemQuantity"), 1);

    mirel::GetItemQuantityReply two;
    two.set_result(true);
    two.set_quantity(2);
    frontEnd.release("getItemQuantity", grpc::Status::OK, &two);
    ASSERT_TRUE(frontEnd.waitCalls("addItemResult", kEvents / 2 + 1, kStepTimeoutMs));

    // The answers in the order of the events, the total before each added
    // bread grown by one loaf.
    std::vector<std::string> answers;
    qint64 lastTotal = 0;
    int breads = 0;
    for (const auto &call : frontEnd.calls()) {
        if (call.method == "updateCheck") {
            lastTotal = call.as<mirel::Check>().total();
        } else if (call.method == "getProductResult") {
            answers.push_back("look-up " + call.as<mirel::GetProductResultRequest>().name());
        } else if (call.method == "addItemResult") {
            const auto &added = call.as<mirel::AddItemResultRequest>();
            answers.push_back(added.result() == mirel::OK ? "added" : "refused");
            if (added.result() == mirel::OK && answers.size() <= size_t(kEvents)) {
                EXPECT_EQ(lastTotal, 4550 * ++breads) << "answer " << answers.size();
            }
        }
    }
    std::vector<std::string> expected;
    for (int i = 0; i < kEvents; ++i) {
        const char *const turn[] = {"added", "look-up Сыр", "refused", "look-up Хлеб белый"};
        expected.push_back(turn[i % 4]);
    }
    expected.push_back("added"); // the eggs, once their prompt is answered
    EXPECT_EQ(answers, expected);

    const mirel::Check check = receipt();
    ASSERT_EQ(check.positions_size(), kEvents / 4 + 1);
    EXPECT_EQ(check.positions(kEvents / 4).name(), "Яйца куриные");
    EXPECT_EQ(check.positions(kEvents / 4).quantity(), 2);
    EXPECT_TRUE(testsupport::mirrorsStoredReceipt(check, launcher));
}

} // namespace
