#pragma once

#include <cmath>
#include <limits>

/** One voice's resonant low-pass: four one-pole stages with global feedback from the fourth,
    an asymmetric soft clipper on the input sum and on the first three stages, the stage
    coefficient read from a warp table, and per-sample smoothing of cutoff, feedback and gain.

    Threads: audio thread only (the voice engine sets cutoff once per 16-sample control block and
    renders the block in place). Construction happens with the engine; the process-wide start
    counter that staggers the voices' starting cutoffs is atomic, so engines built on different
    threads never race on it.
*/
class SaturatingFilterCore
{
public:
    static constexpr int blockSize = 16;
    static constexpr int warpTableSize = 257;
    static constexpr float warpTableTop = 0.5854255f;   // coefficient at a quarter of the rate

    SaturatingFilterCore() noexcept;

    void setSampleRate (float rateHz) noexcept;

    /** frequency in Hz, resonance 0..1 (1 self-oscillates). Inline: every voice sets it once
        per control block. */
    void setCutoff (float frequencyHz, float resonance) noexcept;

    /** What setCutoff sets, formed by the caller with setCutoff's own operations for many
        filters at once (the voices' control lanes); frequencies are scaled by getInverseRate. */
    void setCutoffTargets (float coefficient, float scale, float feedbackGoal, float gainGoal) noexcept
    {
        cutoffTarget = coefficient;
        resonanceScale = scale;
        feedbackTarget = feedbackGoal;
        outputGainTarget = gainGoal;
    }

    float getInverseRate() const noexcept       { return inverseRate; }

    /** Nudges stage 1 and the input memory and jumps every smoothed value to its target, so a
        resonant filter rings briefly. */
    void kick() noexcept;

    /** On a voice (re)start: feedback and output gain jump to their targets and the cutoff
        coefficient drops to its target when above it. */
    void jumpOnRestart() noexcept;

    /** 16 samples; in and out may be the same buffer. */
    void render (const float* in, float* out) noexcept;

    /** Renders count filters over their own 16-sample blocks in place, side by side in the
        lanes of vector registers (eight wide with AVX2, else four) and up to sixteen voices
        interleaved: the same results as calling render on each, bit for bit. A voice's filter is
        one long serial chain per sample, so many at once cost little more than one; pass every
        sounding voice at once. */
    static void renderGroup (SaturatingFilterCore* const* filters, float* const* blocks, int count) noexcept;

    /** renderGroup's path for processors without AVX2 (renderGroup takes eight lanes where it
        can); callable on its own so both paths can be checked on one machine. */
    static void renderGroupFourWide (SaturatingFilterCore* const* filters, float* const* blocks, int count) noexcept;

    /** renderGroup's paths for AVX2 and for AVX-512 (eight and sixteen lanes); call one only
        where ProcessorFeatures reports its instructions. */
    static void renderGroupEightWide (SaturatingFilterCore* const* filters, float* const* blocks, int count) noexcept;
    static void renderGroupSixteenWide (SaturatingFilterCore* const* filters, float* const* blocks, int count) noexcept;

    float getCutoff() const noexcept            { return cutoff; }
    float getCutoffTarget() const noexcept      { return cutoffTarget; }
    float getFeedback() const noexcept          { return feedback; }
    float getFeedbackTarget() const noexcept    { return feedbackTarget; }
    float getOutputGain() const noexcept        { return outputGain; }
    float getOutputGainTarget() const noexcept  { return outputGainTarget; }
    float getResonanceScale() const noexcept    { return resonanceScale; }
    float getSmoothing() const noexcept         { return smoothing; }
    float getStage (int index) const noexcept   { return stages[index]; }

    /** The shared coefficient table, indexed by 1024 x frequency / rate up to a quarter rate. */
    static const float (&warpTable() noexcept)[warpTableSize];

    /** The asymmetric soft clipper of the input sum and the first three stages. Branches rather
        than blends: the signal sits in the straight part almost always, and the stages form one
        serial chain where latency sets the cost. Always inlined: as a call it costs more than
        the filter arithmetic around it. */
    __attribute__ ((always_inline)) static inline float clip (float v) noexcept
    {
        if (v > upperKnee)
        {
            if (v > upperLimit)
                return upperClip;
            const float over = v - upperKnee;
            return v - over * over * upperCurve;
        }

        if (v < lowerKnee)
        {
            if (v < lowerLimit)
                return lowerClip;
            const float under = v - lowerKnee;
            return v - under * under * lowerCurve;
        }

        return v;
    }

private:
    static constexpr int interleavedGroups = 4;   // groups of four filters whose chains run side by side

    static constexpr int interleavedWideGroups = 2;   // groups of eight with AVX2

    template <int groups>
    static void renderGroups (SaturatingFilterCore* const* filters, float* const* blocks, int voices) noexcept;

    // Built for AVX2 in a file of its own; renderGroup calls it where the processor has AVX2.
    template <int groups>
    static void renderGroupsAvx (SaturatingFilterCore* const* filters, float* const* blocks, int voices) noexcept;
    static void renderGroupAvx (SaturatingFilterCore* const* filters, float* const* blocks, int count) noexcept;

    // The same with AVX-512, in a file of its own.
    template <int groups>
    static void renderGroupsAvx512 (SaturatingFilterCore* const* filters, float* const* blocks, int voices) noexcept;

    static constexpr float upperKnee = 1.2f;
    static constexpr float upperClip = 1.74f;
    static constexpr float upperLimit = 2.28f;
    static constexpr float upperCurve = 0.46296299f;   // 1 / (2 x (2.28 - 1.2))
    static constexpr float lowerKnee = -1.3f;
    static constexpr float lowerClip = -1.96f;
    static constexpr float lowerLimit = -2.62f;
    static constexpr float lowerCurve = -0.37878782f;  // -1 / (2 x (2.62 - 1.3))

    float stages[4] = { 0.5f, -0.25f, 0.125f, -0.0625f };
    float inputMemory = 0.03125f;
    float smoothing = 0.006f;     // per-sample smoothing factor at 44100 Hz
    float feedback = 0.0f, cutoff = 0.0f, outputGain = 0.0f;
    float feedbackTarget = 0.0f, cutoffTarget = 0.0f;
    float resonanceScale = 4.4f;
    float outputGainTarget = 0.45f;
    float sampleRate = 44100.0f, inverseRate = 1.0f / 44100.0f;
    const float* warp = warpTable();   // the shared table, asked for once
    // Stage 1 and the input memory as the last start kick (setSampleRate) left them; NaN: none.
    float startKickStage = std::numeric_limits<float>::quiet_NaN();
    float startKickMemory = std::numeric_limits<float>::quiet_NaN();
};

inline void SaturatingFilterCore::setCutoff (float frequencyHz, float resonance) noexcept
{
    float ratio = frequencyHz * inverseRate;
    ratio = ratio > 0.0f ? ratio : 0.0f;   // NaN and negatives land on the bottom entry
    ratio = ratio < 0.25f ? ratio : 0.25f;
    const float x = ratio * 1024.0f;
    const int i = (int) x;

    cutoffTarget = i > 255 ? warpTableTop : warp[i] + (warp[i + 1] - warp[i]) * (x - (float) i);

    if (! std::isfinite (resonance))
        resonance = 0.0f;

    resonanceScale = 4.4f + 0.03f * x;
    feedbackTarget = resonanceScale * resonance;
    outputGainTarget = 0.15f * feedbackTarget + 0.45f;
}
