/*
 * Translates between the processor's normalised parameters and the plain values a host addresses
 * by id. The constructor builds a fixed table and an id-sorted index over it, so host calls find
 * their parameter by binary search while listener callbacks reach theirs directly by position. A
 * change inside the processor sets bits in that parameter's atomic slot, and pushChanges later
 * takes the bits and turns them into events. Host values travel the other way through apply, which
 * marks the parameter on the current thread so that the listener call it causes is dropped in
 * raise.
 */
#include "formats/clap/ClapParameters.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace velk::clap
{
namespace
{
// The bits combine in one slot, so repeated changes between two pushes merge instead of queueing.
enum PendingBits : std::uint8_t
{
    pendingBegin = 1 << 0,
    pendingValue = 1 << 1,
    pendingEnd = 1 << 2,
};

// The parameter whose host change is being applied on this thread: its own change report is
// the host's value coming back, not a change to tell the host about.
thread_local const juce::AudioProcessorParameter* applyingHostChange = nullptr;

void copyText (const juce::String& text, char* buffer, std::size_t capacity)
{
    if (capacity == 0)
        return;
    const char* utf8 = text.toRawUTF8();
    const std::size_t full = std::strlen (utf8);
    // One byte is kept for the terminator. With capacity 3 and the text "añb" (4 bytes) length
    // starts at 2, which falls inside the ñ, and steps back to 1, giving "a".
    std::size_t length = std::min (full, capacity - 1);
    // Never cut a multi-byte character in half.
    while (length > 0 && length < full && (utf8[length] & 0xc0) == 0x80)
        --length;
    std::memcpy (buffer, utf8, length);
    buffer[length] = '\0';
}
} // namespace

ClapParameters::ClapParameters (juce::AudioProcessor& processorToUse) : processor (processorToUse)
{
    const auto& parameters = processor.getParameters();
    entries.reserve ((size_t) parameters.size());
    for (int i = 0; i < parameters.size(); ++i)
    {
        auto* parameter = parameters[i];
        const int numSteps = parameter->getNumSteps();
        // At least two steps are required because the conversions divide by steps - 1. A parameter
        // reporting the framework's default step count has no real steps and is treated as
        // continuous.
        const bool stepped = (parameter->isDiscrete() || parameter->isBoolean()) && numSteps >= 2
                          && numSteps < juce::AudioProcessor::getDefaultNumParameterSteps();
        entries.push_back ({ idOf (*parameter), i, parameter, stepped ? numSteps : 0 });
    }

    // The index points into entries, so it is built only once the table is complete; adding an
    // entry later could move the table and leave these pointers dangling.
    for (const auto& entry : entries)
        byId.push_back (&entry);
    std::sort (byId.begin(), byId.end(), [] (auto* a, auto* b) { return a->id < b->id; });

    // The slots start at zero. The listener is registered last because its callbacks use both the
    // table and the slots.
    pending = std::make_unique<std::atomic<std::uint8_t>[]> (entries.size());
    processor.addListener (this);
}

ClapParameters::~ClapParameters()
{
    processor.removeListener (this);
}

Id ClapParameters::idOf (const juce::AudioProcessorParameter& parameter)
{
    // The mask clears the sign bit, so a negative hash still gives a positive range id. A
    // parameter without identifier text falls back to its position, which changes if parameters
    // are reordered.
    if (auto* withId = dynamic_cast<const juce::AudioProcessorParameterWithID*> (&parameter))
        return (Id) (withId->paramID.hashCode() & 0x7fffffff);
    return (Id) parameter.getParameterIndex();
}

const ClapParameters::Entry* ClapParameters::find (Id id) const noexcept
{
    // lower_bound gives the first id that is not smaller than the wanted one, so equality still
    // has to be checked.
    const auto found = std::lower_bound (byId.begin(), byId.end(), id, [] (auto* entry, Id wanted) { return entry->id < wanted; });
    return found != byId.end() && (*found)->id == id ? *found : nullptr;
}

double ClapParameters::toClap (const Entry& entry, float normalised) noexcept
{
    if (entry.steps == 0)
        return (double) normalised;
    // With 4 steps, 0.34 becomes 0.34 * 3 = 1.02 and rounds to step 1.
    return std::round ((double) normalised * (entry.steps - 1));
}

float ClapParameters::toNormalised (const Entry& entry, double value) noexcept
{
    // Clamping cannot bring NaN into range, so it is replaced first; infinities also become 0 here
    // instead of the nearest limit.
    if (! std::isfinite (value))
        value = 0.0;
    if (entry.steps == 0)
        return (float) juce::jlimit (0.0, 1.0, value);
    // With 5 steps, 2.6 rounds to 3 and returns 3 / 4 = 0.75; 9 is clamped to 4 and returns 1.
    const double step = juce::jlimit (0.0, (double) (entry.steps - 1), std::round (value));
    return (float) (step / (entry.steps - 1));
}

bool ClapParameters::info (std::uint32_t index, ParamInfo& result) const
{
    if (index >= entries.size())
        return false;

    const auto& entry = entries[index];
    std::memset (&result, 0, sizeof (result));
    result.id = entry.id;
    result.flags = (entry.parameter->isAutomatable() ? paramIsAutomatable : 0u) | (entry.steps > 0 ? paramIsStepped : 0u);
    result.cookie = nullptr;
    copyText (entry.parameter->getName ((int) nameSize - 1), result.name, nameSize);
    result.module[0] = '\0';
    result.minValue = 0.0;
    result.maxValue = entry.steps > 0 ? entry.steps - 1 : 1.0;
    result.defaultValue = toClap (entry, entry.parameter->getDefaultValue());
    return true;
}

bool ClapParameters::value (Id id, double& result) const
{
    const auto* entry = find (id);
    if (entry == nullptr)
        return false;
    result = toClap (*entry, entry->parameter->getValue());
    return true;
}

bool ClapParameters::valueToText (Id id, double value, char* buffer, std::uint32_t capacity) const
{
    const auto* entry = find (id);
    if (entry == nullptr || buffer == nullptr || capacity == 0)
        return false;
    copyText (entry->parameter->getText (toNormalised (*entry, value), (int) capacity - 1), buffer, capacity);
    return true;
}

bool ClapParameters::textToValue (Id id, const char* text, double& result) const
{
    const auto* entry = find (id);
    if (entry == nullptr || text == nullptr)
        return false;
    result = toClap (*entry, entry->parameter->getValueForText (juce::String::fromUTF8 (text)));
    return true;
}

void ClapParameters::apply (const ParamValueEvent& event)
{
    const auto* entry = find (event.paramId);
    if (entry == nullptr)
        return;

    const float normalised = toNormalised (*entry, event.value);
    auto* parameter = entry->parameter;
    // An equal value ends here, so no listener runs for it.
    if (parameter->getValue() == normalised)
        return;

    // setValue alone does not notify listeners, hence the explicit message. Only this parameter is
    // muted: if its callback moves another one, that change is still reported. Restoring the
    // previous marker keeps nested calls correct.
    const auto* previous = std::exchange (applyingHostChange, parameter);
    parameter->setValue (normalised);
    parameter->sendValueChangedMessageToListeners (normalised);
    applyingHostChange = previous;
}

bool ClapParameters::hasPendingChanges() const noexcept
{
    return anyPending.load();
}

void ClapParameters::pushChanges (const OutputEvents& out)
{
    // The flag is cleared before the slots are read, so a change raised during the loop sets it
    // again and is picked up by the next call.
    if (! anyPending.exchange (false) || out.tryPush == nullptr)
        return;

    for (auto& entry : entries)
    {
        const auto bits = pending[(size_t) entry.index].exchange (0);
        if (bits == 0)
            continue;

        std::uint8_t unsent = bits;
        auto pushGesture = [&] (std::uint16_t type, std::uint8_t bit)
        {
            ParamGestureEvent gesture {};
            gesture.header = { sizeof (gesture), 0, coreEventSpace, type, 0 };
            gesture.paramId = entry.id;
            if (out.tryPush (&out, &gesture.header))
                unsent = (std::uint8_t) (unsent & ~bit);
        };

        // Begin, value, end is the order sent, whatever order the bits were raised in. The value
        // is read now, so several changes since the last push become one event with the latest
        // value.
        if ((bits & pendingBegin) != 0)
            pushGesture (eventParamGestureBegin, pendingBegin);

        if ((bits & pendingValue) != 0)
        {
            ParamValueEvent change {};
            change.header = { sizeof (change), 0, coreEventSpace, eventParamValue, 0 };
            change.paramId = entry.id;
            change.noteId = -1;
            change.portIndex = change.channel = change.key = -1;
            change.value = toClap (entry, entry.parameter->getValue());
            if (out.tryPush (&out, &change.header))
                unsent = (std::uint8_t) (unsent & ~pendingValue);
        }

        if ((bits & pendingEnd) != 0)
            pushGesture (eventParamGestureEnd, pendingEnd);

        // Events the host refused go back into the slot, merged with bits raised meanwhile, and
        // are tried again at the next push.
        if (unsent != 0)
        {
            pending[(size_t) entry.index].fetch_or (unsent);
            anyPending = true;
        }
    }
}

void ClapParameters::raise (int index, std::uint8_t bits) noexcept
{
    // A change that arrives while reporting is off is dropped, not postponed.
    if (index < 0 || index >= (int) entries.size() || ! reporting.load())
        return;
    if (applyingHostChange == entries[(size_t) index].parameter)
        return;

    // The slot is written before the flag, so a push that sees the flag also finds the bit.
    pending[(size_t) index].fetch_or (bits);
    anyPending = true;
    if (onChangeFromPlugin)
        onChangeFromPlugin();
}

void ClapParameters::audioProcessorParameterChanged (juce::AudioProcessor*, int index, float)
{
    raise (index, pendingValue);
}

void ClapParameters::audioProcessorParameterChangeGestureBegin (juce::AudioProcessor*, int index)
{
    raise (index, pendingBegin);
}

void ClapParameters::audioProcessorParameterChangeGestureEnd (juce::AudioProcessor*, int index)
{
    raise (index, pendingEnd);
}

void ClapParameters::audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails& details)
{
    if (onProcessorChanged)
        onProcessorChanged (details);
}
} // namespace velk::clap
