#pragma once

#include <atomic>
#include <mutex>
#include <thread>
#include <vector>

namespace testsupport {

/*
 * Holds a port on 127.0.0.1 the way a dying front-end or a network that
 * drops packets does: every connection is accepted and then never answered
 * (no TLS, no bytes), so a client's connection attempt hangs until its own
 * time limit.
 *
 * stopListening() frees the port for a real front-end while the connections
 * already taken stay open and silent; the destructor closes them.
 */
class SilentListener
{
public:
    explicit SilentListener(int port);
    ~SilentListener();

    bool isListening() const { return m_listening; }
    int connections() const { return m_connections; }
    void stopListening();

private:
    SilentListener(const SilentListener &) = delete;
    SilentListener &operator=(const SilentListener &) = delete;

    void run();

    int m_socket = -1;
    bool m_listening = false;
    std::atomic<bool> m_stop{false};
    std::atomic<int> m_connections{0};
    std::mutex m_mutex;
    std::vector<int> m_accepted; // guarded by m_mutex
    std::thread m_thread;
};

} // namespace testsupport
