#pragma once

#include <juce_audio_devices/juce_audio_devices.h>
#include <juce_gui_basics/juce_gui_basics.h>

namespace kestrix
{

/** The input level of a device manager as the look-and-feel's level meter, polled every 50 ms
    while it shows. Message thread; the level itself comes from the audio thread. */
class KestrixSimpleDeviceManagerInputLevelMeter : public juce::Component,
                                                  private juce::Timer
{
public:
    explicit KestrixSimpleDeviceManagerInputLevelMeter (juce::AudioDeviceManager& manager);

    void paint (juce::Graphics& g) override;

private:
    void timerCallback() override;

    juce::AudioDeviceManager::LevelMeter::Ptr inputLevelGetter;
    float level = 0.0f;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (KestrixSimpleDeviceManagerInputLevelMeter)
};
} // namespace kestrix
