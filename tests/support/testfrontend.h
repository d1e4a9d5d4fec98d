#pragma once

#include <google/protobuf/message.h>
#include <grpcpp/grpcpp.h>

#include <QString>

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace testsupport {

/*
 * A scripted front-end: a real gRPC server of mirel.Api over TLS (the
 * server certificate of TestCertificates) on 127.0.0.1, and on a port of
 * its own wherever "localhost" resolves (127.0.0.1 and/or [::1]), for
 * clients that reach it by that name as the bridge's default address does.
 *
 * Unary calls are answered by a handler per method; without one a call gets
 * an empty reply and OK. A method can instead be held: its calls wait until
 * the test releases them (with a reply or a status), the client cancels
 * them or the front-end stops. The event stream delivers what the test
 * queues (events, and ends with a chosen status) to the newest stream that
 * is open or, when none is, to the next one. A stream whose client has just
 * gone may still count as open: after replacing a client, push once the new
 * client's stream has opened (waitStreams). Every request, stream openings
 * included, is recorded in the order of arrival.
 *
 * Handlers run on the server's threads; every member may be called from any
 * thread. The wait* members run the caller's event loop until their
 * condition holds or the deadline passes.
 */
class TestFrontEnd
{
public:
    using Message = google::protobuf::Message;
    // Fills `reply` and returns the call's status; runs on a server thread.
    using Handler = std::function<grpc::Status(const Message &request, Message *reply, grpc::ServerContext *context)>;

    struct Call
    {
        std::string method; // "choice", "events"
        std::shared_ptr<const Message> request;

        template <typename T>
        const T &as() const { return dynamic_cast<const T &>(*request); }
    };

    // Listens on 127.0.0.1:`port` and localhost:`hostPort` (a front-end
    // started again where an earlier one was), or on ports that the system
    // picks when they are 0.
    explicit TestFrontEnd(int port = 0, int hostPort = 0);
    ~TestFrontEnd();

    int port() const { return m_port; }
    int hostPort() const { return m_hostPort; }
    QString address() const { return QStringLiteral("127.0.0.1:%1").arg(m_port); }
    // The same front-end by host name, so that the client's name resolver runs.
    QString hostAddress() const { return QStringLiteral("localhost:%1").arg(m_hostPort); }
    // Ends every held call and open stream, then the server. The port stays
    // this process's (connections to it are refused, as to a closed one)
    // until a front-end, a silent listener or a relay of this process listens
    // there again: test programs run side by side, and a port that the
    // system handed to another of them meanwhile would take the connections
    // meant for the front-end that comes back. So does the host port, until
    // a front-end listens there or comes back on the port. The destructor
    // stops the server without keeping the ports.
    void stop();

    // Unary calls.
    void setHandler(const std::string &method, Handler handler);
    void setReply(const std::string &method, const Message &reply);
    void setStatus(const std::string &method, const grpc::Status &status);
    void hold(const std::string &method);
    int heldCount(const std::string &method) const;
    bool waitHeld(const std::string &method, int count = 1, int timeoutMs = 30000) const;
    // Ends the oldest held call of `method` with `status` (and `reply` when OK).
    void release(const std::string &method, const grpc::Status &status = grpc::Status::OK,
                 const Message *reply = nullptr);

    // Event stream.
    void pushEvent(const Message &body); // packed into a mirel::Event
    void endStream(const grpc::Status &status = grpc::Status::OK);
    // Forgets what was queued and not yet written to a stream, as a
    // front-end that sends nothing to a client it saw go would.
    void dropEvents();
    int streamsOpened() const;
    bool isStreamOpen() const;
    bool waitStreams(int opened, int timeoutMs = 30000) const;

    // Requests in the order of arrival.
    std::vector<Call> calls() const;
    std::vector<Call> calls(const std::string &method) const;
    bool waitCalls(const std::string &method, int count, int timeoutMs = 30000) const;
    void clearCalls();

    class Service;
    struct State;

private:
    void shutDown();

    TestFrontEnd(const TestFrontEnd &) = delete;
    TestFrontEnd &operator=(const TestFrontEnd &) = delete;

    std::shared_ptr<State> m_state;
    std::unique_ptr<Service> m_service;
    std::unique_ptr<grpc::Server> m_server;
    int m_port = 0;
    int m_hostPort = 0;
};

} // namespace testsupport
