// Returns by sale receipt on the bridge: how each event's outcome follows
// the state the core reached, which actions run, and the menu context.
#include "bridgefixture.h"

#include <actionqueuecontroller.h>
#include <backbysalelogic.h>
#include <basicexception.h>
#include <contextmanager.h>
#include <mockfactory.h>
#include <session.h>
#include <singleton.h>

#include "check.pb.h"

#include <gtest/gtest.h>

#include <functional>

namespace {

using testsupport::BridgeSandbox;

// The core's return logic, told what to do by the test.
class ScriptedReturn : public BackBySaleLogic
{
public:
    static inline std::function<void()> script;
    bool backBySale(const control::Action &) override
    {
        script();
        return true;
    }
};

class ReturnsTest : public ::testing::Test
{
protected:
    BridgeSandbox sandbox;
    testsupport::TestBridge &bridge = sandbox.makeBridge();
    ContextManager *contexts = Singleton<ContextManager>::getInstance();
    ActionQueueController *queue = Singleton<ActionQueueController>::getInstance();

    void SetUp() override
    {
        MockFactory<BackBySaleLogic>::creator = [] { return QSharedPointer<BackBySaleLogic>(new ScriptedReturn); };
        Singleton<Session>::getInstance()->setDocument(QSharedPointer<AbstractDocument>::create());
    }
    void TearDown() override { MockFactory<BackBySaleLogic>::reset(); }

    QList<int> actionsRun() const
    {
        QList<int> types;
        for (const control::Action &action : queue->history())
            types.append(action.getActionType());
        return types;
    }
    template <typename T>
    T last(const std::string &method)
    {
        const auto calls = sandbox.frontEnd.calls(method);
        return calls.empty() ? T() : calls.back().as<T>();
    }
};

TEST_F(ReturnsTest, ReturnAnswersFromTheStateReached)
{
    const auto openDocument = [] {
        auto document = QSharedPointer<AbstractDocument>::create(25);
        document->setStatus(EDocument::OPEN);
        Singleton<Session>::getInstance()->setDocument(document);
    };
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
        {"the receipt's choice cancelled on the front-end", {EContext::PREPARE, EContext::MAIN_MENU},
         [](ContextManager *) { throw InactivityTimeout("Вызов отменен"); }, mirel::CANCELED, false, {},
         {EContext::PREPARE, EContext::MAIN_MENU}, 0},
        {"no receipt chosen, the menu was not on top: nothing pushed", {EContext::PREPARE}, [](ContextManager *) {},
         mirel::CANCELED, false, {}, {EContext::PREPARE}, 0},
        {"into the return context", {EContext::PREPARE, EContext::MAIN_MENU},
         [&](ContextManager *c) { openDocument(); c->changeContext(EContext::Code(18), true); }, mirel::OK, true, {},
         {EContext::PREPARE, EContext::Code(18)}, 1},
        {"straight to forming: subtotal", {EContext::PREPARE, EContext::MAIN_MENU},
         [&](ContextManager *c) { openDocument(); c->changeContext(EContext::FORMING, true); }, mirel::OK, false,
         {126}, {EContext::PREPARE, EContext::FORMING}, 1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Singleton<Session>::getInstance()->setDocument(QSharedPointer<AbstractDocument>::create());
        contexts->setContextStack(c.stack);
        queue->clearHistory();
        bridge.updates = 0;
        ScriptedReturn::script = [&] { c.core(contexts); };
        bridge.deliver(mirel::EvReturn());
        const auto answer = last<mirel::ReturnResultRequest>("returnResult");
        EXPECT_EQ(answer.result(), c.result);
        EXPECT_EQ(answer.selectitems(), c.selectItems);
        EXPECT_EQ(actionsRun(), c.actions);
        EXPECT_EQ(contexts->contextStack(), c.after);
        EXPECT_EQ(bridge.updates, c.updates);
    }
    EXPECT_EQ(sandbox.log.count("Возврат по чеку продажи отменен"), 1);
}

TEST_F(ReturnsTest, SelectRunsOneActionAndAnswersItsOutcome)
{
    struct Case
    {
        const char *name;
        mirel::EvReturnSelect::Type type;
        int action; // 0: none
        bool succeeds;
        mirel::Result result;
    } cases[] = {
        {"all", mirel::EvReturnSelect::ALL, 151, true, mirel::OK},
        {"reset", mirel::EvReturnSelect::RESET, 124, true, mirel::OK},
        {"a scanned code", mirel::EvReturnSelect::INPUT, 163, true, mirel::OK},
        {"a quantity, refused", mirel::EvReturnSelect::QUANTITY, 95, false, mirel::ERROR},
        {"clear", mirel::EvReturnSelect::CLEAR, 125, true, mirel::OK},
        {"an unknown type runs nothing", mirel::EvReturnSelect::Type(7), 0, false, mirel::OK},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        if (c.action)
            queue->setBehaviour(control::EActionType(c.action), [&](const control::Action &) { return c.succeeds; });
        queue->clearHistory();
        bridge.updates = 0;
        mirel::EvReturnSelect select;
        select.set_type(c.type);
        select.set_id(4);
        select.set_input("4600000000011");
        select.set_rawdata("raw");
        bridge.deliver(select);
        EXPECT_EQ(last<mirel::ReturnSelectResultRequest>("returnSelectResult").result(), c.result);
        EXPECT_EQ(bridge.updates, 1);
        ASSERT_EQ(queue->history().size(), c.action ? 1 : 0);
        if (c.action) {
            const control::Action run = queue->history().first();
            EXPECT_EQ(run.getActionType(), c.action);
            if (c.action == 163) {
                EXPECT_EQ(run.getArguments(), (QVariantMap{{"data", "4600000000011"}, {"rawdata", "raw"}, {"source", 2}}));
            }
            if (c.action == 95 || c.action == 125) {
                EXPECT_EQ(run.getArguments(), (QVariantMap{{"position", 4}}));
            }
        }
    }
}

TEST_F(ReturnsTest, SelectedConfirmsThenSubtotals)
{
    for (bool confirmed : {true, false}) {
        SCOPED_TRACE(confirmed);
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
