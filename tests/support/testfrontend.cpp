/*
 * Runs an in-process gRPC server over TLS that plays the front-end. Every unary method and the
 * events stream share one State. State records each request and answers from per-method handlers,
 * with OK and an empty reply when none is set. It can also hold calls until a test releases them,
 * and it feeds queued events to the newest open stream. A test sets handlers, pushes events and
 * reads calls from its own thread while gRPC threads serve, all under State's one mutex and
 * condition variable. A stopped front-end leaves its ports in PortReservations, so they refuse
 * connections until a new front-end listens there.
 */
#include "testfrontend.h"

#include "loopback.h"
#include "testcertificates.h"
#include "wait.h"

#include "api.grpc.pb.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <map>
#include <mutex>

namespace testsupport {

namespace {

// How often a waiting server thread looks whether its client has gone.
constexpr auto kCancelPoll = std::chrono::milliseconds(5);

// Loopback ports of stopped front-ends, held by sockets that are bound and
// never listen. The system hands none of them to anyone who asks it for a
// free port, and a connection to them is refused as to a closed port. A
// listener of our own that sets SO_REUSEADDR (gRPC's, the silent listener,
// the relay) may still listen there.
class PortReservations
{
public:
    static PortReservations &instance()
    {
        static PortReservations reservations;
        return reservations;
    }

    // The ports of a front-end that stopped.
    void reserve(int port, int hostPort)
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        hold(port);
        hold(hostPort);
        // Remembered so that a front-end later started on `port` with a different host port also
        // frees this one.
        m_hostPorts[port] = hostPort;
    }

    // The ports of a front-end that listens. One back on a stopped
    // front-end's port takes that front-end's place: nobody comes back on
    // the old host port, which is free again.
    void release(int port, int hostPort)
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        // A front-end that stopped on the same port gives up its old host port. For example,
        // reserve(5000, 5001) followed by release(5000, 6001) closes the sockets of 5000, 5001 and
        // 6001.
        const auto stopped = m_hostPorts.find(port);
        if (stopped != m_hostPorts.end()) {
            closeAll(stopped->second);
            m_hostPorts.erase(stopped);
        }
        closeAll(port);
        closeAll(hostPort);
        // Taken over, neither is a stopped front-end's host port any more.
        for (auto it = m_hostPorts.begin(); it != m_hostPorts.end();) {
            // After reserve(5000, 5001) and then release(5001, 7000), the mapping 5000->5001 is
            // dropped. A later release(5000, …) therefore cannot free 5001 should it be reserved
            // again.
            if (it->second == port || it->second == hostPort)
                it = m_hostPorts.erase(it);
            else
                ++it;
        }
    }

private:
    void hold(int port)
    {
        // Zero or negative ports are ignored, and a port already held is not bound again, so
        // reserving it twice has no further effect.
        if (port <= 0 || m_sockets.count(port))
            return;
        // "localhost" may stand for both loopback addresses.
        const sockaddr_in v4 = loopbackAddress(port);
        // Each family adds its own socket under the same port in the multimap, which is why
        // closeAll works on a range.
        holdAddress(port, AF_INET, reinterpret_cast<const sockaddr *>(&v4), sizeof v4);
        sockaddr_in6 v6{};
        v6.sin6_family = AF_INET6;
        v6.sin6_port = htons(uint16_t(port));
        v6.sin6_addr = in6addr_loopback;
        holdAddress(port, AF_INET6, reinterpret_cast<const sockaddr *>(&v6), sizeof v6);
    }

    // Best effort: an address the machine lacks is skipped.
    void holdAddress(int port, int family, const sockaddr *address, socklen_t length)
    {
        const int fd = ::socket(family, SOCK_STREAM | SOCK_CLOEXEC, 0);
        if (fd < 0)
            return;
        const int on = 1;
        // Past connections of the port may linger in TIME_WAIT.
        ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
        if (family == AF_INET6)
            ::setsockopt(fd, IPPROTO_IPV6, IPV6_V6ONLY, &on, sizeof on);
        // Bound but never listening, the socket makes connects to the port be refused; when bind
        // fails, the port is simply not held in that family.
        if (::bind(fd, address, length) == 0)
            m_sockets.emplace(port, fd);
        else
            ::close(fd);
    }

    void closeAll(int port)
    {
        const auto range = m_sockets.equal_range(port);
        for (auto it = range.first; it != range.second; ++it)
            ::close(it->second);
        m_sockets.erase(range.first, range.second);
    }

    std::mutex m_mutex;
    std::multimap<int, int> m_sockets; // port -> socket; guarded by m_mutex
    std::map<int, int> m_hostPorts;    // a stopped front-end's port -> its host port; guarded by m_mutex
};

// One call parked by holdCall. TestFrontEnd::release sets released, status and reply under State's
// mutex, and the waiting server thread reads them.
struct HeldCall
{
    bool released = false;
    grpc::Status status;
    std::unique_ptr<google::protobuf::Message> reply;
};

// One entry of the event queue: either an event to write or, with end set, the status that
// finishes the stream that takes it.
struct StreamItem
{
    bool end = false;
    grpc::Status status;
    mirel::Event event;
};

} // namespace

// Owned through shared_ptr by both TestFrontEnd and Service; the handlers made by hold() keep only
// a weak_ptr to it.
struct TestFrontEnd::State
{
    mutable std::mutex mutex;
    std::condition_variable changed;
    bool stopping = false;                              // guarded by mutex
    std::map<std::string, Handler> handlers;            // guarded by mutex
    std::map<std::string, std::deque<std::shared_ptr<HeldCall>>> held; // guarded by mutex
    std::deque<StreamItem> streamItems;                 // guarded by mutex
    int streamsOpened = 0;                              // guarded by mutex
    int streamsOpen = 0;                                // guarded by mutex
    int newestStream = 0;                               // guarded by mutex; only it takes events
    std::vector<Call> calls;                            // guarded by mutex

    void record(const std::string &method, const Message &request)
    {
        // New() makes an empty message of the request's concrete type, so the record keeps that
        // type and its contents after the call is over.
        std::shared_ptr<Message> copy(request.New());
        copy->CopyFrom(request);
        std::lock_guard<std::mutex> lock(mutex);
        calls.push_back({method, std::move(copy)});
    }

    grpc::Status unary(const std::string &method, grpc::ServerContext *context, const Message &request, Message *reply)
    {
        record(method, request);
        Handler handler;
        {
            // The handler is copied out under the lock and run without it, because a handler that
            // takes the lock itself, as holdCall does, would otherwise deadlock.
            std::lock_guard<std::mutex> lock(mutex);
            auto found = handlers.find(method);
            if (found != handlers.end())
                handler = found->second;
        }
        // Without a handler the call succeeds and the reply stays as gRPC created it, empty.
        return handler ? handler(request, reply, context) : grpc::Status::OK;
    }

    grpc::Status holdCall(const std::string &method, Message *reply, grpc::ServerContext *context)
    {
        auto call = std::make_shared<HeldCall>();
        std::unique_lock<std::mutex> lock(mutex);
        held[method].push_back(call);
        changed.notify_all();
        // Release and stop wake the wait through `changed`; the 5 ms rechecks are what notice a
        // client cancel, which does not notify it.
        while (!call->released && !stopping && !context->IsCancelled())
            changed.wait_for(lock, kCancelPoll);
        auto &queue = held[method];
        // The call leaves the queue however the wait ended, so heldCount counts only calls still
        // waiting.
        queue.erase(std::remove(queue.begin(), queue.end(), call), queue.end());
        if (!call->released)
            return grpc::Status(grpc::StatusCode::CANCELLED, "the call was not answered");
        // The reply is copied only for an OK status that came with a reply; otherwise the client
        // gets the status alone.
        if (call->status.ok() && call->reply)
            reply->CopyFrom(*call->reply);
        return call->status;
    }

    grpc::Status events(grpc::ServerContext *context, const mirel::EventsRequest &request,
                        grpc::ServerWriter<mirel::Event> *writer)
    {
        record("events", request);
        std::unique_lock<std::mutex> lock(mutex);
        // Stream numbers start at 1. Each new stream becomes the only one that takes events; for
        // example, once stream 2 opens, events queue for it even if stream 1's dead client has not
        // been noticed yet.
        const int self = ++streamsOpened;
        newestStream = self;
        ++streamsOpen;
        changed.notify_all();
        // Returned when the server stops or the client cancels before an end item arrives.
        grpc::Status result(grpc::StatusCode::CANCELLED, "the stream was not ended");
        while (!stopping && !context->IsCancelled()) {
            // A stream whose client has gone may not have noticed yet: only
            // the newest one takes events, so none is lost to a dead stream.
            if (streamItems.empty() || self != newestStream) {
                changed.wait_for(lock, kCancelPoll);
                continue;
            }
            StreamItem item = std::move(streamItems.front());
            streamItems.pop_front();
            if (item.end) {
                result = item.status;
                break;
            }
            // The lock is dropped during Write, which can block on the network, so tests and other
            // calls can use State meanwhile.
            lock.unlock();
            const bool written = writer->Write(item.event);
            lock.lock();
            if (!written) {
                streamItems.push_front(std::move(item)); // for the next stream
                break;
            }
        }
        // Every way out of the loop passes here, so isStreamOpen turns false once no stream is
        // being served.
        --streamsOpen;
        changed.notify_all();
        return result;
    }
};

// Routes each gRPC method to State: events to State::events, and each unary method listed below to
// State::unary, with its own name as the handler key.
class TestFrontEnd::Service final : public mirel::Api::Service
{
public:
    explicit Service(std::shared_ptr<State> state) : m_state(std::move(state)) {}

    grpc::Status events(grpc::ServerContext *context, const mirel::EventsRequest *request,
                        grpc::ServerWriter<mirel::Event> *writer) override
    {
        return m_state->events(context, *request, writer);
    }

// X-macro list of (method, request, reply); the method name as written is the string that
// setHandler, hold and calls(method) use.
#define MIREL_UNARY_METHODS(X) \
    X(initComplete, InitCompleteRequest, InitCompleteReply) \
    X(authResult, AuthResultRequest, AuthResultReply) \
    X(actionResult, ActionResultRequest, ActionResultReply) \
    X(accessTestResult, AccessTestResultRequest, AccessTestResultReply) \
    X(shutdownComplete, ShutdownCompleteRequest, ShutdownCompleteReply) \
    X(shutdown, ShutdownRequest, ShutdownReply) \
    X(getCashBalanceResult, GetCashBalanceResultRequest, GetCashBalanceResultReply) \
    X(moneyOperationResult, MoneyOperationResultRequest, MoneyOperationResultReply) \
    X(addItemResult, AddItemResultRequest, AddItemResultReply) \
    X(updateCheck, Check, UpdateCheckReply) \
    X(getItemQuantity, GetItemQuantityRequest, GetItemQuantityReply) \
    X(getItemWeight, GetItemWeightRequest, GetItemWeightReply) \
    X(getItemMark, GetItemMarkRequest, GetItemMarkReply) \
    X(subtotalResult, SubtotalResultRequest, SubtotalResultReply) \
    X(backToFormingResult, BackToFormingResultRequest, BackToFormingResultReply) \
    X(getProductResult, GetProductResultRequest, GetProductResultReply) \
    X(getPickListResult, GetPickListResultRequest, GetPickListResultReply) \
    X(addPaymentResult, AddPaymentResultRequest, AddPaymentResultReply) \
    X(getPaymentQr, GetPaymentQrRequest, GetPaymentQrReply) \
    X(showPaymentQr, ShowPaymentQrRequest, ShowPaymentQrReply) \
    X(closeResult, CloseResultRequest, CloseResultReply) \
    X(removeItemResult, RemoveItemResultRequest, RemoveItemResultReply) \
    X(changeQuantityResult, ChangeQuantityResultRequest, ChangeQuantityResultReply) \
    X(cancelCheckResult, CancelCheckResultRequest, CancelCheckResultReply) \
    X(checkItemsComplete, CheckItemsCompleteRequest, CheckItemsCompleteReply) \
    X(editCheck, EditCheckRequest, EditCheckReply) \
    X(returnResult, ReturnResultRequest, ReturnResultReply) \
    X(returnSelectResult, ReturnSelectResultRequest, ReturnSelectResultReply) \
    X(returnSelectedResult, ReturnSelectedResultRequest, ReturnSelectedResultReply) \
    X(getMenuResult, GetMenuResultRequest, GetMenuResultReply) \
    X(printResult, PrintResultRequest, PrintResultReply) \
    X(trainingModeResult, TrainingModeResultRequest, TrainingModeResultReply) \
    X(demoMode, DemoModeRequest, DemoModeReply) \
    X(updateActions, UpdateActionsRequest, UpdateActionsReply) \
    X(setCustomerAddressResult, SetCustomerAddressResultRequest, SetCustomerAddressResultReply) \
    X(checkRestored, CheckRestoredRequest, CheckRestoredReply) \
    X(cancelCall, CancelCallRequest, CancelCallReply) \
    X(setNotification, SetNotificationRequest, SetNotificationReply) \
    X(setPosInfo, SetPosInfoRequest, SetPosInfoReply) \
    X(message, MessageRequest, MessageReply) \
    X(choice, ChoiceRequest, ChoiceReply) \
    X(multiChoice, MultiChoiceRequest, MultiChoiceReply) \
    X(text, TextRequest, TextReply) \
    X(input, InputRequest, InputReply) \
    X(textInput, TextInputRequest, TextInputReply) \
    X(password, PasswordRequest, PasswordReply) \
    X(setProgress, SetProgressRequest, SetProgressReply) \
    X(table, TableRequest, TableReply) \
    X(updateTable, UpdateTableRequest, UpdateTableReply) \
    X(pickList, PickListRequest, PickListReply) \
    X(customerAddress, CustomerAddressRequest, CustomerAddressReply) \
    X(payWithBonus, PayWithBonusRequest, PayWithBonusReply) \
    X(identifyClient, IdentifyClientRequest, IdentifyClientReply) \
    X(canOpenCheckResult, CanOpenCheckResultRequest, CanOpenCheckResultReply) \
    X(saleCertificate, SaleCertificateRequest, SaleCertificateReply) \
    X(searchImage, SearchImageRequest, SearchImageReply)

#define MIREL_UNARY_OVERRIDE(method, Request, Reply) \
    grpc::Status method(grpc::ServerContext *context, const mirel::Request *request, mirel::Reply *reply) override \
    { \
        return m_state->unary(#method, context, *request, reply); \
    }
    MIREL_UNARY_METHODS(MIREL_UNARY_OVERRIDE)
#undef MIREL_UNARY_OVERRIDE
#undef MIREL_UNARY_METHODS

private:
    std::shared_ptr<State> m_state;
};

TestFrontEnd::TestFrontEnd(int port, int hostPort)
    : m_state(std::make_shared<State>())
    , m_service(std::make_unique<Service>(m_state))
{
    const TestCertificates &certificates = TestCertificates::instance();
    grpc::SslServerCredentialsOptions options;
    // Both listening addresses present the server certificate signed by the test authority.
    options.pem_key_cert_pairs.push_back({certificates.serverKey(), certificates.serverCertificate()});

    grpc::ServerBuilder builder;
    // gRPC would otherwise let a server of another test program listen on
    // this port too (both setting SO_REUSEPORT), and the system would share
    // the connections out between the two.
    builder.AddChannelArgument(GRPC_ARG_ALLOW_REUSEPORT, 0);
    // m_port receives the port actually bound, which is 0 when binding failed; the check below
    // relies on that.
    builder.AddListeningPort("127.0.0.1:" + std::to_string(port), grpc::SslServerCredentials(options), &m_port);
    // Every address of the name gets the same port.
    builder.AddListeningPort("localhost:" + std::to_string(hostPort), grpc::SslServerCredentials(options),
                             &m_hostPort);
    builder.RegisterService(m_service.get());
    m_server = builder.BuildAndStart();
    if (!m_server || m_port == 0 || m_hostPort == 0)
        qFatal("TestFrontEnd: cannot listen on 127.0.0.1:%d and localhost:%d", port, hostPort);
    // Done only once listening, so the ports stop being reserved, together with the old host port
    // of a front-end that stopped on the same port.
    PortReservations::instance().release(m_port, m_hostPort);
}

TestFrontEnd::~TestFrontEnd()
{
    shutDown();
}

// Unlike the destructor, stop() leaves the ports reserved, so clients are refused as by a closed
// port and no other listener takes them; a second call does nothing.
void TestFrontEnd::stop()
{
    if (!m_server)
        return;
    shutDown();
    PortReservations::instance().reserve(m_port, m_hostPort);
}

void TestFrontEnd::shutDown()
{
    if (!m_server)
        return;
    {
        // stopping is set first so held calls and open streams leave their waits instead of
        // keeping Shutdown busy until its 5-second deadline.
        std::lock_guard<std::mutex> lock(m_state->mutex);
        m_state->stopping = true;
        m_state->changed.notify_all();
    }
    m_server->Shutdown(std::chrono::system_clock::now() + std::chrono::seconds(5));
    m_server->Wait();
    // A null m_server marks the front-end as shut down and makes later stop() and shutDown() calls
    // return at once.
    m_server.reset();
}

void TestFrontEnd::setHandler(const std::string &method, Handler handler)
{
    std::lock_guard<std::mutex> lock(m_state->mutex);
    m_state->handlers[method] = std::move(handler);
}

void TestFrontEnd::setReply(const std::string &method, const Message &reply)
{
    // The reply is copied once here; every call, whatever its request, gets a copy of it.
    std::shared_ptr<Message> copy(reply.New());
    copy->CopyFrom(reply);
    setHandler(method, [copy](const Message &, Message *out, grpc::ServerContext *) {
        out->CopyFrom(*copy);
        return grpc::Status::OK;
    });
}

void TestFrontEnd::setStatus(const std::string &method, const grpc::Status &status)
{
    setHandler(method, [status](const Message &, Message *, grpc::ServerContext *) { return status; });
}

void TestFrontEnd::hold(const std::string &method)
{
    // A weak_ptr, because State's handler map owns this lambda and a shared_ptr would keep State
    // alive forever; once State is gone the call is cancelled.
    std::weak_ptr<State> state = m_state;
    setHandler(method, [state, method](const Message &, Message *reply, grpc::ServerContext *context) {
        auto locked = state.lock();
        return locked ? locked->holdCall(method, reply, context) : grpc::Status::CANCELLED;
    });
}

int TestFrontEnd::heldCount(const std::string &method) const
{
    std::lock_guard<std::mutex> lock(m_state->mutex);
    auto found = m_state->held.find(method);
    return found == m_state->held.end() ? 0 : int(found->second.size());
}

bool TestFrontEnd::waitHeld(const std::string &method, int count, int timeoutMs) const
{
    // Polls heldCount, so calls that were held and already released or cancelled do not count.
    return waitUntil([&] { return heldCount(method) >= count; }, timeoutMs);
}

void TestFrontEnd::release(const std::string &method, const grpc::Status &status, const Message *reply)
{
    std::lock_guard<std::mutex> lock(m_state->mutex);
    // Releases only the oldest unreleased held call of the method, in arrival order; with none, it
    // warns and changes nothing.
    for (const auto &call : m_state->held[method]) {
        if (call->released)
            continue;
        call->released = true;
        call->status = status;
        if (reply) {
            call->reply.reset(reply->New());
            call->reply->CopyFrom(*reply);
        }
        m_state->changed.notify_all();
        return;
    }
    qWarning("TestFrontEnd::release: no held call of %s", method.c_str());
}

void TestFrontEnd::pushEvent(const Message &body)
{
    StreamItem item;
    // The body is packed into a protobuf Any, so a message of any type can be pushed as an event.
    item.event.mutable_body()->PackFrom(body);
    std::lock_guard<std::mutex> lock(m_state->mutex);
    m_state->streamItems.push_back(std::move(item));
    m_state->changed.notify_all();
}

void TestFrontEnd::endStream(const grpc::Status &status)
{
    StreamItem item;
    item.end = true;
    item.status = status;
    std::lock_guard<std::mutex> lock(m_state->mutex);
    // The end item queues behind earlier events, so the stream writes those first and then
    // finishes with `status`.
    m_state->streamItems.push_back(std::move(item));
    m_state->changed.notify_all();
}

void TestFrontEnd::dropEvents()
{
    std::lock_guard<std::mutex> lock(m_state->mutex);
    // Also drops a queued end item, since it sits in the same queue.
    m_state->streamItems.clear();
}

int TestFrontEnd::streamsOpened() const
{
    std::lock_guard<std::mutex> lock(m_state->mutex);
    return m_state->streamsOpened;
}

bool TestFrontEnd::isStreamOpen() const
{
    std::lock_guard<std::mutex> lock(m_state->mutex);
    return m_state->streamsOpen > 0;
}

bool TestFrontEnd::waitStreams(int opened, int timeoutMs) const
{
    return waitUntil([&] { return streamsOpened() >= opened; }, timeoutMs);
}

std::vector<TestFrontEnd::Call> TestFrontEnd::calls() const
{
    std::lock_guard<std::mutex> lock(m_state->mutex);
    return m_state->calls;
}

std::vector<TestFrontEnd::Call> TestFrontEnd::calls(const std::string &method) const
{
    // Filters a snapshot taken under the lock, so calls recorded afterwards are not included.
    std::vector<Call> result;
    for (const Call &call : calls()) {
        if (call.method == method)
            result.push_back(call);
    }
    return result;
}

bool TestFrontEnd::waitCalls(const std::string &method, int count, int timeoutMs) const
{
    // Counts every call of the method recorded since the last clearCalls, not only calls that
    // arrive during the wait.
    return waitUntil([&] { return int(calls(method).size()) >= count; }, timeoutMs);
}

void TestFrontEnd::clearCalls()
{
    std::lock_guard<std::mutex> lock(m_state->mutex);
    m_state->calls.clear();
}

} // namespace testsupport
