// The front-end's modes, customer language and mode, training mode and
// printing.
#include "attendant_fixture.h"
#include "wait.h"

#include <actionqueuecontroller.h>
#include <basicexception.h>
#include <config.h>
#include <contextmanager.h>
#include <session.h>
#include <timer.h>

#include <dravoshiftdurationchecker.h>

#include <dialog.h>

#include <functional>
#include <ostream>
#include <utility>

namespace {

using attendanttest::AttendantTest;
using M = mirel::EvMode;

const EContext::Code kMenu = EContext::Code(4);
const EContext::Code kStartup = EContext::STARTUP;

// Fixture for EvMode and the related front-end events. It builds and sends events through the
// attendant fixture, then reads back what the core ran and what the front-end was asked to update.
class AttendantModeTest : public AttendantTest
{
protected:
    ContextManager *contexts() { return Singleton<ContextManager>::getInstance(); }
    ActionQueueController *queue() { return Singleton<ActionQueueController>::getInstance(); }

    // Builds an EvMode with the given mode, language and action list and sends it at once. The
    // defaults send an empty language and no actions, which the tests use to have a mode's stored
    // commands evaluated again without offering a new list.
    void mode(M::Mode mode, const char *lang = "", std::vector<M::Action> actions = {})
    {
        M event;
        event.set_mode(mode);
        event.set_lang(lang);
        for (const M::Action &action : actions)
            *event.add_actions() = action;
        send(event);
    }

    // Builds one action whose arguments keep the given order. The same name may appear twice,
    // which the first-action-list test uses to check that the last "command" wins.
    static M::Action command(const char *id, std::initializer_list<std::pair<const char *, const char *>> args)
    {
        M::Action action;
        action.set_id(id);
        for (const auto &[name, value] : args)
            addArg(action.mutable_args(), name, value);
        return action;
    }

    // The languages that were posted to the core and have run.
    QStringList languages()
    {
        // Queued work runs first, so posts still waiting in the event loop are in the history
        // before it is filtered.
        testsupport::processQueued();
        QStringList found;
        // Only actions of type 63 are kept, and each adds its "name" argument. An empty name adds
        // an empty string rather than being skipped, which the WELCOME test relies on.
        for (const control::Action &a : queue()->history()) {
            if (a.getActionType() == 63)
                found << a.getArgument("name").toString();
        }
        return found;
    }

    // Returns one string per updateActions call, made of that call's actions as id=enable pairs
    // joined by spaces. The bool goes through QString::arg as 1 or 0, so two enabled commands read
    // "b=1 a=1".
    QStringList updates() const
    {
        QStringList found;
        for (const auto &call : sandbox.frontEnd.calls("updateActions")) {
            QStringList one;
            for (const auto &a : call.as<mirel::UpdateActionsRequest>().actions())
                one << QStringLiteral("%1=%2").arg(QString::fromStdString(a.id())).arg(a.enable());
            found << one.join(' ');
        }
        return found;
    }
};

// One row of the mode-switch table: the mode and menu context before the EvMode, the mode it
// switches to, and each effect the test then expects.
struct Transition
{
    const char *name;
    M::Mode previous;
    bool menuBefore; // context 4 on top of the start-up context
    M::Mode next;
    bool menuAfter;
    bool language;
    bool watching;
    bool discountOff;
    bool restores; // finishes a pending restored receipt
};

std::ostream &operator<<(std::ostream &os, const Transition &t) { return os << t.name; }

// Read MenuToWelcome as an example: it starts with context 4 on the stack and lastMode MENU. It
// expects the stack cut to kStartup, "en" posted, the shift timer armed, discounts off and the
// pending restored receipt announced.
const Transition kTransitions[] = {
    // AUTH is not a menu-return mode.
    {"AuthToMenu", M::AUTH, false, M::MENU, false, false, false, false, false},
    {"MenuToWelcome", M::MENU, true, M::WELCOME, false, true, true, true, true},
    {"MenuToWelcomeOutsideTheMenu", M::MENU, false, M::WELCOME, false, true, true, true, true},
    {"AuthToWelcome", M::AUTH, true, M::WELCOME, true, true, true, false, false},
    {"FormingToMenu", M::FORMING, false, M::MENU, true, false, false, false, false},
    {"FormingToMenuAlreadyThere", M::FORMING, true, M::MENU, true, false, false, false, false},
    {"MenuToMenu", M::MENU, true, M::MENU, true, false, false, false, false},
    {"MenuToCashManager", M::MENU, true, M::CASH_MANAGER, true, false, true, false, false},
    {"ReturnSelectToMenu", M::RETURN_SELECT, false, M::MENU, true, false, false, false, false},
    // RETURN_SELECT is not a sale mode.
    {"MenuToReturnSelect", M::MENU, true, M::RETURN_SELECT, true, false, false, false, false},
    {"MenuToForming", M::MENU, true, M::FORMING, false, false, false, false, true},
    {"AnyToReturnPayment", M::CLOSED, true, M::RETURN_PAYMENT, false, false, false, false, true},
    {"AuthToReturnPayment", M::AUTH, false, M::RETURN_PAYMENT, false, false, false, false, true},
    {"ClosedToForming", M::CLOSED, true, M::FORMING, true, false, false, false, false},
};

class AttendantModeTransitionTest : public AttendantModeTest, public ::testing::WithParamInterface<Transition>
{
};

// Each row sets the previous mode and context stack and marks a restored receipt as pending. It
// then sends the new mode with language "en" and checks every effect against the row.
TEST_P(AttendantModeTransitionTest, ContextsLanguageWatchAndDiscounts)
{
    const Transition &t = GetParam();
    // A limit that is on and far away: a watch that runs arms its timer.
    Singleton<Config>::getInstance()->setValue("Shift:checkDuration", true);
    // Eight hours from a shift opened now keeps the limit far away, so the timer's state shows
    // only whether a watch was started, not whether it warned.
    Singleton<Config>::getInstance()->setValue("Shift:maxDuration", 8 * 3600);
    Singleton<Session>::getInstance()->setShift(QSharedPointer<Shift>::create(1, QDateTime::currentDateTime()));
    // configure() runs after the settings are written, so the checker reads the limit just set.
    bridge.shiftChecker->configure();
    // The watch's state is read from the checker's child Timer, and the assertion stops the test
    // before a null timer is used.
    Timer *timer = bridge.shiftChecker->findChild<Timer *>();
    ASSERT_NE(timer, nullptr);

    QList<EContext::Code> stack{kStartup};
    if (t.menuBefore)
        stack << kMenu;
    contexts()->setContextStack(stack);
    bridge.lastMode = t.previous;
    // Every row starts with a restored receipt pending. A row with restores true must clear it and
    // show exactly one message; every other row must leave it set and show none.
    bridge.restoredCheckPending = true;

    mode(t.next, "en");

    QList<EContext::Code> expected{kStartup};
    if (t.menuAfter)
        expected << kMenu;
    EXPECT_EQ(contexts()->contextStack(), expected);
    EXPECT_EQ(languages(), t.language ? QStringList{"en"} : QStringList());
    EXPECT_EQ(timer->isActive(), t.watching);
    EXPECT_EQ(Singleton<PythonDiscountSystem>::getInstance()->isEnabled(), !t.discountOff);
    EXPECT_EQ(bridge.lastMode, t.next);
    EXPECT_EQ(bridge.restoredCheckPending, !t.restores);
    const auto messages = sandbox.frontEnd.calls("message");
    // ASSERT stops the test before messages[0] is read when no message was sent.
    ASSERT_EQ(messages.size(), t.restores ? 1u : 0u);
    if (t.restores) {
        EXPECT_EQ(messages[0].as<mirel::MessageRequest>().text(), "Восстановлен незавершенный чек");
    }
}

// Each row becomes its own test case, named by its name field.
INSTANTIATE_TEST_SUITE_P(Modes, AttendantModeTransitionTest, ::testing::ValuesIn(kTransitions),
                         [](const ::testing::TestParamInfo<Transition> &info) { return std::string(info.param.name); });

// The core's dialog as evMode meets it: the first dialog shown runs what the
// front-end sends while its call waits (a nested EvMode).
class NestingDialog : public Dialog
{
public:
    void showInfo(const tr::Tr &text, bool) override { shown(text); }
    void showShiftWarning(const tr::Tr &text, int, int) override { shown(text); }
    // Reporting no dialog as shown and ignoring close keeps the code under test from closing
    // anything between the nested events.
    bool isShown() const override { return false; }
    void close() override {}

    QStringList texts;
    std::function<void()> inside;

private:
    // Records each dialog's Russian text and, on the first dialog, runs the pending nested action.
    // std::exchange empties the callback before calling it, so a dialog raised inside that nested
    // action is recorded but does not run it again.
    void shown(const tr::Tr &text)
    {
        texts << text.ru();
        if (inside)
            std::exchange(inside, nullptr)();
    }
};

// Which dialog holds the older EvMode: the restored-receipt message or the shift-end warning.
enum class Wait { RestoredMessage, ShiftWarning };

// One row of the overtaking table: an older mode that blocks in a dialog, a newer mode sent from
// inside that dialog, and the end state expected after both return.
struct Overtaking
{
    const char *name;
    M::Mode previous; // with context 4 on top of the start-up context
    M::Mode older;    // waits in its dialog
    Wait wait;
    M::Mode newer;    // handled while the older one waits
    bool menuAfter;
    QStringList languages;
    bool watching;
};

std::ostream &operator<<(std::ostream &os, const Overtaking &t) { return os << t.name; }

// In RestoredMessageThenWelcome the older RETURN_PAYMENT waits in the restored message, and the
// newer WELCOME alone posts "en" and arms the timer. In the ShiftWarning rows the older mode
// posted "ru" before its warning, so "ru" stays in the history.
const Overtaking kOvertakings[] = {
    // The older one left the menu: the newer MENU comes from WELCOME and
    // enters it again.
    {"RestoredMessageThenMenu", M::MENU, M::WELCOME, Wait::RestoredMessage, M::MENU, true, {}, false},
    {"RestoredMessageThenForming", M::MENU, M::WELCOME, Wait::RestoredMessage, M::FORMING, false, {}, false},
    {"RestoredMessageThenWelcome", M::MENU, M::RETURN_PAYMENT, Wait::RestoredMessage, M::WELCOME, false, {"en"}, true},
    // The older one's language was posted before its warning.
    {"ShiftWarningThenMenu", M::MENU, M::WELCOME, Wait::ShiftWarning, M::MENU, true, {"ru"}, false},
    {"ShiftWarningThenForming", M::MENU, M::WELCOME, Wait::ShiftWarning, M::FORMING, false, {"ru"}, false},
    // CASH_MANAGER kept the menu: WELCOME after it leaves nothing and is no
    // first WELCOME after the menu.
    {"CashWarningThenWelcome", M::MENU, M::CASH_MANAGER, Wait::ShiftWarning, M::WELCOME, true, {"en"}, true},
};

// The newest EvMode stands whole: the contexts, the shift watch, the
// language, the discount step and the enabled commands end as if it had come
// alone after the older one's context step; the older one does nothing more.
class AttendantOvertakenModeTest : public AttendantModeTest, public ::testing::WithParamInterface<Overtaking>
{
protected:
    // The shift was opened eight hours less ten minutes ago, leaving 600 seconds, which is inside
    // the 900-second warning margin. The first watch that starts therefore shows the end warning
    // through the dialog below, then arms its timer.
    void SetUp() override
    {
        // The shift ends in ten minutes: a watch that starts warns once and
        // arms its timer.
        Config *config = Singleton<Config>::getInstance();
        config->setValue("Shift:checkDuration", true);
        config->setValue("Shift:maxDuration", 8 * 3600);
        config->setValue("Shift:durationWarning", 900);
        Singleton<Session>::getInstance()->setShift(
            QSharedPointer<Shift>::create(1, QDateTime::currentDateTime().addSecs(-(8 * 3600 - 600))));
        // Every dialog the core asks for is this one NestingDialog, so both the restored message
        // and the shift warning reach its callback.
        MockFactory<Dialog>::creator = [this] { return dialog; };
        // A watcher that shows its warning through that dialog.
        bridge.shiftChecker = QSharedPointer<DravoShiftDurationChecker>::create();
        bridge.shiftChecker->configure();
        // SHOW_REPORT gets type 301 so each event's single command resolves to a usable action and
        // is stored.
        Singleton<control::ActionFactory>::getInstance()->registerAction(301, "SHOW_REPORT");
    }

    // Each event carries one command whose id is its mode's name. updates() and formActions then
    // show which of the two modes had its list stored and evaluated.
    static M event(M::Mode mode, const char *lang)
    {
        M e;
        e.set_mode(mode);
        e.set_lang(lang);
        *e.add_actions() = command(M::Mode_Name(mode).c_str(), {{"command", "SHOW_REPORT"}});
        return e;
    }

    // The fixture owns the dialog, and the factory hands out this same shared pointer on every
    // call.
    QSharedPointer<NestingDialog> dialog = QSharedPointer<NestingDialog>::create();
};

TEST_P(AttendantOvertakenModeTest, NewerModeStandsWhole)
{
    const Overtaking &t = GetParam();
    contexts()->setContextStack({kStartup, kMenu});
    bridge.lastMode = t.previous;
    bridge.restoredCheckPending = t.wait == Wait::RestoredMessage;
    // The newer event is sent from inside the older event's dialog call while that call still
    // waits. It captures t by reference, which lives until the test returns.
    dialog->inside = [&] { send(event(t.newer, "en")); };

    // The older mode carries "ru" and the newer "en", so languages() shows which of the two posted
    // its language.
    send(event(t.older, "ru"));

    // Only the first dialog text is checked; the nested event may raise further dialogs that also
    // land in texts.
    ASSERT_TRUE(dialog->texts.size() >= 1);
    EXPECT_EQ(dialog->texts[0], t.wait == Wait::RestoredMessage ? "Восстановлен незавершенный чек"
                                                                : "Смена скоро закончится. Закройте смену");
    QList<EContext::Code> expected{kStartup};
    if (t.menuAfter)
        expected << kMenu;
    EXPECT_EQ(contexts()->contextStack(), expected);
    EXPECT_EQ(languages(), t.languages);
    EXPECT_EQ(bridge.shiftChecker->findChild<Timer *>()->isActive(), t.watching);
    // Discounts stay enabled in every row, including the overtaken WELCOMEs.
    EXPECT_TRUE(Singleton<PythonDiscountSystem>::getInstance()->isEnabled());
    EXPECT_EQ(bridge.lastMode, t.newer);
    // Only the newer mode has a stored action list, and exactly one updateActions call enabled its
    // command.
    EXPECT_EQ(bridge.formActions.keys(), QList<M::Mode>{t.newer});
    EXPECT_EQ(updates(), QStringList{QString::fromStdString(M::Mode_Name(t.newer)) + "=1"});
    // The overtaken mode is logged exactly once under the bridge's log category, with its mode
    // name in the text.
    EXPECT_EQ(sandbox.log.count(QStringLiteral("Режим %1 сменён другим во время диалога")
                                    .arg(QString::fromStdString(M::Mode_Name(t.older))),
                                "dravo-mirel"),
              1);
}

INSTANTIATE_TEST_SUITE_P(Modes, AttendantOvertakenModeTest, ::testing::ValuesIn(kOvertakings),
                         [](const ::testing::TestParamInfo<Overtaking> &info) { return std::string(info.param.name); });

// Switching from FORMING to WELCOME with no language still posts the language action, with an
// empty name.
TEST_F(AttendantModeTest, WelcomePostsTheLanguageEvenWhenEmpty)
{
    bridge.lastMode = M::FORMING;
    mode(M::WELCOME);
    EXPECT_EQ(languages(), QStringList{""});
}

TEST_F(AttendantModeTest, FirstUsableActionListOfAModeIsKept)
{
    control::ActionFactory *factory = Singleton<control::ActionFactory>::getInstance();
    factory->registerAction(301, "SHOW_REPORT");
    factory->registerAction(302, "OPEN_DRAWER");

    // Without a "command" no entry is stored, and the next list is again the first.
    mode(M::FORMING, "", {command("x", {{"name", "SHOW_REPORT"}})});
    EXPECT_FALSE(bridge.formActions.contains(M::FORMING));
    // No updateActions call is made either, since there is nothing stored to evaluate.
    EXPECT_TRUE(updates().isEmpty());

    // "skip" has an empty command and is dropped. "b" names two commands and keeps the last,
    // OPEN_DRAWER.
    mode(M::FORMING, "", {command("a", {{"command", "SHOW_REPORT"}, {"period", "day"}}),
                          command("skip", {{"command", ""}}),
                          command("b", {{"command", "NOT_THIS"}, {"command", "OPEN_DRAWER"}})});
    const QList<DravoMirel::FormAction> stored = bridge.formActions.values(M::FORMING);
    ASSERT_EQ(stored.size(), 2);
    // Newest first; a repeated "command" keeps its last value.
    EXPECT_EQ(stored[0].id, "b");
    EXPECT_EQ(stored[0].action.getActionType(), 302);
    // The "command" argument itself is taken out of the stored action's arguments, while "period"
    // stays on "a".
    EXPECT_TRUE(stored[0].action.getArguments().isEmpty());
    EXPECT_EQ(stored[1].id, "a");
    EXPECT_EQ(stored[1].action.getActionType(), 301);
    EXPECT_EQ(stored[1].action.getArguments(), (QVariantMap{{"period", "day"}}));
    EXPECT_EQ(updates(), QStringList{"b=1 a=1"}); // forced: every command

    // A later list is ignored; the stored commands are evaluated again.
    mode(M::FORMING, "", {command("c", {{"command", "SHOW_REPORT"}})});
    EXPECT_EQ(bridge.formActions.values(M::FORMING).size(), 2);
    // The re-sent list adds no updateActions call because no enabled state changed.
    EXPECT_EQ(updates().size(), 1); // nothing changed
    // Forbidding type 302 disables "b" at the next evaluation, and only that change is sent, as
    // "b=0".
    contexts()->setForbiddenAction(control::EActionType(302), true);
    mode(M::FORMING);
    EXPECT_EQ(updates(), (QStringList{"b=1 a=1", "b=0"}));
}

TEST_F(AttendantModeTest, UnknownCommandNamesAreStoredAsTheFactoryGivesThem)
{
    // NO_SUCH is not registered, so the factory returns an invalid action that still carries the
    // name, and it is stored as it is.
    mode(M::PAYMENT, "", {command("q", {{"command", "NO_SUCH"}})});
    const QList<DravoMirel::FormAction> stored = bridge.formActions.values(M::PAYMENT);
    ASSERT_EQ(stored.size(), 1);
    EXPECT_FALSE(stored[0].action.isValid());
    EXPECT_EQ(stored[0].action.getActionName(), "NO_SUCH");
}

TEST_F(AttendantModeTest, CustomerLanguageAndMode)
{
    mirel::EvCustomerLang lang;
    lang.set_lang("kk");
    // A customer language both posts the language action and switches the UI language.
    send(lang);
    EXPECT_EQ(languages(), QStringList{"kk"});
    EXPECT_EQ(tr::Tr::uiLanguage(), "kk");

    struct Case
    {
        const char *name;
        bool enabled;
        bool manualPrice;
    } cases[] = {
        {"customer", true, false},
        {"attendant", false, true},
    };
    // The customer-mode flag sets manual pricing on add to its opposite: customer mode turns it
    // off and attendant mode turns it on. Either way "en" is posted.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // History is cleared for each case, so languages() sees only that case's post.
        queue()->clearHistory();
        mirel::EvCustomerMode customer;
        customer.set_enabled(c.enabled);
        customer.set_lang("en");
        send(customer);
        EXPECT_EQ(PositionLogic::isManualSetPriceOnAdd(), c.manualPrice);
        EXPECT_EQ(languages(), QStringList{"en"});
    }
    // Neither customer event sends a result call to the front-end.
    EXPECT_TRUE(sandbox.methods().empty()); // no result calls
}

TEST_F(AttendantModeTest, TrainingMode)
{
    struct Case
    {
        const char *name;
        bool enable;
        bool documentOpen;
        int action;
        mirel::Result result;
        bool training;
    } cases[] = {
        {"on", true, false, 54, mirel::OK, true},
        {"off", false, false, 56, mirel::OK, false},
        // The core refuses to switch while a receipt is open.
        {"on refused", true, true, 54, mirel::ERROR, false},
    };
    Session *session = Singleton<Session>::getInstance();
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        queue()->clearHistory();
        // The document status decides the outcome: an open receipt gives ERROR and leaves training
        // off.
        session->getDocument()->setStatus(c.documentOpen ? EDocument::OPEN : EDocument::CLOSED);
        mirel::EvTrainingMode event;
        event.set_enable(c.enable);
        send(event);
        // Exactly one action is queued per event, with no arguments, even when the core then
        // refuses: type 54 to turn training on and 56 to turn it off.
        ASSERT_EQ(queue()->history().size(), 1);
        EXPECT_EQ(queue()->history()[0].getActionType(), c.action);
        EXPECT_TRUE(queue()->history()[0].getArguments().isEmpty());
        // The error text is empty and forcustomer false in every case; only the result differs.
        const auto request = last<mirel::TrainingModeResultRequest>("trainingModeResult");
        EXPECT_EQ(request.result(), c.result);
        EXPECT_EQ(request.error(), "");
        EXPECT_FALSE(request.forcustomer());
        // getState(1) matches the case's training column.
        EXPECT_EQ(session->getState(1), c.training);
    }
}

// Fixture for EvPrint. The text printer comes from a factory that creates a recording printer, and
// the answer callback decides what each print returns or throws.
class AttendantPrintTest : public AttendantTest
{
protected:
    struct Printed
    {
        QString name;
        QStringList texts;
        QVariantMap arguments;
        int printer = 0;
        int copies = 0;
    };

    // A printer that records what it was asked and answers as told.
    class Printer : public TextPrinter
    {
    public:
        explicit Printer(AttendantPrintTest *test) : m_test(test) {}
        bool printTemplate(const QString &name, const QStringList &texts, const QVariantMap &arguments,
                           int printer, int copies) override
        {
            m_test->printed.append({name, texts, arguments, printer, copies});
            // The record is appended before answer() runs, so a print whose answer throws is still
            // recorded.
            return m_test->answer();
        }

    private:
        AttendantPrintTest *m_test; // not owned
    };

    void SetUp() override
    {
        // Each printer the core creates records into this fixture.
        MockFactory<TextPrinter>::creator = [this] { return QSharedPointer<TextPrinter>(new Printer(this)); };
    }

    // Sends an EvPrint with the given template number and two fixed arguments, then returns the
    // last printResult call.
    mirel::PrintResultRequest print(int templateType)
    {
        mirel::EvPrint event;
        event.set_templatetype(mirel::EvPrint::TemplateType(templateType));
        addArg(event.mutable_args(), "gate", "2");
        addArg(event.mutable_args(), "code", "A1");
        send(event);
        return last<mirel::PrintResultRequest>("printResult");
    }

    QList<Printed> printed;
    // By default every print succeeds.
    std::function<bool()> answer = [] { return true; };
};

TEST_F(AttendantPrintTest, PrintOutcomes)
{
    struct Case
    {
        const char *name;
        int templateType;
        std::function<bool()> answer;
        const char *templateName;
        mirel::Result result;
        bool cancelLogged;
    } cases[] = {
        {"printed", mirel::EvPrint::EXIT_GATE, [] { return true; }, "exitgate", mirel::OK, false},
        {"not printed", mirel::EvPrint::EXIT_GATE, [] { return false; }, "exitgate", mirel::CANCELED, false},
        // A number that the schema does not name.
        {"unknown template", 7, [] { return true; }, "", mirel::OK, false},
        {"dialog cancelled", mirel::EvPrint::EXIT_GATE, []() -> bool { throw InactivityTimeout(QString()); },
         "exitgate", mirel::CANCELED, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Records and log are cleared first, so the counts refer to this case alone.
        printed.clear();
        sandbox.log.clear();
        answer = c.answer;
        const mirel::PrintResultRequest request = print(c.templateType);
        ASSERT_EQ(printed.size(), 1);
        // EXIT_GATE maps to template "exitgate". The unnamed number 7 still prints, with an empty
        // template name, and answers OK.
        EXPECT_EQ(printed[0].name, c.templateName);
        EXPECT_TRUE(printed[0].texts.isEmpty());
        EXPECT_EQ(printed[0].arguments, (QVariantMap{{"gate", "2"}, {"code", "A1"}}));
        // The event names no printer or copy count, so -1 and 1 are passed.
        EXPECT_EQ(printed[0].printer, -1);
        EXPECT_EQ(printed[0].copies, 1);
        // A false answer gives CANCELED. An InactivityTimeout thrown while printing also gives
        // CANCELED and logs the cancellation once.
        EXPECT_EQ(request.result(), c.result);
        EXPECT_EQ(request.error(), "");
        EXPECT_FALSE(request.forcustomer());
        EXPECT_EQ(sandbox.log.count("Печать документа отменена", "dravo-mirel"), c.cancelLogged ? 1 : 0);
    }
}

TEST_F(AttendantPrintTest, OtherFailuresPassOnWithoutAnAnswer)
{
    // Any other exception from printing propagates out of the event handling, and no printResult
    // is sent.
    answer = []() -> bool { throw BasicException(QString("принтер не готов")); };
    EXPECT_THROW(print(mirel::EvPrint::EXIT_GATE), BasicException);
    // With an empty creator, calling the empty std::function throws std::bad_function_call, which
    // also propagates.
    MockFactory<TextPrinter>::creator = nullptr;
    EXPECT_THROW(print(mirel::EvPrint::EXIT_GATE), std::bad_function_call);
    EXPECT_TRUE(sandbox.frontEnd.calls("printResult").empty());
}

} // namespace
