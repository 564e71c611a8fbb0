#pragma once

#include <functional>

namespace kestrix
{
/** Turns SIGINT, SIGTERM and SIGHUP into a call on the message thread, so a Ctrl-C or a
    "kill" quits the program the way its close button does, saving the state first.

    The handler only writes one byte to a pipe (all a signal handler may safely do); the
    message thread's event loop reads the pipe and calls `onQuitRequest`. Install after the
    framework's message manager exists (it sets its own Ctrl-C handler, which this replaces),
    and only once per program. Message thread. */
class QuitSignals
{
public:
    explicit QuitSignals (std::function<void()> onQuitRequest);
    ~QuitSignals();

    /** False when the pipe could not be made: signals then keep their previous handling. */
    bool isInstalled() const noexcept { return installed; }

private:
    void drain();

    std::function<void()> onQuit;
    bool installed = false;

    QuitSignals (const QuitSignals&) = delete;
    QuitSignals& operator= (const QuitSignals&) = delete;
};
} // namespace kestrix
