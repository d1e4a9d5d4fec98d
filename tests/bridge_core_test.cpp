// The bridge object: construction, configuration, hooks into POS actions
// and progress reports.
#include "bridgefixture.h"
#include "testcertificates.h"
#include "wait.h"

#include <actionqueuecontroller.h>
#include <activitynotifier.h>
#include <backbysaledocument.h>
#include <backbysalelogic.h>
#include <config.h>
#include <contextmanager.h>
#include <coreextensions.h>
#include <couponlogic.h>
#include <dialog.h>
#include <documentlogic.h>
#include <loyaltysystemlayer.h>
#include <mockfactory.h>
#include <positionlogic.h>
#include <services.h>
#include <session.h>
#include <shiftdurationcontroller.h>
#include <singleton.h>
#include <stornopaymentlogic.h>
#include <valutcollection.h>

#include "misc.pb.h"

#include <gtest/gtest.h>

namespace {

using testsupport::BridgeSandbox;

// The event types the bridge handles, in the order eventHandlers.keys() and the events request
// give them. The order is case-sensitive, so EvCanOpenCheck, with its uppercase O, sorts before
// EvCancelCheck.
const QStringList kHandledEvents = {
    "EvAccessTest", "EvAction", "EvAddItem", "EvAddPayment", "EvAuth", "EvBackToForming",
    "EvCanOpenCheck", "EvCancelCheck", "EvChangeQuantity", "EvCheckItems", "EvClose", "EvCustomerLang",
    "EvCustomerMode", "EvGetCashBalance", "EvGetMenu", "EvGetPickList", "EvGetProduct", "EvInit",
    "EvMode", "EvMoneyOperation", "EvPrint", "EvRemoveItem", "EvReturn", "EvReturnSelect",
    "EvReturnSelected", "EvSaleCertificate", "EvSearchImage", "EvSetCustomerAddress", "EvShutdown",
    "EvSubtotal", "EvTrainingMode", "EvUpdateTable"};

// Records the core's messages instead of raising dialogs.
class RecordingDialog : public Dialog
{
public:
    // Static, so every RecordingDialog the factory makes appends to one list; tests clear it
    // before use.
    static inline QStringList errors;
    void showError(const tr::Tr &text, bool) override { errors << text.ru(); }
};

// Notes each hook the core calls in one journal with the actions' own runs.
class HookJournalBridge : public testsupport::TestBridge
{
public:
    // Shares the test's journal, so hook calls and the action runs recorded there appear in one
    // order.
    explicit HookJournalBridge(QStringList *journal) : TestBridge(true), m_journal(journal) {}

    // Each override records its name, then forwards to the base hook, so the hook's own result is
    // kept.
    EContext::Result afterManualDiscount(const control::Action &action) override
    {
        *m_journal << "afterManualDiscount";
        return TestBridge::afterManualDiscount(action);
    }
    EContext::Result beforPayWithBonus(const control::Action &action) override
    {
        *m_journal << "beforPayWithBonus";
        return TestBridge::beforPayWithBonus(action);
    }
    EContext::Result afterSoftCheck(const control::Action &action) override
    {
        *m_journal << "afterSoftCheck";
        return TestBridge::afterSoftCheck(action);
    }
    EContext::Result afterSuccessDocumentCloseInFr(const control::Action &action) override
    {
        *m_journal << "afterSuccessDocumentCloseInFr";
        return TestBridge::afterSuccessDocumentCloseInFr(action);
    }

private:
    QStringList *m_journal; // not owned
};

class BridgeCoreTest : public ::testing::Test
{
protected:
    BridgeSandbox sandbox;
    ActionQueueController *queue = Singleton<ActionQueueController>::getInstance();
    ContextManager *contexts = Singleton<ContextManager>::getInstance();
};

TEST_F(BridgeCoreTest, FreshObjectStartsAsDeclared)
{
    auto &bridge = sandbox.makeBridge();
    // A new bridge starts with lastMode 1, frNumber -1, waiting for POS readiness, no pending
    // restored receipt and the catalog pick-list off.
    EXPECT_EQ(bridge.lastMode, 1);
    EXPECT_EQ(bridge.frNumber, -1);
    EXPECT_TRUE(bridge.waitingPosReady);
    EXPECT_FALSE(bridge.restoredCheckPending);
    EXPECT_FALSE(bridge.catalogPicklist);
    EXPECT_EQ(bridge.eventHandlers.keys(), kHandledEvents);
    EXPECT_FALSE(Singleton<AuthenticationManager>::getInstance()->isAuthenticationEnabled());
    EXPECT_TRUE(Singleton<ShiftDurationController>::getInstance()->checker());
}

TEST_F(BridgeCoreTest, StreamAsksForTheHandledEventsInOrder)
{
    sandbox.makeBridge();
    ASSERT_TRUE(sandbox.start());
    // The first events call lists the handled types, with exclude and reconnect both false.
    const auto &request = sandbox.frontEnd.calls("events").at(0).as<mirel::EventsRequest>();
    QStringList types;
    for (const auto &t : request.types())
        types << QString::fromStdString(t);
    EXPECT_EQ(types, kHandledEvents);
    EXPECT_FALSE(request.exclude());
    EXPECT_FALSE(request.reconnect());
    EXPECT_LT(types.indexOf("EvCanOpenCheck"), types.indexOf("EvCancelCheck"));
}

TEST_F(BridgeCoreTest, InitWithoutConfigurationSetsDefaultsAndSwitches)
{
    // These switches are set opposite to what init should leave, so each assertion below shows
    // init writing its value.
    PositionLogic::setErrorIfZeroQuantity(false);
    LoyaltySystemLayer::setOfferAddCards(true);
    auto &bridge = sandbox.makeBridge();
    bridge.init(false);

    EXPECT_FALSE(bridge.catalogPicklist);
    EXPECT_TRUE(bridge.tags.isEmpty());
    EXPECT_TRUE(bridge.paymentFailCustomerCodes.isEmpty());
    EXPECT_TRUE(bridge.paymentFailMessages.isEmpty());
    ValutCollection *valuts = Singleton<ValutCollection>::getInstance();
    // With no configuration the credit and certificate codes are -1, and the currency collection
    // was updated once.
    EXPECT_EQ(valuts->creditCode(), -1);
    EXPECT_EQ(valuts->certificateCode(), -1);
    EXPECT_EQ(valuts->updates(), 1);
    EXPECT_TRUE(PositionLogic::errorIfZeroQuantity());
    EXPECT_TRUE(CouponLogic::allowCouponsInEmptyCheck());
    EXPECT_TRUE(DocumentLogic::isSelfService());
    EXPECT_TRUE(StornoPaymentLogic::noCashStornoInSubtotal());
    EXPECT_TRUE(BackBySaleDocument::recalcablePositions());
    EXPECT_TRUE(BackBySaleLogic::fullBackForMultiplePayments());
    EXPECT_FALSE(LoyaltySystemLayer::offerAddCards());

    // processQueued runs any queued start-up work before the stream count is read.
    testsupport::processQueued();
    EXPECT_EQ(sandbox.frontEnd.streamsOpened(), 0); // init(false) starts no stream
}

TEST_F(BridgeCoreTest, InitReadsTheConfiguration)
{
    // The file is written and Config reloaded before the bridge exists, so init(false) reads it.
    sandbox.core.writeHostFile("/bellmora/cash/conf/pintel.ini",
                               "[DravoMirel]\ncatalogPicklist=true\ncreditCode=3\ncertificateCode=4\n"
                               "paymentFailCustomerCodes=05, 51\n"
                               "[DravoMirel.tags]\n100=a, b, a, c\n200=\n"
                               "[PaymentFailMessages]\n05=Отказ банка\n51=Недостаточно средств\n");
    Singleton<Config>::getInstance()->reload();
    auto &bridge = sandbox.makeBridge();
    bridge.init(false);

    EXPECT_TRUE(bridge.catalogPicklist);
    // Tag lists are split at commas, trimmed, and kept in first-seen order without repeats, so "a,
    // b, a, c" gives a, b, c. An empty value still makes a key, with an empty list.
    EXPECT_EQ(bridge.tags.value("100"), (QStringList{"a", "b", "c"}));
    EXPECT_TRUE(bridge.tags.contains("200"));
    EXPECT_TRUE(bridge.tags.value("200").isEmpty());
    // "05, 51" is split and trimmed into two codes.
    EXPECT_EQ(bridge.paymentFailCustomerCodes, (QSet<QString>{"05", "51"}));
    EXPECT_EQ(bridge.paymentFailMessages.value("51"), QString::fromUtf8("Недостаточно средств"));
    EXPECT_EQ(Singleton<ValutCollection>::getInstance()->creditCode(), 3);
    EXPECT_EQ(Singleton<ValutCollection>::getInstance()->certificateCode(), 4);
}

TEST_F(BridgeCoreTest, EmptyDocumentLogicCreatorFailsInit)
{
    auto &bridge = sandbox.makeBridge();
    MockFactory<DocumentLogic>::creator = nullptr;
    EXPECT_THROW(bridge.init(false), std::bad_function_call);
    // The creator is reset so the empty one does not reach later tests.
    MockFactory<DocumentLogic>::reset();
}

TEST_F(BridgeCoreTest, RefusedCommandsAreRefusedWithOneWarning)
{
    sandbox.makeBridge();
    ASSERT_TRUE(sandbox.start());
    const int refused[] = {8, 15, 59, 60, 70, 72, 130, 144, 123, 103, 68, 69, 64, 23, 134, 24, 102, 61};
    for (int type : refused) {
        SCOPED_TRACE(type);
        sandbox.log.clear();
        control::Action action(type);
        action.setActionName(QStringLiteral("Команда %1").arg(type));
        // Each refusal returns false and logs exactly one warning that quotes the action's own
        // name.
        EXPECT_FALSE(queue->exec(action));
        const QStringList warnings = sandbox.log.texts("dravo-mirel");
        ASSERT_EQ(warnings.size(), 1);
        EXPECT_EQ(warnings[0], QStringLiteral("Команда \"Команда %1\" не поддерживается Tavro:MIREL").arg(type));
    }
    // Refusals make no calls to the front-end.
    EXPECT_TRUE(sandbox.methods().empty());
    // Type 9, which is not in the list, runs normally.
    EXPECT_TRUE(queue->exec(control::Action(9))); // a neighbour goes through
}

TEST_F(BridgeCoreTest, ShutdownCommandsReachTheFrontEnd)
{
    sandbox.makeBridge();
    struct Case
    {
        int action;
        mirel::ShutdownType type;
    } cases[] = {
        {119, mirel::SHUTDOWN},
        {96, mirel::REBOOT},
        {98, mirel::RESTART},
        {55, mirel::UNDEFINED},
    };
    int n = 0;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.action);
        EXPECT_TRUE(queue->exec(control::Action(c.action)));
        const auto calls = sandbox.frontEnd.calls("shutdown");
        // Each case adds one shutdown call, carrying the type mapped from the action type.
        ASSERT_EQ(int(calls.size()), ++n);
        EXPECT_EQ(calls.back().as<mirel::ShutdownRequest>().type(), c.type);
    }
}

TEST_F(BridgeCoreTest, HooksAnswerTheCore)
{
    auto &bridge = sandbox.makeBridge();
    // Without "automatically" the bonus hook returns 1; with it, 2.
    EXPECT_EQ(bridge.beforPayWithBonus(control::Action(83)), 1);
    EXPECT_EQ(bridge.beforPayWithBonus(control::Action(83, {{"automatically", true}})), 2);

    contexts->changeContext(EContext::Code(8), true);
    // In context 8, action 178 copies its frNumber argument, and without the argument it sets 0.
    queue->exec(control::Action(178, {{"frNumber", 3}}));
    EXPECT_EQ(bridge.frNumber, 3);
    queue->exec(control::Action(178));
    EXPECT_EQ(bridge.frNumber, 0);

    contexts->changeContext(EContext::Code(6), true);
    // In context 6, action 67 runs the hook that counts updates.
    queue->exec(control::Action(67));
    EXPECT_EQ(bridge.updates, 1);
    queue->exec(control::Action(178, {{"frNumber", 9}})); // not in its context
    EXPECT_EQ(bridge.frNumber, 0);
}

TEST_F(BridgeCoreTest, TriggersFireInTheirContextOrderOutcomeAndPriority)
{
    QStringList journal;
    // The journal outlives the bridge, which keeps only a pointer to it.
    sandbox.makeBridgeOf<HookJournalBridge>(&journal);

    // Next to each of the bridge's triggers, two of the test's own, one
    // priority below and one above, that fire whatever the outcome: the
    // bridge's hook must run between them.
    struct Trigger
    {
        int context;
        int type;
        ActionTrigger::Order order;
        int priority;
    } bridgeTriggers[] = {
        {6, 67, ActionTrigger::After, 2},
        {7, 83, ActionTrigger::Before, 2},
        {6, 122, ActionTrigger::After, 2},
        {8, 178, ActionTrigger::After, 4},
    };
    CoreExtensions *extensions = Singleton<CoreExtensions>::getInstance();
    for (const Trigger &t : bridgeTriggers) {
        // Priorities one below and one above the bridge's own. The journal shows lower numbers run
        // first, so the bridge's hook lands between them.
        for (int priority : {t.priority - 1, t.priority + 1}) {
            extensions->addActionTrigger(ActionTrigger(EContext::Code(t.context), control::EActionType(t.type),
                                                       t.order,
                                                       [&journal, priority](const control::Action &) {
                                                           journal << QStringLiteral("priority %1").arg(priority);
                                                           return EContext::Continue;
                                                       },
                                                       ActionTrigger::Always, priority));
        }
    }

    // Before-triggers run ahead of the action whatever its outcome. The manual-discount and
    // register-close hooks fire only on success, while the soft-check hook fires on failure too.
    struct Case
    {
        const char *name;
        int context;
        int type;
        bool succeeds;
        QStringList expected;
    } cases[] = {
        {"manual discount", 6, 67, true, {"action", "priority 1", "afterManualDiscount", "priority 3"}},
        {"manual discount failed: on success only", 6, 67, false, {"action", "priority 1", "priority 3"}},
        {"manual discount elsewhere", 7, 67, true, {"action"}},
        {"bonus payment: before the action", 7, 83, true, {"priority 1", "beforPayWithBonus", "priority 3", "action"}},
        {"bonus payment that fails: still before", 7, 83, false,
         {"priority 1", "beforPayWithBonus", "priority 3", "action"}},
        {"bonus payment elsewhere", 6, 83, true, {"action"}},
        {"soft check", 6, 122, true, {"action", "priority 1", "afterSoftCheck", "priority 3"}},
        {"soft check failed: always", 6, 122, false, {"action", "priority 1", "afterSoftCheck", "priority 3"}},
        {"soft check elsewhere", 8, 122, true, {"action"}},
        {"closed in the register", 8, 178, true, {"action", "priority 3", "afterSuccessDocumentCloseInFr", "priority 5"}},
        {"closing failed: on success only", 8, 178, false, {"action", "priority 3", "priority 5"}},
        {"closed elsewhere", 6, 178, true, {"action"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Only the case's context is on the stack, so triggers bound to other contexts must stay
        // silent.
        contexts->setContextStack({EContext::Code(c.context)});
        // The action records "action" and returns the case's outcome, which exec passes back.
        queue->setBehaviour(control::EActionType(c.type), [&journal, &c](const control::Action &) {
            journal << "action";
            return c.succeeds;
        });
        journal.clear();
        EXPECT_EQ(queue->exec(control::Action(c.type)), c.succeeds);
        EXPECT_EQ(journal.join(", ").toStdString(), c.expected.join(", ").toStdString());
    }
}

TEST_F(BridgeCoreTest, SoftCheckSendsTheReceiptUnlessItIsAnOrder)
{
    auto &bridge = sandbox.makeBridge();
    contexts->changeContext(EContext::Code(6), true);
    MockFactory<Dialog>::creator = [] { return QSharedPointer<Dialog>(new RecordingDialog); };
    RecordingDialog::errors.clear();
    int backToForming = 0;
    queue->setBehaviour(control::EActionType(149), [&](const control::Action &) { ++backToForming; return true; });

    // A soft check with a "data" argument sends nothing; without one, the receipt is sent and
    // updates counts it.
    queue->exec(control::Action(122, {{"data", "x"}}));
    EXPECT_EQ(bridge.updates, 0);
    queue->exec(control::Action(122));
    EXPECT_EQ(bridge.updates, 1);

    Singleton<Session>::getInstance()->setDocument(QSharedPointer<AbstractDocument>());
    queue->exec(control::Action(122)); // no document: as for one that is not an order
    EXPECT_EQ(bridge.updates, 2);

    // An order document is refused: nothing is sent, and there is one error dialog, one run of
    // action 149 and one log line.
    QSharedPointer<AbstractDocument> order(new AbstractDocument);
    order->setStatus(EDocument::ORDER);
    Singleton<Session>::getInstance()->setDocument(order);
    queue->exec(control::Action(122));
    EXPECT_EQ(bridge.updates, 2);
    EXPECT_EQ(RecordingDialog::errors, QStringList{QString::fromUtf8("Заказы не поддерживаются")});
    EXPECT_EQ(backToForming, 1);
    EXPECT_TRUE(sandbox.log.contains(QString::fromUtf8("MIREL модуль не поддерживает режим заказа"), "dravo-mirel"));
}

TEST_F(BridgeCoreTest, ProgressKeepsTheLastTextAndValue)
{
    // The last text and value live for the whole process: this is the only
    // test of this program that reports progress.
    auto &bridge = sandbox.makeBridge();
    TaskProgress *progress = Singleton<Session>::getInstance()->getTaskProgress();
    struct Step
    {
        const char *name;
        std::function<void()> report;
        const char *text;
        int value;
    } steps[] = {
        {"value before any text", [&] { progress->setProgress(40); }, "", 40},
        {"text keeps the value", [&] { progress->setStatus("A"); }, "A", 40},
        {"-1 keeps the value", [&] { bridge.setProgressValue(-1); }, "A", 40},
        {"event 71 resets the value",
         [&] { bridge.handleEvent(Event(71, {{"message", QVariant::fromValue(tr::Tr("p", "B"))}})); }, "B", 0},
        {"event 111 likewise",
         [&] { bridge.handleEvent(Event(111, {{"message", QVariant::fromValue(tr::Tr("p", "C"))}})); }, "C", 0},
        {"a null text keeps the text", [&] { bridge.setProgressText(QString()); }, "C", 0},
        {"an empty text replaces it", [&] { bridge.setProgressText(QStringLiteral("")); }, "", 0},
    };
    size_t n = 0;
    // Each step causes exactly one setProgress call with the current text and value. The value 40
    // survives text A and a -1. Events 71 and 111 take their text from the message and reset the
    // value to 0. A null QString keeps C, but an empty one replaces it.
    for (const Step &s : steps) {
        SCOPED_TRACE(s.name);
        s.report();
        const auto calls = sandbox.frontEnd.calls("setProgress");
        ASSERT_EQ(calls.size(), ++n);
        EXPECT_EQ(calls.back().as<mirel::SetProgressRequest>().text(), s.text);
        EXPECT_EQ(calls.back().as<mirel::SetProgressRequest>().value(), s.value);
    }
}

TEST_F(BridgeCoreTest, DestroyedBridgeLeavesNothingInTheCore)
{
    sandbox.makeBridge();
    sandbox.makeBridge(); // the first one is gone
    sandbox.makeBridge();
    // Action 8 is refused, and only one refusal warning is logged, so the earlier bridges left no
    // trigger behind.
    EXPECT_FALSE(queue->exec(control::Action(8)));
    EXPECT_EQ(sandbox.log.count("Tavro:MIREL"), 1); // one bridge refuses, not three
    // Only one activity listener remains after three bridges.
    EXPECT_EQ(Singleton<ActivityNotifier>::getInstance()->listeners().size(), 1);
}

} // namespace
