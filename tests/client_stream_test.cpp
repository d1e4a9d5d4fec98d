// The client's channel and event stream against a scripted front-end over
// TLS: hand-over of events to the main thread, reconnection and its timing,
// the `reconnect` flag, stopping, and the trust anchor.

#include "client_fixture.h"

#include <loopback.h>
#include <silentlistener.h>
#include <slowrelay.h>

#include "check.pb.h"
#include "events.pb.h"

#include <QElapsedTimer>
#include <QTemporaryFile>
#include <QThread>
#include <QTimer>


#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <string>
#include <thread>
#include <vector>

namespace {

using clienttest::ClientTest;
using clienttest::config;

// How soon the stream is back once the front-end listens again: about a
// second, with room for a loaded machine, and well below the twenty seconds
// of a connection attempt left hanging. Not scaled in sanitizer builds,
// where that would no longer tell the two apart.
constexpr int kReopenLimitMs = 6000;

// Brings the front-end back on `port`: the stream must be there soon after
// it listens.
void expectStreamBackSoon(int port)
{
    testsupport::TestFrontEnd revived(port);
    QElapsedTimer back;
    back.start();
    EXPECT_TRUE(revived.waitStreams(1, 30000));
    EXPECT_LT(back.elapsed(), kReopenLimitMs);
}

// A client whose pauses between stream attempts the test controls: attempts
// numbered below allowed() pass at once, later ones wait.
class GatedClient : public DravoMirelApi
{
public:
    GatedClient() = default;
    ~GatedClient() override
    {
        // The stream thread calls waitReconnect(): it must have ended
        // before this part of the object goes.
        open();
        stopEvents();
    }

    void allow(int attempts)
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_allowed = attempts;
        m_changed.notify_all();
    }
    void open() { allow(INT_MAX); }
    std::vector<int> attempts() const
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_attempts;
    }
    bool waitAttempts(int count) const
    {
        return testsupport::waitUntil([&] { return int(attempts().size()) >= count; });
    }

    void defaultPause(int attempt) { DravoMirelApi::waitReconnect(attempt); }

protected:
    void waitReconnect(int attempt) override
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        m_attempts.push_back(attempt);
        m_changed.wait(lock, [&] { return attempt < m_allowed; });
        Log4Qt::Logger::logger(QStringLiteral("dravo-mirel"))->info(QStringLiteral("test: pause %1 over").arg(attempt));
    }

private:
    mutable std::mutex m_mutex;
    std::condition_variable m_changed;
    int m_allowed = INT_MAX;      // guarded by m_mutex
    std::vector<int> m_attempts; // guarded by m_mutex
};

// A client that makes its stream attempts one after the other, without the
// pause between them, while `pausing` is false.
class PauseSwitchClient : public DravoMirelApi
{
public:
    ~PauseSwitchClient() override
    {
        // The stream thread calls waitReconnect(): it must have ended
        // before this part of the object goes.
        stopEvents();
    }

    std::atomic<bool> pausing{true};

protected:
    void waitReconnect(int attempt) override
    {
        if (pausing)
            DravoMirelApi::waitReconnect(attempt);
    }
};

// Receives the client's events on the main thread, as the bridge does.
class EventSink : public QObject
{
public:
    explicit EventSink(DravoMirelApi *api)
    {
        connect(api, &DravoMirelApi::apiEvent, this, &EventSink::onApiEvent, Qt::QueuedConnection);
    }
    void onApiEvent(const mirel::Event &event)
    {
        onMainThread = onMainThread && QThread::currentThread() == thread();
        events.push_back(event);
    }

    std::vector<mirel::Event> events;
    bool onMainThread = true;
};

const QString kStopping = QStringLiteral("Остановка получения событий");
const QString kStopped = QStringLiteral("Получение событий остановлено");

TEST_F(ClientTest, EventsReachTheMainThreadInStreamOrder)
{
    DravoMirelApi api;
    EventSink sink(&api);
    api.init({QStringLiteral("EvInit"), QStringLiteral("EvAddItem")});
    ASSERT_TRUE(frontEnd.waitStreams(1));

    mirel::EvAddItem item;
    item.set_input("4601234567890");
    item.set_quantity(2);
    mirel::EvInit init;
    init.set_lang("ru");
    frontEnd.pushEvent(item);
    frontEnd.pushEvent(init);
    ASSERT_TRUE(testsupport::waitUntil([&] { return sink.events.size() == 2; }));

    EXPECT_TRUE(sink.onMainThread);
    mirel::EvAddItem received;
    ASSERT_TRUE(sink.events[0].body().UnpackTo(&received));
    EXPECT_EQ(received.input(), "4601234567890");
    EXPECT_TRUE(sink.events[1].body().Is<mirel::EvInit>());

    const auto requests = frontEnd.calls("events");
    ASSERT_EQ(requests.size(), 1u);
    const auto &request = requests[0].as<mirel::EventsRequest>();
    EXPECT_EQ(std::vector<std::string>(request.types().begin(), request.types().end()),
              (std::vector<std::string>{"EvInit", "EvAddItem"}));
    EXPECT_FALSE(request.exclude());
    EXPECT_FALSE(request.reconnect());

    EXPECT_TRUE(lines().contains(QStringLiteral(
        R"(Вызов events, параметры: {"types":["EvInit","EvAddItem"],"exclude":false,"reconnect":false})")));
    EXPECT_TRUE(lines().contains(QStringLiteral(
        "Получено событие: mirel.EvAddItem, параметры "
        R"({"body":{"@type":"type.googleapis.com/mirel.EvAddItem","input":"4601234567890","source":"KEYBOARD",)"
        R"("itemType":"UNDEFINED","quantity":2,"selectedType":"UNDEFINED","selectedId":0,"rawdata":"",)"
        R"("inputType":"UNSPECIFIED"}})")));
    EXPECT_EQ(log.count(QStringLiteral("Получено событие: mirel.EvInit, параметры "), QStringLiteral("dravo-mirel")), 1);
}

// The flag turns true with the first event of the process and stays so,
// whatever later streams bring; failed streams before it keep it false.
TEST_F(ClientTest, ReconnectFlagFollowsTheFirstEvent)
{
    GatedClient api;
    EventSink sink(&api);
    frontEnd.endStream(grpc::Status(grpc::StatusCode::UNAVAILABLE, "busy")); // stream 1
    frontEnd.endStream(grpc::Status(grpc::StatusCode::INTERNAL, "broken"));  // stream 2
    frontEnd.pushEvent(mirel::EvInit());                                      // stream 3
    frontEnd.endStream();
    frontEnd.endStream(grpc::Status(grpc::StatusCode::UNAVAILABLE, "busy")); // stream 4, no events
    api.init({QStringLiteral("EvInit")});

    ASSERT_TRUE(frontEnd.waitStreams(5));
    std::vector<bool> flags;
    for (const auto &call : frontEnd.calls("events"))
        flags.push_back(call.as<mirel::EventsRequest>().reconnect());
    EXPECT_EQ(flags, (std::vector<bool>{false, false, false, true, true}));
    // One pause before each attempt, numbered from 0 on. A handshake slower
    // than the first attempt's limit (a loaded machine) costs the stream an
    // attempt that the front-end never sees.
    const std::vector<int> attempts = api.attempts();
    ASSERT_GE(attempts.size(), 5u);
    for (size_t i = 0; i < attempts.size(); ++i)
        EXPECT_EQ(attempts[i], int(i));
}

TEST_F(ClientTest, EveryAttemptFailsWhileTheFrontEndIsDown)
{
    frontEnd.stop();
    GatedClient api;
    api.allow(4);
    api.init({QStringLiteral("EvInit")});
    ASSERT_TRUE(api.waitAttempts(5));

    // Attempts 0 to 3 went out; the fifth waits in its pause.
    EXPECT_EQ(api.attempts(), (std::vector<int>{0, 1, 2, 3, 4}));
    EXPECT_EQ(linesStartingWith(QStringLiteral("Вызов events, параметры: ")).size(), 4);
    const QStringList statuses = linesStartingWith(QStringLiteral("Ответ на events"));
    ASSERT_EQ(statuses.size(), 4);
    for (const QString &status : statuses)
        EXPECT_TRUE(status.startsWith(QStringLiteral("Ответ на events, Статус: UNAVAILABLE, Сообщение: "))) << status.toStdString();
}

// Every attempt after a failed one goes over a channel of its own, so
// gRPC's own pause between attempts (grown to several seconds after the
// first twenty) never holds the stream back: it is back soon after the
// front-end.
TEST_F(ClientTest, StreamReopensSoonAfterALongOutage)
{
    std::unique_ptr<testsupport::TestFrontEnd> revived;
    DravoMirelApi api;
    api.init({QStringLiteral("EvInit")});
    ASSERT_TRUE(frontEnd.waitStreams(1));

    // Twenty seconds away: long enough for gRPC's own backoff to have grown
    // to about ten seconds between attempts.
    const int port = frontEnd.port();
    frontEnd.stop();
    QElapsedTimer away;
    away.start();
    testsupport::waitUntil([&] { return away.elapsed() >= 20000; }, 25000);

    // Counted from when the new front-end listens: starting its server alone
    // can take seconds on a loaded machine.
    revived = std::make_unique<testsupport::TestFrontEnd>(port);
    QElapsedTimer back;
    back.start();
    ASSERT_TRUE(revived->waitStreams(1, 10000));
    EXPECT_LT(back.elapsed(), kReopenLimitMs);
}

// gRPC, built without ThreadSanitizer, ends a call that a silent connection
// holds up on one of its own threads and hands the call's strings over
// under locks that ThreadSanitizer cannot see; such a call is left out there.
#if defined(__SANITIZE_THREAD__)
constexpr bool kCallMayHangOnSilence = false;
#else
constexpr bool kCallMayHangOnSilence = true;
#endif

struct OutageRow
{
    const char *name;
    bool silentFirst; // a silent listener holds the port until the stream's attempt hangs on it
    int downMs;       // then how long the port stays closed
};

// However the front-end went away, the stream is back within a few seconds
// of its return, and calls made right after reach the returned front-end
// although a call made during the outage failed (or still hangs).
TEST_F(ClientTest, StreamAndCallsAreBackSoonAfterAShortOutage)
{
    const OutageRow rows[] = {
        {"QuickRestart", false, 100},
        {"RestartAfterThreeSeconds", false, 3000},
        // A front-end that takes connections while it goes, or a network
        // that drops packets: the connection attempt made as the front-end
        // went away hangs, and so does the call made meanwhile.
        {"SilentListenerFirst", true, 0},
    };
    for (const OutageRow &row : rows) {
        SCOPED_TRACE(row.name);
        auto first = std::make_unique<testsupport::TestFrontEnd>();
        const int port = first->port();
        config()->setValue(QStringLiteral("DravoMirel:address"), first->address());
        log.clear();
        DravoMirelApi api;
        api.init({QStringLiteral("EvInit")});
        ASSERT_TRUE(first->waitStreams(1));

        QElapsedTimer away;
        away.start();
        first->stop();
        std::unique_ptr<testsupport::SilentListener> silent;
        if (row.silentFirst) {
            silent = std::make_unique<testsupport::SilentListener>(port);
            ASSERT_TRUE(silent->isListening());
        }
        // From a thread of its own: with the silent listener it hangs until
        // the listener lets go of its connection.
        std::thread outageCall;
        if (!silent || kCallMayHangOnSilence) {
            outageCall = std::thread([&] { api.setProgress(mirel::SetProgressRequest()); });
            ASSERT_TRUE(testsupport::waitUntil(
                [&] { return !linesStartingWith(QStringLiteral("Вызов setProgress")).isEmpty(); }));
        }
        if (silent) {
            // The stream's attempt and the call hang on it. Letting go of the
            // port then, and not after a set time, keeps the stream's next
            // attempt (its limit grown, as after any attempt that ran out of
            // time) off it: a set time would race the attempt's limit and
            // the pause after it.
            const int hanging = outageCall.joinable() ? 2 : 1;
            EXPECT_TRUE(testsupport::waitUntil([&] { return silent->connections() >= hanging; }, 5000));
            silent->stopListening();
        }
        const qint64 closed = away.elapsed();
        testsupport::waitUntil([&] { return away.elapsed() >= closed + row.downMs; }, row.downMs + 5000);

        testsupport::TestFrontEnd revived(port);
        QElapsedTimer back;
        back.start();
        mirel::ChoiceReply yes;
        yes.set_result(true);
        revived.setReply("choice", yes);
        EXPECT_TRUE(revived.waitStreams(1, 30000));
        EXPECT_LT(back.elapsed(), kReopenLimitMs);

        QElapsedTimer calls;
        calls.start();
        api.initComplete();
        mirel::ChoiceReply answer;
        api.choice(mirel::ChoiceRequest(), answer);
        EXPECT_LT(calls.elapsed(), 8000); // not gRPC's twenty seconds
        EXPECT_EQ(revived.calls("initComplete").size(), 1u);
        EXPECT_TRUE(answer.result());
        const QStringList answers = linesStartingWith(QStringLiteral("Ответ на initComplete, Статус: "));
        EXPECT_EQ(answers, QStringList{QStringLiteral(R"(Ответ на initComplete, Статус: OK, Результат: {})")});

        silent.reset();
        if (outageCall.joinable())
            outageCall.join();
    }
}

// A front-end back on a loaded machine, whose TLS handshake is late: every
// connection gets its first byte about three seconds after it was taken,
// longer than the stream's first reconnection attempt may take.
TEST_F(ClientTest, StreamIsBackWhenTheFrontEndHandshakeIsSlow)
{
    auto first = std::make_unique<testsupport::TestFrontEnd>();
    const int port = first->port();
    config()->setValue(QStringLiteral("DravoMirel:address"), first->address());
    DravoMirelApi api;
    api.init({QStringLiteral("EvInit")});
    ASSERT_TRUE(first->waitStreams(1));
    first->stop();

    // The certificate names 127.0.0.1, whatever the port behind the relay.
    testsupport::TestFrontEnd revived;
    testsupport::SlowRelay relay(port, revived.port(), 3000);
    ASSERT_TRUE(relay.isListening());
    EXPECT_TRUE(revived.waitStreams(1, 20000));
    EXPECT_GE(relay.connections(), 2); // the first attempt ran out of time
}

// A slow handshake grows the time one connection attempt may take, and the
// connection it lets through must bring that time back down: otherwise a
// later attempt that a silent port holds up hangs for the grown time, long
// after the front-end is back.
TEST_F(ClientTest, StreamIsBackSoonAfterASilentOutageThatFollowsASlowHandshake)
{
    auto first = std::make_unique<testsupport::TestFrontEnd>();
    const int port = first->port();
    config()->setValue(QStringLiteral("DravoMirel:address"), first->address());
    PauseSwitchClient api;
    api.init({QStringLiteral("EvInit")});
    ASSERT_TRUE(first->waitStreams(1));

    // Five seconds before every handshake: the attempts given two and four
    // seconds run out, the one given eight connects. The relay comes once
    // the first reconnection, made at once, has been refused: that one may
    // go over the first channel, which gRPC may still count as connected,
    // and it would then connect inside the stream's call, where its running
    // out of time goes unseen.
    //
    // A channel that failed tries again on a connection of its own (at once
    // after an attempt that ran out of time, a second or so after a refused
    // one), which the relay holds as well until the stream drops that
    // channel for the next attempt's. Without the pause between attempts the
    // channel goes within milliseconds, far from any attempt given its limit.
    testsupport::TestFrontEnd slow;
    api.pausing = false;
    first->stop();
    ASSERT_TRUE(testsupport::waitUntil(
        [&] { return linesStartingWith(QStringLiteral("Ответ на events")).size() >= 2; }, 5000));
    auto relay = std::make_unique<testsupport::SlowRelay>(port, slow.port(), 5000);
    ASSERT_TRUE(relay->isListening());
    ASSERT_TRUE(slow.waitStreams(1, 30000));
    // What the client gave each attempt, as the relay saw it give up: two
    // seconds, then four; the third, given eight, outlasts the handshake.
    // An attempt whose running out of time goes unseen is given the same
    // limit as the one before, at any speed of the machine.
    std::vector<int> ranOut;
    std::string road;
    for (int held : relay->givenUpAfterMs()) {
        road += std::to_string(held) + " ms, ";
        if (held >= 1000) // half the first limit; a dropped channel's connection ends within milliseconds
            ranOut.push_back(held);
    }
    SCOPED_TRACE("connections given up after " + road + "then one relayed");
    for (size_t i = 1; i < ranOut.size(); ++i) {
        EXPECT_GE(ranOut[i], ranOut[i - 1] * 3 / 2)
            << "the limit did not double after attempt " << i << " ran out of time";
    }
    EXPECT_EQ(ranOut.size(), 2u);

    // The stream fails with the relay, and its next attempt, after a pause
    // of a second, hangs on the silent listener.
    api.pausing = true;
    QElapsedTimer away;
    away.start();
    relay.reset();
    testsupport::SilentListener silent(port);
    ASSERT_TRUE(silent.isListening());
    EXPECT_TRUE(testsupport::waitUntil([&] { return silent.connections() > 0; }, 5000));
    testsupport::waitUntil([&] { return away.elapsed() >= 2000; }, 5000);
    silent.stopListening();

    // Given two seconds, the hanging attempt ends about a second after the
    // front-end is back, and the next one finds it a second later; given
    // the eight seconds of the slow handshake, it would hang six seconds
    // more.
    expectStreamBackSoon(port);
}

// A port that never answers when the stream first connects (a front-end
// going away as the checkout starts, or a network that drops packets): the
// very first attempt is cut short as every later one is, and the stream is
// back soon after the front-end.
TEST_F(ClientTest, StreamIsBackSoonWhenItsFirstAttemptHangs)
{
    const int port = frontEnd.port();
    frontEnd.stop();
    testsupport::SilentListener silent(port);
    ASSERT_TRUE(silent.isListening());
    DravoMirelApi api;
    api.init({QStringLiteral("EvInit")});
    ASSERT_TRUE(testsupport::waitUntil([&] { return silent.connections() > 0; }, 5000));
    silent.stopListening();

    expectStreamBackSoon(port);
}

TEST_F(ClientTest, DefaultPauseComesBeforeTheThirdAttemptOnward)
{
    struct Row
    {
        int attempt;
        bool pauses;
    };
    const Row rows[] = {{0, false}, {1, false}, {2, true}};
    GatedClient api;
    for (const Row &row : rows) {
        SCOPED_TRACE(row.attempt);
        QElapsedTimer timer;
        timer.start();
        api.defaultPause(row.attempt);
        if (row.pauses)
            EXPECT_GE(timer.elapsed(), 1000);
        else
            EXPECT_LT(timer.elapsed(), 500);
    }
}

TEST_F(ClientTest, StopBeforeInitAndASecondStopLogNothing)
{
    DravoMirelApi api;
    log.clear();
    api.stopEvents();
    EXPECT_TRUE(lines().isEmpty());

    api.init({QStringLiteral("EvInit")});
    ASSERT_TRUE(frontEnd.waitStreams(1));
    api.stopEvents();
    api.stopEvents();
    EXPECT_EQ(lines().count(kStopping), 1);
    EXPECT_EQ(lines().count(kStopped), 1);
    EXPECT_EQ(lines().last(), kStopped);
    EXPECT_EQ(linesStartingWith(QStringLiteral("Ответ на events, Статус: CANCELLED, Сообщение: ")).size(), 1);
}

// The stop waits for the pause, then cancels the stream that the pause led
// to; no attempt follows.
TEST_F(ClientTest, StopDuringThePauseCancelsTheNextStream)
{
    GatedClient api;
    api.allow(1);
    frontEnd.endStream();
    api.init({QStringLiteral("EvInit")});
    ASSERT_TRUE(api.waitAttempts(2));

    std::thread opener([&] { api.open(); });
    api.stopEvents();
    opener.join();

    const QStringList all = lines();
    const int pauseOver = all.indexOf(QStringLiteral("test: pause 1 over"));
    ASSERT_GE(pauseOver, 0);
    EXPECT_GT(all.indexOf(kStopping), pauseOver);
    const QStringList after = all.mid(pauseOver);
    EXPECT_EQ(after.filter(QStringLiteral("Вызов events")).size(), 1);
    EXPECT_EQ(after.filter(QStringLiteral("Ответ на events, Статус: CANCELLED")).size(), 1);
    EXPECT_EQ(api.attempts(), (std::vector<int>{0, 1}));
    EXPECT_EQ(all.last(), kStopped);
}

TEST_F(ClientTest, EndOfTheEventLoopStopsTheStreamOnce)
{
    {
        DravoMirelApi api;
        api.init({QStringLiteral("EvInit")});
        ASSERT_TRUE(frontEnd.waitStreams(1));
        QTimer::singleShot(0, QCoreApplication::instance(), &QCoreApplication::quit);
        QCoreApplication::exec();
        EXPECT_EQ(lines().count(kStopping), 1);
        EXPECT_EQ(lines().count(kStopped), 1);
    }
    EXPECT_EQ(lines().count(kStopping), 1);
    EXPECT_EQ(lines().count(kStopped), 1);
}

// The client trusts exactly one root: the built-in one, or the file that
// the setting names. A call through a refused channel fails as UNAVAILABLE
// and never reaches the front-end.
TEST_F(ClientTest, OnlyTheConfiguredRootIsTrusted)
{
    // gRPC takes its default roots from this file the first time it needs
    // them: a client that fell back on them would trust the test server.
    qputenv("GRPC_DEFAULT_SSL_ROOTS_FILE_PATH", testsupport::TestCertificates::instance().caFile().toUtf8());
    QTemporaryFile emptyFile;
    ASSERT_TRUE(emptyFile.open());
    struct Row
    {
        const char *name;
        QString rootFile; // empty: the setting is absent
        bool accepted;
    };
    const Row rows[] = {
        {"TestAuthority", testsupport::TestCertificates::instance().caFile(), true},
        {"OtherAuthority", testsupport::TestCertificates::instance().otherCaFile(), false},
        {"BuiltIn", QString(), false}, // the front-end's real root did not sign the test server
        {"MissingFile", QStringLiteral("/nonexistent/root.pem"), false}, // not the system's roots either
        {"EmptyFile", emptyFile.fileName(), false},                        // nor here
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        config()->clearValues();
        config()->setValue(QStringLiteral("DravoMirel:address"), frontEnd.address());
        if (!row.rootFile.isEmpty())
            config()->setValue(QStringLiteral("DravoMirel:rootCertificate"), row.rootFile);
        frontEnd.clearCalls();
        log.clear();

        DravoMirelApi api;
        api.initComplete();
        EXPECT_EQ(frontEnd.calls("initComplete").size(), row.accepted ? 1u : 0u);
        const QStringList replies = linesStartingWith(QStringLiteral("Ответ на initComplete, Статус: "));
        ASSERT_EQ(replies.size(), 1);
        EXPECT_EQ(replies[0].startsWith(QStringLiteral("Ответ на initComplete, Статус: UNAVAILABLE, Сообщение: ")),
                  !row.accepted);
    }
}

TEST_F(ClientTest, CertificateOfAnotherAuthorityFailsEveryStreamAttempt)
{
    config()->setValue(QStringLiteral("DravoMirel:rootCertificate"),
                       testsupport::TestCertificates::instance().otherCaFile());
    GatedClient api;
    api.allow(3);
    api.init({QStringLiteral("EvInit")});
    ASSERT_TRUE(api.waitAttempts(4));
    EXPECT_EQ(frontEnd.streamsOpened(), 0);
    EXPECT_EQ(linesStartingWith(QStringLiteral("Ответ на events, Статус: UNAVAILABLE, Сообщение: ")).size(), 3);
}

TEST_F(ClientTest, LogsTheTrustedCertificate)
{
    QFile file(testsupport::TestCertificates::instance().caFile());
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    DravoMirelApi api;
    EXPECT_TRUE(lines().contains(QStringLiteral("Используется сертификат:\n") + QString::fromUtf8(file.readAll())));
}

// Whether a socket of another program could listen on 127.0.0.1:`port`:
// asking to share the port as gRPC's servers do (`share`), or plainly, as
// one would that the system had handed the port to as a free one.
bool otherProgramCanListen(int port, bool share)
{
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    const int on = 1;
    if (share) {
        ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
        ::setsockopt(fd, SOL_SOCKET, SO_REUSEPORT, &on, sizeof on);
    }
    const sockaddr_in address = testsupport::loopbackAddress(port);
    const bool listening = ::bind(fd, reinterpret_cast<const sockaddr *>(&address), sizeof address) == 0
                           && ::listen(fd, 1) == 0;
    ::close(fd);
    return listening;
}

// Test programs run side by side, and the tests above take a front-end
// away and bring it back on its port. A server of another program on that
// port would take some of the client's connections (whose certificate
// authority it does not share), and nothing would tell why the client was
// late.
TEST_F(ClientTest, AFrontEndsPortIsItsOwnWhileItIsAway)
{
    const int port = frontEnd.port();
    const int hostPort = frontEnd.hostPort();
    EXPECT_FALSE(otherProgramCanListen(port, true)) << "shared while it listens";

    frontEnd.stop();
    // No connection has used the ports (none lingers in TIME_WAIT): only
    // the front-end's hold keeps a plain listener out.
    EXPECT_FALSE(otherProgramCanListen(port, false)) << "free for others while it is away";
    EXPECT_FALSE(otherProgramCanListen(hostPort, false)) << "host port free for others while it is away";
    // Away means refused, as a closed port is.
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    const sockaddr_in address = testsupport::loopbackAddress(port);
    EXPECT_NE(::connect(fd, reinterpret_cast<const sockaddr *>(&address), sizeof address), 0);
    ::close(fd);

    // Still free for the front-end that comes back; the host port it was
    // not given is nobody's any more.
    testsupport::TestFrontEnd revived(port);
    EXPECT_TRUE(otherProgramCanListen(hostPort, false)) << "old host port still held";
    config()->setValue(QStringLiteral("DravoMirel:address"), revived.address());
    DravoMirelApi api;
    api.init({QStringLiteral("EvInit")});
    EXPECT_TRUE(revived.waitStreams(1));
}

} // namespace
