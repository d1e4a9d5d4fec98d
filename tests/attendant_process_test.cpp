// bridge-launcher as a whole process serving the attendant's events.
#include "testcertificates.h"
#include "testfrontend.h"
#include "wait.h"

#include "events.pb.h"
#include "misc.pb.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

using testsupport::TestFrontEnd;

class AttendantProcessTest : public ::testing::Test
{
protected:
    TestFrontEnd frontEnd;
    QTemporaryDir root;
    QProcess launcher;

    void SetUp() override
    {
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
};

TEST_F(AttendantProcessTest, AttendantSessionEndsWithTheLoopsCode)
{
    ASSERT_TRUE(frontEnd.waitStreams(1, 20000));
    frontEnd.pushEvent(mirel::EvInit());
    ASSERT_TRUE(frontEnd.waitCalls("initComplete", 1, 20000));

    mirel::EvAuth auth;
    auth.set_input("Secret-77");
    frontEnd.pushEvent(auth);
    mirel::EvGetMenu menu;
    menu.set_id(1);
    frontEnd.pushEvent(menu);
    mirel::EvAction action;
    mirel::Arg *arg = action.add_args();
    arg->set_name("command");
    arg->set_value("NO_SUCH");
    frontEnd.pushEvent(action);
    frontEnd.pushEvent(mirel::EvShutdown());

    ASSERT_TRUE(testsupport::waitUntil([&] { return launcher.state() == QProcess::NotRunning; }, 20000));
    EXPECT_EQ(launcher.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(launcher.exitCode(), 0);

    ASSERT_EQ(frontEnd.calls("authResult").size(), 1u);
    EXPECT_FALSE(frontEnd.calls("authResult")[0].as<mirel::AuthResultRequest>().result());
    ASSERT_EQ(frontEnd.calls("getMenuResult").size(), 1u);
    EXPECT_EQ(frontEnd.calls("getMenuResult")[0].as<mirel::GetMenuResultRequest>().items_size(), 0);
    ASSERT_EQ(frontEnd.calls("actionResult").size(), 1u);
    EXPECT_EQ(frontEnd.calls("actionResult")[0].as<mirel::ActionResultRequest>().result(), mirel::ERROR);
    EXPECT_EQ(frontEnd.calls("shutdownComplete").size(), 1u);

    const QString log = QString::fromUtf8(launcher.readAllStandardError() + launcher.readAllStandardOutput());
    EXPECT_FALSE(log.contains("Secret-77")) << log.toStdString();
}

} // namespace
