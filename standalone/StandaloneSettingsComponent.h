#pragma once

#include "standalone/KestrixAudioDeviceSelectorComponent.h"
#include "standalone/KestrixStandalonePluginHolder.h"

namespace kestrix
{
/** The content of the "Audio/MIDI Settings" dialog: the device selector and, for a processor
    whose output could feed back into its input, the "Mute audio input" toggle above it. The
    dialog follows the selector's height.

    Threads: message thread. */
class KestrixStandalonePluginHolder::SettingsComponent : public juce::Component
{
public:
    SettingsComponent (KestrixStandalonePluginHolder& pluginHolder, juce::AudioDeviceManager& deviceManagerToUse,
                       int maxAudioInputChannels, int maxAudioOutputChannels);

    void paint (juce::Graphics& g) override;
    void resized() override;
    void childBoundsChanged (juce::Component* child) override;

    /** Keeps the width; the height is what the selector needs, plus the toggle's row. */
    void setToRecommendedSize();

    KestrixAudioDeviceSelectorComponent& getDeviceSelector() noexcept { return deviceSelector; }
    juce::ToggleButton& getMuteButton() noexcept { return shouldMuteButton; }

private:
    int muteRowHeight() const;

    KestrixStandalonePluginHolder& owner;
    KestrixAudioDeviceSelectorComponent deviceSelector;
    juce::Label shouldMuteLabel;
    juce::ToggleButton shouldMuteButton;
    bool isResizing = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SettingsComponent)
};
} // namespace kestrix
