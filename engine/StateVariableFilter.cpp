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
    h = 1.0f / (1.0f + r2PlusG * g);
}

float StateVariableFilter::processSample (int channel, float x) noexcept
{
    if ((unsigned) channel >= s1.size())
        return 0.0f;

    float& z1 = s1[(size_t) channel];
    float& z2 = s2[(size_t) channel];

    const float hp = (x - r2PlusG * z1 - z2) * h;
    const float bp = g * hp + z1;
    z1 = bp + g * hp;
    const float lp = g * bp + z2;
    z2 = lp + g * bp;

    switch (type)
    {
        case bandPass:      return bp;
        case unitBandPass:  return bp * r2;
        case highPass:      return hp;
        case allFlat:       return lp + r2 * bp + hp;
        case notch:         return lp + hp;
        default:            return lp;
    }
}
