/*
 * Prepares a bridge over a fresh core and the test front-end. The constructor points the bridge's
 * configuration at that front-end. makeBridge() or makeBridgeOf() builds the bridge. start() runs
 * init(true) and waits for the event stream. methods() reads back what the bridge called.
 */
#include "bridgefixture.h"

#include "testcertificates.h"

#include <config.h>
#include <singleton.h>

namespace testsupport {

BridgeSandbox::BridgeSandbox()
{
    // core is declared before frontEnd, so its constructor has already reset Config and these
    // values land in a fresh instance.
    Config *config = Singleton<Config>::getInstance();
    config->setValue(QStringLiteral("DravoMirel:address"), frontEnd.address());
    config->setValue(QStringLiteral("DravoMirel:rootCertificate"), TestCertificates::instance().caFile());
}

BridgeSandbox::~BridgeSandbox()
{
    // The bridge goes first: its client stops the stream while the
    // front-end still answers.
    m_bridge.reset();
}

TestBridge &BridgeSandbox::makeBridge(bool countUpdates)
{
    return makeBridgeOf<TestBridge>(countUpdates);
}

bool BridgeSandbox::start()
{
    m_bridge->init(true);
    return frontEnd.waitStreams(1);
}

std::vector<std::string> BridgeSandbox::methods() const
{
    std::vector<std::string> result;
    for (const auto &call : frontEnd.calls()) {
        // The "events" call is the stream itself, so it is left out and only the bridge's requests
        // remain.
        if (call.method != "events")
            result.push_back(call.method);
    }
    return result;
}

} // namespace testsupport
