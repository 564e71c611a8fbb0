#pragma once

#include <mutex>
#include <utility>

/** A value that more than one thread replaces and reads, such as the state texts the host's
    thread restores and saves while the message thread loads a preset. Every read takes a copy
    and every write a replacement, both under a small lock of the value's own, held only for the
    copy; the audio thread never touches one. It reads and assigns like the value it holds, so
    `text = other` and `juce::String s = text` keep their meaning. */
template <typename Value>
class GuardedValue
{
public:
    GuardedValue() = default;
    GuardedValue (Value initial) : value (std::move (initial)) {}
    GuardedValue (const GuardedValue& other) : value (other.get()) {}

    GuardedValue& operator= (const GuardedValue& other)
    {
        if (this != &other)
            *this = other.get();
        return *this;
    }

    GuardedValue& operator= (Value newValue)
    {
        {
            const std::lock_guard<std::mutex> hold (lock);
            std::swap (value, newValue);
        }
        return *this;   // the old value is freed outside the lock
    }

    Value get() const
    {
        const std::lock_guard<std::mutex> hold (lock);
        return value;
    }

    operator Value() const { return get(); }

    template <typename Other>
    bool operator== (const Other& other) const { return get() == other; }

    template <typename Other>
    bool operator!= (const Other& other) const { return ! (get() == other); }

private:
    mutable std::mutex lock;
    Value value {};
};
