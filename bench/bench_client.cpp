// The front-end client against a bare gRPC client of the same front-end:
// a result call (request and answer written to the call log) against the
// stub's own call, and events carried to a handler on the main thread
// against a bare read of the stream.
#include "benchsupport.h"

#include <testfrontend.h>

#include <dravomirelapi.h>

#include "check.pb.h"
#include "misc.pb.h"

#include <QEventLoop>
#include <QTimer>

namespace {

// The front-end keeps every request; it is emptied this often so that a
// long run does not measure a growing list.
constexpr int kClearEvery = 256;
// Events pushed per iteration of the event benchmarks.
constexpr int kBatch = 100;

// Builds one error answer meant for the customer; both result-call benchmarks send this same
// message, so the client and the bare stub are compared on identical input.
mirel::ActionResultRequest actionResultRequest()
{
    mirel::ActionResultRequest request;
    request.set_result(mirel::ERROR);
    request.set_error("Операция недоступна в этом режиме");
    request.set_forcustomer(true);
    return request;
}

// Times DravoMirelApi::actionResult at the given root log level. At Info the call log must add
// exactly two lines per timed call, checked after the loop: 1000 iterations must add 2000 lines.
// At Warn the count is not checked.
void resultCallThroughClient(benchmark::State &state, Log4Qt::Level level)
{
    bench::setLogLevel(level);
    const mirel::ActionResultRequest request = actionResultRequest();
    DravoMirelApi api;
    // The log lines of this untimed call are written before linesBefore is read, so they are not
    // counted.
    api.actionResult(request); // opens the connection
    const long long linesBefore = bench::logLines();
    int calls = 0;
    for (auto _ : state) {
        api.actionResult(request);
        // Clearing happens inside the timed loop, at calls 256, 512 and so on, as timeBareCall
        // does for the bare side.
        if (++calls % kClearEvery == 0)
            bench::frontEnd().clearCalls();
    }
    const long long lines = bench::logLines() - linesBefore;
    // Restored before the check so that a skipped run also leaves Info for the next benchmark.
    bench::setLogLevel(Log4Qt::Level::Info);
    if (level == Log4Qt::Level::Info && lines != 2LL * calls)
        state.SkipWithError("the call log did not write a request and an answer line per call");
    // The next benchmark starts with an empty record on the front-end.
    bench::frontEnd().clearCalls();
}

// The same call through a stub of its own; timeBareCall makes the untimed opening call and clears
// the front-end's record every kClearEvery calls.
void resultCallBare(benchmark::State &state)
{
    const mirel::ActionResultRequest request = actionResultRequest();
    auto stub = bench::bareStub();
    bench::timeBareCall(
        state,
        [&] {
            // A fresh ClientContext per call, since a gRPC context is not reused across calls.
            grpc::ClientContext context;
            mirel::ActionResultReply reply;
            return stub->actionResult(&context, request, &reply);
        },
        kClearEvery);
}

// The front-end pushes kBatch copies of the same event; the caller then waits until all of them
// have arrived.
void pushBatch(const mirel::EvAddItem &body)
{
    for (int i = 0; i < kBatch; ++i)
        bench::frontEnd().pushEvent(body);
}

// Times delivery of kBatch events from the client's stream to a handler on the main thread. The
// handler counts events, and each iteration raises expected by kBatch, so after 3 iterations 300
// events must have arrived.
void eventsThroughClient(benchmark::State &state)
{
    if (!bench::waitStreamClosed()) {
        state.SkipWithError("a stream of an earlier benchmark is still open");
        return;
    }
    const mirel::EvAddItem body = bench::scannedItem();
    // Taking the count before init lets waitStreams tell that this client's stream has opened, not
    // an earlier one.
    const int opened = bench::frontEnd().streamsOpened();
    DravoMirelApi api;
    QObject receiver; // the handler's object, on the main thread
    QEventLoop *loop = nullptr;
    long long received = 0;
    long long expected = 0;
    // With a queued connection the lambda runs from the main thread's event loop, so events are
    // handled only while wait.exec() is running.
    QObject::connect(&api, &DravoMirelApi::apiEvent, &receiver, [&](const mirel::Event &event) {
        benchmark::DoNotOptimize(event.body().value().size());
        // loop is null outside the wait, so an event that arrives late is only counted.
        if (++received == expected && loop)
            loop->quit();
    }, Qt::QueuedConnection);
    api.init({QStringLiteral("EvAddItem")});
    if (!bench::frontEnd().waitStreams(opened + 1)) {
        state.SkipWithError("the client's stream did not open");
        return;
    }

    for (auto _ : state) {
        expected += kBatch;
        QEventLoop wait;
        // Set before the push so that the handler can quit this loop as soon as the last event of
        // the batch is counted.
        loop = &wait;
        // The ten-second timer ends the wait if events stop coming; the count check below then
        // reports the loss instead of hanging.
        QTimer::singleShot(10000, &wait, &QEventLoop::quit);
        pushBatch(body);
        wait.exec();
        loop = nullptr;
        if (received != expected) {
            state.SkipWithError("events were lost");
            break;
        }
    }
    // Reported as items so that the output also shows events per second.
    state.SetItemsProcessed(state.iterations() * kBatch);
}

// Reads the same events straight from a stub's stream, with no hop to the main thread and no
// handler.
void eventsBare(benchmark::State &state)
{
    if (!bench::waitStreamClosed()) {
        state.SkipWithError("a stream of an earlier benchmark is still open");
        return;
    }
    const mirel::EvAddItem body = bench::scannedItem();
    auto stub = bench::bareStub();
    grpc::ClientContext context;
    mirel::EventsRequest request;
    request.add_types("EvAddItem");
    std::unique_ptr<grpc::ClientReader<mirel::Event>> reader = stub->events(&context, request);
    mirel::Event event;

    for (auto _ : state) {
        pushBatch(body);
        for (int i = 0; i < kBatch; ++i) {
            if (!reader->Read(&event)) {
                state.SkipWithError("the stream ended");
                break;
            }
            benchmark::DoNotOptimize(event.body().value().size());
        }
    }
    state.SetItemsProcessed(state.iterations() * kBatch);
    // Cancelling ends the stream so that Finish can return and the front-end sees the stream
    // close, which the next stream benchmark waits for.
    context.TryCancel();
    reader->Finish();
}

void registerAll()
{
    // The two client variants differ only in the log level, which decides whether the call log
    // writes its lines.
    benchmark::RegisterBenchmark("ResultCall/client", resultCallThroughClient, Log4Qt::Level::Info)->UseRealTime();
    benchmark::RegisterBenchmark("ResultCall/client-logoff", resultCallThroughClient, Log4Qt::Level::Warn)
        ->UseRealTime();
    benchmark::RegisterBenchmark("ResultCall/bare", resultCallBare)->UseRealTime();
    benchmark::RegisterBenchmark("Events/client", eventsThroughClient)->UseRealTime();
    benchmark::RegisterBenchmark("Events/bare", eventsBare)->UseRealTime();

    // Only the names are stored here; the ratio is printed once all benchmarks have run.
    bench::compare("result call, call log at info / bare stub", "ResultCall/client", "ResultCall/bare");
    bench::compare("result call, call log off (warn) / bare stub", "ResultCall/client-logoff", "ResultCall/bare");
    bench::compare("100 events to the main thread / bare reads", "Events/client", "Events/bare");
}

} // namespace

int main(int argc, char **argv)
{
    registerAll();
    return bench::run(argc, argv);
}
