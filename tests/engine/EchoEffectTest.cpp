#include "engine/EchoEffect.h"
#include "tests/engine/EffectTestSignals.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

namespace
{
ParameterSmoother restingAt (float value, double rate)
{
    ParameterSmoother s;
    s.reset (rate, 0.01);
    s.setCurrentAndTargetValue (value);
    return s;
}

std::unique_ptr<EchoEffect> makeEcho (double rate, float rateValue, bool sync, float feedbackValue)
{
    auto echo = std::make_unique<EchoEffect>();
    echo->reseed (5);
    echo->setEnabled (true);
    echo->setTiming (rateValue, sync);
    echo->setFeedback (feedbackValue);
    echo->prepare (rate);
    return echo;
}

// Index of the largest magnitude in the wet output that follows a unit impulse.
int impulseReturn (EchoEffect& echo, int samples)
{
    int where = -1;
    float peak = 0.0f;
    for (int n = 0; n < samples; ++n)
    {
        float l = n == 0 ? 1.0f : 0.0f, r = l;
        echo.processSample (l, r);
        if (std::abs (l) > peak)
        {
            peak = std::abs (l);
            where = n;
        }
    }
    return where;
}
} // namespace

TEST (EchoEffect, DelayTimeFollowsTheRateTheSyncAndTheTempo)
{
    struct Case { float v; bool sync; double tempo; float seconds; };
    const Case cases[] = {
        { 0.0f, true, 0.0, 3.9996667f },          // 8 beats at the 120.01 start tempo
        { 1.0f, true, 0.0, 0.0416f * 60.0f / 120.01f },
        { 0.5f, true, 120.0, 0.25f },             // index 10: half a beat
        { 0.33f, true, 90.0, (float) (60.0 / 90.0 * 1.3332) },  // index 6: 1.3332 beats, stored as written
        { 0.0f, false, 0.0, 1.0f },
        { 0.0f, false, 140.0, 0.999001f },        // a later tempo uses the stored rate 0.001
        { 1.0f, false, 0.0, 1.0f - 0.999f },     // the formula's own float, not a rounded 0.001
        { 0.5f, false, 0.0, 0.5005f },
    };

    for (const auto& c : cases)
    {
        EchoEffect echo;
        echo.setTiming (c.v, c.sync);
        if (c.tempo > 0.0)
            echo.setTempo (c.tempo);

        // A few float steps of the value itself, so a short delay is held as closely as a long one.
        EXPECT_NEAR (echo.getDelaySeconds(), c.seconds, 2e-6f * c.seconds) << "v " << c.v << " sync " << c.sync << " tempo " << c.tempo;
    }
}

TEST (EchoEffect, AnImpulseReturnsAtTheSetDelay)
{
    struct Case { double rate; float v; bool sync; double tempo; double seconds; };
    const Case cases[] = {
        { 44100.0, 0.5f, false, 0.0, 0.5005 },
        { 48000.0, 0.9f, false, 0.0, 1.0 - 0.9 * 0.999 },
        { 96000.0, 0.5f, true, 120.0, 0.25 },
        // 8 beats at 40 bpm are 12 s: more than the memory holds, so it wraps to 3.29 s.
        { 44100.0, 0.0f, true, 40.0, (12.0 * 44100.0 - EchoEffect::ringSamples) / 44100.0 },
    };

    for (const auto& c : cases)
    {
        auto echo = makeEcho (c.rate, c.v, c.sync, 0.0f);
        if (c.tempo > 0.0)
            echo->setTempo (c.tempo);

        const double expected = c.seconds * c.rate;
        const int found = impulseReturn (*echo, (int) expected + 2000);

        // The flutter moves the delay by up to 0.8 ms; the filters add a few samples.
        EXPECT_NEAR (found, expected, 0.0008 * c.rate + 8) << c.rate << " Hz, v " << c.v;
    }
}

TEST (EchoEffect, TheFirstSampleTakesTheDelayAndLaterChangesGlide)
{
    auto echo = makeEcho (44100.0, 0.0f, false, 0.0f);  // 1 s
    float l = 0.0f, r = 0.0f;
    echo->processSample (l, r);
    EXPECT_NEAR (echo->getSmoothedDelaySamples(), 44100.0, 0.0008 * 44100.0 + 1.0);

    echo->setTiming (0.5f, false);  // 0.5005 s
    for (int n = 0; n < 44100; ++n)
    {
        l = r = 0.0f;
        echo->processSample (l, r);
    }

    // A one-pole glide at 0.46 Hz leaves exp(-2 pi 0.46) of the distance after a second.
    const double remaining = std::exp (-2.0 * effecttest::pi * 0.46);
    const double expected = 0.5005 * 44100.0 + (44100.0 - 0.5005 * 44100.0) * remaining;
    EXPECT_NEAR (echo->getSmoothedDelaySamples(), expected, 60.0);

    echo->reset();
    echo->processSample (l, r);
    EXPECT_NEAR (echo->getSmoothedDelaySamples(), 0.5005 * 44100.0, 0.0008 * 44100.0 + 1.0);
}

TEST (EchoEffect, FullFeedbackStaysBoundedForAMinuteOfLoudNoise)
{
    constexpr double rate = 48000.0;
    auto echo = makeEcho (rate, 0.85f, false, 1.0f);
    auto mix = restingAt (1.0f, rate);
    auto enable = restingAt (1.0f, rate);

    effecttest::Noise noise (3);
    std::vector<float> left (512), right (512);
    float peak = 0.0f;
    double lastSecondEnergy = 0.0;
    const int blocks = (int) (60.0 * rate / 512.0);

    for (int b = 0; b < blocks; ++b)
    {
        for (size_t i = 0; i < left.size(); ++i)
        {
            left[i] = noise.next (2.0f);
            right[i] = noise.next (2.0f);
        }
        echo->process (left.data(), right.data(), 512, mix, enable);

        for (size_t i = 0; i < left.size(); ++i)
        {
            ASSERT_TRUE (std::isfinite (left[i]) && std::isfinite (right[i])) << "block " << b;
            peak = std::max ({ peak, std::abs (left[i]), std::abs (right[i]) });
            if (b >= blocks - 94)
                lastSecondEnergy += (double) left[i] * left[i];
        }
    }

    EXPECT_LT (peak, 2.0f);
    EXPECT_GT (lastSecondEnergy, 0.0);  // still echoing, not collapsed to silence
}

TEST (EchoEffect, AHostTempoOfAnyValueKeepsTheDelayInsideTheMemory)
{
    const double tempi[] = { std::nan (""), 1.0e-30, -5.0, 0.0, 1.0e9, INFINITY, 5.0, 30000.0 };

    for (double tempo : tempi)
    {
        for (float v : { 0.0f, 1.0f })
        {
            auto echo = makeEcho (192000.0, v, true, 0.5f);
            echo->setTempo (tempo);

            ASSERT_TRUE (std::isfinite (echo->getDelaySeconds())) << tempo;
            EXPECT_GT (echo->getDelaySeconds(), 0.0f) << tempo;
            EXPECT_LE (echo->getTempo(), EchoEffect::maxTempoBpm);
            EXPECT_GE (echo->getTempo(), EchoEffect::minTempoBpm);

            effecttest::Noise noise;
            for (int n = 0; n < 4000; ++n)
            {
                float l = noise.next(), r = noise.next();
                echo->processSample (l, r);
                ASSERT_TRUE (std::isfinite (l)) << tempo;
                ASSERT_GE (echo->getReadPosition(), 0.0) << tempo;
                ASSERT_LT (echo->getReadPosition(), (double) EchoEffect::ringSamples) << tempo;
            }
        }
    }

    // A tempo that is not a number counts as the host default.
    EchoEffect echo;
    echo.setTiming (0.5f, true);
    echo.setTempo (std::nan (""));
    EXPECT_NEAR (echo.getDelaySeconds(), 0.25f, 1e-6f);
}

TEST (EchoEffect, SwitchingOffFadesWhatIsWrittenToSilence)
{
    constexpr double rate = 44100.0;
    auto echo = makeEcho (rate, 0.9f, false, 0.9f);  // about 100 ms, strong feedback

    effecttest::Noise noise;
    for (int n = 0; n < 20000; ++n)
    {
        float l = noise.next(), r = noise.next();
        echo->processSample (l, r);
    }

    // The gate closes over 441 samples; after one delay time only the dither is left.
    echo->setEnabled (false);
    double energy = 0.0;
    for (int n = 0; n < 30000; ++n)
    {
        float l = noise.next(), r = noise.next();
        echo->processSample (l, r);
        if (n > 10000)
            energy = std::max (energy, (double) std::abs (l));
    }
    EXPECT_LT (energy, 1.0e-3);
}

// Every reset empties the memory, not only the first: after a burst and a reset only the
// echo's own dither comes back (a preset load or a new prepare must not replay the old sound).
TEST (EchoEffect, EveryResetEmptiesTheMemory)
{
    auto echo = makeEcho (48000.0, 1.0f, false, 0.6f);

    for (int round = 0; round < 3; ++round)
    {
        for (int n = 0; n < 2000; ++n)
        {
            float l = n < 500 ? 0.8f : 0.0f, r = l;
            echo->processSample (l, r);
        }

        echo->reset();

        float loudest = 0.0f;
        for (int n = 0; n < 4000; ++n)
        {
            float l = 0.0f, r = 0.0f;
            echo->processSample (l, r);
            loudest = std::max ({ loudest, std::abs (l), std::abs (r) });
        }

        EXPECT_LT (loudest, 0.002f) << "after reset " << round;
    }
}

// The level dip (wow) and the delay wobble (flutter) are two signals, not one drawn twice: in
// one echo, and between two echoes made at the same moment (as a host makes instances).
TEST (EchoEffect, WowAndFlutterEachDrawTheirOwnSequence)
{
    constexpr double rate = 44100.0;

    auto oneSecond = [] (const WaveTableLfo& source, bool bipolar)
    {
        WaveTableLfo lfo = source;   // drawn as the echo draws it, leaving the echo as it is
        std::vector<double> x ((size_t) rate);
        for (auto& v : x)
            v = bipolar ? lfo.nextRandomBipolar() : lfo.nextRandomUnipolar();
        return x;
    };

    EchoEffect first, second;
    for (auto* echo : { &first, &second })
        echo->prepare (rate);

    const auto flutter = oneSecond (first.getFlutter(), true);
    const auto wow = oneSecond (first.getWow(), false);
    const auto otherWow = oneSecond (second.getWow(), false);

    EXPECT_LT (std::abs (effecttest::correlation (flutter, wow)), 0.99);
    EXPECT_LT (std::abs (effecttest::correlation (wow, otherWow)), 0.99);
}
