#pragma once

#include "engine/EngineParameterTable.h"
#include "processor/ParameterTable.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <array>

// How the 0..1 parameters become values of the voice engine's hardware-style rows, of the
// chorus and of the effect modules. The laws and the row lists are pure data here, so they can
// be read and tested as tables; the processor applies them to the real engine objects.
// Engine rows are EngineParameter::Row.
//
// Seventeen parameters (the arpeggiator's eight, "Hold", "LFO Trigger Mode", "Voices",
// "Octave", "Monophonic", "Legato", "Unison Amount", "Unison Fat", "Age") reach the engine on
// their own, once per change (addImmediateWrites); every other parameter marks the processor
// dirty and is pushed with all the others in one pass on the audio thread (addPushedRows and
// the chorus and effect settings).
//
// Threads: pure functions of a value snapshot; any thread, no allocation, no lock.
namespace velk
{
// Normalised values (getValue) of the 83 parameters, by parameter index. A push reads one
// snapshot so every law of a pass sees the same values.
using ParameterValues = std::array<float, parameterCount>;

// Fills values from the processor's parameter list (index order); missing entries read 0.
void readParameterValues (const juce::Array<juce::AudioProcessorParameter*>& parameters,
                          ParameterValues& values) noexcept;

// The built-in defaults of the table, as normalised values (for tests and the start-up push).
ParameterValues defaultParameterValues() noexcept;

struct EngineRowWrite
{
    int row;
    float value;
};

// A fixed list of engine writes in the order they must happen (no allocation: filled on the
// audio thread). "Age" also lowers the two pulse-width limits after its row.
struct EngineWrites
{
    static constexpr int capacity = 64;

    std::array<EngineRowWrite, capacity> rows {};
    int count = 0;

    bool hasPulseWidthLimits = false;
    float pulseWidthMax = 0.5f;
    float pulseWidthMin = 0.04f;

    void add (int row, float value) noexcept
    {
        if (count < capacity)
            rows[(size_t) count++] = { row, value };
    }
    void clear() noexcept { count = 0; hasPulseWidthLimits = false; }
    const EngineRowWrite* begin() const noexcept { return rows.data(); }
    const EngineRowWrite* end() const noexcept { return rows.data() + count; }
};

// Chorus settings of one push. mode is -1 when both switches are off: the mode stays as it was
// and the chorus fades out through its mix smoother (mixTarget 0).
struct ChorusSettings
{
    int mode;        // 0 "Chorus I", 1 "Chorus II", 2 both, -1 none
    float mixTarget; // 0.5 with a mode, else 0
    float rate;      // normalised "Chorus Rate"
    bool secondModel; // "Chorus Model" on ("J60")
};

// Effect settings of one push, as the modules' setters take them.
struct EffectSettings
{
    float driveAmount;     // normalised; the drive squares it
    float driveTone;       // normalised; 500 Hz .. 5000 Hz
    float driveToneHz;     // the cutoff that tone gives
    float echoRate;        // normalised "Echo Rate"
    bool echoSync;
    float echoFeedback;    // normalised; the echo's target is its square x 1.15
    bool echoEnabled;
    float springPreDelay;  // normalised; 0 .. 0.5 s
    float springTone;      // normalised; 0.5 opens both tone filters
    float springLowPassHz;
    float springHighPassHz;
    float phaserFeedback;  // normalised; the phaser's target is 1.98 v - 0.99
    float phaserRateHz;    // plain value of "Phaser Rate", 0.01 .. 20 Hz
};

namespace enginemapping
{
// Whether a parameter is one of the seventeen that reach the engine at once.
bool isImmediate (int parameterIndex) noexcept;

// The parameter index of an immediate parameter's display name (exact comparison), else -1.
int immediateIndexForName (const juce::String& displayName) noexcept;

// The engine writes of one immediate parameter ("Arpeggiator Sync" and "Arpeggiator Rate"
// write the same pair of rows). Adds to writes; non-immediate indexes add nothing.
void addImmediateWrites (int parameterIndex, const ParameterValues& values, EngineWrites& writes) noexcept;

// The engine rows of a full push, in push order (every parameter that is not immediate).
void addPushedRows (const ParameterValues& values, EngineWrites& writes) noexcept;

// The engine's LFO-to-pitch depth: 1.2 with "DCO LFO Extended" on, else 0.2.
float lfoPitchDepth (const ParameterValues& values) noexcept;

ChorusSettings chorusSettings (const ParameterValues& values) noexcept;
EffectSettings effectSettings (const ParameterValues& values) noexcept;

// true when "Bypass" is off: the push ends by muting the processor.
bool muted (const ParameterValues& values) noexcept;

// The laws, for tests and for callers that map one value.
float times (float v, float factor) noexcept;    // clamp(factor v, 0, factor)
float switchValue (float v) noexcept;            // 1 when v >= 0.5
float invertedSwitch (float v) noexcept;         // 0 when v >= 0.5
int choiceIndex (float v, int parameterIndex) noexcept; // the stored index of a choice row
} // namespace enginemapping

} // namespace velk
