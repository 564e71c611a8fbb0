/*
 * Compares the real-input FFT with slow reference sums in double, over power-of-two sizes from 4
 * up. The forward and inverse directions are first checked separately, since a scale or sign error
 * in one could be undone by the other and slip through the round trip. Spectra are split into real
 * and imaginary arrays of N/2 + 1 bins; the forward transform is unscaled and the inverse divides
 * by N. The last test covers how init treats repeated and invalid sizes.
 */
#include "engine/RealFft.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <vector>

using kestrix::details::OouraFFT;

namespace
{
constexpr double twoPi = 6.283185307179586476925286766559;

// The seed makes a run repeatable with one standard library; uniform_real_distribution may map the
// same generator output differently in another.
std::vector<float> randomSignal (std::size_t n, unsigned seed)
{
    std::mt19937 random (seed);
    std::uniform_real_distribution<float> uniform (-1.0f, 1.0f);
    std::vector<float> x (n);

    for (auto& v : x)
        v = uniform (random);

    return x;
}

/** X[k] = sum x[n] e^(-2 pi i k n / N), k = 0 .. N/2, in double. */
void naiveDft (const std::vector<float>& x, std::vector<double>& re, std::vector<double>& im)
{
    // The cosines and sines for one full turn are tabulated once, because the double loop below
    // takes about N x N / 2 steps.
    const std::size_t n = x.size();
    std::vector<double> c (n), s (n);

    for (std::size_t i = 0; i < n; ++i)
    {
        c[i] = std::cos (twoPi * (double) i / (double) n);
        s[i] = std::sin (twoPi * (double) i / (double) n);
    }

    re.assign (n / 2 + 1, 0.0);
    im.assign (n / 2 + 1, 0.0);

    for (std::size_t k = 0; k <= n / 2; ++k)
    {
        for (std::size_t j = 0; j < n; ++j)
        {
            // The exponential repeats after N steps, so the product can be reduced to a table
            // index without changing the result: for N = 8, k = 3, j = 5 the index is 15 % 8 = 7.
            const std::size_t index = (k * j) % n;
            re[k] += (double) x[j] * c[index];
            im[k] -= (double) x[j] * s[index];
        }
    }
}

struct Transform
{
    explicit Transform (std::size_t n) : re (n / 2 + 1), im (n / 2 + 1), out (n)
    {
        // The ASSERT macros return from the function they stand in and so cannot be used in a
        // constructor; a failed init is recorded here and the test runs on.
        EXPECT_TRUE (fft.init (n));
    }

    OouraFFT fft;
    std::vector<float> re, im, out;
};
} // namespace

TEST (RealFft, MatchesTheDirectTransformForEverySizeUpTo4096)
{
    for (std::size_t n = 4; n <= 4096; n *= 2)
    {
        SCOPED_TRACE ("N = " + std::to_string (n));
        const auto x = randomSignal (n, (unsigned) n);
        Transform t (n);
        t.fft.fft (x.data(), t.re.data(), t.im.data());

        std::vector<double> re, im;
        naiveDft (x, re, im);

        // Rounding grows with the bins' size, about sqrt (N / 3) for this signal.
        const double tolerance = 2e-6 * std::sqrt ((double) n) + 1e-6;
        double worst = 0.0;

        for (std::size_t k = 0; k <= n / 2; ++k)
            worst = std::max ({ worst, std::abs (t.re[k] - re[k]), std::abs (t.im[k] - im[k]) });

        EXPECT_LT (worst, tolerance);
        // For real input the first and last bins are sums of real terms, so their imaginary parts
        // must be exactly zero, not merely small.
        EXPECT_EQ (t.im[0], 0.0f);
        EXPECT_EQ (t.im[n / 2], 0.0f);
    }
}

TEST (RealFft, InverseMatchesTheDirectInverseAndIgnoresTheOuterImaginaryParts)
{
    for (std::size_t n : { 4u, 8u, 32u, 256u, 2048u })
    {
        SCOPED_TRACE ("N = " + std::to_string (n));
        const std::size_t bins = n / 2 + 1;
        auto re = randomSignal (bins, 7u + (unsigned) n);
        auto im = randomSignal (bins, 11u + (unsigned) n);
        // Large enough to show if they leaked in: even at N = 2048, 45 / N is about 0.02, far
        // above the tolerance of 2e-6.
        im[0] = 123.0f;   // ignored by the inverse
        im[n / 2] = -45.0f;

        Transform t (n);
        t.fft.ifft (t.out.data(), re.data(), im.data());

        for (std::size_t j = 0; j < n; ++j)
        {
            // x[j] = (1/N) (X0 + X[N/2] (-1)^j + 2 sum_{0<k<N/2} Re (X[k] e^(+2 pi i k j / N)))
            double sum = re[0] + re[n / 2] * ((j & 1) ? -1.0 : 1.0);

            for (std::size_t k = 1; k < n / 2; ++k)
            {
                const double a = twoPi * (double) ((k * j) % n) / (double) n;
                // The bins above N/2 are the conjugates of those below it, so each inner bin
                // counts twice and only the real part of the product remains.
                sum += 2.0 * (re[k] * std::cos (a) - im[k] * std::sin (a));
            }

            EXPECT_NEAR (t.out[j], sum / (double) n, 2e-6) << "sample " << j;
        }
    }
}

TEST (RealFft, RoundTripReturnsTheInputUpTo131072)
{
    for (std::size_t n = 4; n <= (1u << 17); n *= 2)
    {
        SCOPED_TRACE ("N = " + std::to_string (n));
        const auto x = randomSignal (n, 99u + (unsigned) n);
        Transform t (n);
        t.fft.fft (x.data(), t.re.data(), t.im.data());
        t.fft.ifft (t.out.data(), t.re.data(), t.im.data());

        double worst = 0.0;

        for (std::size_t j = 0; j < n; ++j)
            worst = std::max (worst, (double) std::abs (t.out[j] - x[j]));

        // One fixed limit serves all sizes, because the inverse's division by N brings the samples
        // back to the input's range.
        EXPECT_LT (worst, 2e-6);
    }
}

TEST (RealFft, KnownSignalsGiveTheirSpectra)
{
    constexpr std::size_t n = 64;
    const float big = (float) n;

    // The members are plain function pointers, which accept lambdas without captures, so the size
    // is handed to expectedRe as an argument.
    struct Case
    {
        const char* name;
        float (*sample) (std::size_t);
        float (*expectedRe) (std::size_t k, float n);
    };

    const Case cases[] = {
        { "unit impulse", [] (std::size_t j) { return j == 0 ? 1.0f : 0.0f; }, [] (std::size_t, float) { return 1.0f; } },
        { "constant", [] (std::size_t) { return 1.0f; }, [] (std::size_t k, float m) { return k == 0 ? m : 0.0f; } },
        { "alternating", [] (std::size_t j) { return (j & 1) ? -1.0f : 1.0f; },
          [] (std::size_t k, float m) { return k == (std::size_t) m / 2 ? m : 0.0f; } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        std::vector<float> x (n);

        for (std::size_t j = 0; j < n; ++j)
            x[j] = c.sample (j);

        Transform t (n);
        t.fft.fft (x.data(), t.re.data(), t.im.data());

        for (std::size_t k = 0; k <= n / 2; ++k)
        {
            EXPECT_NEAR (t.re[k], c.expectedRe (k, big), 1e-5) << "bin " << k;
            EXPECT_NEAR (t.im[k], 0.0f, 1e-5) << "bin " << k;
        }
    }
}

TEST (RealFft, InitKeepsItsTablesForTheSameSizeAndRefusesInvalidSizes)
{
    OouraFFT fft;
    ASSERT_TRUE (fft.init (512));
    const double* tables = fft.getTwiddleTable();
    EXPECT_TRUE (fft.init (512));
    EXPECT_EQ (fft.getTwiddleTable(), tables);

    // The values 0 to 3 lie below the smallest size used here, 4, and the others are not powers of
    // two. A refusal must leave the earlier 512-point setup as it was.
    for (std::size_t bad : { 0u, 1u, 2u, 3u, 6u, 100u, 513u })
    {
        EXPECT_FALSE (fft.init (bad)) << bad;
        EXPECT_EQ (fft.getSize(), 512u);
    }

    // Still a working 512-point transform.
    const auto x = randomSignal (512, 5);
    std::vector<float> re (257), im (257), out (512);
    fft.fft (x.data(), re.data(), im.data());
    fft.ifft (out.data(), re.data(), im.data());

    for (std::size_t j = 0; j < 512; ++j)
        EXPECT_NEAR (out[j], x[j], 2e-6);
}
