/*
 * Sets up the process that each benchmark program shares and prints the closing table of ratios.
 * run() creates the application object and gives the root logger a single NullAppender that
 * formats and counts each line. It then creates the TLS front-end and points the client settings
 * at it, and runs the registered benchmarks through RatioReporter. The reporter keeps seconds per
 * iteration by benchmark name, and Finalize divides each comparison's subject by its anchor.
 * frontEnd(), bareStub() and configureClient() read g_frontEnd, so they work only while run()
 * holds the front-end.
 */
#include "benchsupport.h"

#include <testcertificates.h>
#include <testfrontend.h>
#include <wait.h>

#include <config.h>
#include <singleton.h>

#include <grpcpp/create_channel.h>
#include <grpcpp/security/credentials.h>

#include <log4cxx/appenderskeleton.h>
#include <log4cxx/logger.h>
#include <log4cxx/patternlayout.h>
#include <log4cxx/spi/loggingevent.h>

#include <QCoreApplication>
#include <QFile>

#include <atomic>
#include <cstdio>
#include <map>
#include <vector>

#include <unistd.h>

namespace bench {

namespace {

// Formats every line as the launcher's default layout does and drops it:
// the cost of the call log without the cost of a terminal or a disk.
class NullAppender : public log4cxx::AppenderSkeleton
{
public:
    // Uses the same pattern as the launcher's default, so each line pays the real formatting cost.
    NullAppender()
    {
        setLayout(std::make_shared<log4cxx::PatternLayout>(LOG4CXX_STR("%d{yyyy-MM-dd HH:mm:ss.SSS} %-5p [%c] %m%n")));
    }
    // Formatting into a local string and counting it stands in for the write. The counters are
    // atomic so that appends from any thread are counted; relaxed order is enough because nothing
    // else is ordered through them.
    void append(const log4cxx::spi::LoggingEventPtr &event, log4cxx::helpers::Pool &pool) override
    {
        log4cxx::LogString text;
        getLayout()->format(text, event, pool);
        lines.fetch_add(1, std::memory_order_relaxed);
        bytes.fetch_add(text.size(), std::memory_order_relaxed);
    }
    void close() override {}
    bool requiresLayout() const override { return true; }

    // Read by logLines(); the client benchmark compares its growth with twice the number of calls.
    std::atomic<long long> lines{0};
    std::atomic<long long> bytes{0};
};

// One row of the closing table: a label, the registered name of the benchmark that is divided, and
// the name of the one it is divided by.
struct Comparison
{
    std::string label;
    std::string subject;
    std::string anchor;
};

testsupport::TestFrontEnd *g_frontEnd = nullptr;
std::shared_ptr<NullAppender> g_appender;
std::vector<Comparison> g_comparisons;

// The console report, and the seconds per iteration of every benchmark
// (the median when repeated) kept for the closing table.
class RatioReporter : public benchmark::ConsoleReporter
{
public:
    // Colours only on a terminal.
    RatioReporter() : ConsoleReporter(isatty(STDOUT_FILENO) ? OO_ColorTabular : OO_Tabular) {}

    // Stores times before passing the runs on to the console output. Errored runs, and aggregates
    // other than the median, are dropped. A plain run is stored only if its name has no entry yet,
    // while a median overwrites: with repetitions of 1.0, 1.2 and 1.1 ms, the first stores 1.0 and
    // the median replaces it with 1.1.
    void ReportRuns(const std::vector<Run> &runs) override
    {
        for (const Run &run : runs) {
            if (run.error_occurred)
                continue;
            const bool median = run.run_type == Run::RT_Aggregate && run.aggregate_name == "median";
            if (run.run_type == Run::RT_Aggregate && !median)
                continue;
            // The adjusted time is in the run's time unit; dividing by that unit's multiplier
            // gives seconds, so 1500 in microseconds becomes 0.0015 s.
            const double seconds = run.GetAdjustedRealTime() / benchmark::GetTimeUnitMultiplier(run.time_unit);
            std::string name = run.run_name.function_name;
            if (median || !m_seconds.count(name))
                m_seconds[name] = seconds;
        }
        ConsoleReporter::ReportRuns(runs);
    }

    // Printed after the console table; a comparison with no stored time on either side is skipped.
    void Finalize() override
    {
        ConsoleReporter::Finalize();
        std::printf("\n");
        for (const Comparison &c : g_comparisons) {
            const auto subject = m_seconds.find(c.subject);
            const auto anchor = m_seconds.find(c.anchor);
            if (subject == m_seconds.end() || anchor == m_seconds.end())
                continue; // filtered out or failed
            std::printf("ratio: %-52s %8.2f   %s / %s\n", c.label.c_str(), subject->second / anchor->second,
                        format(subject->second).c_str(), format(anchor->second).c_str());
        }
        std::fflush(stdout);
    }

private:
    // Milliseconds from 1 ms up and microseconds below: 0.0015 s gives "1.50 ms" and 0.00025 s
    // gives "250.0 us".
    static std::string format(double seconds)
    {
        char text[32];
        if (seconds >= 1e-3)
            std::snprintf(text, sizeof text, "%.2f ms", seconds * 1e3);
        else
            std::snprintf(text, sizeof text, "%.1f us", seconds * 1e6);
        return text;
    }

    std::map<std::string, double> m_seconds;
};

} // namespace

// Dereferences g_frontEnd, which is set only from its creation in run() until the reset after the
// benchmarks.
testsupport::TestFrontEnd &frontEnd()
{
    return *g_frontEnd;
}

void configureClient()
{
    Config *config = Singleton<Config>::getInstance();
    // The address and CA file come from the same front-end and certificate set that bareStub uses,
    // so the client and the bare stub connect alike.
    config->setValue(QStringLiteral("DravoMirel:address"), g_frontEnd->address());
    config->setValue(QStringLiteral("DravoMirel:rootCertificate"), testsupport::TestCertificates::instance().caFile());
}

mirel::EvAddItem scannedItem()
{
    mirel::EvAddItem item;
    item.set_input("4600000000011");
    item.set_source(mirel::InputSource::SCANNER);
    item.set_inputtype(mirel::InputType::TEXT);
    return item;
}

bool waitStreamClosed()
{
    return testsupport::waitUntil([] { return !frontEnd().isStreamOpen(); });
}

std::unique_ptr<mirel::Api::Stub> bareStub()
{
    // The bare channel trusts the same test CA file as the client, which is configured through
    // rootCertificate.
    QFile file(testsupport::TestCertificates::instance().caFile());
    file.open(QIODevice::ReadOnly);
    grpc::SslCredentialsOptions options;
    options.pem_root_certs = file.readAll().toStdString();
    return mirel::Api::NewStub(
        grpc::CreateChannel(g_frontEnd->address().toStdString(), grpc::SslCredentials(options)));
}

void setLogLevel(Log4Qt::Level level)
{
    Log4Qt::Logger::rootLogger()->setLevel(level);
}

long long logLines()
{
    return g_appender->lines.load();
}

void compare(const std::string &label, const std::string &subject, const std::string &anchor)
{
    g_comparisons.push_back({label, subject, anchor});
}

// The order matters. The application object comes first, the appender is in place before any
// logging, and the front-end and client settings exist before the benchmarks run. Unrecognised
// arguments end the program with 2 before anything runs.
int run(int argc, char **argv)
{
    QCoreApplication app(argc, argv);

    g_appender = std::make_shared<NullAppender>();
    log4cxx::LoggerPtr root = log4cxx::Logger::getRootLogger();
    // With the other appenders removed, the null appender is the root logger's only output, so
    // logLines counts every line it passes.
    root->removeAllAppenders();
    root->addAppender(g_appender);
    setLogLevel(Log4Qt::Level::Info);

    auto frontEnd = std::make_unique<testsupport::TestFrontEnd>();
    g_frontEnd = frontEnd.get();
    configureClient();

    // Initialize takes the library's own flags out of argc and argv; anything left is reported
    // below.
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 2;
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();

    // The front-end is destroyed here, while the application object still exists.
    frontEnd.reset();
    g_frontEnd = nullptr;
    // Freed here, not at exit: by then the logging backend is gone.
    root->removeAppender(g_appender);
    g_appender.reset();
    return 0;
}

} // namespace bench
