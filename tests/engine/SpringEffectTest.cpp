/*
 * Exercises the spring reverb and its pre-delay line with impulses, noise and extreme values.
 * Impulses reveal delay times and energy; noise is run through two or more springs whose outputs
 * must agree, often bit for bit. Audio is processed in place, and the mix and enable smoothers
 * move on as blocks are processed, so compared runs need a spring and a smoother pair of their
 * own. The remaining tests cover when the engine is reloaded, which settings are refused, and that
 * processing allocates no memory.
 */
#include "engine/SpringEffect.h"

#include "tests/engine/EffectTestSignals.h"
#include "tests/support/AllocationCounter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

// Lets a test place the write counter just before its wrap instead of running the line for hours.
class PreDelayLineTestAccess
{
public:
    static void setWriteCounter (PreDelayLine& line, std::uint32_t value) { line.writeCounter = value; }
};

namespace
{
std::vector<float> noise (std::size_t n, unsigned seed, float amplitude = 0.5f)
{
    return effecttest::noiseVector (n, seed, amplitude);
}

// Holds the mix and enable values that process reads. Both start at rest, so a ramp occurs only if
// a test sets a new target afterwards.
struct Smoothers
{
    explicit Smoothers (float mixValue, float enableValue = 1.0f, double rate = 48000.0)
    {
        mix.reset (rate, 0.01);
        enable.reset (rate, 0.01);
        mix.setCurrentAndTargetValue (mixValue);
        enable.setCurrentAndTargetValue (enableValue);
    }

    ParameterSmoother mix, enable;
};

/** A spring prepared at 48 kHz with the given block size, flat tone, no pre-delay. */
struct PreparedSpring
{
    explicit PreparedSpring (int blockSize = 512)
    {
        // Preparing comes first and reset last, so a test begins after the tone change. Tone 0.5
        // leaves the low-pass at 20 kHz and the high-pass at 20 Hz.
        spring.prepareToPlay (48000.0, blockSize);
        spring.setTone (0.5f);
        spring.reset();
    }

    SpringEffect spring;
};

// Runs the signal in place through blocks of the given size, the last one shorter if need be: 3000
// samples in blocks of 512 make five full blocks and one of 440.
void processInBlocks (SpringEffect& spring, std::vector<float>& left, std::vector<float>& right, int block, Smoothers& s)
{
    for (std::size_t done = 0; done < left.size(); done += (std::size_t) block)
    {
        const int n = (int) std::min<std::size_t> ((std::size_t) block, left.size() - done);
        spring.process (left.data() + done, right.data() + done, n, s.mix, s.enable);
    }
}

int firstAbove (const std::vector<float>& x, float threshold)
{
    for (std::size_t i = 0; i < x.size(); ++i)
        if (std::abs (x[i]) > threshold)
            return (int) i;

    // Nothing was loud enough. As a time this is just below zero, so the arrival checks that use
    // it fail rather than pass by accident.
    return -1;
}

double energy (const std::vector<float>& x)
{
    double e = 0.0;

    for (float v : x)
        e += (double) v * v;

    return e;
}
} // namespace

TEST (SpringEffect, ToneSetsTheLowPassAndHighPassCutoffs)
{
    struct Case
    {
        float tone, lowPass, highPass;
    };

    // Each half of the control moves one filter in a straight line while the other rests. Tone
    // 0.25 gives 1000 + 0.5 x 19000 = 10500 Hz, and 0.75 gives 20 + 0.5 x 980 = 510 Hz.
    const Case cases[] = { { 0.5f, 20000.0f, 20.0f },  { 0.0f, 1000.0f, 20.0f },   { 1.0f, 20000.0f, 1000.0f },
                           { 0.25f, 10500.0f, 20.0f }, { 0.75f, 20000.0f, 510.0f } };
    PreparedSpring p;

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.tone);
        p.spring.setTone (c.tone);
        EXPECT_FLOAT_EQ (p.spring.getToneLowPass().getCutoffTarget(), c.lowPass);
        EXPECT_FLOAT_EQ (p.spring.getToneHighPass().getCutoffTarget(), c.highPass);
    }
}

TEST (SpringEffect, WetPathIsTheEmbeddedSpringAtTheEnginesLevel)
{
    // An impulse through the wet path only: the right channel answers about 12 ms later, the
    // left 36 ms after that, with the normalised response's energy times 0.666 squared.
    PreparedSpring p;
    Smoothers s (1.0f);
    std::vector<float> left (48000 * 3, 0.0f), right (48000 * 3, 0.0f);
    left[0] = right[0] = 1.0f;
    processInBlocks (p.spring, left, right, 512, s);

    EXPECT_NEAR (firstAbove (right, 0.002f) / 48000.0, 0.012, 0.003);
    EXPECT_NEAR (firstAbove (left, 0.002f) / 48000.0, 0.048, 0.003);

    const double level2 = 0.666 * 0.666;
    EXPECT_NEAR (energy (left), level2, 0.1 * level2);
    // The right channel is expected to be weaker: (3.9750 / 4.2917) squared is about 0.858, which
    // times 0.666 squared gives about 0.381.
    EXPECT_NEAR (energy (right), level2 * std::pow (3.9750 / 4.2917, 2.0), 0.1 * level2);
}

TEST (SpringEffect, PreDelayOfOneDelaysTheReverbByHalfASecond)
{
    PreparedSpring p;
    p.spring.setPreDelay (1.0f);
    // Rate and block size are unchanged, so this does not reload the engine. Without it the delay
    // would still be moving when the impulse arrives.
    p.spring.prepareToPlay (48000.0, 512);  // the ramp ends at its target
    Smoothers s (1.0f);
    std::vector<float> left (48000 * 2, 0.0f), right (48000 * 2, 0.0f);
    left[0] = right[0] = 1.0f;
    processInBlocks (p.spring, left, right, 512, s);

    // Taking off the 24000 samples of pre-delay leaves the spring's own 12 ms, the same figure as
    // in the test without pre-delay.
    EXPECT_NEAR ((firstAbove (right, 0.002f) - 24000) / 48000.0, 0.012, 0.003);
}

TEST (PreDelayLine, DelaysByWholeAndFractionalSamples)
{
    struct Case
    {
        float delay;
        int at;
        float first, second;  // outputs at `at` and `at + 1`
    };

    // A fractional delay is shared between two neighbouring samples: 10.25 puts 0.75 at sample 10
    // and 0.25 at sample 11. A delay of 0 must return the sample just written.
    const Case cases[] = { { 0.0f, 0, 1.0f, 0.0f }, { 24000.0f, 24000, 1.0f, 0.0f }, { 10.25f, 10, 0.75f, 0.25f } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.delay);
        PreDelayLine line;
        line.prepare (48000.0);
        line.setDelaySamples (c.delay);
        line.prepare (48000.0);  // skip the glide

        std::vector<float> l (30000, 0.0f), r (30000, 0.0f);
        l[0] = 1.0f;
        r[0] = -1.0f;
        line.process (l.data(), r.data(), 30000);

        EXPECT_FLOAT_EQ (l[(std::size_t) c.at], c.first);
        EXPECT_FLOAT_EQ (l[(std::size_t) c.at + 1], c.second);
        EXPECT_FLOAT_EQ (r[(std::size_t) c.at], -c.first);
        // The energy of the two expected samples accounts for the whole output, so a stray echo
        // elsewhere would show. For 10.25 it is 0.5625 + 0.0625 = 0.625.
        EXPECT_NEAR (energy (l), c.first * c.first + c.second * c.second, 1e-6);
    }
}

TEST (PreDelayLine, KeepsDelayingAcrossTheWriteCounterWrap)
{
    // The counter runs down through 0 after about 13.5 hours at 44.1 kHz; start just above it.
    PreDelayLine line;
    line.prepare (48000.0);
    line.setDelaySamples (300.0f);
    line.prepare (48000.0);
    // Set after the last prepare, so that from here on nothing but process changes the counter.
    PreDelayLineTestAccess::setWriteCounter (line, 100u);

    std::vector<float> l (1000, 0.0f), r (1000, 0.0f);
    l[50] = 1.0f;
    line.process (l.data(), r.data(), 1000);
    // The impulse goes in before the counter passes 0 and comes out after it, so the delay has to
    // be worked out in wrapping unsigned arithmetic.
    EXPECT_FLOAT_EQ (l[350], 1.0f);
    EXPECT_NEAR (energy (l), 1.0, 1e-6);
    // Confirms that the wrap took place: 1000 steps down from 100 end near 0xfffffc7c.
    EXPECT_GT (line.getWriteCounter(), 0xffff0000u);
}

TEST (SpringEffect, MixFollowsTheSquareLaw)
{
    const auto x = noise (4096, 3);

    const auto run = [&] (float mixValue)
    {
        // A new spring for each mix value, so the three runs share the same starting state and can
        // be compared sample by sample.
        PreparedSpring p;
        Smoothers s (mixValue);
        std::vector<float> l (x), r (x);
        processInBlocks (p.spring, l, r, 512, s);
        return l;
    };

    const auto wet = run (1.0f);
    const auto dry = run (0.0f);
    const auto half = run (0.5f);

    for (std::size_t i = 0; i < x.size(); ++i)
    {
        ASSERT_EQ (dry[i], x[i]);
        // The wet signal is weighted by the mix squared and the dry signal by the rest: 0.5 gives
        // 0.25 wet and 0.75 dry.
        ASSERT_NEAR (half[i], 0.25f * wet[i] + 0.75f * x[i], 1e-6f);
    }

    // A silent reverb would satisfy the formula above as well, so the wet run must carry some
    // sound.
    EXPECT_GT (energy (wet), 0.01);
}

TEST (SpringEffect, OffAndRestingLeavesTheBlockAndItsStateUntouched)
{
    const auto a = noise (2048, 5), b = noise (2048, 7), c = noise (2048, 9);
    PreparedSpring paused, continuous;
    Smoothers on1 (1.0f), on2 (1.0f), off (1.0f, 0.0f);

    std::vector<float> l (a), r (a), l2 (a), r2 (a);
    processInBlocks (paused.spring, l, r, 512, on1);
    processInBlocks (continuous.spring, l2, r2, 512, on2);

    std::vector<float> ol (b), orr (b);
    // With enable resting at 0 the block must come back bit for bit, and the reverb tail must
    // freeze rather than ring on or be fed with b.
    processInBlocks (paused.spring, ol, orr, 512, off);
    EXPECT_EQ (std::memcmp (ol.data(), b.data(), sizeof (float) * b.size()), 0);
    EXPECT_EQ (std::memcmp (orr.data(), b.data(), sizeof (float) * b.size()), 0);

    // Switched on again it carries on exactly where it stopped.
    std::vector<float> pl (c), pr (c), cl (c), cr (c);
    processInBlocks (paused.spring, pl, pr, 512, on1);
    // This spring went from a straight to c, so equal output means the block b left no trace in
    // the paused one.
    processInBlocks (continuous.spring, cl, cr, 512, on2);
    EXPECT_EQ (std::memcmp (pl.data(), cl.data(), sizeof (float) * c.size()), 0);
    EXPECT_EQ (std::memcmp (pr.data(), cr.data(), sizeof (float) * c.size()), 0);
}

TEST (SpringEffect, SwitchingOnFadesFromDryToTheMixOverTheEnableRamp)
{
    const auto x = noise (2048, 11);
    PreparedSpring ramped, reference;
    Smoothers fading (1.0f, 0.0f), on (1.0f);
    fading.enable.setTargetValue (1.0f);  // 480 steps at 48 kHz

    std::vector<float> l (x), r (x), refL (x), refR (x);
    processInBlocks (ramped.spring, l, r, 512, fading);
    processInBlocks (reference.spring, refL, refR, 512, on);

    for (std::size_t i = 0; i < x.size(); ++i)
    {
        // The smoother steps before its value is used: sample 0 gets 1/480, sample 478 gets
        // 479/480, and from sample 479 on it is 1.
        const float e = i < 479 ? (float) (i + 1) / 480.0f : 1.0f;
        // The mix is 1, so the reference output is the wet signal alone. The fade is linear in the
        // enable value, unlike the square law of the mix.
        ASSERT_NEAR (l[i], e * refL[i] + (1.0f - e) * x[i], 1e-5f) << i;
    }
}

TEST (SpringEffect, BlocksLongerThanThePreparedSizeAreWorkedThroughInPieces)
{
    const auto x = noise (20000, 13);

    for (const int prepared : { 64, 512 })
    {
        SCOPED_TRACE (prepared);
        PreparedSpring small (prepared), reference (prepared);
        Smoothers s1 (0.7f), s2 (0.7f);
        std::vector<float> l (x), r (x), refL (x), refR (x);

        // One call with 20000 samples against calls of the prepared size. With 64 that makes 312
        // full pieces and one of 32, and the output must match bit for bit, which also covers the
        // smoothers' progress from piece to piece.
        processInBlocks (small.spring, l, r, 20000, s1);
        processInBlocks (reference.spring, refL, refR, prepared, s2);

        EXPECT_EQ (std::memcmp (l.data(), refL.data(), sizeof (float) * x.size()), 0);
        EXPECT_EQ (std::memcmp (r.data(), refR.data(), sizeof (float) * x.size()), 0);
    }
}

TEST (SpringEffect, ReloadsOnlyWhenTheRateOrTheBlockSizeChanges)
{
    SpringEffect spring;
    // The constructor already loads the engine once, so a spring can be used before it is
    // prepared.
    EXPECT_EQ (spring.getLoadCount(), 1);
    EXPECT_TRUE (spring.getEngine().isReady());

    // Built at 44.1 kHz, the level glides from 1 to 0.666 over the first 441 samples.
    EXPECT_EQ (spring.getEngine().level.getCurrentValue(), 1.0f);
    EXPECT_EQ (spring.getEngine().level.getTargetValue(), SpringEffect::outputLevel);
    EXPECT_EQ (spring.getEngine().level.getCountdown(), 441);

    struct Step
    {
        double rate;
        int block;
        int loads;
    };

    // The steps build on one another. The first matches the constructor's settings and loads
    // nothing; a new rate and a new block size cost one load each. A rate of 0 or NaN and a block
    // size of 0 or less are refused and leave the stored 48000 / 256 in place.
    const Step steps[] = { { 44100.0, 512, 1 }, { 48000.0, 512, 2 }, { 48000.0, 512, 2 }, { 48000.0, 256, 3 },
                           { 0.0, 256, 3 },     { std::numeric_limits<double>::quiet_NaN(), 0, 3 }, { 48000.0, -1, 3 } };

    for (const auto& step : steps)
    {
        spring.prepareToPlay (step.rate, step.block);
        EXPECT_EQ (spring.getLoadCount(), step.loads) << step.rate << " / " << step.block;
    }

    EXPECT_EQ (spring.getSampleRate(), 48000.0);
    EXPECT_EQ (spring.getBlockSize(), 256);
    EXPECT_TRUE (spring.getEngine().isReady());
    // Once prepared, the level rests at its target, so the glide seen after construction does not
    // recur.
    EXPECT_EQ (spring.getEngine().level.getCurrentValue(), SpringEffect::outputLevel);
}

TEST (SpringEffect, MonoSoundsLikeTheLeftChannelOfStereo)
{
    const auto x = noise (3000, 17);
    PreparedSpring stereo, sameArray, noRight;
    Smoothers s1 (0.8f), s2 (0.8f), s3 (0.8f);

    std::vector<float> l (x), r (x), m (x), n (x);
    processInBlocks (stereo.spring, l, r, 512, s1);

    for (std::size_t done = 0; done < x.size(); done += 512)
    {
        const int count = (int) std::min<std::size_t> (512, x.size() - done);
        // Both pointers name one array. Handled as stereo, the right channel's result would
        // overwrite the left, so the output would no longer match.
        sameArray.spring.process (m.data() + done, m.data() + done, count, s2.mix, s2.enable);
        noRight.spring.process (n.data() + done, nullptr, count, s3.mix, s3.enable);
    }

    EXPECT_EQ (std::memcmp (m.data(), l.data(), sizeof (float) * x.size()), 0);
    EXPECT_EQ (std::memcmp (n.data(), l.data(), sizeof (float) * x.size()), 0);
}

TEST (SpringEffect, ExtremeInputGivesFiniteOutput)
{
    PreparedSpring p;
    Smoothers s (1.0f);
    std::vector<float> l (8192), r (8192);

    for (std::size_t i = 0; i < l.size(); ++i)
    {
        // NaN, infinity and 1e30, whose square overflows a float. A NaN let into the reverb's
        // state would stay there, and a dry weight of 0 does not hide one either, since 0 x NaN is
        // NaN.
        l[i] = i % 3 == 0 ? std::numeric_limits<float>::quiet_NaN() : 1.0e30f;
        r[i] = i % 5 == 0 ? -std::numeric_limits<float>::infinity() : -1.0e6f;
    }

    processInBlocks (p.spring, l, r, 512, s);

    for (std::size_t i = 0; i < l.size(); ++i)
    {
        ASSERT_TRUE (std::isfinite (l[i]) && std::isfinite (r[i])) << i;
        ASSERT_LT (std::abs (l[i]), 1.0e4f);
    }
}

TEST (SpringEffect, ProcessAllocatesNothing)
{
    PreparedSpring p (128);
    Smoothers s (0.5f);
    auto l = noise (128 * 100, 19), r = noise (128 * 100, 23);

    // Opened after the spring, smoothers and buffers exist, because setting those up does
    // allocate.
    velk::test::AllocationScope scope;
    processInBlocks (p.spring, l, r, 128, s);
    // A single call a hundred times the prepared size must also manage with the memory set aside
    // for blocks of 128.
    p.spring.process (l.data(), r.data(), 128 * 100, s.mix, s.enable);
    EXPECT_EQ (scope.allocations(), 0u);
}
