#pragma once

#include "engine/ParameterSmoother.h"

#include <array>
#include <cstdint>

/** Table-driven LFO with a one-pole smoothed output and a ramped depth. An object is used
    through one of its three outputs only: the phaser's sine sweep, the echo's random steps.

    Threads: audio thread (construction with the owning module).
*/
class WaveTableLfo
{
public:
    enum class Table
    {
        sine,
        random
    };

    static constexpr int tableSize = 1024;  // positions per cycle; the tables hold one guard entry more

    WaveTableLfo();

    void buildTable (Table kind) noexcept;
    void prepare (double newSampleRate) noexcept;

    /** Hertz, at least 0.01. */
    void setRate (float hertz) noexcept;

    /** Glides to the new depth over 10 ms. */
    void setDepth (float newDepth) noexcept { depth.setTargetValue (newDepth); }

    /** A seed of its own for every call: the time mixed with a process-wide count. */
    static std::uint64_t freshSeed() noexcept;

    /** Replaces the seed taken at construction, so a test can repeat a sequence. */
    void reseed (std::uint64_t newSeed) noexcept { seed = newSeed & seedMask; }

    /** Sine between 0 and 1 at depth 1; towards the rest position as the depth falls. */
    float nextSineUnipolar() noexcept;

    /** Random steps, two per cycle, smoothed at 100 Hz, between 0 and the depth. */
    float nextRandomUnipolar() noexcept;

    /** Random steps, two per cycle, smoothed at 100 Hz, between -depth and +depth. */
    float nextRandomBipolar() noexcept;

    float getRate() const noexcept { return rate; }
    float getIncrement() const noexcept { return increment; }
    float getPhase() const noexcept { return phase; }
    double getSampleRate() const noexcept { return sampleRate; }
    float getRandomTableEntry (int i) const noexcept { return randomTable[(size_t) i]; }

    int startPhase = 0;  // table position of the sine's rest and of a random output's first call

private:
    static constexpr std::uint64_t seedMask = (std::uint64_t (1) << 48) - 1;

    /** One value in -1..1 from the 48-bit linear congruential sequence of drand48. */
    float nextRandomValue() noexcept;
    int tableIndexAfterWrap (bool zeroWhenStillOutside) noexcept;

    double smoothingA = 0.0, smoothingB = 1.0;  // a = exp(-2 pi 100 Hz / rate), b = 1 - a
    double smoothed = 0.0;
    float phase = 0.0f;
    float rate = 1.0f;  // Hz
    double sampleRate = 44100.0;
    float increment = 0.0f;  // table positions per sample
    ParameterSmoother depth;
    std::array<float, tableSize + 1> sineTable {};
    std::array<float, tableSize + 1> randomTable {};
    float cachedRate = 99.0f;
    std::uint64_t seed = 0;
    int restartCountdown = 0;
};
