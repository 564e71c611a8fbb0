#pragma once

#include "engine/Envelope.h"

/** The voices' control values of one control block, side by side: one lane per rendered voice,
    so glide, both envelopes, pitch, pulse width, the filter envelope, the cutoff curve and key
    tracking and the filter's targets run for all voices at once in vector registers. Each lane forms every value with the
    same single precision operations in the same order as one voice's own formula (no fused
    multiply-adds), so the results match the voice-by-voice path bit for bit.

    Threads: audio thread only (the voice engine's control block).
*/
namespace VoiceControlLanes
{
constexpr int maxLanes = 32;

/** Which form computes the lanes: the voice-by-voice reference, or four, eight (AVX2) or sixteen
    (AVX-512) lanes per register. */
enum class Path { reference, fourWide, eightWide, sixteenWide };

/** What every voice's control values share in a block, each as a voice's formula forms it. */
struct Terms
{
    float pitchBase, lfoPitch, bendPitch, modPitch, tunePitch, fatness;
    bool glides;                       // GLIDERATE above 0
    float glideStep;
    EnvelopeCoefficients env1, env2;
    int widthSource;                   // DCOMOD: 0 ENV1, 1 fixed, 2 LFO, 3 ENV2; others: control 0
    float widthDepth;                  // DCOPWM
    float unipolarLfo;                 // fade gain + LFO output
    float widthMin, widthMax;
    bool filterFollowsEnv2;            // VCFENVSEL 1
    bool velocityToEnvelope;
    bool cutoffRises;                  // VCFMODE 1: the envelope opens the filter
    float filterEnvelopeAmount, envelopeFloor;
    float cutoffKnob, cutoffLfo, bendCutoff, modCutoff;
    float keyTracking;                 // VCFKYBD
    float resonanceBoost;
    float resonance;                   // 0..1, finite
    const float* cutoffCurve;          // 101 points, cutoff index 0..100
    const float* warpTable;            // the filters' coefficient table

    // The amplifier's.
    bool amplifierFollowsEnvelope;     // VCAMODE 1
    float amplifierLevel;              // VCALEVEL
    float gateAttack, gateRelease;     // per block
    const float* decayPowers;          // 16: the smoothing's (1 - W)^(j + 1)
};

/** The rendered voices' state in lanes: read from the voices before the block, updated in place,
    and the values the oscillators and filters are then set to. */
struct Lanes
{
    alignas (64) float glidePitch[maxLanes];
    alignas (64) float note[maxLanes];
    alignas (64) float env1Level[maxLanes];
    alignas (64) int env1State[maxLanes];
    alignas (64) float env2Level[maxLanes];
    alignas (64) int env2State[maxLanes];
    alignas (64) float unisonSpread[maxLanes];
    alignas (64) float velocity[maxLanes];
    alignas (64) float velocityCutoff[maxLanes];
    alignas (64) float ageCutoff[maxLanes];
    alignas (64) float keyTrackExponent[maxLanes];
    alignas (64) float keyTrackFactor[maxLanes];
    alignas (64) float inverseRate[maxLanes];          // the voice's filter's
    alignas (64) float gate[maxLanes];
    alignas (64) float gateLevel[maxLanes];
    alignas (64) float velocityGain[maxLanes];
    alignas (64) float ageLevel[maxLanes];
    alignas (64) float level[maxLanes];                // the amplifier's gain after smoothing

    alignas (64) float pitch[maxLanes];
    alignas (64) float pulseWidth[maxLanes];
    alignas (64) float curvePoint[maxLanes];           // the cutoff curve's, in Hz
    // The filter's targets, as its setCutoff forms them.
    alignas (64) float cutoffCoefficient[maxLanes];
    alignas (64) float resonanceScale[maxLanes];
    alignas (64) float feedbackTarget[maxLanes];
    alignas (64) float outputGainTarget[maxLanes];
};

/** The first count lanes (at most maxLanes) through one block. Lanes past count may hold
    anything; they are computed but never read. Call eightWide and sixteenWide only where
    ProcessorFeatures reports AVX2 and AVX-512. */
void computeFourWide (const Terms& terms, Lanes& lanes, int count) noexcept;
void computeEightWide (const Terms& terms, Lanes& lanes, int count) noexcept;
void computeSixteenWide (const Terms& terms, Lanes& lanes, int count) noexcept;

/** After the filters: every voice's gate smoother and amplifier over its block (16 samples,
    voice r's at blocks + 16 r), summed in voice order into out, as one voice's amplifier and the
    sum after it would do. Updates gateLevel and level. */
void amplifyFourWide (const Terms& terms, Lanes& lanes, const float* blocks, int count, float* out) noexcept;
void amplifyEightWide (const Terms& terms, Lanes& lanes, const float* blocks, int count, float* out) noexcept;
void amplifySixteenWide (const Terms& terms, Lanes& lanes, const float* blocks, int count, float* out) noexcept;

/** The lanes path that runs fastest on this processor (as measured): the engine's default. */
Path fastestPath() noexcept;

/** Whether this processor and build can run path. */
bool isAvailable (Path path) noexcept;

/** path must be one of the lanes paths and available. */
void compute (Path path, const Terms& terms, Lanes& lanes, int count) noexcept;
void amplify (Path path, const Terms& terms, Lanes& lanes, const float* blocks, int count, float* out) noexcept;
} // namespace VoiceControlLanes
