/*
 * Checks the conversions between parameter values and their display texts, in both directions.
 * Tables of cases run through forUnitType, which works on plain values and also supplies a range,
 * and through forParameter, which works on the 0..1 value and may ask a companion switch which
 * wording applies. Each table row builds its own conversion, so rows do not depend on their order.
 * The last tests hold the division lists and the companion lookup against the step lengths and the
 * parameter table.
 */
#include "processor/ValueTexts.h"

#include "processor/ParameterTable.h"

#include <gtest/gtest.h>

#include <cmath>
#include <optional>
#include <string>

namespace vt = velk::valuetexts;
namespace param = velk::param;

namespace
{
// Rows are filled by position: here the plain value comes before the text, in ParseCase the text
// comes first, following the direction of the conversion.
struct TextCase
{
    int unitType;
    float start, end;
    float plain;
    const char* text;
};

struct ParseCase
{
    int unitType;
    float start, end;
    const char* text;
    float plain;
};

struct MappingCase
{
    int unitType;
    float start, end;
    float normalised;
    float plain;
};

// The state is captured by value, so the reader stays valid after this call. An empty optional
// means the switch cannot be read, which differs from a switch that is off.
velk::SwitchReader switchState (std::optional<bool> state)
{
    return [state] { return state; };
}

constexpr std::optional<bool> missing = std::nullopt;
} // namespace

// Display text of every unit type, at the values where its wording changes.
TEST (ValueTexts, UnitTypeTexts)
{
    // Whole numbers are cut, not rounded: 0.999 shows 99% and 50.7 shows 50Hz. Decibels are 20
    // log10 of the value, so 0.5 shows -6.0. Type 2 shows "-inf" at 0 but holds 1e-9, really -180
    // dB, at -100, while type 3 shows -100 dB even for 0. Type 10 already counts 0.0005 as off.
    const TextCase cases[] = {
        { 0, 0, 1, 0.0f, "0%" },          { 0, 0, 1, 0.5f, "50%" },       { 0, 0, 1, 1.0f, "100%" },
        { 0, 0, 1, 0.999f, "99%" },
        { 0, 0, 1, 0.01f, "1%" },         { 0, 0, 1, 0.53f, "53%" },      // stored just below: 0.0099999998
        { 1, 0, 1, 0.505f, "+1%" },
        { 1, 0, 1, 0.75f, "+50%" },       { 1, 0, 1, 0.25f, "-50%" },     { 1, 0, 1, 0.5f, "off" },
        { 1, 0, 1, 1.0f, "+100%" },       { 1, 0, 1, 0.0f, "-100%" },
        { 2, 0, 2, 0.0f, "-inf" },        { 2, 0, 2, 1.0f, "0.0 dB" },    { 2, 0, 2, 0.5f, "-6.0 dB" },
        { 2, 0, 2, 2.0f, "6.0 dB" },      { 2, 0, 2, 1e-9f, "-100.0 dB" },
        { 3, 0.01f, 1, 0.1f, "-20.0 dB" }, { 3, 0.01f, 1, 0.0f, "-100.0 dB" },
        { 4, 0.01f, 20, 0.05f, "0.050Hz" }, { 4, 0.01f, 20, 0.447f, "0.45Hz" }, { 4, 0.01f, 20, 19.99f, "19.99Hz" },
        { 4, 20, 20000, 50.7f, "50Hz" },  { 4, 20, 20000, 999.0f, "999Hz" }, { 4, 20, 20000, 1500.0f, "1.5kHz" },
        { 5, 20, 20000, 1268.75f, "1.3kHz" },
        { 6, -12, 12, 6.0f, "+6.0" },     { 6, -12, 12, -6.0f, "-6.0" },  { 6, -12, 12, 0.0f, "0.0" },
        { 7, 0, 10, 2.5f, "2.5" },
        { 8, 0, 1, 50.0f, "50R" },        { 8, 0, 1, -50.7f, "50L" },     { 8, 0, 1, 0.0f, "Center" },
        { 9, 0, 1, 0.0f, "mono" },        { 9, 0, 1, 0.5f, "off" },       { 9, 0, 1, 1.0f, "wide" },
        { 9, 0, 1, 0.25f, "25%" },
        { 10, 0, 1, 100.0f, "+100" },     { 10, 0, 1, -100.0f, "-100" },  { 10, 0, 1, 0.0005f, "off" },
        { 10, 0, 1, -37.9f, "-37" },
        { 11, 0, 1, -200.0f, "-200" },    { 11, 0, 1, 0.0f, "off" },
    };

    for (const auto& c : cases)
    {
        const auto conversion = vt::forUnitType (c.unitType, c.start, c.end);
        EXPECT_EQ (conversion.valueToText (c.plain, 0), juce::String (c.text))
            << "unit type " << c.unitType << " at " << c.plain;
    }
}

// Typed text back to a plain value, including texts the display never shows.
TEST (ValueTexts, UnitTypeParsing)
{
    // Reading does not apply the range: "5k" gives 5000 although the range ends at 20. For type 2
    // "-100 dB" must give 0, since the bare formula's 0.00001 would miss the 0.000001 allowed
    // around an expected 0. For type 1 "+50%" is (1 + 0.5) / 2 = 0.75.
    const ParseCase cases[] = {
        { 0, 0, 1, "50%", 0.5f },          { 0, 0, 1, "abc", 0.0f },        { 0, 0, 1, "nan", 0.0f },
        { 1, 0, 1, "+50%", 0.75f },        { 1, 0, 1, "-50%", 0.25f },      { 1, 0, 1, "off", 0.5f },
        { 2, 0, 2, "0 dB", 1.0f },         { 2, 0, 2, "-100 dB", 0.0f },    { 2, 0, 2, "-inf", 0.0f },
        { 2, 0, 2, "6.0206 dB", 2.0f },
        { 3, 0.01f, 1, "-20", 0.1f },
        { 4, 0.01f, 20, "5k", 5000.0f },   { 4, 0.01f, 20, "1.5kHz", 1500.0f }, { 4, 0.01f, 20, "0.45Hz", 0.45f },
        { 5, 20, 20000, "2k", 2000.0f },
        { 6, -12, 12, "-6", -6.0f },
        { 7, 0, 10, "2.5", 2.5f },
        { 8, 0, 1, "50L", -50.0f },        { 8, 0, 1, "50R", 50.0f },       { 8, 0, 1, "Center", 0.0f },
        { 9, 0, 1, "25%", 0.25f },
        { 10, 0, 1, "+50", 50.0001f },     { 10, 0, 1, "-50", -50.0001f },  { 10, 0, 1, "off", 0.0f },
        { 11, 0, 1, "-100", -100.0001f },
    };

    for (const auto& c : cases)
    {
        const auto conversion = vt::forUnitType (c.unitType, c.start, c.end);
        EXPECT_NEAR (conversion.textToValue (c.text), c.plain, std::abs (c.plain) * 1e-4f + 1e-6f)
            << "unit type " << c.unitType << " reading \"" << c.text << "\"";
    }
}

// The range mapping of every unit type at both ends and in the middle, and back.
TEST (ValueTexts, UnitTypeRangeMappings)
{
    // Type 5 fits start + (end - start) x^4, so the middle of 20..20000 is 20 + 19980 / 16 =
    // 1268.75. Types 3 and 4 are logarithmic, with the geometric mean in the middle: sqrt(0.01 *
    // 20) = 0.4472. Type 7 fits x^2, giving 10 * 0.25 = 2.5. Type 2 with an end of 2 is squared up
    // to the middle and linear above it, so 0.75 gives 1.5.
    const MappingCase cases[] = {
        { 0, 5, 9, 0.3f, 0.3f },               // always 0..1, whatever is passed
        { 2, 0, 2, 0.25f, 0.25f },             // ((1 - s) 2x + s)^2 below the middle
        { 2, 0, 2, 0.5f, 1.0f },  { 2, 0, 2, 0.75f, 1.5f }, { 2, 0, 2, 1.0f, 2.0f },
        { 2, 0, 0.5f, 0.5f, 0.0625f },         // ((e - s) x + s)^2 below unity
        { 3, 0.01f, 1, 0.0f, 0.01f }, { 3, 0.01f, 1, 0.5f, 0.1f }, { 3, 0.01f, 1, 1.0f, 1.0f },
        { 4, 0.01f, 20, 0.5f, 0.4472136f }, { 4, 0.01f, 20, 1.0f, 20.0f },
        { 5, 20, 20000, 0.5f, 1268.75f },
        { 6, -12, 12, 0.75f, 6.0f },
        { 7, 0, 10, 0.5f, 2.5f },
        { 8, 0, 1, 0.75f, 50.0f },             // always -100..100
        { 10, 3, 4, 0.0f, -100.0f }, { 10, 3, 4, 0.5f, 0.0f },
        { 11, 0, 1, 0.25f, -150.0f },
        { 42, 2, 4, 0.5f, 3.0f },              // no unit type: linear
    };

    for (const auto& c : cases)
    {
        const auto range = vt::forUnitType (c.unitType, c.start, c.end).range;
        SCOPED_TRACE ("unit type " + std::to_string (c.unitType) + " at " + std::to_string (c.normalised));
        EXPECT_NEAR (range.convertFrom0to1 (c.normalised), c.plain, std::abs (c.plain) * 1e-5f + 1e-6f);
        // The result lies in 0..1 whatever the range, so a fixed tolerance is enough, while the
        // plain values above need a relative one.
        EXPECT_NEAR (range.convertTo0to1 (c.plain), c.normalised, 1e-5f);
    }

    // A logarithmic range never hands a plain value outside its ends (20, not 19.99999).
    EXPECT_EQ (vt::forUnitType (4, 0.01f, 20).range.convertFrom0to1 (1.0f), 20.0f);
    // Compared exactly, because the exponential of a logarithm can land a rounding step beside the
    // end.
    EXPECT_EQ (vt::forUnitType (4, 0.01f, 20).range.convertFrom0to1 (0.0f), 0.01f);
}

// The step of the range sets the decimals: no step gives seven, 0.01 gives two and 1 gives none.
// The second argument is a maximum length, where 0 means no limit and 3 cuts "0.5000000" to "0.5".
TEST (ValueTexts, DefaultFloatTextFollowsTheInterval)
{
    EXPECT_EQ (vt::defaultValueToText ({ 0.0f, 1.0f }) (0.5f, 0), "0.5000000");
    EXPECT_EQ (vt::defaultValueToText ({ 0.0f, 1.0f, 0.01f }) (0.25f, 0), "0.25");
    EXPECT_EQ (vt::defaultValueToText ({ 0.0f, 10.0f, 1.0f }) (3.0f, 0), "3");
    EXPECT_EQ (vt::defaultValueToText ({ 0.0f, 1.0f }) (0.5f, 3), "0.5");
    EXPECT_FLOAT_EQ (vt::defaultTextToValue() ("0.75"), 0.75f);
}

// The ten own conversions: display texts, with the companion switch missing, off and on.
TEST (ValueTexts, OwnConversionTexts)
{
    // The value is the normalised one, not a plain one: these conversions do the scaling
    // themselves.
    struct Case
    {
        int parameter;
        std::optional<bool> companion;
        float value;
        const char* text;
    };

    // The unsynced LFO rate fits 0.125 + 23.875 x^4, so 0.5 gives 1.617, and the unsynced
    // arpeggiator rate fits 1 + 24 x^2, so 0.5 gives 7. The echo time runs backwards as 1 + 999 (1
    // - x) ms, and its 500.5 is cut to "500ms". With the switch missing, the LFO and arpeggiator
    // rates show nothing, while DcoLfo and the echo rate read as if it were off.
    const Case cases[] = {
        { param::LfoRate, missing, 0.5f, "" },
        { param::LfoRate, true, 0.0f, "8 BARS" },   { param::LfoRate, true, 1.0f, "1/64" },
        { param::LfoRate, true, 0.5f, "1/4" },
        { param::LfoRate, false, 0.0f, "0.125Hz" }, { param::LfoRate, false, 0.5f, "1.62Hz" },
        { param::LfoRate, false, 1.0f, "24.0Hz" },
        { param::DcoLfo, false, 0.5f, "1.0st" },    { param::DcoLfo, true, 0.5f, "6.0st" },
        { param::DcoLfo, missing, 1.0f, "2.0st" },
        { param::ChorusRate, std::nullopt, 0.0f, "0.10x" }, { param::ChorusRate, std::nullopt, 0.5f, "1.00x" },
        { param::ChorusRate, std::nullopt, 0.75f, "2.50x" }, { param::ChorusRate, std::nullopt, 1.0f, "4.00x" },
        { param::EchoRate, false, 0.0f, "1.0sec" }, { param::EchoRate, false, 0.5f, "500ms" },
        { param::EchoRate, false, 1.0f, "1ms" },    { param::EchoRate, missing, 0.5f, "500ms" },
        { param::EchoRate, true, 0.0f, "2 BAR" },   { param::EchoRate, true, 1.0f, "1/64T" },
        { param::EchoRate, true, 0.5f, "1/8" },
        { param::SpringPreDelay, std::nullopt, 0.5f, "250 ms" }, { param::SpringPreDelay, std::nullopt, 0.002f, "1 ms" }, { param::SpringPreDelay, std::nullopt, 1.0f, "500 ms" },
        { param::ArpeggiatorRate, missing, 0.5f, "" },
        { param::ArpeggiatorRate, true, 0.0f, "2/1D" }, { param::ArpeggiatorRate, true, 1.0f, "1/64" },
        { param::ArpeggiatorRate, false, 0.0f, "1.0 Hz" }, { param::ArpeggiatorRate, false, 0.5f, "7.0 Hz" },
        { param::ArpeggiatorRate, false, 1.0f, "25.0 Hz" },
        { param::BendDco, std::nullopt, 0.5f, "6.0st" },
        { param::ModDco, std::nullopt, 0.5f, "0.0st" }, { param::ModDco, std::nullopt, 0.0f, "-12.0st" },
        { param::ModVcf, std::nullopt, 0.75f, "50.0%" }, { param::ModVcf, std::nullopt, 0.0f, "-100.0%" },
        { param::Tune, std::nullopt, 0.5f, "0 st" }, { param::Tune, std::nullopt, 0.75f, "+3.5 st" },
        { param::Tune, std::nullopt, 0.0f, "-7.0 st" },
    };

    for (const auto& c : cases)
    {
        const auto conversion = vt::forParameter (c.parameter, switchState (c.companion));
        EXPECT_EQ (conversion.valueToText (c.value, 0), juce::String (c.text))
            << velk::parameterTable[(size_t) c.parameter].name << " at " << c.value;
    }
}

// Typed texts of the own conversions, including the readings that go beyond the display.
TEST (ValueTexts, OwnConversionParsing)
{
    struct Case
    {
        int parameter;
        std::optional<bool> companion;
        const char* text;
        float value;
    };

    // Results are held to 0..1, so "100" gives 1 for the LFO rate. The echo text "500ms" does not
    // return to 0.5, because the display had cut 500.5: 1 - 499 / 999 = 0.5005. Unusable text
    // gives the middle for the synced echo rate and for Tune.
    const Case cases[] = {
        { param::LfoRate, false, "1.6171875Hz", 0.5f },  { param::LfoRate, false, "0.1", 0.0f },
        { param::LfoRate, false, "100", 1.0f },
        { param::DcoLfo, false, "1", 0.5f },        { param::DcoLfo, true, "6", 0.5f },
        { param::DcoLfo, true, "30", 1.0f },
        { param::ChorusRate, std::nullopt, "2.5", 0.75f }, { param::ChorusRate, std::nullopt, "1", 0.5f },
        { param::ChorusRate, std::nullopt, "0", 0.0f },
        { param::EchoRate, false, "500ms", 0.5005005f }, { param::EchoRate, false, "1ms", 1.0f },
        { param::EchoRate, false, "1.0sec", 0.0f }, // seconds read as seconds
        { param::EchoRate, true, "2 bar", 0.0f },   { param::EchoRate, true, "1/64t", 1.0f },
        { param::EchoRate, true, "nonsense", 0.5f },
        { param::SpringPreDelay, std::nullopt, "250 ms", 0.5f },
        { param::ArpeggiatorRate, false, "7 Hz", 0.5f }, { param::ArpeggiatorRate, false, "0", 0.0f },
        { param::BendDco, std::nullopt, "6", 0.5f }, { param::BendDco, std::nullopt, "24", 1.0f },
        { param::ModDco, std::nullopt, "-12", 0.0f }, { param::ModDco, std::nullopt, "6st", 0.75f },
        { param::ModVcf, std::nullopt, "50", 0.75f },
        { param::Tune, std::nullopt, "+3.5 st", 0.75f }, { param::Tune, std::nullopt, "-7", 0.0f },
        { param::Tune, std::nullopt, "20", 1.0f },  { param::Tune, std::nullopt, "nan", 0.5f },
    };

    for (const auto& c : cases)
    {
        // The switch matters for reading too: for DcoLfo, "1" with it off and "6" with it on both
        // mean 0.5, as the full scale is 2 or 12.
        const auto conversion = vt::forParameter (c.parameter, switchState (c.companion));
        EXPECT_NEAR (conversion.textToValue (c.text), c.value, 1e-5f)
            << velk::parameterTable[(size_t) c.parameter].name << " reading \"" << c.text << "\"";
    }
}

// While synced, every division text reads back to a value that shows the same text.
TEST (ValueTexts, SyncedDivisionTextsReadBack)
{
    struct Case
    {
        int parameter;
        const juce::StringArray& list;
    };

    for (const auto& c : { Case { param::LfoRate, vt::lfoDivisions() },
                           Case { param::EchoRate, vt::echoDivisions() },
                           Case { param::ArpeggiatorRate, vt::arpeggiatorDivisions() } })
    {
        const auto conversion = vt::forParameter (c.parameter, switchState (true));

        for (const auto& text : c.list)
        {
            // Lower case goes in and the list's spelling must come out, so reading has to ignore
            // case. The value itself is left open; only the text it shows has to match.
            const float v = conversion.textToValue (text.toLowerCase());
            EXPECT_GE (v, 0.0f);
            EXPECT_LE (v, 1.0f);
            EXPECT_EQ (conversion.valueToText (v, 0), text) << velk::parameterTable[(size_t) c.parameter].name;
        }
    }
}

// Each arpeggiator label names the length of the step it selects (table entry 23 - b, in
// 1/96 beat, four beats to the whole note); two labels once named the wrong length.
TEST (ValueTexts, ArpeggiatorLabelsNameTheirStepLengths)
{
    // The table ascends while the labels run from longest to shortest, hence 23 - b. The first
    // label, "2/1D", is 4 * 2 * 1.5 = 12 beats = 1152 / 96, and the last, "1/64", is 4 / 64 = 6 /
    // 96.
    constexpr int stepTable[24] = { 6, 8, 9, 12, 16, 18, 24, 32, 36, 48, 64, 72,
                                    96, 128, 144, 192, 256, 288, 384, 512, 576, 768, 1024, 1152 };

    const auto& labels = vt::arpeggiatorDivisions();
    ASSERT_EQ (labels.size(), 24);

    for (int b = 0; b < 24; ++b)
    {
        // A copy, because the suffix is cut off below while the failure message still shows the
        // full label.
        auto label = labels[b];
        double factor = 1.0;

        if (label.endsWith ("T")) { factor = 2.0 / 3.0; label = label.dropLastCharacters (1); }
        else if (label.endsWith ("D")) { factor = 1.5; label = label.dropLastCharacters (1); }

        // Each label needs a slash: without one the divisor is an empty text that reads as 0, no
        // finite length results and the check below fails.
        const double wholeNotes = label.upToFirstOccurrenceOf ("/", false, false).getDoubleValue()
                                / label.fromFirstOccurrenceOf ("/", false, false).getDoubleValue();
        const double beats = 4.0 * wholeNotes * factor;

        EXPECT_NEAR (beats, stepTable[23 - b] / 96.0, 1e-9) << "entry " << b << " \"" << labels[b] << "\"";
    }

    // indexOf returns the first match, so a repeated label is caught at its second place. Typed
    // text could not tell the two steps apart.
    for (int b = 0; b < 24; ++b)
        EXPECT_EQ (labels.indexOf (labels[b]), b) << "label \"" << labels[b] << "\" appears twice";
}

// The lookup gives the switch that selects the wording, or -1 for none. Own texts do not imply a
// companion: Tune has them and still gets -1. The loop covers the whole table, so a new float row
// marked ownTextConversion must also be known to hasOwnConversion.
TEST (ValueTexts, CompanionSwitches)
{
    EXPECT_EQ (vt::companionSwitch (param::LfoRate), param::LfoSync);
    EXPECT_EQ (vt::companionSwitch (param::DcoLfo), param::DcoLfoExtended);
    EXPECT_EQ (vt::companionSwitch (param::EchoRate), param::EchoSync);
    EXPECT_EQ (vt::companionSwitch (param::ArpeggiatorRate), param::ArpeggiatorSync);
    EXPECT_EQ (vt::companionSwitch (param::Tune), -1);

    // Exactly the rows the table marks as having their own texts.
    for (const auto& row : velk::parameterTable)
        EXPECT_EQ (vt::hasOwnConversion (row.index), row.isFloat() && row.unitType == velk::ownTextConversion) << row.name;
}
