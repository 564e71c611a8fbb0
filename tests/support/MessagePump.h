#pragma once

#include <juce_events/juce_events.h>

#include <functional>

namespace juce
{
// The framework's own one-message step (Linux message loop); the modal loop that wraps it is
// compiled out in the product.
bool dispatchNextMessageOnSystemQueue (bool returnIfNoPendingMessages);
} // namespace juce

namespace velk::test
{
/** Runs the message loop of the calling (message) thread until done() holds or the time is up
    (a guard against hanging, not a measure). Returns done(). */
inline bool pumpMessagesUntil (const std::function<bool()>& done, int timeoutMilliseconds = 20000)
{
    const auto end = juce::Time::getMillisecondCounter() + (juce::uint32) timeoutMilliseconds;

    while (! done())
    {
        if (juce::Time::getMillisecondCounter() > end)
            return false;

        if (! juce::dispatchNextMessageOnSystemQueue (true))
            juce::Thread::sleep (1);
    }

    return true;
}

/** Runs the message loop of the calling thread for the given time. */
inline void pumpMessages (int milliseconds = 50)
{
    pumpMessagesUntil ([] { return false; }, milliseconds);
}
} // namespace velk::test
