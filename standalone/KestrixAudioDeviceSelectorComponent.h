#pragma once

#include "standalone/AudioDeviceSettingsPanel.h"

#include <juce_audio_devices/juce_audio_devices.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

namespace kestrix
{

/** The audio/MIDI settings dialog's content: the device type box (when there is more than one
    type), the settings panel of the current type, the list of MIDI inputs and, when asked for,
    the MIDI output box. Channels are listed one by one. Every change goes to the device
    manager at once; it follows the manager's changes and sets its own height to what it needs.

    Threads: message thread. */
class KestrixAudioDeviceSelectorComponent : public juce::Component,
                                            private juce::ChangeListener
{
public:
    KestrixAudioDeviceSelectorComponent (juce::AudioDeviceManager& deviceManager,
                                         int minAudioInputChannels, int maxAudioInputChannels,
                                         int minAudioOutputChannels, int maxAudioOutputChannels,
                                         bool showMidiOutputSelector,
                                         bool showChannelsAsStereoPairs = false,
                                         bool hideAdvancedOptionsWithButton = false);
    ~KestrixAudioDeviceSelectorComponent() override;

    int getItemHeight() const noexcept { return itemHeight; }
    void resized() override;

    /** One row per MIDI input device, ticked when the manager has it enabled. */
    class MidiInputSelectorComponentListBox : public TickedListBox
    {
    public:
        MidiInputSelectorComponentListBox (juce::AudioDeviceManager& manager, const juce::String& noItemsText);

        void updateDevices();
        int getBestHeight (int preferredHeight);
        const juce::Array<juce::MidiDeviceInfo>& getDevices() const noexcept { return items; }

        /** Enables or disables the input of `row` in the device manager. */
        void flipEnablement (int row) override;

    private:
        int getNumRows() override;
        void paintListBoxItem (int row, juce::Graphics& g, int width, int height, bool selected) override;

        juce::AudioDeviceManager& deviceManager;
        juce::Array<juce::MidiDeviceInfo> items;

        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MidiInputSelectorComponentListBox)
    };

    juce::ComboBox* getDeviceTypeBox() const noexcept { return deviceTypeDropDown.get(); }
    AudioDeviceSettingsPanel* getSettingsPanel() const noexcept { return audioDeviceSettingsComp.get(); }
    MidiInputSelectorComponentListBox& getMidiInputList() const noexcept { return *midiInputsList; }
    juce::ComboBox* getMidiOutputBox() const noexcept { return midiOutputSelector.get(); }

    juce::AudioDeviceManager& deviceManager;

private:
    void changeListenerCallback (juce::ChangeBroadcaster*) override;
    void updateAllControls();
    void updateDeviceType();
    void updateMidiOutput();

    std::unique_ptr<juce::ComboBox> deviceTypeDropDown;
    std::unique_ptr<juce::Label> deviceTypeDropDownLabel;
    std::unique_ptr<AudioDeviceSettingsPanel> audioDeviceSettingsComp;
    juce::String audioDeviceSettingsCompType;
    const int itemHeight = 24;
    const int minOutputChannels, maxOutputChannels, minInputChannels, maxInputChannels;
    const bool showChannelsAsStereoPairs;
    const bool hideAdvancedOptionsWithButton;
    juce::Array<juce::MidiDeviceInfo> currentMidiOutputs;
    std::unique_ptr<MidiInputSelectorComponentListBox> midiInputsList;
    std::unique_ptr<juce::Label> midiInputsLabel;
    std::unique_ptr<juce::ComboBox> midiOutputSelector;
    std::unique_ptr<juce::Label> midiOutputLabel;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (KestrixAudioDeviceSelectorComponent)
};
} // namespace kestrix
