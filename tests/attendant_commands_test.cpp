// Commands from the service screens (EvAction), the access test before a
// command (EvAccessTest) and the core's password dialog (accessTest).
#include "attendant_fixture.h"
#include "wait.h"

#include <actionqueuecontroller.h>
#include <activitynotifier.h>
#include <basicexception.h>
#include <dialog.h>
#include <services.h>
#include <session.h>

#include "dialogs.pb.h"

namespace {

using attendanttest::AttendantTest;

// Core commands of these tests: 300 by number, 301 also by its name.
const int kNumbered = 300;
const int kNamed = 301;

// Dispatches an event through the activity notifier as the core does; called from inside a
// behaviour, it reaches the bridge while the command is still running.
void raise(int code, const QVariantMap &arguments = QVariantMap())
{
    Singleton<ActivityNotifier>::getInstance()->dispatch(Event(code, arguments));
}

// Arguments of event 24 as these tests raise it: a text under the translation key cashError and
// whether it is for the customer. When forCustomer is true the bridge reports the translated text,
// otherwise the original, as the ActionOutcomes rows expect.
QVariantMap errorEvent(const QString &text, bool forCustomer)
{
    return {{"text", QVariant::fromValue(tr::Tr("cashError", text))}, {"forCustomer", forCustomer}};
}

// Looks for a line from the dravo-mirel logger with exactly this level and text; the same text
// from another logger or at another level does not count.
bool hasLine(const testsupport::LogCapture &log, Log4Qt::Level level, const std::string &text)
{
    for (const testsupport::LogLine &line : log.lines()) {
        if (line.logger == "dravo-mirel" && line.level == level && line.text == text)
            return true;
    }
    return false;
}

class AttendantCommandTest : public AttendantTest
{
protected:
    // Both command types are registered with the action factory; the tests reach 300 by its number
    // and 301 by the name SHOW_REPORT.
    void SetUp() override
    {
        control::ActionFactory *factory = Singleton<control::ActionFactory>::getInstance();
        factory->registerAction(kNumbered, "PRINT_X_REPORT");
        factory->registerAction(kNamed, "SHOW_REPORT");
    }

    ActionQueueController *queue() { return Singleton<ActionQueueController>::getInstance(); }

    // Adds the command argument only for a non-null command, then every extra pair in order,
    // repeats included. It delivers the event and returns the latest actionResult, or an empty
    // request if none was sent.
    mirel::ActionResultRequest action(const char *command, std::initializer_list<std::pair<const char *, const char *>> more = {})
    {
        mirel::EvAction event;
        if (command)
            addArg(event.mutable_args(), "command", command);
        for (const auto &[name, value] : more)
            addArg(event.mutable_args(), name, value);
        send(event);
        return last<mirel::ActionResultRequest>("actionResult");
    }
};

// Each row installs its behaviour on both command types, sends its command and checks the single
// actionResult. The rows fix the precedence: InactivityTimeout and event 205 cancel, even after an
// error event. Otherwise an error event raised during the run decides the error text, even if
// ActionFail follows. ActionFail after an error dialog cancels with no text, and any other
// ActionFail reports the action's name and failure text and logs it at Error.
TEST_F(AttendantCommandTest, ActionOutcomes)
{
    tr::Tr::addTranslation("en", "cashError", "Till error");
    tr::Tr::setUiLanguage("en");
    const auto showMessage = [](Dialog::MessageType type) {
        if (type == Dialog::Error)
            MockFactory<Dialog>::creator()->showError(tr::Tr("undefined", "Смена не открыта"), true);
        else
            MockFactory<Dialog>::creator()->showInfo(tr::Tr("undefined", "Отчёт готов"), true);
    };

    // A null behaviour marks commands that are never found; an empty logLine means the log is not
    // checked for that row.
    struct Case
    {
        const char *name;
        const char *command;
        std::function<bool()> behaviour;
        mirel::Result result;
        std::string error;
        bool forCustomer;
        Log4Qt::Level level; // of the line `error` when it is logged
        std::string logLine;
    } cases[] = {
        {"normal run", "300", [] { return true; }, mirel::OK, "", true, Log4Qt::Level::Info, ""},
        {"the run's flag is not looked at", "300", [] { return false; }, mirel::OK, "", true, Log4Qt::Level::Info, ""},
        {"normal run with an error event", "300",
         [] { raise(24, errorEvent("Ошибка кассы", false)); return true; },
         mirel::ERROR, "Ошибка кассы", false, Log4Qt::Level::Info, ""},
        {"error event for the customer", "300",
         [] { raise(24, errorEvent("Ошибка кассы", true)); return true; },
         mirel::ERROR, "Till error", true, Log4Qt::Level::Info, ""},
        {"cancelled by the core", "SHOW_REPORT", [] { raise(205); return true; },
         mirel::CANCELED, "", true, Log4Qt::Level::Info, ""},
        {"ActionFail after an error message", "300",
         [&] { showMessage(Dialog::Error); throw ActionFail(tr::Tr("undefined", "нет смены"), "Отчёт"); return true; },
         mirel::CANCELED, "", true, Log4Qt::Level::Info, "Ошибка при выполнении действия"},
        {"ActionFail after an information message", "300",
         [&] { showMessage(Dialog::Message); throw ActionFail(tr::Tr("undefined", "нет смены"), "Отчёт"); return true; },
         mirel::ERROR, "Не удалось выполнить действие \"Отчёт\" (нет смены)", true, Log4Qt::Level::Error,
         "Не удалось выполнить действие \"Отчёт\" (нет смены)"},
        {"ActionFail after an error event", "300",
         [] { raise(24, errorEvent("Ошибка кассы", false)); throw ActionFail(tr::Tr("undefined", "x"), "y"); return true; },
         mirel::ERROR, "Ошибка кассы", false, Log4Qt::Level::Info, ""},
        {"ActionFail without events", "SHOW_REPORT",
         [] { throw ActionFail(tr::Tr("noPaper", "нет бумаги"), "Печать отчёта"); return true; },
         mirel::ERROR, "Не удалось выполнить действие \"Печать отчёта\" (нет бумаги)", true, Log4Qt::Level::Error,
         "Не удалось выполнить действие \"Печать отчёта\" (нет бумаги)"},
        {"cancelled dialog", "300", [] { throw InactivityTimeout(QString()); return true; },
         mirel::CANCELED, "", true, Log4Qt::Level::Info, "Выполнение действия отменено"},
        {"cancelled dialog after an error event", "300",
         [] { raise(24, errorEvent("Ошибка кассы", false)); throw InactivityTimeout(QString()); return true; },
         mirel::CANCELED, "", true, Log4Qt::Level::Info, "Выполнение действия отменено"},
        {"unknown number", "777", nullptr, mirel::ERROR, "Действие с id \"777\" не найдено", true,
         Log4Qt::Level::Error, "Действие с id \"777\" не найдено"},
        {"unknown name", "NO_SUCH", nullptr, mirel::ERROR, "Затребована некорректная команда \"NO_SUCH\"", true,
         Log4Qt::Level::Error, "Затребована некорректная команда \"NO_SUCH\""},
        // "0" is not a number of a command: it is taken as a name.
        {"the text 0", "0", nullptr, mirel::ERROR, "Затребована некорректная команда \"0\"", true,
         Log4Qt::Level::Error, "Затребована некорректная команда \"0\""},
        {"no command at all", nullptr, nullptr, mirel::ERROR, "Затребована некорректная команда \"\"", true,
         Log4Qt::Level::Error, "Затребована некорректная команда \"\""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Log and front-end calls are cleared per row so each row sees only its own answer and log
        // lines.
        sandbox.log.clear();
        sandbox.frontEnd.clearCalls();
        // The lambdas capture the row by reference; the array outlives the loop, so the reference
        // stays valid while the command runs.
        for (int type : {kNumbered, kNamed}) {
            queue()->setBehaviour(control::EActionType(type), [&c](const control::Action &) {
                // A row without a behaviour falls back to a run that succeeds, though its command
                // is never reached.
                return c.behaviour ? c.behaviour() : true;
            });
        }
        const mirel::ActionResultRequest request = action(c.command);
        // Exactly one answer per command, whether it ran, failed or was not found.
        EXPECT_EQ(sandbox.frontEnd.calls("actionResult").size(), 1u);
        EXPECT_EQ(request.result(), c.result);
        EXPECT_EQ(request.error(), c.error);
        EXPECT_EQ(request.forcustomer(), c.forCustomer);
        if (!c.logLine.empty()) {
            EXPECT_TRUE(hasLine(sandbox.log, c.level, c.logLine));
        }
        // Whatever the outcome, no POS event handler may stay registered on the bridge after the
        // answer.
        EXPECT_TRUE(bridge.posEventHandlers.isEmpty());
    }
}

TEST_F(AttendantCommandTest, CommandsAreBuiltByNumberOrByName)
{
    QList<control::Action> runs;
    for (int type : {kNumbered, kNamed}) {
        // Records every built action so the test can check its type, arguments and fail flag.
        queue()->setBehaviour(control::EActionType(type), [&runs](const control::Action &a) {
            runs.append(a);
            return true;
        });
    }
    action("300", {{"copies", "2"}});
    action("SHOW_REPORT", {{"period", "day"}, {"period", "week"}});

    // ASSERT stops the test before runs[0] and runs[1] are read if a run is missing.
    ASSERT_EQ(runs.size(), 2);
    // By number the event's other arguments are not used.
    EXPECT_EQ(runs[0].getActionType(), kNumbered);
    EXPECT_TRUE(runs[0].getArguments().isEmpty());
    EXPECT_TRUE(runs[0].isStopOuterActionOnFail());
    // By name every argument but "command" goes along; a repeated name keeps
    // its last value.
    EXPECT_EQ(runs[1].getActionType(), kNamed);
    EXPECT_EQ(runs[1].getArguments(), (QVariantMap{{"period", "week"}}));
    EXPECT_TRUE(runs[1].isStopOuterActionOnFail());
}

// Exceptions other than ActionFail and InactivityTimeout are not turned into an answer: the
// DocumentException comes out of send and no actionResult is sent.
TEST_F(AttendantCommandTest, OtherFailuresPassOnWithoutAnAnswer)
{
    queue()->setBehaviour(control::EActionType(kNumbered), [](const control::Action &) -> bool {
        throw DocumentException(QString("документ закрыт"));
    });
    EXPECT_THROW(action("300"), DocumentException);
    EXPECT_TRUE(sandbox.frontEnd.calls("actionResult").empty());
    EXPECT_TRUE(bridge.posEventHandlers.isEmpty());
}

// Event 47 raised after the error event stops that error from being the command's answer. The run
// reports OK with no error text, and the error goes to the front-end as a single message call
// instead.
TEST_F(AttendantCommandTest, ErrorShownByEvent47IsNoLongerTheAnswer)
{
    queue()->setBehaviour(control::EActionType(kNumbered), [](const control::Action &) {
        raise(24, errorEvent("Ошибка кассы", false));
        raise(47);
        return true;
    });
    const mirel::ActionResultRequest request = action("300");
    EXPECT_EQ(request.result(), mirel::OK);
    EXPECT_EQ(request.error(), "");
    // The error was shown once, to the attendant, as the core's notice.
    const auto messages = sandbox.frontEnd.calls("message");
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0].as<mirel::MessageRequest>().text(), "Ошибка кассы");
    EXPECT_FALSE(messages[0].as<mirel::MessageRequest>().forcustomer());
}

// Adds three users and two protected rights. One user holds the sales-report right and the right
// for 300, the latter granted with a second argument of 1; one user holds nothing; one is blocked.
class AttendantAccessTest : public AttendantCommandTest
{
protected:
    void SetUp() override
    {
        // The command fixture's SetUp runs first so 300 and SHOW_REPORT are known commands, while
        // 777 and NO_SUCH stay unknown.
        AttendantCommandTest::SetUp();
        AuthenticationManager *auth = Singleton<AuthenticationManager>::getInstance();
        User manager("Иванова", "1234");
        manager.grant("DRAVO_SALES_REPORT");
        manager.grant(QString::number(kNumbered), 1); // on receipts only
        auth->addUser(manager);
        auth->addUser(User("Сидоров", "5555"));
        User blocked("Петров", "9999");
        blocked.setBlocked(true);
        auth->addUser(blocked);
        // Only these two rights are protected; X_REPORT and SHOW_REPORT are not, so they pass
        // without a password.
        auth->setProtected("DRAVO_SALES_REPORT", true);
        auth->setProtected(QString::number(kNumbered), true);
    }
};

TEST_F(AttendantAccessTest, AccessTestOutcomes)
{
    using R = mirel::AccessTestResultRequest;
    // Rows show the rules. An empty password gets action PASSWORD, with OK when the command is
    // free and FORBIDDEN when it is protected. A given password gets action NONE, with OK or
    // FORBIDDEN by that user's rights, or ERROR and a message for a wrong password or a blocked
    // user. Front-end commands are checked against the right DRAVO_ plus their name,
    // CORE_CLIENTACTION against the right named by its command argument, and an unknown command is
    // ERROR with action NONE.
    struct Case
    {
        const char *name;
        const char *command;
        const char *commandArg;
        const char *password;
        int documentType;
        R::Result result;
        R::Action action;
        std::string error;
    } cases[] = {
        {"free front-end command", "X_REPORT", nullptr, "", 1, R::OK, R::PASSWORD, ""},
        {"protected front-end command", "SALES_REPORT", nullptr, "", 1, R::FORBIDDEN, R::PASSWORD, ""},
        {"right password", "SALES_REPORT", nullptr, "1234", 1, R::OK, R::NONE, ""},
        {"user without the right", "SALES_REPORT", nullptr, "5555", 1, R::FORBIDDEN, R::NONE, ""},
        {"wrong password", "SALES_REPORT", nullptr, "0000", 1, R::ERROR, R::NONE, "Неверный пароль"},
        {"blocked user: event 5", "SALES_REPORT", nullptr, "9999", 1, R::ERROR, R::NONE,
         "Пользователь Петров заблокирован"},
        {"core command, no password", "CORE_CLIENTACTION", "300", "", 1, R::FORBIDDEN, R::PASSWORD, ""},
        {"core command, right password", "CORE_CLIENTACTION", "300", "1234", 1, R::OK, R::NONE, ""},
        // The right holds on receipts only: the current document's type counts.
        {"core command on a return", "CORE_CLIENTACTION", "300", "1234", 25, R::FORBIDDEN, R::NONE, ""},
        {"core command by name", "CORE_CLIENTACTION", "SHOW_REPORT", "", 1, R::OK, R::PASSWORD, ""},
        {"unknown number", "CORE_CLIENTACTION", "777", "1234", 1, R::ERROR, R::NONE,
         "Действие с id \"777\" не найдено"},
        {"unknown name", "CORE_CLIENTACTION", "NO_SUCH", "", 1, R::ERROR, R::NONE,
         "Затребована некорректная команда \"NO_SUCH\""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        sandbox.frontEnd.clearCalls();
        // The document type is set every row because the 300 right depends on it: the same
        // password is FORBIDDEN with type 25.
        Singleton<Session>::getInstance()->getDocument()->setType(c.documentType);
        mirel::EvAccessTest event;
        event.set_command(c.command);
        if (c.commandArg)
            addArg(event.mutable_args(), "command", c.commandArg);
        event.set_password(c.password);
        send(event);

        // Exactly one accessTestResult is required, so last reads this row's reply.
        ASSERT_EQ(sandbox.frontEnd.calls("accessTestResult").size(), 1u);
        const auto request = last<R>("accessTestResult");
        EXPECT_EQ(request.result(), c.result);
        EXPECT_EQ(request.action(), c.action);
        EXPECT_EQ(request.error(), c.error);
        EXPECT_TRUE(bridge.posEventHandlers.isEmpty());
        EXPECT_TRUE(queue()->history().isEmpty()); // nothing is run
    }
}

TEST_F(AttendantAccessTest, PasswordsStayOutOfTheBridgesLog)
{
    // A right, a blocked and a wrong password each take a different path; none may show up in the
    // bridge's log.
    for (const char *password : {"1234", "9999", "0000"}) {
        mirel::EvAccessTest event;
        event.set_command("SALES_REPORT");
        event.set_password(password);
        send(event);
    }
    for (const QString &line : sandbox.log.texts("dravo-mirel")) {
        for (const char *password : {"1234", "9999", "0000"})
            EXPECT_FALSE(line.contains(password)) << line.toStdString();
    }
}

// Calls the bridge's accessTest directly with the core's password dialog event instead of
// delivering a front-end event.
class AttendantPasswordDialogTest : public AttendantTest
{
protected:
    // Only DIALOG_ANSWER actions from the queue's history count: that is how the bridge answers
    // the core's dialog.
    QList<control::Action> answers() const
    {
        QList<control::Action> found;
        for (const control::Action &a : Singleton<ActionQueueController>::getInstance()->history()) {
            if (a.getActionType() == control::DIALOG_ANSWER)
                found.append(a);
        }
        return found;
    }

    // The dialogId 12 comes back as the text input request's callid, and the customer flag decides
    // who the request is for.
    Event dialogEvent(bool customer) const
    {
        return Event(97, {{"customer", customer},
                          {"title", QVariant::fromValue(tr::Tr("pwdTitle", "Пароль"))},
                          {"message", QVariant::fromValue(tr::Tr("pwdText", "Введите пароль"))},
                          {"dialogId", 12}});
    }
};

TEST_F(AttendantPasswordDialogTest, RequestFollowsTheCustomerFlag)
{
    tr::Tr::addTranslation("en", "pwdTitle", "Password");
    tr::Tr::addTranslation("en", "pwdText", "Enter the password");
    tr::Tr::setUiLanguage("en");
    // For the customer the title and text are translated into the UI language, English here; for
    // the attendant they keep their original text.
    struct Case
    {
        const char *name;
        bool customer;
        const char *title;
        const char *text;
    } cases[] = {
        {"for the customer", true, "Password", "Enter the password"},
        {"for the attendant", false, "Пароль", "Введите пароль"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        sandbox.frontEnd.clearCalls();
        bridge.accessTest(dialogEvent(c.customer));
        const auto request = last<mirel::TextInputRequest>("textInput");
        EXPECT_EQ(request.forcustomer(), c.customer);
        EXPECT_EQ(request.title(), c.title);
        EXPECT_EQ(request.text(), c.text);
        // The request hides what is typed, offers no input sources and starts with an empty input.
        EXPECT_TRUE(request.hideinput());
        EXPECT_EQ(request.callid(), 12);
        EXPECT_EQ(request.sources_size(), 0);
        EXPECT_EQ(request.input(), "");
    }
}

TEST_F(AttendantPasswordDialogTest, AnswersTheCoreWithTheEntry)
{
    // ok picks between a reply and a failed status, and data is what the DIALOG_ANSWER carries, an
    // invalid QVariant meaning none. posSource is the POS number the reply's source maps to:
    // keyboard 1, scanner 2, MSR 4. A failed call still answers, with no data and source 1.
    struct Case
    {
        const char *name;
        bool ok; // the call's status
        bool result;
        const char *input;
        mirel::InputSource source;
        QVariant data;
        int posSource;
    } cases[] = {
        {"typed", true, true, "4321", mirel::KEYBOARD, QVariant("4321"), 1},
        {"scanned card", true, true, "4321", mirel::SCANNER, QVariant("4321"), 2},
        // The reply's result is not looked at; an empty entry is no answer.
        {"empty entry", true, true, "", mirel::MSR, QVariant(), 4},
        {"refused with an entry", true, false, "4321", mirel::KEYBOARD, QVariant("4321"), 1},
        {"failed call", false, true, "4321", mirel::SCANNER, QVariant(), 1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // History is cleared per row so answers() finds only this row's answer.
        Singleton<ActionQueueController>::getInstance()->clearHistory();
        mirel::TextInputReply reply;
        reply.set_result(c.result);
        reply.set_input(c.input);
        reply.set_source(c.source);
        if (c.ok)
            sandbox.frontEnd.setReply("textInput", reply);
        else
            sandbox.frontEnd.setStatus("textInput", grpc::Status(grpc::StatusCode::UNAVAILABLE, "down"));
        bridge.accessTest(dialogEvent(false));
        // The answer may reach the queue only after accessTest returns, so the test polls until
        // exactly one is there.
        ASSERT_TRUE(testsupport::waitUntil([&] { return answers().size() == 1; }));
        const control::Action answer = answers().at(0);
        EXPECT_EQ(answer.getArgument("data"), c.data);
        EXPECT_EQ(answer.getArgument("source").toInt(), c.posSource);
    }
}

// A cancelled entry is the one outcome with no answer: accessTest throws InactivityTimeout, and
// after queued work runs no DIALOG_ANSWER has appeared.
TEST_F(AttendantPasswordDialogTest, CancelledEntryAnswersNothing)
{
    sandbox.frontEnd.setStatus("textInput", grpc::Status(grpc::StatusCode::CANCELLED, ""));
    EXPECT_THROW(bridge.accessTest(dialogEvent(true)), InactivityTimeout);
    testsupport::processQueued();
    EXPECT_TRUE(answers().isEmpty());
}

} // namespace
