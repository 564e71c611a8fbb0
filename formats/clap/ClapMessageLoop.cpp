// The framework's plug-in message thread starts its X11 connection, so it needs the X11 side of
// the GUI module declared.
#define JUCE_GUI_BASICS_INCLUDE_XHEADERS 1

#include "formats/clap/ClapMessageLoop.h"

#include <juce_gui_basics/juce_gui_basics.h>
#include <juce_audio_plugin_client/utility/juce_LinuxMessageThread.h>

#include <algorithm>
#include <cstring>

namespace velk::clap
{
namespace
{
template <typename Extension>
const Extension* hostExtension (const Host& host, const char* id)
{
    return host.getExtension != nullptr ? static_cast<const Extension*> (host.getExtension (&host, id)) : nullptr;
}

const HostPosixFdSupport* fdSupportOf (const Host& host)
{
    auto* fds = hostExtension<HostPosixFdSupport> (host, ids::posixFdSupport);
    return fds != nullptr && fds->registerFd != nullptr && fds->unregisterFd != nullptr ? fds : nullptr;
}

// A pass of the framework's queue handles every descriptor that is ready now; a few passes
// take what the first one posted, without holding the host's main thread for long.
constexpr int maximumPassesPerTick = 16;
} // namespace

ClapMessageLoop::ClapMessageLoop()
    : backgroundThread (std::make_unique<juce::SharedResourcePointer<juce::MessageThread>>())
{
    juce::LinuxEventLoopInternal::registerLinuxEventLoopListener (*this);
}

ClapMessageLoop::~ClapMessageLoop()
{
    juce::LinuxEventLoopInternal::deregisterLinuxEventLoopListener (*this);
    unregisterAll();
    backgroundThread.reset();
}

bool ClapMessageLoop::canDrive (const Host& host)
{
    auto* timers = hostExtension<HostTimerSupport> (host, ids::timerSupport);
    return fdSupportOf (host) != nullptr || (timers != nullptr && timers->registerTimer != nullptr);
}

bool ClapMessageLoop::isAttached() const noexcept
{
    const std::lock_guard<std::mutex> guard (lock);
    return ! hosts.empty();
}

void ClapMessageLoop::attach (const Host& host)
{
    {
        const std::lock_guard<std::mutex> guard (lock);
        hosts.push_back (&host);
        mainThread = std::this_thread::get_id();
    }
    makeThisTheMessageThread();
    refresh();
}

void ClapMessageLoop::detach (const Host& host)
{
    bool last = false;
    {
        const std::lock_guard<std::mutex> guard (lock);
        const auto found = std::find (hosts.begin(), hosts.end(), &host);
        if (found == hosts.end())
            return;
        hosts.erase (found);
        last = hosts.empty();
    }

    // The descriptors registered through this host go back, and to the next host if any.
    if (registeredWith == &host)
        unregisterAll();
    refresh();

    if (last && ! (*backgroundThread)->isRunning())
        (*backgroundThread)->start();
}

void ClapMessageLoop::makeThisTheMessageThread()
{
    auto* messageManager = juce::MessageManager::getInstance();
    if (messageManager->isThisTheMessageThread())
        return;

    if ((*backgroundThread)->isRunning())
        (*backgroundThread)->stop();
    messageManager->setCurrentThreadAsMessageThread();
}

void ClapMessageLoop::onFd (int fd)
{
    makeThisTheMessageThread();
    juce::LinuxEventLoopInternal::invokeEventLoopCallbackForFd (fd);
}

void ClapMessageLoop::dispatchPending()
{
    if (refreshPending.load())
        refresh();

    makeThisTheMessageThread();
    for (int pass = 0; pass < maximumPassesPerTick; ++pass)
        if (! juce::dispatchNextMessageOnSystemQueue (true))
            break;
}

void ClapMessageLoop::fdCallbacksChanged()
{
    const Host* host = nullptr;
    {
        const std::lock_guard<std::mutex> guard (lock);
        if (hosts.empty())
            return;
        if (std::this_thread::get_id() != mainThread)
            host = hosts.front();
    }

    if (host == nullptr)
    {
        refresh();
        return;
    }

    // The host takes registrations on its main thread only: ask it to call back there.
    refreshPending = true;
    if (host->requestCallback != nullptr)
        host->requestCallback (host);
}

void ClapMessageLoop::refresh()
{
    refreshPending = false;

    // The first host that takes descriptors holds them; a host with timers alone drains the
    // loop on its ticks.
    const Host* target = nullptr;
    {
        const std::lock_guard<std::mutex> guard (lock);
        const auto withDescriptors = std::find_if (hosts.begin(), hosts.end(), [] (auto* h) { return fdSupportOf (*h) != nullptr; });
        if (withDescriptors != hosts.end())
            target = *withDescriptors;
        else if (! hosts.empty())
            target = hosts.front();
    }

    if (target != registeredWith)
        unregisterAll();

    if (target == nullptr)
        return;

    registeredWith = target;
    registerCurrentDescriptors();
}

void ClapMessageLoop::registerCurrentDescriptors()
{
    auto* fds = fdSupportOf (*registeredWith);
    if (fds == nullptr)
        return; // the host's timer drives the loop alone

    auto wanted = juce::LinuxEventLoopInternal::getRegisteredFds();
    std::sort (wanted.begin(), wanted.end());

    for (auto fd : registeredFds)
        if (! std::binary_search (wanted.begin(), wanted.end(), fd))
            fds->unregisterFd (registeredWith, fd);

    std::vector<int> kept;
    for (auto fd : wanted)
    {
        const bool known = std::find (registeredFds.begin(), registeredFds.end(), fd) != registeredFds.end();
        if (known || fds->registerFd (registeredWith, fd, posixFdRead | posixFdError))
            kept.push_back (fd);
    }
    registeredFds = std::move (kept);
}

void ClapMessageLoop::unregisterAll()
{
    if (registeredWith != nullptr)
        if (auto* fds = fdSupportOf (*registeredWith))
            for (auto fd : registeredFds)
                fds->unregisterFd (registeredWith, fd);

    registeredFds.clear();
    registeredWith = nullptr;
}
} // namespace velk::clap
