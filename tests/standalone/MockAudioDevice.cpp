/*
 * Imitates an audio device without hardware or an audio thread. Opening fixes the channels, rate
 * and block size and makes the buffers; starting prepares and then keeps the callback; after that
 * a delivery runs it synchronously on the calling thread. The device type creates devices by name
 * from its list of specs, and lastOpened lets a test reach a device that a device manager opened
 * for itself.
 */
#include "tests/standalone/MockAudioDevice.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace velk::test
{
MockDevice* MockDevice::lastOpened = nullptr;

MockDevice::MockDevice (const juce::String& typeName, const MockDeviceSpec& deviceSpec)
    : juce::AudioIODevice (deviceSpec.name, typeName), spec (deviceSpec)
{
}

MockDevice::~MockDevice()
{
    // Closing first tells a running callback that it has stopped. lastOpened is cleared just by
    // the device it names, so an older device that goes later does not hide a newer one.
    close();

    if (lastOpened == this)
        lastOpened = nullptr;
}

juce::String MockDevice::open (const juce::BigInteger& inputs, const juce::BigInteger& outputs, double rate, int size)
{
    activeInputs = inputs;
    // Drops requested channels that the spec lacks: a card without inputs asked for mask 3 ends up
    // with no active input. The rate and size are not checked against the spec's lists, so a block
    // size of 1 is accepted; zero selects the first rate and the default size.
    activeInputs.setRange (spec.inputs.size(), 256, false);
    activeOutputs = outputs;
    activeOutputs.setRange (spec.outputs.size(), 256, false);
    sampleRate = rate > 0.0 ? rate : spec.rates[0];
    bufferSize = size > 0 ? size : spec.defaultBufferSize;

    const int numIns = activeInputs.countNumberOfSetBits();
    const int numOuts = activeOutputs.countNumberOfSetBits();
    inputBuffer.setSize (std::max (1, numIns), maxDelivery);
    outputBuffer.setSize (std::max (1, numOuts), maxDelivery);
    inputPointers.assign ((size_t) numIns, nullptr);
    outputPointers.assign ((size_t) numOuts, nullptr);

    opened = true;
    lastOpened = this;
    return {};
}

void MockDevice::close()
{
    stop();
    opened = false;
}

void MockDevice::start (juce::AudioIODeviceCallback* newCallback)
{
    if (! opened || newCallback == nullptr || callback != nullptr)
        return;

    // The callback is prepared before it is stored, so a delivery cannot reach it earlier.
    newCallback->audioDeviceAboutToStart (this);
    callback = newCallback;
}

void MockDevice::stop()
{
    // The pointer is cleared before the callback is told, so a second stop, such as the one from
    // the destructor, tells nobody twice.
    if (auto* old = std::exchange (callback, nullptr))
        old->audioDeviceStopped();
}

bool MockDevice::deliver (int numSamples, float inputValue)
{
    if (callback == nullptr || numSamples > maxDelivery)
        return false;

    for (size_t c = 0; c < inputPointers.size(); ++c)
    {
        juce::FloatVectorOperations::fill (inputBuffer.getWritePointer ((int) c), inputValue, numSamples);
        inputPointers[c] = inputBuffer.getReadPointer ((int) c);
    }

    // Clears the full length, not just numSamples, because the peak is taken over maxDelivery
    // samples and would otherwise pick up an earlier, longer block.
    outputBuffer.clear();

    for (size_t c = 0; c < outputPointers.size(); ++c)
        outputPointers[c] = outputBuffer.getWritePointer ((int) c);

    callback->audioDeviceIOCallbackWithContext (inputPointers.data(), (int) inputPointers.size(),
                                                outputPointers.data(), (int) outputPointers.size(),
                                                numSamples, {});
    return true;
}

float MockDevice::lastOutputPeak() const
{
    float peak = 0.0f;

    for (size_t c = 0; c < outputPointers.size(); ++c)
        peak = std::max (peak, outputBuffer.getMagnitude ((int) c, 0, maxDelivery));

    return peak;
}

//==============================================================================================
MockDeviceType::MockDeviceType (const juce::String& typeName, std::vector<MockDeviceSpec> deviceList,
                                bool separateInputsAndOutputs)
    : juce::AudioIODeviceType (typeName), devices (std::move (deviceList)), separate (separateInputsAndOutputs)
{
}

juce::StringArray MockDeviceType::getDeviceNames (bool wantInputNames) const
{
    juce::StringArray names;

    for (const auto& d : devices)
        if (! wantInputNames || ! d.inputs.isEmpty() || ! separate)
            names.add (d.name);

    return names;
}

int MockDeviceType::getIndexOfDevice (juce::AudioIODevice* device, bool asInput) const
{
    return device != nullptr ? getDeviceNames (asInput).indexOf (device->getName()) : -1;
}

juce::AudioIODevice* MockDeviceType::createDevice (const juce::String& outputName, const juce::String& inputName)
{
    for (const auto& d : devices)
        if (d.name == outputName || (outputName.isEmpty() && d.name == inputName))
            return new MockDevice (getTypeName(), d);

    return nullptr;
}

MockDeviceSpec stereoCard (const juce::String& name)
{
    MockDeviceSpec spec;
    spec.name = name;
    spec.outputs = { "Out 1", "Out 2" };
    return spec;
}
} // namespace velk::test
