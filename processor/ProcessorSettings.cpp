/*
 * Moves the user preferences between a plain struct and the settings store, and holds the MIDI
 * filter and the bus layout rule. Values pass through the small helpers on their way in and out,
 * so the numeric limits are kept in one place. The filter works in two passes: it first looks for
 * an event to drop, and only then rebuilds the buffer through the scratch buffer.
 */
#include "processor/ProcessorSettings.h"

#include <cmath>

namespace
{
namespace key
{
// These texts are the stored key names; changing one makes the value saved under the old name
// unreachable, and load then falls back to the default.
const juce::String leftHandedMouse { "CV-LHMouse" };
const juce::String accelerateGui { "CV-AccelerateGUI" };
const juce::String windowSize { "WindowSize" };
const juce::String midiChannel { "MIDIchannel" };
const juce::String gainBoost { "GainBoost" };
const juce::String softClip { "SoftClip" };
const juce::String backgroundNoise { "BackgroundNoise" };
const juce::String lfoTriggerMomentary { "LfoTriggerMomentary" };
const juce::String velocityToVcfEnvelope { "VelocityToVCFEnvelope" };
const juce::String brightness { "Brightness" };
const juce::String contrast { "Contrast" };
} // namespace key

// The store already turns a value that is not finite into the default; the clamp here keeps a
// value from any other source in range too.
double finiteOr (double value, double fallback) noexcept
{
    return std::isfinite (value) ? value : fallback;
}

// The finite check has to come first, because NaN fails both comparisons in jlimit and would come
// out unchanged. So 3.0 becomes 2.0, while NaN and infinity become 1.0.
double clampedWindowSize (double value) noexcept
{
    return juce::jlimit (ProcessorSettings::minWindowSize, ProcessorSettings::maxWindowSize,
                         finiteOr (value, 1.0));
}

float clampedSkinAdjustment (double value) noexcept
{
    return (float) juce::jlimit (-ProcessorSettings::maxSkinAdjustment, ProcessorSettings::maxSkinAdjustment,
                                 finiteOr (value, 0.0));
}

float finiteFloatOr (float value, float fallback) noexcept
{
    return std::isfinite (value) ? value : fallback;
}

// Channels count from 1: status 0x93 gives 3 + 1 = 4. System messages, 0xF0 and up, give 0, which
// matches no channel from 1 to 16.
constexpr int eventChannel (juce::uint8 status) noexcept
{
    return status >= 0xF0 ? 0 : (status & 0x0F) + 1;
}

constexpr bool isNoteMessage (juce::uint8 status) noexcept
{
    return (status & 0xF0) == 0x80 || (status & 0xF0) == 0x90;
}

// The channel must already be sanitised: -1 is the one value that switches the channel test off.
bool passes (const juce::MidiMessageMetadata& event, int channel) noexcept
{
    if (event.numBytes < 1)
        return false;

    const auto status = event.data[0];

    if (channel != -1 && channel != eventChannel (status))
        return false;

    // The length is tested before data[1] is read, as an event may hold just one byte.
    if (isNoteMessage (status) && event.numBytes >= 2 && event.data[1] > 127)
        return false;

    return true;
}
} // namespace

ProcessorSettings ProcessorSettings::load (SettingsStore& store)
{
    ProcessorSettings s;

    // Each file is loaded before its own keys are read.
    store.loadMakerSettings();
    s.leftHandedMouse = store.getMakerBool (key::leftHandedMouse, false);
    s.accelerateGui = store.getMakerBool (key::accelerateGui, false);

    store.loadProductSettings();
    s.windowSize = clampedWindowSize (store.getProductDouble (key::windowSize, 1.0));
    s.midiChannel = sanitisedMidiChannel (store.getProductInt (key::midiChannel, -1));
    s.gainBoost = store.getProductInt (key::gainBoost, 0);
    s.softClip = store.getProductBool (key::softClip);
    s.backgroundNoise = store.getProductInt (key::backgroundNoise, 1);
    s.lfoTriggerMomentary = store.getProductBool (key::lfoTriggerMomentary);
    s.velocityToVcfEnvelope = store.getProductBool (key::velocityToVcfEnvelope);
    s.brightness = clampedSkinAdjustment (store.getProductDouble (key::brightness, 0.0));
    s.contrast = clampedSkinAdjustment (store.getProductDouble (key::contrast, 0.0));
    return s;
}

bool ProcessorSettings::save (SettingsStore& store) const
{
    store.loadProductSettings();
    store.setProductDouble (key::windowSize, clampedWindowSize (windowSize));
    store.setProductInt (key::midiChannel, sanitisedMidiChannel (midiChannel));
    store.setProductInt (key::gainBoost, gainBoost);
    // Booleans are stored as 1 or 0 through the integer setter.
    store.setProductInt (key::softClip, softClip ? 1 : 0);
    store.setProductInt (key::backgroundNoise, backgroundNoise);
    store.setProductInt (key::lfoTriggerMomentary, lfoTriggerMomentary ? 1 : 0);
    store.setProductInt (key::velocityToVcfEnvelope, velocityToVcfEnvelope ? 1 : 0);
    store.setProductDouble (key::brightness, (double) finiteFloatOr (brightness, 0.0f));
    store.setProductDouble (key::contrast, (double) finiteFloatOr (contrast, 0.0f));
    return store.saveProductSettings();
}

bool ProcessorSettings::needsSkinRendering() const noexcept
{
    return brightness != 0.0f || contrast != 0.0f;
}

int ProcessorSettings::sanitisedMidiChannel (int channel) noexcept
{
    return channel >= 1 && channel <= 16 ? channel : -1;
}

// With channel 3, a note-on of status 0x92 stays, while 0x93 (channel 4) and a clock message 0xF8
// are dropped.
void ProcessorSettings::applyChannelFilter (juce::MidiBuffer& midi, int channel, juce::MidiBuffer& scratch)
{
    channel = sanitisedMidiChannel (channel);

    bool anyDropped = false;

    // One dropped event is enough to require a rebuild, so the search stops there; a block with
    // nothing to drop is not copied.
    for (const auto event : midi)
    {
        if (! passes (event, channel))
        {
            anyDropped = true;
            break;
        }
    }

    if (! anyDropped)
        return;

    scratch.clear();

    // The events point into midi's own storage, so they must be copied out before midi is cleared.
    for (const auto event : midi)
        if (passes (event, channel))
            scratch.addEvent (event.data, event.numBytes, event.samplePosition);

    // Copy back rather than swap: the kept events fit in the room the buffer already has, and
    // the host's buffer keeps its own storage.
    midi.clear();

    for (const auto event : scratch)
        midi.addEvent (event.data, event.numBytes, event.samplePosition);

    scratch.clear();
}

// Only the main buses are looked at.
bool ProcessorSettings::isBusesLayoutSupported (const juce::AudioProcessor::BusesLayout& layout) noexcept
{
    const auto outputs = layout.getMainOutputChannels();
    return layout.getMainInputChannels() == 0 && (outputs == 1 || outputs == 2);
}
