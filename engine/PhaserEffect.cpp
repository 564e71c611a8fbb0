/*
 * Sets up the phaser's sine LFO and its rate-dependent values, and zeroes the all-pass and
 * feedback memories that processSample carries between samples.
 */
#include "engine/PhaserEffect.h"

namespace
{
constexpr double rampSeconds = 0.01;
} // namespace

PhaserEffect::PhaserEffect()
{
    lfo.buildTable (WaveTableLfo::Table::sine);
    lfo.setRate (constructionRateHz);
}

void PhaserEffect::prepare (double newSampleRate)
{
    // NaN fails this test too, so the previous rate stays.
    if (! (newSampleRate > 0.0))
        return;

    sampleRate = newSampleRate;
    nyquistHz = (float) (sampleRate * 0.5);
    lfo.prepare (sampleRate);
    feedback.reset (sampleRate, rampSeconds);
    clearStates();
}

void PhaserEffect::reset()
{
    clearStates();
}

void PhaserEffect::clearStates() noexcept
{
    lastLeft = lastRight = 0.0f;
    stateLeft.fill (0.0f);
    stateRight.fill (0.0f);
}
