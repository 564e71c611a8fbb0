#include "engine/IirFilter.h"
#include "engine/LinearRampSmoother.h"
#include "engine/MultiChannelLfo.h"
#include "engine/ParameterSmoother.h"
#include "engine/PinkNoise.h"
#include "engine/StateVariableFilter.h"

#include <gtest/gtest.h>
#include <juce_dsp/juce_dsp.h>

#include <cmath>
#include <complex>
#include <limits>
#include <thread>
#include <vector>

namespace
{
constexpr double pi = 3.14159265358979323846;

// |H(e^jw)| of a filter from its coefficients.
double magnitude (const IirFilter& f, double hz, double rate)
{
    const std::complex<double> z1 = std::polar (1.0, -2.0 * pi * hz / rate);
    std::complex<double> num = 0.0, den = 0.0, zk = 1.0;
    for (int i = 0; i <= f.getOrder(); ++i)
    {
        num += (double) f.getB (i) * zk;
        den += (double) f.getA (i) * zk;
        zk *= z1;
    }
    return std::abs (num / den);
}

double measuredGain (StateVariableFilter& svf, double hz, double rate)
{
    svf.reset();
    double inPower = 0.0, outPower = 0.0;
    for (int n = 0; n < 48000; ++n)
    {
        const float x = (float) std::sin (2.0 * pi * hz * n / rate);
        const float y = svf.processSample (0, x);
        if (n >= 8000)
        {
            inPower += (double) x * x;
            outPower += (double) y * y;
        }
    }
    return std::sqrt (outPower / inPower);
}
} // namespace

TEST (ParameterSmoother, RampsLinearlyAndLandsExactlyOnTarget)
{
    ParameterSmoother s;
    EXPECT_EQ (s.getCurrentValue(), 0.01f);
    EXPECT_EQ (s.getTargetValue(), 0.01f);
    EXPECT_EQ (s.getSteps(), 441);
    EXPECT_FALSE (s.isSmoothing());

    s.reset (44100.0, 0.01);
    s.setTargetValue (0.7f);
    EXPECT_TRUE (s.isSmoothing());

    const float step = (0.7f - 0.01f) / 441.0f;
    float v = 0.0f;
    for (int i = 1; i <= 441; ++i)
    {
        v = s.getNextValue();
        if (i < 441)
        {
            ASSERT_NEAR (v, 0.01f + step * (float) i, 1.0e-5f) << i;
        }
    }
    EXPECT_EQ (v, 0.7f);
    EXPECT_FALSE (s.isSmoothing());
    EXPECT_EQ (s.getNextValue(), 0.7f);   // resting: the target, nothing changes
    EXPECT_EQ (s.getCountdown(), 0);
}

TEST (ParameterSmoother, RetargetRulesAndResets)
{
    // Retargeting to the present target does not restart the ramp.
    ParameterSmoother s;
    s.setTargetValue (1.0f);
    for (int i = 0; i < 100; ++i)
        s.getNextValue();
    s.setTargetValue (1.0f);
    EXPECT_EQ (s.getCountdown(), 341);

    // A reset ends a running ramp at once and retunes its length.
    s.reset (48000.0, 0.01);
    EXPECT_EQ (s.getCurrentValue(), 1.0f);
    EXPECT_FALSE (s.isSmoothing());
    EXPECT_EQ (s.getSteps(), 480);
    EXPECT_EQ (s.getSampleRate(), 48000.0);

    // Zero seconds: every retarget jumps.
    s.reset (44100.0, 0.0);
    s.setTargetValue (0.25f);
    EXPECT_EQ (s.getCurrentValue(), 0.25f);
    EXPECT_EQ (s.getNextValue(), 0.25f);

    // A non-finite target always retargets and a later finite one brings the value back.
    s.reset (44100.0, 0.001);
    s.setTargetValue (std::numeric_limits<float>::quiet_NaN());
    s.setTargetValue (std::numeric_limits<float>::quiet_NaN());
    EXPECT_EQ (s.getCountdown(), 44);
    s.setTargetValue (0.5f);
    float v = 0.0f;
    for (int i = 0; i < 44; ++i)
        v = s.getNextValue();
    EXPECT_EQ (v, 0.5f);

    // Jumps where an owner sets its starting value.
    s.setCurrentAndTargetValue (3.0f);
    EXPECT_FALSE (s.isSmoothing());
    EXPECT_EQ (s.getNextValue(), 3.0f);
}

TEST (ParameterSmoother, RetargetFromAnotherThreadStaysNearTheRampAndSettles)
{
    // One thread retargets between 0 and 1 as fast as it can while this one steps. A retarget
    // that meets a step may bend that ramp, but no value is ever torn or lost, and once the
    // retargets stop the next ramp lands exactly.
    ParameterSmoother s;
    s.reset (44100.0, 0.001);
    std::atomic<bool> stop { false };
    std::thread setter ([&] {
        for (int i = 0; ! stop.load(); ++i)
            s.setTargetValue ((i & 1) ? 1.0f : 0.0f);
    });

    float lowest = 0.0f, highest = 1.0f;
    bool allFinite = true;
    for (int i = 0; i < 2000000; ++i)
    {
        const float v = s.getNextValue();
        allFinite = allFinite && std::isfinite (v);
        lowest = std::min (lowest, v);
        highest = std::max (highest, v);
    }
    stop = true;
    setter.join();

    EXPECT_TRUE (allFinite);
    EXPECT_GT (lowest, -10.0f);
    EXPECT_LT (highest, 11.0f);

    s.setTargetValue (0.5f);
    float v = 0.0f;
    for (int i = 0; i < 44; ++i)
        v = s.getNextValue();
    EXPECT_EQ (v, 0.5f);
}

TEST (LinearRampSmoother, ChannelsRampTogetherAndNewChannelsTakeTheTarget)
{
    LinearRampSmoother r;
    r.setTargetValue (2.0f);   // no ramp yet: jumps
    r.reset (1000.0, 0.01, 3);
    EXPECT_EQ (r.getNumChannels(), 3);
    EXPECT_EQ (r.getRampSamples(), 10);
    for (int ch = 0; ch < 3; ++ch)
        EXPECT_EQ (r.getNextValue (ch), 2.0f);

    r.setTargetValue (3.0f);
    for (int i = 0; i < 10; ++i)
        r.getNextValue (0);
    EXPECT_NEAR (r.getNextValue (0), 3.0f, 1.0e-6f);
    EXPECT_TRUE (r.isSmoothing (1));
    EXPECT_NEAR (r.getNextValue (1), 2.1f, 1.0e-6f);
}

TEST (MultiChannelLfo, WavesAtTheQuarterPoints)
{
    // Values at phase 0, pi/2, pi, 3pi/2 for each wave.
    struct Case
    {
        int wave;
        float values[4];
    };
    const Case cases[] = {
        { MultiChannelLfo::invertedCosine, { -1.0f, 0.0f, 1.0f, 0.0f } },
        { MultiChannelLfo::triangle, { -1.0f, 0.0f, 1.0f, 0.0f } },
        { MultiChannelLfo::saw, { -1.0f, -0.5f, 0.0f, 0.5f } },
        { MultiChannelLfo::square, { 1.0f, 1.0f, -1.0f, -1.0f } },
    };

    for (const Case& c : cases)
    {
        MultiChannelLfo lfo;
        lfo.prepare (4.0, 2);   // 1 Hz at 4 Hz: quarter-cycle steps
        lfo.wave = c.wave;
        lfo.reset (0.0);
        for (int q = 0; q < 4; ++q)
        {
            EXPECT_NEAR (lfo.processSample (0), c.values[q], 1.0e-5f) << "wave " << c.wave << " quarter " << q;
            EXPECT_NEAR (lfo.processSample (1), c.values[q], 1.0e-5f) << "second channel";
        }
    }
}

TEST (MultiChannelLfo, SkewAndPhasesPerChannel)
{
    MultiChannelLfo lfo;
    lfo.prepare (1000.0, 2);
    lfo.wave = MultiChannelLfo::square;
    lfo.skew = 0.25f;
    lfo.reset (0.0);

    int high = 0;
    for (int n = 0; n < 1000; ++n)
        high += lfo.processSample (0) > 0.0f ? 1 : 0;
    EXPECT_NEAR (high, 250, 2);   // a quarter of each cycle on the first half of the wave

    // Channels keep their own phases; reset limits the phase to 0..2pi.
    lfo.skew = 0.5f;
    lfo.reset (100.0);
    EXPECT_NEAR (lfo.getPhase (0), 2.0 * pi, 1.0e-9);
    lfo.reset (-1.0);
    lfo.setPhase (1, pi);
    EXPECT_EQ (lfo.processSample (0), 1.0f);
    EXPECT_EQ (lfo.processSample (1), -1.0f);

    // Growing the channel count rebuilds the ramps for every channel.
    lfo.prepare (1000.0, 4);
    EXPECT_EQ (lfo.getNumChannels(), 4);
    EXPECT_EQ (std::abs (lfo.processSample (3)), 1.0f);
    EXPECT_EQ (lfo.processSample (7), 0.0f);   // no such channel
}

TEST (PinkNoise, BoundedAndFallsAtThreeDecibelsPerOctave)
{
    PinkNoise noise;
    constexpr int order = 13, n = 1 << order, frames = 64;
    juce::dsp::FFT fft (order);
    std::vector<double> power ((size_t) n / 2, 0.0);
    std::vector<float> data ((size_t) n * 2);

    for (int f = 0; f < frames; ++f)
    {
        for (int i = 0; i < n; ++i)
        {
            const float v = noise.nextSample();
            ASSERT_LE (std::abs (v), 16.0f * 0.0866f);
            const double w = 0.5 - 0.5 * std::cos (2.0 * pi * i / n);
            data[(size_t) i] = (float) (v * w);
        }
        std::fill (data.begin() + n, data.end(), 0.0f);
        fft.performFrequencyOnlyForwardTransform (data.data());
        for (int i = 0; i < n / 2; ++i)
            power[(size_t) i] += (double) data[(size_t) i] * data[(size_t) i];
    }

    // Octave bands from n/512 to n/4 bins: power per bin drops 3 dB each octave.
    auto bandDensity = [&] (int lo) {
        double s = 0.0;
        for (int b = lo; b < 2 * lo; ++b)
            s += power[(size_t) b];
        return 10.0 * std::log10 (s / lo);
    };
    const int first = n / 512;
    const double slope = (bandDensity (n / 8) - bandDensity (first)) / std::log2 ((double) (n / 8) / first);
    EXPECT_NEAR (slope, -3.0, 0.6);

    // The wrap after 2^32 samples redraws every row; the output carries on within bounds.
    noise.setCounter (0xFFFFFFFFu);
    for (int i = 0; i < 1000; ++i)
        ASSERT_LE (std::abs (noise.nextSample()), 16.0f * 0.0866f);
}

TEST (PinkNoise, EachCountRenewsTheRowOfItsTrailingZeros)
{
    // Sample k renews the row given by the trailing zeros of k + 1 (at most 15): row 0 every
    // second sample, the slowest row every 2^15 samples. All sixteen rows take part.
    struct Case
    {
        std::uint32_t counter;
        int row;
    };
    const Case cases[] = {
        { 0u, 0 },      { 1u, 1 },      { 2u, 0 },       { 3u, 2 },           { 7u, 3 },
        { 0x3FFFu, 14 }, { 0x7FFFu, 15 }, { 0xFFFFu, 15 }, { 0x7FFFFFFFu, 15 }, { 0xFFFFFFFEu, 0 },
    };

    PinkNoise noise;
    noise.setCounter (0xFFFFFFFFu);   // the wrap draws every row afresh
    noise.nextSample();
    for (int r = 0; r < PinkNoise::rowCount; ++r)
        EXPECT_NE (noise.getRow (r), 0.0f) << "row " << r;

    for (const Case& c : cases)
    {
        float before[PinkNoise::rowCount];
        for (int r = 0; r < PinkNoise::rowCount; ++r)
            before[r] = noise.getRow (r);

        noise.setCounter (c.counter);
        noise.nextSample();

        for (int r = 0; r < PinkNoise::rowCount; ++r)
        {
            if (r == c.row)
                EXPECT_NE (noise.getRow (r), before[r]) << "count " << c.counter << " should renew row " << r;
            else
                EXPECT_EQ (noise.getRow (r), before[r]) << "count " << c.counter << " renewed row " << r;
        }
    }
}

TEST (IirFilter, DesignsHaveTheirShapes)
{
    // Magnitude at DC, at the design frequency and near Nyquist for each type (fs 48 kHz, 1 kHz,
    // q 0.7071, gain 4).
    struct Case
    {
        int type;
        double dc, atFrequency, nearNyquist;
    };
    const double rootHalf = std::sqrt (0.5);
    const Case cases[] = {
        { IirFilter::lowPass1, 1.0, rootHalf, 0.0 },
        { IirFilter::highPass1, 0.0, rootHalf, 1.0 },
        { IirFilter::allPass1, 1.0, 1.0, 1.0 },
        { IirFilter::lowPass2, 1.0, rootHalf, 0.0 },
        { IirFilter::bandPass2, 0.0, 1.0, 0.0 },
        { IirFilter::highPass2, 0.0, rootHalf, 1.0 },
        { IirFilter::allPass2, 1.0, 1.0, 1.0 },
        { IirFilter::notch2, 1.0, 0.0, 1.0 },
        { IirFilter::peak, 1.0, 4.0, 1.0 },
        { IirFilter::lowShelf, 4.0, 2.0, 1.0 },
        { IirFilter::highShelf, 1.0, 2.0, 4.0 },
        { IirFilter::highShelfUnitPass, 0.5, 1.0, 2.0 },
    };

    for (const Case& c : cases)
    {
        IirFilter f;
        f.setType (c.type);
        f.setFrequency (1000.0f);
        f.setQ (0.70710677f);
        f.setGain (4.0f);
        f.prepare (48000.0, 1);
        EXPECT_NEAR (magnitude (f, 0.0, 48000.0), c.dc, 0.02) << "type " << c.type;
        EXPECT_NEAR (magnitude (f, 1000.0, 48000.0), c.atFrequency, 0.03) << "type " << c.type;
        EXPECT_NEAR (magnitude (f, 23900.0, 48000.0), c.nearNyquist, 0.03) << "type " << c.type;
    }
}

TEST (IirFilter, LowShelfCoefficientsAndRunning)
{
    IirFilter f;
    EXPECT_EQ (f.processSample (0, 1.0f), 0.0f);   // never prepared: silence

    f.setType (IirFilter::lowShelf);
    f.setFrequency (200.0f);
    f.setQ (0.5f);
    f.setGain (0.25f);
    f.prepare (44100.0, 2);

    const double A = 0.5, w = 2.0 * pi * 200.0 / 44100.0, c = std::cos (w), s = std::sin (w);
    const double beta = std::sqrt (A) * s / 0.5;
    const double a0 = (A + 1) + (A - 1) * c + beta;
    EXPECT_NEAR (f.getB (0), A * ((A + 1) - (A - 1) * c + beta) / a0, 1.0e-6);
    EXPECT_NEAR (f.getB (1), 2 * A * ((A - 1) - (A + 1) * c) / a0, 1.0e-6);
    EXPECT_NEAR (f.getA (1), -2 * ((A - 1) + (A + 1) * c) / a0, 1.0e-6);
    EXPECT_NEAR (f.getA (2), ((A + 1) + (A - 1) * c - beta) / a0, 1.0e-6);

    // A step settles at the shelf gain; channels keep separate states.
    float y = 0.0f;
    for (int i = 0; i < 20000; ++i)
        y = f.processSample (0, 1.0f);
    EXPECT_NEAR (y, 0.25f, 1.0e-3f);
    EXPECT_EQ (f.processSample (1, 0.0f), 0.0f);

    // A redesign follows a setter at the next sample.
    f.setGain (1.0f);
    EXPECT_NEAR (f.processSample (0, 1.0f), 1.0f, 0.8f);
    for (int i = 0; i < 20000; ++i)
        y = f.processSample (0, 1.0f);
    EXPECT_NEAR (y, 1.0f, 1.0e-3f);

    // Given coefficients are normalised by a0.
    const float b[] = { 2.0f, 0.0f, 0.0f }, a[] = { 2.0f, 0.0f, 0.0f };
    f.setCoefficients (b, a, 2);
    f.reset();
    EXPECT_EQ (f.processSample (0, 0.5f), 0.5f);
}

TEST (IirFilter, DesignsAboveNyquistStayStable)
{
    // A low host rate can ask for a cutoff above its Nyquist frequency.
    for (int type : { (int) IirFilter::lowPass1, (int) IirFilter::lowPass2, (int) IirFilter::lowShelf, (int) IirFilter::highShelf })
    {
        IirFilter f;
        f.setType (type);
        f.setFrequency (15000.0f);
        f.setGain (2.0f);
        f.prepare (22050.0, 1);
        float peak = 0.0f;
        for (int n = 0; n < 20000; ++n)
        {
            const float y = f.processSample (0, (n & 1) ? 1.0f : -1.0f);
            ASSERT_TRUE (std::isfinite (y)) << type;
            peak = std::max (peak, std::abs (y));
        }
        EXPECT_LT (peak, 10.0f) << type;
    }
}

TEST (StateVariableFilter, OutputsAndTheirSums)
{
    StateVariableFilter svf;
    svf.setCutoff (1000.0f);
    svf.prepare (48000.0, 2);

    struct Case
    {
        int type;
        double hz, expected, tolerance;
    };
    const Case cases[] = {
        { StateVariableFilter::lowPass, 50.0, 1.0, 0.01 },
        { StateVariableFilter::lowPass, 1000.0, std::sqrt (0.5), 0.01 },
        { StateVariableFilter::highPass, 15000.0, 1.0, 0.02 },
        { StateVariableFilter::highPass, 1000.0, std::sqrt (0.5), 0.01 },
        { StateVariableFilter::unitBandPass, 1000.0, 1.0, 0.01 },
        { StateVariableFilter::allFlat, 3000.0, 1.0, 0.001 },
        { StateVariableFilter::notch, 1000.0, 0.0, 0.01 },
        { StateVariableFilter::notch, 100.0, 1.0, 0.02 },
    };

    for (const Case& c : cases)
    {
        svf.setType (c.type);
        EXPECT_NEAR (measuredGain (svf, c.hz, 48000.0), c.expected, c.tolerance) << "type " << c.type << " at " << c.hz;
    }

    // The flat sum gives back its input sample for sample.
    svf.setType (StateVariableFilter::allFlat);
    svf.reset();
    for (int n = 0; n < 1000; ++n)
    {
        const float x = (float) std::sin (0.37 * n) + (n == 10 ? 5.0f : 0.0f);
        ASSERT_NEAR (svf.processSample (1, x), x, 1.0e-4f);
    }
}
