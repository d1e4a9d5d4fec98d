// Returns by sale receipt on the bridge: how each event's outcome follows
// the state the core reached, which actions run, and the menu context.
#include "bridgefixture.h"

#include <actionqueuecontroller.h>
#include <backbysalelogic.h>
#include <basicexception.h>
#include <contextmanager.h>
#include <dialog.h>
#include <mockfactory.h>
#include <session.h>
#include <singleton.h>

#include "check.pb.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

namespace {

using testsupport::BridgeSandbox;

// The core's return logic, told what to do by the test.
class ScriptedReturn : public BackBySaleLogic
{
public:
    // Static because the factory in SetUp makes the instance and the test never sees it, so every
    // test must set the script before an event reaches backBySale. An empty std::function would
    // throw std::bad_function_call when called.
    static inline std::function<void()> script;
    // Runs the script and returns true, so what the bridge answers comes from how the script
    // changed the session and context stack, or from what it threw, not from this return value.
    bool backBySale(const control::Action &) override
    {
        script();
        return true;
    }
};

// contexts and queue are process-wide singletons shared by every case and test, so each case
// resets the stack, the history and the update count itself before delivering.
class ReturnsTest : public ::testing::Test
{
protected:
    BridgeSandbox sandbox;
    // Declared after sandbox, so member initialization order builds the sandbox before the bridge
    // it owns is bound by reference.
    testsupport::TestBridge &bridge = sandbox.makeBridge();
    ContextManager *contexts = Singleton<ContextManager>::getInstance();
    ActionQueueController *queue = Singleton<ActionQueueController>::getInstance();

    void SetUp() override
    {
        // Every BackBySaleLogic the bridge asks for becomes a ScriptedReturn. The fresh document,
        // never set to OPEN, keeps an earlier test's receipt from looking chosen.
        MockFactory<BackBySaleLogic>::creator = [] { return QSharedPointer<BackBySaleLogic>(new ScriptedReturn); };
        Singleton<Session>::getInstance()->setDocument(QSharedPointer<AbstractDocument>::create());
    }
    // Puts the factory back so later tests are not handed ScriptedReturn.
    void TearDown() override { MockFactory<BackBySaleLogic>::reset(); }

    // The action type numbers in run order. Cases call clearHistory first, so the list holds only
    // that case's actions.
    QList<int> actionsRun() const
    {
        QList<int> types;
        for (const control::Action &action : queue->history())
            types.append(action.getActionType());
        return types;
    }
    // When the method was never called, this returns a default T, so result() reads as the proto
    // default and a missing answer fails an expectation instead of crashing.
    template <typename T>
    T last(const std::string &method)
    {
        const auto calls = sandbox.frontEnd.calls(method);
        return calls.empty() ? T() : calls.back().as<T>();
    }
};

TEST_F(ReturnsTest, ReturnAnswersFromTheStateReached)
{
    // A document built with 25 and set to OPEN is what the cases below treat as a chosen receipt.
    // The cases that skip it leave the fresh unopened document from the loop in place.
    const auto openDocument = [] {
        auto document = QSharedPointer<AbstractDocument>::create(25);
        document->setStatus(EDocument::OPEN);
        Singleton<Session>::getInstance()->setDocument(document);
    };
    // The context the successful cases move into; the tests refer to it only by this number.
    const EContext::Code kReturn = EContext::Code(18);
    // stack is the context stack before the event and core is what the return logic does. result
    // and selectItems are the expected answer, actions the queue history, after the resulting
    // stack, and updates the number of receipt mirrors.
    struct Case
    {
        const char *name;
        QList<EContext::Code> stack;
        std::function<void(ContextManager *)> core;
        mirel::Result result;
        bool selectItems;
        QList<int> actions;
        QList<EContext::Code> after;
        int updates;
    } cases[] = {
        {"the receipt's choice cancelled on the front-end: the menu back", {EContext::PREPARE, EContext::MAIN_MENU},
         [](ContextManager *) { throw InactivityTimeout("Вызов отменен"); }, mirel::CANCELED, false, {},
         {EContext::PREPARE, EContext::MAIN_MENU}, 0},
        {"no receipt chosen, the menu not active: pushed", {EContext::PREPARE, EContext::FORMING},
         [](ContextManager *) {}, mirel::CANCELED, false, {}, {EContext::PREPARE, EContext::MAIN_MENU}, 0},
        {"no receipt chosen, the menu active beneath: not pushed again",
         {EContext::PREPARE, EContext::MAIN_MENU, EContext::FORMING}, [](ContextManager *) {}, mirel::CANCELED, false,
         {}, {EContext::PREPARE, EContext::MAIN_MENU}, 0},
        {"into the return context from the menu", {EContext::PREPARE, EContext::MAIN_MENU},
         [&](ContextManager *c) { openDocument(); c->changeContext(kReturn, true); }, mirel::OK, true, {},
         {EContext::PREPARE, kReturn}, 1},
        // A finished receipt's context is left like any other, so that the
        // return does not sit on top of it.
        {"into the return context from a finished receipt", {EContext::PREPARE, EContext::FORMING},
         [&](ContextManager *c) { openDocument(); c->changeContext(kReturn, true); }, mirel::OK, true, {},
         {EContext::PREPARE, kReturn}, 1},
        {"straight to forming: subtotal", {EContext::PREPARE, EContext::MAIN_MENU},
         [&](ContextManager *c) { openDocument(); c->changeContext(EContext::FORMING, true); }, mirel::OK, false,
         {126}, {EContext::PREPARE, EContext::FORMING}, 1},
    };
    // Each case sets its own stack, document, history and counters, so the order of the cases does
    // not matter.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Singleton<Session>::getInstance()->setDocument(QSharedPointer<AbstractDocument>::create());
        contexts->setContextStack(c.stack);
        queue->clearHistory();
        bridge.updates = 0;
        QList<EContext::Code> seen;
        // seen is captured before the case's core runs, so it shows the stack the bridge left
        // while the return logic ran.
        ScriptedReturn::script = [&] {
            seen = contexts->contextStack();
            c.core(contexts);
        };
        // The script runs inside deliver, so seen is filled when it returns. For stack {PREPARE,
        // MAIN_MENU}, the expectation below is mid(0, 1) = {PREPARE}.
        bridge.deliver(mirel::EvReturn());
        // The return logic runs beneath the context that was on top.
        EXPECT_EQ(seen, c.stack.mid(0, c.stack.size() - 1));
        const auto answer = last<mirel::ReturnResultRequest>("returnResult");
        EXPECT_EQ(answer.result(), c.result);
        EXPECT_EQ(answer.selectitems(), c.selectItems);
        // Even the cancelled case carries no error text.
        EXPECT_TRUE(answer.error().empty());
        EXPECT_EQ(actionsRun(), c.actions);
        EXPECT_EQ(contexts->contextStack(), c.after);
        // Only the cases whose core opened a document mirror the receipt, once each; the cancelled
        // and nothing-chosen cases mirror nothing.
        EXPECT_EQ(bridge.updates, c.updates);
    }
    // Checked after the loop: only the first case throws InactivityTimeout. The two nothing-chosen
    // cases answer CANCELED without writing this line.
    EXPECT_EQ(sandbox.log.count("Возврат по чеку продажи отменен"), 1);
}

// The refusal is answered with ERROR and the exception's text, and the exception still leaves
// deliver. The stack is still {PREPARE, FORMING}, although the previous test shows the top context
// is taken off while the return logic runs.
TEST_F(ReturnsTest, ReturnRefusedByTheCoreKeepsTheContextItLeft)
{
    contexts->setContextStack({EContext::PREPARE, EContext::FORMING});
    ScriptedReturn::script = [] {
        throw DocumentException(tr::Tr("backBySaleCheckOpen", "Открыт чек"), true);
    };
    EXPECT_THROW(bridge.deliver(mirel::EvReturn()), DocumentException);
    const auto answer = last<mirel::ReturnResultRequest>("returnResult");
    EXPECT_EQ(answer.result(), mirel::ERROR);
    EXPECT_EQ(answer.error(), "Открыт чек");
    EXPECT_EQ(contexts->contextStack(), (QList<EContext::Code>{EContext::PREPARE, EContext::FORMING}));
    EXPECT_EQ(bridge.updates, 0);
}

// Each return event with the core's action cancelled by a dialog call that
// the front-end ended, or going through; the receipt is mirrored before
// the one answer either way.
TEST_F(ReturnsTest, EveryReturnEventMirrorsThenAnswersOnceAndTakesACancelledDialogAsCancelled)
{
    // What a successful core does: open a document and move to context 18. The previous test shows
    // this state answered OK and mirrored once.
    const auto returnContext = [this] {
        auto document = QSharedPointer<AbstractDocument>::create(25);
        document->setStatus(EDocument::OPEN);
        Singleton<Session>::getInstance()->setDocument(document);
        contexts->changeContext(EContext::Code(18), true);
    };
    // send delivers the event, method is the front-end call that answers it, and cancelledLog is
    // the line expected once per cancelled run.
    struct Case
    {
        const char *name;
        std::function<void()> send;
        const char *method;
        int action; // the action that the dialog runs in; 0: the return logic
        std::string cancelledLog;
    } cases[] = {
        {"return", [this] { bridge.deliver(mirel::EvReturn()); }, "returnResult", 0, "Возврат по чеку продажи отменен"},
        {"select",
         [this] {
             mirel::EvReturnSelect select;
             select.set_type(mirel::EvReturnSelect::QUANTITY);
             bridge.deliver(select);
         },
         "returnSelectResult", 95, "Выбор товаров для возврата отменен"},
        {"selected", [this] { bridge.deliver(mirel::EvReturnSelected()); }, "returnSelectedResult", 7,
         "Подтверждение возврата отменено"},
    };
    for (const Case &c : cases) {
        // Each of the three events runs twice, going through and cancelled, so six runs in all
        // share the sandbox's call and log records.
        for (const bool cancelled : {false, true}) {
            SCOPED_TRACE(std::string(c.name) + (cancelled ? ", cancelled" : ""));
            // The previous run's returnContext left context 18 and an open document, so both are
            // reset here.
            contexts->setContextStack({EContext::PREPARE, EContext::MAIN_MENU});
            Singleton<Session>::getInstance()->setDocument(QSharedPointer<AbstractDocument>::create());
            // Throwing InactivityTimeout stands for the front-end ending a dialog call. Otherwise
            // the core reaches the return context and reports success.
            const auto core = [&] {
                if (cancelled)
                    throw InactivityTimeout("Вызов отменен");
                returnContext();
                return true;
            };
            // The return event reaches core through backBySale. For select and selected, the same
            // core is installed as the behaviour of action 95 or 7, so every path meets the same
            // outcome.
            ScriptedReturn::script = [&] { core(); };
            if (c.action)
                queue->setBehaviour(control::EActionType(c.action), [&](const control::Action &) { return core(); });
            bridge.updates = 0;
            std::vector<std::size_t> answeredAtMirror;
            // Records how many answers existed when the receipt was mirrored. A value equal to
            // before means the mirror came first.
            bridge.duringUpdate = [&] { answeredAtMirror.push_back(sandbox.frontEnd.calls(c.method).size()); };
            // The sandbox keeps calls and log lines across runs, so counts are taken relative to
            // these baselines.
            const std::size_t before = sandbox.frontEnd.calls(c.method).size();
            const int logged = sandbox.log.count(QString::fromStdString(c.cancelledLog));

            EXPECT_NO_THROW(c.send());
            const auto answers = sandbox.frontEnd.calls(c.method);
            // ASSERT ends this run if there is not exactly one new answer, since back() below must
            // exist.
            ASSERT_EQ(answers.size(), before + 1);
            // A cancelled return logic is answered with the menu back and
            // no receipt (see above); every other way mirrors it first.
            const bool mirrored = !(cancelled && c.action == 0);
            // Only "return, cancelled" skips the mirror. "select, cancelled" has action 95, so
            // mirrored is true and the hook must have seen {before}.
            EXPECT_EQ(answeredAtMirror, mirrored ? std::vector<std::size_t>{before} : std::vector<std::size_t>{});
            mirel::ReturnSelectResultRequest answer; // all three carry result and error alike
            // Serializing the stored request and parsing it as another message type reads fields
            // by their numbers, so one message type checks the answer of any of the three methods.
            answer.ParseFromString(answers.back().request->SerializeAsString());
            EXPECT_EQ(answer.result(), cancelled ? mirel::CANCELED : mirel::OK);
            EXPECT_TRUE(answer.error().empty());
            // One new log line for a cancelled run, none for one that went through.
            EXPECT_EQ(sandbox.log.count(QString::fromStdString(c.cancelledLog)), logged + (cancelled ? 1 : 0));
            // The behaviour captures core by reference, and core ends with this iteration, so it
            // is removed before the next run.
            if (c.action)
                queue->removeBehaviour(control::EActionType(c.action));
        }
    }
    // The hook captures locals of this test, so it is cleared before they go.
    bridge.duringUpdate = nullptr;
}

TEST_F(ReturnsTest, SelectRunsOneActionAndAnswersItsOutcome)
{
    // What the core's action does: succeed, or refuse, saying why in an
    // error message of its own (to the customer or to the attendant) or not
    // at all.
    const auto refusing = [](const char *id, const char *text, bool customer = true) {
        return [=](const control::Action &) {
            if (text)
                MockFactory<Dialog>::creator()->showError(tr::Tr(id, text), customer);
            return false;
        };
    };
    // The customer reads English; the attendant, Russian.
    tr::Tr::addTranslation("en", "returnTooMany", "More than was bought");
    // Only returnTooMany has an English text. The customer-facing refusal under that id answers
    // "More than was bought", while the attendant one keeps the Russian text, and id "undefined"
    // stays Russian too.
    tr::Tr::setUiLanguage("en");
    // Succeeds and shows one customer message, so each succeeding case adds exactly one message
    // call.
    const auto succeeding = [](const control::Action &) {
        MockFactory<Dialog>::creator()->showInfo(tr::Tr("undefined", "Выбрано"), true);
        return true;
    };
    // action is the POS action the select type must run (0 for none), and core is installed as its
    // behaviour. result and error are the expected answer.
    struct Case
    {
        const char *name;
        mirel::EvReturnSelect::Type type;
        int action; // 0: none
        ActionBehaviour core;
        mirel::Result result;
        std::string error;
    } cases[] = {
        {"all", mirel::EvReturnSelect::ALL, 151, succeeding, mirel::OK, ""},
        {"reset", mirel::EvReturnSelect::RESET, 124, succeeding, mirel::OK, ""},
        {"a scanned code", mirel::EvReturnSelect::INPUT, 163, succeeding, mirel::OK, ""},
        {"a quantity, refused with the core's reason", mirel::EvReturnSelect::QUANTITY, 95,
         refusing("undefined", "Неверное количество для возврата"), mirel::ERROR, "Неверное количество для возврата"},
        {"refused, the reason for the customer", mirel::EvReturnSelect::QUANTITY, 95,
         refusing("returnTooMany", "Больше, чем куплено"), mirel::ERROR, "More than was bought"},
        {"refused, the reason for the attendant", mirel::EvReturnSelect::QUANTITY, 95,
         refusing("returnTooMany", "Больше, чем куплено", false), mirel::ERROR, "Больше, чем куплено"},
        {"clear, refused without a word", mirel::EvReturnSelect::CLEAR, 125, refusing("undefined", nullptr), mirel::ERROR,
         ""},
        {"clear", mirel::EvReturnSelect::CLEAR, 125, succeeding, mirel::OK, ""},
        {"an unknown type runs nothing", mirel::EvReturnSelect::Type(7), 0, nullptr, mirel::OK, ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // A later case with the same action replaces the behaviour. For example, the succeeding
        // "clear" overrides the silent refusal installed just before it for 125.
        if (c.action)
            queue->setBehaviour(control::EActionType(c.action), c.core);
        queue->clearHistory();
        bridge.updates = 0;
        // Baseline for the message count check below.
        const std::size_t messages = sandbox.frontEnd.calls("message").size();
        // All fields are set on every event. The type decides which are used: INPUT passes input
        // and rawdata to 163, QUANTITY and CLEAR pass id as position.
        mirel::EvReturnSelect select;
        select.set_type(c.type);
        select.set_id(4);
        select.set_input("4600000000011");
        select.set_rawdata("raw");
        bridge.deliver(select);
        const auto answer = last<mirel::ReturnSelectResultRequest>("returnSelectResult");
        EXPECT_EQ(answer.result(), c.result);
        EXPECT_EQ(answer.error(), c.error);
        // The core's own message reaches the front-end all the same.
        EXPECT_EQ(sandbox.frontEnd.calls("message").size(),
                  messages + (c.action && (c.result == mirel::OK || !c.error.empty()) ? 1 : 0));
        // One mirror in every case, including the unknown type that runs no action.
        EXPECT_EQ(bridge.updates, 1);
        // Besides the acknowledgement of the core's message.
        QList<control::Action> runs = queue->history();
        // Without action 160 in the history, only the action chosen by the select type should
        // remain.
        runs.erase(std::remove_if(runs.begin(), runs.end(),
                                  [](const control::Action &a) { return a.getActionType() == 160; }),
                   runs.end());
        ASSERT_EQ(runs.size(), c.action ? 1 : 0);
        if (c.action) {
            const control::Action run = runs.first();
            EXPECT_EQ(run.getActionType(), c.action);
            if (c.action == 163) {
                EXPECT_EQ(run.getArguments(), (QVariantMap{{"data", "4600000000011"}, {"rawdata", "raw"}, {"source", 2}}));
            }
            if (c.action == 95 || c.action == 125) {
                // The event's id 4 arrives as the position argument.
                EXPECT_EQ(run.getArguments(), (QVariantMap{{"position", 4}}));
            }
        }
    }
}

// Action 7 answers confirmed. A confirmation runs 126 after 7 and answers OK; a refusal runs 7
// alone and answers CANCELED. Either way the receipt is mirrored once.
TEST_F(ReturnsTest, SelectedConfirmsThenSubtotals)
{
    for (bool confirmed : {true, false}) {
        SCOPED_TRACE(confirmed);
        // Replaces the behaviour each pass, so the second pass sees false.
        queue->setBehaviour(control::EActionType(7), [&](const control::Action &) { return confirmed; });
        queue->clearHistory();
        bridge.updates = 0;
        bridge.deliver(mirel::EvReturnSelected());
        EXPECT_EQ(last<mirel::ReturnSelectedResultRequest>("returnSelectedResult").result(),
                  confirmed ? mirel::OK : mirel::CANCELED);
        EXPECT_EQ(actionsRun(), confirmed ? (QList<int>{7, 126}) : QList<int>{7});
        EXPECT_EQ(bridge.updates, 1);
    }
}

} // namespace
