/*
 * Produces a slow wave per channel from a phase in radians that moves on by increment with each
 * sample. processSample bends the phase by skew, shapes it into a wave and scales it by that
 * channel's gain ramp. render gives the same samples for a block, with a shorter loop for the
 * plain cases that stores the phase back once at the end. Both share the same phases, so calls can
 * be mixed.
 */
#include "engine/MultiChannelLfo.h"

#include <cmath>

namespace
{
constexpr double twoPi = 6.283185307179586476925;
constexpr double pi = 3.14159265358979323846;
}

MultiChannelLfo::MultiChannelLfo()
{
    increment = frequency * twoPi / sampleRate;
    for (LinearRampSmoother& ramp : ramps)
    {
        // A new smoother has ramp length 0, so the amplitude lands at once; reset then sets the
        // length, floor(44100 x 0.05) = 2205 samples.
        ramp.setTargetValue (amplitude);
        ramp.reset (sampleRate, 0.05, 1);
    }
}

void MultiChannelLfo::prepare (double newSampleRate, int channels)
{
    channels = channels > 0 ? channels : 1;

    // An unchanged count keeps the phases and gains as they are; a changed one starts every
    // channel at phase 0.
    if (channels != (int) phases.size())
    {
        ramps.assign ((size_t) channels, LinearRampSmoother());
        for (LinearRampSmoother& ramp : ramps)
        {
            ramp.setTargetValue (amplitude);
            ramp.reset (newSampleRate > 0.0 ? newSampleRate : sampleRate, 0.05, 1);
        }
        phases.assign ((size_t) channels, 0.0);
    }

    if (newSampleRate > 0.0)
        sampleRate = newSampleRate;
    increment = frequency * twoPi / sampleRate;
}

void MultiChannelLfo::setFrequency (float hz) noexcept
{
    frequency = hz;
    increment = frequency * twoPi / sampleRate;
}

void MultiChannelLfo::reset (double phaseRadians) noexcept
{
    for (LinearRampSmoother& ramp : ramps)
        ramp.reset (sampleRate, 0.05, 1);

    const double p = phaseRadians < 0.0 ? 0.0 : (phaseRadians > twoPi ? twoPi : phaseRadians);
    for (double& phase : phases)
        phase = p;
}

float MultiChannelLfo::processSample (int channel) noexcept
{
    // A negative channel becomes a huge unsigned number, so one test covers both ends.
    if ((unsigned) channel >= phases.size())
        return 0.0f;

    double& phase = phases[(size_t) channel];
    double p = phase;

    if (skew != 0.5f)
    {
        const double s = skew;
        // With skew 0.25 the first quarter of the cycle stretches over 0..pi and the rest over
        // pi..2pi, so p = pi/2 becomes pi.
        p = p < twoPi * s ? p / (2.0 * s) : twoPi - (twoPi - p) / (2.0 * (1.0 - s));
    }

    double value;
    switch (wave)
    {
        case triangle:
        {
            const double u = p / pi;
            value = p < pi ? 2.0 * u - 1.0 : 3.0 - 2.0 * u;
            break;
        }
        case saw:     value = p / pi - 1.0; break;
        case square:  value = p < pi ? 1.0 : -1.0; break;
        default:      value = -std::cos (p); break;
    }

    // The value above used the old phase. A negative increment runs backwards: -0.1 wraps to about
    // 6.18.
    phase += increment;
    if (phase >= twoPi)
        phase = std::fmod (phase, twoPi);
    else if (phase < 0.0)
        phase = twoPi - std::fmod (-phase, twoPi);

    LinearRampSmoother& ramp = ramps[(size_t) channel];
    const float gain = ramp.isSmoothing (0) ? ramp.getNextValue (0) : ramp.getTargetValue (0);
    return (float) value * gain;
}

void MultiChannelLfo::render (int channel, float* out, int n) noexcept
{
    if ((unsigned) channel >= phases.size() || skew != 0.5f || ramps[(size_t) channel].isSmoothing (0)
        || (wave != triangle && wave != invertedCosine))
    {
        for (int i = 0; i < n; ++i)
            out[i] = processSample (channel);
        return;
    }

    // The chorus's two waves with the gain at rest: the switch and the ramp taken once.
    const float gain = ramps[(size_t) channel].getTargetValue (0);
    double phase = phases[(size_t) channel];
    const bool isTriangle = wave == triangle;

    for (int i = 0; i < n; ++i)
    {
        const double p = phase;
        double value;
        if (isTriangle)
        {
            const double u = p / pi;
            value = p < pi ? 2.0 * u - 1.0 : 3.0 - 2.0 * u;
        }
        else
        {
            value = -std::cos (p);
        }

        phase += increment;
        if (phase >= twoPi)
            phase = std::fmod (phase, twoPi);
        else if (phase < 0.0)
            phase = twoPi - std::fmod (-phase, twoPi);

        out[i] = (float) value * gain;
    }

    phases[(size_t) channel] = phase;
}
