#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

// A framework processor that does nothing but hold parameters, for tests that need parameters
// hosted the way the product hosts them (gestures, host notifications) without the product.
namespace velk::test
{
class BareAudioProcessor : public juce::AudioProcessor
{
public:
    BareAudioProcessor() = default;

    /** With buses; its block leaves the buffer as it comes, so inputs pass to the outputs. */
    explicit BareAudioProcessor (const BusesProperties& buses) : juce::AudioProcessor (buses) {}

    const juce::String getName() const override { return "bare"; }
    void prepareToPlay (double, int) override {}
    void releaseResources() override {}
    void processBlock (juce::AudioBuffer<float>&, juce::MidiBuffer&) override {}
    double getTailLengthSeconds() const override { return 0.0; }
    bool acceptsMidi() const override { return true; }
    bool producesMidi() const override { return false; }
    juce::AudioProcessorEditor* createEditor() override { return nullptr; }
    bool hasEditor() const override { return false; }
    int getNumPrograms() override { return 1; }
    int getCurrentProgram() override { return 0; }
    void setCurrentProgram (int) override {}
    const juce::String getProgramName (int) override { return {}; }
    void changeProgramName (int, const juce::String&) override {}
    void getStateInformation (juce::MemoryBlock&) override {}
    void setStateInformation (const void*, int) override {}
};
} // namespace velk::test
