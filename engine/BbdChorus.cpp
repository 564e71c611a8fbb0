/*
 * Runs two channels through a modulated delay line with pre-filtering, soft clipping and output
 * low-passes, and writes the wet signal alone. An LFO sweeps the line's clock between the ends
 * that updateSweep derives from mode, depth and stage count. processSample handles one sample of
 * one channel, while process does the same work in stretches when the delay line allows it.
 * Setters for mode, model and rate leave atomic values and a flag that the processing calls pick
 * up. When a channel's output is not wanted, its last two filters are skipped and later caught up
 * from a history ring, so both paths check discardedRun before they use those filters.
 */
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

// 10^0.15 is about 1.413, a gain of 3 dB.
const float outputGain = std::pow (10.0f, 0.15f);

int clampMode (int m) noexcept { return std::clamp (m, 0, 2); }
} // namespace

BbdChorus::BbdChorus()
{
    emphasisHighPass.highPass = true;

    // Ready to run at 44100 Hz even before the first prepare.
    prepare (sampleRate, constructionBlockSize);
}

void BbdChorus::OnePole::prepare (double rate) noexcept
{
    sampleRate = rate;
    setCutoffFrequency (cutoff);
    reset();
}

void BbdChorus::OnePole::setCutoffFrequency (float hz) noexcept
{
    cutoff = hz;
    // The tangent compensates for the frequency warping of the trapezoidal integrator. 1000 Hz at
    // 44100 Hz gives g of about 0.0714 and G of about 0.0666.
    const auto g = (float) std::tan (3.141592653589793238 * cutoff / sampleRate);
    G = g / (1 + g);
}

float BbdChorus::limitedCutoff (float hertz) const noexcept
{
    // The filters require a cutoff below half the rate; 1 Hz below it keeps the tangent finite
    // at any host rate.
    const float ceiling = std::max ((float) (sampleRate * 0.5 - 1.0), (float) (sampleRate * 0.25));
    return std::clamp (hertz, 1.0f, ceiling);
}

void BbdChorus::prepareFilter (OnePole& filter, float hertz)
{
    // The rate goes in first because the coefficient depends on it; the limited cutoff then
    // replaces the one the filter had kept.
    filter.prepare (sampleRate);
    filter.setCutoffFrequency (limitedCutoff (hertz));
}

void BbdChorus::prepare (double newSampleRate, int blockSize)
{
    // The negated test turns away NaN along with zero and negative rates, and the earlier setup
    // stays in force.
    if (! (newSampleRate > 0.0))
        return;

    sampleRate = newSampleRate;
    channels = 2;
    lfo.prepare (sampleRate, channels);
    delayLine.prepare (sampleRate, blockSize);

    prepareFilter (emphasisHighPass, emphasisHighPassHz);
    prepareFilter (emphasisLowPass, emphasisLowPassHz);
    prepareFilter (toneLowPass, toneHz);
    prepareFilter (outputLowPass, outputLowPassHz);

    // Needs the prepared LFO, whose second channel gets its phase here. The reset that follows
    // uses the mode this call makes active.
    updateSettings();
    reset();
}

void BbdChorus::applyInstrumentSetup()
{
    setStages (instrumentStages);
    setSpread (instrumentSpread);
    // Comes after the spread, which it reads to place the second channel's phase.
    updateSettings();
    setDepth (instrumentDepth);
    setToneCutoff (instrumentToneHz);
}

void BbdChorus::setStages (int newStages) noexcept
{
    // At least one stage, because the sweep takes the logarithm of a value proportional to the
    // count. The delay line keeps its own copy, so change the count through this method.
    stages = std::max (1, newStages);
    delayLine.stages = stages;
}

void BbdChorus::setToneCutoff (float hertz) noexcept
{
    if (std::isnan (hertz))
        return;

    // The output stage catches up on what it missed with the tone it had then.
    catchUpOutputStage (0);
    catchUpOutputStage (1);
    // Kept without the limit, so a later prepare can fit the wanted cutoff to its own rate.
    toneHz = hertz;
    toneLowPass.setCutoffFrequency (limitedCutoff (hertz));
}

void BbdChorus::setMode (int newMode) noexcept
{
    // The value is stored before the flag, and the flag's release order makes it visible to a
    // thread that sees the flag set. The setter can therefore run on another thread than the
    // processing.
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

    // Two straight lines that meet in the middle: 0 gives 0.1, 0.5 gives 1 and 1 gives 4.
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

    // The second channel is placed relative to where the first stands now, so a settings change
    // does not restart the sweep. In chorusBoth the two run in phase.
    double second = lfo.getPhase (0);
    if (m != chorusBoth)
    {
        second += spread * quarterCycle;
        // Brings the phase back into one cycle, also from below 0. A spread of 2 adds half a
        // cycle, so three quarters of a cycle become one quarter.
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
    // The filters have just been cleared, so an old backlog must not be run into them.
    discardedRun.fill (0);

    if (activeMode != chorusBoth && lfo.getNumChannels() >= 2)
    {
        // The LFO reset has set the phases back, so the spread between the channels is applied
        // again.
        double second = spread * quarterCycle;
        second -= std::floor (second / twoPi) * twoPi;
        lfo.setPhase (1, second);
    }

    // With 1024 stages the clock would be about 155152 Hz, and 1024 / (2 * 155152) is 3.3 ms.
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
    // Depth 0.5 reaches the table's longest delay, and depth 1 goes twice as far from the
    // shortest. In mode 0 a depth of 0.25 gives 1.66 + 1.845 = 3.505 ms.
    return (0.5 * (maxDelay[m] + minDelay[m]) - minDelay[m]) * depth * 4.0 + minDelay[m];
}

// The flag is cleared before the values are read, so a setter that comes in between raises it
// again and its change is taken at the next call.
void BbdChorus::takePendingSettings() noexcept
{
    // A plain load first: the exchange is a locked instruction that drains the store buffer,
    // and settings arrive at most once per block.
    if (settingsPending.load (std::memory_order_acquire) && settingsPending.exchange (false, std::memory_order_acq_rel))
        updateSettings();
}

void BbdChorus::updateSweep() noexcept
{
    // The sweep is exponential in the clock: linear in its logarithm between the clock of the
    // shortest delay and that of the longest. The two ends change only with the settings.
    const double dMin = getMinDelaySeconds();
    const double d = getMaxDelaySeconds();
    // processSample comes here for each sample, so the two logarithms are computed again only
    // after an end or the stage count has changed.
    if (d != sweepLongDelay || dMin != sweepShortDelay || stages != sweepStages)
    {
        sweepLongDelay = d;
        sweepShortDelay = dMin;
        sweepStages = stages;
        // The clock for a delay is stages / (2 * delay). A sweep value of 0 gives the short end
        // and 1 the long one; halfway between 1.66 and 5.35 ms lies their geometric mean, about
        // 2.98 ms.
        sweepLogShort = std::log (stages / (2.0 * dMin));
        sweepLogSpan = std::log (stages / (2.0 * d)) - sweepLogShort;
    }
}

// Advances the state of both filters, so it must run once per sample and channel, in order.
float BbdChorus::outputStage (int channel, float shelved) noexcept
{
    float y = delayLine.bend (shelved);
    y = outputLowPass.processSample (channel, y);
    return toneLowPass.processSample (channel, y);
}

void BbdChorus::catchUpOutputStage (int channel) noexcept
{
    // The output stage forgets within far fewer samples than the history holds: run it over what
    // was discarded (all of it, or the history's worth) and it stands where it would have been.
    const auto c = (size_t) channel;
    const int count = std::min (discardedRun[c], historyLength);
    // The index may start below 0; the mask wraps it to the end of the ring, which requires
    // historyLength to be a power of two.
    for (int i = historyEnd[c] - count; i < historyEnd[c]; ++i)
        outputStage (channel, history[c][(size_t) (i & (historyLength - 1))]);
    discardedRun[c] = 0;
}

// Each call moves the given channel's LFO and filters on by one sample, so call it once per
// channel and sample.
float BbdChorus::processSample (int channel, float x) noexcept
{
    takePendingSettings();

    channel &= 1;
    if (discardedRun[(size_t) channel] > 0)
        catchUpOutputStage (channel);

    const float e1 = emphasisHighPass.processSample (channel, x);
    const float e2 = emphasisLowPass.processSample (channel, e1);

    const float t = lfo.processSample (channel);
    const double v = 0.5 * t + 0.5;

    updateSweep();
    // The clock is shared by both channels and therefore set again on each call, before the line
    // is updated and read for this channel.
    delayLine.clock = std::exp (sweepLogShort + sweepLogSpan * v);

    delayLine.update (channel);
    const float y = outputStage (channel, delayLine.readBeforeClipping (channel));

    // The input enters the line after the readout, so this call's output is taken first.
    delayLine.push (channel, e2);

    return y * outputGain;
}

void BbdChorus::process (const float* in0, const float* in1, float* wet0, float* wet1, int numSamples) noexcept
{
    takePendingSettings();

    if (! delayLine.canRunStretches())
    {
        for (int i = 0; i < numSamples; ++i)
        {
            // Both channels run even when an output is null, so their states keep moving. Both
            // results exist before either is written, so the wet buffers may be the input buffers.
            const float y0 = processSample (0, in0[i]);
            const float y1 = processSample (1, in1[i]);
            if (wet0 != nullptr) wet0[i] = y0;
            if (wet1 != nullptr) wet1[i] = y1;
        }
        return;
    }

    // Once is enough for the block, as pending settings were taken above and the loop below
    // changes none of them.
    updateSweep();

    constexpr int stretchLength = BbdDelayLine::maxStretch;
    float* wets[2] = { wet0, wet1 };

    for (int start = 0; start < numSamples; start += stretchLength)
    {
        const int n = std::min (stretchLength, numSamples - start);
        float sweep[2][stretchLength], emphasised[2][stretchLength], shelved[2][stretchLength];
        double clocks[2][stretchLength];

        // Both channels in one loop: two independent chains the processor overlaps.
        {
            const float* x0 = in0 + start;
            const float* x1 = in1 + start;
            // The filter states live in locals during the loop and must be written back after it,
            // or the next stretch would start from old values.
            float highPass0 = emphasisHighPass.state[0], lowPass0 = emphasisLowPass.state[0];
            float highPass1 = emphasisHighPass.state[1], lowPass1 = emphasisLowPass.state[1];
            for (int i = 0; i < n; ++i)
            {
                emphasised[0][i] = emphasisLowPass.step (lowPass0, emphasisHighPass.step (highPass0, x0[i]));
                emphasised[1][i] = emphasisLowPass.step (lowPass1, emphasisHighPass.step (highPass1, x1[i]));
            }
            emphasisHighPass.state = { highPass0, highPass1 };
            emphasisLowPass.state = { lowPass0, lowPass1 };
        }

        for (int channel = 0; channel < 2; ++channel)
        {
            lfo.render (channel, sweep[channel], n);
            for (int i = 0; i < n; ++i)
            {
                const double v = 0.5 * sweep[channel][i] + 0.5;
                clocks[channel][i] = std::exp (sweepLogShort + sweepLogSpan * v);
            }
        }

        // The plan takes the clocks of both channels for the whole stretch and has to precede the
        // run over the same n samples.
        delayLine.plan (clocks[0], clocks[1], n);
        delayLine.run (emphasised[0], emphasised[1], shelved[0], shelved[1], n);

        // The soft clipping first, over the whole stretch (it keeps no state), then the two
        // low-passes, both channels in one loop where both are wanted.
        float bent[2][stretchLength];
        for (int channel = 0; channel < 2; ++channel)
        {
            const auto c = (size_t) channel;
            if (wets[c] != nullptr)
            {
                // The skipped samples are older than this stretch, so they must pass through the
                // filters before it does.
                if (discardedRun[c] > 0)
                    catchUpOutputStage (channel);
                for (int i = 0; i < n; ++i)
                    bent[c][i] = delayLine.bend (shelved[c][i]);
            }
            else
            {
                // Nobody listens to this channel, so its signal goes into the ring before
                // clipping, the point where outputStage takes it up again.
                for (int i = 0; i < n; ++i)
                    history[c][(size_t) ((historyEnd[c] + i) & (historyLength - 1))] = shelved[c][i];
                historyEnd[c] = (historyEnd[c] + n) & (historyLength - 1);
                // The cap matches the ring: after a longer silence the oldest samples have been
                // overwritten and cannot be replayed.
                discardedRun[c] = std::min (discardedRun[c] + n, historyLength);
            }
        }

        auto lowPasses = [this] (float x, float& outputState, float& toneState) noexcept
        {
            // Same filter order as outputStage, with the clipping already done, so switching
            // between the two paths keeps the filter states valid.
            return toneLowPass.step (toneState, outputLowPass.step (outputState, x)) * outputGain;
        };

        if (wet0 != nullptr && wet1 != nullptr)
        {
            float output0 = outputLowPass.state[0], tone0 = toneLowPass.state[0];
            float output1 = outputLowPass.state[1], tone1 = toneLowPass.state[1];
            for (int i = 0; i < n; ++i)
            {
                wet0[start + i] = lowPasses (bent[0][i], output0, tone0);
                wet1[start + i] = lowPasses (bent[1][i], output1, tone1);
            }
            outputLowPass.state = { output0, output1 };
            toneLowPass.state = { tone0, tone1 };
        }
        else
        {
            for (size_t c = 0; c < 2; ++c)
            {
                // The unwanted channel's two filter states stay untouched here; catchUpOutputStage
                // brings them forward when its output is wanted again.
                if (wets[c] == nullptr)
                    continue;
                float outputState = outputLowPass.state[c], toneState = toneLowPass.state[c];
                for (int i = 0; i < n; ++i)
                    wets[c][start + i] = lowPasses (bent[c][i], outputState, toneState);
                outputLowPass.state[c] = outputState;
                toneLowPass.state[c] = toneState;
            }
        }
    }
}
