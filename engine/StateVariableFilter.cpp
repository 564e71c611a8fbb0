/*
 * Keeps the coefficients and per-channel states that processSample works on. Both setters and
 * prepare end in updateCoefficients, so a change applies from the next sample without a glide;
 * prepare also clears the states.
 */
#include "engine/StateVariableFilter.h"

#include <algorithm>
#include <cmath>

StateVariableFilter::StateVariableFilter()
{
    updateCoefficients();
}

void StateVariableFilter::prepare (double newSampleRate, int channels)
{
    if (newSampleRate > 0.0 && std::isfinite (newSampleRate))
        sampleRate = newSampleRate;
    const size_t n = (size_t) (channels > 0 ? channels : 1);
    s1.assign (n, 0.0f);
    s2.assign (n, 0.0f);
    updateCoefficients();
}

void StateVariableFilter::reset() noexcept
{
    std::fill (s1.begin(), s1.end(), 0.0f);
    std::fill (s2.begin(), s2.end(), 0.0f);
}

void StateVariableFilter::setCutoff (float hz) noexcept
{
    cutoff = hz;
    updateCoefficients();
}

void StateVariableFilter::setQ (float newQ) noexcept
{
    q = newQ;
    updateCoefficients();
}

void StateVariableFilter::updateCoefficients() noexcept
{
    g = (float) std::tan (3.14159265358979323846 * (double) cutoff / sampleRate);
    r2 = 1.0f / q;
    r2PlusG = r2 + g;
    // Equals 1 / (1 + r2 g + g^2): q = 0.5 and g = 1 give r2 = 2, r2PlusG = 3 and h = 0.25.
    h = 1.0f / (1.0f + r2PlusG * g);
}
