#pragma once

#include <cstddef>
#include <vector>

/** Topology-preserving (trapezoidal) state-variable filter, one state pair per channel. The
    chorus's delay line writes g, r2, r2PlusG and h itself whenever its clock moves.

    Threads: audio thread; prepare may allocate (states).
*/
class StateVariableFilter
{
public:
    enum Type : int { lowPass = 0, bandPass = 1, unitBandPass = 2, highPass = 3, allFlat = 4, notch = 5 };

    StateVariableFilter();

    void prepare (double sampleRate, int channels);
    void reset() noexcept;
    void setCutoff (float hz) noexcept;   // recomputes the coefficients
    void setQ (float newQ) noexcept;      // recomputes the coefficients
    void setType (int newType) noexcept   { type = newType; }
    /** g, r2, r2PlusG and h from cutoff, q and the rate. */
    void updateCoefficients() noexcept;

    /** Inline: the chorus runs eight of these per sample. */
    float processSample (int channel, float x) noexcept;

    float g = 0.0f, h = 0.0f, r2 = 0.0f, r2PlusG = 0.0f;
    double sampleRate = 44100.0;
    int type = lowPass;
    float cutoff = 1000.0f;    // Hz
    float q = 0.70710677f;

    /** A channel's two states, for block paths that keep them in registers over a stretch. */
    float& stateOne (int channel) noexcept { return s1[(std::size_t) channel]; }
    float& stateTwo (int channel) noexcept { return s2[(std::size_t) channel]; }

private:
    std::vector<float> s1 = std::vector<float> (1, 0.0f);
    std::vector<float> s2 = std::vector<float> (1, 0.0f);
};

inline float StateVariableFilter::processSample (int channel, float x) noexcept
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
