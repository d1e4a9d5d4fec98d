#pragma once

#include "launcherprocess.h"
#include "testfrontend.h"

#include "check.pb.h"
#include "events.pb.h"

#include <gtest/gtest.h>

#include <QByteArray>

#include <string>

namespace testsupport {

/*
 * A sale through bridge-launcher as a process of its own: the host tree
 * holds the shop's catalogue, the launcher has made its start handshake
 * with the test front-end, and the test sends events and reads the calls
 * they caused. Every wait has a deadline.
 */
class LauncherSaleTest : public ::testing::Test
{
protected:
    static constexpr int kStepTimeoutMs = 20000;

    // A failure shows the launcher's log (what the test has not read of it).
    ~LauncherSaleTest() override;

    // Writes `shop` as the host's shop configuration, starts the launcher
    // and waits until it has answered the front-end's start.
    void start(const QByteArray &shop);
    // Shuts the process down through the front-end; it must end by itself
    // and cleanly.
    void shutDown();

    // Sends `event` and returns the first call of `method` made after it
    // (a failure and an empty request when none comes in time).
    template <typename Request>
    Request nextCall(const google::protobuf::Message &event, const std::string &method)
    {
        const size_t before = frontEnd.calls(method).size();
        frontEnd.pushEvent(event);
        if (!frontEnd.waitCalls(method, int(before) + 1, kStepTimeoutMs)) {
            ADD_FAILURE() << "no " << method;
            return Request();
        }
        return frontEnd.calls(method).at(before).template as<Request>();
    }
    // Scans `code` as goods and returns its answer.
    mirel::AddItemResultRequest scan(const std::string &code,
                                     mirel::EvAddItem::ItemType type = mirel::EvAddItem::UNDEFINED);
    // The receipt as last mirrored; empty before the first.
    mirel::Check receipt() const;
    int count(const std::string &method) const { return int(frontEnd.calls(method).size()); }

    TestFrontEnd frontEnd;
    LauncherProcess launcher{frontEnd};
};

} // namespace testsupport
