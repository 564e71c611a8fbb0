// The voice engine's control block: once per 16 oversampled samples, the global glide, every
// active voice's modulation and signal chain, the voice sum, the high-pass, the volume ramp with
// its pre-emphasis, and the LFO's phase step.

#include "engine/VoiceEngine.h"

#include <algorithm>
#include <cmath>

using namespace EngineParameter;

namespace
{
    // Seconds-like factor of the glide over GLIDERATE 0..10.
    constexpr float glideCurve[11] = {
        0.0f, 0.0000047f, 0.0000373f, 0.000125f, 0.0005615f, 0.0015209f,
        0.0035466f, 0.006859f, 0.010176f, 0.0144021f, 0.019683f
    };

    // Cutoff in Hz at cutoff index 0, 10, ..., 100.
    constexpr float cutoffAnchorsHz[11] = {
        10.0f, 20.0f, 46.0f, 107.0f, 248.0f, 574.0f, 1328.0f, 3071.0f, 7103.0f, 16429.0f, 38000.0f
    };

    float interpolate (const float* curve, int lastIndex, float x) noexcept
    {
        // Written as a negated test so that NaN also lands on the first point instead of reaching
        // the cast to int.
        if (! (x > 0.0f))
            return curve[0];

        if (x >= (float) lastIndex)
            return curve[lastIndex];

        // x is now strictly between 0 and lastIndex, so i + 1 is a valid index. For the glide
        // curve, x = 2.5 gives 0.0000373 + 0.0000877 * 0.5, about 0.0000812.
        const int i = (int) x;
        return curve[i] + (curve[i + 1] - curve[i]) * (x - (float) i);
    }

    // Semitones moved per control block. The 3 bounds the step at 0.75 when the curve gives 0; at
    // GLIDERATE 10 and 192 kHz it is 2.25 / 3782, about 0.0006, or some 7 semitones a second.
    float glideStep (float glideRate, float oversampledRate) noexcept
    {
        return 2.25f / (interpolate (glideCurve, 10, glideRate) * oversampledRate + 3.0f);
    }

    // The min and max stop the value exactly on the target, so the callers' equality tests can
    // tell that a glide has ended.
    void moveToward (float& value, float target, float step) noexcept
    {
        if (value < target)
            value = std::min (value + step, target);
        else
            value = std::max (value - step, target);
    }
}

void VoiceEngine::buildCutoffCurve()
{
    for (int k = 0; k < 10; ++k)
    {
        // The tenth root of the ratio between two anchors makes the ten points in between equally
        // spaced in pitch. From 10 to 20 Hz, g is about 1.072 and index 5 holds about 14.1 Hz.
        const float g = std::pow (cutoffAnchorsHz[k + 1] / cutoffAnchorsHz[k], 0.1f);
        // Starting again from the anchor keeps the rounding of the repeated products from carrying
        // over into the next decade.
        float point = cutoffAnchorsHz[k];

        for (int i = 0; i < 10; ++i)
        {
            cutoffCurve[10 * k + i] = point;
            point *= g;
        }
    }

    // The loops end at index 99. This last point is the upper neighbour for positions between 99
    // and 100, and the value for positions beyond.
    cutoffCurve[100] = cutoffAnchorsHz[10];
}

void VoiceEngine::setAge (float a)
{
    const float s = 0.1f * a + 0.5f;
    // The depth of the ageing: at 0 each row holds cutoff offset 0 and level factor 1. At 10 it is
    // 0.05, which keeps the offsets within 0.3 either way and the level factors between 0.9 and
    // 1.1.
    const float e = 0.005f * std::clamp (a, 0.0f, 10.0f);

    // Phase offsets: -0.5858 and then steps of two times 0.7071, summed in single precision.
    float offsets[6];
    float offset = -0.5858f;

    for (auto& o : offsets)
    {
        o = offset;
        // Two additions round twice; a single step of 1.4142 could differ in the last bits.
        offset += 0.7071f;
        offset += 0.7071f;
    }

    ageRows[0][0] = 3.0f * e * std::cos (-2.0f);
    ageRows[0][1] = 1.0f + e * (std::cos (2.0f * s) + std::sin (offsets[0]));

    // Row r takes offset r - 1 for its cutoff and offset r for its level, so neighbouring rows
    // share one offset.
    for (int r = 1; r < 6; ++r)
    {
        const float fr = (float) r;
        ageRows[r][0] = 3.0f * e * (std::cos (fr * s + offsets[r - 1]) + std::sin (2.0f * fr * s + fr));
        ageRows[r][1] = 1.0f + e * (std::sin (fr * s + offsets[r]) + std::cos (2.0f * (fr + 1.0f) * s + fr));
    }
}

//==============================================================================
void VoiceEngine::renderControlBlock (float* out)
{
    // The shared controls are read once, so all voices of this block work with the same values
    // even if another thread writes meanwhile. Relaxed order gives no guarantee between them: a
    // block may see a new bend beside an older wheel position.
    blockPitchBend = pitchBend.load (std::memory_order_relaxed);
    blockModWheel = modWheel.load (std::memory_order_relaxed);
    blockLfoPitchDepth = lfoPitchDepth.load (std::memory_order_relaxed);
    blockVelocityToEnvelope = velocityToEnvelope.load (std::memory_order_relaxed);
    blockPulseWidthMax = pulseWidthMax.load (std::memory_order_relaxed);
    blockPulseWidthMin = pulseWidthMin.load (std::memory_order_relaxed);

    // This glide moves even in blocks without a sounding voice; with GLIDERATE at 0 it jumps to
    // the target.
    if (glideCurrent != glideTarget && values[GLIDERATE] > 0.0f)
        moveToward (glideCurrent, glideTarget, glideStep (values[GLIDERATE], oversampledRate));
    else
        glideCurrent = glideTarget;

    const bool followsEnvelope = vcaFollowsEnvelope();
    int rendered = 0;

    const bool inLanes = controlPath != VoiceControlLanes::Path::reference;

    for (int i = 0; i < voiceCount; ++i)
    {
        // isActive can refill activeHold, so it has to come before the countdown in
        // gatherIntoLanes or updateVoiceControl.
        if (voices[i].isActive (followsEnvelope) == 0)
            continue;

        // Read into the lanes while the voice's state is at hand.
        if (inLanes)
            gatherIntoLanes (voices[i], rendered);

        // Packs the active voices together: if voices 3 and 7 sound, they get slots 0 and 1. The
        // same slot number indexes lanes, voiceEnv1 and voiceBlocks for the rest of the block, so
        // the lanes must be filled before the increment.
        renderedVoices[rendered++] = i;
    }

    // The fade and the sample-and-hold only move in blocks where something sounds.
    if (rendered > 0)
    {
        // The order matters: prepareSourceTerms reads the LFO output and fade gain stored here,
        // and updateVoiceControls reads the terms it prepares.
        lfo.renderControlValue (steps[LFOSHAPE], steps[LFOMODE] == 2, blockModWheel);
        lfoOutput = lfo.getOutput();
        lfoFadeGain = lfo.getFadeGain();
        prepareSourceTerms();
        updateVoiceControls (rendered);
    }

    // The voices share nothing between their sources and their amplifiers, so noise and filters
    // run over all rendered voices at once, whose independent chains keep the processor busy.
    if (rendered > 0)
    {
        SaturatingFilterCore* filters[maxVoices];
        LfsrNoiseSource* noises[maxVoices];
        BlepOscillatorCore* oscillators[maxVoices];
        float* blocks[maxVoices];

        for (int r = 0; r < rendered; ++r)
        {
            auto& voice = voices[renderedVoices[r]];
            filters[r] = &voice.filter;
            noises[r] = &voice.noise;
            oscillators[r] = &voice.oscillator;
            blocks[r] = voiceBlocks[r];
        }

        // The oscillators as one group, once every voice's controls are set.
        BlepOscillatorCore::renderGroup (oscillators, blocks, rendered, terms.oscillatorMode, terms.compensation);

        if (values[DCONOISE] > 0.0001f)
            LfsrNoiseSource::renderGroup (noises, blocks, rendered, values[DCONOISE] * 0.05f);

        SaturatingFilterCore::renderGroup (filters, blocks, rendered);
    }

    if (inLanes && rendered > 0)
    {
        // This reads the voices' blocks as one contiguous array and writes their sum straight to
        // out, so no separate summing follows.
        VoiceControlLanes::amplify (controlPath, laneTerms, lanes, &voiceBlocks[0][0], rendered, out);

        for (int r = 0; r < rendered; ++r)
        {
            auto& voice = voices[renderedVoices[r]];
            // The next block's isActive and gatherIntoLanes read these from the voice, so the
            // smoothed values have to go back into it.
            voice.gateLevel = lanes.gateLevel[r];
            voice.level = lanes.level[r];
            voice.restarted = false;
        }
    }
    else
    {
        // With no voice rendered, the lanes setting also ends up here: the loops do nothing and
        // out is filled with zeros, so the high-pass and volume stages below keep running on
        // silence.
        for (int r = 0; r < rendered; ++r)
            renderVoiceAmplifier (voices[renderedVoices[r]], voiceEnv1[r], voiceBlocks[r]);

        // The voice sum stays in registers: added into out one voice at a time, every voice's
        // sum would wait for the store of the one before.
        float sum[controlBlockSize] = {};
        for (int r = 0; r < rendered; ++r)
        {
            const float* voiceOut = voiceBlocks[r];
            for (int j = 0; j < controlBlockSize; ++j)
                sum[j] += voiceOut[j];
        }
        std::copy (sum, sum + controlBlockSize, out);
    }

    // High-pass: about 11 Hz at HPF 0 up to 1.3 kHz at HPF 3. The power is taken again only
    // when the knob or the rate moved.
    const float h = values[HPF];
    if (! (h == highPassKnob && highPassExponent == highPassKnobExponent))   // NaN: taken afresh
    {
        highPassKnob = h;
        highPassKnobExponent = highPassExponent;
        // With an exponent of 1, HPF 0 gives 0.0014 and HPF 3 gives 1 - 0.8426 = 0.1574.
        highPassCoefficient = 1.0f - std::pow (0.9986f - (h * h + h) * 0.013f, highPassExponent);
    }
    const float d = highPassCoefficient;
    float s = highPassState;

    for (int j = 0; j < controlBlockSize; ++j)
    {
        const float x = out[j];
        // s is a one-pole low-pass of the input, and subtracting it leaves the highs. The output
        // uses s from before this sample's update; a constant input is gradually cancelled.
        out[j] = x - s;
        s += d * (x - s);
    }

    highPassState = s;

    // A square law: VOLUME 10 gives a gain of 2, VOLUME 5 gives 0.5.
    const float target = values[VOLUME] * values[VOLUME] * 0.02f;
    // The step is fixed for the block, so the gain moves in a straight line within it and closes
    // 16 * volumeRampFactor of the remaining gap per block.
    const float increment = (target - volumeGain) * volumeRampFactor;
    float gain = volumeGain;
    float previous = emphasisMemory;

    for (int j = 0; j < controlBlockSize; ++j)
    {
        const float x = out[j];
        gain += increment;
        // A steady input comes out at 0.58 times the gain, one that alternates in sign at 2.58
        // times. The memory holds the input before the gain, so a volume change does not disturb
        // the difference.
        out[j] = (1.58f * x - previous) * gain;
        previous = x;
    }

    volumeGain = gain;
    emphasisMemory = previous;

    // The phase moves on in silent blocks too, and after the voices have used this block's value.
    lfo.advancePhase (steps[LFOSYNC] != 0);
}

void VoiceEngine::prepareSourceTerms() noexcept
{
    // OCTAVE 0, 1 and 2 shift by -12, 0 and +12 semitones.
    terms.pitchBase = (float) steps[OCTAVE] * 12.0f - 12.0f;
    terms.lfoPitch = lfoOutput * values[DCOLFO] * blockLfoPitchDepth;
    terms.bendPitch = blockPitchBend * values[BENDDCO] * 1.2f;
    // MODDCO has its zero at 5; at 10 or 0 a wheel value of 1 shifts the pitch by 12 semitones up
    // or down.
    terms.modPitch = (values[MODDCO] - 5.0f) * blockModWheel * 2.4f;
    terms.tunePitch = (values[TUNE] - 5.0f) * 1.4f;
    terms.fatness = values[FATNESS];

    // Rises steeply at first and then flattens: 5 gives 6.25 and 10 gives 10.
    terms.filterEnvelopeAmount = 1.5f * values[VCFENV] - 0.05f * values[VCFENV] * values[VCFENV];
    terms.envelopeFloor = 0.25f * vcaSmoothing;
    terms.bendCutoff = blockPitchBend * values[BENDVCF];
    terms.modCutoff = (values[MODVCF] - 5.0f) * blockModWheel * 2.0f;

    const bool subOn = steps[DCOSUB] != 0;
    terms.subLevel = subOn ? values[DCOSUBVOL] * 0.05f : 0.0f;
    terms.subDivider = steps[SUBDIV];

    // Up to 2.13 dB less level as the sub-oscillator comes in. Applied as the oscillator writes
    // the block: a second pass over it would read back the stores still in flight.
    terms.compensation = 1.0f;
    if (subOn)
    {
        // Converts the decibels to a natural exponent, whose exponential the next line
        // approximates by its first three terms. At DCOSUBVOL 10, m is about -0.245 and the factor
        // 0.785, against an exact 0.783.
        const float m = -(values[DCOSUBVOL] * 2.13f / 10.0f) * 0.115129255f;
        terms.compensation = std::max (0.0f, 1.0f + m + m * m * 0.5f);
    }

    // Packs two switches into one number: saw alone is 1, pulse alone 2, both 3.
    terms.oscillatorMode = 2 * steps[DCOPULSE] + steps[DCOSAW];
    terms.resonance = values[VCFRES] * 0.1f;
    terms.resonanceBoost = 1.0f + 0.9f * terms.resonance;
    terms.glideStep = values[GLIDERATE] != 0.0f ? glideStep (values[GLIDERATE], oversampledRate) : 0.0f;

    // The lanes get the same finished products as the voice-by-voice formula. Forming them anew in
    // another order could round differently and break the bit-for-bit match of the two paths.
    auto& t = laneTerms;
    t.pitchBase = terms.pitchBase;
    t.lfoPitch = terms.lfoPitch;
    t.bendPitch = terms.bendPitch;
    t.modPitch = terms.modPitch;
    t.tunePitch = terms.tunePitch;
    t.fatness = terms.fatness;
    t.glides = values[GLIDERATE] != 0.0f;
    t.glideStep = terms.glideStep;
    t.env1 = env1Coefficients;
    t.env2 = env2Coefficients;
    t.widthSource = steps[DCOMOD];
    t.widthDepth = values[DCOPWM];
    t.unipolarLfo = lfoFadeGain + lfoOutput;
    t.widthMin = blockPulseWidthMin;
    t.widthMax = blockPulseWidthMax;
    t.filterFollowsEnv2 = steps[VCFENVSEL] == 1;
    t.velocityToEnvelope = blockVelocityToEnvelope;
    t.cutoffRises = steps[VCFMODE] == 1;
    t.filterEnvelopeAmount = terms.filterEnvelopeAmount;
    t.envelopeFloor = terms.envelopeFloor;
    t.cutoffKnob = values[VCFFREQ];
    t.cutoffLfo = values[VCFLFO];
    t.bendCutoff = terms.bendCutoff;
    t.modCutoff = terms.modCutoff;
    t.keyTracking = values[VCFKYBD];
    t.resonanceBoost = terms.resonanceBoost;
    // The lanes require a finite resonance, so NaN and infinity become 0 here.
    t.resonance = std::isfinite (terms.resonance) ? terms.resonance : 0.0f;
    t.cutoffCurve = cutoffCurve;
    t.warpTable = SaturatingFilterCore::warpTable();
    t.amplifierFollowsEnvelope = vcaFollowsEnvelope();
    t.amplifierLevel = values[VCALEVEL];
    t.gateAttack = gateAttack;
    t.gateRelease = gateRelease;
    t.decayPowers = vcaDecayPowers;
}

void VoiceEngine::updateVoiceControls (int rendered)
{
    if (controlPath != VoiceControlLanes::Path::reference)
    {
        // voiceEnv1 stays unset on this path; the lanes' amplifier works from the lanes instead.
        updateVoiceControlsInLanes (rendered);
        return;
    }

    for (int r = 0; r < rendered; ++r)
        voiceEnv1[r] = updateVoiceControl (voices[renderedVoices[r]]);
}

void VoiceEngine::gatherIntoLanes (Voice& voice, int r) noexcept
{
    auto& s = lanes;

    // Uses up one block of the hold that isActive grants, so a quiet voice with an idle envelope
    // drops out once this reaches 0.
    if (voice.activeHold > 0)
        --voice.activeHold;

    // A snapshot taken before the LFO and the shared terms are computed. Any change to these voice
    // fields between here and the write-back would be missed or overwritten.
    s.glidePitch[r] = voice.glidePitch;
    s.note[r] = (float) voice.note;
    s.env1Level[r] = voice.env1.level;
    s.env1State[r] = voice.env1.state;
    s.env2Level[r] = voice.env2.level;
    s.env2State[r] = voice.env2.state;
    s.unisonSpread[r] = voice.unisonSpread;
    s.velocity[r] = voice.velocity;
    s.velocityCutoff[r] = voice.velocityCutoff;
    s.ageCutoff[r] = voice.age[0];
    s.keyTrackExponent[r] = voice.keyTrackExponent;
    s.keyTrackFactor[r] = voice.keyTrackFactor;
    s.inverseRate[r] = voice.filter.getInverseRate();
    s.gate[r] = voice.gate;
    s.gateLevel[r] = voice.gateLevel;
    s.velocityGain[r] = voice.velocityGain;
    s.ageLevel[r] = voice.age[1];
    s.level[r] = voice.level;
}

void VoiceEngine::updateVoiceControlsInLanes (int rendered)
{
    auto& s = lanes;
    VoiceControlLanes::compute (controlPath, laneTerms, s, rendered);

    for (int r = 0; r < rendered; ++r)
    {
        auto& voice = voices[renderedVoices[r]];

        // Only what compute has advanced is stored here; gateLevel and level follow after the
        // amplifier has run.
        voice.glidePitch = s.glidePitch[r];
        voice.env1 = { s.env1State[r], s.env1Level[r] };
        voice.env2 = { s.env2State[r], s.env2Level[r] };
        voice.keyTrackExponent = s.keyTrackExponent[r];
        voice.keyTrackFactor = s.keyTrackFactor[r];

        // Settings equal to the last ones change nothing in the oscillator: the calls are left
        // out (the width is already within the oscillator's limits).
        if (! (voice.oscillatorPitch == s.pitch[r]))
        {
            voice.oscillator.setPitch (s.pitch[r]);
            voice.oscillatorPitch = s.pitch[r];
        }

        if (! (voice.oscillator.getPulseWidth() == s.pulseWidth[r]))
            voice.oscillator.setPulseWidth (s.pulseWidth[r]);

        // setSub takes level and divider together, so a change in either one calls for both.
        if (! (voice.oscillatorSubLevel == terms.subLevel && voice.oscillatorSubIndex == terms.subDivider))
        {
            voice.oscillator.setSub (terms.subLevel, terms.subDivider);
            voice.oscillatorSubLevel = terms.subLevel;
            voice.oscillatorSubIndex = terms.subDivider;
        }
        voice.filter.setCutoffTargets (s.cutoffCoefficient[r], s.resonanceScale[r], s.feedbackTarget[r], s.outputGainTarget[r]);
        restartFilter (voice);
    }
}

float VoiceEngine::updateVoiceControl (Voice& voice)
{
    if (voice.activeHold > 0)
        --voice.activeHold;

    // The glide has constant speed, so an octave takes twice as long as six semitones. Without a
    // glide rate the pitch jumps to the note.
    if (voice.glidePitch != (float) voice.note && values[GLIDERATE] != 0.0f)
        moveToward (voice.glidePitch, (float) voice.note, terms.glideStep);
    else
        voice.glidePitch = (float) voice.note;

    const float o = lfoOutput;
    const float f = lfoFadeGain;

    // Each call moves its envelope on by one control block, so it may run once per block; e1 is
    // returned for the amplifier to use.
    const float e1 = voice.env1.nextValue (env1Coefficients);
    const float e2 = voice.env2.nextValue (env2Coefficients);

    // The order of the additions decides the rounding, so it must stay in step with the lanes'
    // formula. The spread adds at most half a semitone at FATNESS 10.
    float pitch = terms.pitchBase + voice.glidePitch + terms.lfoPitch + terms.bendPitch + terms.modPitch
                  + terms.tunePitch + voice.unisonSpread * terms.fatness * 0.05f;
    pitch = std::clamp (pitch, 0.0f, 127.0f);
    voice.oscillator.setPitch (pitch);

    const float unipolarLfo = f + o;

    // A control of 10 means the widest pulse and 0 the narrowest. Modulation pulls it down from
    // 10; an unknown source leaves it at 0.
    float widthControl = 0.0f;

    switch (steps[DCOMOD])
    {
        case 0:  widthControl = 10.0f - e1 * values[DCOPWM]; break;
        case 1:  widthControl = 10.0f - values[DCOPWM]; break;
        case 2:  widthControl = 10.0f - unipolarLfo * 0.5f * values[DCOPWM]; break;
        case 3:  widthControl = 10.0f - e2 * values[DCOPWM]; break;
        default: break;
    }

    // With limits 0.1 and 0.5, a fixed source and DCOPWM at 5, the control is 5 and the width 0.1
    // + 0.4 * 0.5 = 0.3.
    float width = blockPulseWidthMin + (blockPulseWidthMax - blockPulseWidthMin) * 0.1f * widthControl;
    // Two separate steps because std::clamp is undefined when its lower limit exceeds the upper
    // one; here the maximum would win. The last clamp holds whatever the settings allow within
    // 0.01 to 0.99.
    width = std::max (width, blockPulseWidthMin);
    width = std::min (width, blockPulseWidthMax);
    width = std::clamp (width, 0.01f, 0.99f);
    voice.oscillator.setPulseWidth (width);

    const float filterEnvelope = steps[VCFENVSEL] == 1 ? e2 : e1;
    float amount = terms.filterEnvelopeAmount;

    // Velocity acts in one of two places: here it scales the envelope depth, by one half at 63 and
    // fully at 127; otherwise velocityCutoff is added further down.
    if (blockVelocityToEnvelope)
        amount *= (voice.velocity + 1.0f) / 128.0f;

    // The floor lifts the bottom of the envelope but not its peak: an envelope of 0 gives the
    // floor, 1 still gives 1.
    const float envelopeTerm = (filterEnvelope + terms.envelopeFloor * (1.0f - filterEnvelope)) * 0.88f * amount;
    const float fc = steps[VCFMODE] == 1 ? values[VCFFREQ] + envelopeTerm : values[VCFFREQ] - envelopeTerm;

    // The LFO's depth grows with the cutoff, from a factor of 0.1 at fc 2 and below to 0.5 at 10
    // and above. With fc 4, VCFLFO 5 and an LFO value of 1 it adds 0.2 * 5 = 1.
    float cutoffControl = std::min (0.5f, std::max (0.1f, 0.05f * fc)) * values[VCFLFO] * unipolarLfo
                          + fc + terms.bendCutoff + terms.modCutoff;

    if (! blockVelocityToEnvelope)
        cutoffControl += voice.velocityCutoff;

    cutoffControl += voice.age[0];

    voice.oscillator.setSub (terms.subLevel, terms.subDivider);

    // One knob unit spans ten curve points, so a control of 5 reads index 50, 574 Hz. Sums outside
    // 0 to 10 stay at the ends, 10 Hz and 38 kHz.
    const float curvePoint = interpolate (cutoffCurve, 100, 10.0f * cutoffControl);
    const float resonance = terms.resonance;
    // Note 60 is the pivot. At VCFKYBD 10 an octave above it gives an exponent of 1 and so doubles
    // the cutoff. The gliding pitch is used, so the cutoff slides along with it.
    const float keyTrackExponent = (voice.glidePitch - 60.0f) * 0.008333334f * values[VCFKYBD];
    if (! (keyTrackExponent == voice.keyTrackExponent))   // NaN never matches: computed afresh
    {
        voice.keyTrackExponent = keyTrackExponent;
        voice.keyTrackFactor = std::exp2 (keyTrackExponent);
    }
    const float frequency = voice.keyTrackFactor * terms.resonanceBoost * curvePoint;
    voice.filter.setCutoff (frequency, resonance);
    restartFilter (voice);

    return e1;
}

void VoiceEngine::restartFilter (Voice& voice) noexcept
{
    // A resonant filter rings briefly about 1.8 ms after every (re)start.
    if (voice.restarted)
    {
        voice.filter.jumpOnRestart();
        // At 12000 control blocks a second this is 21, and the kick falls 21 blocks after this
        // one. A restart during the countdown begins it again.
        voice.kickCountdown = (int) (controlRate * 0.0018f);
    }

    if (voice.kickCountdown >= 0)
    {
        if (voice.kickCountdown == 0)
            voice.filter.kick();

        // Going from 0 to -1 after the kick disarms it until the next restart.
        --voice.kickCountdown;
    }
}

void VoiceEngine::renderVoiceAmplifier (Voice& voice, float e1, float* block)
{
    // Runs once per block even when the VCA follows the envelope, because isActive and a later
    // switch of mode rely on gateLevel. It rises by a share of the distance and falls by a
    // constant factor.
    if (voice.gate >= voice.gateLevel)
        voice.gateLevel += (voice.gate - voice.gateLevel) * gateAttack;
    else
        voice.gateLevel *= gateRelease;

    // With the envelope, velocity gain and age factor at 1 and VCALEVEL at 10 the target is 1.5.
    const float vcaTarget = (vcaFollowsEnvelope() ? e1 : voice.gateLevel) * voice.velocityGain
                            * values[VCALEVEL] * 0.1f * voice.age[1] * 1.5f;
    const float startLevel = voice.level;

    // Both VCA paths are written in closed form so the 16 samples vectorise: the one-pole
    // smoothing toward the target while the gate is on, a linear ramp that lands on the target
    // at the last sample once it is off.
    if (voice.gate > 0.0f)
    {
        // The distance to the target shrinks by one more power per sample, so no sample depends on
        // the one before it.
        const float distance = startLevel - vcaTarget;

        for (int j = 0; j < controlBlockSize; ++j)
            block[j] *= vcaTarget + distance * vcaDecayPowers[j];

        voice.level = vcaTarget + distance * vcaDecayPowers[controlBlockSize - 1];
    }
    else
    {
        // From 0.8 down to 0 the step is -0.05: the first sample gets 0.75 and the last 0.
        const float step = (vcaTarget - startLevel) / (float) controlBlockSize;

        for (int j = 0; j < controlBlockSize; ++j)
            block[j] *= startLevel + step * (float) (j + 1);

        // Stored directly rather than taken from the ramp, whose last value may be off by
        // rounding.
        voice.level = vcaTarget;
    }
    // Cleared at the end of the block, after restartFilter has read it; left set, it would restart
    // the filter in the next block as well.
    voice.restarted = false;
}
