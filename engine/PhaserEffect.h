#pragma once

#include "engine/EffectFrame.h"
#include "engine/FastMaths.h"
#include "engine/ParameterSmoother.h"
#include "engine/WaveTableLfo.h"

#include <algorithm>
#include <array>
#include <cmath>

/** The PHASER module of the effect chain: per channel 16 first-order all-pass stages sharing one
    coefficient, swept from 80 Hz to 8000 Hz by a slow sine, with a tanh-bounded feedback from the
    chain's output to its input.

    Threads: construction with the processor; everything else on the audio thread (setRate and
    setFeedback from the processor's parameter push).
*/
class PhaserEffect
{
public:
    static constexpr int numStages = 16;
    static constexpr float coefficientScale = 0.666f;
    static constexpr float minSweepHz = 80.0f;
    static constexpr float sweepRangeHz = 7920.0f;  // up to 8000 Hz
    static constexpr float maxSweepFraction = 0.99f;  // of the Nyquist frequency
    static constexpr float constructionRateHz = 0.07f;

    PhaserEffect();

    void prepare (double newSampleRate);
    void reset();

    /** Plain "Phaser Rate" in hertz (at least 0.01). */
    void setRate (float hertz) noexcept { lfo.setRate (hertz); }

    /** Normalised "Phaser Feedback": -0.99 at 0, none in the middle, +0.99 at 1. */
    void setFeedback (float value) noexcept
    {
        if (! std::isnan (value))
            feedback.setTargetValue (std::clamp (value, 0.0f, 1.0f) * 1.98f - 0.99f);
    }

    /** mix: the plain smoother of "Phaser Mix"; enable: the smoother of "Phaser Enable". */
    void process (float* left, float* right, int numSamples, ParameterSmoother& mix, ParameterSmoother& enable) noexcept
    {
        runEffectFrame<mixLawOf (EffectId::phaser)> (left, right, numSamples, mix, enable,
                                                     [this] (float& l, float& r) { processSample (l, r); });
    }

    void processSample (float& left, float& right) noexcept
    {
        const float s = lfo.nextSineUnipolar();
        const float w = std::min ((minSweepHz + sweepRangeHz * s) / nyquistHz, maxSweepFraction);
        const float c = (1.0f - w) / (1.0f + w) * coefficientScale;
        coefficient = c;

        const float f = feedback.getNextValue();
        float xl = left + f * lastLeft;
        float xr = right + f * lastRight;

        for (int k = 0; k < numStages; ++k)
        {
            const float yl = stateLeft[(size_t) k] - c * xl;
            stateLeft[(size_t) k] = c * yl + xl;
            xl = yl;

            const float yr = stateRight[(size_t) k] - c * xr;
            stateRight[(size_t) k] = c * yr + xr;
            xr = yr;
        }

        lastLeft = referenceMaths ? std::tanh (xl) : FastMaths::tanh (xl);
        lastRight = referenceMaths ? std::tanh (xr) : FastMaths::tanh (xr);
        left = xl;
        right = xr;
    }

    float getCoefficient() const noexcept { return coefficient; }
    const ParameterSmoother& getFeedback() const noexcept { return feedback; }
    const WaveTableLfo& getLfo() const noexcept { return lfo; }

    /** The feedback's tanh from the maths library instead of its rational form: the reference a
        render is compared against. */
    bool referenceMaths = false;

private:
    void clearStates() noexcept;

    ParameterSmoother feedback;
    float lastLeft = 0.0f, lastRight = 0.0f;  // tanh of each chain's previous output
    WaveTableLfo lfo;
    float coefficient = 0.0f;  // used by all 32 stages for the current sample
    std::array<float, numStages> stateLeft {}, stateRight {};
    double sampleRate = 44100.0;
    float nyquistHz = 22050.0f;
};
