#include "engine/BlepOscillatorCore.h"
#include "engine/LfsrNoiseSource.h"

#include <gtest/gtest.h>
#include <juce_dsp/juce_dsp.h>

#include <cmath>
#include <vector>

namespace
{
// The rows the instrument's table is known by (row, 16 taps).
struct QuotedRow
{
    int row;
    double taps[16];
};

const QuotedRow quotedRows[] = {
    { 0, { -0, -0.0000862, -0.0000862, 0.0043947, 0.0043947, -0.0396435, -0.0396435, 0.249046, -0.252937, 0.0357524,
           0.0357524, -0.0082858, -0.0082858, -0.0038049, -0.0038049, -0.0038911 } },
    { 64, { -0.000002, -0.0001586, 0.0003682, 0.0062056, -0.0017499, -0.0530555, -0.0011594, 0.369379, -0.148128,
            0.0542137, 0.0209547, -0.0110524, -0.0065204, -0.0036507, -0.0038543, -0.0038911 } },
    { 128, { -0.0000113, -0.0002299, 0.0012538, 0.0074265, -0.0116581, -0.0608756, 0.0600288, 0.498055, -0.0639197,
             0.0569846, 0.0077672, -0.0113174, -0.0051447, -0.003661, -0.0038796, -0.0038909 } },
    { 192, { -0.0000367, -0.0002403, 0.0026293, 0.0071613, -0.0248457, -0.0581048, 0.144237, 0.62673, -0.0027317,
             0.0491645, -0.0021412, -0.0100966, -0.0042592, -0.0037325, -0.003889, -0.0038911 } },
    { 255, { -0.0000853, -0.0000906, 0.0043655, 0.0044621, -0.0394134, -0.0400764, 0.247273, 0.745285, 0.0353146,
             0.0359821, -0.0082176, -0.008315, -0.0038093, -0.0038039, -0.0038911, -0.0038911 } },
};

float noteForFrequency (double hz)
{
    return (float) (12.0 * std::log2 (hz / 8.1757989));
}

std::vector<float> renderSeconds (BlepOscillatorCore& osc, int mode, int blocks)
{
    std::vector<float> out ((size_t) blocks * 16);
    for (int b = 0; b < blocks; ++b)
        osc.render (out.data() + b * 16, mode);
    return out;
}

// Power spectrum of n samples (n a power of two) under a Blackman-Harris window.
std::vector<double> powerSpectrum (const float* x, int order)
{
    const int n = 1 << order;
    juce::dsp::FFT fft (order);
    std::vector<float> data ((size_t) n * 2, 0.0f);
    for (int i = 0; i < n; ++i)
    {
        const double t = 2.0 * juce::MathConstants<double>::pi * i / (n - 1);
        const double w = 0.35875 - 0.48829 * std::cos (t) + 0.14128 * std::cos (2 * t) - 0.01168 * std::cos (3 * t);
        data[(size_t) i] = (float) (x[i] * w);
    }
    fft.performFrequencyOnlyForwardTransform (data.data());
    std::vector<double> power ((size_t) n / 2);
    for (int i = 0; i < n / 2; ++i)
        power[(size_t) i] = (double) data[(size_t) i] * data[(size_t) i];
    return power;
}

// Power in bins of the band [0, bandTop) that lie away from every harmonic of f0, over the
// power of the harmonics in that band, in dB.
double aliasToSignalDb (const std::vector<double>& power, double binHz, double f0, double bandTopHz)
{
    double harmonic = 0.0, alias = 0.0;
    const int top = (int) (bandTopHz / binHz);
    for (int b = 8; b < top; ++b)
    {
        const double f = b * binHz;
        const double nearest = std::round (f / f0) * f0;
        if (std::abs (f - nearest) <= 6.0 * binHz)
            harmonic += power[(size_t) b];
        else
            alias += power[(size_t) b];
    }
    return 10.0 * std::log10 (alias / harmonic);
}
} // namespace

TEST (BlepEdgeTable, RunningSumConstructionMeetsEveryQuotedRow)
{
    for (const QuotedRow& quoted : quotedRows)
    {
        double raw[16];
        BlepOscillatorCore::constructEdgeRow (quoted.row, raw);
        for (int k = 0; k < 16; ++k)
            EXPECT_NEAR (raw[k], quoted.taps[k], 1.0e-4) << "row " << quoted.row << " tap " << k;
    }
}

TEST (BlepEdgeTable, HoldsQuotedRowsToTheDigitAndStaysSmoothBetween)
{
    const auto& table = BlepOscillatorCore::edgeTable();

    for (const QuotedRow& quoted : quotedRows)
        for (int k = 0; k < 16; ++k)
            EXPECT_EQ (table[quoted.row][k], (float) quoted.taps[k]) << "row " << quoted.row << " tap " << k;

    for (int r = 0; r < BlepOscillatorCore::edgeRows; ++r)
    {
        // The tail settles at -1/257 and the first tap is close to silent in every row.
        EXPECT_NEAR (table[r][15], -1.0 / 257.0, 2.0e-6) << r;
        EXPECT_LT (std::abs (table[r][0]), 1.0e-4) << r;

        // One 256th of a sample moves no tap by more than the steepest slope of the step allows.
        if (r > 0)
        {
            for (int k = 0; k < 16; ++k)
                EXPECT_LT (std::abs (table[r][k] - table[r - 1][k]), 3.0e-3) << "row " << r << " tap " << k;
        }
    }
}

TEST (BlepOscillatorCore, PitchFollowsTheRate)
{
    BlepOscillatorCore osc;
    osc.setSampleRate (176400.0f);
    osc.setPitch (60.0f);
    EXPECT_NEAR (osc.getIncrement(), 261.6256 / 176400.0, 1.0e-6 * 261.6256 / 176400.0);

    // A rate change takes effect at the next pitch even when the note is the same.
    osc.setSampleRate (44100.0f);
    osc.setPitch (60.0f);
    EXPECT_NEAR (osc.getIncrement(), 261.6256 / 44100.0, 1.0e-6 * 261.6256 / 44100.0);

    osc.setPitch (std::nanf (""));
    EXPECT_NEAR (osc.getIncrement(), 261.6256 / 44100.0, 1.0e-9);

    osc.setPulseWidth (2.0f);
    EXPECT_EQ (osc.getPulseWidth(), 0.99f);
    osc.setPulseWidth (-1.0f);
    EXPECT_EQ (osc.getPulseWidth(), 0.01f);
    osc.setPulseWidth (std::nanf (""));
    EXPECT_EQ (osc.getPulseWidth(), 0.01f);
}

TEST (BlepOscillatorCore, OutputRunsEightSamplesBehindThePhase)
{
    // Away from the edges the band-limited saw is the naive one, 8 samples late: the sample
    // written 8 samples after the end of a block is that block's last phase - 0.5.
    BlepOscillatorCore osc;
    osc.setSampleRate (44100.0f);
    osc.setPitch (noteForFrequency (100.0));
    const double margin = 20.0 * osc.getIncrement();

    float block[16];
    osc.render (block, BlepOscillatorCore::saw);
    int compared = 0;
    for (int b = 0; b < 400; ++b)
    {
        const double phaseAtEnd = osc.getPhase();
        osc.render (block, BlepOscillatorCore::saw);
        if (phaseAtEnd < margin || phaseAtEnd > 1.0 - margin)
            continue;
        EXPECT_NEAR (block[7], phaseAtEnd - 0.5, 1.0e-5) << b;
        ++compared;
    }
    EXPECT_GT (compared, 300);
}

TEST (BlepOscillatorCore, HighWavesAliasFarLessThanNaiveOnes)
{
    // Every kind of edge (saw wrap, pulse rise, the double drop of saw and pulse, the sub's
    // flips) against the naive wave of the same frequency, with harmonics folding back many
    // times below Nyquist. Aliases are measured below a quarter of the rate, where the edges
    // keep their band limit and far above what the engine's decimator keeps.
    constexpr double rate = 44100.0;
    constexpr double f0 = 2793.0;
    constexpr int order = 15;
    constexpr int n = 1 << order;

    struct Case
    {
        const char* name;
        int mode;
        float subLevel;
        double (*naive) (double cycles);   // naive value at a running cycle count
        double fundamentalFactor;          // of f0: the sub runs an octave down
    };
    const Case cases[] = {
        { "saw", BlepOscillatorCore::saw, 0.0f, [] (double c) { return c - std::floor (c) - 0.5; }, 1.0 },
        { "pulse", BlepOscillatorCore::pulse, 0.0f,
          [] (double c) { return c - std::floor (c) < 0.3 ? -0.5 : 0.5; }, 1.0 },
        { "saw and pulse", BlepOscillatorCore::sawAndPulse, 0.0f,
          [] (double c) { const double p = c - std::floor (c); return p - 0.5 + (p < 0.3 ? -0.5 : 0.5); }, 1.0 },
        { "sub", BlepOscillatorCore::subOnly, 0.5f,
          [] (double c) { const double h = 0.5 * c; return h - std::floor (h) < 0.5 ? 0.5 : -0.5; }, 0.5 },
    };

    for (const Case& c : cases)
    {
        BlepOscillatorCore osc;
        osc.setSampleRate ((float) rate);
        osc.setPitch (noteForFrequency (f0));
        osc.setPulseWidth (0.3f);
        osc.setSub (c.subLevel, 0);
        const std::vector<float> blep = renderSeconds (osc, c.mode, n / 16 + 16);

        std::vector<float> naive ((size_t) n);
        const double inc = osc.getIncrement();
        for (int i = 0; i < n; ++i)
            naive[(size_t) i] = (float) c.naive (inc * i + 0.123);

        const double fundamental = inc * rate * c.fundamentalFactor;
        const double binHz = rate / n;
        const double blepAliases = aliasToSignalDb (powerSpectrum (blep.data() + 256, order), binHz, fundamental, rate / 4);
        const double naiveAliases = aliasToSignalDb (powerSpectrum (naive.data(), order), binHz, fundamental, rate / 4);

        EXPECT_LT (blepAliases, naiveAliases - 20.0) << c.name << ": blep " << blepAliases << " dB, naive " << naiveAliases << " dB";
        EXPECT_LT (blepAliases, -50.0) << c.name;
    }
}

TEST (BlepOscillatorCore, SubOscillatorPeriodsFollowTheOctaveIndex)
{
    struct Case
    {
        int octaveIndex;
        int cyclesPerPeriod;
    };
    const Case cases[] = { { 0, 2 }, { 1, 4 }, { 2, 8 }, { 3, 2 } };

    for (const Case& c : cases)
    {
        BlepOscillatorCore osc;
        osc.setSampleRate (44100.0f);
        osc.setPitch (noteForFrequency (441.0));   // a cycle of about 100 samples
        osc.setSub (1.0f, c.octaveIndex);
        const std::vector<float> out = renderSeconds (osc, BlepOscillatorCore::subOnly, 44100 / 16);

        // Skip the first sub period: the square starts from 0, not from -level.
        std::vector<int> rising;
        for (size_t i = 2000; i < out.size(); ++i)
            if (out[i - 1] < 0.0f && out[i] >= 0.0f)
                rising.push_back ((int) i);

        ASSERT_GE (rising.size(), 4u) << c.octaveIndex;
        const double period = (double) (rising.back() - rising.front()) / (double) (rising.size() - 1);
        const double cycle = 1.0 / osc.getIncrement();
        EXPECT_NEAR (period, c.cyclesPerPeriod * cycle, 1.0) << "octave index " << c.octaveIndex;

        // A square of +-level with band-limited edges: flat tops and only a small overshoot.
        float peak = 0.0f;
        for (size_t i = 2000; i < out.size(); ++i)
            peak = std::max (peak, std::abs (out[i]));
        EXPECT_GT (peak, 0.99f);
        EXPECT_LT (peak, 1.15f);
    }
}

TEST (BlepOscillatorCore, SubOnlyWithTheSubOffIsSilent)
{
    BlepOscillatorCore osc;
    osc.setSampleRate (176400.0f);
    osc.setPitch (72.0f);
    osc.setSub (0.0f, 0);
    // The first block still carries the tail of the staggered warm-up (the output runs 8
    // samples behind and an edge spans 16); from then on nothing at all.
    float out[16];
    osc.render (out, BlepOscillatorCore::subOnly);
    for (int b = 0; b < 100; ++b)
    {
        osc.render (out, BlepOscillatorCore::subOnly);
        for (float v : out)
            ASSERT_EQ (v, 0.0f) << b;
    }
}

TEST (BlepOscillatorCore, PulseMeanFollowsTheWidthAndStaysLowOneSampleAfterAWrap)
{
    // Mean of a +-0.5 pulse that is low on [0, threshold) of each cycle: 0.5 - threshold, with
    // threshold = max(width, increment).
    struct Case
    {
        float width;
        double cycleSamples;
        double expectedMean;
    };
    const Case cases[] = {
        { 0.5f, 100.0, 0.0 },
        { 0.3f, 100.0, 0.2 },
        { 0.9f, 100.0, -0.4 },
        { 0.01f, 10.0, 0.4 },   // narrower than one increment: one low sample per cycle
    };

    for (const Case& c : cases)
    {
        BlepOscillatorCore osc;
        osc.setSampleRate (44100.0f);
        osc.setPitch (noteForFrequency (44100.0 / c.cycleSamples));
        osc.setPulseWidth (c.width);
        const std::vector<float> out = renderSeconds (osc, BlepOscillatorCore::pulse, 4000);

        const double cycle = 1.0 / osc.getIncrement();
        const size_t start = 256, length = (size_t) (std::floor ((out.size() - start) / cycle) * cycle);
        double sum = 0.0;
        for (size_t i = start; i < start + length; ++i)
            sum += out[i];
        const double threshold = std::max ((double) c.width, (double) osc.getIncrement());
        EXPECT_NEAR (sum / (double) length, 0.5 - threshold, 0.005) << "width " << c.width;
        EXPECT_NEAR (0.5 - threshold, c.expectedMean, 0.001);
    }
}

TEST (BlepOscillatorCore, SawAndPulseTogetherSumTheirWaves)
{
    BlepOscillatorCore both, sawOnly, pulseOnly;
    for (BlepOscillatorCore* osc : { &both, &sawOnly, &pulseOnly })
    {
        osc->setSampleRate (44100.0f);
        osc->setPitch (noteForFrequency (300.0));
        osc->setPulseWidth (0.5f);
    }

    // The three start at different phases, so compare their long-run levels instead.
    const std::vector<float> a = renderSeconds (both, BlepOscillatorCore::sawAndPulse, 2000);
    double mean = 0.0, peak = 0.0;
    for (size_t i = 256; i < a.size(); ++i)
    {
        mean += a[i];
        peak = std::max (peak, (double) std::abs (a[i]));
    }
    mean /= (double) (a.size() - 256);
    EXPECT_NEAR (mean, 0.0, 0.01);
    EXPECT_GT (peak, 0.95);   // saw and pulse line up their falling edges: a drop of 2 at the wrap
    EXPECT_LT (peak, 1.15);
}

// Blocks that hold no edge take a shortcut; it must give what the sample-by-sample render gives,
// bit for bit, for every mode, at the lowest and highest pitches, through glides, pitch jumps,
// width sweeps and sub octave changes, and across the ring's wrap.
TEST (BlepOscillatorCore, BlocksWithoutEdgesMatchTheSampleBySampleRender)
{
    struct Case
    {
        float rate;
        float fromNote, toNote;   // a glide over the render; equal notes hold
        float width;
        int subOctave;
    };
    const Case cases[] = {
        { 192000.0f, 24.0f, 24.0f, 0.5f, 0 },   { 192000.0f, 60.0f, 60.0f, 0.3f, 1 },
        { 176400.0f, 117.0f, 117.0f, 0.1f, 2 }, { 44100.0f, 127.0f, 127.0f, 0.9f, 0 },
        { 192000.0f, 0.0f, 127.0f, 0.5f, 3 },   { 96000.0f, 90.0f, 30.0f, 0.04f, 1 },
    };

    for (const auto& c : cases)
    {
        for (const int mode : { (int) BlepOscillatorCore::subOnly, (int) BlepOscillatorCore::saw,
                                (int) BlepOscillatorCore::pulse, (int) BlepOscillatorCore::sawAndPulse })
        {
            BlepOscillatorCore fast;
            fast.setSampleRate (c.rate);
            fast.setSub (0.4f, c.subOctave);
            BlepOscillatorCore slow = fast;

            for (int b = 0; b < 3000; ++b)
            {
                const float t = (float) b / 3000.0f;
                float note = c.fromNote + (c.toNote - c.fromNote) * t;
                if (b % 700 == 350)
                    note = 127.0f - note;   // a jump of the kind a new note gives
                const float width = c.width + 0.05f * std::sin (0.01f * (float) b);
                const float gain = b % 2 == 0 ? 1.0f : 0.8f;
                float fastBlock[16], slowBlock[16];
                for (BlepOscillatorCore* osc : { &fast, &slow })
                {
                    osc->setPitch (note);
                    osc->setPulseWidth (width);
                }
                fast.render (fastBlock, mode, gain);
                slow.renderSampleBySample (slowBlock, mode, gain);
                for (int j = 0; j < 16; ++j)
                    ASSERT_EQ (fastBlock[j], slowBlock[j]) << "mode " << mode << " note " << note << " block " << b;
                ASSERT_EQ (fast.getPhase(), slow.getPhase());
            }
        }
    }
}

TEST (LfsrNoiseSource, ClockAndSmoothingFollowTheRate)
{
    struct Case
    {
        float rate;
        std::uint32_t clockIncrement;
    };
    const Case cases[] = {
        { 44100.0f, (std::uint32_t) (40000.0 * 4294967296.0 / 44100.0) },
        { 176400.0f, (std::uint32_t) (40000.0 * 4294967296.0 / 176400.0) },
        { 40000.0f, 0xFFFFFFFFu },
        { 22050.0f, 0xFFFFFFFFu },
    };

    for (const Case& c : cases)
    {
        LfsrNoiseSource noise;
        noise.setSampleRate (c.rate);
        EXPECT_EQ (noise.getClockIncrement(), c.clockIncrement) << c.rate;
        EXPECT_FLOAT_EQ (noise.getCoefficient(), 1.0f - std::pow (0.4f, 44100.0f / c.rate)) << c.rate;

        // Count register steps over many blocks by walking the register from its start state.
        constexpr int blocks = 1000;
        std::vector<float> out (16, 0.0f);
        for (int b = 0; b < blocks; ++b)
            noise.render (out.data(), 1.0f);

        std::uint32_t state = 0x11111111u;
        long steps = 0;
        while (state != noise.getState() && steps < 100000)
        {
            state = (state & 0x80000000u) ? ((state << 1) ^ 0x46000001u) : (state << 1);
            ++steps;
        }

        const long samples = blocks * 16L;
        const long expected = c.rate > 40000.0f ? (long) ((double) samples * c.clockIncrement / 4294967296.0)
                                                : samples - 1;   // every sample after the first
        EXPECT_NEAR ((double) steps, (double) expected, 1.0) << c.rate;
    }
}

TEST (LfsrNoiseSource, AddsIntoTheBlockAndLevelZeroLeavesOnlyTheDecayingTail)
{
    LfsrNoiseSource noise;
    noise.setSampleRate (176400.0f);

    float out[16];
    double sum = 0.0, sumSquares = 0.0;
    for (int b = 0; b < 2000; ++b)
    {
        std::fill (out, out + 16, 1.0f);
        noise.render (out, 0.5f);
        for (float v : out)
        {
            ASSERT_LE (std::abs (v - 1.0f), 0.5f + 1.0e-6f);
            sum += v - 1.0f;
            sumSquares += (v - 1.0) * (v - 1.0);
        }
    }
    EXPECT_NEAR (sum / 32000.0, 0.0, 0.05);
    EXPECT_GT (std::sqrt (sumSquares / 32000.0), 0.1);

    float previous = 1.0e9f;
    float last = 0.0f;
    for (int b = 0; b < 200; ++b)
    {
        std::fill (out, out + 16, 0.0f);
        noise.render (out, 0.0f);
        if (b >= 2)   // after the low-passes turn round, the tail only shrinks
        {
            ASSERT_LE (std::abs (out[0]), previous);
            previous = std::abs (out[15]);
        }
        last = out[15];
    }
    EXPECT_LT (std::abs (last), 1.0e-6f);
}

TEST (LfsrNoiseSource, GroupsMatchOneByOneBitForBit)
{
    // Sources at different rates (so different clocks), ages and register states, in groups
    // that fill four lanes, leave some empty, or span several registers.
    const float rates[] = { 44100.0f, 176400.0f, 192000.0f, 22050.0f, 96000.0f };
    for (int count = 1; count <= 9; ++count)
    {
        LfsrNoiseSource grouped[9], single[9];
        for (int v = 0; v < 9; ++v)
        {
            for (LfsrNoiseSource* n : { &grouped[v], &single[v] })
            {
                n->setSampleRate (rates[v % 5]);
                float warm[16] = {};
                for (int b = 0; b < v * 3; ++b)
                    n->render (warm, 0.7f);
            }
        }

        for (int b = 0; b < 300; ++b)
        {
            const float level = b < 200 ? 0.3f + 0.001f * (float) b : 0.0f;
            float groupedBlocks[9][16], singleBlocks[9][16];
            for (int v = 0; v < 9; ++v)
                for (int j = 0; j < 16; ++j)
                    groupedBlocks[v][j] = singleBlocks[v][j] = 0.01f * (float) (v - j);

            LfsrNoiseSource* sources[9];
            float* blocks[9];
            for (int v = 0; v < 9; ++v)
            {
                sources[v] = &grouped[v];
                blocks[v] = groupedBlocks[v];
            }
            LfsrNoiseSource::renderGroup (sources, blocks, count, level);
            for (int v = 0; v < count; ++v)
                single[v].render (singleBlocks[v], level);

            for (int v = 0; v < 9; ++v)
                for (int j = 0; j < 16; ++j)
                    ASSERT_EQ (groupedBlocks[v][j], singleBlocks[v][j]) << count << " sources, source " << v << " block " << b;
        }

        for (int v = 0; v < 9; ++v)
            EXPECT_EQ (grouped[v].getState(), single[v].getState()) << count << " sources, source " << v;
    }
}
