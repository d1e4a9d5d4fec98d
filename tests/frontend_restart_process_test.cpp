// bridge-launcher as a whole process while its front-end is stopped and
// started again, over and over, in the middle of sales: the stream comes
// back each time, the receipt shown again is the core's, and every event
// that reached the bridge got exactly one answer.
#include "launcherprocess.h"
#include "payment_event.h"
#include "reliability_shop.h"
#include "silentlistener.h"
#include "storedreceipt.h"
#include "testfrontend.h"
#include "wait.h"

#include "check.pb.h"
#include "events.pb.h"
#include "misc.pb.h"

#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>

#include <memory>
#include <string>

namespace {

using Payment = mirel::Check::Payment;
using paymenttest::payment;
using testsupport::TestFrontEnd;

constexpr int kStepTimeoutMs = 20000;
// How soon the bridge's stream finds a front-end that is back, however the
// old one went: about a second, with room for a loaded machine, and well
// below the twenty seconds of a connection attempt left hanging.
constexpr int kReopenLimitMs = 6000;

using namespace reliability;

// The sale events the test sends and the result call that answers each.
struct Pair
{
    const char *event;
    const char *result;
};
const Pair kPairs[] = {{"EvAddItem", "addItemResult"},
                       {"EvSubtotal", "subtotalResult"},
                       {"EvAddPayment", "addPaymentResult"},
                       {"EvCancelCheck", "cancelCheckResult"}};

class FrontEndRestartTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(logDir.isValid());
        ASSERT_TRUE(launcher.writeHostFile(QStringLiteral("/bellmora/cash/conf/pintel.ini.d/shop.ini"), kShop));
        ASSERT_TRUE(launcher.start(QStringLiteral(BRIDGE_LAUNCHER), logFile()));
        ASSERT_TRUE(frontEnd->waitStreams(1, kStepTimeoutMs));
        frontEnd->pushEvent(mirel::EvInit());
        ASSERT_TRUE(frontEnd->waitCalls("initComplete", 1, kStepTimeoutMs));
    }

    QString logFile() const { return logDir.filePath(QStringLiteral("launcher.log")); }
    QString launcherLog() const
    {
        QFile file(logFile());
        return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
    }

    // Whether every sale event that reached the launcher has been answered,
    // the answer's call over (wherever it went).
    bool answeredAll() const
    {
        const QString log = launcherLog();
        for (const Pair &pair : kPairs) {
            if (log.count(QStringLiteral("Получено событие: mirel.%1,").arg(pair.event))
                != log.count(QStringLiteral("Ответ на %1,").arg(pair.result)))
                return false;
        }
        return true;
    }

    // The front-end goes away (ending whatever calls it holds) and a new
    // one listens on the same port; returns once the bridge's stream has
    // found it and the bridge is done with what the old one sent (an event
    // in flight as the front-end went may have been answered on the new
    // one): the calls that come from here on belong to what the test sends
    // next. With `silentFirst`, the port is first held by a listener that
    // accepts the bridge's connection and never answers, as a network that
    // drops packets would.
    void restartFrontEnd(bool silentFirst = false)
    {
        frontEnd->stop();
        frontEnd.reset();
        std::unique_ptr<testsupport::SilentListener> silent;
        if (silentFirst) {
            silent = std::make_unique<testsupport::SilentListener>(hostPort);
            ASSERT_TRUE(silent->isListening());
            ASSERT_TRUE(testsupport::waitUntil([&] { return silent->connections() > 0; }, kStepTimeoutMs));
            silent->stopListening();
        }
        // Counted from when the new front-end listens: starting its server
        // alone can take seconds on a loaded machine.
        frontEnd = std::make_unique<TestFrontEnd>(port, hostPort);
        QElapsedTimer back;
        back.start();
        ASSERT_TRUE(frontEnd->waitStreams(1, kStepTimeoutMs));
        EXPECT_LT(back.elapsed(), kReopenLimitMs);
        // The old stream's last reads are logged before the new stream opens.
        ASSERT_TRUE(testsupport::waitUntil([this] { return answeredAll(); }, kStepTimeoutMs));
    }

    template <typename Request>
    Request nextCall(const google::protobuf::Message &event, const std::string &method)
    {
        const size_t before = frontEnd->calls(method).size();
        frontEnd->pushEvent(event);
        if (!frontEnd->waitCalls(method, int(before) + 1, kStepTimeoutMs)) {
            ADD_FAILURE() << "no " << method;
            return Request();
        }
        return frontEnd->calls(method).at(before).template as<Request>();
    }

    // Scans `code` and checks that the receipt the front-end sees with the
    // answer is the one the core keeps.
    void scanAndCompare(const std::string &code)
    {
        const mirel::AddItemResultRequest answer = nextCall<mirel::AddItemResultRequest>(item(code), "addItemResult");
        EXPECT_EQ(answer.result(), mirel::OK);
        const auto checks = frontEnd->calls("updateCheck");
        ASSERT_FALSE(checks.empty());
        EXPECT_TRUE(testsupport::mirrorsStoredReceipt(checks.back().as<mirel::Check>(), launcher));
    }

    QTemporaryDir logDir;
    std::unique_ptr<TestFrontEnd> frontEnd = std::make_unique<TestFrontEnd>();
    const int port = frontEnd->port();
    const int hostPort = frontEnd->hostPort();
    testsupport::LauncherProcess launcher{*frontEnd};
};

// Again and again the front-end goes away: while a quantity prompt waits on it,
// right after a payment was sent, with a scan in flight, and between two
// receipts (then first held by a listener that never answers). After each
// return the stream is back within a few seconds and a further event shows
// the core's receipt on the new front-end. At the end the launcher's own
// log shows, for each kind of event it received, as many result calls made.
TEST_F(FrontEndRestartTest, StoppedAndStartedAgainInTheMiddleOfSales)
{
    // Each return costs the stream's one-second pause and a new TLS
    // connection: 8 keeps the test near half a minute.
    constexpr int kRestarts = 8;
    for (int round = 0; round < kRestarts; ++round) {
        SCOPED_TRACE(round);
        scanAndCompare(kBread);
        switch (round % 4) {
        case 0:
            frontEnd->hold("getItemQuantity");
            frontEnd->pushEvent(item(kEggs));
            ASSERT_TRUE(frontEnd->waitHeld("getItemQuantity", 1, kStepTimeoutMs));
            restartFrontEnd();
            scanAndCompare(kCheese);
            break;
        case 1: {
            ASSERT_EQ(nextCall<mirel::SubtotalResultRequest>(mirel::EvSubtotal(), "subtotalResult").result(),
                      mirel::OK);
            frontEnd->pushEvent(payment(Payment::CASH, 0, 1000));
            restartFrontEnd();
            // Paid or not, the receipt shown again is the core's; then it
            // is cancelled with its cash given back.
            const size_t mirrored = frontEnd->calls("updateCheck").size();
            nextCall<mirel::SubtotalResultRequest>(mirel::EvSubtotal(), "subtotalResult");
            const auto checks = frontEnd->calls("updateCheck");
            ASSERT_EQ(checks.size(), mirrored + 1);
            EXPECT_TRUE(testsupport::mirrorsStoredReceipt(checks.back().as<mirel::Check>(), launcher));
            EXPECT_EQ(nextCall<mirel::CancelCheckResultRequest>(mirel::EvCancelCheck(), "cancelCheckResult").result(),
                      mirel::OK);
            break;
        }
        case 2:
            frontEnd->pushEvent(item(kCheese));
            restartFrontEnd();
            scanAndCompare(kBread);
            break;
        default:
            EXPECT_EQ(nextCall<mirel::CancelCheckResultRequest>(mirel::EvCancelCheck(), "cancelCheckResult").result(),
                      mirel::OK);
            restartFrontEnd(true);
            scanAndCompare(kBread);
            break;
        }
    }
    EXPECT_EQ(frontEnd->streamsOpened(), 1);
    const auto events = frontEnd->calls("events");
    ASSERT_EQ(events.size(), 1u);
    EXPECT_TRUE(events[0].as<mirel::EventsRequest>().reconnect());

    frontEnd->pushEvent(mirel::EvShutdown());
    ASSERT_TRUE(launcher.waitExit(kStepTimeoutMs));
    EXPECT_EQ(launcher.process().exitCode(), 0);
    QFile file(logFile());
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QString log = QString::fromUtf8(file.readAll());
    for (const Pair &pair : kPairs) {
        SCOPED_TRACE(pair.event);
        const int received = log.count(QStringLiteral("Получено событие: mirel.%1,").arg(pair.event));
        const int answered = log.count(QStringLiteral("Вызов %1,").arg(pair.result));
        // A payment sent as the front-end goes may never have arrived.
        EXPECT_EQ(answered, received);
    }
}

} // namespace
