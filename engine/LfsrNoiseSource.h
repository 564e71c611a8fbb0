#pragma once

#include <cstdint>

/** One voice's noise: a 32-bit linear-feedback shift register clocked at 40 kHz (or on every
    sample at rates of 40 kHz and below), smoothed by two one-pole low-passes.

    Threads: audio thread only (the voice engine's render path).
*/
class LfsrNoiseSource
{
public:
    static constexpr int blockSize = 16;

    LfsrNoiseSource() noexcept;

    /** Clears both low-pass states and retunes the clock and the smoothing. */
    void setSampleRate (float rateHz) noexcept;

    /** Adds 16 samples of noise at +-level into out. */
    void render (float* out, float level) noexcept;

    /** Adds count sources' noise, all at +-level, into their own blocks, side by side in the
        lanes of vector registers (eight wide with AVX2, else four): the same results as render
        on each, bit for bit. */
    static void renderGroup (LfsrNoiseSource* const* sources, float* const* blocks, int count, float level) noexcept;

    /** renderGroup's path for processors without AVX2 (renderGroup takes eight lanes where it
        can); callable on its own so both paths can be checked on one machine. */
    static void renderGroupFourWide (LfsrNoiseSource* const* sources, float* const* blocks, int count, float level) noexcept;

    /** renderGroup's paths for AVX2 and for AVX-512 (eight and sixteen lanes); call one only
        where ProcessorFeatures reports its instructions. */
    static void renderGroupEightWide (LfsrNoiseSource* const* sources, float* const* blocks, int count, float level) noexcept;
    static void renderGroupSixteenWide (LfsrNoiseSource* const* sources, float* const* blocks, int count, float level) noexcept;

    std::uint32_t getState() const noexcept          { return state; }
    std::uint32_t getClockIncrement() const noexcept { return clockIncrement; }
    float getCoefficient() const noexcept            { return coefficient; }

private:
    // Built for AVX2 in a file of its own; renderGroup calls it where the processor has AVX2.
    template <int groups>
    static void renderGroupsAvx (LfsrNoiseSource* const* sources, float* const* blocks, int voices, float level) noexcept;
    static void renderGroupAvx (LfsrNoiseSource* const* sources, float* const* blocks, int count, float level) noexcept;

    // The same with AVX-512, in a file of its own.
    template <int groups>
    static void renderGroupsAvx512 (LfsrNoiseSource* const* sources, float* const* blocks, int voices, float level) noexcept;

    std::uint32_t state = 0x11111111u;
    float sampleRate = 44100.0f;
    float coefficient = 0.0f;
    float low1 = 0.0f;
    float low2 = 0.0f;
    std::uint32_t clockPhase = 0;
    std::uint32_t clockIncrement = 0xFFFFFFFFu;
    float value = 0.0f;
};
