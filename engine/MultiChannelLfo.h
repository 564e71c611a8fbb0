#pragma once

#include "engine/LinearRampSmoother.h"

#include <cstddef>
#include <vector>

/** A low-frequency oscillator with one phase per channel (the chorus sweeps its two delay
    lines with it). The chorus writes frequency, wave, increment and the phases directly.

    Threads: audio thread; prepare may allocate when the channel count changes.
*/
class MultiChannelLfo
{
public:
    enum Wave : int { invertedCosine = 0, triangle = 1, saw = 2, square = 3 };

    MultiChannelLfo();

    void prepare (double sampleRate, int channels);
    /** Every ramp ends at once (0.05 s ramps), every phase takes phase limited to 0..2pi. */
    void reset (double phaseRadians) noexcept;
    /** One sample of a channel in -amplitude..+amplitude; advances that channel's phase. */
    float processSample (int channel) noexcept;
    /** n samples of a channel, the same as n calls of processSample. */
    void render (int channel, float* out, int n) noexcept;

    void setFrequency (float hz) noexcept;   // also recomputes increment
    void setPhase (int channel, double radians) noexcept { phases[(std::size_t) channel] = radians; }
    double getPhase (int channel) const noexcept         { return phases[(std::size_t) channel]; }
    int getNumChannels() const noexcept                  { return (int) phases.size(); }

    double sampleRate = 44100.0;
    float frequency = 1.0f;     // Hz
    float skew = 0.5f;          // share of the cycle spent on the first half of the wave
    int wave = invertedCosine;
    double increment = 0.0;     // radians per sample
    float amplitude = 1.0f;

private:
    std::vector<LinearRampSmoother> ramps = std::vector<LinearRampSmoother> (1);   // one per channel
    std::vector<double> phases = std::vector<double> (1, 0.0);
};
