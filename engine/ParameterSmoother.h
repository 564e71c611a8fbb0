#pragma once

#include <atomic>
#include <cmath>
#include <cstdint>

/** Linear ramp towards a target value, one step per call of getNextValue.

    Threads: setTargetValue runs on whatever thread sets the owning parameter (host automation,
    message thread, state load); getNextValue, reset and the readers run on the audio thread.
    Every field is a relaxed atomic so the two sides never tear a value. The audio thread retakes
    a new ramp's step from the value it really starts at; a retarget that meets a step can still
    bend that one ramp, and its last step lands on the target all the same.

    countdown is -1 or 0 while resting; readers that need to know whether a ramp runs test
    isSmoothing() (countdown > 0).
*/
class ParameterSmoother
{
public:
    ParameterSmoother() = default;

    ParameterSmoother (const ParameterSmoother& other) noexcept { copyFrom (other); }
    ParameterSmoother& operator= (const ParameterSmoother& other) noexcept
    {
        copyFrom (other);
        return *this;
    }

    /** Starts a ramp of `steps` steps to x; a value equal to the present target changes nothing
        (NaN never equals, so it always retargets). */
    void setTargetValue (float x) noexcept
    {
        if (! (x != target.load (std::memory_order_relaxed)))
            return;

        // Step before countdown: a step taken on the audio thread between the two stores then
        // already heads for the new target.
        const int n = steps.load (std::memory_order_relaxed);
        target.store (x, std::memory_order_relaxed);

        if (n > 0)
            step.store ((x - current.load (std::memory_order_relaxed)) / (float) n, std::memory_order_relaxed);
        else
            current.store (x, std::memory_order_relaxed);

        countdown.store (n, std::memory_order_relaxed);
        generation.fetch_add (1, std::memory_order_release);
    }

    /** Advances the ramp one step and returns the new value; a resting smoother returns its target. */
    float getNextValue() noexcept
    {
        const int left = countdown.load (std::memory_order_relaxed);

        if (left <= 0)
            return target.load (std::memory_order_relaxed);

        // A ramp started on another thread took its step from the value it saw; take it again from
        // the value the ramp really starts at, so a retarget that meets a step never bends it.
        float stepNow = step.load (std::memory_order_relaxed);
        const std::uint32_t latest = generation.load (std::memory_order_acquire);
        if (latest != seenGeneration)
        {
            seenGeneration = latest;
            stepNow = (target.load (std::memory_order_relaxed) - current.load (std::memory_order_relaxed)) / (float) left;
            step.store (stepNow, std::memory_order_relaxed);
        }

        countdown.store (left - 1, std::memory_order_relaxed);

        // The last step lands on the target exactly, so summed rounding never leaves a residue.
        const float next = left == 1 ? target.load (std::memory_order_relaxed)
                                     : current.load (std::memory_order_relaxed) + stepNow;
        current.store (next, std::memory_order_relaxed);
        return next;
    }

    /** Retunes the ramp length to floor(sampleRate x seconds) steps and ends a running ramp at once. */
    void reset (double newSampleRate, double rampSeconds) noexcept
    {
        sampleRate.store (newSampleRate, std::memory_order_relaxed);
        const double n = std::floor (newSampleRate * rampSeconds);
        steps.store (n > 0.0 && n < 2147483647.0 ? (int) n : 0, std::memory_order_relaxed);
        countdown.store (-1, std::memory_order_relaxed);
        current.store (target.load (std::memory_order_relaxed), std::memory_order_relaxed);
    }

    /** Jumps to x with no ramp (used where a module sets its starting value). */
    void setCurrentAndTargetValue (float x) noexcept
    {
        target.store (x, std::memory_order_relaxed);
        current.store (x, std::memory_order_relaxed);
        countdown.store (-1, std::memory_order_relaxed);
    }

    bool isSmoothing() const noexcept       { return countdown.load (std::memory_order_relaxed) > 0; }
    float getCurrentValue() const noexcept  { return current.load (std::memory_order_relaxed); }
    float getTargetValue() const noexcept   { return target.load (std::memory_order_relaxed); }
    float getStep() const noexcept          { return step.load (std::memory_order_relaxed); }
    int getCountdown() const noexcept       { return countdown.load (std::memory_order_relaxed); }
    int getSteps() const noexcept           { return steps.load (std::memory_order_relaxed); }
    double getSampleRate() const noexcept   { return sampleRate.load (std::memory_order_relaxed); }

private:
    void copyFrom (const ParameterSmoother& o) noexcept
    {
        sampleRate.store (o.getSampleRate(), std::memory_order_relaxed);
        current.store (o.getCurrentValue(), std::memory_order_relaxed);
        target.store (o.getTargetValue(), std::memory_order_relaxed);
        step.store (o.getStep(), std::memory_order_relaxed);
        countdown.store (o.getCountdown(), std::memory_order_relaxed);
        steps.store (o.getSteps(), std::memory_order_relaxed);
        generation.store (o.generation.load (std::memory_order_relaxed), std::memory_order_relaxed);
        seenGeneration = o.seenGeneration;
    }

    std::atomic<double> sampleRate { 44100.0 };
    std::atomic<float> current { 0.01f };
    std::atomic<float> target { 0.01f };
    std::atomic<float> step { 0.0f };
    std::atomic<int> countdown { -1 };  // remaining steps; -1 or 0 while resting
    std::atomic<int> steps { 441 };     // ramp length: floor(44100 Hz x 10 ms)
    std::atomic<std::uint32_t> generation { 0 };   // counts retargets
    std::uint32_t seenGeneration = 0;             // audio thread's last adopted retarget

    static_assert (std::atomic<float>::is_always_lock_free && std::atomic<int>::is_always_lock_free,
                   "the smoother is stepped on the audio thread and must never lock");
};
