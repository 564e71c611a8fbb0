/*
 * Stores a continuous parameter in plain range units and converts to and from the host's 0..1
 * scale at its edges. The public constructors both end in the private one, which fills in missing
 * text functions, stores the default and then runs setValue so that the smoothers get their
 * targets. Each set clamps, converts and snaps the value, stores it, retargets the smoothers and
 * reports the result through onChange. Text goes the same way through the two text functions,
 * which work in plain units.
 */
#include "processor/KestrixParameterFloat.h"

#include <cmath>

namespace
{
constexpr int changeNameLength = 50;
constexpr double smootherRampSeconds = 0.01;

// NaN fails both comparisons and comes back as NaN, so the constructor, setValue and getText test
// for it first.
float clampNormalised (float x) noexcept
{
    return x < 0.0f ? 0.0f : (x > 1.0f ? 1.0f : x);
}
} // namespace

KestrixParameterFloat::KestrixParameterFloat (const juce::ParameterID& identifier, const juce::String& displayName,
                                              float defaultNormalised, ParameterChangeCallback callback,
                                              int unitType, float rangeStart, float rangeEnd)
    : KestrixParameterFloat (identifier, displayName, defaultNormalised,
                             velk::valuetexts::forUnitType (unitType, rangeStart, rangeEnd), std::move (callback))
{
}

KestrixParameterFloat::KestrixParameterFloat (const juce::ParameterID& identifier, const juce::String& displayName,
                                              float defaultNormalised, juce::NormalisableRange<float> givenRange,
                                              velk::ValueToText toText, velk::TextToValue toValue,
                                              ParameterChangeCallback callback)
    : KestrixParameterFloat (identifier, displayName, defaultNormalised,
                             velk::ValueConversion { std::move (givenRange), std::move (toText), std::move (toValue) },
                             std::move (callback))
{
}

KestrixParameterFloat::KestrixParameterFloat (const juce::ParameterID& identifier, const juce::String& displayName,
                                              float defaultNormalised, velk::ValueConversion conversion,
                                              ParameterChangeCallback callback)
    : juce::RangedAudioParameter (identifier, displayName),
      range (std::move (conversion.range)),
      valueToText (std::move (conversion.valueToText)),
      textToValue (std::move (conversion.textToValue)),
      onChange (std::move (callback)),
      changeName (displayName.substring (0, changeNameLength))
{
    // Built from the member range, because conversion.range has already been moved from.
    if (! valueToText)
        valueToText = velk::valuetexts::defaultValueToText (range);
    if (! textToValue)
        textToValue = velk::valuetexts::defaultTextToValue();

    if (std::isnan (defaultNormalised))
        defaultNormalised = 0.0f;

    const float plain = snap (toPlain (clampNormalised (defaultNormalised)));
    value.store (plain);
    defaultValue.store (plain);

    // The value must be stored before this call, since getValue reads it back.
    if (onChange)
        onChange (changeName, getValue());

    // Stores the same value again, but also aims both smoothers at the default and calls onChange
    // a second time.
    setValue (clampNormalised (defaultNormalised));
}

float KestrixParameterFloat::snap (float plain) const noexcept
{
    const float start = range.start, end = range.end;

    if (std::isnan (plain))
        return start;

    // A range may bring its own snapping function, whose result can lie outside start..end, so the
    // limits are applied again afterwards.
    const float snapped = range.snapToLegalValue (plain);
    return snapped < start ? start : (snapped > end ? end : snapped);
}

float KestrixParameterFloat::toNormalised (float plain) const noexcept
{
    return clampNormalised (range.convertTo0to1 (plain));
}

float KestrixParameterFloat::toPlain (float normalised) const noexcept
{
    return range.convertFrom0to1 (clampNormalised (normalised));
}

float KestrixParameterFloat::getValue() const
{
    return toNormalised (snap (value.load (std::memory_order_relaxed)));
}

void KestrixParameterFloat::setValue (float newValue)
{
    // A value that is no number would poison the smoothers and, through them, the audio.
    if (std::isnan (newValue))
        return;

    if (std::isfinite (newValue))
        normalisedSmoother.setTargetValue (newValue);
    else
        normalisedSmoother.setTargetValue (clampNormalised (newValue));

    // On a linear 0..10 range with interval 1, 0.44 becomes 4.4 and snaps to 4: plainSmoother
    // heads for 4, normalisedSmoother for 0.44, and onChange reports 0.4.
    const float plain = snap (toPlain (clampNormalised (newValue)));
    value.exchange (plain);
    plainSmoother.setTargetValue (plain);

    if (onChange)
        onChange (changeName, getValue());
}

float KestrixParameterFloat::getDefaultValue() const
{
    // No snap is needed here, because both places that write defaultValue snap first.
    return toNormalised (defaultValue.load (std::memory_order_relaxed));
}

int KestrixParameterFloat::getNumSteps() const
{
    return juce::AudioProcessor::getDefaultNumParameterSteps();
}

juce::String KestrixParameterFloat::getText (float normalisedValue, int maximumLength) const
{
    // NaN shows the text of the current value.
    if (std::isnan (normalisedValue))
        normalisedValue = getValue();

    return valueToText (snap (toPlain (clampNormalised (normalisedValue))), maximumLength);
}

float KestrixParameterFloat::getValueForText (const juce::String& text) const
{
    const float plain = textToValue (text);

    // NaN from textToValue selects the default. Other numbers are limited to the range: 12 on a
    // linear 0..10 range gives 1.0.
    if (std::isnan (plain))
        return getDefaultValue();

    return toNormalised (snap (plain));
}

void KestrixParameterFloat::makeCurrentValueDefault() noexcept
{
    defaultValue.store (snap (value.load (std::memory_order_relaxed)));
}

void KestrixParameterFloat::retuneSmoothers (double sampleRate) noexcept
{
    // Both smoothers count their ramp in samples, 480 at 48 kHz, so they have to be reset whenever
    // the sample rate changes.
    plainSmoother.reset (sampleRate, smootherRampSeconds);
    normalisedSmoother.reset (sampleRate, smootherRampSeconds);
}
