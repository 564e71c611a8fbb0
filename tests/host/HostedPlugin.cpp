#include "tests/host/HostedPlugin.h"

#include "processor/ParameterTable.h"

#include <algorithm>
#include <cmath>

namespace velk::hosttest
{
const char* nameOf (Format format)
{
    return format == Format::vst3 ? "VST3" : "VST2";
}

juce::File pluginFile (Format format)
{
    if (format == Format::vst2)
        return juce::File (VELK_VST2_LIBRARY);

    // The library sits in VELK.vst3/Contents/x86_64-linux/; hosts are given the bundle.
    return juce::File (VELK_VST3_BINARY).getParentDirectory().getParentDirectory().getParentDirectory();
}

std::unique_ptr<juce::AudioPluginFormat> makeFormat (Format format)
{
    if (format == Format::vst3)
        return std::make_unique<juce::VST3PluginFormat>();
    return std::make_unique<juce::VSTPluginFormat>();
}

std::unique_ptr<juce::PluginDescription> describe (Format format)
{
    auto pluginFormat = makeFormat (format);
    juce::OwnedArray<juce::PluginDescription> types;
    pluginFormat->findAllTypesForFile (types, pluginFile (format).getFullPathName());
    if (types.size() != 1)
        return nullptr;
    return std::make_unique<juce::PluginDescription> (*types[0]);
}

HostedPlugin load (Format format)
{
    HostedPlugin hosted;
    hosted.format = makeFormat (format);

    auto description = describe (format);
    if (description == nullptr)
    {
        hosted.error = "no single plug-in in " + pluginFile (format).getFullPathName();
        return hosted;
    }

    hosted.plugin = hosted.format->createInstanceFromDescription (*description, sampleRate, blockSize,
                                                                  hosted.error);
    if (hosted.plugin != nullptr)
        hosted.plugin->prepareToPlay (sampleRate, blockSize);
    return hosted;
}

Rendered render (juce::AudioProcessor& plugin, int blocks, const std::vector<juce::MidiMessage>& firstBlockMidi)
{
    Rendered result;
    const int channels = juce::jmax (1, plugin.getTotalNumOutputChannels(), plugin.getTotalNumInputChannels());
    juce::AudioBuffer<float> buffer (channels, blockSize);
    juce::MidiBuffer midi;

    for (int b = 0; b < blocks; ++b)
    {
        buffer.clear();
        midi.clear();
        if (b == 0)
            for (const auto& message : firstBlockMidi)
                midi.addEvent (message, 0);

        plugin.processBlock (buffer, midi);

        for (int c = 0; c < channels; ++c)
            for (int i = 0; i < blockSize; ++i)
            {
                const float x = buffer.getSample (c, i);
                result.finite = result.finite && std::isfinite (x);
                if (std::isfinite (x))
                    result.peak = std::max (result.peak, std::abs (x));
            }
        result.left.insert (result.left.end(), buffer.getReadPointer (0), buffer.getReadPointer (0) + blockSize);
    }
    return result;
}

double estimatePitch (const std::vector<float>& signal, double rate)
{
    const int minLag = (int) (rate / 2000.0), maxLag = (int) (rate / 40.0);
    const int length = (int) signal.size() - maxLag - 2;
    if (length <= maxLag)
        return 0.0;

    std::vector<double> scores ((size_t) maxLag + 2, 0.0);
    double zeroLag = 0.0;
    for (int i = 0; i < length; ++i)
        zeroLag += (double) signal[(size_t) i] * signal[(size_t) i];
    if (zeroLag <= 0.0)
        return 0.0;

    for (int lag = minLag - 1; lag <= maxLag + 1; ++lag)
    {
        double sum = 0.0;
        for (int i = 0; i < length; ++i)
            sum += (double) signal[(size_t) i] * signal[(size_t) (i + lag)];
        scores[(size_t) lag] = sum;
    }

    // The first lag whose correlation comes close to a whole period's is the period; a
    // parabola through its neighbours refines it below one sample.
    for (int lag = minLag; lag <= maxLag; ++lag)
    {
        const double a = scores[(size_t) lag - 1], b = scores[(size_t) lag], c = scores[(size_t) lag + 1];
        if (b > 0.8 * zeroLag && b >= a && b >= c)
        {
            const double curvature = a - 2.0 * b + c;
            const double offset = curvature < 0.0 ? 0.5 * (a - c) / curvature : 0.0;
            return rate / ((double) lag + offset);
        }
    }
    return 0.0;
}

std::vector<juce::AudioProcessorParameter*> productParameters (juce::AudioProcessor& plugin)
{
    std::vector<juce::AudioProcessorParameter*> result;
    const auto& all = plugin.getParameters();
    for (int i = 0; i < juce::jmin (parameterCount, all.size()); ++i)
        result.push_back (all[i]);
    return result;
}

std::vector<float> valuesOf (juce::AudioProcessor& plugin)
{
    std::vector<float> values;
    for (auto* parameter : productParameters (plugin))
        values.push_back (parameter->getValue());
    return values;
}

float expectedDefault (int index)
{
    const auto& row = parameterTable[(size_t) index];
    if (row.kind == ParameterClass::Choice)
        return (float) defaultChoiceIndex (row) / (float) (row.numChoices - 1);
    return row.defaultValue;
}

juce::MemoryBlock componentStateOf (const juce::MemoryBlock& vst3HostState)
{
    juce::MemoryBlock component;
    if (auto xml = juce::AudioProcessor::getXmlFromBinary (vst3HostState.getData(), (int) vst3HostState.getSize()))
        if (auto* child = xml->getChildByName ("IComponent"))
            component.fromBase64Encoding (child->getAllSubText());
    return component;
}
juce::MemoryBlock processorStateOf (Format format, juce::AudioPluginInstance& plugin)
{
    juce::MemoryBlock state;
    if (format == Format::vst2)
    {
        juce::VSTPluginFormat::getChunkData (&plugin, state, false);
        return state;
    }
    plugin.getStateInformation (state);
    return componentStateOf (state);
}

double stateValueOf (Format format, juce::AudioPluginInstance& plugin, const char* attribute)
{
    const auto state = processorStateOf (format, plugin);
    if (auto xml = juce::AudioProcessor::getXmlFromBinary (state.getData(), (int) state.getSize()))
        if (xml->hasAttribute (attribute))
            return xml->getDoubleAttribute (attribute);
    return std::nan ("");
}
} // namespace velk::hosttest
