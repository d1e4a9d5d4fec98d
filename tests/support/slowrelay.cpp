/*
 * Relays loopback TCP connections to a target port after a fixed hold, all on one background
 * thread. Each round of run() connects the pairs whose hold has passed and builds a pollfd list in
 * m_pairs order. It then pumps bytes for relaying pairs and records the hold time of held pairs
 * whose client hung up. Last it accepts at most one new connection and erases pairs whose client
 * end was closed. Only that thread touches m_pairs until the destructor has joined it; the give-up
 * times are shared under m_mutex.
 */
#include "slowrelay.h"

#include "loopback.h"

#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>

namespace testsupport {

SlowRelay::SlowRelay(int port, int targetPort, int holdMs)
    : m_targetPort(targetPort)
    , m_hold(holdMs)
{
    m_socket = listenOnLoopback(port);
    m_listening = m_socket >= 0;
    if (m_listening)
        m_thread = std::thread([this] { run(); });
}

SlowRelay::~SlowRelay()
{
    // The thread is joined before m_pairs is read, since nothing else may touch the pairs while it
    // runs.
    m_stop = true;
    if (m_thread.joinable())
        m_thread.join();
    if (m_socket >= 0)
        ::close(m_socket);
    for (const Pair &pair : m_pairs) {
        ::close(pair.client);
        if (pair.target >= 0)
            ::close(pair.target);
    }
}

std::vector<int> SlowRelay::givenUpAfterMs() const
{
    // Returns a copy taken under the lock, so the caller's vector does not change as the relay
    // thread records more.
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_givenUpAfterMs;
}

// Moves what `from` has to `to`; false once either side is done.
bool SlowRelay::pump(int from, int to)
{
    char buffer[16384];
    // A return of 0 is an orderly close by the peer and a negative one an error; both end the
    // pair.
    const ssize_t got = ::recv(from, buffer, sizeof buffer, 0);
    if (got <= 0)
        return false;
    // send may take fewer bytes than offered, so it is repeated from the first unsent byte until
    // all `got` bytes are passed on. MSG_NOSIGNAL makes a write to a closed peer fail with an
    // error instead of raising SIGPIPE.
    for (ssize_t sent = 0; sent < got;) {
        const ssize_t n = ::send(to, buffer + sent, size_t(got - sent), MSG_NOSIGNAL);
        if (n <= 0)
            return false;
        sent += n;
    }
    return true;
}

void SlowRelay::run()
{
    while (!m_stop) {
        const auto now = std::chrono::steady_clock::now();
        for (Pair &pair : m_pairs) {
            // Skips pairs that already relay and pairs whose hold has not yet run out.
            if (pair.target >= 0 || now < pair.acceptedAt + m_hold)
                continue;
            pair.target = ::socket(AF_INET, SOCK_STREAM, 0);
            const sockaddr_in target = loopbackAddress(m_targetPort);
            // If the target refuses, the client is closed and the pair is erased at the end of
            // this round.
            if (::connect(pair.target, reinterpret_cast<const sockaddr *>(&target), sizeof target) != 0) {
                ::close(pair.client);
                pair.client = -1;
            }
        }

        // The listener first, then both ends of every pair that relays, and
        // the client's end of every pair still held: its first bytes wait
        // there unread, so only its hanging up is watched for.
        std::vector<pollfd> entries{{m_socket, POLLIN, 0}};
        for (const Pair &pair : m_pairs) {
            if (pair.client < 0)
                continue;
            if (pair.target >= 0) {
                entries.push_back({pair.client, POLLIN, 0});
                entries.push_back({pair.target, POLLIN, 0});
            } else {
                entries.push_back({pair.client, POLLRDHUP, 0});
            }
        }
        if (::poll(entries.data(), entries.size(), 20) > 0) {
            // Entry 0 is the listener. This loop walks m_pairs in the same order and skips the
            // same pairs as when the entries were built, so each pair reads back its own one or
            // two entries.
            size_t entry = 1;
            for (Pair &pair : m_pairs) {
                if (pair.client < 0)
                    continue;
                if (pair.target < 0) {
                    // POLLHUP and POLLERR are reported whether asked for or not, so they also
                    // count as the client giving up.
                    if (entries[entry++].revents & (POLLRDHUP | POLLHUP | POLLERR)) {
                        const auto held = std::chrono::steady_clock::now() - pair.acceptedAt;
                        {
                            std::lock_guard<std::mutex> lock(m_mutex);
                            m_givenUpAfterMs.push_back(
                                int(std::chrono::duration_cast<std::chrono::milliseconds>(held).count()));
                        }
                        ::close(pair.client);
                        pair.client = -1;
                    }
                    continue;
                }
                const pollfd &client = entries[entry++];
                const pollfd &target = entries[entry++];
                // Short-circuit: if forwarding from the client fails, the target is not read this
                // round and the pair closes anyway.
                const bool open = (!client.revents || pump(pair.client, pair.target))
                                  && (!target.revents || pump(pair.target, pair.client));
                if (!open) {
                    ::close(pair.client);
                    pair.client = -1;
                }
            }
            // Accepting comes after the pair loop so the new pair, which has no entry yet, cannot
            // shift the indexes read above; at most one connection is accepted per round.
            if (entries[0].revents & POLLIN) {
                const int connection = ::accept(m_socket, nullptr, nullptr);
                if (connection >= 0) {
                    m_pairs.push_back({connection, -1, std::chrono::steady_clock::now()});
                    ++m_connections;
                }
            }
        }

        // Pairs that one side has left.
        const auto last = std::remove_if(m_pairs.begin(), m_pairs.end(), [](const Pair &pair) {
            if (pair.client >= 0)
                return false;
            if (pair.target >= 0)
                ::close(pair.target);
            return true;
        });
        m_pairs.erase(last, m_pairs.end());
    }
}

} // namespace testsupport
