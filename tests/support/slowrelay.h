#pragma once

#include <atomic>
#include <chrono>
#include <mutex>
#include <thread>
#include <vector>

namespace testsupport {

/*
 * A slow way to a front-end: listens on 127.0.0.1:`port` and relays each
 * connection to 127.0.0.1:`targetPort`, but only `holdMs` after accepting
 * it; until then the client hears nothing, as from a front-end on a loaded
 * machine whose TLS handshake is late. Bytes then go both ways until either
 * side closes. The certificate the client sees is the target's own. A client
 * that closes a connection while it is held has given up on it: the relay
 * records after how long.
 *
 * Everything runs on one thread of its own; the destructor stops it and
 * closes every connection.
 */
class SlowRelay
{
public:
    SlowRelay(int port, int targetPort, int holdMs);
    ~SlowRelay();

    bool isListening() const { return m_listening; }
    // Connections accepted so far.
    int connections() const { return m_connections; }
    // For each connection that the client closed while it was still held,
    // in order: how long the relay had held it, in milliseconds. A client
    // that gives up on a connection attempt after its time limit shows the
    // limit here.
    std::vector<int> givenUpAfterMs() const;

private:
    SlowRelay(const SlowRelay &) = delete;
    SlowRelay &operator=(const SlowRelay &) = delete;

    struct Pair
    {
        int client = -1;
        int target = -1; // -1 while held
        std::chrono::steady_clock::time_point acceptedAt;
    };

    void run();
    bool pump(int from, int to);

    const int m_targetPort;
    const std::chrono::milliseconds m_hold;
    int m_socket = -1;
    bool m_listening = false;
    std::atomic<bool> m_stop{false};
    std::atomic<int> m_connections{0};
    mutable std::mutex m_mutex;
    std::vector<int> m_givenUpAfterMs; // guarded by m_mutex
    std::vector<Pair> m_pairs; // used by m_thread only, then by the destructor
    std::thread m_thread;
};

} // namespace testsupport
