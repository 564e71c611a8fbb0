#pragma once

#include <cstddef>
#include <vector>

/** A linear ramp per channel, all channels with one shared target and one ramp length; the
    multi-channel LFO's amplitude.

    Threads: audio thread (reset also from prepare, while audio is stopped).
*/
class LinearRampSmoother
{
public:
    LinearRampSmoother() = default;

    /** Resizes to channels (new channels take the first channel's target), ramp length
        floor(rate x seconds), every channel lands on its target. May allocate: call in prepare. */
    void reset (double sampleRate, double seconds, int channels);

    void setTargetValue (float x) noexcept;
    float getNextValue (int channel) noexcept;

    bool isSmoothing (int channel) const noexcept   { return lanes[(std::size_t) channel].countdown > 0; }
    float getTargetValue (int channel) const noexcept { return lanes[(std::size_t) channel].target; }
    float getCurrentValue (int channel) const noexcept { return lanes[(std::size_t) channel].current; }
    int getNumChannels() const noexcept             { return (int) lanes.size(); }
    int getRampSamples() const noexcept             { return rampSamples; }

private:
    struct Lane
    {
        float current = 0.0f, target = 0.0f, step = 0.0f;
        int countdown = 0;
    };

    std::vector<Lane> lanes = std::vector<Lane> (1);
    int rampSamples = 0;
};
