/*
 * Tests a state-variable filter with a gliding cutoff and a table-driven LFO. The filter's
 * measured sine response is compared with an analogue formula for each output type, then its
 * cutoff limits, glide, stored state and channel separation are checked. Samples on channel 0 move
 * the cutoff glide on, while channel 1 uses the cutoff as it stands. The LFO tests cover its
 * random sequence, step timing, ranges and behaviour at extreme rates.
 */
#include "engine/SmoothedSvf.h"
#include "engine/WaveTableLfo.h"
#include "tests/engine/EffectTestSignals.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <set>

using effecttest::pi;

namespace
{
// Returns a filter already resting at its cutoff. setCutoff has to come before reset, which ends
// the glide; the glide test relies on this when it expects its first ramp to start at exactly 1000
// Hz.
SmoothedSvf makeFilter (int type, float cutoffHz, double sampleRate)
{
    SmoothedSvf f;
    f.type = type;
    f.prepare (sampleRate);
    f.setCutoff (cutoffHz);
    f.reset();
    return f;
}

// The analogue prototype the filter is the prewarped bilinear image of, at normalised frequency W.
std::complex<double> prototype (int type, double W, double r, double gain)
{
    // W = 1 is the cutoff. There s * s + 1 vanishes and d = 2ri, so the low-pass has magnitude 1 /
    // (2r), about 0.505 for r = 0.99, the unit band-pass is exactly 1 and the notch is 0.
    const std::complex<double> s (0.0, W);
    const std::complex<double> d = s * s + 2.0 * r * s + 1.0;
    const auto lp = 1.0 / d, bp = s / d, hp = s * s / d;

    switch (type)
    {
        case SmoothedSvf::lowPass:      return lp;
        case SmoothedSvf::bandPass:     return bp;
        case SmoothedSvf::highPass:     return hp;
        case SmoothedSvf::unitBandPass: return 2.0 * r * bp;
        case SmoothedSvf::bandShelf:    return 1.0 + gain * 2.0 * r * bp;
        case SmoothedSvf::notch:        return 1.0 - 2.0 * r * bp;
        case SmoothedSvf::allPass:      return 1.0 - 4.0 * r * bp;
        case SmoothedSvf::peak:         return lp - hp;
        // The test runs nine type values against eight cases, so at least one ends here and is
        // expected to be silent.
        default:                        return 0.0;
    }
}
} // namespace

TEST (SmoothedSvf, EveryOutputTypeMatchesItsPrototypeResponse)
{
    constexpr double rate = 44100.0;
    constexpr float cutoff = 1000.0f;
    constexpr double r = 0.99;        // the built-in resonance: q = 1 / 1.98
    constexpr double gain = 0.01;     // the gain smoother's resting value

    for (int type = 0; type <= 8; ++type)
    {
        for (double hz : { 100.0, 1000.0, 4000.0 })
        {
            // A new filter for each frequency, so that no ringing from the preceding sine enters
            // the measurement.
            SmoothedSvf f = makeFilter (type, cutoff, rate);
            ASSERT_NEAR (f.getDamping(), r, 1e-6);

            const auto measured = effecttest::sineResponse ([&] (float x) { return f.processSample (x, 0); }, hz, rate);
            // The bilinear transform bends the frequency axis, so the ratio is taken between
            // tangents. At 4000 Hz W is about 4.10 rather than 4, and at the cutoff it is exactly
            // 1.
            const double W = std::tan (pi * hz / rate) / std::tan (pi * cutoff / rate);
            const auto expected = prototype (type, W, r, gain);

            SCOPED_TRACE ("type " + std::to_string (type) + " at " + std::to_string (hz) + " Hz");
            EXPECT_NEAR (std::abs (measured), std::abs (expected), 2e-3);
            // Near zero magnitude the phase is mostly rounding noise, and dividing by an expected
            // response of 0 has no meaning. The notch at its cutoff is such a case.
            if (std::abs (expected) > 0.05)
            {
                // The argument of the quotient is the phase difference already wrapped to one
                // turn, so two phases on either side of pi do not appear far apart.
                EXPECT_NEAR (std::abs (std::arg (measured / expected)), 0.0, 5e-3);
            }
        }
    }
}

TEST (SmoothedSvf, CutoffIsHeldBetweenOneHertzAndTheRateLimit)
{
    struct Case { double rate; float asked; float expected; };
    // The upper limit is the smaller of 22000 Hz and half the rate less 1 Hz: 32000 gives 15999,
    // while 44100 would allow 22049 and is therefore held at 22000.
    const Case cases[] = {
        { 44100.0, 0.5f, 1.0f },
        { 44100.0, -20.0f, 1.0f },
        { 44100.0, 30000.0f, 22000.0f },
        { 32000.0, 30000.0f, 15999.0f },
        { 96000.0, 30000.0f, 22000.0f },
        { 44100.0, 1234.5f, 1234.5f },
    };

    for (const auto& c : cases)
    {
        SmoothedSvf f = makeFilter (SmoothedSvf::lowPass, 1000.0f, c.rate);
        f.setCutoff (c.asked);
        EXPECT_FLOAT_EQ (f.getCutoffTarget(), c.expected) << c.rate << " Hz, asked " << c.asked;
    }
}

TEST (SmoothedSvf, ATargetAboveTheLimitOfANewRateIsLoweredByPrepare)
{
    SmoothedSvf f = makeFilter (SmoothedSvf::lowPass, 20000.0f, 48000.0);
    f.prepare (22050.0);
    // Half of 22050 less 1 Hz. The current cutoff must be lowered along with the target, since a
    // glide down from 20 kHz would pass through frequencies above half the new rate.
    EXPECT_FLOAT_EQ (f.getCutoffTarget(), 11024.0f);
    EXPECT_FLOAT_EQ (f.getCutoff(), 11024.0f);

    // Stable at the new limit: a loud noise burst stays finite and bounded.
    effecttest::Noise noise;
    float peak = 0.0f;
    for (int i = 0; i < 20000; ++i)
        peak = std::max (peak, std::abs (f.processSample (noise.next(), 0)));
    EXPECT_LT (peak, 4.0f);
}

TEST (SmoothedSvf, CutoffGlidesOverTenMillisecondsAndRestartsFromWhereItIs)
{
    SmoothedSvf f = makeFilter (SmoothedSvf::lowPass, 1000.0f, 44100.0);
    f.setCutoff (2000.0f);

    // Ten milliseconds are 441 steps at this rate, so after 440 of them one step of 1000 / 441,
    // about 2.27 Hz, is still to go.
    for (int i = 0; i < 440; ++i)
        f.processSample (0.0f, 0);
    EXPECT_TRUE (f.isGliding());
    EXPECT_NEAR (f.getCutoff(), 2000.0f - 1000.0f / 441.0f, 0.05f);

    f.processSample (0.0f, 0);
    EXPECT_FALSE (f.isGliding());
    EXPECT_FLOAT_EQ (f.getCutoff(), 2000.0f);

    // Halfway through a new glide, a further change starts from the value reached.
    f.setCutoff (4000.0f);
    for (int i = 0; i < 220; ++i)
        f.processSample (0.0f, 0);
    const float reached = f.getCutoff();
    // 220 of 441 steps cover slightly less than half of the way, about 2998 Hz, hence the wide
    // tolerance.
    EXPECT_NEAR (reached, 3000.0f, 10.0f);

    f.setCutoff (1000.0f);
    f.processSample (0.0f, 0);
    // A retargeted glide gets a full 441 steps again, whatever was left of the old one. From about
    // 2998 Hz down to 1000 Hz, the first step is about -4.5 Hz.
    EXPECT_NEAR (f.getCutoff(), reached + (1000.0f - reached) / 441.0f, 0.05f);

    // Channel 1 never advances the glide.
    const float before = f.getCutoff();
    // The glide to 1000 Hz still has 440 steps to run, so a cutoff that holds still here shows
    // that channel 1 did not move it.
    for (int i = 0; i < 100; ++i)
        f.processSample (0.0f, 1);
    EXPECT_FLOAT_EQ (f.getCutoff(), before);
}

TEST (SmoothedSvf, PrepareAtTheStoredRateKeepsTheStateAndResetClearsIt)
{
    SmoothedSvf a = makeFilter (SmoothedSvf::lowPass, 500.0f, 48000.0);
    effecttest::Noise noise;
    for (int i = 0; i < 1000; ++i)
        a.processSample (noise.next(), 0);

    SmoothedSvf b = a;
    b.prepare (48000.0);
    // With silence as input the output is purely the ringing of the stored state, so exact
    // equality shows that prepare left that state alone in the copy.
    for (int i = 0; i < 100; ++i)
        ASSERT_EQ (a.processSample (0.0f, 0), b.processSample (0.0f, 0));

    b.reset();
    EXPECT_EQ (b.processSample (0.0f, 0), 0.0f);
}

TEST (SmoothedSvf, StereoProcessKeepsTheChannelsApart)
{
    SmoothedSvf f = makeFilter (SmoothedSvf::lowPass, 1000.0f, 44100.0);
    // Copied before process runs, so both filters start from the same state and the outputs can be
    // compared for exact equality.
    SmoothedSvf reference = f;

    std::vector<float> left (512), right (512, 0.0f);
    effecttest::Noise noise;
    for (auto& x : left)
        x = noise.next();
    // process overwrites left, and the reference filter needs the original samples.
    const auto input = left;

    f.process (left.data(), right.data(), 512);

    for (size_t i = 0; i < left.size(); ++i)
    {
        ASSERT_EQ (left[i], reference.processSample (input[i], 0));
        ASSERT_EQ (right[i], 0.0f);
    }
}

TEST (WaveTableLfo, RandomDrawsFollowTheDrand48Sequence)
{
    constexpr std::uint64_t seed = 0x1234ABCD5678ull;
    WaveTableLfo lfo;
    lfo.reseed (seed);

    // The C library's jrand48 walks the same 48-bit sequence and returns its top 32 bits.
    unsigned short xsubi[3] = { (unsigned short) (seed & 0xFFFF), (unsigned short) ((seed >> 16) & 0xFFFF),
                                (unsigned short) ((seed >> 32) & 0xFFFF) };

    for (int round = 0; round < 5; ++round)
    {
        lfo.buildTable (WaveTableLfo::Table::random);

        float expected[2];
        for (float& e : expected)
        {
            // jrand48 returns a signed value; the cast restores the plain 32-bit pattern before it
            // is scaled to 0 .. 1.
            const auto top = (std::uint32_t) jrand48 (xsubi);
            // Maps the draw to -1 .. 1. Without the cap, the largest draw would round to exactly
            // 1.0 as a float.
            e = (float) (2.0 * std::min (top / 4294967296.0, 0.9999999) - 1.0);
        }

        SCOPED_TRACE (round);
        // One build takes two draws: the first fills entries 0 to 511, the second fills 512 to
        // 1024.
        for (int i : { 0, 100, 511 })
            EXPECT_EQ (lfo.getRandomTableEntry (i), expected[0]);
        for (int i : { 512, 900, 1024 })
            EXPECT_EQ (lfo.getRandomTableEntry (i), expected[1]);
    }
}

TEST (WaveTableLfo, RandomStepsComeTwicePerCycleWithinTheirRanges)
{
    constexpr double rate = 44100.0;
    constexpr float depth = 0.4f;

    for (bool bipolar : { false, true })
    {
        WaveTableLfo lfo;
        lfo.reseed (77);
        lfo.setRate (3.0f);
        lfo.setDepth (depth);
        lfo.prepare (rate);

        // 3 Hz: a new level every 7350 samples; each is settled long before the next (100 Hz smoothing).
        std::vector<float> settled;
        float lowest = 1e9f, highest = -1e9f;
        for (int n = 0; n < 44100; ++n)
        {
            const float y = bipolar ? lfo.nextRandomBipolar() : lfo.nextRandomUnipolar();
            lowest = std::min (lowest, y);
            highest = std::max (highest, y);
            // Sampled 350 samples before the next level is due, which gives six readings in one
            // second.
            if (n % 7350 == 7000)
                settled.push_back (y);
        }

        SCOPED_TRACE (bipolar ? "bipolar" : "unipolar");
        ASSERT_EQ (settled.size(), 6u);
        EXPECT_GE (lowest, bipolar ? -depth : 0.0f);
        EXPECT_LE (highest, depth);
        for (size_t i = 1; i < settled.size(); ++i)
            EXPECT_NE (settled[i], settled[i - 1]);

        // Within a step the level holds still once the smoothing has settled.
        float previous = 0.0f;
        // The loop above covered exactly six steps, so n counts from a step boundary again. The
        // window from 2000 to 7000 leaves out the transition and allows for small drift in the
        // phase.
        for (int n = 0; n < 7350; ++n)
        {
            const float y = bipolar ? lfo.nextRandomBipolar() : lfo.nextRandomUnipolar();
            if (n > 2000 && n < 7000)
            {
                ASSERT_NEAR (y, previous, 1e-6f) << n;
            }
            previous = y;
        }
    }
}

TEST (WaveTableLfo, SineSweepsZeroToOneAtItsRateAndRestsInTheMiddleAtDepthZero)
{
    WaveTableLfo lfo;
    lfo.setRate (2.0f);
    lfo.prepare (48000.0);

    float lowest = 1.0f, highest = 0.0f;
    int upwardCrossings = 0;
    // The first sample serves as the starting point for the crossing count, which is why the loop
    // begins at 1.
    float previous = lfo.nextSineUnipolar();
    for (int n = 1; n < 48000 * 3; ++n)
    {
        const float y = lfo.nextSineUnipolar();
        lowest = std::min (lowest, y);
        highest = std::max (highest, y);
        if (previous < 0.5f && y >= 0.5f)
            ++upwardCrossings;
        previous = y;
    }
    EXPECT_NEAR (lowest, 0.0f, 1e-3f);
    EXPECT_NEAR (highest, 1.0f, 1e-3f);
    // Three seconds at 2 Hz hold six cycles with one upward crossing each; one at either end may
    // be gained or lost.
    EXPECT_NEAR (upwardCrossings, 6, 1);

    lfo.setDepth (0.0f);
    // Ten milliseconds for the depth change to take effect before the resting value is read.
    for (int n = 0; n < 480; ++n)
        lfo.nextSineUnipolar();
    EXPECT_FLOAT_EQ (lfo.nextSineUnipolar(), 0.5f);
}

TEST (WaveTableLfo, RateIsAtLeastAHundredthOfAHertzAndNeverIndexesOutsideTheTable)
{
    WaveTableLfo lfo;
    lfo.setRate (0.0f);
    EXPECT_FLOAT_EQ (lfo.getRate(), 0.01f);
    // A NaN compares false with everything, so it has to be led to the lower limit explicitly or
    // by the order of the comparison.
    lfo.setRate (std::nanf (""));
    EXPECT_FLOAT_EQ (lfo.getRate(), 0.01f);

    // Far above the sample rate the phase jumps more than a whole table per sample.
    lfo.prepare (44100.0);
    // About 227 cycles per sample, so taking one table length off the phase would not bring it
    // back into range.
    lfo.setRate (1.0e7f);
    for (int n = 0; n < 1000; ++n)
    {
        const float a = lfo.nextSineUnipolar();
        ASSERT_TRUE (std::isfinite (a));
        ASSERT_GE (lfo.getPhase(), 0.0f);
    }

    WaveTableLfo random;
    random.prepare (44100.0);
    random.setRate (1.0e7f);
    for (int n = 0; n < 1000; ++n)
    {
        ASSERT_TRUE (std::isfinite (random.nextRandomBipolar()));
        ASSERT_TRUE (std::isfinite (random.nextRandomUnipolar()));
    }

    // An infinite rate drives the phase to infinity, which no subtraction of a table brings back.
    for (int output = 0; output < 3; ++output)
    {
        // Each output gets its own LFO, since a phase driven to infinity by one would otherwise
        // carry over to the next. Eight samples are enough to go past the first, which may still
        // be read at the starting phase.
        WaveTableLfo lfo;
        lfo.prepare (44100.0);
        lfo.setRate (INFINITY);
        for (int n = 0; n < 8; ++n)
        {
            const float y = output == 0 ? lfo.nextSineUnipolar()
                          : output == 1 ? lfo.nextRandomUnipolar()
                                        : lfo.nextRandomBipolar();
            ASSERT_TRUE (std::isfinite (y)) << "output " << output << ", sample " << n;
            ASSERT_LE (std::abs (y), 1.0f) << "output " << output << ", sample " << n;
        }
    }
}
