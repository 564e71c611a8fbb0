/*
 * Turns envelope knob positions into the per-block factors SimpleEnvelope applies: an interpolated
 * halving time becomes a multiplier, which release uses as it is and attack and decay subtract
 * from 1.
 */
#include "engine/Envelope.h"

#include <cmath>

namespace
{
    constexpr float envelopeTimeCurveSeconds[11] = {
        0.00045f, 0.0025f, 0.0078f, 0.025f, 0.077f, 0.24f, 0.44f, 0.814f, 1.5f, 2.5f, 4.2f
    };

    float blockMultiplier (float v, float rateHz) noexcept
    {
        // Two to the minus (block duration / halving time): 0.24 s at 96000 Hz gives about 0.9995
        // per block.
        return std::exp2 (-16.0f / (envelopeTimeSeconds (v) * rateHz));
    }
}

float envelopeTimeSeconds (float v) noexcept
{
    // The negated test also catches NaN, which must not reach the int cast below.
    if (! (v > 0.0f))
        return envelopeTimeCurveSeconds[0];

    if (v >= 10.0f)
        return envelopeTimeCurveSeconds[10];

    const int i = (int) v;
    const float t = v - (float) i;
    return envelopeTimeCurveSeconds[i] + (envelopeTimeCurveSeconds[i + 1] - envelopeTimeCurveSeconds[i]) * t;
}

float envelopeAttackCoefficient (float v, float oversampledRateHz) noexcept
{
    float m = blockMultiplier (v, oversampledRateHz);

    // The lowest knob decade shortens the attack further, down to an instant one at 0.
    if (v < 1.0f)
        m *= v;

    return 1.0f - m;
}

float envelopeDecayCoefficient (float v, float oversampledRateHz) noexcept
{
    return 1.0f - blockMultiplier (v, oversampledRateHz);
}

float envelopeReleaseMultiplier (float v, float oversampledRateHz) noexcept
{
    return blockMultiplier (v, oversampledRateHz);
}
