#pragma once
// What the client's tests share: a sandboxed core whose configuration
// points the client at a scripted front-end over TLS, the captured log, and
// a watchdog that turns a lock-up of the main thread into a failure.

#include <corefixture.h>
#include <logcapture.h>
#include <testcertificates.h>
#include <testfrontend.h>
#include <wait.h>

#include <config.h>
#include <dravomirelapi.h>
#include <singleton.h>

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <thread>

// Failures print texts, not code units.
inline void PrintTo(const QString &text, std::ostream *out)
{
    *out << '"' << text.toStdString() << '"';
}

namespace clienttest {

// Aborts the process when it is still alive after `seconds` (scaled): a
// main thread that locked up cannot fail a test by itself.
class Watchdog
{
public:
    explicit Watchdog(int seconds)
        : m_thread([this, seconds] {
            std::unique_lock<std::mutex> lock(m_mutex);
            if (!m_done.wait_for(lock, testsupport::scaled(std::chrono::seconds(seconds)), [this] { return m_finished; })) {
                std::fprintf(stderr, "watchdog: the test locked up\n");
                std::abort();
            }
        })
    {
    }
    ~Watchdog()
    {
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_finished = true;
        }
        m_done.notify_all();
        m_thread.join();
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_done;
    bool m_finished = false; // guarded by m_mutex
    std::thread m_thread;
};

inline Config *config()
{
    return Singleton<Config>::getInstance();
}

class ClientTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        config()->setValue(QStringLiteral("DravoMirel:address"), frontEnd.address());
        config()->setValue(QStringLiteral("DravoMirel:rootCertificate"),
                           testsupport::TestCertificates::instance().caFile());
    }
    // A failure shows what the client logged, with times: a flake seen once
    // under load is then explained by its own run.
    void TearDown() override
    {
        if (HasFailure())
            std::fprintf(stderr, "--- the log captured since its last clear:\n%s", log.dump().c_str());
    }

    // Lines of the client's log.
    QStringList lines() const { return log.texts(QStringLiteral("dravo-mirel")); }
    QStringList linesStartingWith(const QString &prefix) const
    {
        QStringList result;
        for (const QString &line : lines()) {
            if (line.startsWith(prefix))
                result << line;
        }
        return result;
    }

    Watchdog watchdog{120};
    testsupport::CoreSandbox core;
    testsupport::LogCapture log{Log4Qt::Level::Debug};
    testsupport::TestFrontEnd frontEnd;
};

} // namespace clienttest
