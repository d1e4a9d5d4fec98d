#pragma once

#include "corefixture.h"
#include "logcapture.h"
#include "testfrontend.h"

#include <dravomirel.h>

#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace testsupport {

/*
 * A bridge object as the tests see it: the protected members reachable,
 * and the receipt mirror counted rather than sent (tests of the mirror
 * itself use the real one).
 */
class TestBridge : public DravoMirel
{
public:
    using DravoMirel::api;
    using DravoMirel::cashValut;
    using DravoMirel::catalogPicklist;
    using DravoMirel::eventHandlers;
    using DravoMirel::frNumber;
    using DravoMirel::lastMode;
    using DravoMirel::paymentFailCustomerCodes;
    using DravoMirel::paymentFailMessages;
    using DravoMirel::posEventHandlers;
    using DravoMirel::restoredCheckPending;
    using DravoMirel::setProgressText;
    using DravoMirel::setProgressValue;
    using DravoMirel::tags;
    using DravoMirel::waitingPosReady;
    using DravoMirel::onApiEvent;
    using DravoMirel::completeRestoring;
    using DravoMirel::formActions;
    using DravoMirel::shiftChecker;
    using DravoMirel::accessTest;
    using DravoMirel::itemEventHandler;
    using DravoMirel::pushMenu;
    using DravoMirel::popMenu;
    using DravoMirel::allowedInputTypes;
    using DravoMirel::inputSources;
    using DravoMirel::posInputSource;
    using DravoMirel::posInputType;
    using DravoMirel::evAddItem;
    using DravoMirel::requestScanDiscount;

    explicit TestBridge(bool countUpdates) : m_countUpdates(countUpdates) {}

    // Hands a front-end event to its handler, as the stream's delivery does.
    void deliver(const google::protobuf::Message &body)
    {
        mirel::Event event;
        event.mutable_body()->PackFrom(body);
        onApiEvent(event);
    }

    void updateCheck() override
    {
        ++updates;
        if (duringUpdate)
            duringUpdate();
        if (!m_countUpdates)
            DravoMirel::updateCheck();
    }

    int updates = 0;
    // Runs at each mirror, before it is counted or sent.
    std::function<void()> duringUpdate;

private:
    bool m_countUpdates;
};

/*
 * A fresh core, a test front-end over TLS and a bridge pointed at it. The
 * bridge is built by makeBridge() so that a test may set the configuration
 * first.
 */
class BridgeSandbox
{
public:
    BridgeSandbox();
    ~BridgeSandbox();

    // countUpdates: updateCheck() only counts (see TestBridge).
    TestBridge &makeBridge(bool countUpdates = true);
    // A bridge of the test's own kind, e.g. one that records what the
    // core asks of it; built and kept as makeBridge() does.
    template <typename Bridge, typename... Args>
    Bridge &makeBridgeOf(Args &&...args)
    {
        m_bridge.reset();
        auto bridge = std::make_unique<Bridge>(std::forward<Args>(args)...);
        Bridge &result = *bridge;
        m_bridge = std::move(bridge);
        return result;
    }
    TestBridge &bridge() { return *m_bridge; }
    // init(true) and wait for the stream to open.
    bool start();

    // Methods of the recorded calls other than the event stream, in order.
    std::vector<std::string> methods() const;

    CoreSandbox core;
    LogCapture log;
    TestFrontEnd frontEnd;

private:
    std::unique_ptr<TestBridge> m_bridge;
};

} // namespace testsupport
