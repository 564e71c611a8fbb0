/*
 * Moves one value per channel in a straight line towards a shared target: reset fixes the ramp
 * length, setTargetValue divides the remaining distance by it, and getNextValue adds one share per
 * call.
 */
#include "engine/LinearRampSmoother.h"

#include <cmath>

void LinearRampSmoother::reset (double sampleRate, double seconds, int channels)
{
    const float firstTarget = lanes.empty() ? 0.0f : lanes.front().target;
    Lane fresh;
    fresh.target = firstTarget;
    lanes.resize ((size_t) (channels > 0 ? channels : 1), fresh);

    const double n = std::floor (sampleRate * seconds);
    rampSamples = n > 0.0 && n < 2147483647.0 ? (int) n : 0;

    for (Lane& lane : lanes)
    {
        lane.current = lane.target;
        lane.countdown = 0;
    }
}

void LinearRampSmoother::setTargetValue (float x) noexcept
{
    for (Lane& lane : lanes)
    {
        // A repeated target is skipped, so a running ramp is not restarted.
        if (! (x != lane.target))
            continue;

        lane.target = x;
        lane.countdown = rampSamples;
        // From 0 to 1 in 4 samples the step is 0.25.
        if (lane.countdown > 0)
            lane.step = (x - lane.current) / (float) lane.countdown;
        else
            lane.current = x;
    }
}

float LinearRampSmoother::getNextValue (int channel) noexcept
{
    Lane& lane = lanes[(size_t) channel];
    if (lane.countdown <= 0)
        return lane.target;

    --lane.countdown;
    lane.current += lane.step;
    return lane.current;
}
