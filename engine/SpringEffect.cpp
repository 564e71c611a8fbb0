/*
 * Runs a block through a pre-delay, a convolution engine and two tone filters, then mixes the
 * result with the dry signal. process cuts the block into pieces no longer than the work buffer
 * and hands them to processPiece, which builds the wet signal there while the caller's buffer
 * keeps the dry input until the last loop overwrites it. The setters move targets, and the audio
 * loops glide towards them.
 */
#include "engine/SpringEffect.h"

#include "resources/ir/SpringImpulseResponse.h"

#include <algorithm>
#include <cmath>

//==============================================================================
PreDelayLine::PreDelayLine()
{
    buffer.clear();
    feedback.setCurrentAndTargetValue (0.0f);
    delay.setCurrentAndTargetValue (0.0f);
}

void PreDelayLine::prepare (double newSampleRate)
{
    sampleRate = newSampleRate;
    delay.reset (sampleRate, delayRampSeconds);
    feedback.reset (sampleRate, 0.01);
    lastLeft = 0.0f;
    lastRight = 0.0f;
}

void PreDelayLine::setDelaySamples (float samples) noexcept
{
    // A NaN compares false with both limits, so it would pass the clamp and reach the index
    // conversion in processSample; the old target stays instead.
    if (! std::isfinite (samples))
        return;

    delay.setTargetValue (juce::jlimit (0.0f, maximumDelaySamples, samples));
}

void PreDelayLine::process (float* left, float* right, int numSamples) noexcept
{
    // Left and right go together because each call moves the shared write counter and both ramps
    // by one step.
    for (int i = 0; i < numSamples; ++i)
        processSample (left[i], right[i]);
}

//==============================================================================
SpringEffect::SpringEffect()
{
    toneLowPass.type = SmoothedSvf::lowPass;
    toneHighPass.type = SmoothedSvf::highPass;

    // The filters' cutoffs start far below the audio band; open them to the flat tone so the
    // spring is heard before the processor first pushes "Spring Tone".
    toneLowPass.prepare (sampleRate);
    toneHighPass.prepare (sampleRate);
    // Has to come before the two resets, which jump to whatever cutoffs are targeted at that
    // moment; the other way round the filters would start with a glide.
    setTone (0.5f);
    toneLowPass.reset();
    toneHighPass.reset();

    work.clear();
    prepare();
}

bool SpringEffect::prepare()
{
    const bool loaded = engine.loadImpulseResponseFromMemory (velk::resources::springImpulseResponseData,
                                                              (std::size_t) velk::resources::springImpulseResponseSize,
                                                              sampleRate, blockSize, -1.0);
    // Counts failed loads too.
    ++loadCount;

    if (engine.level.getTargetValue() != outputLevel)
        engine.level.setTargetValue (outputLevel);

    return loaded;
}

void SpringEffect::prepareToPlay (double newSampleRate, int newBlockSize)
{
    // Unusable arguments are replaced by the stored values, so they compare equal below and cause
    // no reload.
    if (! (std::isfinite (newSampleRate) && newSampleRate > 0.0))
        newSampleRate = sampleRate;

    if (newBlockSize < 1)
        newBlockSize = blockSize;

    // The constructor has already loaded the response for 44100 Hz and 512 samples, so a first
    // call with those values skips the load.
    if (newSampleRate != sampleRate || newBlockSize != blockSize)
    {
        sampleRate = newSampleRate;
        blockSize = newBlockSize;
        prepare();
    }

    // The delay is then set without a glide: a stored value of 0.5 is 0.5 x 0.5 x 48000 = 12000
    // samples at 48000 Hz and 24000 at 96000 Hz.
    preDelay.prepare (sampleRate);
    // The delay is set in samples; a new rate keeps the time the parameter asked for.
    preDelay.delay.setCurrentAndTargetValue (juce::jlimit (0.0f, PreDelayLine::maximumDelaySamples,
                                                           preDelayValue * maximumPreDelaySeconds * (float) sampleRate));

    toneLowPass.prepare (sampleRate);
    toneHighPass.prepare (sampleRate);

    // This length is also the piece size in process. Old contents need not survive, since
    // processPiece fills the buffer before reading it.
    work.setSize (2, blockSize, false, false, true);
}

void SpringEffect::reset()
{
    // Also ends the cutoff glides, so a tone change still under way takes full effect at once.
    toneLowPass.reset();
    toneHighPass.reset();
}

void SpringEffect::setPreDelay (float value) noexcept
{
    if (! std::isfinite (value))
        return;

    // Kept as given; the limit is applied to the sample count, here and in prepareToPlay.
    preDelayValue = value;
    preDelay.setDelaySamples (value * maximumPreDelaySeconds * (float) preDelay.getSampleRate());
}

void SpringEffect::setTone (float t) noexcept
{
    if (! std::isfinite (t))
        return;

    // Every branch sets both cutoffs, so crossing the middle reopens the filter that had been
    // closing. Both slopes meet the flat values at 0.5, which avoids a jump there.
    if (t == 0.5f)
    {
        toneLowPass.setCutoff (20000.0f);
        toneHighPass.setCutoff (20.0f);
    }
    else if (t < 0.5f)
    {
        // 0.25 gives -0.25 x 38000 + 20000 = 10500 Hz, and 0 gives 1000 Hz.
        toneLowPass.setCutoff ((t - 0.5f) * 38000.0f + 20000.0f);
        toneHighPass.setCutoff (20.0f);
    }
    else
    {
        toneLowPass.setCutoff (20000.0f);
        // 0.75 gives 0.25 x 1960 + 20 = 510 Hz, and 1 gives 1000 Hz.
        toneHighPass.setCutoff ((t - 0.5f) * 1960.0f + 20.0f);
    }
}

void SpringEffect::process (float* left, float* right, int numSamples,
                            ParameterSmoother& mix, ParameterSmoother& enable) noexcept
{
    if (left == nullptr || numSamples < 1)
        return;

    // The regime is chosen once for the whole block, however many pieces it takes.
    const bool ramping = enable.isSmoothing();

    // Resting at zero leaves the audio untouched and freezes the delay line, the filters and the
    // mix ramp where they are.
    if (! ramping && ! (enable.getCurrentValue() > 0.0f))
        return;

    const bool mono = right == nullptr || right == left;
    // A step of at least 1 keeps the loop below moving. With a work length of 512, a block of 1200
    // becomes 512, 512 and 176.
    const int piece = std::max (1, work.getNumSamples());

    for (int offset = 0; offset < numSamples; offset += piece)
        processPiece (left, right, mono, offset, std::min (piece, numSamples - offset), ramping, mix, enable);
}

void SpringEffect::processPiece (float* left, float* right, bool mono, int offset, int numSamples,
                                 bool ramping, ParameterSmoother& mix, ParameterSmoother& enable) noexcept
{
    float* const wetL = work.getWritePointer (0);
    float* const wetR = work.getWritePointer (1);
    float* const outL = left + offset;
    float* const outR = mono ? nullptr : right + offset;

    for (int i = 0; i < numSamples; ++i)
    {
        wetL[i] = sanitiseEffectInput (outL[i]);
        wetR[i] = mono ? wetL[i] : sanitiseEffectInput (outR[i]);
    }

    preDelay.process (wetL, wetR, numSamples);
    engine.process (work, numSamples);

    // Both tone filters in one pass: each still sees its samples left before right in order,
    // and the four filter chains run side by side instead of two after two.
    for (int i = 0; i < numSamples; ++i)
    {
        // The channel 0 call steps each filter's ramps and channel 1 reuses the result, so left
        // must stay first.
        wetL[i] = toneHighPass.processSample (toneLowPass.processSample (wetL[i], 0), 0);
        wetR[i] = toneHighPass.processSample (toneLowPass.processSample (wetR[i], 1), 1);
    }

    for (int i = 0; i < numSamples; ++i)
    {
        // Taken once per stereo sample, so both channels share the same gains and the ramp keeps
        // its length.
        const MixGains gains = mixGains<MixLaw::squared> (mix.getNextValue());
        const float e = ramping ? enable.getNextValue() : 1.0f;

        // The dry sample has to be read before the output overwrites it in place.
        const float dryL = sanitiseEffectInput (outL[i]);
        const float mixedL = gains.wet * wetL[i] + gains.dry * dryL;
        // While enable ramps, this crossfades between dry and mixed: e = 0.25 gives a quarter of
        // the mix and three quarters of the dry signal.
        outL[i] = ramping ? e * mixedL + (1.0f - e) * dryL : mixedL;

        if (outR != nullptr)
        {
            const float dryR = sanitiseEffectInput (outR[i]);
            const float mixedR = gains.wet * wetR[i] + gains.dry * dryR;
            outR[i] = ramping ? e * mixedR + (1.0f - e) * dryR : mixedR;
        }
    }
}
