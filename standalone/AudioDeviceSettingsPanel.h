#pragma once

#include "standalone/AudioDeviceSetupDetails.h"
#include "standalone/DeviceListRows.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

namespace kestrix
{
/** The settings of one audio device type inside the device selector: output (and input)
    device boxes, the "Test" button, the active channel lists, sample rate and buffer size, and
    the device's own control panel where it has one. Every change goes to the device manager
    at once; nothing here is saved.

    Threads: message thread. */
class AudioDeviceSettingsPanel : public juce::Component,
                                 private juce::ChangeListener
{
public:
    AudioDeviceSettingsPanel (juce::AudioIODeviceType& type, const AudioDeviceSetupDetails& setupDetails,
                              bool hideAdvancedOptionsWithButton);
    ~AudioDeviceSettingsPanel() override;

    /** Brings every control up to date with the device manager, then takes the height of
        the lowest child plus 4. */
    void updateAllControls();

    /** Lays out with the item height of the selector it sits in (nothing outside one). */
    void resized() override;

    /** The active output (or input) channels of the current device, one row per channel, or
        per pair of neighbouring channels when asked for pairs. */
    class ChannelSelectorListBox : public TickedListBox
    {
    public:
        enum BoxType { audioInputType, audioOutputType };

        ChannelSelectorListBox (const AudioDeviceSetupDetails& setupDetails, BoxType boxType,
                                const juce::String& noItemsText);

        void refresh();
        int getBestHeight (int maxHeight);
        const juce::StringArray& getItemNames() const noexcept { return items; }

        /** Switches one channel (or pair) on or off within the set-up's minimum and maximum,
            and applies the set-up at once. */
        void flipEnablement (int row) override;

        /** Turns bit `index` of `channels` on or off: never below `minNumber` active; at
            `maxNumber` active, switching one on first switches off the lowest active channel
            when the new one lies above it, else the highest. */
        static void flipBit (juce::BigInteger& channels, int index, int minNumber, int maxNumber);

        /** Two neighbouring channel names as one pair name ("Out 1" + "Out 2" = "Out 1 + 2"). */
        static juce::String getNameForChannelPair (const juce::String& name1, const juce::String& name2);

    private:
        int getNumRows() override;
        void paintListBoxItem (int row, juce::Graphics& g, int width, int height, bool selected) override;
        bool isRowActive (int row) const;

        const AudioDeviceSetupDetails setup;
        const BoxType type;
        juce::StringArray items;

        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ChannelSelectorListBox)
    };

    juce::ComboBox* getOutputDeviceBox() const noexcept { return outputDeviceDropDown.get(); }
    juce::ComboBox* getInputDeviceBox() const noexcept { return inputDeviceDropDown.get(); }
    juce::ComboBox* getSampleRateBox() const noexcept { return sampleRateDropDown.get(); }
    juce::ComboBox* getBufferSizeBox() const noexcept { return bufferSizeDropDown.get(); }
    juce::TextButton* getTestButton() const noexcept { return testButton.get(); }
    juce::Component* getInputLevelMeter() const noexcept { return inputLevelMeter.get(); }
    ChannelSelectorListBox* getOutputChannelList() const noexcept { return outputChanList.get(); }
    ChannelSelectorListBox* getInputChannelList() const noexcept { return inputChanList.get(); }

    /** Applies the boxes' choice to the device manager (one flag set by the box that changed). */
    void updateConfig (bool updateOutputDevice, bool updateInputDevice, bool updateSampleRate, bool updateBufferSize);

    /** The buffer size box's text for `size` samples at `rate` (0 counts as 48000 Hz). */
    static juce::String bufferSizeText (int size, double rate);

private:
    void changeListenerCallback (juce::ChangeBroadcaster*) override;
    void updateOutputsComboBox();
    void updateInputsComboBox();
    void updateControlPanelButton();
    void updateResetButton();
    void updateSampleRateComboBox (juce::AudioIODevice* device);
    void updateBufferSizeComboBox (juce::AudioIODevice* device);
    void showCorrectDeviceName (juce::ComboBox* box, bool isInput);
    void addNamesToDeviceBox (juce::ComboBox& box, bool isInputs);
    void toggleAdvancedSettings();
    bool showDeviceControlPanel();
    void showDeviceUIPanel();
    void resetDevice();
    int getLowestY() const;

    juce::AudioIODeviceType& type;
    const AudioDeviceSetupDetails setup;

    std::unique_ptr<juce::ComboBox> outputDeviceDropDown, inputDeviceDropDown, sampleRateDropDown, bufferSizeDropDown;
    std::unique_ptr<juce::Label> outputDeviceLabel, inputDeviceLabel, sampleRateLabel, bufferSizeLabel,
                                 inputChanLabel, outputChanLabel;
    std::unique_ptr<juce::Component> inputLevelMeter;
    std::unique_ptr<juce::TextButton> testButton, showAdvancedSettingsButton, showUIButton, resetDeviceButton;
    std::unique_ptr<ChannelSelectorListBox> inputChanList, outputChanList;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (AudioDeviceSettingsPanel)
};
} // namespace kestrix
