#pragma once

#include "engine/FastMaths.h"
#include "engine/IirFilter.h"
#include "engine/StateVariableFilter.h"

#include <array>
#include <vector>

/** The bucket-brigade delay of the chorus: a fractional delay set by the BBD clock
    (stages / (2 x clock) seconds), an eighth-order Butterworth anti-alias low-pass that follows the
    clock, the clock's sample-and-hold, a gentle low shelf and the output stage's soft clipping.

    Two ways through it give the same bits: update / read / push, one channel and one sample at a
    time, and plan / run, a short stretch of both channels at once (the chorus's block path).

    Threads: audio thread; prepare allocates (the delay's memory).
*/
class BbdDelayLine
{
public:
    static constexpr int numChannels = 2;
    static constexpr int maxDelaySamples = 192000;
    static constexpr int numSections = 4;
    /** The longest stretch plan and run take at once. */
    static constexpr int maxStretch = 32;

    BbdDelayLine();

    void prepare (double newSampleRate, int blockSize);
    void reset();

    /** Follows the clock for one channel: its delay, the anti-alias cutoff and the hold period. */
    void update (int channel) noexcept;

    /** The delayed sample of a channel, through the anti-alias sections, hold, shelf and clipping. */
    float read (int channel) noexcept { return bend (readBeforeClipping (channel)); }

    /** read without the output stage's soft clipping: the low shelf's output. */
    float readBeforeClipping (int channel) noexcept;

    /** The output stage's soft clipping. */
    float bend (float y) const noexcept
    {
        const float bent = referenceMaths ? std::atan (y * atanDrive) : FastMaths::atan (y * atanDrive);
        return bent * atanScale;
    }

    void push (int channel, float x) noexcept
    {
        auto& line = lines[(size_t) channel];
        line.buffer[(size_t) line.writePos] = x;
        line.writePos = line.writePos == 0 ? totalSize - 1 : line.writePos - 1;
    }

    /** update for both channels over n <= maxStretch samples, the clocks given per sample and
        channel 0 first at each sample, as the per-sample path takes them. */
    void plan (const double* clocks0, const double* clocks1, int n) noexcept;

    /** read (before clipping) and push for both channels over the stretch just planned. */
    void run (const float* in0, const float* in1, float* out0, float* out1, int n) noexcept;

    /** True where plan and run reproduce update, read and push: hold and shelf on. */
    bool canRunStretches() const noexcept { return holdEnabled && shelfEnabled; }

    double getDelaySeconds (int channel) const noexcept { return delaySeconds[(size_t) channel]; }
    float getAntiAliasCutoff() const noexcept { return sections[0].cutoff; }
    int getHoldPeriod() const noexcept { return holdPeriod; }

    double sampleRate = 44100.0;
    int stages = 512;
    double clock = 512.0 / 0.0066;  // Hz; the chorus writes it before every update
    float filterFactor = 1.35f;      // anti-alias cutoff as a share of half the clock
    bool holdEnabled = true;
    float holdMix = 1.0f;
    bool shelfEnabled = true;
    /** The output stage's arc tangent from the maths library instead of its polynomial: the
        reference a render is compared against. */
    bool referenceMaths = false;
    /** plan / run with the two channels side by side in vector lanes where the processor has
        them (every x86-64 one); off, one channel after the other. The same bits either way. */
    bool lanes = true;

private:
    static constexpr int totalSize = maxDelaySamples + 1;

    // A ring that is written and read downwards: the sample pushed k samples ago sits k places
    // above the write position. Cubic Lagrange between four neighbours.
    struct Line
    {
        std::vector<float> buffer;
        int writePos = 0, readPos = 0;
    };

    inline float pop (int channel, float delayInSamples) noexcept;
    void designFor (size_t channel, double cutoff) noexcept;
    void followHold (size_t channel) noexcept;

    std::array<Line, numChannels> lines;
    std::array<StateVariableFilter, numSections> sections;

    // The anti-alias design each channel made last (cutoff in Hz, -1 none yet).
    struct SectionDesign
    {
        float cutoff = -1.0f;
        float g = 0.0f;
        std::array<float, numSections> r2 {}, r2PlusG {}, h {};
    };
    std::array<SectionDesign, numChannels> designs {};
    void makeDesign (SectionDesign& design, float cutoff, float angle) const noexcept;
    void loadSections (const SectionDesign& design) noexcept;
    IirFilter shelf;
    std::array<double, numChannels> delaySeconds {};
    std::array<float, numChannels> delaySamples {};
    int holdPeriod = 1;
    float holdFraction = 0.0f;
    std::array<int, numChannels> holdCounter {};
    std::array<float, numChannels> heldValue {};
    float atanDrive = 1.57079632679f;  // pi / 2
    float atanScale = 0.63661977236f;  // 2 / pi

    // What plan found for each sample of the stretch, the two channels side by side.
    struct alignas (16) Stretch
    {
        float delay[maxStretch][numChannels];
        float g[maxStretch][numChannels];
        float r2PlusG[numSections][maxStretch][numChannels];
        float h[numSections][maxStretch][numChannels];
        int holdPeriod[maxStretch][numChannels];
    };
    Stretch stretch {};
    std::array<float, numSections> sectionR2 {};  // 1 / Q of each section

    void runScalar (const float* in0, const float* in1, float* out0, float* out1, int n) noexcept;
};
