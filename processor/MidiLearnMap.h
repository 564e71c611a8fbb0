#pragma once

#include "processor/SettingsStore.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <array>
#include <atomic>
#include <memory>
#include <vector>

/** Ties between MIDI controllers (CC 0..127) and parameters, kept in both directions: one
    controller drives at most one parameter, one parameter listens to at most one controller.
    The ties are kept in the settings folder's "VELK.cml", shared by every instance.

    Threads:
    - message thread (or whichever thread constructs the processor): construction,
      resizeToParameters, load, applyXml, removeMidiLearn, save, the getters; it writes
      learningParameter to start ("midiLearning") and cancel ("midiLearnCancel") a learn, and
      polls and clears mapChanged.
    - audio thread: processMidi (learn, then apply). It only touches atomics and the parameter
      objects: no allocation, no lock, no file. A learn asks for a save; the map's own writer
      thread ("VelkMidiLearnWriter") carries it out shortly after.
    - writer thread: writes the file when the audio thread asked for it.
    File writes of the message thread and the writer thread (of every map in the process) are
    serialised by one lock that the audio thread never takes, and the file is written only when
    its text changes. The file's path is resolved once, at construction. */
class MidiLearnMap
{
public:
    static constexpr int numControllers = 128;
    static constexpr int none = -1;

    explicit MidiLearnMap (juce::AudioProcessor& processor);
    /** Waits for the writer thread to finish the write it may be in, then writes a save still
        pending. */
    ~MidiLearnMap();

    /** The lock that serialises the file writes of every map in the process. Whoever must keep
        the file still for a moment (a backup, a test standing in for a slow disk) holds it. */
    static juce::CriticalSection& getFileWriteLock() noexcept;

    /** Sizes the tables to the processor's parameters (new entries untied) and takes each
        parameter's key. Call once all parameters exist and before audio runs, then `load`. */
    void resizeToParameters();

    /** Reads the file when it exists and parses; true when it was applied. Otherwise the ties
        stay empty and no file is created. After loading, the file holds the normalised ties
        (rewritten only when that differs from what it held). */
    bool load();

    /** Replaces the ties by those of `element`: for each parameter in index order an attribute
        named by its key (else by its name without blanks); a negative value is ignored, a value
        above 127 unties the parameter, 0..127 ties it (a later parameter takes a controller from
        an earlier one). Saves when at least one attribute was applied. */
    void applyXml (const juce::XmlElement& element);

    /** Unties one parameter and saves; nothing when the parameter is not the processor's. */
    void removeMidiLearn (const juce::AudioProcessorParameter* parameter);
    void removeMidiLearn (int parameterIndex);

    /** Sets mapChanged and writes the file from the ties, when its text changed. True when the
        file holds the current ties. */
    bool save();

    /** Audio thread: every controller message of `midi` (any channel, buffer order) first
        completes a pending learn, then moves the parameter tied to its controller to
        value / 127. The buffer is not changed. */
    void processMidi (const juce::MidiBuffer& midi) noexcept;

    /** Audio thread: the same for one controller message. */
    void handleController (int controller, int value) noexcept;

    /** The controller tied to a parameter, or none. */
    int getControllerOf (int parameterIndex) const noexcept;
    /** The parameter tied to a controller, or none. */
    int getParameterOf (int controller) const noexcept;

    /** The key of a parameter in the file: its parameter ID, or its name without blanks for a
        parameter without an ID. */
    static juce::String keyOf (const juce::AudioProcessorParameter& parameter);

    /** The file's text for the current ties. */
    juce::String createFileText() const;

    /** Writes a save the audio thread asked for, now; the writer thread calls it. */
    void writePendingSave();

    const juce::File& getFile() const noexcept { return file; }

    /** Index of the parameter waiting for a controller, or none. */
    std::atomic<int> learningParameter { none };
    /** Set by every save; the editor's refresh timer reads and clears it. */
    std::atomic<bool> mapChanged { false };

private:
    class Writer;

    void tie (int controller, int parameterIndex) noexcept;
    void untie (int parameterIndex) noexcept;
    bool writeIfChanged();

    juce::AudioProcessor& processor;
    SettingsStore settings;
    const juce::File file;

    int numParameters = 0;
    std::unique_ptr<std::atomic<int>[]> ccOfParameter;
    std::array<std::atomic<int>, numControllers> parameterOfCc;
    std::vector<juce::AudioProcessorParameter*> parameters;
    juce::StringArray keys;
    juce::StringArray namesWithoutBlanks;

    std::atomic<bool> savePending { false };
    juce::String lastFileText;   // what the file is known to hold; guarded by the write lock
    bool fileTextKnown = false;

    std::unique_ptr<Writer> writer;

    JUCE_DECLARE_NON_COPYABLE (MidiLearnMap)
};
