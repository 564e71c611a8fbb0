/*
 * Renders a synthesiser voice bus in mono, adds hiss and chorus, runs up to four effects in a
 * chosen order and can soft-clip the result. Parameter changes are merely recorded when they
 * arrive: a bit per immediate parameter, one shared flag for the rest. The audio callback takes
 * these records before it renders and pushes values into the engine, chorus and effects. Voice and
 * echo resets wait as flags in the same way, and the effect order travels as one atomic word.
 * prepareToPlay has to run before the first block, because it sizes the effects and sets the
 * length of the chunks they are given. Presets and host state are applied through hooks that leave
 * requests for the audio callback.
 */
#include "processor/VelkProcessor.h"

#include "editor/VelkEditor.h"

#include "processor/KestrixParameterFactory.h"
#include "processor/PresetFiles.h"
#include "processor/ProcessorSettings.h"

#include <cmath>
#include <limits>

//==============================================================================================
namespace
{
constexpr double parameterRampSeconds = 0.01;
constexpr float chorusMixOn = 0.5f;
constexpr float voiceBusLimit = 2.0f;
// Stands in when the host reports no tempo. The echo also uses it when the reported tempo is zero
// or negative.
constexpr double fallbackTempoBpm = 120.0;
// Reserved in prepareToPlay, so that filtering a usual amount of MIDI needs no allocation during a
// block.
constexpr int channelFilterRoomBytes = 64 * 1024;

// The bus name is the product's own wording; hosts show it beside the output. A VST2 host
// labels each output pin with it and the channel ("VELK L") and takes the same text as the
// pin's short label, which holds 7 characters.
const char* const outputBusName = "VELK";
const char* const startUpPresetPath = "Init";
const char* const startUpPresetFileName = "Init.cvp";

} // namespace

// S(0.1) ~ 0.1000, S(1) ~ 0.7618, S(2) ~ 0.9637, about 1.008 for very large inputs.
float VelkProcessor::saturate (float x) noexcept
{
    // The curve is odd: a and q ignore the sign of x, so the sign comes from the leading xd alone.
    const double xd = x;
    const double a = std::abs (xd);
    // The square is taken in single precision and widened afterwards. Writing xd * xd instead
    // would change the low bits of the output.
    const double q = (double) (x * x);
    const double numerator = xd * ((0.821226666969744 * a + 0.893229853513558) * q
                                   + 2.45550750702956 * a + 2.45550750702956);
    // The first product is never negative, so the denominator is at least 2.445 and the division
    // cannot be by zero. Near zero the curve is almost a straight line with slope 2.4555 / 2.4451,
    // about 1.004.
    const double denominator = std::abs (xd + 0.814642734961073 * a * xd) * (q + 2.44506634652299)
                               + 2.44506634652299;
    return (float) (numerator / denominator);
}

namespace
{

// Four slots of 16 bits fill the 64-bit word exactly, so a fifth slot or wider ids would need
// another way of sharing the order between threads.
constexpr int slotBits = 16;
constexpr std::uint64_t slotMask = 0xffff;

// Slot i goes to bits 16 * i and up, so { 0, 1, 2, 3 } becomes 0x0003000200010000.
std::uint64_t packEffectOrder (const AtomicEffectOrder::Slots& slots) noexcept
{
    std::uint64_t packed = 0;
    for (size_t i = 0; i < slots.size(); ++i)
    {
        // Values that do not fit 16 bits are pinned to the nearest limit rather than wrapped:
        // 40000 is stored as 32767, so it cannot turn into the id of some other effect.
        const int v = juce::jlimit ((int) std::numeric_limits<std::int16_t>::min(),
                                    (int) std::numeric_limits<std::int16_t>::max(), slots[i]);
        // The step through uint16_t keeps a negative value inside its own slot: -1 becomes 0xffff.
        // Widened directly to 64 bits, its sign bits would overwrite the slots above.
        packed |= (std::uint64_t) (std::uint16_t) (std::int16_t) v << (slotBits * i);
    }
    return packed;
}
} // namespace

AtomicEffectOrder::AtomicEffectOrder() noexcept
    : packed (packEffectOrder ({ 0, 1, 2, 3 }))
{
}

// All slots change in one atomic write, so a reader sees either the old order or the new one,
// never a mixture such as the same effect twice.
void AtomicEffectOrder::store (const Slots& slots) noexcept
{
    packed.store (packEffectOrder (slots), std::memory_order_release);
}

AtomicEffectOrder::Slots AtomicEffectOrder::load() const noexcept
{
    const auto p = packed.load (std::memory_order_acquire);
    Slots slots {};
    // Going back through int16_t restores the sign, so a slot stored as -1 reads as -1 and not as
    // 65535.
    for (size_t i = 0; i < slots.size(); ++i)
        slots[i] = (std::int16_t) (std::uint16_t) ((p >> (slotBits * i)) & slotMask);
    return slots;
}

//==============================================================================================
VelkProcessor::VelkProcessor (int)
    : juce::AudioProcessor (BusesProperties().withOutput (outputBusName, juce::AudioChannelSet::stereo(), true)),
      midiLearn (*this),
      notifications (std::make_unique<kestrix::PluginNotifications> ("VELK"))
{
    presetPath = startUpPresetPath;
    muted = false;

    loadSettings();

    lookAndFeel = kestrix::createLookAndFeel();
    lookAndFeel->setColour (juce::ComboBox::textColourId, juce::Colour (kestrix::palette::productComboText));

    for (const auto& row : velk::parameterTable)
    {
        const int index = row.index;
        // The change callback carries the table index, so it needs no search by name. The last
        // function looks another parameter up at the time of the call, not now, because parameters
        // later in the table have not been made yet.
        auto made = velk::createParameter (
            row,
            [this, index] (const juce::String&, float) { parameterChanged (index); },
            [this] (int other) -> const juce::AudioProcessorParameter* { return parameter (other); });

        // The base class owns the parameter once it is added. The array keeps a plain pointer for
        // access by index, valid as long as the processor lives.
        auto* raw = made.get();
        addParameter (made.release());
        parameterObjects[(size_t) index] = raw;
    }

    // Has to follow the loop, as the number of parameters is final only here.
    midiLearn.resizeToParameters();
    midiLearn.load();

    loadInitPreset();

    // Whatever the start-up preset held (or failed to hold), the engine and the effects start
    // from exactly what the parameters show. No audio thread exists yet, so push directly.
    markAllImmediatePending();
    applyPendingImmediateParameters();
    updateEngineParameters();
    parametersDirty = false;

    notifications->startNotifications();
}

VelkProcessor::~VelkProcessor()
{
    // Its download thread must be stopped before anything it could reach goes.
    notifications.reset();
}

//==============================================================================================
juce::RangedAudioParameter* VelkProcessor::parameter (int index) const noexcept
{
    // An index out of range, including the -1 that stands for "none", gives null instead of
    // reading outside the array.
    return juce::isPositiveAndBelow (index, velk::parameterCount) ? parameterObjects[(size_t) index] : nullptr;
}

// The table row vouches for the static_cast, so the type recorded there must match the object that
// was created. The result is null for a bad index or another type. The audio code uses the result
// unchecked and must therefore pass indices of the right type; the bool and choice versions follow
// the same rule.
KestrixParameterFloat* VelkProcessor::floatParameter (int index) const noexcept
{
    return parameter (index) != nullptr && velk::parameterTable[(size_t) index].isFloat()
               ? static_cast<KestrixParameterFloat*> (parameterObjects[(size_t) index]) : nullptr;
}

KestrixParameterBool* VelkProcessor::boolParameter (int index) const noexcept
{
    return parameter (index) != nullptr && velk::parameterTable[(size_t) index].isBool()
               ? static_cast<KestrixParameterBool*> (parameterObjects[(size_t) index]) : nullptr;
}

KestrixParameterChoice* VelkProcessor::choiceParameter (int index) const noexcept
{
    return parameter (index) != nullptr && velk::parameterTable[(size_t) index].isChoice()
               ? static_cast<KestrixParameterChoice*> (parameterObjects[(size_t) index]) : nullptr;
}

//==============================================================================================
void VelkProcessor::onParameterChanged (const juce::String& name, float)
{
    // Slower route for callers that know just the name. A negative index from the search is
    // ignored by parameterChanged.
    parameterChanged (velk::findParameterByName (name.toRawUTF8()));
}

// Touches no engine state, it just leaves a mark. An immediate parameter gets its own bit, so its
// rows alone are written again; any other change leads to one full push, however many parameters
// moved since the last block.
void VelkProcessor::parameterChanged (int index) noexcept
{
    // Calls made while the constructor builds the parameters do nothing.
    if (! parametersReady() || index < 0)
        return;

    if (velk::enginemapping::isImmediate (index))
        markImmediatePending (index);
    else
        parametersDirty = true;
}

void VelkProcessor::markImmediatePending (int index) noexcept
{
    // Index 70 is bit 6 of word 1. The atomic OR keeps bits that other threads set at the same
    // moment, which a separate read and write could lose.
    pendingImmediate[(size_t) index / 64].fetch_or (std::uint64_t (1) << (index % 64));
}

void VelkProcessor::markAllImmediatePending() noexcept
{
    for (int index = 0; index < velk::parameterCount; ++index)
        if (velk::enginemapping::isImmediate (index))
            markImmediatePending (index);
}

void VelkProcessor::applyPendingImmediateParameters() noexcept
{
    // A plain look first, so a block without changes avoids the two exchanges. Two words hold
    // indices 0 to 127; a larger table needs more words here and in the exchange below.
    if (pendingImmediate[0].load() == 0 && pendingImmediate[1].load() == 0)
        return;

    // The bits are taken before the values are read. A change that lands in between sets its bit
    // again and is applied in the next block; with the order reversed, its bit could be cleared
    // although the old value had been read.
    const std::uint64_t taken[2] = { pendingImmediate[0].exchange (0), pendingImmediate[1].exchange (0) };

    velk::ParameterValues values;
    velk::readParameterValues (getParameters(), values);

    velk::EngineWrites writes;
    for (int index = 0; index < velk::parameterCount; ++index)
        if ((taken[index / 64] >> (index % 64)) & 1)
            velk::enginemapping::addImmediateWrites (index, values, writes);

    applyEngineWrites (writes);
}

void VelkProcessor::applyEngineWrites (const velk::EngineWrites& writes) noexcept
{
    for (const auto& write : writes)
        engine.setParameter (write.row, write.value);

    // The limits are written just when this set of writes carries them; otherwise the engine keeps
    // those it has.
    if (writes.hasPulseWidthLimits)
    {
        engine.pulseWidthMax = writes.pulseWidthMax;
        engine.pulseWidthMin = writes.pulseWidthMin;
    }
}

// Pushes the full set of non-immediate values from one snapshot, whichever parameter changed. It
// runs in the constructor, in prepareToPlay and at the start of a block whose dirty flag is set.
void VelkProcessor::updateEngineParameters()
{
    namespace mapping = velk::enginemapping;

    velk::ParameterValues values;
    velk::readParameterValues (getParameters(), values);

    engine.lfoPitchDepth = mapping::lfoPitchDepth (values);

    velk::EngineWrites writes;
    mapping::addPushedRows (values, writes);
    applyEngineWrites (writes);

    const auto chorusSettings = mapping::chorusSettings (values);
    // A negative mode means there is none to select, so the chorus keeps its last one while the
    // mix target is still updated. It can then fade out in the mode it was playing.
    if (chorusSettings.mode >= 0)
        chorus.setMode (chorusSettings.mode);
    // Sets just the goal of the ramp; renderVoiceBus moves the mix towards it sample by sample.
    chorusMix.setTargetValue (chorusSettings.mixTarget);
    chorus.setRate (chorusSettings.rate);
    chorus.setModel (chorusSettings.secondModel);

    const auto effects = mapping::effectSettings (values);
    drive.setAmount (effects.driveAmount);
    drive.setTone (effects.driveTone);
    echo.setTiming (effects.echoRate, effects.echoSync);
    echo.inputGain = 1.0f;
    echo.setFeedback (effects.echoFeedback);
    echo.setEnabled (effects.echoEnabled);
    spring.setPreDelay (effects.springPreDelay);
    spring.setTone (effects.springTone);
    phaser.setFeedback (effects.phaserFeedback);
    phaser.setRate (effects.phaserRateHz);

    setMuted (mapping::muted (values));
}

void VelkProcessor::setMuted (bool shouldBeMuted)
{
    KestrixProcessor::setMuted (shouldBeMuted);

    // While muted no MIDI reaches the engine, so a key released meanwhile would hang at power
    // on. Switching off therefore silences every voice and clears the held keys, the pedal and
    // the arpeggiator's latch, as All Sound Off does.
    // The engine's output memory (its last control block, the decimator and filter tails) is
    // run out too, so power on starts from silence instead of a click.
    if (shouldBeMuted && ! mutedLastPush)
    {
        const std::uint8_t allSoundOff[3] = { 0xb0, 120, 0 };
        engine.handleMidi (allSoundOff, true);
        engine.renderMono (powerOffScratch.data(), (int) powerOffScratch.size());
    }

    // Every full push calls this method, so the last state is kept to catch the moment of
    // switching off. Without it, each parameter change while muted would silence and flush the
    // engine again.
    mutedLastPush = shouldBeMuted;
}

//==============================================================================================
void VelkProcessor::requestVoiceReset() noexcept
{
    voiceResetRequested = true;
}

void VelkProcessor::requestEchoReset() noexcept
{
    echoResetRequested = true;
}

// Runs at the start of a block, so the engine and echo are not reset halfway through rendering.
// The exchange clears the flag as it reads it, and several requests made between two blocks lead
// to a single reset.
void VelkProcessor::applyPendingResets() noexcept
{
    if (voiceResetRequested.exchange (false))
        engine.reset (true);

    if (echoResetRequested.exchange (false))
        echo.reset();
}

//==============================================================================================
void VelkProcessor::prepareToPlay (double newSampleRate, int maximumBlockSize)
{
    // A host that passes no usable rate keeps the processor at the rate it had.
    if (newSampleRate > 0.0 && std::isfinite (newSampleRate))
        sampleRate = newSampleRate;
    blockSize = maximumBlockSize >= 1 ? maximumBlockSize : defaultBlockSize;

    for (auto* p : getParameters())
        velk::retuneSmoothers (*p, sampleRate);

    chorus.prepare (sampleRate, blockSize);
    chorus.applyInstrumentSetup();

    drive.prepare (sampleRate);
    echo.prepare (sampleRate);
    phaser.prepare (sampleRate);
    spring.prepareToPlay (sampleRate, blockSize);
    // processBlock cuts longer host blocks into pieces of this size, so it must equal the size
    // given to the spring above.
    effectBlockLimit = blockSize;

    engine.prepare ((float) sampleRate);
    engine.reset (true);

    // The chorus mix ramps one step shorter than the parameters: its ramp time is the single-
    // precision 0.01, just below 10 ms (440 steps at 44100 Hz, 479 at 48000 Hz).
    const int chorusMixSteps = (int) std::floor (sampleRate * (double) (float) parameterRampSeconds);
    // The extra half step guards against rounding. At 44100 Hz, 440.5 / 44100 seconds times the
    // rate comes back near 440.5 and truncates to 440; a bare 440 could come back slightly low and
    // give 439.
    chorusMix.reset (sampleRate, (chorusMixSteps + 0.5) / sampleRate);

    filterMidiByChannel = wrapperType == wrapperType_Standalone || juce::JUCEApplicationBase::isStandaloneApp();
    channelFilterScratch.ensureSize (channelFilterRoomBytes);

    // The reset above already stopped every voice; requests made before it are met.
    voiceResetRequested = false;
    echoResetRequested = false;

    applyPendingImmediateParameters();
    updateEngineParameters();
    reset();
    parametersDirty = false;
}

void VelkProcessor::releaseResources()
{
    engine.reset (true);
}

// Clears the memory of the effects but leaves the engine's voices alone; those are reset through
// requestVoiceReset or prepareToPlay.
void VelkProcessor::reset()
{
    phaser.reset();
    drive.reset();
    echo.reset();
    spring.reset();
    chorus.reset();
}

//==============================================================================================
void VelkProcessor::processBlockBypassed (juce::AudioBuffer<float>& buffer, juce::MidiBuffer&)
{
    // Bypass gives silence, as an instrument has no input to pass through. Pending resets and
    // parameter changes stay marked until the next normal block.
    buffer.clear();
}

void VelkProcessor::processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi)
{
    const juce::ScopedNoDenormals noDenormals;

    const int n = buffer.getNumSamples();
    const int numChannels = buffer.getNumChannels();
    // With any channel count other than two, just the first channel is rendered, and right becomes
    // an alias of left. Code that writes through right must check this flag, or it would process
    // the same samples twice.
    const bool stereo = numChannels == 2;

    // A muted block skips all rendering below, so this is what makes it silent.
    buffer.clear();

    applyPendingResets();

    if (filterMidiByChannel)
        applyChannelFilter (midi, midiChannel, channelFilterScratch);

    // Placed after the channel filter, so it sees the filtered events, and before the parameter
    // pushes, so that a parameter it moves can take effect in this same block.
    midiLearn.processMidi (midi);

    applyPendingImmediateParameters();

    // The flag is cleared before the values are read, so a change arriving during the push raises
    // it again for the next block.
    if (parametersDirty.exchange (false))
        updateEngineParameters();

    followHostTransport();

    // Notes from the on-screen keyboard are taken and dropped here; left waiting, they would sound
    // at power on.
    if (muted)
        keyboard.takePlayedNotes ([] (const AudioRoadKeyboard::Message&) {}); // the power is off

    if (! muted && numChannels > 0)
    {
        float* left = buffer.getWritePointer (0);
        float* right = stereo ? buffer.getWritePointer (1) : left;

        renderVoiceBus (buffer, midi, left, right, stereo);

        // One copy per block, so all pieces of a split block run in the same order even if the
        // order changes meanwhile.
        activeEffectOrder = effectOrder.load();

        // The spring runs at most the block it was prepared for; hosts may exceed what they
        // announced.
        for (int start = 0; start < n; start += effectBlockLimit)
        {
            // With a limit of 512, a block of 1200 samples runs as 512, 512 and 176.
            const int length = juce::jmin (effectBlockLimit, n - start);
            renderEffects (left + start, stereo ? right + start : left + start, length);
        }

        // Comes after the last effect, so it shapes the finished signal, including peaks the
        // effects add.
        if (softClip && n >= 1)
        {
            for (int i = 0; i < n; ++i)
                left[i] = saturate (left[i]);
            if (stereo)
                for (int i = 0; i < n; ++i)
                    right[i] = saturate (right[i]);
        }
    }

    // The instrument produces no MIDI.
    midi.clear();
}

void VelkProcessor::renderVoiceBus (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi,
                                    float* left, float* right, bool stereo) noexcept
{
    const int n = buffer.getNumSamples();

    // A request made while muted stays set, because this method does not run then; it is met in
    // the first block after power on.
    if (allNotesOffRequested.exchange (false))
    {
        // All Notes Off on every channel ahead of the block's own events.
        for (std::uint8_t channel = 0; channel < 16; ++channel)
        {
            const AudioRoadKeyboard::Message allNotesOff { (std::uint8_t) (0xb0 | channel), 123, 0 };
            engine.handleMidi (allNotesOff.data(), true);
            keyboard.showMessage (allNotesOff);
        }
    }

    // The on-screen keyboard shows the block's notes and plays its own ahead of them.
    keyboard.takeBlockNotes (midi);
    keyboard.takePlayedNotes ([this] (const AudioRoadKeyboard::Message& m) { engine.handleMidi (m.data(), true); });

    engine.processBlock (buffer, midi);

    // Read once, so the level stays the same for the whole block if the setting changes meanwhile.
    const int hiss = backgroundNoise;
    if (hiss != 0)
    {
        auto* age = floatParameter (velk::param::Age);
        auto* volume = floatParameter (velk::param::Volume);
        const float level = (float) hiss;

        for (int i = 0; i < n; ++i)
        {
            // The value before the step times the value after it gives roughly the square of the
            // smoothed parameter, so the current value must be read first. With both smoothers at
            // 1 and level 1 the factor is 0.0002 + 0.00001 + 0.00015 = 0.00036; with both at 0 the
            // floor of 0.00001 remains.
            const float a0 = age->plainSmoother.getCurrentValue();
            const float a1 = age->plainSmoother.getNextValue();
            const float u0 = volume->plainSmoother.getCurrentValue();
            const float u1 = volume->plainSmoother.getNextValue();
            const float p = backgroundNoiseSource.nextSample();
            left[i] += (a0 * a1 * 0.0002f + 0.00001f + u0 * u1 * 0.00015f) * p * level;
        }
    }

    // Not-a-number is replaced by 0 before the clamp, since it fails every comparison and would
    // pass jlimit unchanged into the memory of the chorus and effects. Infinities end at 2 or -2.
    for (int i = 0; i < n; ++i)
        left[i] = juce::jlimit (-voiceBusLimit, voiceBusLimit, std::isnan (left[i]) ? 0.0f : left[i]);

    // The bus is mono up to here; the channels first differ in the chorus, so this copy must
    // follow the hiss and the limiter.
    if (stereo && n >= 1)
        std::copy (left, left + n, right);

    auto& noiseSmoother = floatParameter (velk::param::ChorusNoise)->plainSmoother;

    // While the mix rests at zero the output is the dry signal, bit for bit: the chorus still
    // runs up to its output stage, so it comes back on as if it had run all along, and only that
    // stage waits. The one exception is a dry -0, where the sum's sign comes from the wet sample.
    constexpr int chorusChunk = 64;

    for (int start = 0; start < n; start += chorusChunk)
    {
        // Decided once per chunk. The target cannot move within the block, as the pushes that set
        // it ran before rendering began.
        const float restingMix = chorusMix.getTargetValue();
        const bool mixAtRest = ! chorusMix.isSmoothing() && restingMix == 0.0f && ! std::signbit (restingMix);
        const int length = juce::jmin (chorusChunk, n - start);
        float* dryLeft = left + start;
        float* dryRight = right + start;
        float inLeft[chorusChunk], inRight[chorusChunk], wetLeft[chorusChunk], wetRight[chorusChunk];
        bool negativeZero = false;

        for (int i = 0; i < length; ++i)
        {
            const float c0 = noiseSmoother.getCurrentValue();
            const float c1 = noiseSmoother.getNextValue();
            // The noise goes into the chorus input alone, the same sample for both sides, and the
            // dry signal stays free of it. The level follows the square of the smoother: resting
            // at 0.5 it scales the noise by 0.5 * 0.5 * 0.1 = 0.025.
            const float noise = chorusNoiseSource.nextSample() * c1 * c0 * 0.1f;
            inLeft[i] = noise + dryLeft[i];
            inRight[i] = noise + dryRight[i];
            // With the mix at 0, a dry -0 plus 0 * wet gives +0 for a positive wet sample and -0
            // for a negative one, so one such sample sends the chunk through the full path.
            negativeZero |= (dryLeft[i] == 0.0f && std::signbit (dryLeft[i])) || (dryRight[i] == 0.0f && std::signbit (dryRight[i]));
        }

        // With one output channel the second chorus path runs on its own copy of the sample
        // and its result is dropped, so no sample passes through the chorus twice.
        if (mixAtRest && ! negativeZero)
        {
            chorus.process (inLeft, inRight, nullptr, nullptr, length);
            continue;
        }
        chorus.process (inLeft, inRight, wetLeft, stereo ? wetRight : nullptr, length);

        for (int i = 0; i < length; ++i)
        {
            const float c = chorusMix.getNextValue();
            // The gain makes up for the level the crossfade takes away. At c = 0.5 it is 2, so the
            // output is wet + dry, both at full level; at c = 0 it is 1 and the dry signal passes
            // unchanged.
            const float gain = 1.0f + 2.0f * c;
            const float l = dryLeft[i];
            const float r = dryRight[i];
            dryLeft[i] = (c * wetLeft[i] + (1.0f - c) * l) * gain;
            if (stereo)
                dryRight[i] = (c * wetRight[i] + (1.0f - c) * r) * gain;
        }
    }
}

// Works in place and in series, each slot taking the output of the one before, so the order is
// audible. An id held by two slots runs twice in the chunk.
void VelkProcessor::renderEffects (float* left, float* right, int numSamples) noexcept
{
    // Both helpers use the looked-up parameter without a null check, so mix takes indices of float
    // parameters and enable those of bool parameters.
    auto mix = [this] (int index) -> ParameterSmoother& { return floatParameter (index)->plainSmoother; };
    auto enable = [this] (int index) -> ParameterSmoother& { return boolParameter (index)->smoother; };

    for (const int slot : activeEffectOrder)
    {
        switch (slot)
        {
            case (int) EffectId::echo:
                echo.process (left, right, numSamples, mix (velk::param::EchoMix), enable (velk::param::EchoEnable));
                break;
            case (int) EffectId::drive:
                drive.process (left, right, numSamples, mix (velk::param::DriveMix), enable (velk::param::DriveEnable));
                break;
            case (int) EffectId::phaser:
                phaser.process (left, right, numSamples, mix (velk::param::PhaserMix), enable (velk::param::PhaserEnable));
                break;
            case (int) EffectId::spring:
                spring.process (left, right, numSamples, mix (velk::param::SpringMix), enable (velk::param::SpringEnable));
                break;
            default:
                break; // a slot holding no effect runs nothing
        }
    }
}

void VelkProcessor::followHostTransport() noexcept
{
    // Without a play head or a position, the tempo and transport last passed on stay in force.
    auto* head = getPlayHead();
    if (head == nullptr)
        return;

    const auto position = head->getPosition();
    if (! position.hasValue())
        return;

    const bool playing = position->getIsPlaying();
    const bool looping = position->getIsLooping();
    const auto loop = position->getLoopPoints();
    const double tempo = position->getBpm().orFallback (fallbackTempoBpm);
    const double ppq = position->getPpqPosition().orFallback (0.0);

    if (boolParameter (velk::param::ArpeggiatorEnable)->get())
    {
        auto& arpeggiator = engine.getArpeggiator();
        if (looping && loop.hasValue())
            arpeggiator.setLoop (loop->ppqStart, loop->ppqEnd);
        else
            arpeggiator.setLoop (0.0, 0.0);
        arpeggiator.syncToHost (ppq, tempo, playing);
    }

    if (boolParameter (velk::param::LfoSync)->get())
        engine.syncLfoToHost (ppq, tempo, playing);

    // Zero, negative and not-a-number tempos all fail the comparison and become 120. The
    // arpeggiator and the LFO above receive the tempo as reported.
    const double echoTempo = tempo > 0.0 ? tempo : fallbackTempoBpm;
    const double held = echo.getTempo();
    // The echo is told the tempo when it differs from the one it holds, not in every block.
    if (std::isnan (held) || held != echoTempo)
        echo.setTempo (echoTempo);
}

//==============================================================================================
juce::AudioProcessorEditor* VelkProcessor::createEditor()
{
    return new VelkEditor (*this);
}

bool VelkProcessor::isBusesLayoutSupported (const BusesLayout& layouts) const
{
    return ProcessorSettings::isBusesLayoutSupported (layouts);
}

//==============================================================================================
void VelkProcessor::loadSettings()
{
    const auto settings = ProcessorSettings::load (settingsStore);

    leftHandedMouse = settings.leftHandedMouse;
    accelerateGui = settings.accelerateGui;
    windowSize = settings.windowSize;
    midiChannel = settings.midiChannel;
    gainBoost = settings.gainBoost;
    softClip = settings.softClip;
    backgroundNoise = settings.backgroundNoise;
    lfoTriggerMomentary = settings.lfoTriggerMomentary;
    velocityToVcfEnvelope = settings.velocityToVcfEnvelope;
    // The engine keeps its own copy for the audio code, so code that changes this setting later
    // must update both.
    engine.velocityToEnvelope = settings.velocityToVcfEnvelope;
    brightness = settings.brightness;
    contrast = settings.contrast;

    // A stored skin setting re-renders the shared pictures right away, on this thread, so the
    // first editor already opens with them. (A value that is not a number counts as set; the
    // store takes it as 0.)
    if (brightness != 0.0f || contrast != 0.0f)
        sharedData->setBrightnessContrast (brightness, contrast, {});
}

bool VelkProcessor::saveSettings()
{
    // Starts from default settings, so a field not copied below would be saved with its default. A
    // new setting needs a line here and in loadSettings.
    ProcessorSettings settings;
    settings.leftHandedMouse = leftHandedMouse;
    settings.accelerateGui = accelerateGui;
    settings.windowSize = windowSize;
    settings.midiChannel = midiChannel;
    settings.gainBoost = gainBoost;
    settings.softClip = softClip;
    settings.backgroundNoise = backgroundNoise;
    settings.lfoTriggerMomentary = lfoTriggerMomentary;
    settings.velocityToVcfEnvelope = velocityToVcfEnvelope;
    settings.brightness = brightness;
    settings.contrast = contrast;
    return settings.save (settingsStore);
}

//==============================================================================================
void VelkProcessor::loadInitPreset()
{
    // Looks for the user's own start-up preset; without that file, the parameters go to the
    // defaults they were created with.
    const auto file = settingsStore.getPresetsFolder().getChildFile (startUpPresetFileName);

    if (file.existsAsFile())
    {
        PresetFiles::loadPresetFile (*this, file);

        // Whatever it held (or nothing, when it was not ours), the values now shown become
        // the defaults for resets, missing state attributes and the host.
        for (auto* p : getParameters())
            velk::makeCurrentValueDefault (*p);
        return;
    }

    for (auto* p : getParameters())
        p->setValueNotifyingHost (p->getDefaultValue());
}

std::unique_ptr<juce::XmlElement> VelkProcessor::createStateXml() const
{
    return velk::StateDocument::create (getParameters(), effectOrder.load());
}

// The hooks just leave requests or store the atomic order, so applying a state does not reset the
// engine or echo while a block may be rendering.
velk::StateDocument::ApplyHooks VelkProcessor::stateHooks()
{
    velk::StateDocument::ApplyHooks hooks;
    hooks.stopVoices = [this] { requestVoiceReset(); };
    hooks.setEffectOrder = [this] (const velk::EffectOrder& order) { effectOrder.store (order); };
    hooks.clearEcho = [this] { requestEchoReset(); };
    return hooks;
}

bool VelkProcessor::applyStateXml (const juce::XmlElement* document, bool isPreset)
{
    return velk::StateDocument::apply (document, getParameters(), isPreset, lockedParameters, stateHooks());
}

void VelkProcessor::getStateInformation (juce::MemoryBlock& destination)
{
    const auto document = createStateXml();

    // These extras belong to the host's session and are kept apart from createStateXml, which
    // covers just the parameters and the effect order.
    velk::HostStateExtras extras;
    extras.presetPath = presetPath;
    extras.lockedParametersText = lockedParametersText;
    extras.lockedParameters = lockedParameters;
    extras.shownEnvelope = shownEnvelope;
    extras.shownPage = shownPage;

    velk::StateDocument::writeHostState (*document, extras, destination);
}

void VelkProcessor::setStateInformation (const void* data, int sizeInBytes)
{
    const auto document = velk::StateDocument::readHostState (data, sizeInBytes);
    // Data that cannot be read leaves the current state as it is.
    if (document == nullptr)
        return;

    const auto extras = velk::StateDocument::readHostStateExtras (*document);
    presetPath = extras.presetPath;
    // Has to be restored before applyStateXml, which passes the locked parameters on; otherwise
    // the previous session's locks would go with the new state.
    lockedParameters = extras.lockedParameters;
    lockedParametersText = extras.lockedParametersText;
    shownEnvelope = extras.shownEnvelope;
    shownPage = extras.shownPage;

    applyStateXml (document.get(), false);
}

//==============================================================================================
juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
    // The constructor ignores its argument. The caller takes ownership of the new processor.
    return new VelkProcessor (1);
}
