/*
 * Checks an engine that takes an impulse response, resamples and scales it, and convolves audio
 * with it in place. The tests build from generated noise with buildConvolvers or go through the
 * in-memory loader with loadEmbedded, then compare with directConvolution, with the input or with
 * known energies. A gain of -1 asks for normalisation, while a positive one is used as given. An
 * engine that was refused its response must leave the audio unchanged, whereas one built from
 * silence still applies its level.
 */
#include "engine/ConvolverEngine.h"

#include "resources/ir/SpringImpulseResponse.h"
#include "tests/support/AllocationCounter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>
#include <vector>

using kestrix::ConvolverEngine;

namespace
{
// A given seed yields the same samples on each run, and one generator feeds the channels in turn,
// so they differ from each other. With decaying set, the envelope falls from 1 to about 0.018 at
// the end.
juce::AudioBuffer<float> noiseBuffer (int channels, int length, unsigned seed, bool decaying)
{
    std::mt19937 random (seed);
    std::uniform_real_distribution<float> uniform (-1.0f, 1.0f);
    juce::AudioBuffer<float> b (channels, length);

    for (int ch = 0; ch < channels; ++ch)
        for (int i = 0; i < length; ++i)
            b.setSample (ch, i, uniform (random) * (decaying ? (float) std::exp (-4.0 * i / length) : 1.0f));

    return b;
}

double energy (const juce::AudioBuffer<float>& b, int channel)
{
    double e = 0.0;

    for (int i = 0; i < b.getNumSamples(); ++i)
        e += (double) b.getSample (channel, i) * b.getSample (channel, i);

    return e;
}

// The plain sum serves as reference, in double so that its own rounding stays far below the
// tolerances. Input before sample 0 counts as zero and the tail after n is cut: x = {2, 4} and h =
// {1, 0.5} at scale 1 give {2, 5}.
std::vector<double> directConvolution (const float* x, int n, const float* h, int length, double scale)
{
    std::vector<double> y ((std::size_t) n, 0.0);

    for (int i = 0; i < n; ++i)
        for (int k = 0; k < length && k <= i; ++k)
            y[(std::size_t) i] += scale * (double) h[k] * (double) x[i - k];

    return y;
}

bool loadEmbedded (ConvolverEngine& engine, double rate, int block, double gain)
{
    return engine.loadImpulseResponseFromMemory (velk::resources::springImpulseResponseData,
                                                 (std::size_t) velk::resources::springImpulseResponseSize,
                                                 rate, block, gain);
}
} // namespace

TEST (ConvolverEngine, PartitionSizesFollowTheBlockSizeWithABoundedHead)
{
    struct Case
    {
        int block, head, tail;
    };

    // Heads below 128 samples are raised to 128: the engine stays free of latency (short
    // blocks re-transform the partly filled head block), but a 1-sample head would cost tens
    // of GFLOP/s and break the FFT's minimum size.
    const Case cases[] = { { 512, 512, 8192 }, { 100, 128, 8192 }, { 8192, 8192, 16384 }, { 1, 128, 8192 },
                           { 0, 128, 8192 },   { 16, 128, 8192 },  { 129, 256, 8192 },    { -5, 128, 8192 } };

    const auto h = noiseBuffer (2, 3000, 1, true);

    for (const auto& c : cases)
    {
        SCOPED_TRACE ("block " + std::to_string (c.block));
        ConvolverEngine engine;
        ASSERT_TRUE (engine.buildConvolvers (h, 48000.0, 48000.0, c.block, 1.0));
        EXPECT_EQ (engine.getHeadBlockSize(), c.head);
        EXPECT_EQ (engine.getTailBlockSize(), c.tail);
        EXPECT_EQ (engine.getConvolver (0).getHeadBlockSize(), c.head);
    }
}

TEST (ConvolverEngine, ResamplesTheEmbeddedResponseKeepingItsLoudness)
{
    struct Case
    {
        double rate;
        int length;
        double energyRatio;  // resampled over original: the rate ratio r times r^2 / r
    };

    // At 96000 Hz, r is 0.5: each sample is halved, which quarters its square, and there are twice
    // as many, so the energy is 0.25 * 2 = 0.5. A ratio other than 1 also means that normalisation
    // must not bring the response back to unit energy after resampling.
    const Case cases[] = { { 48000.0, 288000, 1.0 }, { 44100.0, 264600, 48000.0 / 44100.0 }, { 96000.0, 576000, 0.5 } };
    ConvolverEngine reference;
    ASSERT_TRUE (loadEmbedded (reference, 48000.0, 512, -1.0));
    const double original = energy (reference.getResampledImpulse(), 0);

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.rate);
        ConvolverEngine engine;
        ASSERT_TRUE (loadEmbedded (engine, c.rate, 512, -1.0));
        EXPECT_TRUE (engine.isReady());
        EXPECT_EQ (engine.getResampledImpulse().getNumSamples(), c.length);
        EXPECT_NEAR (energy (engine.getResampledImpulse(), 0) / original, c.energyRatio, 0.01 * c.energyRatio);
    }
}

TEST (ConvolverEngine, NormalisesTheLouderChannelToUnitEnergyAndKeepsTheBalance)
{
    ConvolverEngine engine;
    ASSERT_TRUE (loadEmbedded (engine, 48000.0, 512, -1.0));
    // The gain is one over the root of the louder channel's energy: 1 / 4.2917 = 0.2330. Both
    // channels get the same factor, so the quieter one ends with a root energy of 3.9750 / 4.2917
    // = 0.926 and the balance is kept.
    EXPECT_NEAR (engine.getGain(), 0.2330, 0.001);

    const auto& ir = engine.getResampledImpulse();
    const double left = energy (ir, 0), right = energy (ir, 1);
    EXPECT_NEAR (std::max (left, right), 1.0, 1e-4);
    EXPECT_NEAR (std::sqrt (left / right), 4.2917 / 3.9750, 0.01);

    // The clamp of 0.005 .. 2.
    struct Case
    {
        float level;
        double gain;
    };

    // 1000 samples of this noise have a root energy near 18. Scaled by 1e-4 that calls for a gain
    // of about 550, held at 2; scaled by 1000 it calls for about 0.00005, held at 0.005.
    for (const Case c : { Case { 1.0e-4f, 2.0 }, Case { 1000.0f, 0.005 } })
    {
        auto h = noiseBuffer (2, 1000, 3, false);
        h.applyGain (c.level);
        ConvolverEngine clamped;
        ASSERT_TRUE (clamped.buildConvolvers (h, 48000.0, 48000.0, 64, -1.0));
        EXPECT_DOUBLE_EQ (clamped.getGain(), c.gain);
    }
}

TEST (ConvolverEngine, ExplicitGainSkipsNormalisation)
{
    const auto h = noiseBuffer (2, 2000, 5, true);
    ConvolverEngine engine;
    ASSERT_TRUE (engine.buildConvolvers (h, 48000.0, 48000.0, 64, 0.5));
    EXPECT_EQ (engine.getGain(), 0.5);

    // Equality can be exact because equal rates leave the samples as they are and a factor of 0.5
    // loses no bits.
    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < 2000; ++i)
            ASSERT_EQ (engine.getResampledImpulse().getSample (ch, i), 0.5f * h.getSample (ch, i));
}

TEST (ConvolverEngine, ConvolvesBothChannelsTimesTheLevelInBlocksOfAnyLength)
{
    const auto h = noiseBuffer (2, 3000, 7, true);
    const auto x = noiseBuffer (2, 20000, 9, false);
    ConvolverEngine engine;
    ASSERT_TRUE (engine.buildConvolvers (h, 48000.0, 48000.0, 64, 0.5));
    // Sets the level without a ramp; a gliding level would not match the constant scale of 0.5 *
    // 0.666 in the reference.
    engine.level.setCurrentAndTargetValue (0.666f);

    // 64-sample blocks, then blocks far longer than the scratch buffer.
    juce::AudioBuffer<float> y (x);
    int done = 0;

    for (const int n : { 64, 64, 64, 1, 7000, 20000 })
    {
        // The block refers to y's own memory from sample done on, so process works in place on y.
        // The lengths add up to 7193 before the last entry, which std::min cuts from 20000 to
        // 12807.
        juce::AudioBuffer<float> block (y.getArrayOfWritePointers(), 2, done, std::min (n, y.getNumSamples() - done));
        engine.process (block, block.getNumSamples());
        done += block.getNumSamples();
    }

    ASSERT_EQ (done, 20000);

    for (int ch = 0; ch < 2; ++ch)
    {
        const auto reference = directConvolution (x.getReadPointer (ch), 20000, h.getReadPointer (ch), 3000, 0.5 * 0.666);
        double worst = 0.0;

        for (int i = 0; i < 20000; ++i)
            worst = std::max (worst, std::abs (y.getSample (ch, i) - reference[(std::size_t) i]));

        EXPECT_LT (worst, 1e-5) << "channel " << ch;
    }
}

TEST (ConvolverEngine, MonoResponseFeedsBothChannels)
{
    const auto h = noiseBuffer (1, 1500, 11, true);
    const auto x = noiseBuffer (1, 4000, 13, false);
    ConvolverEngine engine;
    ASSERT_TRUE (engine.buildConvolvers (h, 48000.0, 48000.0, 256, 1.0));

    juce::AudioBuffer<float> y (2, 4000);
    y.copyFrom (0, 0, x, 0, 0, 4000);
    y.copyFrom (1, 0, x, 0, 0, 4000);
    engine.process (y, 4000);

    for (int i = 0; i < 4000; ++i)
        ASSERT_EQ (y.getSample (0, i), y.getSample (1, i));

    // At sample 3999 all 1500 samples of the response contribute, so this one value depends on the
    // whole of it.
    const auto reference = directConvolution (x.getReadPointer (0), 4000, h.getReadPointer (0), 1500, 1.0);
    EXPECT_NEAR (y.getSample (0, 3999), reference[3999], 1e-5);
}

TEST (ConvolverEngine, RefusesWhatItCannotBuildAndLeavesTheBufferAlone)
{
    const auto h = noiseBuffer (2, 1000, 15, true);
    const auto x = noiseBuffer (2, 512, 17, false);
    const std::vector<unsigned char> garbage (2000, 0x5a);

    struct Case
    {
        const char* name;
        std::function<bool (ConvolverEngine&)> load;
    };

    const Case cases[] = {
        { "nothing loaded", [] (ConvolverEngine&) { return false; } },
        { "source rate 0", [&] (ConvolverEngine& e) { return e.buildConvolvers (h, 0.0, 48000.0, 512, 1.0); } },
        { "negative source rate", [&] (ConvolverEngine& e) { return e.buildConvolvers (h, -44100.0, 48000.0, 512, 1.0); } },
        { "NaN processing rate",
          [&] (ConvolverEngine& e) { return e.buildConvolvers (h, 48000.0, std::numeric_limits<double>::quiet_NaN(), 512, 1.0); } },
        { "empty source", [] (ConvolverEngine& e) { return e.buildConvolvers (juce::AudioBuffer<float>(), 48000.0, 48000.0, 512, 1.0); } },
        { "not an audio file",
          [&] (ConvolverEngine& e) { return e.loadImpulseResponseFromMemory (garbage.data(), garbage.size(), 48000.0, 512, -1.0); } },
        { "no image", [] (ConvolverEngine& e) { return e.loadImpulseResponseFromMemory (nullptr, 0, 48000.0, 512, -1.0); } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        ConvolverEngine engine;
        EXPECT_FALSE (c.load (engine));
        EXPECT_FALSE (engine.isReady());
        EXPECT_TRUE (engine.waitUntilIdle());

        // A refused engine has to act as a pass-through: y starts as a copy of x and must come
        // back with the same values.
        juce::AudioBuffer<float> y (x);
        engine.process (y, 512);

        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < 512; ++i)
                ASSERT_EQ (y.getSample (ch, i), x.getSample (ch, i));
    }
}

TEST (ConvolverEngine, SilentResponsePassesTheInputTimesTheLevel)
{
    juce::AudioBuffer<float> quiet (2, 1000);
    quiet.clear();
    const auto x = noiseBuffer (2, 256, 19, false);
    ConvolverEngine engine;
    // Silence counts as a valid response: the build succeeds, but nothing is convolved, since a
    // true convolution with zeros would give silence instead of the scaled input.
    ASSERT_TRUE (engine.buildConvolvers (quiet, 48000.0, 48000.0, 256, 1.0));
    EXPECT_TRUE (engine.isReady());
    engine.level.setCurrentAndTargetValue (0.5f);

    juce::AudioBuffer<float> y (x);
    engine.process (y, 256);

    for (int i = 0; i < 256; ++i)
        ASSERT_EQ (y.getSample (1, i), 0.5f * x.getSample (1, i));
}

TEST (ConvolverEngine, ResamplerReadsNothingPastItsInput)
{
    // Poison right after the source's last sample: any read past it shows in the output.
    // Strong down-sampling of an odd length is where the interpolator would run over the end.
    constexpr int length = 1001;
    std::vector<float> memory (length + 64, std::numeric_limits<float>::quiet_NaN());
    const auto h = noiseBuffer (1, length, 21, true);
    std::copy (h.getReadPointer (0), h.getReadPointer (0) + length, memory.begin());
    float* channels[] = { memory.data() };
    // The buffer refers to memory instead of copying it, so the NaN values stay directly behind
    // sample 1000. NaN survives the interpolator's arithmetic and so reaches the output.
    const juce::AudioBuffer<float> source (channels, 1, length);

    for (const double rate : { 8000.0, 12000.0, 22050.0, 44100.0, 96000.0, 192000.0 })
    {
        SCOPED_TRACE (rate);
        ConvolverEngine engine;
        juce::AudioBuffer<float> out;
        engine.resampleImpulseResponse (source, 48000.0, out, rate);
        EXPECT_EQ (out.getNumSamples(), (int) std::ceil (length * rate / 48000.0));

        for (int i = 0; i < out.getNumSamples(); ++i)
            ASSERT_TRUE (std::isfinite (out.getSample (0, i))) << "sample " << i;
    }
}

TEST (ConvolverEngine, ProcessAllocatesNothing)
{
    ConvolverEngine engine;
    ASSERT_TRUE (loadEmbedded (engine, 44100.0, 128, -1.0));
    auto y = noiseBuffer (2, 128, 23, false);

    // Loading happens before the count starts. 200 blocks of 128 are 25600 samples, which takes
    // the engine past three tail periods of 8192, so the work at tail boundaries is covered.
    velk::test::AllocationScope scope;
    for (int block = 0; block < 200; ++block)
        engine.process (y, 128);
    EXPECT_EQ (scope.allocations(), 0u);
}
