#pragma once

#include "processor/SettingsStore.h"

#include <juce_audio_processors/juce_audio_processors.h>

/** The user preferences that are not automatable parameters, as read from and written to the
    settings files, plus the two rules that apply them on the audio side: the MIDI channel filter
    and the accepted output layouts.

    The values are plain data; the processor copies them into its own members (atomics where the
    audio thread reads them: midiChannel, softClip, backgroundNoise) after `load`, and back into
    a ProcessorSettings before `save`.

    Threads: load and save on the message thread. applyChannelFilter on the audio thread (touches
    only the buffers it is given). isBusesLayoutSupported on any thread. */
struct ProcessorSettings
{
    // Maker file.
    bool leftHandedMouse = false;          // "CV-LHMouse"
    bool accelerateGui = false;            // "CV-AccelerateGUI"

    // Product file, in the order the keys are read.
    double windowSize = 1.0;               // "WindowSize", editor scale 0.5..2
    int midiChannel = -1;                  // "MIDIchannel", 1..16 or -1 for all channels
    int gainBoost = 0;                     // "GainBoost", read and written back only
    bool softClip = false;                 // "SoftClip"
    int backgroundNoise = 1;               // "BackgroundNoise", hiss level (menu offers 0, 1, 3, 6)
    bool lfoTriggerMomentary = false;      // "LfoTriggerMomentary"
    bool velocityToVcfEnvelope = false;    // "VelocityToVCFEnvelope"; also the engine's velocityToEnvelope
    float brightness = 0.0f;               // "Brightness", -0.5..0.5
    float contrast = 0.0f;                 // "Contrast", -0.5..0.5

    static constexpr double minWindowSize = 0.5;
    static constexpr double maxWindowSize = 2.0;
    static constexpr double maxSkinAdjustment = 0.5;  // brightness and contrast both lie in +-this

    /** Re-reads both settings files and returns every value, clamped; a value that is not finite
        takes its default, and a "MIDIchannel" outside 1..16 reads as -1 (all channels), since a
        stray number there would otherwise silence every MIDI input of the standalone program. */
    static ProcessorSettings load (SettingsStore& store);

    /** Re-reads the product file, so keys written by other instances survive, sets the nine
        product keys and writes the file. True when the file was written. The maker keys are the
        options menu's and are never written here. */
    bool save (SettingsStore& store) const;

    /** True when the skin pictures need re-rendering for these values (brightness or contrast
        not 0). */
    bool needsSkinRendering() const noexcept;

    /** 1..16 stay, everything else means all channels (-1). */
    static int sanitisedMidiChannel (int channel) noexcept;

    /** Keeps the events of `midi` whose channel matches `channel` (1..16; any other value lets
        every channel through), in order and at their sample positions; with a channel set,
        system messages (channel 0) are dropped too. Note messages whose note byte is above 127
        are always dropped. When nothing is dropped the buffer is left alone; otherwise the kept
        events pass through `scratch`, which allocates nothing as long as it has room for the
        block's MIDI (juce::MidiBuffer::ensureSize in prepare). */
    static void applyChannelFilter (juce::MidiBuffer& midi, int channel, juce::MidiBuffer& scratch);

    /** No input channels (or no input bus) and one or two main output channels. */
    static bool isBusesLayoutSupported (const juce::AudioProcessor::BusesLayout& layout) noexcept;
};
