#pragma once

#include "engine/ConvolverEngine.h"
#include "engine/EffectFrame.h"
#include "engine/ParameterSmoother.h"
#include "engine/SmoothedSvf.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <cstdint>

/** The spring's pre-delay: a stereo line of 131072 samples per channel (0.5 s up to 262 kHz),
    written backwards, read with linear interpolation, with a feedback path the spring leaves
    at 0.

    Threads: audio thread, apart from construction and prepare with the owner.
*/
class PreDelayLine
{
public:
    static constexpr int bufferLength = 131072;
    static constexpr std::uint32_t mask = 0x1ffff;
    static constexpr float delayRampSeconds = 0.1f;
    /** Longest delay in samples: the interpolation reads one sample further back. */
    static constexpr float maximumDelaySamples = (float) (bufferLength - 2);

    PreDelayLine();

    /** Rate for the ramps: 100 ms for the delay, 10 ms for the feedback; both jump to their
        targets; the feedback memory is cleared. */
    void prepare (double newSampleRate);

    /** Glides to a delay of this many samples over 100 ms (limited to 0 .. maximumDelaySamples). */
    void setDelaySamples (float samples) noexcept;

    void processSample (float& left, float& right) noexcept
    {
        const std::uint32_t i = (writeCounter - 1u) & mask;
        writeCounter -= 1u;  // unsigned: wraps instead of overflowing; only its value modulo 131072 matters

        const float f = feedback.getNextValue();
        float l = f * lastLeft + left;
        float r = f * lastRight + right;

        if (clip)
        {
            l = juce::jlimit (-1.0f, 1.0f, l);
            r = juce::jlimit (-1.0f, 1.0f, r);
        }

        float* const bufferL = buffer.getWritePointer (0);
        float* const bufferR = buffer.getWritePointer (1);
        bufferL[i] = l;
        bufferR[i] = r;

        const float d = delay.getNextValue();
        const auto whole = (std::uint32_t) d;
        const float g = d - (float) whole;
        const std::uint32_t k = (writeCounter + whole) & mask;
        const std::uint32_t k1 = (k + 1u) & mask;

        lastLeft = g * bufferL[k1] + (1.0f - g) * bufferL[k];
        lastRight = g * bufferR[k1] + (1.0f - g) * bufferR[k];
        left = lastLeft;
        right = lastRight;
    }

    void process (float* left, float* right, int numSamples) noexcept;

    double getSampleRate() const noexcept { return sampleRate; }
    std::uint32_t getWriteCounter() const noexcept { return writeCounter; }

    /** Feedback gain (0; the spring never sets it) and delay in samples. */
    ParameterSmoother feedback;
    ParameterSmoother delay;
    bool clip = false;

private:
    friend class PreDelayLineTestAccess;

    juce::AudioBuffer<float> buffer { 2, bufferLength };
    std::uint32_t writeCounter = 131071;
    double sampleRate = 44100.0;
    float lastLeft = 0.0f;
    float lastRight = 0.0f;
};

/** The SPRING module of the effect chain: pre-delay, convolution with the embedded stereo spring
    response "Helixon_stereo.wav" and a tone control (a low-pass and a high-pass), in the effect
    frame with the square-law mix.

    Blocks of any length are taken: a block longer than the prepared size is worked through in
    pieces of the prepared size, with the frame's regime chosen once for the whole block.

    Threads: construction and prepareToPlay where the processor constructs and prepares (the
    impulse-response load blocks that thread until the convolvers are built); process, reset,
    setPreDelay and setTone on the audio thread. The mix and enable smoothers are retargeted by
    the parameters on any thread.
*/
class SpringEffect
{
public:
    static constexpr double initialSampleRate = 44100.0;
    static constexpr int initialBlockSize = 512;
    static constexpr float outputLevel = 0.666f;
    static constexpr float maximumPreDelaySeconds = 0.5f;

    SpringEffect();

    /** Loads the embedded response for the stored rate and block size, normalised, and sets the
        engine's level to 0.666. Returns false when the response could not be built. */
    bool prepare();

    /** Reloads the response only when the rate or the block size changed. A rate that is not a
        positive number or a block size below 1 keeps the previous one. */
    void prepareToPlay (double newSampleRate, int newBlockSize);

    /** Clears the tone filters; the pre-delay memory and the convolution keep their state. */
    void reset();

    /** Normalised "Spring PreDelay": 0 .. 0.5 s, reached over 100 ms. */
    void setPreDelay (float value) noexcept;

    /** Normalised "Spring Tone": 0.5 flat, towards 0 a low-pass down to 1000 Hz, towards 1 a
        high-pass up to 1000 Hz. */
    void setTone (float tone) noexcept;

    /** mix: the plain smoother of "Spring Mix"; enable: the smoother of "Spring Enable".
        right may be null or equal to left (mono output): the module's right path then runs on
        a copy and only left is written. */
    void process (float* left, float* right, int numSamples,
                  ParameterSmoother& mix, ParameterSmoother& enable) noexcept;

    double getSampleRate() const noexcept { return sampleRate; }
    int getBlockSize() const noexcept { return blockSize; }
    int getLoadCount() const noexcept { return loadCount; }
    const kestrix::ConvolverEngine& getEngine() const noexcept { return engine; }
    const PreDelayLine& getPreDelay() const noexcept { return preDelay; }
    const SmoothedSvf& getToneLowPass() const noexcept { return toneLowPass; }
    const SmoothedSvf& getToneHighPass() const noexcept { return toneHighPass; }

private:
    void processPiece (float* left, float* right, bool mono, int offset, int numSamples,
                       bool ramping, ParameterSmoother& mix, ParameterSmoother& enable) noexcept;

    double sampleRate = initialSampleRate;
    int blockSize = initialBlockSize;
    int loadCount = 0;
    float preDelayValue = 0.0f;  // normalised "Spring PreDelay", kept for rate changes
    juce::AudioBuffer<float> work { 2, initialBlockSize };
    kestrix::ConvolverEngine engine;
    PreDelayLine preDelay;
    SmoothedSvf toneLowPass;
    SmoothedSvf toneHighPass;
};
