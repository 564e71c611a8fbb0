#pragma once

#include "engine/Convolver.h"
#include "engine/ParameterSmoother.h"

#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_audio_formats/juce_audio_formats.h>
#include <juce_events/juce_events.h>

#include <atomic>
#include <cstddef>
#include <memory>

namespace kestrix
{
/** Turns a stereo impulse response into a running stereo convolution: loads it from an audio
    file image in memory, brings it to a fixed loudness, resamples it to the processing rate,
    cuts it into the partitions of two Convolvers (one per channel) and then replaces a stereo
    buffer, block by block, with its convolution scaled by the output level.

    Latency: none. The head partition follows the host block size but is never shorter than
    minimumHeadBlockSize; blocks shorter than that are still answered at once (the convolver
    re-transforms its partly filled head block on every call), so a small host block costs
    more per sample but adds no delay.

    Threads: construction, loads and builds run on the thread that prepares the owner (the
    processor's constructor and prepare step), never while process runs; process runs on the
    audio thread. ready and busy are atomics so a process call that does meet a build sees a
    consistent "not ready" and passes its buffer on. level is retargeted by the owner on the
    audio thread.
*/
class ConvolverEngine : public juce::ChangeBroadcaster
{
public:
    static constexpr int minimumTailBlockSize = 8192;
    /** Shortest head partition, the size also used when the block size is unknown. Shorter
        heads do not lower the latency (there is none) and cost more per sample: the older
        partitions' products, T / H of them per H samples, dominate below it. */
    static constexpr int minimumHeadBlockSize = 128;
    /** Head partition used when the block size is unknown (negative). */
    static constexpr int unknownBlockHeadSize = 128;
    static constexpr int initialScratchSize = 4096;
    static constexpr double minimumNormalisationGain = 0.005;
    static constexpr double maximumNormalisationGain = 2.0;
    static constexpr int busyWaitCount = 15;
    static constexpr int busyWaitMilliseconds = 110;

    ConvolverEngine();
    ~ConvolverEngine() override;

    /** Loads an audio file image (WAV, AIFF or Ogg Vorbis; read in place, not copied) and builds
        the convolvers for sampleRate and blockSize. gain above 0 is applied as it is; 0 or below
        asks for normalisation. Synchronous. Returns false when the image cannot be read or the
        build was dropped (the engine is then not ready). */
    bool loadImpulseResponseFromMemory (const void* data, std::size_t numBytes,
                                        double sampleRate, int blockSize, double gain);

    /** The build step. source: one or more channels (a mono response feeds both sides).
        Returns false, and leaves the engine not ready, when a rate is not above 0 or not finite,
        or the engine stayed busy. */
    bool buildConvolvers (const juce::AudioBuffer<float>& source, double sourceSampleRate,
                          double sampleRate, int blockSize, double gain);

    /** Replaces channels 0 and 1 of buffer (at least numSamples long) by their convolution times
        the level. Not ready: the buffer is left as it is. Any numSamples. */
    void process (juce::AudioBuffer<float>& buffer, int numSamples) noexcept;

    /** Waits while busy, at most 15 times 110 ms; true when idle. */
    bool waitUntilIdle();

    /** source at sourceRate into destination at destinationRate with the Lagrange interpolators,
        scaled by sourceRate / destinationRate so the convolution keeps its loudness. Reads no
        sample beyond the source. */
    void resampleImpulseResponse (const juce::AudioBuffer<float>& source, double sourceRate,
                                  juce::AudioBuffer<float>& destination, double destinationRate);

    bool isReady() const noexcept { return ready.load (std::memory_order_acquire); }
    bool isBusy() const noexcept { return busy.load (std::memory_order_acquire); }
    double getGain() const noexcept { return gain; }
    double getSampleRate() const noexcept { return sampleRate; }
    int getHeadBlockSize() const noexcept { return headBlockSize; }
    int getTailBlockSize() const noexcept { return tailBlockSize; }
    int getNumChannels() const noexcept { return numChannels; }
    int getImpulseLength() const noexcept { return impulseLength; }
    const juce::AudioBuffer<float>& getResampledImpulse() const noexcept { return resampledImpulse; }
    const Convolver& getConvolver (int channel) const noexcept { return channel == 0 ? *left : *right; }

    /** The head partition the engine uses for a host block size. */
    static int headBlockSizeFor (int blockSize) noexcept;

    /** Output level; 1 at construction, 10 ms ramps. */
    ParameterSmoother level;

private:
    juce::AudioFormatManager formatManager;
    std::unique_ptr<juce::AudioFormatReader> reader;
    juce::AudioBuffer<float> rawImpulse;
    juce::AudioBuffer<float> impulse;
    juce::AudioBuffer<float> resampledImpulse;
    juce::AudioBuffer<float> scratch;
    std::unique_ptr<Convolver> left, right;
    juce::LagrangeInterpolator interpolators[2];
    double sampleRate = 44100.0;
    double impulseSampleRate = 44100.0;
    int blockSize = 0;
    int numChannels = 0;
    int impulseLength = 0;
    int headBlockSize = 256;
    int tailBlockSize = 512;
    double gain = 1.0;
    std::atomic<bool> ready { false };
    std::atomic<bool> busy { false };
};
} // namespace kestrix
