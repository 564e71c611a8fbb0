#pragma once

#include "processor/GuardedValue.h"
#include "processor/SettingsStore.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <atomic>

/** The framework's processor base of every product: what a product keeps beside its
    parameters. The product processor, the editor and the standalone host read and write the
    members directly.

    Threads:
    - message thread: windowSize, brightness, contrast, uiRefreshInterval, leftHandedMouse,
      accelerateGui, settingsStore; it also writes midiChannel and softClip and sets
      allNotesOffRequested.
    - any thread but the audio thread: presetPath, lockedParameters and lockedParametersText,
      which a preset load (message thread) and the host's state calls (any thread of the host)
      write and read; each is a GuardedValue.
    - audio thread (and the host's set-up thread while audio is stopped): sampleRate,
      blockSize, filterMidiByChannel and muted (through setMuted); it reads midiChannel and
      softClip and clears allNotesOffRequested.
    - any thread that sets a parameter sets parametersDirty; only the audio thread takes it.
    Everything that crosses between the two threads is an atomic. */
class KestrixProcessor : public virtual juce::AudioProcessor
{
public:
    ~KestrixProcessor() override;

    /** Switches the instrument's power state; while muted the audio road renders nothing. */
    virtual void setMuted (bool shouldBeMuted);

    const juce::String getName() const override;
    bool isBusesLayoutSupported (const BusesLayout& layouts) const override;

    /** Keeps the events of `midi` that pass the channel filter (channel 1..16, -1 for all),
        in order and at their sample positions. `scratch` holds the kept events meanwhile;
        give it room in advance (juce::MidiBuffer::ensureSize) so the audio thread does not
        allocate. */
    static void applyChannelFilter (juce::MidiBuffer& midi, int channel, juce::MidiBuffer& scratch);

    static constexpr double defaultSampleRate = 44100.0;
    static constexpr int defaultBlockSize = 256;

    std::atomic<bool> muted { false };
    GuardedValue<juce::String> presetPath;
    double windowSize = 1.0;
    float brightness = 0.0f;
    float contrast = 0.0f;
    std::atomic<int> midiChannel { -1 };
    std::atomic<bool> allNotesOffRequested { false };
    std::atomic<bool> filterMidiByChannel { false };
    GuardedValue<juce::StringArray> lockedParameters;
    GuardedValue<juce::String> lockedParametersText;
    double sampleRate = defaultSampleRate;
    int blockSize = defaultBlockSize;
    std::atomic<bool> parametersDirty { false };
    std::atomic<bool> softClip { true };
    int uiRefreshInterval = 55; // milliseconds
    bool leftHandedMouse = false;
    bool accelerateGui = false;
    SettingsStore settingsStore;

protected:
    KestrixProcessor();

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (KestrixProcessor)
};
