#pragma once

#include "engine/EffectFrame.h"
#include "engine/FastMaths.h"
#include "engine/ParameterSmoother.h"
#include "engine/SmoothedSvf.h"

#include <cmath>

/** The DRIVE module of the effect chain: a 15.9 Hz high-pass, a gain of 1 to 4.5, a soft
    saturator (x / (1 + |x|) into the error function) and a 500 Hz to 5000 Hz tone low-pass.

    Threads: construction with the processor; everything else on the audio thread (setAmount and
    setTone from the processor's parameter push, which runs there too). The mix and enable
    smoothers passed to process are retargeted by the parameters on any thread.
*/
class DriveEffect
{
public:
    static constexpr float highPassHz = 15.9f;
    static constexpr float minToneHz = 500.0f;
    static constexpr float maxToneHz = 5000.0f;

    DriveEffect();

    void prepare (double sampleRate);
    void reset();

    /** Normalised "Drive Amount" (0..1); the drive follows its square. */
    void setAmount (float amount) noexcept;

    /** Normalised "Drive Tone" (0..1): 500 x 10^tone Hz. */
    void setTone (float tone) noexcept;

    /** mix: the plain smoother of "Drive Mix"; enable: the smoother of "Drive Enable". */
    void process (float* left, float* right, int numSamples, ParameterSmoother& mix, ParameterSmoother& enable) noexcept
    {
        runEffectFrame<mixLawOf (EffectId::drive)> (left, right, numSamples, mix, enable,
                                                    [this] (float& l, float& r) { processSample (l, r); });
    }

    void processSample (float& left, float& right) noexcept
    {
        const float hl = highPass.processSample (left, 0);
        const float hr = highPass.processSample (right, 1);

        const float gain = 3.5f * drive.getNextValue() + 1.0f;

        left = lowPass.processSample (saturate (hl * gain), 0);
        right = lowPass.processSample (saturate (hr * gain), 1);
    }

    const SmoothedSvf& getToneFilter() const noexcept { return lowPass; }
    const ParameterSmoother& getDrive() const noexcept { return drive; }

    /** The saturator's error function from the maths library instead of its polynomial: the
        reference a render is compared against. */
    bool referenceMaths = false;

private:
    float saturate (float s) const noexcept
    {
        // |s| < 1 from here on, so the error function's argument stays within its polynomial.
        s = s / (1.0f + std::abs (s));
        return referenceMaths ? std::erf (1.25f * s) : (float) FastMaths::erfNearZero ((double) (1.25f * s));
    }

    SmoothedSvf highPass;
    ParameterSmoother drive;
    SmoothedSvf lowPass;
};
