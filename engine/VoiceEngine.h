#pragma once

#include <atomic>
#include <cstdint>

#include <juce_audio_basics/juce_audio_basics.h>

#include "engine/Arpeggiator.h"
#include "engine/EngineParameterTable.h"
#include "engine/Envelope.h"
#include "engine/PolyphaseDecimator.h"
#include "engine/SyncLfo.h"
#include "engine/Voice.h"
#include "engine/VoiceControlLanes.h"

/** The polyphonic voice engine: MIDI (from the host buffer and from its own arpeggiator) in,
    a mono signal out. Up to 32 voices run in control blocks of 16 samples at an oversampled
    rate (176.4 or 192 kHz for the usual host rates), are summed, high-passed, gain-ramped,
    decimated back to the host rate and written to one or both output channels.

    Threads:
    - Audio thread: processBlock (and the render and MIDI calls it makes), setParameter,
      handleMidi. setParameter and handleMidi may also be called while no block runs (prepare
      time, tests); the engine assumes one caller at a time for all of them. Parameters that
      change on other threads are handed over by the processor, which sets them here on the
      audio thread before the block.
    - Any thread: the public atomics below (pitch and mod wheels, LFO pitch depth, velocity to
      envelope, pulse-width limits); the control block reads each once per block.
    - prepare and reset: while audio is stopped, or on the audio thread.
*/
class VoiceEngine
{
public:
    static constexpr int maxVoices = 32;
    static constexpr int controlBlockSize = 16;
    static constexpr int maxOversampling = 8;

    VoiceEngine();

    /** A copy renders on exactly as the original would (tests compare paths from one state). */
    VoiceEngine (const VoiceEngine&) = default;
    VoiceEngine& operator= (const VoiceEngine&) = default;

    /** Back to the start state: voices, lists, parameter defaults, 44100 Hz. */
    void init();

    /** A rate at or below 0 (or not finite) keeps the previous rate. */
    void prepare (float sampleRate);

    /** hard: every voice silent at once. Soft: releases (or, pedal down, marks) the voices.
        Both empty the held-note list. */
    void reset (bool hard);

    /** Clamps to the row's range (a value that is not finite counts as the minimum), stores the
        value and its 8-bit copy and does the row's side work. Indexes outside 0..65 are ignored. */
    void setParameter (int index, float value);

    /** One short MIDI message (3 bytes; unused bytes 0). fromInput: from the keyboard or host,
        so the arpeggiator sees it first. */
    void handleMidi (const std::uint8_t* message, bool fromInput);

    /** Renders the whole buffer, playing the MIDI events at their sample positions; events at or
        past the end are played after the last sample. Two channels: both written; any other
        count above 0: channel 0 only. */
    void processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi);

    /** n samples of output (right may be null; left null renders and discards). */
    void renderStereo (float* left, float* right, int n);
    void renderMono (float* out, int n);

    //==============================================================================
    float getValue (int index) const noexcept;           // the stored (clamped) value
    int getStep (int index) const noexcept;              // its 8-bit copy
    int getVoiceCount() const noexcept                   { return voiceCount; }
    int getSearchStart() const noexcept                  { return searchStart; }
    int getOversampling() const noexcept                 { return oversampling; }
    float getSampleRate() const noexcept                 { return sampleRate; }
    float getOversampledRate() const noexcept            { return oversampledRate; }
    const Voice& getVoice (int index) const noexcept     { return voices[index]; }
    const EnvelopeCoefficients& getEnvelope1() const noexcept { return env1Coefficients; }
    const EnvelopeCoefficients& getEnvelope2() const noexcept { return env2Coefficients; }
    bool isSustainDown() const noexcept                  { return sustainDown; }
    int getSustainedCount() const noexcept               { return sustainedCount; }
    int getHeldCount() const noexcept                    { return heldCount; }
    /** The last held note, or -1. */
    int getLastHeldNote() const noexcept;
    bool isNoteHeld (int note) const noexcept;
    float getGlideCurrent() const noexcept               { return glideCurrent; }
    float getGlideTarget() const noexcept                { return glideTarget; }
    float getCutoffCurvePoint (int index) const noexcept { return cutoffCurve[index]; }
    float getAgeRow (int row, int column) const noexcept { return ageRows[row][column]; }

    /** The processor passes host tempo, position and loops to these before processBlock. */
    Arpeggiator& getArpeggiator() noexcept               { return arpeggiator; }
    SyncLfo& getLfo() noexcept                           { return lfo; }

    /** While "LFO Sync" is on, once per host block before processBlock: the LFO's phase follows
        the host position of the block's first sample, counting the samples the engine has
        already rendered past it. */
    void syncLfoToHost (double ppqPosition, double bpm, bool isPlaying) noexcept;

    /** Rebuilds the six AGE variation rows; only voices started afterwards take them. */
    void setAge (float age);

    /** How the voices' control values are computed: in lanes (the fastest lanes path on this
        processor, the default) or voice by voice; every path gives the same output bit for bit. Only
        paths VoiceControlLanes::isAvailable reports may be set. */
    void setControlPath (VoiceControlLanes::Path path) noexcept
    {
        controlPath = path;
        for (auto& v : voices)
            v.forgetOscillatorSettings();
    }
    VoiceControlLanes::Path getControlPath() const noexcept      { return controlPath; }

    /** An atomic that copies its value with the engine. */
    template <typename T>
    struct SharedValue : std::atomic<T>
    {
        using std::atomic<T>::atomic;
        using std::atomic<T>::operator=;
        SharedValue (const SharedValue& other) noexcept : std::atomic<T> (other.load (std::memory_order_relaxed)) {}
        SharedValue& operator= (const SharedValue& other) noexcept
        {
            this->store (other.load (std::memory_order_relaxed), std::memory_order_relaxed);
            return *this;
        }
    };

    //==============================================================================
    // Written directly by the processor and the editor's wheels.
    SharedValue<float> pitchBend { 0.0f };               // -1..+8191/8192
    SharedValue<float> modWheel { 0.0f };                // 0..127/128
    SharedValue<float> lfoPitchDepth { 0.2f };           // 0.2, or 1.2 for the extended range
    SharedValue<bool> velocityToEnvelope { false };
    SharedValue<float> pulseWidthMax { 0.5f };           // "Age" lowers both limits
    SharedValue<float> pulseWidthMin { 0.04f };

private:
    void initialiseState();
    void noteOn (int note, int velocity);
    void noteOff (int note, int velocity);
    void sustain (bool down);
    void startVoice (Voice& voice, int note, float velocity, float startPitch, float spread, int ageRow);
    void retriggerVoice (Voice& voice, int note, float velocity, float startPitch, float spread);
    void cutVoicesFrom (int first);
    void addHeldNote (int note) noexcept;
    void removeHeldNote (int note) noexcept;
    float unisonSpreadOf (int copy, int unison) const noexcept;
    bool vcaFollowsEnvelope() const noexcept;
    void applySideWork (int index, float value, int previousStep);
    void updateLfoRate();
    void restartLfoFade() noexcept;
    void updateDerivedCoefficients();
    void renderSamples (float* left, float* right, int n);
    void startOutputBlock();
    void renderControlBlock (float* out);
    /** The rendered voices' control values, on the chosen path: glide, envelopes, pitch, pulse
        width, cutoff, restart and kick. The reference path leaves each ENV1 value in voiceEnv1. */
    void updateVoiceControls (int rendered);
    /** One voice's control values, voice by voice (the reference path). Returns its ENV1 value. */
    float updateVoiceControl (Voice& voice);
    /** The same for every rendered voice at once, in lanes, from what gatherIntoLanes read. */
    void updateVoiceControlsInLanes (int rendered);
    /** A voice about to be rendered into lane r of the lanes. */
    void gatherIntoLanes (Voice& voice, int r) noexcept;
    /** The filter's jump on a (re)start and its kick about 1.8 ms later. */
    void restartFilter (Voice& voice) noexcept;
    /** The parts of every voice's source work that are the same for all voices of a block. */
    void prepareSourceTerms() noexcept;
    /** The rest after the filter: gate smoother and VCA, in place. */
    void renderVoiceAmplifier (Voice& voice, float env1Value, float* block);
    void buildCutoffCurve();

    Voice voices[maxVoices];

    // Parameter values and what the side work derives from them.
    float values[EngineParameter::rowCount] = {};
    std::int8_t steps[EngineParameter::rowCount] = {};
    EnvelopeCoefficients env1Coefficients, env2Coefficients;
    SyncLfo lfo;
    float glideCurrent = 60.0f, glideTarget = 60.0f;
    bool sustainDown = false;
    int sustainedCount = 0;
    int heldCount = 0;
    std::uint64_t heldBits[2] = {};
    std::uint8_t heldNotes[128] = {};

    alignas (16) float oversampledBlock[maxOversampling * controlBlockSize] = {};
    alignas (16) float voiceBlocks[maxVoices][controlBlockSize] = {};   // one per voice rendered this block
    float voiceEnv1[maxVoices] = {};   // the reference path's; the lanes hold their own
    int renderedVoices[maxVoices] = {};
    alignas (16) float outputBlock[controlBlockSize] = {};

    float cutoffCurve[101] = {};
    float ageRows[6][2] = {};
    int ageRowIndex = 0;

    int blockPosition = controlBlockSize;
    float sampleRate = 44100.0f;
    float oversampledRate = 176400.0f;
    float controlRate = 11025.0f;
    float vcaSmoothing = 0.0f;            // W: per-sample VCA smoothing factor
    float vcaDecayPowers[controlBlockSize] = {};   // (1 - W)^(j + 1)
    float gateAttack = 0.0f;              // per block
    float gateRelease = 0.0f;             // per block
    float highPassExponent = 0.0f;        // 48000 / oversampled rate
    float volumeRampFactor = 0.0f;        // 64 / oversampled rate
    float highPassState = 0.0f;
    float highPassKnob = -1.0f, highPassKnobExponent = -1.0f;   // what highPassCoefficient was taken for
    float highPassCoefficient = 0.0f;
    float volumeGain = 0.0f;
    float emphasisMemory = 0.0f;

    // Per block, for every voice's source: each term as the voice's formula forms it.
    struct SourceTerms
    {
        float pitchBase, lfoPitch, bendPitch, modPitch, tunePitch, fatness;
        float filterEnvelopeAmount, envelopeFloor;
        float bendCutoff, modCutoff;
        float subLevel, compensation, resonance, resonanceBoost, glideStep;
        int subDivider, oscillatorMode;
    } terms {};

    VoiceControlLanes::Terms laneTerms {};
    VoiceControlLanes::Lanes lanes {};
    VoiceControlLanes::Path controlPath = VoiceControlLanes::fastestPath();

    // LFO output of the block being rendered.
    float lfoOutput = 0.0f;               // o
    float lfoFadeGain = 0.0f;             // f

    // Wheels and limits as read at the start of the control block.
    float blockPitchBend = 0.0f, blockModWheel = 0.0f, blockLfoPitchDepth = 0.2f;
    float blockPulseWidthMax = 0.5f, blockPulseWidthMin = 0.04f;
    bool blockVelocityToEnvelope = false;

    PolyphaseDecimator decimator;
    int oversampling = 4;

    int voiceCount = maxVoices;
    int searchStart = 0;
    int monoStackSize = 0;

    Arpeggiator arpeggiator;
};
