#include "engine/DriveEffect.h"
#include "tests/engine/EffectTestSignals.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace
{
constexpr double rate = 44100.0;

ParameterSmoother restingAt (float value)
{
    ParameterSmoother s;
    s.reset (rate, 0.01);
    s.setCurrentAndTargetValue (value);
    return s;
}

// Amplitude of a 1 kHz sine of the given level through the drive's own processing.
double sineGain (float amount, float level)
{
    DriveEffect drive;
    drive.prepare (rate);
    drive.setAmount (amount);
    drive.setTone (1.0f);
    drive.prepare (rate);  // ends the ramps: prepare lands the drive and both filters on their targets

    const auto h = effecttest::sineResponse ([&] (float x) {
        float l = x * level, r = x * level;
        drive.processSample (l, r);
        return l / level;
    }, 1000.0, rate);
    return std::abs (h);
}
} // namespace

TEST (DriveEffect, ToneRunsFiveHundredToFiveThousandHertzOnALogScale)
{
    struct Case { float tone; float hz; };
    for (const Case c : { Case { 0.0f, 500.0f }, Case { 0.5f, 1581.1388f }, Case { 1.0f, 5000.0f } })
    {
        DriveEffect drive;
        drive.setTone (c.tone);
        EXPECT_NEAR (drive.getToneFilter().getCutoffTarget(), c.hz, 0.01f) << c.tone;
    }

    // Construction leaves the tone filter settled on the middle position.
    DriveEffect fresh;
    EXPECT_NEAR (fresh.getToneFilter().getCutoff(), 1581.1388f, 0.01f);
    EXPECT_FALSE (fresh.getToneFilter().isGliding());
}

TEST (DriveEffect, SmallSignalGainRunsFromOneToFourAndAHalfWithTheAmountSquared)
{
    // Far below the saturator's knee the chain is linear: only the input gain differs.
    const double base = sineGain (0.0f, 1.0e-4f);
    EXPECT_NEAR (sineGain (1.0f, 1.0e-4f) / base, 4.5, 0.01);
    EXPECT_NEAR (sineGain (0.5f, 1.0e-4f) / base, 1.0 + 3.5 * 0.25, 0.01);

    // The saturator: x / (1 + |x|), times 1.25, into erf, whose slope at 0 is 2 / sqrt(pi).
    EXPECT_GT (base, 0.5 * 1.25 * 2.0 / std::sqrt (effecttest::pi));
}

TEST (DriveEffect, LoudInputSaturatesBelowFullScale)
{
    DriveEffect drive;
    drive.prepare (rate);
    drive.setAmount (1.0f);
    drive.setTone (1.0f);

    effecttest::Noise noise;
    float peak = 0.0f;
    for (int n = 0; n < 44100; ++n)
    {
        float l = 40.0f * noise.next(), r = -l;
        drive.processSample (l, r);
        peak = std::max ({ peak, std::abs (l), std::abs (r) });
    }

    // erf (1.25) = 0.9229 bounds the saturator; the tone low-pass may overshoot a little.
    EXPECT_LT (peak, 1.05f);
    EXPECT_GT (peak, 0.5f);
}

TEST (DriveEffect, MixZeroPassesDryExactlyWhileTheFiltersKeepGliding)
{
    DriveEffect drive;
    drive.prepare (rate);
    drive.setTone (0.0f);

    auto mix = restingAt (0.0f);
    auto enable = restingAt (1.0f);

    effecttest::Noise noise;
    std::vector<float> left (600), right (600);
    for (size_t i = 0; i < left.size(); ++i)
        left[i] = right[i] = noise.next();
    const auto dry = left;

    drive.process (left.data(), right.data(), 600, mix, enable);

    EXPECT_EQ (left, dry);
    EXPECT_EQ (right, dry);
    EXPECT_FALSE (drive.getToneFilter().isGliding());
    EXPECT_FLOAT_EQ (drive.getToneFilter().getCutoff(), 500.0f);
}
