#include "engine/BbdChorus.h"

#include <algorithm>
#include <cmath>

namespace
{
constexpr double twoPi = 6.283185307179586476925;
constexpr double quarterCycle = twoPi / 4.0;
constexpr int constructionBlockSize = 512;
constexpr double resetDelaySeconds = 0.0066;  // stages / clock: a 3.3 ms delay

// LFO rate in hertz by mode (rows) and model (columns), before the rate factor.
constexpr float lfoRatesHz[3][2] = { { 0.4f, 0.513f }, { 0.67f, 0.863f }, { 8.06f, 9.75f } };

// Delay range in seconds by mode.
constexpr double minDelay[3] = { 0.00166, 0.00166, 0.0033 };
constexpr double maxDelay[3] = { 0.00535, 0.00535, 0.0037 };

const float outputGain = std::pow (10.0f, 0.15f);

int clampMode (int m) noexcept { return std::clamp (m, 0, 2); }
} // namespace

BbdChorus::BbdChorus()
{
    emphasisHighPass.setType (juce::dsp::FirstOrderTPTFilterType::highpass);
    emphasisLowPass.setType (juce::dsp::FirstOrderTPTFilterType::lowpass);
    toneLowPass.setType (juce::dsp::FirstOrderTPTFilterType::lowpass);
    outputLowPass.setType (juce::dsp::FirstOrderTPTFilterType::lowpass);

    // Ready to run at 44100 Hz even before the first prepare.
    prepare (sampleRate, constructionBlockSize);
}

float BbdChorus::limitedCutoff (float hertz) const noexcept
{
    // The framework's filter requires a cutoff below half the rate; 1 Hz below it keeps the
    // tangent finite at any host rate.
    const float ceiling = std::max ((float) (sampleRate * 0.5 - 1.0), (float) (sampleRate * 0.25));
    return std::clamp (hertz, 1.0f, ceiling);
}

void BbdChorus::prepareFilter (juce::dsp::FirstOrderTPTFilter<float>& filter, float hertz, int blockSize)
{
    filter.prepare ({ sampleRate, (juce::uint32) std::max (1, blockSize), (juce::uint32) channels });
    filter.setCutoffFrequency (limitedCutoff (hertz));
}

void BbdChorus::prepare (double newSampleRate, int blockSize)
{
    if (! (newSampleRate > 0.0))
        return;

    sampleRate = newSampleRate;
    channels = 2;
    lfo.prepare (sampleRate, channels);
    delayLine.prepare (sampleRate, blockSize);

    prepareFilter (emphasisHighPass, emphasisHighPassHz, blockSize);
    prepareFilter (emphasisLowPass, emphasisLowPassHz, blockSize);
    prepareFilter (toneLowPass, toneHz, blockSize);
    prepareFilter (outputLowPass, outputLowPassHz, blockSize);

    updateSettings();
    reset();
}

void BbdChorus::applyInstrumentSetup()
{
    setStages (instrumentStages);
    setSpread (instrumentSpread);
    updateSettings();
    setDepth (instrumentDepth);
    setToneCutoff (instrumentToneHz);
}

void BbdChorus::setStages (int newStages) noexcept
{
    stages = std::max (1, newStages);
    delayLine.stages = stages;
}

void BbdChorus::setToneCutoff (float hertz) noexcept
{
    if (std::isnan (hertz))
        return;

    toneHz = hertz;
    toneLowPass.setCutoffFrequency (limitedCutoff (hertz));
}

void BbdChorus::setMode (int newMode) noexcept
{
    mode.store (clampMode (newMode), std::memory_order_relaxed);
    settingsPending.exchange (true, std::memory_order_acq_rel);
}

void BbdChorus::setModel (bool secondModel) noexcept
{
    model.store (secondModel, std::memory_order_relaxed);
    settingsPending.exchange (true, std::memory_order_acq_rel);
}

void BbdChorus::setRate (float x) noexcept
{
    if (std::isnan (x))
        return;

    const float factor = x > 0.5f ? (x - 0.5f) * 6.0f + 1.0f : x * 1.8f + 0.1f;
    rateFactor.store (factor, std::memory_order_relaxed);
    settingsPending.exchange (true, std::memory_order_acq_rel);
}

void BbdChorus::updateSettings() noexcept
{
    const int m = clampMode (mode.load (std::memory_order_relaxed));
    activeMode = m;
    const int column = model.load (std::memory_order_relaxed) ? 1 : 0;

    lfo.wave = m == chorusBoth ? MultiChannelLfo::invertedCosine : MultiChannelLfo::triangle;
    lfo.setFrequency (lfoRatesHz[m][column] * rateFactor.load (std::memory_order_relaxed));

    if (lfo.getNumChannels() < 2)
        return;

    double second = lfo.getPhase (0);
    if (m != chorusBoth)
    {
        second += spread * quarterCycle;
        second -= std::floor (second / twoPi) * twoPi;
    }
    lfo.setPhase (1, second);
}

void BbdChorus::reset()
{
    delayLine.reset();
    lfo.reset (0.0);

    for (auto* filter : { &emphasisHighPass, &emphasisLowPass, &toneLowPass, &outputLowPass })
        filter->reset();

    if (activeMode != chorusBoth && lfo.getNumChannels() >= 2)
    {
        double second = spread * quarterCycle;
        second -= std::floor (second / twoPi) * twoPi;
        lfo.setPhase (1, second);
    }

    delayLine.clock = stages / resetDelaySeconds;
    delayLine.reset();
}

double BbdChorus::getMinDelaySeconds() const noexcept
{
    return minDelay[activeMode];
}

double BbdChorus::getMaxDelaySeconds() const noexcept
{
    const int m = activeMode;
    return (0.5 * (maxDelay[m] + minDelay[m]) - minDelay[m]) * depth * 4.0 + minDelay[m];
}

float BbdChorus::processSample (int channel, float x) noexcept
{
    // A plain load first: the exchange is a locked instruction that drains the store buffer,
    // and settings arrive at most once per block.
    if (settingsPending.load (std::memory_order_acquire) && settingsPending.exchange (false, std::memory_order_acq_rel))
        updateSettings();

    channel &= 1;

    const double dMin = getMinDelaySeconds();
    const double d = getMaxDelaySeconds();

    const float e1 = emphasisHighPass.processSample (channel, x);
    const float e2 = emphasisLowPass.processSample (channel, e1);

    const float t = lfo.processSample (channel);
    const double v = 0.5 * t + 0.5;

    // The sweep is exponential in the clock: linear in its logarithm between the clock of the
    // shortest delay and that of the longest. The two ends change only with the settings.
    if (d != sweepLongDelay || dMin != sweepShortDelay || stages != sweepStages)
    {
        sweepLongDelay = d;
        sweepShortDelay = dMin;
        sweepStages = stages;
        sweepLogShort = std::log (stages / (2.0 * dMin));
        sweepLogSpan = std::log (stages / (2.0 * d)) - sweepLogShort;
    }
    delayLine.clock = std::exp (sweepLogShort + sweepLogSpan * v);

    delayLine.update (channel);
    float y = delayLine.read (channel);

    y = outputLowPass.processSample (channel, y);
    y = toneLowPass.processSample (channel, y);

    delayLine.push (channel, e2);

    return y * outputGain;
}
