/*
 * Keeps a selection from a list of texts as a whole-numbered index and translates it to and from
 * the host's 0..1 scale. An incoming value is clamped, stretched to 0..last and rounded before it
 * is stored; reading divides the index by last again. The host therefore reads back the position
 * of a real choice, which may differ from the number it sent. One range object, built from the
 * size of the list, does all these conversions.
 */
#include "processor/KestrixParameterChoice.h"

#include <cmath>

namespace
{
constexpr int changeNameLength = 50;

float clampNormalised (float x) noexcept
{
    return x < 0.0f ? 0.0f : (x > 1.0f ? 1.0f : x);
}

float clampIndex (float i, float last) noexcept
{
    return i < 0.0f ? 0.0f : (i > last ? last : i);
}

juce::NormalisableRange<float> choiceRange (int numChoices)
{
    // jmax keeps an empty list from giving a last index of -1. With one choice or none, last is 0,
    // and the conversion to 0..1 returns 0 instead of dividing by zero.
    const float last = (float) juce::jmax (0, numChoices - 1);

    // With four choices last is 3, so 0.4 becomes 1.2, snaps to index 1 and reads back as 0.333.
    // In the default rounding mode nearbyint sends exact halves to the even neighbour: 0.5 gives
    // 1.5, then 2.
    juce::NormalisableRange<float> range {
        0.0f, last,
        [] (float, float end, float x) { return clampIndex (end * clampNormalised (x), end); },
        [] (float, float end, float i) { return end > 0.0f ? clampNormalised (i / end) : 0.0f; },
        [] (float, float end, float i) { return std::nearbyint (clampIndex (std::isnan (i) ? 0.0f : i, end)); }
    };

    // Whole steps, for whoever reads the range rather than the step count (slider bindings).
    range.interval = 1.0f;
    return range;
}
} // namespace

KestrixParameterChoice::KestrixParameterChoice (const juce::ParameterID& identifier, const juce::String& displayName,
                                                const juce::StringArray& choiceTexts, float defaultNormalised,
                                                ParameterChangeCallback callback)
    : juce::RangedAudioParameter (identifier, displayName),
      choices (choiceTexts),
      range (choiceRange (choiceTexts.size())),
      onChange (std::move (callback)),
      changeName (displayName.substring (0, changeNameLength))
{
    if (std::isnan (defaultNormalised))
        defaultNormalised = 0.0f;

    const float index = snap (toPlain (clampNormalised (defaultNormalised)));
    value.store (index);
    defaultIndex.store (index);
}

float KestrixParameterChoice::snap (float index) const noexcept
{
    return range.snapToLegalValue (index);
}

float KestrixParameterChoice::toNormalised (float index) const noexcept
{
    return range.convertTo0to1 (index);
}

float KestrixParameterChoice::toPlain (float normalised) const noexcept
{
    return range.convertFrom0to1 (clampNormalised (normalised));
}

float KestrixParameterChoice::getValue() const
{
    return toNormalised (snap (value.load (std::memory_order_relaxed)));
}

void KestrixParameterChoice::setValue (float newValue)
{
    if (std::isnan (newValue))
        return;

    value.exchange (snap (toPlain (clampNormalised (newValue))));

    // The callback gets the value read back after snapping, not newValue.
    if (onChange)
        onChange (changeName, getValue());
}

float KestrixParameterChoice::getDefaultValue() const
{
    return toNormalised (snap (defaultIndex.load (std::memory_order_relaxed)));
}

juce::String KestrixParameterChoice::getText (float normalisedValue, int) const
{
    if (std::isnan (normalisedValue))
        normalisedValue = 0.0f;

    return choices[(int) snap (toPlain (clampNormalised (normalisedValue)))];
}

float KestrixParameterChoice::getValueForText (const juce::String& text) const
{
    // indexOf returns -1 for an unknown text, which snap clamps to index 0.
    return toNormalised (snap ((float) choices.indexOf (text, false)));
}

int KestrixParameterChoice::getIndex() const noexcept
{
    return (int) snap (value.load (std::memory_order_relaxed));
}

void KestrixParameterChoice::makeCurrentValueDefault() noexcept
{
    defaultIndex.store (snap (value.load (std::memory_order_relaxed)));
}
