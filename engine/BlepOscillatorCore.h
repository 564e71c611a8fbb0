#pragma once

#include <cstdint>

/** One voice's DCO: saw, pulse and a square sub-oscillator one, two or three octaves down,
    band-limited by adding precomputed step residuals (edges) into a 256-sample ring. The output
    runs 8 samples behind the phase so that every residual can begin before its step.

    Threads: everything runs on the audio thread (the voice engine's render path); construction
    happens with the engine. The shared edge table is built once, thread-safely, on first use.
*/
class BlepOscillatorCore
{
public:
    static constexpr int blockSize = 16;
    static constexpr int edgeRows = 257;
    static constexpr int edgeTaps = 16;

    enum Mode { subOnly = 0, saw = 1, pulse = 2, sawAndPulse = 3 };

    BlepOscillatorCore() noexcept;

    void setSampleRate (float rateHz) noexcept;
    /** Pitch in MIDI note numbers (fractions allowed); repeated equal pitches cost nothing. */
    void setPitch (float note) noexcept;
    void setPulseWidth (float width) noexcept;
    /** level: sub amplitude; octaveIndex 0, 1, 2 = one, two, three octaves down (3 = one). */
    void setSub (float level, int octaveIndex) noexcept;

    /** Writes 16 samples; mode is one of Mode (sub-oscillator present in every mode). */
    void render (float* out, int mode) noexcept { render (out, mode, 1.0f); }

    /** As render, each sample multiplied by gain on its way out (one rounding, as scaling the
        block afterwards would give). */
    void render (float* out, int mode, float gain) noexcept;

    /** As render, but every block sample by sample, never taking the shortcut through blocks
        that hold no edge; the same results, bit for bit (tests compare the two). */
    void renderSampleBySample (float* out, int mode, float gain) noexcept;

    /** Renders many oscillators at once, bit for bit as oscillators[r]->render (blocks[r], mode,
        gain) for each r would (the oscillators must be distinct). With AVX-512 sixteen voices run
        side by side; each voice's ring still takes its edges and naive values in the order of
        its own sample-by-sample render. */
    static void renderGroup (BlepOscillatorCore* const* oscillators, float* const* blocks, int count, int mode,
                             float gain) noexcept;

    /** renderGroup's path for processors without AVX-512: one voice after another. */
    static void renderGroupOneByOne (BlepOscillatorCore* const* oscillators, float* const* blocks, int count, int mode,
                                     float gain) noexcept;

    /** renderGroup's AVX-512 path, every voice in lanes (renderGroup takes it for groups of
        eight and more); call it only where ProcessorFeatures::hasAvx512(). */
    static void renderGroupSixteenWide (BlepOscillatorCore* const* oscillators, float* const* blocks, int count,
                                        int mode, float gain) noexcept;

    float getPhase() const noexcept          { return phase; }
    float getIncrement() const noexcept      { return increment; }
    float getPulseWidth() const noexcept     { return pulseWidth; }
    float getSampleRate() const noexcept     { return sampleRate; }
    int getSubDivider() const noexcept       { return subDivider; }

    /** The process-wide edge table: row r is the residual of a step lying r/256 sample early. */
    static const float (&edgeTable() noexcept)[edgeRows][edgeTaps];

    /** The running-sum construction of one row before the quoted rows are pinned; tests compare
        it with the pinned rows to show the construction and the anchors agree. */
    static void constructEdgeRow (int row, double (&taps)[edgeTaps]) noexcept;

private:
    static unsigned edgeRow (float distance, float rowScale) noexcept
    {
        const float x = distance * rowScale;
        // A pitch or width jump can put the distance far past one sample; the row wraps like a byte.
        if (! (x >= 0.0f && x < 4.0e9f))
            return 0;
        return (unsigned) (std::uint32_t) x & 255u;
    }

    void insertEdge (unsigned ringPosition, float distancePastStep, float size) noexcept;
    void subStep (unsigned ringPosition, float distancePastHalf) noexcept;

    template <int mode, bool shortcut>
    void renderMode (float* out, float gain) noexcept;

    template <int mode>
    static void renderInLanes (BlepOscillatorCore* const* oscillators, float* const* blocks, int count, float gain) noexcept;
    template <int mode, int groups>
    static void renderLanesAvx512 (BlepOscillatorCore* const* oscillators, float* const* blocks, int count,
                                   float gain) noexcept;

    // The running state comes first, each member in a four-byte slot of its own (the pending
    // flag shares one with the ring index): the grouped render reads the first sixteen slots of
    // each voice as one row.
    float phase = 0.0f;
    float increment = 0.0f;
    float pulseWidth = 0.5f;
    float pulseLevel = -0.5f;
    float rowScale = 0.0f;
    float subLevel = 0.0f;
    float subValue = 0.0f;
    int subCounter = 0;
    int subDivider = 4;
    bool subPending = true;
    std::uint8_t ringIndex = 0;
    float sampleRate = 44100.0f;
    float baseIncrement = 8.1757989f / 44100.0f;   // increment of MIDI note 0 (8.1757989 Hz)
    float lastPitch = 1000.0f;
    float ring[256];
};
