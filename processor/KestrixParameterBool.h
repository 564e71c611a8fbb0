#pragma once

#include "engine/ParameterSmoother.h"
#include "processor/KestrixParameterFloat.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <atomic>

/** A switch parameter with one built-in 10 ms smoother and two labels.

    The value is kept as set (0.4 stays 0.4; get and getText read it as off), limited to 0..1.

    Threads: as KestrixParameterFloat: setValue on any thread (atomic store, smoother retarget,
    onChange on that thread); the audio thread reads getValue and steps smoother (the effect
    modules advance their enable smoother directly).
*/
class KestrixParameterBool : public juce::RangedAudioParameter
{
public:
    KestrixParameterBool (const juce::ParameterID& identifier, const juce::String& displayName,
                          bool defaultOn, ParameterChangeCallback onChange,
                          const juce::String& offLabel, const juce::String& onLabel);

    float getValue() const override;
    void setValue (float newValue) override;
    float getDefaultValue() const override;
    int getNumSteps() const override { return 2; }
    bool isDiscrete() const override { return true; }
    bool isBoolean() const override { return true; }
    juce::String getText (float normalisedValue, int maximumLength) const override;
    float getValueForText (const juce::String& text) const override;
    const juce::NormalisableRange<float>& getNormalisableRange() const override { return range; }

    /** On: the stored value is at least 0.5. */
    bool get() const noexcept { return getValue() >= 0.5f; }

    void makeCurrentValueDefault() noexcept;
    void retuneSmoothers (double sampleRate) noexcept;

    const juce::String& getOffLabel() const noexcept { return offLabel; }
    const juce::String& getOnLabel() const noexcept { return onLabel; }

    ParameterSmoother smoother; // follows the reading: 0 or 1

private:
    const juce::NormalisableRange<float> range { 0.0f, 1.0f, 1.0f };
    std::atomic<float> value { 0.0f };
    std::atomic<float> defaultValue { 0.0f };
    const juce::String offLabel, onLabel;
    juce::StringArray onWords, offWords;
    ParameterChangeCallback onChange;
    const juce::String changeName;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (KestrixParameterBool)
};
