#pragma once

#include "engine/ParameterSmoother.h"
#include "processor/ValueTexts.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <atomic>
#include <functional>

// Change callback shared by the product's parameters: (display name cut to 50 characters,
// normalised value after the set).
using ParameterChangeCallback = std::function<void (const juce::String&, float)>;

/** A continuous automatable parameter with two built-in 10 ms smoothers.

    Threads: setValue runs on whatever thread the host or the editor uses (automation thread,
    audio thread, message thread for controls and state loads); it stores the value atomically,
    retargets both smoothers and calls onChange on that thread. The audio thread reads getValue
    and steps plainSmoother and normalisedSmoother itself (the effect modules advance the mix
    smoothers directly). retuneSmoothers runs in the processor's prepare step. Construction and
    makeCurrentValueDefault run on the message thread before audio starts.
*/
class KestrixParameterFloat : public juce::RangedAudioParameter
{
public:
    /** By unit type: the unit type chooses the range mapping and the texts (valuetexts). */
    KestrixParameterFloat (const juce::ParameterID& identifier, const juce::String& displayName,
                           float defaultNormalised, ParameterChangeCallback onChange,
                           int unitType, float rangeStart, float rangeEnd);

    /** By functions: a missing valueToText gives the framework's default float text, a missing
        textToValue reads the text as a number. */
    KestrixParameterFloat (const juce::ParameterID& identifier, const juce::String& displayName,
                           float defaultNormalised, juce::NormalisableRange<float> range,
                           velk::ValueToText valueToText, velk::TextToValue textToValue,
                           ParameterChangeCallback onChange);

    float getValue() const override;
    void setValue (float newValue) override;
    float getDefaultValue() const override;
    int getNumSteps() const override;
    juce::String getText (float normalisedValue, int maximumLength) const override;
    float getValueForText (const juce::String& text) const override;
    bool isMetaParameter() const override { return false; }
    const juce::NormalisableRange<float>& getNormalisableRange() const override { return range; }

    /** Current plain value (range units). */
    float get() const noexcept { return value.load (std::memory_order_relaxed); }

    /** The start-up preset's value becomes the default ("reset to default", the host's default,
        missing state attributes). */
    void makeCurrentValueDefault() noexcept;

    /** Ramp length floor(sampleRate x 10 ms); any running ramp ends at its target. */
    void retuneSmoothers (double sampleRate) noexcept;

    ParameterSmoother plainSmoother;      // follows the plain value
    ParameterSmoother normalisedSmoother; // follows the normalised value given to setValue

private:
    KestrixParameterFloat (const juce::ParameterID&, const juce::String&, float,
                           velk::ValueConversion, ParameterChangeCallback);

    float snap (float plain) const noexcept;
    float toNormalised (float plain) const noexcept;
    float toPlain (float normalised) const noexcept;

    juce::NormalisableRange<float> range;
    std::atomic<float> value { 0.0f };
    std::atomic<float> defaultValue { 0.0f };
    velk::ValueToText valueToText;
    velk::TextToValue textToValue;
    ParameterChangeCallback onChange;
    const juce::String changeName; // the display name cut to 50 characters, made once

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (KestrixParameterFloat)
};
