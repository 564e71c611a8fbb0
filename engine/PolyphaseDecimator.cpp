#include "engine/PolyphaseDecimator.h"

#include <cmath>
#include <cstring>
#include <mutex>

namespace
{
constexpr int P = PolyphaseDecimator::phases;
constexpr int L = PolyphaseDecimator::lanes;

// Four copies of the 32 x 32 phase block, copy s shifted s lanes up, so an input whose first
// output is not a multiple of four still lands on aligned four-wide groups.
struct DecimatorTable
{
    alignas (16) float shifted[4][P][L];
};

DecimatorTable table;
std::once_flag tableBuilt;

void fillTable (float cutoff) noexcept
{
    constexpr double pi = 3.14159265358979323846;
    const double c = cutoff;

    std::memset (&table, 0, sizeof (table));

    for (int i = 0; i < P; ++i)
    {
        for (int j = 0; j < PolyphaseDecimator::taps; ++j)
        {
            const double tau = j - 13.5 - i / 32.0;
            const double theta = 2.0 * pi * (tau + 15.0) / 30.0;
            const double window = 0.3839061756645 - 0.4896540480355 * std::cos (theta)
                                  + 0.118186103398 * std::cos (2.0 * theta) - 0.0082536729025 * std::cos (3.0 * theta);
            const double x = pi * c * tau;
            const double sinc = x == 0.0 ? 1.0 : std::sin (x) / x;
            const float entry = (float) (window * sinc * c);

            for (int s = 0; s < 4; ++s)
                table.shifted[s][i][j + s] = entry;
        }
    }
}
} // namespace

void PolyphaseDecimator::buildTable (float cutoff) noexcept
{
    std::call_once (tableBuilt, [cutoff] { fillTable (cutoff); });
}

float PolyphaseDecimator::tableEntry (int phase, int tap) noexcept
{
    buildTable();
    return table.shifted[0][phase & 31][tap & 31];
}

PolyphaseDecimator::PolyphaseDecimator() noexcept
{
    buildTable();
}

void PolyphaseDecimator::setFactor (unsigned f) noexcept
{
    const unsigned limited = f < 32u ? f : 32u;
    unsigned power = 1;
    while (power < limited)
        power <<= 1;

    factor = power;
    phaseStep = 32u / factor;
    for (float& g : gain)
        g = 1.0f / (float) factor;
    std::memset (history, 0, sizeof (history));
}

void PolyphaseDecimator::process (const float* in, float* out) noexcept
{
    // Outputs 0..15 complete in this call; 16..47 carry partial sums into the next one.
    alignas (16) float sums[48];
    std::memcpy (sums, history, sizeof (history));
    std::memset (sums + 32, 0, 16 * sizeof (float));

    const unsigned inputs = (unsigned) outputBlock * factor;
    const unsigned shift = factor == 1 ? 0u : (unsigned) __builtin_ctz (factor);

    for (unsigned k = 0; k < inputs; ++k)
    {
        const unsigned first = k >> shift;
        const unsigned phase = (k & (factor - 1)) * phaseStep;
        const float* __restrict coefficients = table.shifted[first & 3u][phase];
        float* __restrict target = sums + (first & ~3u);
        const float x = in[k];

        // Eight aligned four-wide groups: the shifted copy puts this input's first tap in lane
        // first & 3 of the group that starts at first & ~3.
        for (int lane = 0; lane < L; ++lane)
            target[lane] += x * coefficients[lane];
    }

    for (int m = 0; m < outputBlock; m += 4)
        for (int v = 0; v < 4; ++v)
            out[m + v] = sums[m + v] * gain[v];

    std::memcpy (history, sums + outputBlock, sizeof (history));
}
