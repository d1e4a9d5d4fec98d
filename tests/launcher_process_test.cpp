// bridge-launcher as a whole process, between the stand-in core and the
// test front-end.
#include "launcherprocess.h"
#include "testfrontend.h"
#include "wait.h"

#include <saledocument.h>
#include <uncloseddocumentlogic.h>

#include "check.pb.h"
#include "events.pb.h"
#include "misc.pb.h"


#include <gtest/gtest.h>

#include <csignal>

namespace {

using testsupport::TestFrontEnd;

// Each test gets a fresh TestFrontEnd and a LauncherProcess tied to it; SetUp runs prepareHost
// before starting the BRIDGE_LAUNCHER binary, so a subclass can place files on the host before the
// process reads them.
class LauncherProcessTest : public ::testing::Test
{
protected:
    TestFrontEnd frontEnd;
    // Declared after frontEnd, so it is constructed after the front-end it takes and destroyed
    // before it.
    testsupport::LauncherProcess launcher{frontEnd};

    // Leaves on the host what an earlier run would have left.
    virtual void prepareHost() {}

    void SetUp() override
    {
        prepareHost();
        ASSERT_TRUE(launcher.start(QStringLiteral(BRIDGE_LAUNCHER)));
    }

    // Method names of the recorded front-end calls in their stored order, so a test can compare
    // the whole sequence at once.
    std::vector<std::string> methods() const
    {
        std::vector<std::string> result;
        for (const auto &call : frontEnd.calls())
            result.push_back(call.method);
        return result;
    }
};

TEST_F(LauncherProcessTest, StartsHandsShakesAndEndsOnTermination)
{
    // The launcher's first act is to open the event stream; on a first connection it asks for 32
    // event types and sets no reconnect flag.
    ASSERT_TRUE(frontEnd.waitStreams(1, 20000));
    const auto &request = frontEnd.calls("events").at(0).as<mirel::EventsRequest>();
    EXPECT_EQ(request.types_size(), 32);
    EXPECT_FALSE(request.reconnect());

    frontEnd.pushEvent(mirel::EvInit());
    ASSERT_TRUE(frontEnd.waitCalls("initComplete", 1, 20000));
    EXPECT_EQ(methods(), (std::vector<std::string>{"events", "setNotification", "setPosInfo", "initComplete"}));

    ::kill(pid_t(launcher.process().processId()), SIGTERM);
    ASSERT_TRUE(launcher.waitExit());
    EXPECT_EQ(launcher.process().exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(launcher.process().exitCode(), 0);
    const QString log = launcher.log();
    EXPECT_EQ(log.count(QString::fromUtf8("Остановка получения событий")), 1) << log.toStdString();
    EXPECT_EQ(log.count(QString::fromUtf8("Получение событий остановлено")), 1) << log.toStdString();
}

TEST_F(LauncherProcessTest, FrontEndShutdownEndsTheProcess)
{
    ASSERT_TRUE(frontEnd.waitStreams(1, 20000));
    frontEnd.pushEvent(mirel::EvShutdown());
    ASSERT_TRUE(launcher.waitExit());
    EXPECT_EQ(launcher.process().exitCode(), 0);
    EXPECT_EQ(frontEnd.calls("shutdownComplete").size(), 1u);
    // A single opened stream shows that the launcher did not reconnect before it exited.
    EXPECT_EQ(frontEnd.streamsOpened(), 1);
}

class LauncherRestartTest : public LauncherProcessTest
{
protected:
    // Saves an open sale document with two items, "Молоко 1" at quantity 1 and "Молоко 2" at
    // quantity 2, under the launcher's host root, so the launcher finds it as unclosed when it
    // starts.
    void prepareHost() override
    {
        SaleDocument document;
        document.setStatus(EDocument::OPEN);
        QVector<QSharedPointer<TGoodsItem>> items;
        for (int n : {1, 2}) {
            QSharedPointer<TGoodsItem> item(new TGoodsItem);
            item->setPosnum(n);
            item->setName(QStringLiteral("Молоко %1").arg(n));
            item->setPrice(89.9);
            item->setQuantity(n);
            items.append(item);
        }
        document.setGoodsItems(items);
        bool saved = false;
        launcher.withHostRoot([&] { saved = UnclosedDocumentLogic::save(document); });
        ASSERT_TRUE(saved);
    }
};

TEST_F(LauncherRestartTest, UnfinishedReceiptOfTheLastRunIsRestored)
{
    ASSERT_TRUE(frontEnd.waitStreams(1, 20000));
    frontEnd.pushEvent(mirel::EvInit());
    ASSERT_TRUE(frontEnd.waitCalls("initComplete", 1, 20000));
    // No commands were listed for any mode yet, so none is sent after the receipt.
    EXPECT_EQ(methods(), (std::vector<std::string>{"events", "setNotification", "checkRestored", "updateCheck",
                                                   "setPosInfo", "initComplete"}));
    const auto &check = frontEnd.calls("updateCheck").at(0).as<mirel::Check>();
    ASSERT_EQ(check.positions_size(), 2);
    EXPECT_EQ(check.positions(0).name(), "Молоко 1");
    EXPECT_EQ(check.positions(1).name(), "Молоко 2");
    EXPECT_EQ(check.positions(1).quantity(), 2);
    // The 89.9 price saved in prepareHost arrives as 8990, that is, in hundredths.
    EXPECT_EQ(check.positions(1).price(), 8990);
}

} // namespace
