/*
 * Produces modulation values by stepping a fractional phase through a 1024-position table and
 * low-passing what it reads. The phase advances by an increment that depends on both the rate and
 * the sample rate, so setRate and prepare each recompute it. An output call wraps the phase, reads
 * the table, advances, smooths and applies the depth ramp; phase and smoother are shared state, so
 * one call stands for one sample. The random outputs also draw a new table whenever the phase
 * wraps.
 */
#include "engine/WaveTableLfo.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>

namespace
{
constexpr double twoPi = 6.283185307179586476925;
constexpr double outputSmoothingHz = 100.0;
constexpr float minRateHz = 0.01f;
constexpr double depthRampSeconds = 0.01;
} // namespace

WaveTableLfo::WaveTableLfo()
{
    reseed (freshSeed());

    smoothingA = std::exp (-twoPi * outputSmoothingHz / sampleRate);
    smoothingB = 1.0 - smoothingA;

    buildTable (Table::sine);
    buildTable (Table::random);
    // cachedRate starts at 99, so this call gets past the early return and sets the first
    // increment: 1 / 44100 * 1024, about 0.023 positions per sample.
    setRate (1.0f);
    depth.setTargetValue (1.0f);
}

std::uint64_t WaveTableLfo::freshSeed() noexcept
{
    // The time alone repeats for every LFO made within one millisecond (the echo makes two, a
    // host may make several instances at once), and equal seeds draw equal tables: mixed with a
    // process-wide count, every LFO draws its own.
    static std::atomic<std::uint64_t> made { 0 };
    const auto now = std::chrono::system_clock::now().time_since_epoch();
    std::uint64_t x = (std::uint64_t) std::chrono::duration_cast<std::chrono::milliseconds> (now).count()
                      + 0x9E3779B97F4A7C15ull * (made.fetch_add (1, std::memory_order_relaxed) + 1);

    // The finaliser of splitmix64: neighbouring inputs give unrelated seeds.
    x = (x ^ (x >> 30)) * 0xBF58476D1CE4E5B9ull;
    x = (x ^ (x >> 27)) * 0x94D049BB133111EBull;
    return x ^ (x >> 31);
}

float WaveTableLfo::nextRandomValue() noexcept
{
    // Only the low 48 bits are kept. The output drops the lowest 16 of those and scales the
    // remaining 32 to 0..1, so a draw of 0.75 returns 0.5.
    seed = (seed * 25214903917ull + 11ull) & seedMask;
    const double draw = std::min ((double) (std::uint32_t) (seed >> 16) * (1.0 / 4294967296.0), 0.9999999);
    return (float) (2.0 * draw - 1.0);
}

void WaveTableLfo::buildTable (Table kind) noexcept
{
    if (kind == Table::sine)
    {
        for (int i = 0; i <= tableSize; ++i)
            sineTable[(size_t) i] = (float) std::sin (twoPi * i / tableSize);
        return;
    }

    const float first = nextRandomValue();
    const float second = nextRandomValue();
    std::fill (randomTable.begin(), randomTable.begin() + tableSize / 2, first);
    // The second half runs to the end of the array, so the guard entry holds the second value too.
    std::fill (randomTable.begin() + tableSize / 2, randomTable.end(), second);
}

void WaveTableLfo::prepare (double newSampleRate) noexcept
{
    // Written as a negated comparison so that NaN is rejected along with zero and negative rates.
    if (! (newSampleRate > 0.0))
        return;

    sampleRate = newSampleRate;
    // Needed here because setRate returns early for an unchanged rate and would leave the
    // increment of the old sample rate.
    increment = (float) (rate / sampleRate * tableSize);
    depth.reset (sampleRate, depthRampSeconds);
    smoothingA = std::exp (-twoPi * outputSmoothingHz / sampleRate);
    smoothingB = 1.0 - smoothingA;
}

void WaveTableLfo::setRate (float hertz) noexcept
{
    if (hertz == cachedRate)
        return;

    rate = hertz >= minRateHz ? hertz : minRateHz;  // NaN takes the minimum as well
    cachedRate = rate;
    increment = (float) (rate / sampleRate * tableSize);
}

int WaveTableLfo::tableIndexAfterWrap (bool zeroWhenStillOutside) noexcept
{
    // A rate at or above the sample rate (or a phase that became NaN or infinite) must never
    // index past the table, whatever the caller's wrap rule.
    if (! (phase >= 0.0f && phase < (float) tableSize))
    {
        if (zeroWhenStillOutside || ! (phase >= 0.0f) || ! std::isfinite (phase))
            phase = 0.0f;
        else
            phase = std::fmod (phase, (float) tableSize);
    }

    // The cast comes after the range check because converting NaN or an out-of-range float to int
    // is undefined.
    return std::min ((int) phase, tableSize - 1);
}

float WaveTableLfo::nextSineUnipolar() noexcept
{
    if (phase >= (float) tableSize)
        phase -= (float) tableSize;

    const int i = tableIndexAfterWrap (false);
    const float f = phase - (float) i;
    phase += increment;

    // At i = 1023 the upper neighbour is the guard entry 1024, so interpolation needs no wrap of
    // its own.
    const float v = (1.0f - f) * sineTable[(size_t) i] + f * sineTable[(size_t) i + 1];
    smoothed = smoothingB * v + smoothingA * smoothed;

    const float d = depth.getNextValue();
    // With startPhase 0 the table gives 0, so the rest is 0.5 and a depth of 0 holds the output
    // there.
    const float rest = (sineTable[(size_t) std::clamp (startPhase, 0, tableSize)] + 1.0f) * 0.5f;
    return rest * (1.0f - d) + ((float) smoothed + 1.0f) * 0.5f * d;
}

float WaveTableLfo::nextRandomUnipolar() noexcept
{
    if (restartCountdown == 0)
    {
        // The countdown starts at 0, so this runs on the first call; -1 then disables it. The
        // clamp stops at 1023 because 1024 would wrap at once.
        phase = (float) std::clamp (startPhase, 0, tableSize - 1);
        restartCountdown = -1;
    }
    else if (restartCountdown > 0)
    {
        --restartCountdown;
    }

    if (phase >= (float) tableSize)
    {
        phase -= (float) tableSize;
        buildTable (Table::random);
    }

    const int i = tableIndexAfterWrap (false);
    phase += increment;
    const float v = randomTable[(size_t) i];

    smoothed = smoothingA * smoothed + smoothingB * v;
    return ((float) smoothed + 1.0f) * 0.5f * depth.getNextValue();
}

float WaveTableLfo::nextRandomBipolar() noexcept
{
    if (restartCountdown == 0)
    {
        phase = (float) std::clamp (startPhase, 0, tableSize - 1);
        restartCountdown = -1;
    }
    else if (restartCountdown > 0)
    {
        --restartCountdown;
    }

    if (phase >= (float) tableSize)
    {
        phase -= (float) tableSize;
        buildTable (Table::random);
    }

    // Passing true sends a phase still past the table after one subtraction to 0, where the
    // unipolar output keeps the remainder.
    const int i = tableIndexAfterWrap (true);
    phase += increment;
    const float v = randomTable[(size_t) i];

    smoothed = smoothingA * smoothed + smoothingB * v;
    return (float) smoothed * depth.getNextValue();
}
