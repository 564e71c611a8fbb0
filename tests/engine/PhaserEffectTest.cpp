/*
 * Checks the phaser from outside: how its controls map to feedback and sweep coefficient, that the
 * chain keeps a sine's level at zero feedback, and that full feedback stays bounded on loud noise.
 * The two mapping tests compare getters with values worked out here, the other two judge the audio
 * that processSample or process returns. Block processing also takes two smoothers, for mix and
 * enable, which belong to the caller.
 */
#include "engine/PhaserEffect.h"
#include "tests/engine/EffectTestSignals.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace
{
// Sets current and target alike, so the smoother hands out one constant value and no ramp disturbs
// the measurement.
ParameterSmoother restingAt (float value, double rate)
{
    ParameterSmoother s;
    s.reset (rate, 0.01);
    s.setCurrentAndTargetValue (value);
    return s;
}

float expectedCoefficient (double sweepHz, double rate)
{
    const double w = std::min (sweepHz / (rate * 0.5), 0.99);
    return (float) ((1.0 - w) / (1.0 + w) * 0.666);
}
} // namespace

TEST (PhaserEffect, FeedbackRunsFromMinusToPlusPointNineNine)
{
    // The control is centred: feedback = 0.99 x (2 x value - 1), so 0.75 gives 0.495.
    struct Case { float value; float feedback; };
    for (const Case c : { Case { 0.0f, -0.99f }, Case { 0.5f, 0.0f }, Case { 1.0f, 0.99f }, Case { 0.75f, 0.495f } })
    {
        PhaserEffect phaser;
        phaser.setFeedback (c.value);
        EXPECT_NEAR (phaser.getFeedback().getTargetValue(), c.feedback, 1e-6f) << c.value;
    }
}

TEST (PhaserEffect, CoefficientSweepsBetweenEightyHertzAndEightKilohertz)
{
    struct Case { double rate; float lowest; float highest; };
    const Case cases[] = {
        { 44100.0, expectedCoefficient (8000.0, 44100.0), expectedCoefficient (80.0, 44100.0) },  // 0.312 .. 0.661
        { 22050.0, expectedCoefficient (8000.0, 22050.0), expectedCoefficient (80.0, 22050.0) },  // w up to 0.726
        { 16000.0, expectedCoefficient (8000.0, 16000.0), expectedCoefficient (80.0, 16000.0) },  // held at w 0.99
    };

    for (const auto& c : cases)
    {
        PhaserEffect phaser;
        phaser.prepare (c.rate);
        phaser.setRate (1.0f);

        // Both start outside the expected range, so the first sample replaces them.
        float lowest = 1.0f, highest = 0.0f;
        for (int n = 0; n < (int) (3.0 * c.rate); ++n)
        {
            float l = 0.0f, r = 0.0f;
            phaser.processSample (l, r);
            lowest = std::min (lowest, phaser.getCoefficient());
            highest = std::max (highest, phaser.getCoefficient());
        }

        EXPECT_NEAR (lowest, c.lowest, 2e-3f) << c.rate;
        EXPECT_NEAR (highest, c.highest, 2e-3f) << c.rate;
    }

    EXPECT_NEAR (expectedCoefficient (8000.0, 44100.0), 0.312f, 1e-3f);
    EXPECT_NEAR (expectedCoefficient (80.0, 44100.0), 0.661f, 1e-3f);
}

TEST (PhaserEffect, WithoutFeedbackTheChainPassesEveryFrequencyAtFullLevel)
{
    // An all-pass chain moves phase only: a fixed sweep position keeps the level of any sine.
    constexpr double rate = 48000.0;
    for (double hz : { 100.0, 1000.0, 6000.0 })
    {
        PhaserEffect phaser;
        phaser.prepare (rate);
        phaser.setRate (0.01f);
        // The middle of the control is a feedback of 0. With another value the loop around the
        // chain would raise some frequencies and lower others.
        phaser.setFeedback (0.5f);
        phaser.prepare (rate);

        const auto h = effecttest::sineResponse ([&] (float x) {
            float l = x, r = x;
            phaser.processSample (l, r);
            return l;
        }, hz, rate, 4000, 4800);
        EXPECT_NEAR (std::abs (h), 1.0, 0.01) << hz;
    }
}

TEST (PhaserEffect, FullFeedbackOfEitherSignStaysBounded)
{
    constexpr double rate = 44100.0;
    for (float feedbackValue : { 0.0f, 1.0f })
    {
        PhaserEffect phaser;
        phaser.prepare (rate);
        phaser.setRate (5.0f);
        phaser.setFeedback (feedbackValue);
        phaser.prepare (rate);

        auto mix = restingAt (1.0f, rate);
        auto enable = restingAt (1.0f, rate);
        effecttest::Noise noise (8);
        std::vector<float> left (512), right (512);
        float peak = 0.0f;

        for (int b = 0; b < 860; ++b)  // ten seconds
        {
            for (size_t i = 0; i < left.size(); ++i)
            {
                // process overwrites its buffers, so they need fresh noise before each call;
                // otherwise the output would be fed back in.
                left[i] = noise.next (2.0f);
                right[i] = noise.next (2.0f);
            }
            phaser.process (left.data(), right.data(), 512, mix, enable);
            for (size_t i = 0; i < left.size(); ++i)
            {
                // Checked before the peak, because std::max can pass over a NaN and leave the peak
                // looking normal.
                ASSERT_TRUE (std::isfinite (left[i]) && std::isfinite (right[i]));
                peak = std::max ({ peak, std::abs (left[i]), std::abs (right[i]) });
            }
        }

        // Input peak 2 plus a feedback below 1 (0.99 x tanh); the all-pass chain's ringing
        // raises peaks a few times, never without bound (about 6.5 here).
        EXPECT_LT (peak, 12.0f) << feedbackValue;
    }
}
