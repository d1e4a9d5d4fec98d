// The attendant's services end to end: events from the test front-end's
// stream, the bridge's answers and dialogs back to it.
#include "attendant_fixture.h"
#include "wait.h"

#include <actionqueuecontroller.h>
#include <basicexception.h>
#include <contextmanager.h>
#include <dialog.h>
#include <config.h>
#include <services.h>
#include <session.h>

#include <dravoshiftdurationchecker.h>

#include "dialogs.pb.h"

#include <QTimer>

namespace {

using attendanttest::AttendantTest;

class AttendantEndToEndTest : public AttendantTest
{
protected:
    void SetUp() override
    {
        Singleton<AuthenticationManager>::getInstance()->addUser(User("Иванова", "Pa55-w0rd"));
        Menu menu;
        menu.items.append(MenuItem{300, "X-отчёт", "", {}});
        menu.items.append(MenuItem{0, "Отчёты", "COMMAND_MENU", {{"id", 2}}});
        Singleton<DictionariesDao>::getInstance()->setMenu(1, menu);

        Singleton<control::ActionFactory>::getInstance()->registerAction(300, "PRINT_X_REPORT");
        // The report asks the attendant to acknowledge a message first.
        Singleton<ActionQueueController>::getInstance()->setBehaviour(
            control::EActionType(300), [](const control::Action &) {
                MockFactory<Dialog>::creator()->showInfo(tr::Tr("undefined", "Вставьте бумагу"), false);
                return true;
            });
        ASSERT_TRUE(sandbox.start());
    }

    void push(const google::protobuf::Message &body) { sandbox.frontEnd.pushEvent(body); }

    void runCommand(const char *command)
    {
        mirel::EvAction action;
        addArg(action.mutable_args(), "command", command);
        push(action);
    }
};

TEST_F(AttendantEndToEndTest, LoginMenuCommandsAndShutdown)
{
    // 1. Login; 2. the main menu; 3. a command whose message the front-end
    // acknowledges; 4. the same command with the message cancelled by the
    // front-end; 5. shutdown: confirmed, the stream stops, the core quits.
    mirel::EvAuth auth;
    auth.set_input("Pa55-w0rd");
    push(auth);
    ASSERT_TRUE(sandbox.frontEnd.waitCalls("authResult", 1));
    EXPECT_TRUE(last<mirel::AuthResultRequest>("authResult").result());
    EXPECT_EQ(last<mirel::AuthResultRequest>("authResult").cashiername(), "Иванова");

    mirel::EvGetMenu menu;
    menu.set_id(1);
    push(menu);
    ASSERT_TRUE(sandbox.frontEnd.waitCalls("getMenuResult", 1));
    const auto items = last<mirel::GetMenuResultRequest>("getMenuResult");
    ASSERT_EQ(items.items_size(), 2);
    EXPECT_EQ(items.items(0).command(), "CORE_CLIENTACTION");
    EXPECT_EQ(items.items(0).args(0).value(), "300");
    EXPECT_EQ(items.items(1).command(), "MENU_SUBMENU");

    runCommand(items.items(0).args(0).value().c_str());
    ASSERT_TRUE(sandbox.frontEnd.waitCalls("actionResult", 1));
    EXPECT_EQ(sandbox.methods(),
              (std::vector<std::string>{"authResult", "getMenuResult", "message", "actionResult"}));
    EXPECT_EQ(last<mirel::MessageRequest>("message").text(), "Вставьте бумагу");
    EXPECT_EQ(last<mirel::ActionResultRequest>("actionResult").result(), mirel::OK);

    sandbox.frontEnd.setStatus("message", grpc::Status(grpc::StatusCode::CANCELLED, ""));
    runCommand("300");
    ASSERT_TRUE(sandbox.frontEnd.waitCalls("actionResult", 2));
    EXPECT_EQ(last<mirel::ActionResultRequest>("actionResult").result(), mirel::CANCELED);
    EXPECT_EQ(last<mirel::ActionResultRequest>("actionResult").error(), "");
    EXPECT_TRUE(sandbox.log.contains("Выполнение действия отменено", "dravo-mirel"));

    int quits = 0;
    QObject::connect(Singleton<ContextManager>::getInstance(), &ContextManager::quit, [&quits] { ++quits; });
    push(mirel::EvShutdown());
    ASSERT_TRUE(sandbox.frontEnd.waitCalls("shutdownComplete", 1));
    ASSERT_TRUE(testsupport::waitUntil([&] { return !sandbox.frontEnd.isStreamOpen(); }));
    EXPECT_EQ(quits, 1);
    EXPECT_EQ(Singleton<ContextManager>::getInstance()->lastShutdownCode(), 0);

    // Nothing more is received: once the stream's task is over, an event
    // queued now is never handled.
    ASSERT_TRUE(testsupport::waitUntil([&] { return sandbox.log.contains("Получение событий остановлено"); }));
    push(menu);
    testsupport::processQueued();
    EXPECT_EQ(sandbox.frontEnd.calls("getMenuResult").size(), 1u);
    EXPECT_EQ(sandbox.frontEnd.streamsOpened(), 1);

    for (const QString &line : sandbox.log.texts())
        EXPECT_FALSE(line.contains("Pa55-w0rd")) << line.toStdString();
}

TEST_F(AttendantEndToEndTest, NewerModeSetWhileTheShiftWarningWaitsStands)
{
    // The shift is over its length: entering WELCOME shows the warning, and
    // the front-end switches to MENU before it acknowledges the warning.
    Singleton<Config>::getInstance()->setValue("Shift:checkDuration", true);
    Singleton<Config>::getInstance()->setValue("Shift:maxDuration", 3600);
    Singleton<Session>::getInstance()->setShift(
        QSharedPointer<Shift>::create(1, QDateTime::currentDateTime().addSecs(-7200)));
    bridge.shiftChecker->configure();
    sandbox.frontEnd.hold("message");

    mirel::EvMode welcome;
    welcome.set_mode(mirel::EvMode::WELCOME);
    mirel::EvMode menu;
    menu.set_mode(mirel::EvMode::MENU);
    // The warning's dialog call waits in a nested loop inside EvMode
    // WELCOME; the steps are taken from a timer that runs in that loop.
    bool menuSent = false;
    bool released = false;
    QTimer driver;
    QObject::connect(&driver, &QTimer::timeout, &driver, [&] {
        if (!menuSent && sandbox.frontEnd.heldCount("message") == 1) {
            push(menu);
            menuSent = true;
        } else if (menuSent && !released && bridge.lastMode == mirel::EvMode::MENU) {
            sandbox.frontEnd.release("message");
            released = true;
        }
    });
    driver.start(10);
    push(welcome);
    ASSERT_TRUE(testsupport::waitUntil([&] { return sandbox.log.contains("сменён другим"); }));

    EXPECT_EQ(bridge.lastMode, mirel::EvMode::MENU);
    EXPECT_FALSE(bridge.formActions.contains(mirel::EvMode::WELCOME));
}

} // namespace
