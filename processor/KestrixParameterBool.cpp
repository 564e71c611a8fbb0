#include "processor/KestrixParameterBool.h"

#include "processor/OutsideText.h"

#include <cmath>

namespace
{
constexpr int changeNameLength = 50;
constexpr double smootherRampSeconds = 0.01;
} // namespace

KestrixParameterBool::KestrixParameterBool (const juce::ParameterID& identifier, const juce::String& displayName,
                                            bool defaultOn, ParameterChangeCallback callback,
                                            const juce::String& off, const juce::String& on)
    : juce::RangedAudioParameter (identifier, displayName),
      offLabel (off),
      onLabel (on),
      onChange (std::move (callback)),
      changeName (displayName.substring (0, changeNameLength))
{
    for (auto* word : { "on", "yes", "true", "enable", "enabled" })
        onWords.add (juce::translate (word));
    onWords.add (onLabel);

    for (auto* word : { "off", "no", "false", "disable", "disabled" })
        offWords.add (juce::translate (word));
    offWords.add (offLabel);

    const float initial = defaultOn ? 1.0f : 0.0f;
    value.store (initial);
    defaultValue.store (initial);

    // The smoother rests at the switch's own value from the start: an effect module whose switch
    // is off must not run until the switch is set, whatever the start-up preset did.
    smoother.setCurrentAndTargetValue (initial);
}

float KestrixParameterBool::getValue() const
{
    return value.load (std::memory_order_relaxed);
}

void KestrixParameterBool::setValue (float newValue)
{
    if (std::isnan (newValue))
        return;

    // Kept as set, not rounded, but never outside 0..1, for the state and the text. What the
    // switch drives follows its reading, off or on: an effect at 0.39 is off, not 39 % on.
    const float stored = newValue < 0.0f ? 0.0f : (newValue > 1.0f ? 1.0f : newValue);
    value.exchange (stored);
    smoother.setTargetValue (stored >= 0.5f ? 1.0f : 0.0f);

    if (onChange)
        onChange (changeName, getValue());
}

float KestrixParameterBool::getDefaultValue() const
{
    return defaultValue.load (std::memory_order_relaxed);
}

juce::String KestrixParameterBool::getText (float normalisedValue, int) const
{
    return normalisedValue >= 0.5f ? onLabel : offLabel;
}

float KestrixParameterBool::getValueForText (const juce::String& text) const
{
    const auto lower = text.toLowerCase();

    for (auto& word : onWords)
        if (lower.equalsIgnoreCase (word))
            return 1.0f;

    for (auto& word : offWords)
        if (lower.equalsIgnoreCase (word))
            return 0.0f;

    return velk::OutsideText::readInteger (text, 0) != 0 ? 1.0f : 0.0f;
}

void KestrixParameterBool::makeCurrentValueDefault() noexcept
{
    defaultValue.store (value.load (std::memory_order_relaxed));
}

void KestrixParameterBool::retuneSmoothers (double sampleRate) noexcept
{
    smoother.reset (sampleRate, smootherRampSeconds);
}
