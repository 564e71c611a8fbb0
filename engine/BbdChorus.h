#pragma once

#include "engine/BbdDelayLine.h"
#include "engine/MultiChannelLfo.h"

#include <array>
#include <atomic>

/** The instrument's chorus: a two-channel bucket-brigade delay whose clock an LFO sweeps
    exponentially, with pre-emphasis before and de-emphasis after the delay. Three modes (I, II,
    I and II together) and two models that differ only in their LFO rates.

    Threads: prepare, reset and the set-up setters (setStages, setSpread, setDepth, setToneCutoff,
    applyInstrumentSetup) run while audio is stopped; setMode, setModel and setRate may run on any
    thread while audio runs: they store atomics and raise settingsPending, which processSample
    takes on the audio thread before the next sample, so a change is never seen half applied.
*/
class BbdChorus
{
public:
    enum Mode : int
    {
        chorusI = 0,
        chorusII = 1,
        chorusBoth = 2
    };

    static constexpr float emphasisHighPassHz = 15.915494f;
    static constexpr float emphasisLowPassHz = 7234.3154f;
    static constexpr float constructionToneHz = 14500.0f;
    static constexpr float outputLowPassHz = 18000.0f;
    static constexpr float instrumentToneHz = 6020.0f;
    static constexpr int instrumentStages = 256;
    static constexpr float instrumentSpread = 2.0f;  // quarter cycles: the channels run half a cycle apart
    static constexpr float instrumentDepth = 0.5f;

    BbdChorus();

    void prepare (double newSampleRate, int blockSize);
    void reset();

    /** The processor's set-up right after prepare: 256 stages, channels half a cycle apart,
        depth 0.5 and the tone low-pass at 6020 Hz (or just below half the rate). */
    void applyInstrumentSetup();

    void setStages (int newStages) noexcept;
    void setSpread (float quarterCycles) noexcept { spread = quarterCycles; }
    void setDepth (float newDepth) noexcept { depth = newDepth; }
    /** Moves the tone low-pass; held just below half the sample rate. */
    void setToneCutoff (float hertz) noexcept;

    void setMode (int newMode) noexcept;
    void setModel (bool secondModel) noexcept;
    /** x in 0..1: rate factor 0.1 at 0, 1.0 at 0.5, 4.0 at 1. */
    void setRate (float x) noexcept;

    /** LFO rate and wave from mode, model and rate; re-derives the second channel's phase. */
    void updateSettings() noexcept;

    /** One sample of channel 0 or 1; returns the wet sample. */
    float processSample (int channel, float x) noexcept;

    /** A block of both channels, the same as processSample on channel 0 then 1 at each sample
        (settings are taken once, before the first). A wet pointer may be the input's. Where a
        wet pointer is null that channel's output is not wanted: everything up to its output stage
        runs as ever, and the output stage (soft clipping and the two output low-passes) picks up
        where it would have been when the channel is next wanted. */
    void process (const float* in0, const float* in1, float* wet0, float* wet1, int numSamples) noexcept;

    /** Shortest and longest delay of the sweep for the current mode, in seconds. */
    double getMinDelaySeconds() const noexcept;
    double getMaxDelaySeconds() const noexcept;

    const BbdDelayLine& getDelayLine() const noexcept { return delayLine; }

    /** The delay line's output stage from the maths library instead of its polynomial: the
        reference a render is compared against. */
    void setReferenceMaths (bool on) noexcept
    {
        catchUpOutputStage (0);
        catchUpOutputStage (1);
        delayLine.referenceMaths = on;
    }
    /** The block path's delay stretches with both channels in vector lanes (the default) or one
        channel after the other: the second is the first's reference. */
    void setLanes (bool on) noexcept { delayLine.lanes = on; }
    const MultiChannelLfo& getLfo() const noexcept { return lfo; }
    float getRateFactor() const noexcept { return rateFactor.load (std::memory_order_relaxed); }
    int getMode() const noexcept { return activeMode; }
    float getToneCutoff() const noexcept { return toneLowPass.getCutoffFrequency(); }
    float getOutputLowPassCutoff() const noexcept { return outputLowPass.getCutoffFrequency(); }
    double getSampleRate() const noexcept { return sampleRate; }

private:
    /** Trapezoidal one-pole low- or high-pass, one state per channel (the framework's first-order
        filter, step for step). */
    struct OnePole
    {
        bool highPass = false;
        float cutoff = 1000.0f;
        float G = 0.0f;
        double sampleRate = 44100.0;
        std::array<float, 2> state {};

        void prepare (double rate) noexcept;
        void setCutoffFrequency (float hz) noexcept;
        float getCutoffFrequency() const noexcept { return cutoff; }
        void reset() noexcept { state.fill (0.0f); }

        float processSample (int channel, float x) noexcept { return step (state[(size_t) channel], x); }

        /** One sample with the state held by the caller (in a register over a stretch). */
        float step (float& s, float x) const noexcept
        {
            const float v = G * (x - s);
            const float y = v + s;
            s = y + v;
            return highPass ? x - y : y;
        }
    };

    // Shelf outputs kept while a channel's output is not wanted: enough for the output stage,
    // whose longest memory (the tone low-pass at 192 kHz) fades far below 1e-20 within them, to pick up
    // exactly where it would have been.
    static constexpr int historyLength = 1024;

    float limitedCutoff (float hertz) const noexcept;
    void prepareFilter (OnePole& filter, float hertz);
    void takePendingSettings() noexcept;
    void updateSweep() noexcept;
    float outputStage (int channel, float shelved) noexcept;
    void catchUpOutputStage (int channel) noexcept;

    MultiChannelLfo lfo;
    BbdDelayLine delayLine;
    OnePole emphasisHighPass, emphasisLowPass, toneLowPass, outputLowPass;
    std::array<std::array<float, historyLength>, 2> history {};
    std::array<int, 2> historyEnd {};     // where the next discarded shelf output goes
    std::array<int, 2> discardedRun {};   // shelf outputs discarded since the output stage last ran
    float toneHz = constructionToneHz;  // as asked, before the limit of the current rate
    int stages = 512;
    std::atomic<int> mode { chorusI };  // as last asked
    int activeMode = chorusI;            // as applied by updateSettings on the audio thread
    std::atomic<bool> model { true };
    float spread = 1.0f;  // quarter cycles
    float depth = 0.5f;
    std::atomic<float> rateFactor { 0.5f };
    std::atomic<bool> settingsPending { false };
    double sampleRate = 44100.0;
    int channels = 2;

    // Ends of the clock sweep in natural logarithms, kept for the delays and stages they came from.
    double sweepShortDelay = -1.0, sweepLongDelay = -1.0;
    int sweepStages = -1;
    double sweepLogShort = 0.0, sweepLogSpan = 0.0;
};
