// Routing: front-end events by type name, POS events through the stack of
// temporary handlers, and the POS ready steps.
#include "bridgefixture.h"
#include "wait.h"

#include <basicexception.h>
#include <dialog.h>
#include <mockfactory.h>
#include <session.h>
#include <singleton.h>

#include "check.pb.h"
#include "misc.pb.h"

#include <gtest/gtest.h>

namespace {

using testsupport::BridgeSandbox;

// Notes the manual-quantity prompts that the core's events ask for.
class PromptJournalBridge : public testsupport::TestBridge
{
public:
    PromptJournalBridge() : TestBridge(true) {}
    void manualQuantityRequired(const QString &code, EInput::Source source) override
    {
        manualQuantities.push_back(QStringLiteral("%1 from %2").arg(code).arg(int(source)).toStdString());
    }
    std::vector<std::string> manualQuantities;
};

// Notes the notices the core's Dialog service is asked to show.
class NoticeDialog : public Dialog
{
public:
    static inline std::vector<std::string> notices;
    void showNotice(const tr::Tr &text, bool customer) override
    {
        notices.push_back(
            QStringLiteral("%1|%2|%3").arg(text.id(), text.ru(), customer ? "customer" : "operator").toStdString());
    }
};

class BridgeDispatchTest : public ::testing::Test
{
protected:
    BridgeSandbox sandbox;
    testsupport::TestBridge &bridge = sandbox.makeBridge();
};

// Each check reads the log under "dravo-mirel" and ends with no front-end calls, so an event whose
// type has no handler is logged and not acted on.
TEST_F(BridgeDispatchTest, UnhandledFrontEndEventsAreOnlyLogged)
{
    ASSERT_TRUE(sandbox.start());
    sandbox.log.clear();
    sandbox.frontEnd.pushEvent(mirel::EvFailure());
    // pushEvent goes through the front-end's stream and arrives asynchronously, so the test waits
    // for the log line before checking its exact text.
    ASSERT_TRUE(testsupport::waitUntil([&] { return sandbox.log.contains("Не найден обработчик"); }));
    EXPECT_TRUE(sandbox.log.contains("Не найден обработчик события: EvFailure", "dravo-mirel"));

    mirel::Event foreign;
    // The type URL ends in EvAddItem but carries the package "other", not "mirel", and it finds no
    // handler either.
    foreign.mutable_body()->set_type_url("type.googleapis.com/other.EvAddItem");
    bridge.onApiEvent(foreign);
    EXPECT_TRUE(sandbox.log.contains("Не найден обработчик события: type.googleapis.com/other.EvAddItem"));
    // With no body the type name is empty, so only the fixed prefix of the log line can be
    // checked.
    bridge.onApiEvent(mirel::Event()); // no body at all
    EXPECT_TRUE(sandbox.log.texts("dravo-mirel").contains(QString::fromUtf8("Не найден обработчик события: ")));
    EXPECT_TRUE(sandbox.methods().empty());
}

TEST_F(BridgeDispatchTest, FrontEndEventReachesItsHandlerOnTheMainThread)
{
    ASSERT_TRUE(sandbox.start());
    mirel::EvShutdown shutdown;
    sandbox.frontEnd.pushEvent(shutdown);
    // The shutdown handler answers with a shutdownComplete call; the test waits for one such call
    // because the event arrives asynchronously.
    ASSERT_TRUE(sandbox.frontEnd.waitCalls("shutdownComplete", 1));
}

// Handlers are offered newest first, and offering stops at the first one that returns true. Event
// 1 is taken by the newer handler, so the older one never sees it. Event 45 is refused by both and
// falls through to the bridge's own processing.
TEST_F(BridgeDispatchTest, NewestHandlerFirstAndTheFirstToAcceptConsumes)
{
    QStringList seen;
    Finally older = bridge.setEventHandler([&](const Event &e) {
        seen << QStringLiteral("older %1").arg(e.getEventCode());
        return false;
    });
    Finally newer = bridge.setEventHandler([&](const Event &e) {
        seen << QStringLiteral("newer %1").arg(e.getEventCode());
        return e.getEventCode() == 1;
    });

    bridge.handleEvent(Event(1));
    bridge.handleEvent(Event(45));
    EXPECT_EQ(seen, (QStringList{"newer 1", "newer 45", "older 45"}));
    EXPECT_EQ(bridge.updates, 1); // 45 was not consumed: the mirror runs
}

TEST_F(BridgeDispatchTest, DialogEventsNoneAcceptsGoToThePrompts)
{
    // This handler refuses everything, so the dialog event reaches the bridge's prompts.
    Finally handler = bridge.setEventHandler([](const Event &) { return false; });
    // Code 45 would refresh the receipt; with "dialogId" it is a dialog, and
    // not one the prompts know.
    EXPECT_THROW(bridge.handleEvent(Event(45, {{"dialogId", 7}})), BasicException);
    // The throw happens before any receipt refresh, so the update count stays at 0.
    EXPECT_EQ(bridge.updates, 0);

    // Accepts any event carrying "dialogId", so such events are consumed before the prompts.
    Finally consumer = bridge.setEventHandler([](const Event &e) { return e.contains("dialogId"); });
    EXPECT_NO_THROW(bridge.handleEvent(Event(45, {{"dialogId", 8}}))); // consumed: the prompts never see it
    EXPECT_TRUE(sandbox.methods().empty());
}

TEST_F(BridgeDispatchTest, HandlersInstalledWhileAnEventIsOfferedDoNotSeeIt)
{
    int lateCalls = 0;
    Finally late;
    Finally first = bridge.setEventHandler([&](const Event &) {
        // The new guard is stored in `late`, outside the lambda, so the handler stays installed
        // after this call returns.
        late = bridge.setEventHandler([&](const Event &) { ++lateCalls; return false; });
        return false;
    });
    bridge.handleEvent(Event(1));
    // The handler installed while event 1 was being offered was not offered that same event.
    EXPECT_EQ(lateCalls, 0);
    bridge.handleEvent(Event(1));
    // On the second event the handler from the first offer is called once. The one installed
    // during this offer is again not called.
    EXPECT_EQ(lateCalls, 1);
}

TEST_F(BridgeDispatchTest, GuardRemovesItsHandlerAlsoOnAnException)
{
    try {
        // The guard's destructor removes the handler when the stack unwinds through the throw.
        Finally guard = bridge.setEventHandler([](const Event &) { return true; });
        EXPECT_EQ(bridge.posEventHandlers.size(), 1);
        throw std::runtime_error("handler failed");
    } catch (const std::runtime_error &) {
    }
    // After unwinding, the stack of handlers is empty again.
    EXPECT_TRUE(bridge.posEventHandlers.isEmpty());
    bridge.handleEvent(Event(45));
    // With no handler left, event 45 reaches the bridge's own processing and counts one update.
    EXPECT_EQ(bridge.updates, 1);
}

TEST_F(BridgeDispatchTest, EmptyHandlerFailsWhenOffered)
{
    // An empty std::function is accepted on install and fails only when an event is offered to it.
    Finally guard = bridge.setEventHandler(DravoMirel::PosEventHandler());
    EXPECT_THROW(bridge.handleEvent(Event(1)), std::bad_function_call);
}

TEST_F(BridgeDispatchTest, PosReadyIsHandledOnce)
{
    Session *session = Singleton<Session>::getInstance();
    session->setCashCode("17");
    VersionInfo version;
    // The sandbox expects the POS version to come from the fifth text of the version info,
    // "4.2.1".
    version.texts = QStringList{"a", "b", "c", "d", "4.2.1", "f"};
    session->setVersionInfo(version);

    bridge.handleEvent(Event(95));
    // The second ready event adds no calls, because the bridge stops waiting after the first.
    bridge.handleEvent(Event(95));

    // Sent in this order, and only once across both events.
    EXPECT_EQ(sandbox.methods(), (std::vector<std::string>{"setPosInfo", "initComplete"}));
    const auto &info = sandbox.frontEnd.calls("setPosInfo").at(0).as<mirel::SetPosInfoRequest>();
    EXPECT_EQ(info.cashcode(), "17");
    EXPECT_EQ(info.posversion(), "4.2.1");
    EXPECT_FALSE(bridge.waitingPosReady);
}

TEST_F(BridgeDispatchTest, PosReadyAnnouncesDemoModeWhenTheSessionSaysSo)
{
    // With the session state set this way, the ready steps add a demoMode call after initComplete.
    Singleton<Session>::getInstance()->setState(2, true);
    bridge.handleEvent(Event(95));
    EXPECT_EQ(sandbox.methods(), (std::vector<std::string>{"setPosInfo", "initComplete", "demoMode"}));
    EXPECT_TRUE(sandbox.frontEnd.calls("demoMode").at(0).as<mirel::DemoModeRequest>().enable());
}

// Options 32 lead to getItemQuantity and 64 to getItemWeight. With both set, quantity wins. With
// neither set, or with no goods card on the position, no prompt is made.
TEST_F(BridgeDispatchTest, QuantityEventChoosesThePromptByTheGoodsOptions)
{
    mirel::GetItemQuantityReply reply;
    reply.set_result(true);
    reply.set_quantity(1);
    // Preset replies let the dialog calls return with a result instead of waiting.
    sandbox.frontEnd.setReply("getItemQuantity", reply);
    mirel::GetItemWeightReply weight;
    weight.set_result(true);
    weight.set_quantity(500);
    sandbox.frontEnd.setReply("getItemWeight", weight);
    struct Case
    {
        const char *name;
        int options;
        bool hasCard;
        const char *asked; // the prompt's call, or nullptr
    } cases[] = {
        {"quantity", 32, true, "getItemQuantity"},
        {"both options: quantity wins", 32 | 64, true, "getItemQuantity"},
        {"weight", 64, true, "getItemWeight"},
        {"neither", 0, true, nullptr},
        {"no goods card", 32, false, nullptr},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        sandbox.log.clear();
        sandbox.frontEnd.clearCalls();
        // Modifiers are cleared so each case starts from the same session state.
        Singleton<Session>::getInstance()->getModifiersContainer()->clearAll();
        QSharedPointer<TGoodsItem> position(new TGoodsItem);
        if (c.hasCard) {
            QSharedPointer<Tmc> tmc(new Tmc);
            tmc->setQuantityOptions(c.options);
            position->setTmc(tmc);
        }
        // Event 29 carries the goods position as a QVariant under "position".
        bridge.handleEvent(Event(29, {{"position", QVariant::fromValue(position)}}));
        EXPECT_EQ(sandbox.methods(), c.asked ? std::vector<std::string>{c.asked} : std::vector<std::string>{});
        // No log line contains this word in any case.
        EXPECT_EQ(sandbox.log.count(QString::fromUtf8("Обработчик")), 0);
    }
}

TEST_F(BridgeDispatchTest, ManualQuantityEventCarriesItsCodeAndSource)
{
    // Events go to this journaling bridge made by the sandbox, not to the fixture's bridge.
    auto &prompts = sandbox.makeBridgeOf<PromptJournalBridge>();
    struct Case
    {
        const char *name;
        QVariantMap arguments;
        const char *expected; // code from source
    } cases[] = {
        {"scanned", {{"barcode", "4600000000019"}, {"source", 2}}, "4600000000019 from 2"},
        {"typed", {{"barcode", "123"}, {"source", 1}}, "123 from 1"},
        {"card reader", {{"barcode", ";777?"}, {"source", 4}}, ";777? from 4"},
        {"no arguments: empty code, no source", {}, " from 0"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        prompts.manualQuantities.clear();
        // Event 200 passes its "barcode" and "source" arguments to manualQuantityRequired. Missing
        // arguments give an empty code and source 0.
        prompts.handleEvent(Event(200, c.arguments));
        EXPECT_EQ(prompts.manualQuantities, std::vector<std::string>{c.expected});
    }
    // The prompt goes only to the override, so the front-end is never called.
    EXPECT_TRUE(sandbox.methods().empty());
}

TEST_F(BridgeDispatchTest, NoticeEventShowsItsTextToTheOperator)
{
    // The factory is replaced so that the Dialog the bridge obtains records notices instead of
    // showing them.
    MockFactory<Dialog>::creator = [] { return QSharedPointer<Dialog>(new NoticeDialog); };
    NoticeDialog::notices.clear();
    bridge.handleEvent(Event(66, {{"text", QVariant::fromValue(tr::Tr("fnFull", "ФН заполнен"))}}));
    bridge.handleEvent(Event(66)); // no text: an empty notice, as the core gave it
    // Both notices go to the operator. The empty one records an empty id and empty text.
    EXPECT_EQ(NoticeDialog::notices, (std::vector<std::string>{"fnFull|ФН заполнен|operator", "||operator"}));
    EXPECT_TRUE(sandbox.methods().empty());
}

} // namespace
