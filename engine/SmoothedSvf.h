#pragma once

#include "engine/ParameterSmoother.h"

#include <cmath>

/** Two-channel topology-preserving state-variable filter whose cutoff, resonance and gain glide
    in 10 ms ramps. The effect modules use it as their high-passes and low-passes.

    Threads: everything runs on the audio thread (construction with the owning module).
    Channel 0 advances the ramps and recomputes the coefficients; channel 1 reuses what channel 0
    computed last, so both channels glide together, once per stereo sample. Call channel 0 first.
*/
class SmoothedSvf
{
public:
    /** What processSample returns; x is the input, hp/bp/lp the core's outputs, r its damping. */
    enum OutputType : int
    {
        lowPass = 0,         // lp
        bandPass = 1,        // bp
        highPass = 2,        // hp
        unitBandPass = 3,    // 2r x bp
        bandShelf = 4,       // x + gain x 2r x bp
        notch = 5,           // x - 2r x bp
        allPass = 6,         // x - 4r x bp
        peak = 7             // lp - hp
    };

    SmoothedSvf();

    /** Does nothing at the rate already stored; otherwise retunes the ramps and moves every
        value to its target, keeping the filter states. */
    void prepare (double newSampleRate);

    /** Clears the states and ends every ramp at its target. */
    void reset();

    /** Cutoff in hertz: below 1 Hz becomes 1 Hz, above the limit the limit; glides over 10 ms. */
    void setCutoff (float hertz);

    float processSample (float x, int channel) noexcept
    {
        if (channel == 0
            && (cutoffSmoother.isSmoothing() || resonanceSmoother.isSmoothing() || gainSmoother.isSmoothing()))
        {
            cutoff = cutoffSmoother.getNextValue();
            q = 1.0f / ((1.0f - resonanceSmoother.getNextValue()) * 2.0f);
            gain = gainSmoother.getNextValue();
            updateCoefficients();
        }

        float& s1 = state[channel & 1];
        float& s2 = state[2 + (channel & 1)];

        const float hp = (x - twoRPlusG * s1 - s2) * hpScale;
        const float bp = g * hp + s1;
        s1 = bp + g * hp;
        const float lp = g * bp + s2;
        s2 = lp + g * bp;

        switch (type)
        {
            case lowPass:      return lp;
            case bandPass:     return bp;
            case highPass:     return hp;
            case unitBandPass: return 2.0f * r * bp;
            case bandShelf:    return x + gainInUse * 2.0f * r * bp;
            case notch:        return x - 2.0f * r * bp;
            case allPass:      return x - 4.0f * r * bp;
            case peak:         return lp - hp;
            default:           return 0.0f;
        }
    }

    /** Both channels in place, left before right for every sample. */
    void process (float* left, float* right, int numSamples) noexcept;

    float getCutoff() const noexcept          { return cutoff; }
    float getCutoffTarget() const noexcept    { return cutoffSmoother.getTargetValue(); }
    float getCutoffLimit() const noexcept     { return cutoffLimit; }
    float getDamping() const noexcept         { return r; }
    bool isGliding() const noexcept           { return cutoffSmoother.isSmoothing(); }
    double getSampleRate() const noexcept     { return sampleRate; }

    int type = lowPass;  // set directly by the owner

private:
    void retuneToTargets();
    void updateCoefficients() noexcept;

    float cutoff = 1000.0f;     // Hz, in use
    float resonance = 0.5f;     // kept for completeness; the computation reads the resonance smoother
    float q = 1.0f;
    float gain = 0.0f;
    double sampleRate = 44100.0;
    float g = 1.0f;             // tan(pi x cutoff / sampleRate)
    float r = 1.0f;             // damping 1 / (2q)
    float gainInUse = 0.0f;
    float twoRPlusG = 3.0f;     // 2r + g, cached with the coefficients
    float hpScale = 0.25f;      // 1 / (1 + 2rg + g^2)
    float state[4] = { 0.0f, 0.0f, 0.0f, 0.0f };  // s1 of channels 0 and 1, then s2 of channels 0 and 1
    ParameterSmoother cutoffSmoother, resonanceSmoother, gainSmoother;
    float cutoffLimit = 22000.0f;  // Hz
    static constexpr double rampSeconds = 0.01;  // s; in double so floor (rate x seconds) is 441 at 44100 Hz
};
