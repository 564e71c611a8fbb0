#pragma once

#include <cmath>
#include <complex>
#include <cstdint>
#include <functional>
#include <vector>

// Small signal helpers shared by the effect tests.
namespace effecttest
{
constexpr double pi = 3.14159265358979323846;

// Complex amplitude of frequency hz in a processed sine: the filter runs settleSamples first,
// then the response is correlated over measureSamples.
inline std::complex<double> sineResponse (const std::function<float (float)>& process, double hz, double sampleRate,
                                          int settleSamples = 20000, int measureSamples = 44100)
{
    const double w = 2.0 * pi * hz / sampleRate;
    std::complex<double> sum;

    for (int n = 0; n < settleSamples + measureSamples; ++n)
    {
        const float y = process ((float) std::sin (w * n));
        if (n >= settleSamples)
            sum += (double) y * std::polar (1.0, -w * n);
    }

    // y = |H| sin (wn + phi) correlates to |H| / (2j) e^{j phi}
    return sum * std::complex<double> (0.0, 2.0) / (double) measureSamples;
}

// Pearson correlation of two equally long signals.
inline double correlation (const std::vector<double>& a, const std::vector<double>& b)
{
    double ma = 0.0, mb = 0.0;
    for (size_t i = 0; i < a.size(); ++i)
    {
        ma += a[i];
        mb += b[i];
    }
    ma /= (double) a.size();
    mb /= (double) b.size();
    double ab = 0.0, aa = 0.0, bb = 0.0;
    for (size_t i = 0; i < a.size(); ++i)
    {
        ab += (a[i] - ma) * (b[i] - mb);
        aa += (a[i] - ma) * (a[i] - ma);
        bb += (b[i] - mb) * (b[i] - mb);
    }
    return ab / std::sqrt (aa * bb);
}

// Deterministic white noise in -amplitude..amplitude.
class Noise
{
public:
    explicit Noise (std::uint32_t seed = 12345u) : state (seed) {}

    float next (float amplitude = 1.0f)
    {
        state = state * 1664525u + 1013904223u;
        return amplitude * ((float) (state >> 8) / 8388608.0f - 1.0f);
    }

private:
    std::uint32_t state;
};

// n samples of that noise.
inline std::vector<float> noiseVector (std::size_t n, std::uint32_t seed, float amplitude = 1.0f)
{
    Noise source (seed);
    std::vector<float> x (n);

    for (auto& v : x)
        v = source.next (amplitude);

    return x;
}

inline double rms (const std::vector<float>& x, size_t from = 0)
{
    double sum = 0.0;
    for (size_t i = from; i < x.size(); ++i)
        sum += (double) x[i] * x[i];
    return std::sqrt (sum / (double) std::max<size_t> (1, x.size() - from));
}
} // namespace effecttest
