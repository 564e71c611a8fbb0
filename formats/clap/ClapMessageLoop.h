#pragma once

#include "formats/clap/ClapAbi.h"

#include <juce_events/juce_events.h>
#include <juce_events/native/juce_linux_EventLoopInternal.h>

#include <atomic>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace juce
{
class MessageThread;
}

namespace velk::clap
{
/** The framework's message loop, run by the CLAP host's main thread.

    A plug-in's GUI on Linux lives on the host's main thread. While no host drives the loop, the
    framework runs its messages on a thread of its own; once an instance attaches a host that
    offers file-descriptor or timer support, that thread stops, the host's main thread becomes
    the framework's message thread, and every descriptor the framework watches (its message
    queue, the X display, ...) is registered with the host, so messages, timers and repaints run
    when the host reports the descriptor ready. The descriptors go to the first attached host;
    when it leaves they move to the next one, and with the last one gone the framework's own
    thread takes over again.

    One per process (shared by every instance through juce::SharedResourcePointer). attach,
    detach, refresh and the dispatch calls run on the host's main thread; the framework may
    report changed descriptors from any thread. */
class ClapMessageLoop final : private juce::LinuxEventLoopInternal::Listener
{
public:
    ClapMessageLoop();
    ~ClapMessageLoop() override;

    /** True when the host can drive the loop (it offers descriptor or timer support). */
    static bool canDrive (const Host& host);

    void attach (const Host& host);
    void detach (const Host& host);

    /** The host reports a registered descriptor ready. */
    void onFd (int fd);

    /** Runs whatever the framework has pending, without waiting (a host timer's tick). */
    void dispatchPending();

    /** Brings the host's registrations up to date after the framework changed its descriptors
        on another thread. Main thread (an instance's on_main_thread). */
    void refresh();

    bool isAttached() const noexcept;

private:
    void fdCallbacksChanged() override;
    void makeThisTheMessageThread();
    void unregisterAll();
    void registerCurrentDescriptors();

    std::unique_ptr<juce::SharedResourcePointer<juce::MessageThread>> backgroundThread;

    mutable std::mutex lock;                // guards hosts and mainThread against other threads
    std::vector<const Host*> hosts;         // attached, in order
    const Host* registeredWith = nullptr;
    std::vector<int> registeredFds;
    std::thread::id mainThread;
    std::atomic<bool> refreshPending { false };

    JUCE_DECLARE_NON_COPYABLE (ClapMessageLoop)
};
} // namespace velk::clap
