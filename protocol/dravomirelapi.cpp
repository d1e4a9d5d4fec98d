// The front-end client's channel, event stream and the two ways of calling
// the front-end (result calls and dialog calls).
#include "dravomirelapi.h"

#include <basicexception.h>
#include <config.h>
#include <finally.h>
#include <log4qt/logger.h>
#include <singleton.h>
#include <tr.h>

#include <grpc/grpc.h>
#include <grpc/support/time.h>
#include <grpcpp/create_channel.h>
#include <grpcpp/security/credentials.h>
#include <grpcpp/support/channel_arguments.h>

#include <openssl/crypto.h>

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QEventLoop>
#include <QFile>
#include <QPointer>
#include <QThread>
#include <QThreadPool>
#include <QtConcurrent/QtConcurrentRun>

#include <algorithm>
#include <chrono>
#include <utility>

namespace {

const int kEventMetaType = qRegisterMetaType<mirel::Event>("mirel::Event");

const QString kAnyTypeUrlPrefix = QStringLiteral("type.googleapis.com/");

// The TLS library keeps state per thread and frees it when the thread ends.
// Qt's pool threads are detached: a pool thread that is told to end at exit
// may still be freeing that state after the pool has stopped waiting for it,
// while the process has already shut the TLS library down, which corrupts
// the heap. A pool task that ran RPCs frees its thread's state itself, while
// the thread is sure to be alive and the library up.
void releaseThreadTlsState()
{
    OPENSSL_thread_stop();
}

// Qt's thread pool hands a task to a thread that is already running under a
// mutex of its own, which ThreadSanitizer cannot see (Qt is not built for
// it): everything written before the hand-off would look racy to it inside
// the task. The two marks state that hand-off; they cost nothing elsewhere.
#if defined(__SANITIZE_THREAD__)
extern "C" void __tsan_acquire(void *address);
extern "C" void __tsan_release(void *address);
void markHandOff(const void *token) { __tsan_release(const_cast<void *>(token)); }
void markTakenOver(const void *token) { __tsan_acquire(const_cast<void *>(token)); }
#else
void markHandOff(const void *) {}
void markTakenOver(const void *) {}
#endif

// The front-end's root certificate authority, trusted unless the setting
// "DravoMirel:rootCertificate" names another one.
const char kBuiltInRootCertificate[] = R"(-----BEGIN CERTIFICATE-----
MIIBzzCCAXWgAwIBAgIUa+n0GEYCXJ5zgtZc5kjBGGgimGkwCgYIKoZIzj0EAwIw
NTEOMAwGA1UECgwFRHJhdm8xIzAhBgNVBAMMGkRyYXZvIE1pcmVsIGZyb250LWVu
ZCByb290MB4XDTI2MTIxNDA1NTUwOFoXDTQ2MTIwOTA1NTUwOFowNTEOMAwGA1UE
CgwFRHJhdm8xIzAhBgNVBAMMGkRyYXZvIE1pcmVsIGZyb250LWVuZCByb290MFkw
EwYHKoZIzj0CAQYIKoZIzj0DAQcDQgAExJ5M8gs8RM/SDnaLcc8jpEbtT/f/OhKF
mqHAwHzGmW1ZMwAbQzp/cvykiVm158C7Y7MXLNrRvPViw275ngUlRKNjMGEwHQYD
VR0OBBYEFOmf7k2b+Ik/P2c8cS/fSCOXEWreMB8GA1UdIwQYMBaAFOmf7k2b+Ik/
P2c8cS/fSCOXEWreMA8GA1UdEwEB/wQFMAMBAf8wDgYDVR0PAQH/BAQDAgEGMAoG
CCqGSM49BAMCA0gAMEUCIQCSBK/0wiI6s21mlC88xqRUhkXkHDHNkaVQzAXgJlxK
bAIgV3corqBs2TW2xS6ZahZ19hbT+zk73JY2ejmTAaLNQiA=
-----END CERTIFICATE-----
)";

// Stands in for a root file that cannot be read or is empty. gRPC would
// take an empty text as "trust the system's authorities"; this one trusts
// nobody.
const char kNoRootCertificate[] = "no certificate";

// How long one connection attempt, its TLS handshake included, may take on a
// channel that the stream reconnects over (given to gRPC as its minimum
// reconnect backoff, which gRPC also takes as its minimum connect timeout:
// here it bounds the attempt, not a pause between attempts). gRPC's own
// limit is twenty seconds, and an attempt that a front-end going away
// accepted and never answers (or a network that drops packets) holds the
// stream that long after the front-end is back. All the stream's channels
// are cut short, its first one too: a handshake that takes longer under load
// costs the stream one more attempt, while the calls' channel keeps gRPC's
// limit (a call that failed that way would be lost). An attempt that
// runs out of time doubles the limit for the next one, up to
// kStreamConnectLimitMaxMs, so that a front-end whose handshake is slow (a
// loaded machine) is still reached; a connection brings it back down.
const int kStreamConnectLimitMs = 2000;
const int kStreamConnectLimitMaxMs = 8000;

// How long the process waits at its end for gRPC's clean-up to finish on
// one of gRPC's threads (it takes milliseconds).
const int kGrpcShutdownWaitMs = 3000;

} // namespace

// One dialog call whose RPC runs on a pool thread. Shared by the waiting
// call and the worker, so whichever leaves last frees it: a waiting call
// that a shutdown ends early must not leave the worker writing into a
// frame that is gone.
struct DravoMirelApi::PendingCall
{
    QString name;
    std::unique_ptr<google::protobuf::Message> request; // a copy: the caller's may be gone
    std::unique_ptr<google::protobuf::Message> reply;
    Call call;
    std::shared_ptr<Stub> stub; // the calls' stub when the RPC starts; dropped with `context`
    // The call's gRPC state, with its reference to the channel. The worker
    // drops it once the RPC is over (under m_pendingMutex and `mutex`), so that
    // nothing of the call outlives the worker's TLS clean-up or the client.
    std::unique_ptr<grpc::ClientContext> context = std::make_unique<grpc::ClientContext>();
    grpc::Status status; // written by the worker before `finished`

    std::mutex mutex;
    QEventLoop *loop = nullptr; // guarded by mutex; not owned; null once the caller has left
    bool finished = false;      // guarded by mutex
    bool abandoned = false;     // guarded by mutex
};

DravoMirelApi::DravoMirelApi(QObject *parent)
    : QObject(parent)
    , m_logger(Log4Qt::Logger::logger(QStringLiteral("dravo-mirel")))
{
    Q_UNUSED(kEventMetaType);
    // gRPC shuts itself down when its last user goes; when that happens on
    // one of its own threads, it does so on a detached thread that a process
    // exiting meanwhile can crash in. Hold one reference of our own and drop
    // it while the application object goes, on the main thread, after the
    // bridge and its channel are gone: the clean-up then runs there, to the
    // end, before the process exits. gRPC's threads may still be finishing
    // what the last calls left (a channel they free), and then the last
    // reference is theirs: the process waits, for a short while, until the
    // clean-up that this starts on a thread of its own is over.
    static const bool grpcKeptUp = [] {
        grpc_init();
        qAddPostRoutine([] {
            grpc_shutdown();
            QDeadlineTimer deadline(kGrpcShutdownWaitMs);
            while (grpc_is_initialized() && !deadline.hasExpired())
                QThread::msleep(2);
        });
        return true;
    }();
    Q_UNUSED(grpcKeptUp);
    if (QCoreApplication::instance())
        connect(QCoreApplication::instance(), &QCoreApplication::aboutToQuit, this, &DravoMirelApi::stopEvents);

    m_address = Singleton<Config>::getInstance()
                    ->getString(QStringLiteral("DravoMirel:address"), QStringLiteral("localhost:3200"))
                    .toStdString();
    const QString certificate = rootCertificate();
    m_logger->debug(QStringLiteral("Используется сертификат:\n") + certificate);

    grpc::SslCredentialsOptions options;
    options.pem_root_certs = certificate.toStdString();
    m_credentials = grpc::SslCredentials(options);
    m_callChannel = newChannel();
    m_callStub = mirel::Api::NewStub(m_callChannel);

    QThreadPool *pool = QThreadPool::globalInstance();
    if (pool->maxThreadCount() <= 3)
        pool->setMaxThreadCount(4);
}

DravoMirelApi::~DravoMirelApi()
{
    stopEvents();
    std::unique_lock<std::mutex> lock(m_pendingMutex);
    for (const auto &pending : m_pendingCalls) {
        if (pending->context)
            pending->context->TryCancel();
    }
    m_pendingDone.wait(lock, [this] { return m_pendingCalls.empty(); });
}

QString DravoMirelApi::rootCertificate()
{
    const QString path = Singleton<Config>::getInstance()->getString(QStringLiteral("DravoMirel:rootCertificate"));
    if (path.isEmpty())
        return QString::fromLatin1(kBuiltInRootCertificate);
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        Log4Qt::Logger::logger(QStringLiteral("dravo-mirel"))
            ->error(QStringLiteral("DravoMirelApi: cannot read the root certificate %1: %2")
                        .arg(path, file.errorString()));
        return QString::fromLatin1(kNoRootCertificate);
    }
    const QByteArray text = file.readAll();
    if (text.isEmpty()) {
        Log4Qt::Logger::logger(QStringLiteral("dravo-mirel"))
            ->error(QStringLiteral("DravoMirelApi: the root certificate %1 is empty").arg(path));
        return QString::fromLatin1(kNoRootCertificate);
    }
    return QString::fromUtf8(text);
}

// A channel of its own: gRPC shares one connection among the channels to
// the same address by default, and a fresh channel must not inherit the
// attempt that holds up the old one. `connectLimitMs` bounds how long one
// connection attempt may take (gRPC takes the minimum reconnect backoff as
// its minimum connect timeout too); 0 keeps gRPC's twenty seconds.
std::shared_ptr<grpc::Channel> DravoMirelApi::newChannel(int connectLimitMs) const
{
    grpc::ChannelArguments arguments;
    arguments.SetInt(GRPC_ARG_USE_LOCAL_SUBCHANNEL_POOL, 1);
    if (connectLimitMs > 0)
        arguments.SetInt(GRPC_ARG_MIN_RECONNECT_BACKOFF_MS, connectLimitMs);
    return grpc::CreateCustomChannel(m_address, m_credentials, arguments);
}

std::shared_ptr<DravoMirelApi::Stub> DravoMirelApi::callStub() const
{
    std::lock_guard<std::mutex> locker(m_callChannelMutex);
    return m_callStub;
}

// Called once the stream's channel has connected. A calls' channel that is
// still connecting may be held by an attempt that the front-end accepted as
// it went and never answered, for up to gRPC's twenty seconds; one that
// failed fails every call at once until its next attempt succeeds. Either
// way the front-end is back: calls from now on go over a fresh channel, and
// those already under way end on the old one, which they keep alive.
void DravoMirelApi::renewStuckCallChannel()
{
    std::shared_ptr<grpc::Channel> stale;
    std::shared_ptr<Stub> staleStub;
    std::lock_guard<std::mutex> locker(m_callChannelMutex);
    const grpc_connectivity_state state = m_callChannel->GetState(false);
    if (state != GRPC_CHANNEL_CONNECTING && state != GRPC_CHANNEL_TRANSIENT_FAILURE)
        return;
    stale = std::exchange(m_callChannel, newChannel());
    staleStub = std::exchange(m_callStub, mirel::Api::NewStub(m_callChannel));
}

// Lets the stream's channel make its connection attempt (which gRPC ends
// after `connectLimitMs`) and returns the state it reached (READY once
// connected); gives up after twice that, or once the stream is being
// stopped. The deadline and every slice of the wait are on the monotonic
// clock, so that a change of the system time neither stretches nor cuts it.
grpc_connectivity_state DravoMirelApi::waitConnected(grpc::Channel &channel, int connectLimitMs)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(2 * connectLimitMs);
    grpc_connectivity_state state = channel.GetState(true);
    while (state == GRPC_CHANNEL_IDLE || state == GRPC_CHANNEL_CONNECTING) {
        {
            std::lock_guard<std::mutex> locker(m_mutex);
            if (!m_running)
                return state;
        }
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0)
            return state;
        const auto slice = std::min(left, std::chrono::milliseconds(100));
        channel.WaitForStateChange(
            state, gpr_time_add(gpr_now(GPR_CLOCK_MONOTONIC), gpr_time_from_millis(slice.count(), GPR_TIMESPAN)));
        state = channel.GetState(true);
    }
    return state;
}

void DravoMirelApi::init(const QStringList &types)
{
    m_types = types;
    markHandOff(this);
    m_eventsTask = QtConcurrent::run([this] {
        markTakenOver(this);
        runEvents();
    });
}

void DravoMirelApi::waitReconnect(int attempt)
{
    if (attempt >= 2)
        QThread::sleep(1);
}

void DravoMirelApi::runEvents()
{
    mirel::EventsRequest request;
    for (const QString &type : qAsConst(m_types))
        request.add_types(type.toStdString());
    request.set_exclude(false);
    request.set_reconnect(false);

    // The first channel is cut short as well: its first attempt may meet a
    // port that never answers as well as any later one, and the first
    // reconnection, made at once, may still find it counted as connected (a
    // front-end that shuts down ends the stream before the connection), so
    // that it connects again inside the stream's call.
    int connectLimitMs = kStreamConnectLimitMs;
    std::shared_ptr<grpc::Channel> channel = newChannel(connectLimitMs);
    std::unique_ptr<Stub> stub = mirel::Api::NewStub(channel);

    std::unique_lock<std::mutex> locker(m_mutex);
    int attempt = 0;
    while (m_running) {
        // The mutex stays held from the test of m_running, through the pause
        // and the channel replacement, until the new context is recorded, so
        // stopEvents() either cancels that context or clears m_running before
        // the next test: no stream opens unseen.
        waitReconnect(attempt);
        // A channel that lost its connection or failed to connect would
        // fail a stream at once while it waits out its backoff (growing to
        // two minutes) or an attempt already under way. A fresh one makes
        // one new attempt, which the stream waits for without the mutex.
        if (attempt > 0 && channel->GetState(false) != GRPC_CHANNEL_READY) {
            stub.reset();
            channel = newChannel(connectLimitMs);
            stub = mirel::Api::NewStub(channel);
        }
        grpc::ClientContext context;
        m_activeContext = &context;
        locker.unlock();

        // The front-end is there once the stream's channel has connected,
        // and the calls made for the events to come must reach it too.
        const auto connecting = std::chrono::steady_clock::now();
        if (waitConnected(*channel, connectLimitMs) == GRPC_CHANNEL_READY) {
            connectLimitMs = kStreamConnectLimitMs;
            renewStuckCallChannel();
        } else if (std::chrono::steady_clock::now() - connecting >= std::chrono::milliseconds(connectLimitMs / 2)) {
            // The attempt ran out of time: a refused one fails within
            // milliseconds. gRPC ends an attempt at its limit only to within
            // its timers' rounding, at times a fraction of a millisecond
            // early, so the two are told apart at half the limit, far from
            // either.
            connectLimitMs = std::min(2 * connectLimitMs, kStreamConnectLimitMaxMs);
        }
        logRequest(QStringLiteral("events"), request);
        std::unique_ptr<grpc::ClientReader<mirel::Event>> reader = stub->events(&context, request);
        ++attempt;
        mirel::Event event;
        while (reader->Read(&event)) {
            request.set_reconnect(true);
            if (m_logger->isInfoEnabled()) {
                const QString name = QString::fromStdString(event.body().type_url()).remove(kAnyTypeUrlPrefix);
                m_logger->info(QStringLiteral("Получено событие: %1, параметры %2").arg(name, msgToJson(&event)));
            }
            Q_EMIT apiEvent(event);
        }
        const grpc::Status status = reader->Finish();
        event.Clear();
        logReply(QStringLiteral("events"), status, nullptr);

        locker.lock();
        m_activeContext = nullptr;
    }
    locker.unlock();
    stub.reset();
    channel.reset();
    releaseThreadTlsState();
}

void DravoMirelApi::stopEvents()
{
    if (!m_eventsTask.isRunning())
        return;
    {
        std::lock_guard<std::mutex> locker(m_mutex);
        m_logger->info(QStringLiteral("Остановка получения событий"));
        m_running = false;
        if (m_activeContext)
            m_activeContext->TryCancel();
    }
    m_eventsTask.waitForFinished();
    {
        std::lock_guard<std::mutex> locker(m_mutex);
        Q_ASSERT(!m_activeContext);
    }
    m_logger->info(QStringLiteral("Получение событий остановлено"));
}

void DravoMirelApi::sync(const QString &name, const google::protobuf::Message &request,
                         google::protobuf::Message &reply, const Call &call)
{
    // Declared before the context, so released after it: the last reference
    // to a channel that the stream's thread has just replaced must be ours,
    // whose release the thread sanitizer sees pair with that thread's, not
    // the context's inside gRPC's library.
    const std::shared_ptr<Stub> stub = callStub();
    grpc::ClientContext context;
    logRequest(name, request);
    const grpc::Status status = call(stub.get(), &context, request, &reply);
    logReply(name, status, &reply, &request);
}

bool DravoMirelApi::async(const QString &name, const google::protobuf::Message &request,
                          google::protobuf::Message &reply, bool throwOnCancel, const Call &call,
                          Withdrawal *withdrawal)
{
    auto pending = std::make_shared<PendingCall>();
    pending->name = name;
    pending->request.reset(request.New());
    pending->request->CopyFrom(request);
    pending->reply.reset(reply.New());
    pending->call = call;

    if (withdrawal) {
        withdrawal->m_call = pending;
        withdrawal->m_withdrawn = false;
    }
    const Finally forget([withdrawal] {
        if (withdrawal)
            withdrawal->m_call.reset();
    });

    QEventLoop loop;
    pending->loop = &loop;
    // The worker starts from inside the nested loop, after the events queued
    // before this call: its request to quit can only reach a running loop,
    // and nothing is held while those events run, so their handlers may
    // start further dialog calls or stop the stream.
    QMetaObject::invokeMethod(this, [this, pending] { startWorker(pending); }, Qt::QueuedConnection);
    {
        // However the loop is left (an exception from a handler that ran
        // inside it included), the worker must not reach it afterwards, and
        // a call whose caller is gone is not waited for.
        const Finally leave([&pending] {
            std::lock_guard<std::mutex> locker(pending->mutex);
            pending->loop = nullptr;
            pending->abandoned = !pending->finished;
            if (pending->abandoned && pending->context)
                pending->context->TryCancel();
        });
        loop.exec();
    }

    bool finished;
    {
        std::lock_guard<std::mutex> locker(pending->mutex);
        finished = pending->finished;
    }
    bool cancelled;
    bool answered = false;
    if (withdrawal && withdrawal->isWithdrawn()) {
        // Its dialog is gone: an answer that came all the same belongs to
        // nobody, and the caller must not hand it on.
        cancelled = true;
    } else if (finished) {
        cancelled = pending->status.error_code() == grpc::StatusCode::CANCELLED;
        answered = pending->status.ok();
        if (answered)
            reply.CopyFrom(*pending->reply);
    } else {
        // The application is quitting (it ends every running loop). The
        // answer is not waited for (the call was cancelled on leaving the
        // loop): it counts as cancelled and the worker ends on its own.
        cancelled = true;
    }
    if (cancelled && throwOnCancel) {
        m_logger->info(QStringLiteral("Вызов отменен %1").arg(name));
        throw InactivityTimeout(tr::Tr(QStringLiteral("undefined"), QStringLiteral("Вызов отменен")));
    }
    return answered;
}

void DravoMirelApi::Withdrawal::withdraw()
{
    m_withdrawn = true;
    // A context cancelled before its RPC starts cancels the RPC at its start;
    // the worker then ends the call at once, without a word to the front-end.
    if (const std::shared_ptr<PendingCall> call = m_call.lock()) {
        std::lock_guard<std::mutex> locker(call->mutex);
        if (call->context)
            call->context->TryCancel();
    }
}

void DravoMirelApi::startWorker(const std::shared_ptr<PendingCall> &pending)
{
    {
        std::lock_guard<std::mutex> locker(pending->mutex);
        if (pending->abandoned)
            return;
    }
    {
        std::lock_guard<std::mutex> lock(m_pendingMutex);
        m_pendingCalls.push_back(pending);
    }
    markHandOff(pending.get());
    QThreadPool::globalInstance()->start([this, pending] {
        markTakenOver(pending.get());
        runWorker(pending);
    });
}

void DravoMirelApi::runWorker(const std::shared_ptr<PendingCall> &pending)
{
    // Waits out the stream's pause and channel replacement (not its wait
    // for the connection).
    { std::lock_guard<std::mutex> order(m_mutex); }

    pending->stub = callStub();
    logRequest(pending->name, *pending->request);
    pending->status =
        pending->call(pending->stub.get(), pending->context.get(), *pending->request, pending->reply.get());
    logReply(pending->name, pending->status, pending->reply.get(), pending->request.get());
    {
        // Before the TLS state goes and before the client may count the call
        // as done: otherwise the call's state, and with a client already gone
        // the channel itself, would be freed later on this thread, out of
        // order with the client's own clean-up.
        std::lock_guard<std::mutex> lock(m_pendingMutex);
        std::lock_guard<std::mutex> locker(pending->mutex);
        pending->context.reset();
        pending->stub.reset();
    }
    releaseThreadTlsState();
    {
        std::lock_guard<std::mutex> locker(pending->mutex);
        pending->finished = true;
        if (pending->loop)
            QMetaObject::invokeMethod(pending->loop, "quit", Qt::QueuedConnection);
    }
    std::lock_guard<std::mutex> lock(m_pendingMutex);
    m_pendingCalls.erase(std::find(m_pendingCalls.begin(), m_pendingCalls.end(), pending));
    m_pendingDone.notify_all();
}
