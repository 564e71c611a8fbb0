#include "engine/SaturatingFilterCore.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

namespace
{
double closedForm (int index)
{
    const double s = 2.0 * std::sin (3.14159265358979323846 * index / 1024.0);
    return s / (1.0 + s);
}

// Runs the filter over n samples of silence (or of the given input) and returns the output.
std::vector<float> run (SaturatingFilterCore& filter, int blocks, float (*input) (int) = nullptr)
{
    std::vector<float> out ((size_t) blocks * 16);
    float block[16];
    for (int b = 0; b < blocks; ++b)
    {
        for (int j = 0; j < 16; ++j)
            block[j] = input != nullptr ? input (b * 16 + j) : 0.0f;
        filter.render (block, block);
        std::copy (block, block + 16, out.begin() + b * 16);
    }
    return out;
}

double risingCrossingFrequency (const std::vector<float>& x, size_t from, double rate)
{
    std::vector<size_t> rising;
    for (size_t i = from + 1; i < x.size(); ++i)
        if (x[i - 1] < 0.0f && x[i] >= 0.0f)
            rising.push_back (i);
    if (rising.size() < 3)
        return 0.0;
    return rate * (double) (rising.size() - 1) / (double) (rising.back() - rising.front());
}

double rms (const std::vector<float>& x, size_t from, size_t to)
{
    double s = 0.0;
    for (size_t i = from; i < to; ++i)
        s += (double) x[i] * x[i];
    return std::sqrt (s / (double) (to - from));
}
} // namespace

TEST (SaturatingFilterCore, WarpTableHoldsTheMeasuredEntriesAndFollowsTheClosedForm)
{
    const float measured[17] = { 0.0f,      0.0884889f, 0.162997f, 0.226254f, 0.279881f, 0.326286f,
                                 0.366719f, 0.402033f,  0.433013f, 0.460381f, 0.484841f, 0.506423f,
                                 0.525902f, 0.543203f,  0.558889f, 0.572765f, 0.585425f };
    const auto& table = SaturatingFilterCore::warpTable();

    for (int n = 0; n < 16; ++n)
        EXPECT_EQ (table[n * 16], measured[n]) << "entry " << n * 16;
    EXPECT_EQ (table[256], 0.5854255f);
    EXPECT_NEAR (table[256], measured[16], 5.0e-7);

    for (int i = 0; i < SaturatingFilterCore::warpTableSize; ++i)
    {
        EXPECT_NEAR (table[i], closedForm (i), 0.0011) << i;
        if (i > 0)
        {
            EXPECT_GT (table[i], table[i - 1]) << i;
        }
    }
}

TEST (SaturatingFilterCore, CutoffAndResonanceTargets)
{
    const auto& table = SaturatingFilterCore::warpTable();
    struct Case
    {
        float hz, resonance;
        float expectedCutoff, expectedFeedback, expectedGain;
    };
    const float rate = 44100.0f;
    const float x16_5 = 16.5f;
    const Case cases[] = {
        // Half way between entries 16 and 17.
        { x16_5 * rate / 1024.0f, 0.0f, table[16] + (table[17] - table[16]) * 0.5f, 0.0f, 0.45f },
        // At and above a quarter of the rate: the last entry, feedback up to 12.08.
        { rate / 4.0f, 1.0f, 0.5854255f, 12.08f, 0.15f * 12.08f + 0.45f },
        { rate, 0.5f, 0.5854255f, 6.04f, 0.15f * 6.04f + 0.45f },
        // The bottom of the table: feedback factor 4.4.
        { 0.0f, 1.0f, 0.0f, 4.4f, 0.15f * 4.4f + 0.45f },
        { -100.0f, 1.0f, 0.0f, 4.4f, 0.15f * 4.4f + 0.45f },
        { std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::quiet_NaN(), 0.0f, 0.0f, 0.45f },
    };

    for (const Case& c : cases)
    {
        SaturatingFilterCore filter;
        filter.setSampleRate (rate);
        filter.setCutoff (c.hz, c.resonance);
        EXPECT_NEAR (filter.getCutoffTarget(), c.expectedCutoff, 1.0e-6) << c.hz;
        EXPECT_NEAR (filter.getFeedbackTarget(), c.expectedFeedback, 1.0e-4) << c.hz;
        EXPECT_NEAR (filter.getOutputGainTarget(), c.expectedGain, 1.0e-4) << c.hz;
    }
}

TEST (SaturatingFilterCore, StartsBelowItsTargetAndGlidesThere)
{
    SaturatingFilterCore filter;
    EXPECT_NEAR (filter.getStage (0), 0.5f, 0.0f);
    EXPECT_NEAR (filter.getStage (3), -0.0625f, 0.0f);

    // Voices start with a cutoff of 0.04 +- 0.015 (or their target when lower).
    EXPECT_GE (filter.getCutoff(), 0.025f - 1.0e-6f);
    EXPECT_LE (filter.getCutoff(), std::min (filter.getCutoffTarget(), 0.055f));
    EXPECT_EQ (filter.getFeedback(), filter.getFeedbackTarget());

    filter.setCutoff (5000.0f, 0.0f);
    run (filter, 200);
    EXPECT_NEAR (filter.getCutoff(), filter.getCutoffTarget(), 1.0e-4);

    // At 4x the rate the per-sample smoothing is a quarter, so glides take as long in seconds.
    SaturatingFilterCore fast;
    fast.setSampleRate (176400.0f);
    EXPECT_NEAR (fast.getSmoothing(), 0.0015f, 1.0e-7);
}

TEST (SaturatingFilterCore, ResonanceZeroPassesDcAndStopsNyquist)
{
    SaturatingFilterCore filter;
    filter.setSampleRate (44100.0f);
    filter.setCutoff (2000.0f, 0.0f);
    filter.kick();

    // Two successive inputs are summed, each scaled by 0.6; the output gain is 0.45.
    const std::vector<float> dc = run (filter, 400, [] (int) { return 1.0f; });
    EXPECT_NEAR (dc.back(), 1.2f * 0.45f, 1.0e-4);

    const std::vector<float> nyquist = run (filter, 400, [] (int n) { return (n & 1) ? 0.5f : -0.5f; });
    EXPECT_LT (rms (nyquist, nyquist.size() - 1000, nyquist.size()), 1.0e-3);
}

TEST (SaturatingFilterCore, FullResonanceSelfOscillatesNearTheCutoff)
{
    struct Case
    {
        float rate, hz;
    };
    const Case cases[] = { { 44100.0f, 500.0f }, { 44100.0f, 2000.0f }, { 176400.0f, 1000.0f }, { 176400.0f, 8000.0f } };

    for (const Case& c : cases)
    {
        SaturatingFilterCore filter;
        filter.setSampleRate (c.rate);
        filter.setCutoff (c.hz, 1.0f);
        filter.kick();

        const int blocks = (int) (c.rate / 16.0f);   // one second of silence in
        const std::vector<float> out = run (filter, blocks);
        const size_t half = out.size() / 2;

        const double early = rms (out, half, half + out.size() / 8);
        const double late = rms (out, out.size() - out.size() / 8, out.size());
        EXPECT_GT (late, 0.2) << c.hz;
        EXPECT_NEAR (late / early, 1.0, 0.05) << c.hz;   // sustained, not decaying
        EXPECT_NEAR (risingCrossingFrequency (out, half, c.rate) / c.hz, 1.0, 0.2) << c.rate << " Hz rate, " << c.hz;
    }
}

TEST (SaturatingFilterCore, KickOnASilentResonantFilterRingsAndDies)
{
    SaturatingFilterCore filter;
    filter.setSampleRate (44100.0f);
    filter.setCutoff (1000.0f, 0.0f);
    run (filter, 2000);   // let the start state die away

    filter.setCutoff (1000.0f, 0.7f);   // feedback 3.6: below the ladder's oscillation point of 4
    filter.kick();
    const std::vector<float> out = run (filter, 2000);

    const double first = rms (out, 0, 2000);
    const double last = rms (out, out.size() - 2000, out.size());
    EXPECT_GT (first, 3.0e-4);
    EXPECT_LT (last, first * 1.0e-3);
    EXPECT_NEAR (risingCrossingFrequency (std::vector<float> (out.begin(), out.begin() + 4000), 0, 44100.0) / 1000.0, 1.0, 0.25);
}

TEST (SaturatingFilterCore, HugeAndNonFiniteInputStaysBounded)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    const float inputs[] = { 1.0e6f, -1.0e6f, 1.0e30f, 3.0e38f, -3.0e38f, inf, -inf, nan };

    SaturatingFilterCore filter;
    filter.setSampleRate (44100.0f);
    filter.setCutoff (20000.0f, 1.0f);
    filter.kick();

    float block[16];
    for (int b = 0; b < 4000; ++b)
    {
        for (int j = 0; j < 16; ++j)
            block[j] = inputs[(b * 16 + j * 7 + b / 3) % 8] * ((b & 4) ? 1.0f : -1.0f);
        filter.render (block, block);
        for (float v : block)
        {
            ASSERT_TRUE (std::isfinite (v)) << b;
            ASSERT_LE (std::abs (v), 1.96f * filter.getOutputGain() + 1.0e-4f);
        }
        for (int s = 0; s < 3; ++s)
        {
            ASSERT_LE (filter.getStage (s), 1.74f);
            ASSERT_GE (filter.getStage (s), -1.96f);
        }
    }

    // Still a working filter afterwards.
    filter.setCutoff (2000.0f, 0.0f);
    const std::vector<float> dc = run (filter, 2000, [] (int) { return 1.0f; });
    EXPECT_NEAR (dc.back(), 0.54f, 1.0e-3);
}

TEST (SaturatingFilterCore, ClipperMeetsItsLimitsSmoothly)
{
    struct Case
    {
        float in, out;
    };
    const Case cases[] = {
        { 0.0f, 0.0f }, { 1.2f, 1.2f }, { -1.3f, -1.3f }, { 2.28f, 1.74f }, { 5.0f, 1.74f }, { -2.62f, -1.96f },
        { -9.0f, -1.96f }, { 1.74f, 1.74f - 0.54f * 0.54f * 0.46296299f }, { -2.0f, -2.0f + 0.7f * 0.7f * 0.37878782f },
    };
    for (const Case& c : cases)
        EXPECT_NEAR (SaturatingFilterCore::clip (c.in), c.out, 2.0e-6) << c.in;

    // Continuous at the limits and monotone throughout.
    float previous = SaturatingFilterCore::clip (-4.0f);
    for (float v = -4.0f; v <= 4.0f; v += 0.001f)
    {
        const float y = SaturatingFilterCore::clip (v);
        ASSERT_GE (y, previous - 1.0e-6f) << v;
        ASSERT_LT (std::abs (y - previous), 0.0011f) << v;
        previous = y;
    }
}

TEST (SaturatingFilterCore, GoldenResonantSaw)
{
    // Rendered once from this filter: a resonant low-pass over a 40-sample saw, from the start
    // state through the kick of setSampleRate. A change here changes the instrument's sound.
    const float golden[] = { -0.0751657f, -0.1036226f, 0.0827018f, -0.1012185f, 0.2262723f, 0.0168488f,
                             0.2228159f,  0.2405491f,  0.1438256f, 0.2367591f,  -0.1125834f, 0.1710607f,
                             -0.2234049f, -0.1208813f, 0.0851792f, -0.2441045f };

    SaturatingFilterCore filter;
    filter.setSampleRate (44100.0f);
    filter.setCutoff (2500.0f, 0.8f);

    float block[16];
    int n = 0, g = 0;
    for (int b = 0; b < 16; ++b)
    {
        for (int j = 0; j < 16; ++j, ++n)
            block[j] = 1.5f * ((float) (n % 40) / 40.0f - 0.5f);
        filter.render (block, block);
        if (b % 2 == 1)
        {
            EXPECT_NEAR (block[3], golden[g++], 1.0e-5f) << "block " << b;
            EXPECT_NEAR (block[11], golden[g++], 1.0e-5f) << "block " << b;
        }
    }
}

// The start kick is given once: a filter prepared again before it renders (hosts prepare often)
// sounds exactly as one prepared once, at rest and resonant; one that has rendered since takes a
// new kick.
TEST (SaturatingFilterCore, RepeatedPreparesGiveOneStartKick)
{
    for (const float resonance : { 0.0f, 0.7f })
    {
        SCOPED_TRACE (resonance);
        SaturatingFilterCore once, often;
        once.setSampleRate (176400.0f);
        for (int i = 0; i < 40; ++i)
            often.setSampleRate (i % 2 == 0 ? 176400.0f : 44100.0f);
        often.setSampleRate (176400.0f);

        for (auto* f : { &once, &often })
            f->setCutoff (3000.0f, resonance);

        EXPECT_EQ (run (once, 64), run (often, 64));

        // Rendered since: the next prepare kicks again, as the first one did.
        SaturatingFilterCore fresh;
        fresh.setSampleRate (176400.0f);
        const float before = often.getStage (0);
        often.setSampleRate (176400.0f);
        fresh.setSampleRate (176400.0f);
        EXPECT_FLOAT_EQ (often.getStage (0) - before, 0.03125f);
        EXPECT_EQ (fresh.getStage (0), 0.53125f);
    }
}

TEST (SaturatingFilterCore, GroupsMatchOneByOneBitForBit)
{
    // Up to eleven voices in different states (cutoffs from low to past a quarter of the rate,
    // resonances up to self-oscillation, running glides, a kick, a NaN and a hard-clipped input),
    // rendered side by side and one at a time.
    constexpr int most = 11;   // two full groups of four and a partial one
    for (int count = 1; count <= most; ++count)
    {
        SaturatingFilterCore grouped[most], single[most];
        for (int v = 0; v < most; ++v)
        {
            const float hz = 200.0f * std::pow (1.4f, (float) v);
            const float resonance = (float) (v % 5) * 0.25f;
            for (SaturatingFilterCore* f : { &grouped[v], &single[v] })
            {
                f->setSampleRate (176400.0f);
                f->setCutoff (hz * 0.5f, resonance);
                f->setCutoff (hz, resonance);   // leaves a glide running
            }
        }

        for (int b = 0; b < 120; ++b)
        {
            float groupedBlocks[most][16], singleBlocks[most][16];
            for (int v = 0; v < most; ++v)
            {
                for (int j = 0; j < 16; ++j)
                {
                    float x = std::sin (0.05f * (float) ((b * 16 + j) * (v + 1))) * ((v % 4 == 3) ? 6.0f : 0.8f);
                    if (b == 50 && j == 3 && v == 1)
                        x = std::numeric_limits<float>::quiet_NaN();
                    groupedBlocks[v][j] = singleBlocks[v][j] = x;
                }
            }

            if (b == 60)
            {
                for (int v = 0; v < most; ++v)
                {
                    grouped[v].kick();
                    single[v].kick();
                }
            }

            SaturatingFilterCore* filters[most];
            float* blocks[most];
            for (int v = 0; v < most; ++v)
            {
                filters[v] = &grouped[v];
                blocks[v] = groupedBlocks[v];
            }
            SaturatingFilterCore::renderGroup (filters, blocks, count);
            for (int v = 0; v < count; ++v)
                single[v].render (singleBlocks[v], singleBlocks[v]);

            for (int v = 0; v < count; ++v)
                for (int j = 0; j < 16; ++j)
                    ASSERT_EQ (groupedBlocks[v][j], singleBlocks[v][j]) << count << " voices, voice " << v << " block " << b;

            // Filters past count are left alone, their blocks too.
            for (int v = count; v < most; ++v)
            {
                ASSERT_EQ (grouped[v].getStage (0), single[v].getStage (0)) << v;
                ASSERT_EQ (groupedBlocks[v][5], singleBlocks[v][5]) << v;
            }
        }

        for (int v = 0; v < most; ++v)
        {
            for (int s = 0; s < 4; ++s)
                EXPECT_EQ (grouped[v].getStage (s), single[v].getStage (s)) << count << " voices, voice " << v;
            EXPECT_EQ (grouped[v].getCutoff(), single[v].getCutoff());
            EXPECT_EQ (grouped[v].getFeedback(), single[v].getFeedback());
            EXPECT_EQ (grouped[v].getOutputGain(), single[v].getOutputGain());
        }
    }
}
