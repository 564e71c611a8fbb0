#include "engine/BbdChorus.h"
#include "tests/engine/EffectTestSignals.h"
#include "tests/support/AllocationCounter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

namespace
{
std::unique_ptr<BbdChorus> makeChorus (double rate, int mode, bool model)
{
    auto chorus = std::make_unique<BbdChorus>();
    chorus->setMode (mode);
    chorus->setModel (model);
    chorus->setRate (0.5f);
    chorus->prepare (rate, 512);
    chorus->applyInstrumentSetup();
    chorus->reset();
    return chorus;
}

std::uint32_t bits (float x)
{
    std::uint32_t b;
    std::memcpy (&b, &x, sizeof b);
    return b;
}

// Noise and a 110 Hz sine whose level swells from 0.05 to about 3, deep into the soft clipping.
struct Signal
{
    explicit Signal (double rate, std::uint32_t seed) : rate (rate), noise (seed) {}

    void fill (float* left, float* right, int n)
    {
        for (int i = 0; i < n; ++i, ++t)
        {
            const double seconds = t / rate;
            const float level = (float) (0.05 + 3.0 * std::fmod (seconds, 0.7) / 0.7);
            const float sine = (float) std::sin (2.0 * effecttest::pi * 110.0 * seconds);
            left[i] = level * (0.7f * sine + 0.3f * noise.next());
            right[i] = level * (0.7f * sine - 0.3f * noise.next());
        }
    }

    double rate;
    effecttest::Noise noise;
    long t = 0;
};

struct Lcg
{
    std::uint32_t state;
    int below (int n) { state = state * 1664525u + 1013904223u; return (int) ((state >> 8) % (std::uint32_t) n); }
};
} // namespace

// The block path, with and without vector lanes, against the sample-by-sample path of the same
// build, bit for bit: every mode and model, the rate knob and the set-up moving at block edges,
// blocks of any length across the stretches, and channels whose output is now and then not wanted
// (as the second channel of a mono output, or both while the mix rests) for less than the output
// stage keeps.
TEST (BbdChorusBlocks, MatchTheSampleBySamplePathBitForBit)
{
    const double rates[] = { 44100.0, 48000.0, 96000.0, 192000.0 };
    const float rateKnobs[] = { 0.0f, 0.5f, 1.0f, 0.3f };
    const float depths[] = { 0.5f, 1.0f, 0.2f };
    const float tones[] = { 6020.0f, 20000.0f, 2500.0f };

    for (const double rate : rates)
        for (int mode = 0; mode < 3; ++mode)
            for (const bool model : { false, true })
            {
                const bool lanes = ((int) rate / 1000 + mode + (model ? 1 : 0)) % 2 == 0;
                SCOPED_TRACE (testing::Message() << rate << " Hz, mode " << mode << ", model " << model << ", lanes " << lanes);
                auto reference = makeChorus (rate, mode, model);
                auto block = makeChorus (rate, mode, model);
                block->setLanes (lanes);
                Signal signal (rate, 11u + (std::uint32_t) mode);
                Lcg lcg { 5u + (std::uint32_t) rate };
                std::vector<float> in[2] = { std::vector<float> (700), std::vector<float> (700) };
                std::vector<float> out[2] = { std::vector<float> (700), std::vector<float> (700) };
                bool restedLast[2] = { false, false };

                for (long done = 0; done < (long) (0.75 * rate);)
                {
                    const int n = 1 + lcg.below (700);
                    if (lcg.below (6) == 0)
                    {
                        const int k = lcg.below (4);
                        for (auto* c : { reference.get(), block.get() })
                        {
                            c->setRate (rateKnobs[k]);
                            c->setDepth (depths[k % 3]);
                            c->setToneCutoff (tones[k % 3]);
                        }
                    }

                    signal.fill (in[0].data(), in[1].data(), n);
                    float* wet[2] = { out[0].data(), out[1].data() };
                    for (int c = 0; c < 2; ++c)
                    {
                        // Never two unwanted blocks in a row: the rest stays within what the output
                        // stage keeps, where the catch-up is exact by construction.
                        if (! restedLast[c] && lcg.below (4) == 0)
                            wet[c] = nullptr;
                        restedLast[c] = wet[c] == nullptr;
                    }
                    block->process (in[0].data(), in[1].data(), wet[0], wet[1], n);

                    for (int i = 0; i < n; ++i)
                        for (int c = 0; c < 2; ++c)
                        {
                            const float expected = reference->processSample (c, in[c][(size_t) i]);
                            if (wet[c] != nullptr && bits (wet[c][i]) != bits (expected))
                                FAIL() << "channel " << c << " differs at sample " << done + i << ": "
                                       << wet[c][i] << " against " << expected;
                        }
                    done += n;
                }
            }
}

// The chorus switched off and back on at random block edges (its output not wanted while the mix
// rests) against the same chorus never switched off: the output stage comes back as if it had
// run all along. Rests within what it keeps come back bit for bit; longer ones within -100 dB.
TEST (BbdChorusBlocks, OutputStageComesBackAsIfItHadRunAllAlong)
{
    struct Case
    {
        double rate;
        int mode;
        int longestRest;  // samples
        bool exact;
    };
    const Case cases[] = {
        { 48000.0, BbdChorus::chorusI, 1000, true },
        { 192000.0, BbdChorus::chorusII, 1000, true },
        { 44100.0, BbdChorus::chorusI, 44100, false },
        { 48000.0, BbdChorus::chorusII, 96000, false },
        { 96000.0, BbdChorus::chorusBoth, 96000, false },
        { 192000.0, BbdChorus::chorusII, 192000, false },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << c.rate << " Hz, mode " << c.mode << ", rests up to " << c.longestRest);
        auto always = makeChorus (c.rate, c.mode, true);
        auto toggled = makeChorus (c.rate, c.mode, true);
        Signal signal (c.rate, 3u);
        Lcg lcg { 77u };
        constexpr int blockLength = 500;
        std::vector<float> in[2] = { std::vector<float> (blockLength), std::vector<float> (blockLength) };
        std::vector<float> wanted[2] = { std::vector<float> (blockLength), std::vector<float> (blockLength) };
        std::vector<float> expected[2] = { std::vector<float> (blockLength), std::vector<float> (blockLength) };
        double differenceEnergy = 0.0, energy = 0.0;
        int restLeft = 0, rests = 0;

        for (long done = 0; done < (long) (8.0 * c.rate); done += blockLength)
        {
            if (restLeft <= 0 && lcg.below (3) == 0)
            {
                restLeft = 1 + lcg.below (c.longestRest);
                ++rests;
            }
            const bool resting = restLeft > 0;
            restLeft -= blockLength;

            signal.fill (in[0].data(), in[1].data(), blockLength);
            always->process (in[0].data(), in[1].data(), expected[0].data(), expected[1].data(), blockLength);
            toggled->process (in[0].data(), in[1].data(), resting ? nullptr : wanted[0].data(),
                              resting ? nullptr : wanted[1].data(), blockLength);
            if (resting)
                continue;

            for (int ch = 0; ch < 2; ++ch)
                for (int i = 0; i < blockLength; ++i)
                {
                    const double d = (double) wanted[ch][(size_t) i] - expected[ch][(size_t) i];
                    differenceEnergy += d * d;
                    energy += (double) expected[ch][(size_t) i] * expected[ch][(size_t) i];
                    if (c.exact)
                    {
                        ASSERT_EQ (bits (wanted[ch][(size_t) i]), bits (expected[ch][(size_t) i])) << "sample " << done + i;
                    }
                }
        }

        ASSERT_GT (rests, 4);
        ASSERT_GT (energy, 0.0);
        const double decibels = differenceEnergy > 0.0 ? 10.0 * std::log10 (differenceEnergy / energy) : -400.0;
        EXPECT_LE (decibels, -100.0);
    }
}

TEST (BbdChorusBlocks, BlocksAndRestsAllocateNothing)
{
    auto chorus = makeChorus (48000.0, BbdChorus::chorusI, false);
    Signal signal (48000.0, 9u);
    std::vector<float> left (512), right (512);

    velk::test::AllocationScope scope;
    for (int b = 0; b < 100; ++b)
    {
        if (b % 10 == 0)
        {
            chorus->setMode ((b / 10) % 3);
            chorus->setRate ((float) ((b / 10) % 5) / 4.0f);
        }
        signal.fill (left.data(), right.data(), 512);
        const bool resting = b % 7 < 3;
        chorus->process (left.data(), right.data(), resting ? nullptr : left.data(), resting ? nullptr : right.data(), 512);
    }
    EXPECT_EQ (scope.allocations(), 0u);
}
