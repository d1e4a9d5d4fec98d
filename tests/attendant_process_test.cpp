// bridge-launcher as a whole process serving the attendant's events.
#include "launcherprocess.h"
#include "testfrontend.h"
#include "wait.h"

#include "events.pb.h"
#include "misc.pb.h"


#include <gtest/gtest.h>

namespace {

using testsupport::TestFrontEnd;

class AttendantProcessTest : public ::testing::Test
{
protected:
    TestFrontEnd frontEnd;
    // frontEnd is declared before launcher, so it already exists when the launcher is built with a
    // reference to it.
    testsupport::LauncherProcess launcher{frontEnd};

    // Starts the binary at the path BRIDGE_LAUNCHER gives; a failed start fails the setup.
    void SetUp() override { ASSERT_TRUE(launcher.start(QStringLiteral(BRIDGE_LAUNCHER))); }
};

TEST_F(AttendantProcessTest, AttendantSessionEndsWithTheLoopsCode)
{
    // The process must open one event stream within 20 seconds before any event is pushed.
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
    // The events are pushed in a row without waiting, and EvShutdown comes last to end the
    // process.
    frontEnd.pushEvent(mirel::EvShutdown());

    ASSERT_TRUE(launcher.waitExit());
    EXPECT_EQ(launcher.process().exitStatus(), QProcess::NormalExit);
    // The process exits normally with code 0 after each earlier event got exactly one result.
    EXPECT_EQ(launcher.process().exitCode(), 0);

    ASSERT_EQ(frontEnd.calls("authResult").size(), 1u);
    EXPECT_FALSE(frontEnd.calls("authResult")[0].as<mirel::AuthResultRequest>().result());
    ASSERT_EQ(frontEnd.calls("getMenuResult").size(), 1u);
    EXPECT_EQ(frontEnd.calls("getMenuResult")[0].as<mirel::GetMenuResultRequest>().items_size(), 0);
    ASSERT_EQ(frontEnd.calls("actionResult").size(), 1u);
    EXPECT_EQ(frontEnd.calls("actionResult")[0].as<mirel::ActionResultRequest>().result(), mirel::ERROR);
    EXPECT_EQ(frontEnd.calls("shutdownComplete").size(), 1u);

    const QString log = launcher.log();
    // The auth input must not appear anywhere in the process log.
    EXPECT_FALSE(log.contains("Secret-77")) << log.toStdString();
}

} // namespace
