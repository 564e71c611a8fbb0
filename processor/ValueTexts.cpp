/*
 * Converts parameter values to and from the proportions a host works with and the texts a user
 * sees or types. forUnitType() builds a range and its two text functions from a unit type, while
 * forParameter() does so for the parameters with a wording of their own, whose range is plain
 * 0..1. Some of those texts depend on a companion switch, which is asked each time a text is made
 * or read. Text input goes through readNumber(), so unreadable text counts as 0, and the text
 * functions are written in pairs so that a shown value can be typed back. The division lists are
 * indexed by position, so their order and length are part of the mapping.
 */
#include "processor/ValueTexts.h"

#include "processor/OutsideText.h"
#include "processor/ParameterTable.h"

#include <cmath>
#include <limits>

namespace velk::valuetexts
{
namespace
{
// Cuts toward zero and saturates at the ends of int, since converting a double beyond them is
// undefined. NaN gives 0.
int truncated (double v) noexcept
{
    if (! std::isfinite (v))
        return v > 0 ? std::numeric_limits<int>::max() : (v < 0 ? std::numeric_limits<int>::min() : 0);

    const double t = std::trunc (v);

    if (t >= (double) std::numeric_limits<int>::max())
        return std::numeric_limits<int>::max();
    if (t <= (double) std::numeric_limits<int>::min())
        return std::numeric_limits<int>::min();

    return (int) t;
}

// A whole display unit cut toward zero, forgiving the last bits of a float: 0.53 is stored as
// 0.52999997, which would otherwise show "52%", and a typed "53%" would never read back as 53.
int shownWhole (double v) noexcept
{
    // Large enough to lift 52.999997 to 53, yet small enough that 52.9998 still shows 52. For
    // negative numbers the guard points downward, away from zero, so both signs behave alike.
    constexpr double guard = 1e-4; // of one display unit
    return truncated (v >= 0.0 ? v + guard : v - guard);
}

// Rounds to the given decimals, unlike truncated() and shownWhole(), which cut.
juce::String fixed (double v, int decimals)
{
    return juce::String (v, decimals);
}

// Infinite input is covered too: a typed "inf" ends as 1 and "-inf" as 0.
float clamp01 (double v) noexcept
{
    return (float) juce::jlimit (0.0, 1.0, v);
}

using Remap = juce::NormalisableRange<float>::ValueRemapFunction;

// Every mapping here clamps its input itself, so an out-of-range proportion or value never
// reaches a logarithm or a root; the snap is the plain clamp to the range (interval 0).
float clampTo (float start, float end, float v) noexcept
{
    // NaN would pass both comparisons below unchanged, so it is sent to the start of the range.
    if (std::isnan (v))
        return start;

    // Sorting the ends lets the clamp work for a range given from high to low.
    const float lo = juce::jmin (start, end), hi = juce::jmax (start, end);
    return v < lo ? lo : (v > hi ? hi : v);
}

juce::NormalisableRange<float> linearRange (float s, float e)
{
    return { s, e,
             [] (float start, float end, float x) { x = clampTo (0.0f, 1.0f, x); return start + (end - start) * x; },
             [] (float start, float end, float v)
             {
                 // An empty range has no proportion to compute, and the division below would be by
                 // zero.
                 if (end == start)
                     return 0.0f;
                 return clampTo (0.0f, 1.0f, (v - start) / (end - start));
             },
             clampTo };
}

// Equal steps of the proportion multiply the value by equal factors, so both ends must be above
// zero. From 20 to 20000, a proportion of 0.5 gives about 632, the geometric mean.
juce::NormalisableRange<float> logarithmicRange (float s, float e)
{
    return { s, e,
             [] (float start, float end, float x)
             {
                 x = clampTo (0.0f, 1.0f, x);
                 // The ends are returned as given, because going through log and exp could miss
                 // them by a rounding error.
                 if (x <= 0.0f) return start;
                 if (x >= 1.0f) return end;
                 return (float) std::exp (std::log ((double) start) + (std::log ((double) end) - std::log ((double) start)) * x);
             },
             [] (float start, float end, float v)
             {
                 if (v <= 0.0f || start <= 0.0f || end <= 0.0f || end == start)
                     return 0.0f;
                 return clampTo (0.0f, 1.0f, (float) ((std::log ((double) v) - std::log ((double) start))
                                                      / (std::log ((double) end) - std::log ((double) start))));
             },
             clampTo };
}

juce::NormalisableRange<float> powerRange (float s, float e, double exponent)
{
    const Remap from = [exponent] (float start, float end, float x)
    {
        x = clampTo (0.0f, 1.0f, x);
        return (float) (start + (end - start) * std::pow ((double) x, exponent));
    };
    const Remap to = [exponent] (float start, float end, float v)
    {
        if (end == start)
            return 0.0f;
        // Limited before the root, because a negative base with a fractional exponent gives NaN.
        const double proportion = juce::jlimit (0.0, 1.0, (double) (v - start) / (double) (end - start));
        return (float) std::pow (proportion, 1.0 / exponent);
    };
    return { s, e, from, to, clampTo };
}

// Chooses one of three curves by where the range lies relative to a gain of 1: logarithmic when it
// starts at 1 or more, two-part when it crosses 1, and purely quadratic when it ends at 1 or
// below.
juce::NormalisableRange<float> gainRange (float s, float e)
{
    if (s >= 1.0f)
        return logarithmicRange (s, e);

    // A gain of 1 sits exactly at the middle, with a quadratic curve below and a straight line
    // above. From 0 to 2, a proportion of 0.25 gives 0.25, 0.5 gives 1 and 0.75 gives 1.5. Neither
    // half can divide by zero, since start is below 1 and end above it here.
    if (e > 1.0f)
        return { s, e,
                 [] (float start, float end, float x)
                 {
                     x = clampTo (0.0f, 1.0f, x);
                     if (x <= 0.5f)
                     {
                         const float root = (1.0f - start) * 2.0f * x + start;
                         return root * root;
                     }
                     return (end - 1.0f) * 2.0f * (x - 0.5f) + 1.0f;
                 },
                 [] (float start, float end, float v)
                 {
                     // Negative gains are raised to 0 first, as the root of a negative number is
                     // NaN.
                     if (v <= 1.0f)
                         return clampTo (0.0f, 1.0f, (std::sqrt (juce::jmax (0.0f, v)) - start) * 0.5f / (1.0f - start));
                     return clampTo (0.0f, 1.0f, 0.5f * (v - 1.0f) / (end - 1.0f) + 0.5f);
                 },
                 clampTo };

    // The proportion runs along the root of the gain: from 0 to 1, a proportion of 0.5 gives 0.25.
    return { s, e,
             [] (float start, float end, float x)
             {
                 x = clampTo (0.0f, 1.0f, x);
                 const float root = (end - start) * x + start;
                 return root * root;
             },
             [] (float start, float end, float v)
             {
                 if (end == start)
                     return 0.0f;
                 return clampTo (0.0f, 1.0f, (std::sqrt (juce::jmax (0.0f, v)) - start) / (end - start));
             },
             clampTo };
}

juce::String decibelText (float v, bool zeroIsMinusInfinity)
{
    if (zeroIsMinusInfinity && v == 0.0f)
        return "-inf";

    // The scale stops at -100 dB, which also covers a gain of 0 or less, where the logarithm has
    // no finite value. A gain of 0.5 reads "-6.0 dB".
    const double db = v > 0.0f ? juce::jmax (-100.0, 20.0 * std::log10 ((double) v)) : -100.0;
    return fixed (db, 1) + " dB";
}

float decibelValue (const juce::String& text)
{
    const double n = readNumber (text);
    // -100 dB and below read as silence, matching the floor in decibelText(). Text without a
    // number reads as 0 dB, a gain of 1.
    return n > -100.0 ? (float) std::pow (10.0, n / 20.0) : 0.0f;
}

// The number of decimals follows the size: 1500 gives "1.5kHz", 440.7 gives "440Hz", 5.25 gives
// "5.25Hz" and 0.05 gives "0.050Hz". The upper limit is 999 rather than 1000, so 999.5 already
// shows as "1.0kHz".
juce::String frequencyText (float v)
{
    if (v > 999.0f)
        return fixed (v / 1000.0, 1) + "kHz";
    if (v < 0.1f)
        return fixed (v, 3) + "Hz";
    if (v < 20.0f)
        return fixed (v, 2) + "Hz";
    return juce::String (truncated (v)) + "Hz";
}

float frequencyValue (const juce::String& text)
{
    const double n = readNumber (text);
    // A lower-case "k" anywhere in the text marks thousands, as frequencyText() writes it:
    // "1.5kHz" gives 1500.
    return (float) (text.contains ("k") ? n * 1000.0 : n);
}

// Values within 0.001 of zero show as "off", so a rounding remainder doesn't appear as a signed 0.
juce::String signedPercentText (float v)
{
    if (v > 0.001f)
        return "+" + juce::String (truncated (v));
    if (v < -0.001f)
        return juce::String (truncated (v));
    return "off";
}

// The small push away from zero makes up for the cut in signedPercentText(): without it, a typed
// 35 that comes back from the range as 34.999998 would show "+34". "off" holds no number and gives
// 0.
float signedPercentValue (const juce::String& text)
{
    const double n = readNumber (text);
    if (n > 0.0) return (float) (n + 0.0001);
    if (n < 0.0) return (float) (n - 0.0001);
    return 0.0f;
}

float percentValue (const juce::String& text)
{
    return (float) (readNumber (text) / 100.0);
}

// Index of text in a division list, ignoring case, or -1.
int divisionIndex (const juce::StringArray& list, const juce::String& text)
{
    return list.indexOf (text.trim(), true);
}

// A missing reader and a reader without an answer both count as off.
bool isOn (const SwitchReader& companion)
{
    if (! companion)
        return false;
    const auto state = companion();
    return state.has_value() && *state;
}

// Separates "no switch to ask" from "switch is off", which isOn() can't tell apart. The two rate
// texts that use it stay empty in the first case.
bool exists (const SwitchReader& companion)
{
    return companion && companion().has_value();
}
} // namespace

double readNumber (const juce::String& text)
{
    // The ends of the decibel scale are written "-inf" and "inf"; any other number a host or
    // the user types is read by the reader that can't overflow (a number past a double's range
    // reads as 0, as any text that is no number does).
    const auto start = text.trimStart();

    // Only the beginning is compared, so "-inf dB" is recognised as well.
    if (start.startsWithIgnoreCase ("-inf"))
        return -std::numeric_limits<double>::infinity();

    if (start.startsWithIgnoreCase ("inf") || start.startsWithIgnoreCase ("+inf"))
        return std::numeric_limits<double>::infinity();

    return OutsideText::readNumber (text, 0.0);
}

ValueToText defaultValueToText (const juce::NormalisableRange<float>& range)
{
    // The framework float parameter's rule: as many decimals as the interval needs, at most 7.
    int decimals = 7;

    if (range.interval != 0.0f)
    {
        // A whole-number interval needs no decimals.
        if (juce::approximatelyEqual (std::abs (range.interval - std::floor (range.interval)), 0.0f))
        {
            decimals = 0;
        }
        else
        {
            // The interval is scaled to a whole number and its trailing zeros are dropped, one
            // decimal each. 0.25 becomes 2500000, loses five zeros and leaves 2 decimals. The test
            // on decimals also ends the loop when an interval too small to register gives 0.
            auto v = std::abs (juce::roundToInt (range.interval * std::pow (10, decimals)));

            while ((v % 10) == 0 && decimals > 0)
            {
                --decimals;
                v /= 10;
            }
        }
    }

    return [decimals] (float v, int maximumLength)
    {
        juce::String text (v, decimals);
        // A maximum length of 0 or less means the text isn't cut.
        return maximumLength > 0 ? text.substring (0, maximumLength) : text;
    };
}

TextToValue defaultTextToValue()
{
    return [] (const juce::String& text) { return (float) readNumber (text); };
}

// Values here are in the unit's own scale, not 0..1 throughout. Types 2 to 7 and unlisted types
// use s and e; types 0, 1 and 8 to 11 have fixed ranges and ignore them.
ValueConversion forUnitType (int unitType, float s, float e)
{
    ValueConversion c;

    switch (unitType)
    {
        case 0:
            c.range = linearRange (0.0f, 1.0f);
            c.valueToText = [] (float v, int) { return juce::String (shownWhole (v * 100.0)) + "%"; };
            c.textToValue = percentValue;
            break;

        case 1:
            // A two-sided amount with its centre at 0.5: 0.75 shows "+50%" and 0.25 shows "-50%".
            // The sign is written by hand because the number passed on is the distance from the
            // centre. Reading "-50%" gives -50 / 200 + 0.5 = 0.25.
            c.range = linearRange (0.0f, 1.0f);
            c.valueToText = [] (float v, int)
            {
                if (v > 0.5f) return "+" + juce::String (shownWhole (((double) v - 0.5) * 200.0)) + "%";
                if (v < 0.5f) return "-" + juce::String (shownWhole ((1.0 - 2.0 * v) * 100.0)) + "%";
                return juce::String ("off");
            };
            c.textToValue = [] (const juce::String& text)
            {
                const double n = readNumber (text);
                if (n > 0.0) return (float) (n / 200.0 + 0.5);
                if (n < 0.0) return (float) (0.5 + n / 200.0);
                return 0.5f;
            };
            break;

        case 2:
            // This type can reach a gain of 0, hence the "-inf" text; the next one is logarithmic
            // and shows the -100 dB floor instead.
            c.range = gainRange (s, e);
            c.valueToText = [] (float v, int) { return decibelText (v, true); };
            c.textToValue = decibelValue;
            break;

        case 3:
            c.range = logarithmicRange (s, e);
            c.valueToText = [] (float v, int) { return decibelText (v, false); };
            c.textToValue = decibelValue;
            break;

        case 4:
            c.range = logarithmicRange (s, e);
            c.valueToText = [] (float v, int) { return frequencyText (v); };
            c.textToValue = frequencyValue;
            break;

        case 5:
            // Unlike the logarithmic type above, a power curve may start at 0. With exponent 4,
            // half the travel covers only a sixteenth of the span, which leaves fine control over
            // low frequencies.
            c.range = powerRange (s, e, 4.0);
            c.valueToText = [] (float v, int) { return frequencyText (v); };
            c.textToValue = frequencyValue;
            break;

        case 6:
            c.range = linearRange (s, e);
            c.valueToText = [] (float v, int) { return (v > 0.0f ? "+" : "") + fixed (v, 1); };
            c.textToValue = [] (const juce::String& text) { return (float) readNumber (text); };
            break;

        case 7:
            c.range = powerRange (s, e, 2.0);
            c.valueToText = [] (float v, int) { return fixed (v, 1); };
            c.textToValue = [] (const juce::String& text) { return (float) readNumber (text); };
            break;

        case 8:
            c.range = linearRange (-100.0f, 100.0f);
            c.valueToText = [] (float v, int)
            {
                // The letter replaces the sign, so the left side is negated before it is written:
                // -30 shows "30L".
                if (v > 0.0f) return juce::String (truncated (v)) + "R";
                if (v < 0.0f) return juce::String (truncated (-v)) + "L";
                return juce::String ("Center");
            };
            c.textToValue = [] (const juce::String& text)
            {
                const double n = readNumber (text);
                // An "L" turns the number negative again; "Center" has neither number nor "L" and
                // gives 0.
                return (float) (text.contains ("L") ? -n : n);
            };
            break;

        case 9:
            c.range = linearRange (0.0f, 1.0f);
            c.valueToText = [] (float v, int)
            {
                if (v == 0.0f) return juce::String ("mono");
                if (v == 0.5f) return juce::String ("off");
                if (v == 1.0f) return juce::String ("wide");
                return juce::String (shownWhole (v * 100.0)) + "%";
            };
            c.textToValue = percentValue;
            break;

        case 10:
            c.range = linearRange (-100.0f, 100.0f);
            c.valueToText = [] (float v, int) { return signedPercentText (v); };
            c.textToValue = signedPercentValue;
            break;

        case 11:
            // A linear mapping onto its range, so a set value lands where its text says.
            c.range = linearRange (-200.0f, 0.0f);
            c.valueToText = [] (float v, int) { return signedPercentText (v); };
            c.textToValue = signedPercentValue;
            break;

        default:
            // An unlisted type gets a range but no text functions; both stay empty.
            c.range = linearRange (s, e);
            break;
    }

    return c;
}

const juce::StringArray& lfoDivisions()
{
    // Runs from the shortest to the longest, so forParameter() counts from the end to make a
    // higher value mean a faster LFO. The factor 23 there is the last index and must change with
    // the list.
    static const juce::StringArray list { "1/64", "1/64T", "1/64D", "1/32", "1/32T", "1/32D",
                                          "1/16", "1/16T", "1/16D", "1/8", "1/8T", "1/8D",
                                          "1/4", "1/4T", "1/4D", "1/2", "1/2T", "1/2D",
                                          "1 BAR", "2 BARS", "3 BARS", "4 BARS", "6 BARS", "8 BARS" };
    return list;
}

const juce::StringArray& echoDivisions()
{
    // Runs from long to short with 21 entries. The factors 20 and 0.05 in forParameter() come from
    // that count.
    static const juce::StringArray list { "2 BAR", "1 BAR", "1/2D", "1/1T", "1/2", "1/4D", "1/2T",
                                          "1/4", "1/8D", "1/4T", "1/8", "1/16D", "1/8T", "1/16",
                                          "1/32D", "1/16T", "1/32", "1/64D", "1/32T", "1/64", "1/64T" };
    return list;
}

const juce::StringArray& arpeggiatorDivisions()
{
    // Entry b names the arpeggiator's step length of table entry 23 - b (in 1/96 beat:
    // 1152, 1024, 768, 576, 512, 384, ...), counting four beats to the whole note. Entry 1 is
    // 1024/96 beats (two thirds of 4/1) and entry 4 512/96 beats (two thirds of 2/1).
    static const juce::StringArray list { "2/1D", "4/1T", "2/1", "1/1D", "2/1T", "1/1", "1/2D",
                                          "1/1T", "1/2", "1/4D", "1/2T", "1/4", "1/8D", "1/4T",
                                          "1/8", "1/16D", "1/8T", "1/16", "1/32D", "1/16T", "1/32",
                                          "1/64D", "1/32T", "1/64" };
    return list;
}

// Must name the same parameters as the cases in forParameter(), which returns empty text functions
// for any other index.
bool hasOwnConversion (int parameterIndex) noexcept
{
    switch (parameterIndex)
    {
        case param::LfoRate: case param::DcoLfo: case param::ChorusRate: case param::EchoRate:
        case param::SpringPreDelay: case param::ArpeggiatorRate: case param::BendDco:
        case param::ModDco: case param::ModVcf: case param::Tune:
            return true;
        default:
            return false;
    }
}

// Lists the parameters whose texts in forParameter() consult a switch; -1 means there is none.
int companionSwitch (int parameterIndex) noexcept
{
    switch (parameterIndex)
    {
        case param::LfoRate:         return param::LfoSync;
        case param::DcoLfo:          return param::DcoLfoExtended;
        case param::EchoRate:        return param::EchoSync;
        case param::ArpeggiatorRate: return param::ArpeggiatorSync;
        default:                     return -1;
    }
}

// The companion is copied into the text functions, so they remain usable after this call, and it
// is asked on each use, so the text follows the switch as it changes.
ValueConversion forParameter (int parameterIndex, SwitchReader companion)
{
    ValueConversion c;
    c.range = linearRange (0.0f, 1.0f);

    switch (parameterIndex)
    {
        case param::LfoRate:
            c.valueToText = [companion] (float v, int)
            {
                if (! exists (companion))
                    return juce::String();

                if (isOn (companion))
                    return lfoDivisions()[23 - juce::jlimit (0, 23, truncated (23.0f * v))];

                // The fourth power spreads the slow rates: 0 gives "0.125Hz", 0.5 gives "1.62Hz"
                // and 1 gives "24.0Hz". Decimals shrink as the rate grows.
                const double f = 23.875 * std::pow ((double) v, 4.0) + 0.125;
                return fixed (f, f >= 10.0 ? 1 : (f >= 1.0 ? 2 : 3)) + "Hz";
            };
            // The inverse of the text: a division name while synced, otherwise a frequency.
            c.textToValue = [companion] (const juce::String& text)
            {
                if (isOn (companion))
                {
                    const int index = divisionIndex (lfoDivisions(), text);
                    // The added half aims at the middle of a step, so that rounding can't tip the
                    // cut in the other direction. "1/4" is entry 12 and gives 11.5 / 23 = 0.5;
                    // from there 23 * 0.5 cuts to 11, and 23 - 11 is 12 again. An unknown name is
                    // read as a frequency instead.
                    if (index >= 0)
                        return clamp01 ((23.0 - index + 0.5) / 23.0);
                }

                const double hz = readNumber (text);
                // Rates at or below the minimum are caught first, since a negative base under the
                // fourth root would give NaN.
                return hz <= 0.125 ? 0.0f : clamp01 (std::pow ((hz - 0.125) / 23.875, 0.25));
            };
            break;

        case param::DcoLfo:
            c.valueToText = [companion] (float v, int)
            {
                // The switch widens the full range from 2 to 12 semitones, so 0.5 shows "1.0st" or
                // "6.0st". The inverse must ask the same switch.
                return fixed ((double) v * (isOn (companion) ? 12.0 : 2.0), 1) + "st";
            };
            c.textToValue = [companion] (const juce::String& text)
            {
                return clamp01 (readNumber (text) / (isOn (companion) ? 12.0 : 2.0));
            };
            break;

        case param::ChorusRate:
            c.valueToText = [] (float v, int)
            {
                // Two straight lines meet at 0.5, where the factor is 1: 0 gives "0.10x", 0.75
                // gives "2.50x" and 1 gives "4.00x". The inverse splits at a factor of 1 for the
                // same reason.
                const double factor = v > 0.5f ? ((double) v - 0.5) * 6.0 + 1.0 : 1.8 * v + 0.1;
                return fixed (factor, 2) + "x";
            };
            c.textToValue = [] (const juce::String& text)
            {
                const double n = readNumber (text);
                return clamp01 (n > 1.0 ? (n - 1.0) / 6.0 + 0.5 : (n - 0.1) / 1.8);
            };
            break;

        case param::EchoRate:
            c.valueToText = [companion] (float v, int)
            {
                if (isOn (companion))
                {
                    // The value picks the entry directly: 0 gives "2 BAR" and 1 gives "1/64T".
                    const int index = truncated (20.0f * v);
                    if (index >= 0 && index <= 20)
                        return echoDivisions()[index];
                }

                // In double precision, so the shortest time reads "1ms" and not "0ms".
                const double seconds = 1.0 - 0.999 * v;
                if (seconds < 1.0)
                    return juce::String (shownWhole (1000.0 * seconds)) + "ms";
                return fixed (seconds, 1) + "sec";
            };
            c.textToValue = [companion] (const juce::String& text)
            {
                if (isOn (companion))
                {
                    const int index = divisionIndex (echoDivisions(), text);
                    // An unknown name gives 0.5, the entry "1/8"; it isn't tried as a time, unlike
                    // in the LFO rate.
                    return index >= 0 ? (float) index * 0.05f : 0.5f;
                }

                // Milliseconds, or seconds when the text says so (the text of 1 s reads back).
                double ms = readNumber (text);
                if (text.containsIgnoreCase ("sec"))
                    ms *= 1000.0;
                // Higher values mean shorter times. "1.0sec" becomes 1000 ms and gives 0, while
                // "1ms" gives 1.
                return (float) ((1000.0 - ms) / 999.0);
            };
            break;

        case param::SpringPreDelay:
            c.valueToText = [] (float v, int) { return juce::String (shownWhole (500.0 * v)) + " ms"; };
            c.textToValue = [] (const juce::String& text) { return (float) (readNumber (text) / 500.0); };
            break;

        case param::ArpeggiatorRate:
            c.valueToText = [companion] (float v, int)
            {
                if (! exists (companion))
                    return juce::String();

                if (isOn (companion))
                {
                    const int b = truncated (23.0f * v);
                    // No reversal is needed here, because this list already runs from long to
                    // short. A value outside 0..1 shows the first entry.
                    return arpeggiatorDivisions()[b >= 0 && b < 24 ? b : 0];
                }

                // The rate runs from 1 to 25 Hz on a square curve: 0.5 gives "7.0 Hz", and reading
                // it back takes the root of 6 / 24, again 0.5.
                return fixed (24.0 * v * v + 1.0, 1) + " Hz";
            };
            // The inverse of the text: a division name while synced, otherwise a rate in Hz.
            c.textToValue = [companion] (const juce::String& text)
            {
                if (isOn (companion))
                {
                    const int b = divisionIndex (arpeggiatorDivisions(), text);
                    // As with the LFO rate, the half aims at the middle of a step: "1/4" is entry
                    // 11 and gives 11.5 / 23 = 0.5.
                    if (b >= 0)
                        return clamp01 ((b + 0.5) / 23.0);
                }

                const double hz = readNumber (text);
                return hz <= 1.0 ? 0.0f : clamp01 (std::sqrt ((hz - 1.0) / 24.0));
            };
            break;

        case param::BendDco:
            c.valueToText = [] (float v, int) { return fixed (12.0 * v, 1) + "st"; };
            c.textToValue = [] (const juce::String& text) { return clamp01 (readNumber (text) / 12.0); };
            break;

        case param::ModDco:
            // The centre 0.5 means no shift, and the ends are 12 semitones either way: 0.75 shows
            // "6.0st".
            c.valueToText = [] (float v, int) { return fixed (24.0 * ((double) v - 0.5), 1) + "st"; };
            c.textToValue = [] (const juce::String& text) { return clamp01 (readNumber (text) / 24.0 + 0.5); };
            break;

        case param::ModVcf:
            c.valueToText = [] (float v, int) { return fixed (200.0 * ((double) v - 0.5), 1) + "%"; };
            c.textToValue = [] (const juce::String& text) { return clamp01 (readNumber (text) / 200.0 + 0.5); };
            break;

        case param::Tune:
            c.valueToText = [] (float v, int)
            {
                const float t = 14.0f * v - 7.0f;
                // The exact centre gets its own text without sign or decimals. Elsewhere the scale
                // runs to 7 semitones either way: 0.75 gives "+3.5 st", and (3.5 + 7) / 14 is 0.75
                // again.
                if (t == 0.0f)
                    return juce::String ("0 st");
                return (t > 0.0f ? "+" : "") + fixed (t, 1) + " st";
            };
            c.textToValue = [] (const juce::String& text) { return clamp01 ((readNumber (text) + 7.0) / 14.0); };
            break;

        default:
            c.valueToText = {};
            c.textToValue = {};
            break;
    }

    return c;
}
} // namespace velk::valuetexts
