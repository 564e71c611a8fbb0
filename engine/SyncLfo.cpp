/*
 * Produces one LFO value per control block from a 32-bit phase whose full range is one cycle, so
 * unsigned wrapping starts the next cycle by itself. Rate, division and tempo are turned into
 * phase steps when they change, and advancePhase only picks one and adds it. renderControlValue
 * shapes the phase and scales it by a fade that moves separately.
 */
#include "engine/SyncLfo.h"

#include <cmath>

namespace
{
constexpr double twoTo32 = 4294967296.0;

// Hz at LFORATE 0, 1, ..., 10.
constexpr float freeRateCurveHz[11] = { 0.02f,      0.0568152f, 0.1613982f, 0.4584934f, 1.3024689f, 3.7f,
                                        5.6232271f, 8.5461311f, 12.9883337f, 19.7395554f, 30.0f };

// Beats per LFO cycle, read at index (23 - LFOSTEP).
constexpr double tempoDivisionBeats[SyncLfo::divisionCount] = {
    0.0625, 0.083333333, 0.09375,   0.125, 0.16666667, 0.1875, 0.25, 0.33333333,
    0.375,  0.5,         0.66666667, 0.75, 1,          1.3333333, 1.5, 2,
    2.6666667, 3,        4,          8,    12,         16,    24,   32
};

// A phase step that does not fit 32 bits saturates instead of wrapping into nonsense.
std::uint32_t toIncrement (double x) noexcept
{
    // Written as a negation so that NaN gives 0 as well.
    if (! (x > 0.0))
        return 0;
    if (x >= twoTo32 - 1.0)
        return 0xFFFFFFFFu;
    return static_cast<std::uint32_t> (x);
}

double usableTempo (double bpm) noexcept
{
    return (std::isfinite (bpm) && bpm > 0.0) ? bpm : SyncLfo::defaultBpm;
}
} // namespace

SyncLfo::SyncLfo() noexcept
{
    setSampleRate (44100.0);
}

void SyncLfo::setSampleRate (double oversampledRateHz) noexcept
{
    if (std::isfinite (oversampledRateHz) && oversampledRateHz > 0.0)
        sampleRate = oversampledRateHz;

    updateSyncIncrement();
    updateFadeIncrement();
}

void SyncLfo::setDelay (float seconds) noexcept
{
    // Only the speed of the fade changes here; its position stays until restartFade or setFade.
    delay = std::isfinite (seconds) ? seconds : 0.0f;
    updateFadeIncrement();
}

void SyncLfo::setDivision (int stepIndex) noexcept
{
    if (stepIndex < 0 || stepIndex >= divisionCount)
        return;

    // The table runs from short to long and the index is reversed: step 0 reads entry 23 (32
    // beats), step 11 entry 12 (1 beat).
    division = tempoDivisionBeats[divisionCount - 1 - stepIndex];
    updateSyncIncrement();
}

void SyncLfo::setRate (float hertz) noexcept
{
    // The hertz value is not stored, so the step belongs to the sample rate in force now; call
    // this again after setSampleRate. 1 Hz at 44100 gives 97391.
    freeIncrement = toIncrement (static_cast<double> (hertz) * twoTo32 / sampleRate);
}

void SyncLfo::syncToHost (double ppqPosition, double hostBpm, bool isPlaying, double samplesAhead) noexcept
{
    if (isPlaying && std::isfinite (ppqPosition))
    {
        // Converts samples to beats: 22050 samples at 120 bpm and 44100 Hz are 1 beat.
        const double ahead = std::isfinite (samplesAhead) && samplesAhead > 0.0
                                 ? samplesAhead * usableTempo (hostBpm) / (60.0 * sampleRate) : 0.0;
        const double cycles = (ppqPosition + ahead) / division;
        // A position so large that the cycle count overflows has no usable fraction: keep the phase.
        if (std::isfinite (cycles))
        {
            // floor keeps the fraction in range for positions before zero, where -0.25 cycles
            // becomes 0.75. Beat 5 with a division of 4 is 1.25 cycles, so the phase lands on a
            // quarter.
            const double fraction = cycles - std::floor (cycles);
            // Rounding can give exactly 2^32 for a fraction just below 1: take it modulo the cycle.
            phase = static_cast<std::uint32_t> (static_cast<std::uint64_t> (fraction * twoTo32) & 0xFFFFFFFFu);
        }
    }

    // Done while the host is stopped too, so the LFO runs on from its own phase at the current
    // tempo.
    bpm = usableTempo (hostBpm);
    syncIncrement = toIncrement (bpm * incrementPerBpm);
}

void SyncLfo::restartFade() noexcept
{
    fade = delay < minimumDelaySeconds ? 1.0f : 0.0f;
}

void SyncLfo::renderControlValue (int shape, bool scaleByModWheel, float modWheel) noexcept
{
    const double h = static_cast<double> (phase) / twoTo32;
    const double l = 2.0 * h - 1.0;

    switch (shape)
    {
        case triangle:      value = static_cast<float> (1.0 - 4.0 * std::abs (h - 0.5)); break;
        // Two parabolas stand in for the sine, negative half first: h = 0.25 gives l = -0.5 and
        // the value -1, h = 0.75 gives 1.
        case sine:          value = static_cast<float> ((1.0 - std::abs (l)) * l * 4.0); break;
        // The top bit of the phase becomes the sign, so the first half cycle is positive.
        case square:        value = static_cast<std::int32_t> (phase) >= 0 ? 1.0f : -1.0f; break;
        case rampUp:        value = static_cast<float> (l); break;
        case rampDown:      value = static_cast<float> (1.0 - 2.0 * h); break;
        case sampleAndHold:
            // A phase below the previous one means a new cycle began, or host sync moved it back.
            // Otherwise the last value is held. previousPhase starts at its maximum, so the first
            // render at phase 0 draws a value.
            if (phase < previousPhase)
            {
                // Multiplied as unsigned because the product overflows, which is undefined for
                // signed integers.
                seed = static_cast<std::int32_t> (static_cast<std::uint32_t> (seed) * 259u);
                value = static_cast<float> (static_cast<double> (seed) / 2147483648.0);
            }
            break;
        default: value = 0.0f; break;
    }

    // Without the gate the fade stands still but its gain still applies.
    if (fade < 1.0f && gate)
    {
        fade += fadeIncrement;
        if (fade >= 1.0f)
            fade = 1.0f;
    }

    fadeGain = fadeGainOf (fade);
    output = value * fadeGain;
    if (scaleByModWheel)
        output *= modWheel;
}

void SyncLfo::advancePhase (bool synced) noexcept
{
    previousPhase = phase;
    // Product and sum both wrap modulo 2^32, which drops whole cycles only.
    phase += static_cast<std::uint32_t> (controlBlockSamples) * (synced ? syncIncrement : freeIncrement);
}

float SyncLfo::freeRateHz (float lfoRate) noexcept
{
    if (! (lfoRate > 0.0f))
        return freeRateCurveHz[0];
    if (lfoRate >= 10.0f)
        return freeRateCurveHz[10];

    // The early returns leave k in 0..9, so k + 1 is a valid entry. 2.5 lies halfway between
    // entries 2 and 3, about 0.31 Hz.
    const int k = static_cast<int> (lfoRate);
    const float t = lfoRate - static_cast<float> (k);
    return freeRateCurveHz[k] + (freeRateCurveHz[k + 1] - freeRateCurveHz[k]) * t;
}

double SyncLfo::divisionBeats (int stepIndex) noexcept
{
    if (stepIndex < 0 || stepIndex >= divisionCount)
        return 1.0;
    return tempoDivisionBeats[divisionCount - 1 - stepIndex];
}

float SyncLfo::fadeGainOf (float fadePosition) noexcept
{
    if (fadePosition >= 1.0f)
        return 1.0f;
    // A position of 5/6 gives 0.5; at 2/3 or below the result is 0.
    const float rise = 3.0f * fadePosition - 2.0f;
    return rise > 0.0f ? rise : 0.0f;
}

void SyncLfo::updateFadeIncrement() noexcept
{
    // Share of the whole fade covered by one control block: 0.1 s at 44100 Hz gives 16 / 4410, so
    // about 276 blocks.
    fadeIncrement = delay >= minimumDelaySeconds
                        ? static_cast<float> (controlBlockSamples / (static_cast<double> (delay) * sampleRate))
                        : 1.0f;
}

void SyncLfo::updateSyncIncrement() noexcept
{
    // 2^32 / (60 x division x rate): one cycle per `division` beats at one beat per minute.
    incrementPerBpm = 1073741824.0 / (division * 15.0 * sampleRate);
    // With 1 beat per cycle, 120 bpm and 44100 Hz the step is 194783, or 2 Hz. The factor per bpm
    // is kept so that syncToHost only has to multiply.
    syncIncrement = toIncrement (incrementPerBpm * bpm);
}
