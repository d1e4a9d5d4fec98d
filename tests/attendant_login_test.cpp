// Login (EvAuth) and the POS menus as the front-end's commands (EvGetMenu).
#include "attendant_fixture.h"

#include <services.h>
#include <session.h>

namespace {

using attendanttest::AttendantTest;

// SetUp gives the session a cashier name that matches no user, so a reply carrying it shows it
// came from the session, not from a login.
class AttendantLoginTest : public AttendantTest
{
protected:
    void SetUp() override
    {
        AuthenticationManager *auth = Singleton<AuthenticationManager>::getInstance();
        auth->addUser(User("Иванова", "1234"));
        User blocked("Петров", "9999");
        blocked.setBlocked(true);
        auth->addUser(blocked);
        Singleton<Session>::getInstance()->setCashierName("Сидорова");
    }

    // Sends one EvAuth of the given type and returns the latest authResult, or an empty request if
    // the bridge sent none.
    mirel::AuthResultRequest auth(const char *input, mirel::EvAuth::Type type)
    {
        mirel::EvAuth event;
        event.set_input(input);
        event.set_type(type);
        send(event);
        return last<mirel::AuthResultRequest>("authResult");
    }
};

TEST_F(AttendantLoginTest, AuthOutcomes)
{
    // The core reports a blocked user as event 2 (log-in) or 5 (check) with
    // a message, and an unknown credential with "notFound" set.
    tr::Tr::addTranslation("en", "authUserBlocked", "User %1 is blocked");
    tr::Tr::setUiLanguage("en");

    // Rows share one session and run in order: after the first row logs in, the failed LOGIN rows
    // report that user. CASHIER_FORM replies carry no cashier name whatever the outcome. Unknown
    // credentials give an empty error; a blocked user gives the translated message with the user's
    // name filled in.
    struct Case
    {
        const char *name;
        const char *input;
        mirel::EvAuth::Type type;
        bool result;
        const char *error;
        const char *cashierName;
    } cases[] = {
        {"login", "1234", mirel::EvAuth::LOGIN, true, "", "Иванова"},
        // The session's cashier is reported whatever the outcome.
        {"login, unknown credential", "0000", mirel::EvAuth::LOGIN, false, "", "Иванова"},
        {"login, blocked user", "9999", mirel::EvAuth::LOGIN, false, "User Петров is blocked", "Иванова"},
        {"cashier form", "1234", mirel::EvAuth::CASHIER_FORM, true, "", ""},
        {"cashier form, unknown credential", "0000", mirel::EvAuth::CASHIER_FORM, false, "", ""},
        {"cashier form, blocked user", "9999", mirel::EvAuth::CASHIER_FORM, false, "User Петров is blocked", ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const mirel::AuthResultRequest request = auth(c.input, c.type);
        EXPECT_EQ(request.result(), c.result);
        EXPECT_EQ(request.error(), c.error);
        EXPECT_EQ(request.cashiername(), c.cashierName);
        EXPECT_TRUE(bridge.posEventHandlers.isEmpty());
    }
    // One authResult per event, none lost or doubled.
    EXPECT_EQ(sandbox.frontEnd.calls("authResult").size(), std::size(cases));
}

TEST_F(AttendantLoginTest, FailedLoginReportsTheSessionsCashier)
{
    // With no earlier login in this test the session still holds the name from SetUp.
    const mirel::AuthResultRequest request = auth("0000", mirel::EvAuth::LOGIN);
    EXPECT_FALSE(request.result());
    EXPECT_EQ(request.cashiername(), "Сидорова");
}

TEST_F(AttendantLoginTest, PasswordsStayOutOfTheBridgesLog)
{
    auth("1234", mirel::EvAuth::LOGIN);
    auth("9999", mirel::EvAuth::CASHIER_FORM);
    // Only the bridge's own logger is searched for the entered codes.
    for (const QString &line : sandbox.log.texts("dravo-mirel")) {
        EXPECT_FALSE(line.contains("1234")) << line.toStdString();
        EXPECT_FALSE(line.contains("9999")) << line.toStdString();
    }
}

class AttendantMenuTest : public AttendantTest
{
};

TEST_F(AttendantMenuTest, MenuItemsBecomeCommands)
{
    // Rows state the mapping. An exact DRAVO_ prefix is stripped and the arguments pass on as
    // text, while an exact COMMAND_MENU becomes MENU_SUBMENU whose only argument is the first one
    // renamed id. Anything else, including near misses in case or with a suffix, becomes
    // CORE_CLIENTACTION carrying the item's code. A prefix with nothing after it gives an empty
    // command with no arguments.
    struct Case
    {
        const char *name;
        int code;
        const char *command;
        QList<QPair<QString, QVariant>> arguments;
        const char *expectedCommand;
        std::vector<std::pair<std::string, std::string>> expectedArgs;
    } cases[] = {
        {"front-end command", 1, "DRAVO_SHOW_BALANCE", {{"a", "x"}, {"b", 2}},
         "SHOW_BALANCE", {{"a", "x"}, {"b", "2"}}},
        {"submenu: later arguments dropped", 2, "COMMAND_MENU", {{"menu", 7}, {"more", "y"}},
         "MENU_SUBMENU", {{"id", "7"}}},
        {"submenu without an id", 3, "COMMAND_MENU", {}, "MENU_SUBMENU", {}},
        {"core command", 42, "", {{"ignored", 1}}, "CORE_CLIENTACTION", {{"command", "42"}}},
        {"negative code", -5, "CLOSE_SHIFT", {}, "CORE_CLIENTACTION", {{"command", "-5"}}},
        // Near misses of the two names are core commands.
        {"prefix in other case", 6, "dravo_SHOW", {}, "CORE_CLIENTACTION", {{"command", "6"}}},
        {"submenu in other case", 7, "Command_Menu", {{"id", 1}}, "CORE_CLIENTACTION", {{"command", "7"}}},
        {"submenu with a suffix", 8, "COMMAND_MENU2", {{"id", 1}}, "CORE_CLIENTACTION", {{"command", "8"}}},
        {"prefix alone", 9, "DRAVO_", {}, "", {}},
    };
    Menu menu;
    // Items are added in table order, so reply item i is checked against cases[i].
    for (const Case &c : cases)
        menu.items.append(MenuItem{c.code, QString::fromUtf8(c.name), QString::fromUtf8(c.command), c.arguments});
    Singleton<DictionariesDao>::getInstance()->setMenu(5, menu);

    mirel::EvGetMenu event;
    event.set_id(5);
    send(event);

    const auto request = last<mirel::GetMenuResultRequest>("getMenuResult");
    ASSERT_EQ(request.items_size(), int(std::size(cases)));
    for (int i = 0; i < request.items_size(); ++i) {
        const Case &c = cases[i];
        SCOPED_TRACE(c.name);
        const auto &item = request.items(i);
        EXPECT_EQ(item.text(), c.name);
        EXPECT_EQ(item.command(), c.expectedCommand);
        std::vector<std::pair<std::string, std::string>> args;
        for (const mirel::Arg &arg : item.args())
            args.emplace_back(arg.name(), arg.value());
        EXPECT_EQ(args, c.expectedArgs);
    }
    // Only the submenu row with no arguments lacks an id, so the warning is logged once.
    EXPECT_EQ(sandbox.log.count("Не задан id для действия перехода в меню", "dravo-mirel"), 1);
}

TEST_F(AttendantMenuTest, UnknownMenuGivesNoItems)
{
    // A menu id that was never set still gets exactly one reply, with no items.
    mirel::EvGetMenu event;
    event.set_id(404);
    send(event);
    ASSERT_EQ(sandbox.frontEnd.calls("getMenuResult").size(), 1u);
    EXPECT_EQ(last<mirel::GetMenuResultRequest>("getMenuResult").items_size(), 0);
}

} // namespace
