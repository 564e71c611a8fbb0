/*
 * Builds the constant table that describes the parameters and offers lookups into it. Three
 * constexpr builders each fill the fields of one kind of row and put null or zero into those of
 * the other kinds, so a reader must check a row's kind before using its labels or choices. The two
 * find functions scan the table and return the number stored in the matching row, which serves as
 * a subscript only while it equals the row's position. defaultChoiceIndex then turns a choice
 * row's normalised default into a position in its texts.
 */
#include "processor/ParameterTable.h"

#include <cmath>
#include <cstring>

namespace velk
{
namespace
{
// A text's place in its array is the choice's index, so reordering texts changes what an index
// means. The length matters as well: a normalised default is scaled by the count less one, so six
// waves lie 0.2 apart and a seventh would bring them to about 0.167.
constexpr const char* choicesLFOWave[] = { "SINE", "TRIANGLE", "SQUARE", "SAW UP", "SAW DOWN", "S&H" };
constexpr const char* choicesLFOTriggerMode[] = { "MOD WHEEL", "MANUAL", "AUTO" };
// The row's default of 1.0 scales to 1.0 x 3 = 3 and so picks "LFO", the last text. A text added
// at the end would become the default instead.
constexpr const char* choicesDCOModulation[] = { "ENV2", "ENV1", "MANUAL", "LFO" };
constexpr const char* choicesDCOSuboscillatorOctave[] = { "-12", "-24", "-36" };
// The rows of this array and the next two have a default of 1.0, so their last texts, "UP", "1
// OCT" and "OFF", are the defaults.
constexpr const char* choicesArpeggiatorMode[] = { "RANDOM", "DOWN", "UP & DOWN", "UP" };
// The count falls as the index rises: the number of octaves is 4 - index, so index 0 means 4 and
// index 3 means 1.
constexpr const char* choicesArpeggiatorRange[] = { "4 OCT", "3 OCT", "2 OCT", "1 OCT" };
constexpr const char* choicesArpeggiatorBarReset[] = { "4 BARS", "2 BARS", "1 BAR", "OFF" };
constexpr const char* choicesArpeggiatorNoteOrder[] = { "CHORD", "PLAY", "PITCH" };
constexpr const char* choicesOctave[] = { "DOWN", "NORMAL", "UP" };
// These are 27 texts without a gap, so the number shown is index + 6: index 0 reads "6" and index
// 26 reads "32".
constexpr const char* choicesVoices[] = { "6", "7", "8", "9", "10", "11", "12", "13", "14", "15", "16", "17", "18", "19", "20", "21", "22", "23", "24", "25", "26", "27", "28", "29", "30", "31", "32" };
// The number shown is index + 1, from "1" at index 0 to "6" at index 5.
constexpr const char* choicesUnisonAmount[] = { "1", "2", "3", "4", "5", "6" };

// Labels and choices stay null and the choice count is 0, which makes defaultChoiceIndex return 0
// for such a row. The table passes ParameterClass::Float in each call; the other two kinds need
// the builders below, which supply the fields left out here.
constexpr ParameterRow row (int index, const char* name, const char* identifier, int versionHint,
                            ParameterClass kind, float defaultValue, int unitType,
                            float rangeStart, float rangeEnd)
{
    // The braces fill ParameterRow by position, so this order must follow the struct's
    // declaration. Swapping neighbours of one type, such as name and identifier, would still
    // compile.
    return { index, name, identifier, versionHint, kind, defaultValue, unitType,
             rangeStart, rangeEnd, nullptr, nullptr, nullptr, 0 };
}

// The off label comes before the on label, and a swapped pair would compile unnoticed: for "VCF
// Envelope Mode" off is "POSITIVE" and on is "NEGATIVE". The unit type and the 0..1 range are
// fixed, so a caller can't set them.
constexpr ParameterRow boolRow (int index, const char* name, const char* identifier,
                                int versionHint, float defaultValue,
                                const char* offLabel, const char* onLabel)
{
    return { index, name, identifier, versionHint, ParameterClass::Bool, defaultValue, 0,
             0.0f, 1.0f, offLabel, onLabel, nullptr, 0 };
}

// Taking the array by reference keeps its length in the type, so the compiler deduces numChoices
// and the stored count can't drift from the texts. A plain pointer parameter would lose the
// length.
template <std::size_t numChoices>
constexpr ParameterRow choiceRow (int index, const char* name, const char* identifier,
                                  int versionHint, float defaultValue,
                                  const char* const (&choices)[numChoices])
{
    // The range ends at the last index, so the six waves give 0..5. Only a pointer to the texts is
    // stored, so the array must live as long as the table; the arrays above do, having static
    // storage.
    return { index, name, identifier, versionHint, ParameterClass::Choice, defaultValue, 0,
             0.0f, float (numChoices - 1), nullptr, nullptr, choices, int (numChoices) };
}
} // namespace

// The first argument of each row must equal its position, since the find functions return it and
// param::Index counts the same way; the compiler doesn't check this. It doesn't notice a missing
// row either: the array would end in a zeroed row whose null name strcmp would then read. The
// builders are constexpr and their arguments constant, so the table is filled before any dynamic
// initialiser runs and other static objects can read it while they are constructed.
const std::array<ParameterRow, parameterCount> parameterTable { {
row (0, "LFO Rate", "LFORate", 1, ParameterClass::Float, 0.5f, ownTextConversion, 0.0f, 1.0f),
    choiceRow (1, "LFO Wave", "LFOWave", 1, 0.0f, choicesLFOWave),
    boolRow (2, "LFO Sync", "LFOSync", 1, 0.0f, "off", "on"),
    row (3, "LFO Delay", "LFODelay", 1, ParameterClass::Float, 0.0f, 0, 0.0f, 1.0f),
    choiceRow (4, "LFO Trigger Mode", "LFOTriggerMode", 1, 0.0f, choicesLFOTriggerMode),
    boolRow (5, "LFO Trigger", "LFOTrigger", 1, 0.0f, "off", "on"),
    row (6, "DCO LFO", "DCOLFO", 1, ParameterClass::Float, 0.0f, ownTextConversion, 0.0f, 1.0f),
    boolRow (7, "DCO LFO Extended", "DCOLFOExtended", 1, 0.0f, "off", "on"),
    row (8, "DCO PWM", "DCOPWM", 1, ParameterClass::Float, 0.0f, 0, 0.0f, 1.0f),
    choiceRow (9, "DCO Modulation", "DCOModulation", 1, 1.0f, choicesDCOModulation),
    boolRow (10, "DCO Pulse", "DCOPulse", 1, 1.0f, "off", "on"),
    boolRow (11, "DCO Saw", "DCOSaw", 1, 1.0f, "off", "on"),
    boolRow (12, "DCO Suboscillator", "DCOSuboscillator", 1, 0.0f, "off", "on"),
    choiceRow (13, "DCO Suboscillator Octave", "DCOSuboscillatorOctave", 1, 0.0f, choicesDCOSuboscillatorOctave),
    row (14, "DCO Suboscillator Volume", "DCOSuboscillatorVolume", 1, ParameterClass::Float, 0.0f, 0, 0.0f, 1.0f),
    row (15, "DCO Noise", "DCONoise", 1, ParameterClass::Float, 0.0f, 0, 0.0f, 1.0f),
    row (16, "Highpass", "Highpass", 1, ParameterClass::Float, 0.0f, 0, 0.0f, 1.0f),
    row (17, "VCF Frequency", "VCFFrequency", 1, ParameterClass::Float, 0.66f, 0, 0.0f, 1.0f),
    row (18, "VCF Resonance", "VCFResonance", 1, ParameterClass::Float, 0.1f, 0, 0.0f, 1.0f),
    boolRow (19, "VCF Envelope Mode", "VCFEnvelopeMode", 1, 0.0f, "POSITIVE", "NEGATIVE"),
    boolRow (20, "VCF Envelope Source", "VCFEnvelopeSource", 1, 0.0f, "ENV1", "ENV2"),
    row (21, "VCF Envelope", "VCFEnvelope", 1, ParameterClass::Float, 0.0f, 0, 0.0f, 1.0f),
    row (22, "VCF LFO", "VCFLFO", 1, ParameterClass::Float, 0.0f, 0, 0.0f, 1.0f),
    row (23, "VCF Keyboard Tracking", "VCFKeyboardTracking", 1, ParameterClass::Float, 0.0f, 0, 0.0f, 1.0f),
    row (24, "VCF Velocity", "VCFVelocity", 1, ParameterClass::Float, 0.0f, 0, 0.0f, 1.0f),
    boolRow (25, "VCA Mode", "VCAMode", 1, 0.0f, "ENVELOPE", "GATE"),
    row (26, "VCA Level", "VCALevel", 1, ParameterClass::Float, 0.5f, 0, 0.0f, 1.0f),
    row (27, "Velocity", "Velocity", 1, ParameterClass::Float, 0.0f, 0, 0.0f, 1.0f),
    row (28, "ENV1 Attack", "ENV1Attack", 1, ParameterClass::Float, 0.0f, 0, 0.0f, 1.0f),
    row (29, "ENV1 Decay", "ENV1Decay", 1, ParameterClass::Float, 0.0f, 0, 0.0f, 1.0f),
    row (30, "ENV1 Sustain", "ENV1Sustain", 1, ParameterClass::Float, 1.0f, 0, 0.0f, 1.0f),
    row (31, "ENV1 Release", "ENV1Release", 1, ParameterClass::Float, 0.1f, 0, 0.0f, 1.0f),
    row (32, "ENV2 Attack", "ENV2Attack", 1, ParameterClass::Float, 0.0f, 0, 0.0f, 1.0f),
    row (33, "ENV2 Decay", "ENV2Decay", 1, ParameterClass::Float, 0.0f, 0, 0.0f, 1.0f),
    row (34, "ENV2 Sustain", "ENV2Sustain", 1, ParameterClass::Float, 1.0f, 0, 0.0f, 1.0f),
    row (35, "ENV2 Release", "ENV2Release", 1, ParameterClass::Float, 0.1f, 0, 0.0f, 1.0f),
    boolRow (36, "Glide Legato", "GlideLegato", 1, 0.0f, "ALWAYS", "LEGATO"),
    row (37, "Glide", "Glide", 1, ParameterClass::Float, 0.0f, 0, 0.0f, 1.0f),
    boolRow (38, "Chorus I", "ChorusI", 1, 0.0f, "off", "on"),
    boolRow (39, "Chorus II", "ChorusII", 1, 0.0f, "off", "on"),
    row (40, "Chorus Rate", "ChorusRate", 1, ParameterClass::Float, 0.5f, ownTextConversion, 0.0f, 1.0f),
    row (41, "Chorus Noise", "ChorusNoise", 1, ParameterClass::Float, 0.15f, 0, 0.0f, 1.0f),
    boolRow (42, "Chorus Model", "ChorusModel", 1, 0.0f, "J6", "J60"),
    row (43, "Drive Amount", "DriveAmount", 2, ParameterClass::Float, 0.5f, 0, 0.0f, 1.0f),
    row (44, "Drive Mix", "DriveMix", 2, ParameterClass::Float, 0.5f, 0, 0.0f, 1.0f),
    row (45, "Drive Tone", "DriveTone", 2, ParameterClass::Float, 1.0f, 0, 0.0f, 1.0f),
    boolRow (46, "Drive Enable", "DriveEnable", 2, 0.0f, "off", "on"),
    row (47, "Echo Rate", "EchoRate", 1, ParameterClass::Float, 0.5f, ownTextConversion, 0.0f, 1.0f),
    row (48, "Echo Feedback", "EchoFeedback", 1, ParameterClass::Float, 0.5f, 0, 0.0f, 1.0f),
    row (49, "Echo Mix", "EchoMix", 1, ParameterClass::Float, 0.5f, 0, 0.0f, 1.0f),
    boolRow (50, "Echo Sync", "EchoSync", 1, 1.0f, "off", "on"),
    boolRow (51, "Echo Enable", "EchoEnable", 1, 0.0f, "off", "on"),
    row (52, "Spring PreDelay", "SpringPreDelay", 1, ParameterClass::Float, 0.0f, ownTextConversion, 0.0f, 1.0f),
    row (53, "Spring Tone", "SpringTone", 1, ParameterClass::Float, 0.5f, 0, 0.0f, 1.0f),
    row (54, "Spring Mix", "SpringMix", 1, ParameterClass::Float, 0.5f, 0, 0.0f, 1.0f),
    boolRow (55, "Spring Enable", "SpringEnable", 1, 0.0f, "off", "on"),
    row (56, "Phaser Rate", "PhaserRate", 2, ParameterClass::Float, 0.5f, 4, 0.01f, 20.0f),
    row (57, "Phaser Feedback", "PhaserFeedback", 2, ParameterClass::Float, 0.5f, 10, -100.0f, 100.0f),
    row (58, "Phaser Mix", "PhaserMix", 2, ParameterClass::Float, 0.5f, 0, 0.0f, 1.0f),
    boolRow (59, "Phaser Enable", "PhaserEnable", 2, 0.0f, "off", "on"),
    choiceRow (60, "Arpeggiator Mode", "ArpeggiatorMode", 1, 1.0f, choicesArpeggiatorMode),
    choiceRow (61, "Arpeggiator Range", "ArpeggiatorRange", 1, 1.0f, choicesArpeggiatorRange),
    choiceRow (62, "Arpeggiator Bar Reset", "ArpeggiatorBarReset", 1, 1.0f, choicesArpeggiatorBarReset),
    row (63, "Arpeggiator Rate", "ArpeggiatorRate", 1, ParameterClass::Float, 0.5f, ownTextConversion, 0.0f, 1.0f),
    boolRow (64, "Arpeggiator Sync", "ArpeggiatorSync", 1, 1.0f, "off", "on"),
    boolRow (65, "Arpeggiator Enable", "ArpeggiatorEnable", 1, 0.0f, "off", "on"),
    choiceRow (66, "Arpeggiator Note Order", "ArpeggiatorNoteOrder", 1, 0.0f, choicesArpeggiatorNoteOrder),
    boolRow (67, "Arpeggiator Velocity", "ArpeggiatorVelocity", 1, 0.0f, "EACH", "LAST"),
    row (68, "Bend DCO", "BendDCO", 1, ParameterClass::Float, 0.0f, ownTextConversion, 0.0f, 1.0f),
    row (69, "Bend VCF", "BendVCF", 1, ParameterClass::Float, 0.0f, 0, 0.0f, 1.0f),
    row (70, "Mod DCO", "ModDCO", 1, ParameterClass::Float, 0.5f, ownTextConversion, 0.0f, 1.0f),
    row (71, "Mod VCF", "ModVCF", 1, ParameterClass::Float, 0.5f, ownTextConversion, 0.0f, 1.0f),
    boolRow (72, "Hold", "Hold", 1, 0.0f, "off", "on"),
    row (73, "Volume", "Volume", 1, ParameterClass::Float, 0.5f, 0, 0.0f, 1.0f),
    row (74, "Tune", "Tune", 1, ParameterClass::Float, 0.5f, ownTextConversion, 0.0f, 1.0f),
    choiceRow (75, "Octave", "Octave", 1, 0.0f, choicesOctave),
    choiceRow (76, "Voices", "Voices", 1, 0.0f, choicesVoices),
    row (77, "Age", "Age", 1, ParameterClass::Float, 0.0f, 0, 0.0f, 1.0f),
    boolRow (78, "Monophonic", "Monophonic", 1, 1.0f, "off", "on"),
    boolRow (79, "Legato", "Legato", 1, 0.0f, "off", "on"),
    row (80, "Unison Fat", "UnisonFat", 1, ParameterClass::Float, 0.0f, 0, 0.0f, 1.0f),
    choiceRow (81, "Unison Amount", "UnisonAmount", 1, 0.0f, choicesUnisonAmount),
    boolRow (82, "Bypass", "Bypass", 1, 1.0f, "off", "on"),
} };

// Walks the rows in order and compares whole texts with case, so "VCF Frequency" gives 17 while
// "vcf frequency" and "VCFFrequency" give -1. If two rows shared a name, the first would win and
// the second could not be found.
int findParameterByName (const char* displayName) noexcept
{
    // strcmp must not be given a null pointer, so null goes straight to the "not found" result.
    if (displayName != nullptr)
        for (const auto& r : parameterTable)
            if (std::strcmp (r.name, displayName) == 0)
                return r.index;
    return -1;
}

// Same scan over the other text column: "VCFFrequency" gives 17 and "VCF Frequency" gives -1. A
// one-word name such as "Highpass" is found by both functions, with the same result of 16.
int findParameterByIdentifier (const char* identifier) noexcept
{
    if (identifier != nullptr)
        for (const auto& r : parameterTable)
            if (std::strcmp (r.identifier, identifier) == 0)
                return r.index;
    return -1;
}

// The table's choice defaults are 0.0 or 1.0, which give the first or the last text. A value
// between them is rounded: with three choices 0.25 scales to 0.5 and gives 0, while 0.75 scales to
// 1.5 and gives 2.
int defaultChoiceIndex (const ParameterRow& r) noexcept
{
    // Float and boolean rows have a count of 0; without this exit the default would be scaled by
    // -1 and the clamp below could return -1.
    if (r.numChoices < 1)
        return 0;
    // std::nearbyint rounds ties to even in the default rounding mode.
    const auto index = (int) std::nearbyint (r.defaultValue * float (r.numChoices - 1));
    // Keeps the result usable as a subscript into the row's choices even for a default outside
    // 0..1: with four choices, 1.2 scales to 3.6, rounds to 4 and is brought back to 3.
    return index < 0 ? 0 : (index >= r.numChoices ? r.numChoices - 1 : index);
}
} // namespace velk
