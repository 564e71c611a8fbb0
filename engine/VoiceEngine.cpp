/*
 * Turns MIDI events and parameter changes into voice states and renders the sound in small control
 * blocks, handed out in whatever lengths the caller asks for. processBlock renders up to each
 * event before passing it to handleMidi, which offers notes and controllers to the arpeggiator
 * first; what that leaves, and what it emits itself, reaches noteOn, noteOff and sustain. These
 * share the list of held keys, the pedal state and the voice array. setParameter stores a bounded
 * value before applySideWork derives coefficients from it. prepare has to run again when the
 * sample rate changes, since envelopes, smoothing and the LFO count in oversampled samples.
 */
#include "engine/VoiceEngine.h"

#include <algorithm>
#include <cmath>

using namespace EngineParameter;

namespace
{
    // The rate that prepare tries to reach by doubling the host's.
    constexpr float minimumOversampledRateHz = 170000.0f;

    std::int8_t saturatedStep (float v) noexcept
    {
        // The 8-bit copy truncates toward zero; rows above 127 (ARPBPM) saturate instead of wrapping.
        const float t = std::trunc (v);
        // Clamping comes before the cast because converting an out-of-range float to an 8-bit
        // integer is undefined. 2.9 gives 2, -2.9 gives -2 and 300 gives 127.
        return (std::int8_t) std::clamp (t, -128.0f, 127.0f);
    }

    // Keeps note >> 6 within the two words of heldBits.
    bool isNoteRow (int note) noexcept { return note >= 0 && note < 128; }
}

VoiceEngine::VoiceEngine()
{
    initialiseState();
}

// Puts the engine back to its starting state, voices included. The voices are replaced first
// because initialiseState then gives the new ones their sample rate through prepare.
void VoiceEngine::init()
{
    for (auto& v : voices)
        v = Voice();

    initialiseState();
}

// The order matters: stored values first, then prepare, then the side work of every row, which
// needs both.
void VoiceEngine::initialiseState()
{
    lfo = SyncLfo();
    glideCurrent = glideTarget = 60.0f;
    sustainDown = false;
    sustainedCount = 0;
    heldCount = 0;
    heldBits[0] = heldBits[1] = 0;
    pitchBend = 0.0f;
    modWheel = 0.0f;

    PolyphaseDecimator::buildTable (PolyphaseDecimator::defaultCutoff);
    decimator.setFactor (1);
    oversampling = 1;

    lfoPitchDepth = 0.2f;
    velocityToEnvelope = false;
    pulseWidthMax = 0.5f;
    pulseWidthMin = 0.04f;
    arpeggiator.init();
    voiceCount = maxVoices;
    searchStart = 0;
    monoStackSize = 0;
    ageRowIndex = 0;
    reset (true);

    // Fills the tables without side work, because the side work of one row reads others: LFODELAY
    // looks at LFOMODE, and prepare reads the LFO and envelope rows.
    for (int i = 0; i < rowCount; ++i)
    {
        values[i] = definition (i).defaultValue;
        steps[i] = saturatedStep (values[i]);
    }

    sampleRate = 44100.0f;
    prepare (44100.0f);

    // Goes through the rows again, now that the rates are known, to derive what depends on them.
    for (int i = 0; i < rowCount; ++i)
        setParameter (i, definition (i).defaultValue);

    // The gain is the square of the setting: 10 gives 1 and 5 gives 0.25.
    volumeGain = values[VOLUME] * values[VOLUME] * 0.01f;
    setAge (0.0f);
    buildCutoffCurve();
}

//==============================================================================
void VoiceEngine::prepare (float newSampleRate)
{
    // A rate that is zero, negative or not finite leaves the previous one in place, and the rest
    // is prepared again with that.
    if (std::isfinite (newSampleRate) && newSampleRate > 0.0f)
        sampleRate = newSampleRate;

    arpeggiator.prepare (sampleRate);

    int factor = 1;
    float x = sampleRate;

    // Doubles until the minimum is reached or the factor hits its limit. Where the limit allows,
    // 44100 becomes 176400 with a factor of 4, and 96000 becomes 192000 with a factor of 2.
    while (x < minimumOversampledRateHz && factor < maxOversampling)
    {
        x *= 2.0f;
        factor *= 2;
    }

    decimator.setFactor ((unsigned) factor);
    oversampling = factor;
    oversampledRate = x;
    emphasisMemory = 0.0f;
    controlRate = x / (float) controlBlockSize;
    updateDerivedCoefficients();

    // Marks the output block as used up, so the next render starts a new one instead of playing
    // samples made at the old rate.
    blockPosition = controlBlockSize;

    reset (true);
    lfo.setSampleRate (oversampledRate);

    for (auto& v : voices)
    {
        v.noise.setSampleRate (oversampledRate);
        v.oscillator.setSampleRate (oversampledRate);
        v.forgetOscillatorSettings();
        v.filter.setSampleRate (oversampledRate);
    }

    updateLfoRate();

    // The envelope coefficients were worked out for the old rate; sending the stored values
    // through setParameter again derives them for the new one.
    for (int row : { ENVA, ENVD, ENVS, ENVR, ENV2A, ENV2D, ENV2S, ENV2R })
        setParameter (row, values[row]);

    highPassState = 0.0f;
}

void VoiceEngine::updateDerivedCoefficients()
{
    const float r = oversampledRate;
    // The distance to the target halves every 2 ms. At 176400 Hz that is 352.8 samples, a
    // coefficient of about 0.00196.
    vcaSmoothing = 1.0f - std::exp2 (-1.0f / (0.002f * r));

    float power = 1.0f;

    // Entry n holds what remains of the distance after n + 1 samples, so a gain anywhere in the
    // block can be had without stepping through the ones before it.
    for (auto& p : vcaDecayPowers)
    {
        power *= 1.0f - vcaSmoothing;
        p = power;
    }

    // The gate level moves once per sixteen samples, hence the 16. Its distance halves in 0.45 ms
    // going up and 1.475 ms going down; at 176400 Hz the attack coefficient is about 0.13.
    gateAttack = 1.0f - std::exp2 (-16.0f / (0.00045f * r));
    gateRelease = std::exp2 (-16.0f / (0.001475f * r));
    highPassExponent = 48000.0f / r;
    volumeRampFactor = 64.0f / r;
}

// Forgets the held keys in either case. A hard reset silences every voice, also those beyond
// voiceCount; a soft one acts as if all keys were let go, so a pressed pedal keeps the voices
// sounding. The pedal state itself is left alone.
void VoiceEngine::reset (bool hard)
{
    heldCount = 0;
    heldBits[0] = heldBits[1] = 0;

    if (hard)
    {
        sustainedCount = 0;

        for (auto& v : voices)
            v.silence();

        return;
    }

    for (int i = 0; i < voiceCount; ++i)
    {
        auto& v = voices[i];

        if (sustainDown)
        {
            // An idle envelope has nothing to sustain. The count is there for noteOn, which only
            // asks whether it is zero.
            if (v.env1.state != SimpleEnvelope::idle)
            {
                v.releaseOnPedalUp = true;
                ++sustainedCount;
            }
        }
        else
        {
            v.release();
        }
    }
}

//==============================================================================
float VoiceEngine::getValue (int index) const noexcept
{
    return index >= 0 && index < rowCount ? values[index] : 0.0f;
}

int VoiceEngine::getStep (int index) const noexcept
{
    return index >= 0 && index < rowCount ? steps[index] : 0;
}

// The one way a row gets a new value at run time: it is made finite, brought into the row's range,
// stored in both tables and only then acted on. Unknown rows are ignored.
void VoiceEngine::setParameter (int index, float value)
{
    if (index < 0 || index >= rowCount)
        return;

    const auto& row = definition (index);

    // A value that is not a number would pass both comparisons and poison every coefficient and
    // filter state that follows from it.
    if (! std::isfinite (value))
        value = row.minimum;

    if (value < row.minimum)
        value = row.minimum;
    else if (value > row.maximum)
        value = row.maximum;

    // Read before it is overwritten, so that MODE can tell a real switch from the same value sent
    // again.
    const int previousStep = steps[index];
    values[index] = value;
    steps[index] = saturatedStep (value);
    applySideWork (index, value, previousStep);
}

// Both tables already hold the new value here; only previousStep still tells the old one.
void VoiceEngine::applySideWork (int index, float v, int previousStep)
{
    const int n = steps[index];

    switch (index)
    {
        // Played as the sustain pedal's controller, marked as input so that the arpeggiator sees
        // it just as it would a real pedal. Only step 1 presses it.
        case HOLD:
        {
            const std::uint8_t message[3] = { 0xB0, 64, (std::uint8_t) (n == 1 ? 64 : 0) };
            handleMidi (message, true);
            break;
        }

        case ARPON:
        {
            // Silences the voices and clears the held keys before the notes change hands between
            // arpeggiator and engine. It runs on each write of this row, also when the value is
            // the same.
            reset (true);
            arpeggiator.setSetting (Arpeggiator::settingOn, v);

            if (n != 0)
            {
                sustainDown = false;
                break;
            }

            // The chord the arpeggiator held goes on sounding on the voices until the keys or the
            // pedal are released.
            sustainDown = arpeggiator.isPedalDown();

            for (int i = 0; i < arpeggiator.getNoteCount(); ++i)
            {
                const int note = arpeggiator.getNote (i);

                if (note < 0)
                    continue;

                // Passed on as not coming from the input, so the arpeggiator doesn't take its own
                // chord back.
                const std::uint8_t message[3] = { 0x90, (std::uint8_t) (note & 0x7F),
                                                  (std::uint8_t) (arpeggiator.getVelocity (note) & 0x7F) };
                handleMidi (message, false);
            }

            const bool followsEnvelope = vcaFollowsEnvelope();

            for (int i = 0; i < voiceCount; ++i)
            {
                auto& voice = voices[i];

                if (voice.isActive (followsEnvelope) == 0)
                    continue;

                // Takes the lower of the two state numbers: a state numbered above jumpToSustain
                // drops to it, so the chord carries on at its sustain level instead of attacking
                // again, and a lower state stays.
                voice.env1.state = std::min (voice.env1.state, (int) SimpleEnvelope::jumpToSustain);
                voice.env2.state = std::min (voice.env2.state, (int) SimpleEnvelope::jumpToSustain);
                // No key counts as held for these notes any more. The mark below lets a pedal-up
                // release their voices; a note-off for the note still reaches them too.
                removeHeldNote (voice.note);

                if (voice.env1.state != SimpleEnvelope::idle)
                {
                    voice.releaseOnPedalUp = true;
                    ++sustainedCount;
                }
            }
            break;
        }

        case ARPMODE:    arpeggiator.setSetting (Arpeggiator::settingMode, v); break;
        // The row counts the other way round from the arpeggiator's setting: 0 becomes 3 and 3
        // becomes 0.
        case ARPRANGE:   arpeggiator.setSetting (Arpeggiator::settingRange, 3.0f - v); break;
        case ARPRATE:    arpeggiator.setSetting (Arpeggiator::settingRate, v * 2.5f); break;
        case ARPRESET:   arpeggiator.setSetting (Arpeggiator::settingBarReset, v); break;
        case ARPVELMODE: arpeggiator.setSetting (Arpeggiator::settingVelocityMode, v); break;
        case ARPORDER:   arpeggiator.setSetting (Arpeggiator::settingOrder, v); break;
        case ARPSYNC:    arpeggiator.setSetting (Arpeggiator::settingClock, v); break;
        case ARPSTEP:    arpeggiator.setSetting (Arpeggiator::settingStep, v); break;

        case LFORATE:
        case LFOSTEP:
            updateLfoRate();
            break;

        case LFODELAY:
            // The square gives finer control over short delays: 5 gives 0.625 and 10 gives 2.5.
            lfo.setDelay (v * v * 0.025f);

            // With no delay left there is nothing to fade in, so the LFO goes to full depth at
            // once.
            if (v == 0.0f && steps[LFOMODE] == 1)
            {
                lfo.setGate (true);
                lfo.setFade (1.0f);
            }
            break;

        // Step 0 leaves the LFO off until LFOTRIG opens its gate, step 1 fades it in, and any
        // other step runs it at full depth straight away.
        case LFOMODE:
            if (n == 0)
            {
                lfo.setGate (false);
                lfo.setFade (0.0f);
            }
            else if (n == 1)
            {
                lfo.setGate (true);
                lfo.restartFade();
            }
            else
            {
                lfo.setFade (1.0f);
                lfo.setGate (true);
            }
            break;

        case LFOTRIG:
            // The processor pushes this row with every batch of changes: only a real press or
            // release of the trigger may restart or stop the fade.
            if (steps[LFOMODE] == 0)
            {
                const bool on = n != 0;

                if (on != lfo.isGateOn())
                {
                    lfo.setGate (on);

                    if (on)
                        lfo.restartFade();
                    else
                        lfo.setFade (0.0f);
                }
            }
            break;

        case ENVA:  env1Coefficients.attack = envelopeAttackCoefficient (v, oversampledRate); break;
        case ENVD:  env1Coefficients.decay = envelopeDecayCoefficient (v, oversampledRate); break;
        // A setting of 10 is full level: 7 gives 0.7.
        case ENVS:  env1Coefficients.sustain = v * 0.1f; break;
        case ENVR:  env1Coefficients.release = envelopeReleaseMultiplier (v, oversampledRate); break;
        case ENV2A: env2Coefficients.attack = envelopeAttackCoefficient (v, oversampledRate); break;
        case ENV2D: env2Coefficients.decay = envelopeDecayCoefficient (v, oversampledRate); break;
        case ENV2S: env2Coefficients.sustain = v * 0.1f; break;
        case ENV2R: env2Coefficients.release = envelopeReleaseMultiplier (v, oversampledRate); break;

        // On a real switch to mono, only voices playing the last held key go on. With no key held,
        // last is -1 and the other active voices are released.
        case MODE:
            if (n == 1 && previousStep != 1)
            {
                const int last = getLastHeldNote();
                const bool followsEnvelope = vcaFollowsEnvelope();

                for (int i = 0; i < voiceCount; ++i)
                    if (voices[i].isActive (followsEnvelope) != 0 && voices[i].note != last)
                        voices[i].release();
            }
            break;

        case AGE:
            setAge (v);
            break;

        case POLY:
        {
            // noteOn and noteOff use up to six voices for one note with full unison, so at least
            // that many must remain.
            const int k = std::clamp (n, 6, maxVoices);

            if (k != voiceCount)
            {
                // Silences from the smaller count on, which covers both directions: from 8 to 6
                // the dropped voices stop, and from 6 to 8 the added ones start out silent.
                const int first = std::min (k, voiceCount);
                voiceCount = k;

                for (int i = first; i < maxVoices; ++i)
                    voices[i].silence();
            }

            // Fewer voices may leave the rotating search pointing past the last voice.
            if (searchStart >= voiceCount)
                searchStart = 0;
            break;
        }

        default:
            break;
    }
}

// Called for a change of LFORATE or LFOSTEP and from prepare, and picks the one that counts by
// LFOSYNC.
void VoiceEngine::updateLfoRate()
{
    if (steps[LFOSYNC] != 0)
        lfo.setDivision (steps[LFOSTEP]);
    else
        lfo.setRate (SyncLfo::freeRateHz (values[LFORATE]));
}

bool VoiceEngine::vcaFollowsEnvelope() const noexcept
{
    return steps[VCAMODE] != 0;
}

//==============================================================================
int VoiceEngine::getLastHeldNote() const noexcept
{
    // The list is in order of pressing, so its end is the most recent key; -1 means none.
    return heldCount > 0 ? heldNotes[heldCount - 1] : -1;
}

bool VoiceEngine::isNoteHeld (int note) const noexcept
{
    // Keys 0 to 63 are in the first word and 64 to 127 in the second: key 70 is bit 6 of the
    // second.
    return isNoteRow (note) && ((heldBits[note >> 6] >> (note & 63)) & 1u) != 0;
}

void VoiceEngine::addHeldNote (int note) noexcept
{
    // Taking the note out first keeps each key in the list once and moves a repeated key to the
    // end, where getLastHeldNote looks.
    removeHeldNote (note);
    heldNotes[heldCount] = (std::uint8_t) note;
    // The note was removed above, so the list has room for it: all 128 keys can be held.
    heldCount = std::min (heldCount + 1, 128);
    heldBits[note >> 6] |= std::uint64_t { 1 } << (note & 63);
}

// Does nothing for a key that isn't held. The note must be 0 to 127, since it picks the word to
// change without a check.
void VoiceEngine::removeHeldNote (int note) noexcept
{
    heldBits[note >> 6] &= ~(std::uint64_t { 1 } << (note & 63));

    for (int i = 0; i < heldCount; ++i)
    {
        if (heldNotes[i] == note)
        {
            // Closes the gap by moving the later keys down, which keeps them in order of pressing.
            std::copy (heldNotes + i + 1, heldNotes + heldCount, heldNotes + i);
            --heldCount;
            return;
        }
    }
}

//==============================================================================
void VoiceEngine::handleMidi (const std::uint8_t* message, bool fromInput)
{
    if (message == nullptr)
        return;

    const int status = message[0] & 0xF0;

    // Only messages from outside are offered to the arpeggiator. The ones it produces come back
    // through here with fromInput false, otherwise it would swallow its own notes.
    if (fromInput && (status == 0x80 || status == 0x90 || status == 0xB0))
    {
        std::uint8_t copy[3] = { message[0], (std::uint8_t) (message[1] & 0x7F), (std::uint8_t) (message[2] & 0x7F) };

        if (arpeggiator.handleMidi (copy))
            return;
    }

    const int data1 = message[1] & 0x7F;
    const int data2 = message[2] & 0x7F;

    switch (status)
    {
        case 0x80:
            noteOff (data1, data2);
            break;

        case 0x90:
            // MIDI allows a note-on with velocity 0 in place of a note-off.
            if (data2 > 0)
                noteOn (data1, data2);
            else
                noteOff (data1, data2);
            break;

        case 0xE0:
            // Joins two 7-bit halves into a 14-bit value centred on 8192: 64 and 0 give 0, both 0
            // give -1, and both 127 give 8191 / 8192, just under 1.
            pitchBend = (float) ((data2 - 64) * 128 + data1) / 8192.0f;
            break;

        case 0xB0:
            switch (data1)
            {
                case 1:
                    modWheel = (float) data2 / 128.0f;
                    break;

                case 64:
                    // Any value but 0 counts as pressed, not only 64 and up.
                    sustain (data2 != 0);
                    break;

                // All sound off silences the voices and then goes on to put the wheels and the
                // pedal back as well.
                case 120:
                    reset (true);
                    [[fallthrough]];
                case 121:
                    modWheel = 0.0f;
                    pitchBend = 0.0f;
                    sustain (false);
                    break;

                // All notes off is the soft reset: releases are kept, and a pressed pedal still
                // holds the voices.
                case 123:
                    reset (false);
                    break;

                default:
                    break;
            }
            break;

        default:
            break;
    }
}

void VoiceEngine::sustain (bool down)
{
    // Pedals may send many values while held down; only a change between up and down does
    // anything.
    if (sustainDown == down)
        return;

    sustainDown = down;

    if (down)
        return;

    sustainedCount = 0;
    const bool followsEnvelope = vcaFollowsEnvelope();

    for (int i = 0; i < voiceCount; ++i)
    {
        auto& v = voices[i];

        // Voices without the mark belong to keys still down and go on sounding.
        if (v.isActive (followsEnvelope) != 0 && v.releaseOnPedalUp)
            v.release();
    }
}

float VoiceEngine::unisonSpreadOf (int copy, int unison) const noexcept
{
    // Spreads the copies evenly from -1 to 1: a unison of 2 has three copies at -1, 0 and 1. A
    // unison of 0 is a single centred voice and would divide by zero.
    return unison == 0 ? 0.0f : -1.0f + 2.0f * (float) copy / (float) unison;
}

// Starts a voice that is silent or to be taken over completely: envelopes, gain and gate level all
// begin at 0. Use retriggerVoice for one that should carry on from its present level.
void VoiceEngine::startVoice (Voice& voice, int note, float velocity, float startPitch, float spread, int ageRow)
{
    voice.note = note;
    voice.applyVelocity (velocity, values[VEL2VOL], values[VEL2CUT]);
    voice.glidePitch = startPitch;
    voice.unisonSpread = spread;
    voice.level = 0.0f;
    voice.env1 = { SimpleEnvelope::attackFromStart, 0.0f };
    voice.env2 = { SimpleEnvelope::attackFromStart, 0.0f };
    voice.gate = 1.0f;
    voice.releaseOnPedalUp = false;
    voice.restarted = true;
    voice.gateLevel = 0.0f;
    voice.age[0] = ageRows[ageRow][0];
    voice.age[1] = ageRows[ageRow][1];
}

// Restarts the attack of a sounding voice but leaves its envelope levels, gain and gate level
// where they are, so the sound doesn't jump to 0 in between. Its age values stay too.
void VoiceEngine::retriggerVoice (Voice& voice, int note, float velocity, float startPitch, float spread)
{
    voice.note = note;
    voice.gate = 1.0f;
    voice.env1.state = SimpleEnvelope::attack;
    voice.env2.state = SimpleEnvelope::attack;
    voice.restarted = true;

    // A velocity of 0 keeps the one the voice was last given.
    if (velocity > 0.0f)
        voice.applyVelocity (velocity, values[VEL2VOL], values[VEL2CUT]);

    voice.releaseOnPedalUp = false;
    voice.unisonSpread = spread;
    voice.glidePitch = startPitch;
}

// Used by mono mode to end voices beyond its stack, such as those left from poly mode or a larger
// unison.
void VoiceEngine::cutVoicesFrom (int first)
{
    const bool followsEnvelope = vcaFollowsEnvelope();

    for (int i = first; i < voiceCount; ++i)
        if (voices[i].isActive (followsEnvelope) != 0)
            voices[i].cut();
}

void VoiceEngine::noteOn (int note, int velocityByte)
{
    const float velocity = (float) velocityByte;
    // Taken before addHeldNote below, after which the list is never empty.
    const bool noKeyHeld = heldCount == 0;

    // A phrase that starts after every key and the pedal let go does not glide in from the last one.
    if (steps[GLIDEMODE] != 0 && noKeyHeld && sustainedCount == 0)
        glideCurrent = (float) note;

    const float startPitch = glideCurrent;
    glideTarget = (float) note;

    // Only the first key of a phrase restarts the LFO's fade; keys added while others are down
    // leave it running.
    if (noKeyHeld && values[LFODELAY] > 0.0f && steps[LFOMODE] == 1)
    {
        lfo.setGate (true);
        lfo.restartFade();
    }

    addHeldNote (note);

    const int unison = std::clamp ((int) steps[UNISON], 0, 5);
    const bool followsEnvelope = vcaFollowsEnvelope();

    if (steps[MODE] == 0)
    {
        // One bit for each voice already given to a copy of this note, so no voice is chosen
        // twice. There are at most six copies and POLY keeps at least six voices, so one is always
        // left.
        std::uint32_t taken = 0;

        for (int copy = 0; copy <= unison; ++copy)
        {
            const float spread = unisonSpreadOf (copy, unison);
            int winner = -1;

            for (int i = 0; i < voiceCount; ++i)
            {
                auto& v = voices[i];

                if ((taken >> i) & 1u)
                    continue;

                // A voice already playing this note is struck again rather than joined by another.
                // Voices with restarted set are passed over, having been struck already.
                if (! v.restarted && v.isActive (followsEnvelope) != 0 && v.note == note)
                {
                    winner = i;
                    break;
                }
            }

            if (winner < 0)
            {
                if (searchStart >= voiceCount)
                    searchStart = 0;

                const int start = searchStart;
                // The next search starts one voice further on, so new notes go round the voices
                // instead of always landing on the first free one.
                searchStart = (searchStart + 1) % voiceCount;

                // With no silent voice, the lowest score gives way. Of two voices in the same
                // envelope state, the quieter one is taken.
                float bestScore = 1024.0f;
                int best = start;

                for (int k = 0; k < voiceCount; ++k)
                {
                    const int i = (start + k) % voiceCount;

                    if ((taken >> i) & 1u)
                        continue;

                    auto& v = voices[i];

                    if (v.isActive (followsEnvelope) == 0)
                    {
                        winner = i;
                        break;
                    }

                    const float score = (float) v.env1.state + v.level;

                    if (score < bestScore)
                    {
                        bestScore = score;
                        best = i;
                    }
                }

                if (winner < 0)
                    winner = best;
            }

            taken |= std::uint32_t { 1 } << winner;
            auto& v = voices[winner];

            if (v.isActive (followsEnvelope) != 0)
            {
                retriggerVoice (v, note, velocity, startPitch, spread);
            }
            else
            {
                // Each freshly started voice takes the next of six age rows, so repeats of one
                // note don't all get the same one.
                ageRowIndex = (ageRowIndex + 1) % 6;
                startVoice (v, note, velocity, startPitch, spread, ageRowIndex);
            }
        }

        return;
    }

    // Mono: the note's voices are always voices 0..unison.
    auto& first = voices[0];

    // Only a second press of the note within the control block that started it is ignored; any
    // later press, however quiet the voice has become, re-strikes it below (or takes it as a
    // legato change), which also clears a pedal mark.
    if (first.restarted && first.note == note && first.isActive (followsEnvelope) != 0)
        return;

    // When this is false the note change is legato: pitch and note move while the envelopes run
    // on. An envelope whose state number is at or below release is struck again whatever TRIGOFF
    // says.
    const bool retrigger = steps[TRIGOFF] != 0 || voices[unison].env1.state <= SimpleEnvelope::release;

    // The stack can be taken over only if it sounds and has as many voices as the unison now asks
    // for; otherwise some would be missing or carry the wrong spread, and all are started afresh.
    if (first.isActive (followsEnvelope) != 0 && monoStackSize == unison + 1)
    {
        for (int i = 0; i <= unison; ++i)
        {
            auto& v = voices[i];
            v.glidePitch = startPitch;
            v.note = note;
            v.gate = 1.0f;

            if (retrigger)
            {
                v.env1.state = SimpleEnvelope::attack;
                v.env2.state = SimpleEnvelope::attack;
                v.restarted = true;

                if (velocity > 0.0f)
                    v.applyVelocity (velocity, values[VEL2VOL], values[VEL2CUT]);
            }

            v.releaseOnPedalUp = false;
        }
    }
    else
    {
        monoStackSize = unison + 1;

        for (int i = 0; i <= unison; ++i)
            startVoice (voices[i], note, velocity, startPitch, unisonSpreadOf (i, unison), i % 6);
    }

    cutVoicesFrom (unison + 1);
}

void VoiceEngine::noteOff (int note, int velocityByte)
{
    removeHeldNote (note);

    const bool followsEnvelope = vcaFollowsEnvelope();

    // With the pedal down the voice is only marked, and sustain releases it later. An idle
    // envelope gets no mark.
    auto releaseOrMark = [this] (Voice& v)
    {
        if (! sustainDown)
        {
            v.release();
        }
        else if (v.env1.state != SimpleEnvelope::idle)
        {
            v.releaseOnPedalUp = true;
            ++sustainedCount;
        }
    };

    // In poly mode every voice with this note goes, which covers all its unison copies.
    if (steps[MODE] == 0)
    {
        for (int i = 0; i < voiceCount; ++i)
            if (voices[i].note == note)
                releaseOrMark (voices[i]);

        return;
    }

    // With the last key up, every active voice ends, whichever note it plays.
    if (heldCount == 0)
    {
        for (int i = 0; i < voiceCount; ++i)
            if (voices[i].isActive (followsEnvelope) != 0)
                releaseOrMark (voices[i]);

        return;
    }

    // Back to the last key still held.
    const int target = getLastHeldNote();
    const int unison = std::clamp ((int) steps[UNISON], 0, 5);
    glideTarget = (float) target;
    // Kept because the size is overwritten on the next line, while the loop below has to know
    // whether the old stack matches.
    const int previousStackSize = monoStackSize;
    monoStackSize = unison + 1;

    // The key let go was not the one sounding, so the stack plays on untouched; only stray voices
    // on other notes are released.
    if (voices[0].note == target)
    {
        for (int i = 0; i < voiceCount; ++i)
            if (voices[i].isActive (followsEnvelope) != 0 && voices[i].note != target)
                voices[i].release();

        return;
    }

    const bool retrigger = steps[TRIGOFF] != 0 || voices[0].env1.state <= SimpleEnvelope::release;

    for (int i = 0; i <= unison; ++i)
    {
        auto& v = voices[i];
        const float spread = unisonSpreadOf (i, unison);

        // The voice keeps its glidePitch and levels and only gets a new note, so a glide back sets
        // off from where the pitch is now.
        if (v.isActive (followsEnvelope) != 0 && previousStackSize == unison + 1)
        {
            v.note = target;
            v.gate = 1.0f;

            if (retrigger)
            {
                v.env1.state = SimpleEnvelope::attack;
                v.env2.state = SimpleEnvelope::attack;
                v.restarted = true;
            }

            v.releaseOnPedalUp = false;
            v.unisonSpread = spread;
        }
        else
        {
            startVoice (v, target, (float) velocityByte, glideCurrent, spread, i % 6);
        }
    }

    cutVoicesFrom (unison + 1);
}

//==============================================================================
void VoiceEngine::processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi)
{
    // Decaying tails and filter states sink into denormal numbers, which are slow on many
    // processors; within this scope they are flushed to zero.
    juce::ScopedNoDenormals noDenormals;

    const int numSamples = std::max (0, buffer.getNumSamples());
    const int numChannels = buffer.getNumChannels();
    float* left = numChannels > 0 ? buffer.getWritePointer (0) : nullptr;
    // The engine's output is mono: with two channels both get the same samples.
    float* right = numChannels == 2 ? buffer.getWritePointer (1) : nullptr;

    int done = 0;

    auto renderUpTo = [&] (int end)
    {
        // Several events at one position render nothing between them, and an event placed earlier
        // than what is done can't turn the position back.
        if (end <= done)
            return;

        renderSamples (left != nullptr ? left + done : nullptr, right != nullptr ? right + done : nullptr, end - done);
        done = end;
    };

    for (const auto metadata : midi)
    {
        // Events at or past the end of the buffer still play, after its last sample, so that no
        // note-off is lost (a block of 0 samples plays all of its events).
        renderUpTo (std::clamp (metadata.samplePosition, 0, numSamples));

        const int size = metadata.numBytes;

        if (size <= 0 || metadata.data == nullptr)
            continue;

        // Messages shorter than three bytes leave the rest at 0, so handleMidi can read all three
        // bytes safely.
        std::uint8_t message[3] = { metadata.data[0], 0, 0 };

        if (size > 1) message[1] = metadata.data[1];
        if (size > 2) message[2] = metadata.data[2];

        // System messages, 0xF0 and up, carry no channel and mean nothing to the voices.
        if (message[0] >= 0xF0)
            continue;

        handleMidi (message, true);
    }

    renderUpTo (numSamples);
}

void VoiceEngine::syncLfoToHost (double ppqPosition, double bpm, bool isPlaying) noexcept
{
    // Output comes in blocks of 16 samples: up to 15 of them, past the start of the host's new
    // block, were rendered with the last one, and the LFO stands at their end.
    const int renderedAhead = blockPosition < controlBlockSize ? controlBlockSize - blockPosition : 0;
    // The LFO runs at the oversampled rate, so the lead is converted: at position 10 of 16, 6
    // samples are ahead, which is 24 LFO samples at a factor of 4.
    lfo.syncToHost (ppqPosition, bpm, isPlaying, (double) (renderedAhead * oversampling));
}

void VoiceEngine::renderStereo (float* left, float* right, int n)
{
    renderSamples (left, right, n);
}

void VoiceEngine::renderMono (float* out, int n)
{
    renderSamples (out, nullptr, n);
}

// Copies from the current output block and makes a new one when it runs out. A note handled in the
// middle of a block is therefore heard from the next block on, up to 15 samples later.
void VoiceEngine::renderSamples (float* left, float* right, int n)
{
    int written = 0;

    while (written < n)
    {
        if (blockPosition >= controlBlockSize)
            startOutputBlock();

        // Asked for 20 samples at position 10, it copies the 6 that are left, then 14 from a new
        // block, and leaves 2 for the next call.
        const int chunk = std::min (n - written, controlBlockSize - blockPosition);

        // Without a destination the position still moves on, so the engine keeps time even when
        // nothing is written.
        if (left != nullptr)
            std::copy (outputBlock + blockPosition, outputBlock + blockPosition + chunk, left + written);

        if (right != nullptr)
            std::copy (outputBlock + blockPosition, outputBlock + blockPosition + chunk, right + written);

        blockPosition += chunk;
        written += chunk;
    }
}

void VoiceEngine::startOutputBlock()
{
    // The arpeggiator moves on once per output block, and its events are played before rendering
    // so that they sound in this very block.
    arpeggiator.tick();

    std::uint8_t event[3];

    while (arpeggiator.popEvent (event))
        handleMidi (event, false);

    if (oversampling == 1)
    {
        renderControlBlock (outputBlock);
    }
    else
    {
        // Renders as many control blocks in a row as the oversampling factor, which the decimator
        // then brings down to one output block. Voices and envelopes thus advance several control
        // steps per output block.
        for (int f = 0; f < oversampling; ++f)
            renderControlBlock (oversampledBlock + f * controlBlockSize);

        decimator.process (oversampledBlock, outputBlock);
    }

    blockPosition = 0;
}
