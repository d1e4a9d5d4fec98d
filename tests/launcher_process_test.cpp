// bridge-launcher as a whole process, between the stand-in core and the
// test front-end.
#include "testcertificates.h"
#include "testfrontend.h"
#include "wait.h"

#include <saledocument.h>
#include <uncloseddocumentlogic.h>

#include "check.pb.h"
#include "events.pb.h"
#include "misc.pb.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <csignal>

namespace {

using testsupport::TestFrontEnd;

class LauncherProcessTest : public ::testing::Test
{
protected:
    TestFrontEnd frontEnd;
    QTemporaryDir root;
    QProcess launcher;

    // Leaves the document on disk as a run killed in the middle of a sale
    // would have left it.
    virtual void prepareHost() {}

    void SetUp() override
    {
        prepareHost();
        const QString conf = root.path() + "/bellmora/cash/conf/pintel.ini.d/dravo-mirel";
        ASSERT_TRUE(QDir().mkpath(conf));
        QFile ini(conf + "/mirel.ini");
        ASSERT_TRUE(ini.open(QIODevice::WriteOnly));
        ini.write(QStringLiteral("[DravoMirel]\naddress=%1\nrootCertificate=%2\n")
                      .arg(frontEnd.address(), testsupport::TestCertificates::instance().caFile())
                      .toUtf8());
        ini.close();

        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("TAVRO_ROOT", root.path());
        env.insert("LC_ALL", "C");
        launcher.setProcessEnvironment(env);
        launcher.setProcessChannelMode(QProcess::SeparateChannels);
        launcher.start(QStringLiteral(BRIDGE_LAUNCHER), QStringList());
        ASSERT_TRUE(launcher.waitForStarted());
    }

    void TearDown() override
    {
        if (launcher.state() != QProcess::NotRunning) {
            launcher.kill();
            launcher.waitForFinished();
        }
    }

    std::vector<std::string> methods() const
    {
        std::vector<std::string> result;
        for (const auto &call : frontEnd.calls())
            result.push_back(call.method);
        return result;
    }

    bool waitExit()
    {
        return testsupport::waitUntil([&] { return launcher.state() == QProcess::NotRunning; }, 20000);
    }
};

TEST_F(LauncherProcessTest, StartsHandsShakesAndEndsOnTermination)
{
    ASSERT_TRUE(frontEnd.waitStreams(1, 20000));
    const auto &request = frontEnd.calls("events").at(0).as<mirel::EventsRequest>();
    EXPECT_EQ(request.types_size(), 32);
    EXPECT_FALSE(request.reconnect());

    frontEnd.pushEvent(mirel::EvInit());
    ASSERT_TRUE(frontEnd.waitCalls("initComplete", 1, 20000));
    EXPECT_EQ(methods(), (std::vector<std::string>{"events", "setNotification", "setPosInfo", "initComplete"}));

    ::kill(pid_t(launcher.processId()), SIGTERM);
    ASSERT_TRUE(waitExit());
    EXPECT_EQ(launcher.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(launcher.exitCode(), 0);
    const QString log = QString::fromUtf8(launcher.readAllStandardError());
    EXPECT_EQ(log.count(QString::fromUtf8("Остановка получения событий")), 1) << log.toStdString();
    EXPECT_EQ(log.count(QString::fromUtf8("Получение событий остановлено")), 1) << log.toStdString();
}

TEST_F(LauncherProcessTest, FrontEndShutdownEndsTheProcess)
{
    ASSERT_TRUE(frontEnd.waitStreams(1, 20000));
    frontEnd.pushEvent(mirel::EvShutdown());
    ASSERT_TRUE(waitExit());
    EXPECT_EQ(launcher.exitCode(), 0);
    EXPECT_EQ(frontEnd.calls("shutdownComplete").size(), 1u);
    EXPECT_EQ(frontEnd.streamsOpened(), 1);
}

class LauncherRestartTest : public LauncherProcessTest
{
protected:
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
        const QByteArray previous = qgetenv("TAVRO_ROOT");
        qputenv("TAVRO_ROOT", root.path().toUtf8());
        ASSERT_TRUE(UnclosedDocumentLogic::save(document));
        qputenv("TAVRO_ROOT", previous);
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
    EXPECT_EQ(check.positions(1).price(), 8990);
}

} // namespace
