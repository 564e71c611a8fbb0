/*
 * Carries a quit signal to the message loop through a pipe kept at file scope, since a plain C
 * handler has no object to reach. The loop watches the read end and runs drain, which calls the
 * stored function. The destructor undoes the set-up in reverse.
 */
#include "standalone/QuitSignals.h"

#include <juce_events/juce_events.h>

#include <csignal>
#include <fcntl.h>
#include <unistd.h>

namespace kestrix
{
namespace
{
int signalPipe[2] = { -1, -1 };
constexpr int quitSignals[] = { SIGINT, SIGTERM, SIGHUP };

extern "C" void writeQuitByte (int)
{
    const int savedErrno = errno;
    const char byte = 'q';
    [[maybe_unused]] const auto written = ::write (signalPipe[1], &byte, 1);
    errno = savedErrno;
}
} // namespace

QuitSignals::QuitSignals (std::function<void()> onQuitRequest)
    : onQuit (std::move (onQuitRequest))
{
    // A second instance stops here with installed false, so its destructor leaves the first one's
    // pipe and handlers alone.
    if (signalPipe[0] >= 0 || ::pipe2 (signalPipe, O_NONBLOCK | O_CLOEXEC) != 0)
        return;

    juce::LinuxEventLoop::registerFdCallback (signalPipe[0], [this] (int) { drain(); });

    struct sigaction action {};
    action.sa_handler = writeQuitByte;
    sigemptyset (&action.sa_mask);
    action.sa_flags = SA_RESTART;

    for (const int signalNumber : quitSignals)
        ::sigaction (signalNumber, &action, nullptr);

    installed = true;
}

QuitSignals::~QuitSignals()
{
    if (! installed)
        return;

    struct sigaction action {};
    action.sa_handler = SIG_DFL;
    sigemptyset (&action.sa_mask);

    // Handlers go before the pipe closes, so a later signal cannot write to a closed descriptor.
    for (const int signalNumber : quitSignals)
        ::sigaction (signalNumber, &action, nullptr);

    juce::LinuxEventLoop::unregisterFdCallback (signalPipe[0]);
    ::close (signalPipe[0]);
    ::close (signalPipe[1]);
    signalPipe[0] = signalPipe[1] = -1;
}

void QuitSignals::drain()
{
    char bytes[16];
    bool requested = false;

    // Emptying the pipe merges pending signals: three waiting bytes give one call.
    while (::read (signalPipe[0], bytes, sizeof (bytes)) > 0)
        requested = true;

    if (requested && onQuit != nullptr)
        onQuit();
}
} // namespace kestrix
