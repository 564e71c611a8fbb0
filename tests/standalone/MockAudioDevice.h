#pragma once

#include <juce_audio_devices/juce_audio_devices.h>

#include <vector>

// A device type of made-up devices, registered with a device manager before it is initialised
// (so it stands in for the system's types), and a device that calls back only when the test
// asks it to deliver a block.
namespace velk::test
{
struct MockDeviceSpec
{
    juce::String name;
    juce::StringArray inputs;
    juce::StringArray outputs;
    juce::Array<double> rates { 44100.0, 48000.0 };
    juce::Array<int> bufferSizes { 128, 256, 512 };
    int defaultBufferSize = 256;
    bool reportsZeroRate = false;   // the current rate reads 0, as some drivers do before they run
};

class MockDevice : public juce::AudioIODevice
{
public:
    MockDevice (const juce::String& typeName, const MockDeviceSpec& spec);
    ~MockDevice() override;

    juce::StringArray getOutputChannelNames() override { return spec.outputs; }
    juce::StringArray getInputChannelNames() override { return spec.inputs; }
    juce::Array<double> getAvailableSampleRates() override { return spec.rates; }
    juce::Array<int> getAvailableBufferSizes() override { return spec.bufferSizes; }
    int getDefaultBufferSize() override { return spec.defaultBufferSize; }

    juce::String open (const juce::BigInteger& inputs, const juce::BigInteger& outputs, double rate, int size) override;
    void close() override;
    bool isOpen() override { return opened; }
    void start (juce::AudioIODeviceCallback* callback) override;
    void stop() override;
    bool isPlaying() override { return callback != nullptr; }
    juce::String getLastError() override { return {}; }

    int getCurrentBufferSizeSamples() override { return bufferSize; }
    double getCurrentSampleRate() override { return spec.reportsZeroRate ? 0.0 : sampleRate; }
    int getCurrentBitDepth() override { return 32; }
    juce::BigInteger getActiveOutputChannels() const override { return activeOutputs; }
    juce::BigInteger getActiveInputChannels() const override { return activeInputs; }
    int getOutputLatencyInSamples() override { return 0; }
    int getInputLatencyInSamples() override { return 0; }

    /** Calls the running callback once with `numSamples` samples (which may exceed the
        announced buffer size); inputs carry `inputValue`. Returns false when not running. */
    bool deliver (int numSamples, float inputValue = 0.0f);

    /** The peak of the outputs written by the last delivery. */
    float lastOutputPeak() const;

    /** Room for deliveries of up to this many samples is made when the device opens. */
    static constexpr int maxDelivery = 4096;

    /** The device most recently opened, or nothing. */
    static MockDevice* lastOpened;

private:
    MockDeviceSpec spec;
    bool opened = false;
    double sampleRate = 0.0;
    int bufferSize = 0;
    juce::BigInteger activeInputs, activeOutputs;
    juce::AudioIODeviceCallback* callback = nullptr;
    juce::AudioBuffer<float> inputBuffer, outputBuffer;
    std::vector<const float*> inputPointers;
    std::vector<float*> outputPointers;
};

class MockDeviceType : public juce::AudioIODeviceType
{
public:
    MockDeviceType (const juce::String& typeName, std::vector<MockDeviceSpec> devices, bool separateInputsAndOutputs = true);

    void scanForDevices() override {}
    juce::StringArray getDeviceNames (bool wantInputNames) const override;
    int getDefaultDeviceIndex (bool) const override { return 0; }
    int getIndexOfDevice (juce::AudioIODevice* device, bool asInput) const override;
    bool hasSeparateInputsAndOutputs() const override { return separate; }
    juce::AudioIODevice* createDevice (const juce::String& outputName, const juce::String& inputName) override;

private:
    std::vector<MockDeviceSpec> devices;
    bool separate;
};

/** Two outputs and no inputs, as a plain sound card. */
MockDeviceSpec stereoCard (const juce::String& name = "Mock Card");
} // namespace velk::test
