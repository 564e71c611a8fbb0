#pragma once

#include "engine/EffectId.h"
#include "engine/ParameterSmoother.h"

#include <cmath>

/** The frame every effect module of the chain runs in: the enable and mix laws applied sample
    by sample through the parameters' own smoothers, around the module's per-sample processing.

    Threads: audio thread. The two smoothers are retargeted by whatever thread sets the
    parameters and are advanced here, one step per processed sample.

    The regime is chosen once per block from the enable smoother:
      - ramping:          wet/dry mix cross-faded with the dry signal by the enable value;
      - resting above 0:  wet/dry mix only;
      - resting at 0:     the block is left untouched and the module does not advance at all,
                          so it resumes from where it stopped.
*/

/** Wet and dry gains of a mix value m in 0..1. */
enum class MixLaw
{
    // Both gains at 1 in the middle, rising with slope 1.8 towards the ends.
    centreFull,
    linear,
    squared
};

constexpr MixLaw mixLawOf (EffectId id) noexcept
{
    return id == EffectId::drive ? MixLaw::linear
         : id == EffectId::spring ? MixLaw::squared
                                  : MixLaw::centreFull;
}

struct MixGains
{
    float wet;
    float dry;
};

template <MixLaw law>
inline MixGains mixGains (float m) noexcept
{
    if constexpr (law == MixLaw::centreFull)
        return { m >= 0.5f ? 1.0f : 1.8f * m, m <= 0.5f ? 1.0f : 1.8f * (1.0f - m) };
    else if constexpr (law == MixLaw::linear)
        return { m, 1.0f - m };
    else
        return { m * m, 1.0f - m * m };
}

/** Inputs that would poison a module's filter and delay states for good (NaN, infinities,
    absurd levels) are taken as silence or held at this level before the module sees them. */
constexpr float effectInputCeiling = 256.0f;

inline float sanitiseEffectInput (float x) noexcept
{
    if (std::abs (x) <= effectInputCeiling)
        return x;

    return std::isnan (x) ? 0.0f : std::copysign (effectInputCeiling, x);
}

/** Mix and enable values held to 0..1 (a value that is not a number counts as 0). */
inline float unitRange (float x) noexcept
{
    return x > 0.0f ? (x < 1.0f ? x : 1.0f) : 0.0f;
}

/** Runs one block through the frame. processSample (float& left, float& right) turns one dry
    stereo sample into the wet one in place.

    left and right may be the same array (mono output) or right may be null: the module's right
    path then runs on a copy of the sample and its result is dropped, so a mono output sounds
    like the left channel of the stereo one and no sample passes through the module twice. */
template <MixLaw law, typename ProcessSample>
inline void runEffectFrame (float* left, float* right, int numSamples,
                            ParameterSmoother& mix, ParameterSmoother& enable,
                            ProcessSample&& processSample) noexcept
{
    if (left == nullptr || numSamples <= 0)
        return;

    const bool ramping = enable.isSmoothing();

    if (! ramping && ! (enable.getCurrentValue() > 0.0f))
        return;

    const bool mono = right == nullptr || right == left;

    for (int i = 0; i < numSamples; ++i)
    {
        const float m = unitRange (mix.getNextValue());
        const float e = ramping ? unitRange (enable.getNextValue()) : 1.0f;

        const float dryL = sanitiseEffectInput (left[i]);
        const float dryR = mono ? dryL : sanitiseEffectInput (right[i]);

        float wetL = dryL;
        float wetR = dryR;
        processSample (wetL, wetR);

        const MixGains gains = mixGains<law> (m);
        const float mixedL = gains.wet * wetL + gains.dry * dryL;

        if (ramping)
            left[i] = e * mixedL + (1.0f - e) * dryL;
        else
            left[i] = mixedL;

        if (! mono)
        {
            const float mixedR = gains.wet * wetR + gains.dry * dryR;
            right[i] = ramping ? e * mixedR + (1.0f - e) * dryR : mixedR;
        }
    }
}
