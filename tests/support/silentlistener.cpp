/*
 * Accepts loopback connections on a background thread and keeps each one open without reading or
 * writing, counting them. stopListening joins the thread and closes only the listening socket. The
 * destructor closes the accepted ones later.
 */
#include "silentlistener.h"

#include "loopback.h"

#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace testsupport {

SilentListener::SilentListener(int port)
{
    m_socket = listenOnLoopback(port);
    m_listening = m_socket >= 0;
    if (m_listening)
        m_thread = std::thread([this] { run(); });
}

SilentListener::~SilentListener()
{
    stopListening();
    std::lock_guard<std::mutex> lock(m_mutex);
    for (int connection : m_accepted)
        ::close(connection);
}

void SilentListener::stopListening()
{
    m_stop = true;
    if (m_thread.joinable())
        m_thread.join();
    if (m_socket >= 0)
        ::close(m_socket);
    m_socket = -1;
}

void SilentListener::run()
{
    while (!m_stop) {
        pollfd entry{m_socket, POLLIN, 0};
        // The 20 ms poll bound lets the thread see m_stop within about that long, so the join in
        // stopListening returns promptly.
        if (::poll(&entry, 1, 20) <= 0)
            continue;
        const int connection = ::accept(m_socket, nullptr, nullptr);
        if (connection < 0)
            continue;
        std::lock_guard<std::mutex> lock(m_mutex);
        m_accepted.push_back(connection);
        ++m_connections;
    }
}

} // namespace testsupport
