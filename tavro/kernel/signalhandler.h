#pragma once

/*
 * Ends the event loop cleanly on SIGTERM and SIGINT. The signal handler
 * only writes to a pipe; the loop reads it and quits (or exits, see
 * setUseApplicationExit) from the main thread.
 */
class SignalHandler
{
public:
    // Call once, after the application object exists.
    static void initSignalHandlers();
    // Whether the signal number becomes the exit code.
    static void setNeedSaveCode(bool on);
    // true: the loop ends through QCoreApplication::exit; false: quit().
    static void setUseApplicationExit(bool on);
};
