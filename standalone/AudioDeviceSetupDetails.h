#pragma once

#include <juce_audio_devices/juce_audio_devices.h>

namespace kestrix
{
/** What the device settings panel and its channel lists may do with a device manager. */
struct AudioDeviceSetupDetails
{
    juce::AudioDeviceManager* manager = nullptr;
    int minNumInputChannels = 0, maxNumInputChannels = 0;
    int minNumOutputChannels = 0, maxNumOutputChannels = 0;
    bool useStereoPairs = false;
};

/** The device boxes' entry for no device. */
inline juce::String noDeviceText() { return "<< " + juce::String ("none") + " >>"; }
} // namespace kestrix
