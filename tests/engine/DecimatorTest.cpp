#include "engine/PolyphaseDecimator.h"

#include <gtest/gtest.h>

#include <cmath>
#include <thread>
#include <vector>

namespace
{
constexpr double pi = 3.14159265358979323846;

// Runs a whole signal through the decimator call by call.
std::vector<float> decimate (PolyphaseDecimator& d, const std::vector<float>& in)
{
    const size_t perCall = 16u * d.getFactor();
    std::vector<float> out (in.size() / d.getFactor());
    for (size_t c = 0; c + perCall <= in.size(); c += perCall)
        d.process (in.data() + c, out.data() + c / d.getFactor());
    return out;
}

// Steady-state gain of a sine at `cycles` per host-rate sample, fed at the oversampled rate.
double sineGainDb (unsigned factor, double cyclesPerHostSample)
{
    PolyphaseDecimator d;
    d.setFactor (factor);
    const size_t n = 16u * factor * 400u;
    std::vector<float> in (n);
    for (size_t k = 0; k < n; ++k)
        in[k] = (float) std::sin (2.0 * pi * cyclesPerHostSample * (double) k / factor);

    const std::vector<float> out = decimate (d, in);
    double s = 0.0;
    const size_t from = 200, to = out.size();
    for (size_t m = from; m < to; ++m)
        s += (double) out[m] * out[m];
    const double outRms = std::sqrt (s / (double) (to - from));
    return 20.0 * std::log10 (outRms / std::sqrt (0.5));
}
} // namespace

TEST (PolyphaseDecimator, FactorIsTheNextPowerOfTwoUpTo32)
{
    const unsigned cases[][2] = { { 0, 1 }, { 1, 1 }, { 2, 2 }, { 3, 4 }, { 4, 4 }, { 5, 8 }, { 8, 8 }, { 9, 16 },
                                  { 17, 32 }, { 32, 32 }, { 100, 32 } };
    PolyphaseDecimator d;
    for (const auto& c : cases)
    {
        d.setFactor (c[0]);
        EXPECT_EQ (d.getFactor(), c[1]) << c[0];
    }
}

TEST (PolyphaseDecimator, ResponseFollowsTheWindowedSinc)
{
    // The pass band ends at 0.9 of the host Nyquist frequency: nearly flat at 0.40 fs, half
    // amplitude at the cutoff 0.45 fs, and what would fold back from 0.55 fs is gone.
    struct Case
    {
        double cycles;
        double expectedDb, toleranceDb;
    };
    const Case cases[] = { { 0.05, 0.0, 0.01 }, { 0.40, -0.6, 0.15 }, { 0.45, -6.0, 0.2 }, { 0.55, -60.0, 1.0 } };

    for (unsigned factor : { 2u, 4u, 8u })
    {
        for (const Case& c : cases)
            EXPECT_NEAR (sineGainDb (factor, c.cycles), c.expectedDb, c.toleranceDb) << "factor " << factor << " at " << c.cycles;

        EXPECT_LT (sineGainDb (factor, 0.75), -85.0) << "factor " << factor;
    }
}

TEST (PolyphaseDecimator, CallByCallEqualsTheDirectSum)
{
    // Output m = (1/F) sum over all inputs of x[k] h(m - 13.5 - k/F): the carried partial sums
    // must make a long signal in 16-sample calls equal one pass of the whole convolution.
    for (unsigned factor : { 2u, 4u, 8u })
    {
        PolyphaseDecimator d;
        d.setFactor (factor);
        const size_t n = 16u * factor * 12u;
        std::vector<float> in (n);
        unsigned seed = 12345u;
        for (float& v : in)
        {
            seed = seed * 1664525u + 1013904223u;
            v = (float) (seed >> 8) / 8388608.0f - 1.0f;
        }

        const std::vector<float> out = decimate (d, in);
        const unsigned phaseStep = 32u / factor;

        for (size_t m = 0; m < out.size(); ++m)
        {
            double expected = 0.0;
            for (size_t k = 0; k < n; ++k)
            {
                const long first = (long) (k / factor);
                const long j = (long) m - first;
                if (j < 0 || j >= PolyphaseDecimator::taps)
                    continue;
                expected += (double) in[k] * PolyphaseDecimator::tableEntry ((int) ((k % factor) * phaseStep), (int) j);
            }
            expected /= factor;
            ASSERT_NEAR (out[m], expected, 2.0e-5) << "factor " << factor << " output " << m;
        }
    }
}

TEST (PolyphaseDecimator, ConstantSettlesToUnityAndImpulseSitsAt13AndAHalf)
{
    for (unsigned factor : { 2u, 4u, 8u, 16u, 32u })
    {
        PolyphaseDecimator d;
        d.setFactor (factor);
        const std::vector<float> out = decimate (d, std::vector<float> (16u * factor * 4u, 1.0f));
        for (size_t m = 30; m < out.size(); ++m)
            EXPECT_NEAR (out[m], 1.0f, 2.0e-3) << "factor " << factor;
    }

    // A unit impulse at the start of a call peaks half way between outputs 13 and 14.
    PolyphaseDecimator d;
    d.setFactor (4);
    std::vector<float> in (16 * 4 * 3, 0.0f);
    in[0] = 1.0f;
    const std::vector<float> out = decimate (d, in);
    EXPECT_FLOAT_EQ (out[13], out[14]);
    for (size_t m = 0; m < out.size(); ++m)
    {
        if (m != 13 && m != 14)
        {
            EXPECT_LT (out[m], out[13]) << m;
        }
    }
}

TEST (PolyphaseDecimator, SetFactorForgetsThePreviousSignal)
{
    std::vector<float> loud (16 * 8, 10.0f);
    std::vector<float> impulse (16 * 4, 0.0f);
    impulse[5] = 1.0f;

    PolyphaseDecimator used;
    used.setFactor (8);
    float scratch[16];
    used.process (loud.data(), scratch);
    used.setFactor (4);

    PolyphaseDecimator fresh;
    fresh.setFactor (4);

    float a[16], b[16];
    used.process (impulse.data(), a);
    fresh.process (impulse.data(), b);
    for (int m = 0; m < 16; ++m)
        EXPECT_EQ (a[m], b[m]) << m;
}

TEST (PolyphaseDecimator, TableIsBuiltOnceWhileOthersProcess)
{
    // Engines on other threads construct (and so ask for the table) while this one runs; the
    // output must not change under them.
    PolyphaseDecimator reference;
    reference.setFactor (4);
    std::vector<float> in (64);
    for (size_t k = 0; k < in.size(); ++k)
        in[k] = (float) std::sin (0.1 * (double) k);
    float expected[16];
    reference.process (in.data(), expected);

    std::vector<std::thread> builders;
    for (int t = 0; t < 4; ++t)
        builders.emplace_back ([] {
            for (int i = 0; i < 200; ++i)
            {
                PolyphaseDecimator other;
                PolyphaseDecimator::buildTable (0.5f);   // a later cutoff never replaces the table
                other.setFactor (2);
            }
        });

    for (int i = 0; i < 2000; ++i)
    {
        PolyphaseDecimator d;
        d.setFactor (4);
        float out[16];
        d.process (in.data(), out);
        for (int m = 0; m < 16; ++m)
            ASSERT_EQ (out[m], expected[m]);
    }

    for (std::thread& t : builders)
        t.join();
}
