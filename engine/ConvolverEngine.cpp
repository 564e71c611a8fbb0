/*
 * Feeds a stereo convolution from impulse data: a load decodes an audio image into rawImpulse, the
 * build copies up to two channels into impulse, sets their gain, resamples them and initialises a
 * fresh pair of convolvers, and process then runs the buffer through that pair. The ready and busy
 * flags tie these steps together: a build clears ready before it touches shared state and sets it
 * again as its last change to the engine, so process passes audio through unchanged until then.
 * The right convolver follows the left one, which fixes the order in which they are created, run
 * and destroyed.
 */
#include "engine/ConvolverEngine.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace kestrix
{
namespace
{
    constexpr int largestHeadBlockSize = 65536;

    // The finite test is needed as well as the sign test, because infinity is above 0.
    bool isUsableRate (double rate) noexcept
    {
        return std::isfinite (rate) && rate > 0.0;
    }
} // namespace

ConvolverEngine::ConvolverEngine()
{
    formatManager.registerFormat (new juce::WavAudioFormat(), true);
    formatManager.registerFormat (new juce::AiffAudioFormat(), false);
   #if JUCE_USE_OGGVORBIS
    formatManager.registerFormat (new juce::OggVorbisAudioFormat(), false);
   #endif

    scratch.setSize (2, initialScratchSize);
    scratch.clear();

    left = std::make_unique<Convolver>();
    right = std::make_unique<Convolver> (*left);

    level.setCurrentAndTargetValue (1.0f);
}

ConvolverEngine::~ConvolverEngine()
{
    // The left convolver is the host and must go first. Default member destruction would run in
    // reverse order of declaration and destroy the follower before it.
    left.reset();
    right.reset();
    reader.reset();
}

// Doubles from 128 until the host block fits: 0 to 128 give 128, 300 gives 512. The cap of 65536
// also ends the doubling long before the shift could overflow for a huge block size.
int ConvolverEngine::headBlockSizeFor (int hostBlockSize) noexcept
{
    if (hostBlockSize < 0)
        return unknownBlockHeadSize;

    int size = minimumHeadBlockSize;

    while (size < hostBlockSize && size < largestHeadBlockSize)
        size <<= 1;

    return size;
}

// Polls in steps of 110 ms and gives up after 15 of them, about 1.65 s, so it blocks the calling
// thread and doesn't belong on the audio thread.
bool ConvolverEngine::waitUntilIdle()
{
    for (int i = 0; i < busyWaitCount && busy.load (std::memory_order_acquire); ++i)
        juce::Time::waitForMillisecondCounter (juce::Time::getMillisecondCounter() + (juce::uint32) busyWaitMilliseconds);

    return ! busy.load (std::memory_order_acquire);
}

bool ConvolverEngine::loadImpulseResponseFromMemory (const void* data, std::size_t numBytes,
                                                     double newSampleRate, int newBlockSize, double newGain)
{
    if (! waitUntilIdle())
        return false;

    // Cleared before decoding, so a failed load leaves the engine not ready instead of still
    // playing the previous response.
    ready.store (false, std::memory_order_release);
    busy.store (true, std::memory_order_release);

    reader.reset();

    // Stays null when no registered format recognises the image, which the test below turns into a
    // false result.
    if (data != nullptr && numBytes > 0)
        reader.reset (formatManager.createReaderFor (std::make_unique<juce::MemoryInputStream> (data, numBytes, false)));

    bool built = false;

    // A broken header can claim any length; a response of over ten minutes at 96 kHz is not one.
    constexpr juce::int64 longestResponse = 1 << 26;

    if (reader != nullptr && reader->lengthInSamples > 0 && reader->lengthInSamples <= longestResponse
        && reader->numChannels > 0)
    {
        impulseLength = (int) reader->lengthInSamples;
        numChannels = (int) reader->numChannels;
        rawImpulse.setSize (numChannels, impulseLength);
        rawImpulse.clear();
        reader->read (&rawImpulse, 0, impulseLength, 0, true, true);

        // buildConvolvers waits for busy to clear before it starts. Left set here, the flag would
        // make it wait out the full 1.65 s and refuse the build.
        busy.store (false, std::memory_order_release);
        built = buildConvolvers (rawImpulse, reader->sampleRate, newSampleRate, newBlockSize, newGain);
    }

    busy.store (false, std::memory_order_release);
    return built;
}

bool ConvolverEngine::buildConvolvers (const juce::AudioBuffer<float>& source, double sourceSampleRate,
                                       double newSampleRate, int newBlockSize, double newGain)
{
    if (! waitUntilIdle())
        return false;

    ready.store (false, std::memory_order_release);

    // A rate at or below 0 would divide by zero in the resampler; such a response is refused.
    if (! isUsableRate (sourceSampleRate) || ! isUsableRate (newSampleRate)
        || source.getNumChannels() < 1 || source.getNumSamples() < 1)
        return false;

    busy.store (true, std::memory_order_release);

    level.reset (newSampleRate, 0.01);

    blockSize = newBlockSize;
    headBlockSize = headBlockSizeFor (newBlockSize);
    // Both sizes are powers of two and the tail is at least twice the head, so a tail period is a
    // whole number of head blocks: head 512 gives tail 8192, head 8192 gives 16384.
    tailBlockSize = std::max (minimumTailBlockSize, 2 * headBlockSize);

    // The scratch only grows here. A later call longer than it is still handled, because process
    // works in chunks.
    if (scratch.getNumSamples() < newBlockSize)
    {
        scratch.setSize (2, newBlockSize + 1);
        scratch.clear();
    }

    sampleRate = newSampleRate;
    numChannels = source.getNumChannels();
    impulseSampleRate = sourceSampleRate;
    impulseLength = source.getNumSamples();

    // Channels past the second are ignored, although numChannels keeps the source's count.
    const int used = std::min (2, numChannels);
    impulse.setSize (used, impulseLength);

    for (int ch = 0; ch < used; ++ch)
    {
        const float* in = source.getReadPointer (ch);
        float* out = impulse.getWritePointer (ch);

        // A single NaN or infinity would spoil the energy sum and spread through a whole
        // partition's spectrum, so such samples become 0.
        for (int i = 0; i < impulseLength; ++i)
            out[i] = std::isfinite (in[i]) ? in[i] : 0.0f;
    }

    if (newGain > 0.0)
    {
        impulse.applyGain ((float) newGain);
        gain = newGain;
    }
    else
    {
        // The louder channel ends with unit energy; both keep their balance.
        double g = 0.0;

        for (int ch = 0; ch < used; ++ch)
        {
            double energy = 0.0;
            const float* x = impulse.getReadPointer (ch);

            for (int i = 0; i < impulseLength; ++i)
                energy += (double) x[i] * (double) x[i];

            // A silent channel takes the largest gain, so it never decides the minimum. With
            // energies 4 and 16 the gains are 0.5 and 0.25; 0.25 is used for both, leaving
            // energies 0.25 and 1.
            const double channelGain = energy > 0.0 ? 1.0 / std::sqrt (energy) : maximumNormalisationGain;
            g = ch == 0 ? channelGain : std::min (g, channelGain);
        }

        // The limits win over unit energy: an energy of 0.01 asks for a gain of 10 but gets 2,
        // ending at 0.04.
        g = juce::jlimit (minimumNormalisationGain, maximumNormalisationGain, g);
        gain = g;

        if (std::abs ((float) g - 1.0f) > std::numeric_limits<float>::epsilon())
            impulse.applyGain ((float) g);
    }

    resampleImpulseResponse (impulse, impulseSampleRate, resampledImpulse, sampleRate);

    // The left convolver's thread runs both channels' tail jobs; it goes first, stopping the
    // thread before the right one goes.
    left.reset();
    right.reset();
    left = std::make_unique<Convolver>();
    right = std::make_unique<Convolver> (*left);

    const int length = resampledImpulse.getNumSamples();
    const bool leftDone = left->init (headBlockSize, tailBlockSize, resampledImpulse.getReadPointer (0), length);
    // A mono response gives both sides channel 0. The partition sizes must match the left
    // convolver's, since its thread also runs this one's tail jobs.
    const bool rightDone = right->init (headBlockSize, tailBlockSize,
                                        resampledImpulse.getReadPointer (resampledImpulse.getNumChannels() > 1 ? 1 : 0),
                                        length);

    if (! (leftDone && rightDone))
    {
        busy.store (false, std::memory_order_release);
        return false;
    }

    // The release store pairs with the acquire load in process, which therefore sees the finished
    // convolvers and scratch once it reads true.
    ready.store (true, std::memory_order_release);
    busy.store (false, std::memory_order_release);
    sendChangeMessage();
    return true;
}

void ConvolverEngine::resampleImpulseResponse (const juce::AudioBuffer<float>& source, double sourceRate,
                                               juce::AudioBuffer<float>& destination, double destinationRate)
{
    const int channels = source.getNumChannels();
    const int length = source.getNumSamples();

    // Equal rates take a plain copy, which keeps the samples exact and unscaled.
    if (! isUsableRate (sourceRate) || ! isUsableRate (destinationRate) || std::abs (sourceRate - destinationRate) < 1e-6)
    {
        destination.makeCopyOf (source);
        return;
    }

    const double ratio = sourceRate / destinationRate;
    const double newLength = std::ceil ((double) length / ratio);
    // Limited while still a double, because converting an out-of-range value to int is undefined.
    // 1000 samples from 44100 to 48000 Hz become 1089.
    const int outLength = (int) std::min (newLength, (double) (1 << 28));
    destination.setSize (channels, outLength);

    for (int ch = 0; ch < channels; ++ch)
    {
        auto& interpolator = interpolators[std::min (ch, 1)];
        // Drops the history left by an earlier channel or build, which would otherwise leak into
        // the first output samples.
        interpolator.reset();
        // Past the last input sample the interpolator is fed zeros, never memory beyond it.
        interpolator.process (ratio, source.getReadPointer (ch), destination.getWritePointer (ch),
                              outLength, length, 0);
        // Going from 96000 to 48000 Hz leaves half as many samples, so each is doubled to keep
        // their sum about the same.
        juce::FloatVectorOperations::multiply (destination.getWritePointer (ch), (float) ratio, outLength);
    }
}

void ConvolverEngine::process (juce::AudioBuffer<float>& buffer, int numSamples) noexcept
{
    if (! ready.load (std::memory_order_acquire) || buffer.getNumChannels() < 2)
        return;

    numSamples = std::min (numSamples, buffer.getNumSamples());
    float* const out0 = buffer.getWritePointer (0);
    float* const out1 = buffer.getWritePointer (1);
    float* const s0 = scratch.getWritePointer (0);
    float* const s1 = scratch.getWritePointer (1);
    // An impulse that trims to silence leaves its convolver uninitialised. If that holds for
    // either side, both sides are copied through and still scaled by the level.
    const bool convolve = left->isInitialised() && right->isInitialised();
    int done = 0;

    while (done < numSamples)
    {
        // With a scratch of 4096, a call of 10000 samples runs as 4096, 4096 and 1808. The
        // convolvers write to the scratch because their input and output must be different arrays.
        const int chunk = std::min (numSamples - done, scratch.getNumSamples());

        if (convolve)
        {
            // Right first: its tail job is posted before the left one's wakes their thread.
            right->process (out1 + done, s1, chunk);
            left->process (out0 + done, s0, chunk);
        }
        else
        {
            std::copy (out0 + done, out0 + done + chunk, s0);
            std::copy (out1 + done, out1 + done + chunk, s1);
        }

        for (int i = 0; i < chunk; ++i)
        {
            // Advanced once per sample and shared by both channels, so a level ramp keeps its
            // length and the stereo balance holds.
            const float v = level.getNextValue();
            out0[done + i] = v * s0[i];
            out1[done + i] = v * s1[i];
        }

        done += chunk;
    }
}
} // namespace kestrix
