#pragma once

#include "processor/KestrixParameterFloat.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <atomic>

/** A parameter choosing one of a list of texts; no smoother.

    The stored value is the choice index. Texts are matched exactly (case-sensitive); a text that
    is not one of the choices selects the first choice.

    Threads: setValue on any thread (atomic store, onChange on that thread); getValue anywhere.
*/
class KestrixParameterChoice : public juce::RangedAudioParameter
{
public:
    KestrixParameterChoice (const juce::ParameterID& identifier, const juce::String& displayName,
                            const juce::StringArray& choices, float defaultNormalised,
                            ParameterChangeCallback onChange);

    float getValue() const override;
    void setValue (float newValue) override;
    float getDefaultValue() const override;
    int getNumSteps() const override { return choices.size(); }
    bool isDiscrete() const override { return true; }
    bool isAutomatable() const override { return automatable; }
    juce::String getText (float normalisedValue, int maximumLength) const override;
    float getValueForText (const juce::String& text) const override;
    const juce::NormalisableRange<float>& getNormalisableRange() const override { return range; }

    /** The current choice index, 0..n-1. */
    int getIndex() const noexcept;
    /** The current choice text. */
    juce::String getCurrentChoiceText() const { return choices[getIndex()]; }

    void makeCurrentValueDefault() noexcept;

    const juce::StringArray choices;

private:
    float snap (float index) const noexcept;
    float toNormalised (float index) const noexcept;
    float toPlain (float normalised) const noexcept;

    const juce::NormalisableRange<float> range;
    std::atomic<float> value { 0.0f };
    std::atomic<float> defaultIndex { 0.0f };
    ParameterChangeCallback onChange;
    const juce::String changeName;
    const bool automatable = true;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (KestrixParameterChoice)
};
