#pragma once

#include <array>
#include <cstdint>

// The 83 automatable parameters, declared once. Construction, the state document, MIDI learn,
// the randomizer and the editor's bindings walk this table instead of repeating names.
//
// The order is the contract between the deliverables: a host project, a state document or a
// MIDI-learn file written by one build is read by every other one, so rows are never
// reordered, inserted or removed.
//
// Threads: constant data, read from any thread.
namespace velk
{
enum class ParameterClass : std::uint8_t
{
    Float,  // KestrixParameterFloat
    Bool,   // KestrixParameterBool
    Choice  // KestrixParameterChoice
};

// Unit type of a float row whose value texts are its own conversion (chosen per parameter by
// the parameter classes) rather than one of the unit types.
constexpr int ownTextConversion = -1;

struct ParameterRow
{
    int index;                 // position in the processor's parameter list, 0..82
    const char* name;          // display name, shown to hosts and users
    const char* identifier;    // display name without blanks; state attribute and MIDI-learn key
    int versionHint;           // 2 for the drive and phaser rows, 1 for all others
    ParameterClass kind;
    float defaultValue;        // Float and Choice: normalised 0..1; Bool: 0 or 1
    int unitType;              // Float only: 0..11, or ownTextConversion
    float rangeStart;          // Float only: plain value range (0..1 except "Phaser Rate")
    float rangeEnd;
    const char* offLabel;      // Bool only
    const char* onLabel;       // Bool only
    const char* const* choices; // Choice only: numChoices texts
    int numChoices;            // Choice only, 0 otherwise

    bool isFloat() const noexcept { return kind == ParameterClass::Float; }
    bool isBool() const noexcept { return kind == ParameterClass::Bool; }
    bool isChoice() const noexcept { return kind == ParameterClass::Choice; }
};

constexpr int parameterCount = 83;

// Parameter indexes by name, in table order: param::VcfFrequency == 17.
namespace param
{
enum Index : int
{
    LfoRate, LfoWave, LfoSync, LfoDelay, LfoTriggerMode, LfoTrigger,
    DcoLfo, DcoLfoExtended, DcoPwm, DcoModulation, DcoPulse, DcoSaw,
    DcoSuboscillator, DcoSuboscillatorOctave, DcoSuboscillatorVolume, DcoNoise,
    Highpass, VcfFrequency, VcfResonance, VcfEnvelopeMode, VcfEnvelopeSource,
    VcfEnvelope, VcfLfo, VcfKeyboardTracking, VcfVelocity,
    VcaMode, VcaLevel, Velocity,
    Env1Attack, Env1Decay, Env1Sustain, Env1Release,
    Env2Attack, Env2Decay, Env2Sustain, Env2Release,
    GlideLegato, Glide,
    ChorusI, ChorusII, ChorusRate, ChorusNoise, ChorusModel,
    DriveAmount, DriveMix, DriveTone, DriveEnable,
    EchoRate, EchoFeedback, EchoMix, EchoSync, EchoEnable,
    SpringPreDelay, SpringTone, SpringMix, SpringEnable,
    PhaserRate, PhaserFeedback, PhaserMix, PhaserEnable,
    ArpeggiatorMode, ArpeggiatorRange, ArpeggiatorBarReset, ArpeggiatorRate,
    ArpeggiatorSync, ArpeggiatorEnable, ArpeggiatorNoteOrder, ArpeggiatorVelocity,
    BendDco, BendVcf, ModDco, ModVcf,
    Hold, Volume, Tune, Octave, Voices, Age,
    Monophonic, Legato, UnisonFat, UnisonAmount,
    Bypass,
    Count
};
} // namespace param

static_assert (param::Count == parameterCount, "one enumerator per parameter row");

// The rows, indexed by param::Index.
extern const std::array<ParameterRow, parameterCount> parameterTable;

// Index of the row whose display name or identifier equals text exactly, or -1.
int findParameterByName (const char* displayName) noexcept;
int findParameterByIdentifier (const char* identifier) noexcept;

// Default index of a choice row: default x (choices - 1), rounded to nearest, ties to even.
int defaultChoiceIndex (const ParameterRow& row) noexcept;
} // namespace velk
