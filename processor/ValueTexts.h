#pragma once

#include <juce_core/juce_core.h>

#include <functional>
#include <optional>

// Value <-> text conversions of the float parameters: the framework's unit types (0..11) and
// the product's own conversions of ten parameters. Every function is a plain function object so
// the parameter classes can hold it and tests can call it without a parameter.
//
// Threads: the conversions are pure apart from the companion switch they may consult (read
// through an atomic value), so any thread may call them; the editor, the host and the state
// reader do.
namespace velk
{
// plain value, maximum length (ignored by every conversion here) -> display text
using ValueToText = std::function<juce::String (float, int)>;
// typed text -> plain value (not yet snapped into the range)
using TextToValue = std::function<float (const juce::String&)>;

// Reads the switch that an own conversion consults: empty while that switch does not exist yet
// (during construction), otherwise whether it is on (stored value at least 0.5).
using SwitchReader = std::function<std::optional<bool>()>;

struct ValueConversion
{
    juce::NormalisableRange<float> range;
    ValueToText valueToText; // empty: the framework's default float text
    TextToValue textToValue; // empty: the text read as a number
};

namespace valuetexts
{
// Highest unit type with a mapping of its own; anything else is a plain linear range.
constexpr int lastUnitType = 11;

// Range and texts of a unit type. s and e are the range as the caller gives it; types 0, 1 and
// 9 always run 0..1, types 8 and 10 always -100..100 and type 11 -200..0.
ValueConversion forUnitType (int unitType, float s, float e);

// The framework float parameter's default texts for a range: as many decimals as the range's
// interval needs (at most 7), cut to the maximum length when that is above 0; the parser reads a
// number.
ValueToText defaultValueToText (const juce::NormalisableRange<float>& range);
TextToValue defaultTextToValue();

// The text read as a decimal number: 0 when it does not start with one. "nan" is not a number
// here (so a typed "nan" never reaches a parameter); "inf" and "-inf" read as infinities, which
// the ranges then clamp.
double readNumber (const juce::String& text);

// Parameter index (velk::param) -> whether that parameter has its own conversion.
bool hasOwnConversion (int parameterIndex) noexcept;

// Index of the switch an own conversion consults ("LFO Sync", "DCO LFO Extended", "Echo Sync",
// "Arpeggiator Sync"), or -1 when it consults none.
int companionSwitch (int parameterIndex) noexcept;

// The own conversion of a parameter (range 0..1, plain = normalised). companion is read at each
// conversion; it may be empty for conversions without a companion. Returns empty functions for
// a parameter without an own conversion.
ValueConversion forParameter (int parameterIndex, SwitchReader companion);

// Tempo division lists, by index. The arpeggiator's list names the step lengths of its step
// table (index b reads step table entry 23 - b).
const juce::StringArray& lfoDivisions();
const juce::StringArray& echoDivisions();
const juce::StringArray& arpeggiatorDivisions();
} // namespace valuetexts
} // namespace velk
