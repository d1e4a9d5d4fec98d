/*
 * Turns SIGTERM and SIGINT into an orderly application exit. The signal handler only writes the
 * signal number as one byte to a non-blocking pipe, and a socket notifier in the event loop reads
 * it and ends the loop. The exit code is the signal number after setNeedSaveCode(true), otherwise
 * 0.
 */
#include "signalhandler.h"

#include <QCoreApplication>
#include <QSocketNotifier>

#include <csignal>
#include <fcntl.h>
#include <unistd.h>

namespace {

int g_pipe[2] = {-1, -1};
bool g_needSaveCode = false;
bool g_useApplicationExit = true;

extern "C" void onSignal(int signal)
{
    const char code = char(signal);
    // Nothing to do when the pipe is full: a wake-up is already pending.
    [[maybe_unused]] const ssize_t n = ::write(g_pipe[1], &code, 1);
}

} // namespace

void SignalHandler::initSignalHandlers()
{
    // Set up only once; if the pipe cannot be made, the default signal actions stay in place.
    if (g_pipe[0] >= 0)
        return;
    if (::pipe2(g_pipe, O_CLOEXEC | O_NONBLOCK) != 0)
        return;
    auto *notifier = new QSocketNotifier(g_pipe[0], QSocketNotifier::Read, QCoreApplication::instance());
    QObject::connect(notifier, &QSocketNotifier::activated, notifier, [] {
        char code = 0;
        // Every pending byte is drained so one wake-up serves several signals; the last byte read
        // decides the code.
        while (::read(g_pipe[0], &code, 1) == 1) {
        }
        const int exitCode = g_needSaveCode ? int(code) : 0;
        if (g_useApplicationExit)
            QCoreApplication::exit(exitCode);
        else
            QCoreApplication::quit();
    });

    struct sigaction sa = {};
    sa.sa_handler = onSignal;
    sigemptyset(&sa.sa_mask);
    // SA_RESTART resumes system calls that the signal interrupted.
    sa.sa_flags = SA_RESTART;
    ::sigaction(SIGTERM, &sa, nullptr);
    ::sigaction(SIGINT, &sa, nullptr);
}

void SignalHandler::setNeedSaveCode(bool on)
{
    g_needSaveCode = on;
}

void SignalHandler::setUseApplicationExit(bool on)
{
    g_useApplicationExit = on;
}
