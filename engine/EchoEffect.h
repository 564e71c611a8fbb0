#pragma once

#include "engine/EffectFrame.h"
#include "engine/ParameterSmoother.h"
#include "engine/SmoothedSvf.h"
#include "engine/WaveTableLfo.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <array>
#include <cmath>

/** The ECHO module of the effect chain: a stereo tape-style echo. What is written to the
    delay memory is dithered, wobbled in level, saturated by the error function and held between
    200 Hz and 6600 Hz; the feedback passes a 3200 Hz low-pass; the delay time glides at 0.46 Hz
    and wobbles slightly, set freely or as a note length at the host tempo.

    Threads: construction with the processor; everything else on the audio thread (setTiming,
    setTempo, setFeedback and setEnabled come from the processor's parameter push and block
    callback, never while process runs).
*/
class EchoEffect
{
public:
    static constexpr int ringSamples = 384000;  // one fixed delay memory per channel at every sample rate
    static constexpr int numNoteLengths = 21;
    static constexpr double defaultTempoBpm = 120.01;
    // The host tempo arrives unchecked; outside this range a note length means nothing musical
    // and the delay arithmetic loses its precision.
    static constexpr double minTempoBpm = 10.0;
    static constexpr double maxTempoBpm = 1000.0;
    static constexpr double fallbackTempoBpm = 120.0;  // for a tempo that is not a number

    EchoEffect();

    void prepare (double newSampleRate);

    /** Clears the delay memory, the feedback and the filters' states; the next sample takes the
        delay without gliding. */
    void reset();

    /** rateValue: normalised "Echo Rate"; syncOn: "Echo Sync". */
    void setTiming (float rateValue, bool syncOn) noexcept;
    void setTempo (double beatsPerMinute) noexcept;

    /** Normalised "Echo Feedback": loop gain value^2 x 1.15. */
    void setFeedback (float value) noexcept
    {
        if (! std::isnan (value))
            feedback.setTargetValue (value * value * 1.15f);
    }

    /** "Echo Enable": the write gate fades what is stored in or out over 10 ms. */
    void setEnabled (bool on) noexcept { gate.setTargetValue (on ? 1.0f : 0.0f); }

    /** mix: the plain smoother of "Echo Mix"; enable: the smoother of "Echo Enable". */
    void process (float* left, float* right, int numSamples, ParameterSmoother& mix, ParameterSmoother& enable) noexcept
    {
        runEffectFrame<mixLawOf (EffectId::echo)> (left, right, numSamples, mix, enable,
                                                   [this] (float& l, float& r) { processSample (l, r); });
    }

    /** The input goes in, the delayed wet signal comes out. */
    void processSample (float& left, float& right) noexcept;

    float getDelaySeconds() const noexcept { return delaySeconds; }
    double getTempo() const noexcept { return tempo; }
    int getNoteIndex() const noexcept { return noteIndex; }
    double getSmoothedDelaySamples() const noexcept { return smoothedDelay; }
    double getReadPosition() const noexcept { return readPosition; }
    int getWriteIndex() const noexcept { return writeIndex; }
    /** The delay wobble and the level dip: two LFOs, each with a random sequence of its own. */
    const WaveTableLfo& getFlutter() const noexcept { return flutter; }
    const WaveTableLfo& getWow() const noexcept { return wow; }

    /** Fixes every random source, so a test can repeat a run exactly. */
    void reseed (std::int64_t seed) noexcept;

    /** The processor's gain in front of the stored signal's low-pass; stays 1. */
    float inputGain = 1.0f;

    /** The stored signal's error function from the maths library throughout instead of its
        polynomial near zero: the reference a render is compared against. */
    bool referenceMaths = false;

private:
    void updateDelaySeconds() noexcept;

    static const std::array<double, numNoteLengths> noteLengths;  // beats

    juce::AudioBuffer<float> buffer;
    float* ring[2] = { nullptr, nullptr };
    int writeIndex = 0;
    double sampleRate = 44100.0;
    double tempo = defaultTempoBpm;
    double readPosition = 0.0;
    float delaySeconds = 1.0f;
    float rate = 1.0f;
    bool sync = false;
    int noteIndex = 0;
    double delayA = 0.0, delayB = 1.0;  // one-pole glide of the delay time at 0.46 Hz
    double smoothedDelay = 0.0;         // samples
    SmoothedSvf storeLowPass, storeHighPass, feedbackLowPass;
    ParameterSmoother feedback;
    WaveTableLfo flutter, wow;
    double wowA = 0.0, wowB = 1.0;  // one-pole smoothing of the wow at 0.58 Hz
    double smoothedWow = 0.0;
    bool firstSample = true;
    float feedbackLeft = 0.0f, feedbackRight = 0.0f;
    ParameterSmoother gate;
    juce::Random random;
};
