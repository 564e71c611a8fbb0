/*
 * Turns the cutoff, resonance and gain targets into the coefficients that the header's per-sample
 * code reads. prepare and reset both finish in retuneToTargets, which skips any glide and lands on
 * the targets; setCutoff only moves a target, and processSample does the gliding.
 */
#include "engine/SmoothedSvf.h"

#include <algorithm>
#include <iterator>

namespace
{
constexpr float pi = 3.14159265358979323846f;
constexpr float maxCutoffHz = 22000.0f;
constexpr float minCutoffHz = 1.0f;
} // namespace

SmoothedSvf::SmoothedSvf() = default;

void SmoothedSvf::prepare (double newSampleRate)
{
    if (newSampleRate == sampleRate || ! (newSampleRate > 0.0))
        return;

    sampleRate = newSampleRate;
    // Staying 1 Hz under half the rate keeps the tan in updateCoefficients short of its pole:
    // 32000 Hz gives 15999, while 44100 Hz gives 22049 and is capped at 22000.
    cutoffLimit = std::min (maxCutoffHz, (float) ((sampleRate - 2.0) / 2.0));
    retuneToTargets();
}

void SmoothedSvf::reset()
{
    std::fill (std::begin (state), std::end (state), 0.0f);
    retuneToTargets();
}

void SmoothedSvf::retuneToTargets()
{
    // A target set before the rate was known may lie above the new limit.
    const float limited = std::clamp (cutoffSmoother.getTargetValue(), 0.0f, cutoffLimit);
    cutoffSmoother.setCurrentAndTargetValue (limited);

    for (auto* smoother : { &cutoffSmoother, &resonanceSmoother, &gainSmoother })
        smoother->reset (sampleRate, rampSeconds);

    cutoff = limited;
    // The damping r then comes to 1 - resonance: 0.25 gives q = 0.667 and r = 0.75.
    q = 1.0f / ((1.0f - resonanceSmoother.getTargetValue()) * 2.0f);
    gain = gainSmoother.getTargetValue();
    updateCoefficients();
}

void SmoothedSvf::setCutoff (float hertz)
{
    if (std::isnan (hertz))
        return;

    const float target = hertz < minCutoffHz ? minCutoffHz : std::min (hertz, cutoffLimit);
    cutoffSmoother.setTargetValue (target);
}

void SmoothedSvf::updateCoefficients() noexcept
{
    g = std::tan (pi * cutoff / (float) sampleRate);
    gainInUse = gain;
    r = 1.0f / (2.0f * q);
    twoRPlusG = 2.0f * r + g;
    hpScale = 1.0f / (1.0f + 2.0f * r * g + g * g);
}

void SmoothedSvf::process (float* left, float* right, int numSamples) noexcept
{
    for (int i = 0; i < numSamples; ++i)
    {
        left[i] = processSample (left[i], 0);
        right[i] = processSample (right[i], 1);
    }
}
