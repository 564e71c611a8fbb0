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

    float processSample (int channel, float x) noexcept;

    float g = 0.0f, h = 0.0f, r2 = 0.0f, r2PlusG = 0.0f;
    double sampleRate = 44100.0;
    int type = lowPass;
    float cutoff = 1000.0f;    // Hz
    float q = 0.70710677f;

private:
    std::vector<float> s1 = std::vector<float> (1, 0.0f);
    std::vector<float> s2 = std::vector<float> (1, 0.0f);
};
