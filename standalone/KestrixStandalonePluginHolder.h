#pragma once

#include "standalone/StandaloneHost.h"

#include <juce_audio_devices/juce_audio_devices.h>
#include <juce_audio_utils/juce_audio_utils.h>

#include <atomic>
#include <memory>
#include <vector>

namespace kestrix
{
/** Runs the product's processor in the standalone program: creates and deletes it, owns the
    audio device manager and the processor player, keeps the device set-up and the processor
    state in the program's properties file, passes the device's audio and MIDI on, and offers
    the audio/MIDI settings dialog and the save, load and reset of the state.

    Keys of the property set: "audioSetup" (device manager state, written when the holder is
    destroyed), "shouldMuteInput" (likewise), "filterState" (processor state as the framework's
    length-prefixed base-64 text; written by savePluginState, which the window's close button
    and the application's quit request call), "lastStateFile" (the file last chosen to save or
    load a state). The window keeps "windowX" and "windowY" in the same set.

    Threads: everything on the message thread, except the audio callbacks (the device's audio
    thread: the size enforcer, audioDeviceIOCallbackWithContext and the player, which take no
    lock of ours and allocate nothing) and the MIDI input, which the device's MIDI thread hands
    to the player's message collector. muteInput and outputPeak cross between the two. */
class KestrixStandalonePluginHolder : public juce::AudioIODeviceCallback,
                                      private juce::Timer,
                                      private juce::Value::Listener,
                                      public StandaloneHost
{
public:
    /** Preferred numbers of inputs and outputs. */
    struct PluginInOuts { short numIns, numOuts; };

    KestrixStandalonePluginHolder (juce::PropertySet* settingsToUse,
                                   bool takeOwnershipOfSettings = false,
                                   const juce::String& preferredDefaultDeviceName = {},
                                   const juce::AudioDeviceManager::AudioDeviceSetup* preferredSetupOptions = nullptr,
                                   const juce::Array<PluginInOuts>& channels = {},
                                   bool shouldAutoOpenMidiDevices = false,
                                   std::unique_ptr<juce::AudioIODeviceType> extraDeviceType = {});
    ~KestrixStandalonePluginHolder() override;

    //==========================================================================================
    virtual void createPlugin();
    virtual void deletePlugin();

    int getNumInputChannels() const;
    int getNumOutputChannels() const;

    void startPlaying();
    void stopPlaying();

    void reloadAudioDeviceState (bool enableAudioInput, const juce::String& preferredDefaultDeviceName,
                                 const juce::AudioDeviceManager::AudioDeviceSetup* preferredSetupOptions);
    void saveAudioDeviceState();
    void reloadPluginState();
    void savePluginState();

    juce::File getLastFile() const;
    void setLastFile (const juce::FileChooser& chooser);
    static juce::String getFilePatterns (const juce::String& fileSuffix);
    void askUserToSaveState (const juce::String& fileSuffix = {});
    void askUserToLoadState (const juce::String& fileSuffix = {});

    /** Writes `state` to `file` (an empty state deletes it); false when that failed. */
    static bool writeStateFile (const juce::File& file, const juce::MemoryBlock& state);
    /** Loads `file` into the processor; false (state untouched) when it cannot be read. */
    bool loadStateFile (const juce::File& file);

    juce::Value& getMuteInputValue() { return shouldMuteInput; }
    bool getProcessorHasPotentialFeedbackLoop() const { return processorHasPotentialFeedbackLoop; }

    /** The largest absolute output sample since the last call (audio written by the device
        callbacks); a level for the test run and for whoever wants a meter. */
    float takeOutputPeak() noexcept { return outputPeak.exchange (0.0f); }

    /** The holder of the standalone program's main window, or nothing in a plug-in. */
    static KestrixStandalonePluginHolder* getInstance();

    //==========================================================================================
    // StandaloneHost
    void showAudioSettingsDialog() override;
    int getMidiChannel() const override;
    void setMidiChannel (int channel) override;

    //==========================================================================================
    // juce::AudioIODeviceCallback
    void audioDeviceIOCallbackWithContext (const float* const* inputChannelData, int numInputChannels,
                                           float* const* outputChannelData, int numOutputChannels,
                                           int numSamples,
                                           const juce::AudioIODeviceCallbackContext& context) override;
    void audioDeviceAboutToStart (juce::AudioIODevice* device) override;
    void audioDeviceStopped() override;

    //==========================================================================================
    juce::OptionalScopedPointer<juce::PropertySet> settings;
    std::unique_ptr<juce::AudioProcessor> processor;
    juce::AudioDeviceManager deviceManager;
    juce::AudioProcessorPlayer player;
    juce::Array<PluginInOuts> channelConfiguration;

    // A processor with inputs and outputs could feed its output back into its input.
    bool processorHasPotentialFeedbackLoop = true;
    std::atomic<bool> muteInput { true };
    juce::Value shouldMuteInput;
    juce::AudioBuffer<float> emptyBuffer;
    bool autoOpenMidiDevices = false;
    std::unique_ptr<juce::AudioDeviceManager::AudioDeviceSetup> options;
    juce::Array<juce::MidiDeviceInfo> lastMidiDevices;
    std::unique_ptr<juce::FileChooser> stateFileChooser;

    /** Cuts device callbacks into blocks no longer than the buffer size the device announced
        when it started, so the processor never sees a longer block than it was prepared for. */
    class CallbackMaxSizeEnforcer : public juce::AudioIODeviceCallback
    {
    public:
        explicit CallbackMaxSizeEnforcer (juce::AudioIODeviceCallback& innerCallback) : inner (innerCallback) {}

        void audioDeviceAboutToStart (juce::AudioIODevice* device) override;
        void audioDeviceIOCallbackWithContext (const float* const* inputChannelData, int numInputChannels,
                                               float* const* outputChannelData, int numOutputChannels,
                                               int numSamples,
                                               const juce::AudioIODeviceCallbackContext& context) override;
        void audioDeviceStopped() override;

        int getMaximumSize() const noexcept { return maximumSize; }

    private:
        juce::AudioIODeviceCallback& inner;
        int maximumSize = 0;
        std::vector<const float*> storedInputChannels;
        std::vector<float*> storedOutputChannels;
    };

    CallbackMaxSizeEnforcer maxSizeEnforcer { *this };

    class SettingsComponent;

private:
    void init (bool enableAudioInput, const juce::String& preferredDefaultDeviceName);
    void timerCallback() override;
    void valueChanged (juce::Value& value) override;
    bool isRunning (const juce::AudioProcessor& p) const noexcept override { return processor.get() == &p; }

    std::atomic<float> outputPeak { 0.0f };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (KestrixStandalonePluginHolder)
};
} // namespace kestrix
