#pragma once
// What the benchmark programs share: the process around them (an
// application object, a quiet call log, one scripted front-end over TLS and
// the client's settings pointing at it) and a report that prints every
// figure as a multiple of its anchor, both measured in the same run.

#include "api.grpc.pb.h"
#include "check.pb.h"
#include "testfrontend.h"

#include <log4qt/logger.h>

#include <benchmark/benchmark.h>

#include <memory>
#include <string>

namespace bench {

// The scripted front-end of this process (lives while run() runs).
testsupport::TestFrontEnd &frontEnd();

// Points the client's settings at the front-end (again after a core
// sandbox has reset the configuration).
void configureClient();

// A stub of its own, on a fresh channel to the front-end with the same
// credentials that the client uses: what a bare caller has.
std::unique_ptr<mirel::Api::Stub> bareStub();

// The level that every logger lets through (Info unless a benchmark says
// otherwise; each benchmark sets the one it needs).
void setLogLevel(Log4Qt::Level level);

// A scanned barcode: the most frequent event of a sale.
mirel::EvAddItem scannedItem();

// The front-end serves one stream at a time: a benchmark that opens one
// first waits until the previous one's stream has gone.
bool waitStreamClosed();

// Lines that reached the log so far (they are formatted, then dropped).
long long logLines();

// Shows the benchmark `subject` as a multiple of the benchmark `anchor`
// (both by their registered names) under `label` in the closing table.
void compare(const std::string &label, const std::string &subject, const std::string &anchor);

// Times one call of a bare stub per iteration, after one that opens the
// connection; the front-end forgets its record every `clearEvery` calls so
// that it does not grow.
template <typename Call>
void timeBareCall(benchmark::State &state, Call call, int clearEvery)
{
    call();
    int calls = 0;
    for (auto _ : state) {
        if (!call().ok()) {
            state.SkipWithError("the call failed");
            break;
        }
        if (++calls % clearEvery == 0)
            frontEnd().clearCalls();
    }
    frontEnd().clearCalls();
}

// The body of every benchmark program's main(): set-up, the registered
// benchmarks, the closing table of ratios.
int run(int argc, char **argv);

} // namespace bench
