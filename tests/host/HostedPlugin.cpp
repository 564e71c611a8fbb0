/*
 * Loads the built plug-in through JUCE's hosting classes as VST2 or VST3, plays it and inspects
 * its sound, parameters and saved state. HostEnvironment must be set up first, as it provides the
 * data folder and starts JUCE; load then returns a prepared instance for render and the state
 * functions. A VST3 host state is nested: XML holds base64 text, which holds a VST2 bank, whose
 * chunk is the processor's own state. The state helpers unwrap these layers or build them anew.
 */
#include "tests/host/HostedPlugin.h"

#include "processor/ParameterTable.h"
#include "tests/support/TemporaryDataRoot.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <memory>
#include <vector>

namespace velk::hosttest
{
namespace
{
std::unique_ptr<velk::test::TemporaryDataRoot> dataRoot;
std::unique_ptr<juce::ScopedJuceInitialiser_GUI> framework;
} // namespace

// The data folder exists before JUCE starts, and TearDown removes the two in the opposite order,
// so the folder outlasts the framework.
void HostEnvironment::SetUp()
{
    dataRoot = std::make_unique<velk::test::TemporaryDataRoot>();
    framework = std::make_unique<juce::ScopedJuceInitialiser_GUI>();
}

void HostEnvironment::TearDown()
{
    framework.reset();
    dataRoot.reset();
}

// Valid only between SetUp and TearDown, because the pointer is null outside them.
juce::File dataRootFolder()
{
    return dataRoot->folder();
}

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

// Returns null unless the file holds exactly one plug-in type. The description is copied because
// the OwnedArray deletes its elements on return.
std::unique_ptr<juce::PluginDescription> describe (Format format)
{
    auto pluginFormat = makeFormat (format);
    juce::OwnedArray<juce::PluginDescription> types;
    pluginFormat->findAllTypesForFile (types, pluginFile (format).getFullPathName());
    if (types.size() != 1)
        return nullptr;
    return std::make_unique<juce::PluginDescription> (*types[0]);
}

// On failure plugin stays null and error carries the reason, so callers must check before use. A
// loaded instance is already prepared with sampleRate and blockSize.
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

// All the given MIDI lands on sample 0 of the first block. The plug-in is not reset, so a second
// call continues where the last one ended.
Rendered render (juce::AudioProcessor& plugin, int blocks, const std::vector<juce::MidiMessage>& firstBlockMidi)
{
    Rendered result;
    // processBlock works in place, so the buffer needs room for the larger of the input and output
    // counts. At least one channel is kept because channel 0 is read below.
    const int channels = juce::jmax (1, plugin.getTotalNumOutputChannels(), plugin.getTotalNumInputChannels());
    juce::AudioBuffer<float> buffer (channels, blockSize);
    juce::MidiBuffer midi;

    for (int b = 0; b < blocks; ++b)
    {
        // The plug-in may have written to both buffers, so without clearing, its output would come
        // back as input in the next block.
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
                // One NaN or infinity makes finite false for good. Such samples are kept out of
                // peak, which therefore stays a usable number. Peak covers every channel, while
                // left records only channel 0.
                result.finite = result.finite && std::isfinite (x);
                if (std::isfinite (x))
                    result.peak = std::max (result.peak, std::abs (x));
            }
        result.left.insert (result.left.end(), buffer.getReadPointer (0), buffer.getReadPointer (0) + blockSize);
    }
    return result;
}

// Finds the pitch by autocorrelation, for 40 to 2000 Hz. At a rate of 48000 the lags run from 24
// to 1200, and the signal needs at least 2403 samples. Returns 0 when it is too short, silent or
// without a clear period.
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

    // The scan goes one lag past each end so that every candidate below has two neighbours. Each
    // sum covers the same number of products as zeroLag, which keeps the scores comparable.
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
        // Taking the first strong peak rather than the highest matters because twice the period
        // correlates about as well and would give a pitch an octave too low.
        if (b > 0.8 * zeroLag && b >= a && b >= c)
        {
            const double curvature = a - 2.0 * b + c;
            // With a = 0.90, b = 1.00 and c = 0.94 the curvature is -0.16 and the offset 0.125, so
            // a peak at lag 100 and a rate of 48000 gives 48000 / 100.125, about 479.4 Hz. Three
            // equal scores leave the offset at 0.
            const double offset = curvature < 0.0 ? 0.5 * (a - c) / curvature : 0.0;
            return rate / ((double) lag + offset);
        }
    }
    return 0.0;
}

// Keeps the first parameterCount parameters and drops whatever follows them. The pointers belong
// to the plug-in and must not outlive it.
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

// A choice is spread evenly over 0 to 1, so index 1 of 3 choices gives 1 / 2 = 0.5; the row needs
// at least two choices. Other kinds return the table value as it stands.
float expectedDefault (int index)
{
    const auto& row = parameterTable[(size_t) index];
    if (row.kind == ParameterClass::Choice)
        return (float) defaultChoiceIndex (row) / (float) (row.numChoices - 1);
    return row.defaultValue;
}

// Returns an empty block when the data is not JUCE's binary XML or has no IComponent child.
juce::MemoryBlock componentStateOf (const juce::MemoryBlock& vst3HostState)
{
    juce::MemoryBlock component;
    if (auto xml = juce::AudioProcessor::getXmlFromBinary (vst3HostState.getData(), (int) vst3HostState.getSize()))
        if (auto* child = xml->getChildByName ("IComponent"))
            component.fromBase64Encoding (child->getAllSubText());
    return component;
}
namespace
{
// Reading past the end gives 0, which matches none of the tags, so a short block fails the tag
// checks instead of being read out of bounds.
std::uint32_t bigEndianAt (const juce::MemoryBlock& block, size_t offset)
{
    if (offset + 4 > block.getSize())
        return 0;
    return juce::ByteOrder::bigEndianInt (static_cast<const char*> (block.getData()) + offset);
}

void appendBigEndian (juce::MemoryBlock& block, std::uint32_t value)
{
    const char bytes[] = { (char) (value >> 24), (char) (value >> 16), (char) (value >> 8), (char) value };
    block.append (bytes, 4);
}

// Packs a four-character tag in the same byte order as bigEndianAt, so the two can be compared
// directly.
constexpr std::uint32_t code (const char (&text)[5]) { return juce::ByteOrder::bigEndianInt (text); }
// Eight four-byte fields, 124 filler bytes and the four-byte chunk length: 32 + 124 + 4 = 160.
constexpr size_t bankHeaderSize = 160;
} // namespace

// Returns the chunk inside a bank, or an empty block when a tag is wrong or the stated length runs
// past the end.
juce::MemoryBlock vst2BankChunkOf (const juce::MemoryBlock& state)
{
    size_t bank = 0;
    if (bigEndianAt (state, 0) == code ("VstW"))
        bank = 8 + bigEndianAt (state, 4);
    if (bigEndianAt (state, bank) != code ("CcnK") || bigEndianAt (state, bank + 8) != code ("FBCh"))
        return {};
    const size_t size = bigEndianAt (state, bank + bankHeaderSize - 4);
    if (bank + bankHeaderSize + size > state.getSize())
        return {};
    return { static_cast<const char*> (state.getData()) + bank + bankHeaderSize, size };
}

// Builds the layout that vst2BankChunkOf reads, so a chunk wrapped here can be taken out again
// unchanged.
juce::MemoryBlock vst2BankAround (const juce::MemoryBlock& chunk, bool withVstWHeader)
{
    juce::MemoryBlock state;
    if (withVstWHeader)
    {
        appendBigEndian (state, code ("VstW"));
        appendBigEndian (state, 8); // header size after these two fields
        appendBigEndian (state, 1); // version
        appendBigEndian (state, 0); // not bypassed
    }
    appendBigEndian (state, code ("CcnK"));
    // This size leaves out the tag and the size field itself: a chunk of 100 bytes gives 152 + 100
    // = 252.
    appendBigEndian (state, (std::uint32_t) (bankHeaderSize - 8 + chunk.getSize()));
    appendBigEndian (state, code ("FBCh"));
    appendBigEndian (state, 2);                 // version with the current program
    appendBigEndian (state, code ("vel3"));     // the plug-in's VST2 id
    appendBigEndian (state, 0x10100);           // its version
    appendBigEndian (state, 1);                 // programs
    appendBigEndian (state, 0);                 // current program
    // Zero bytes that bring the header to 156, where the chunk length must stand.
    state.append (std::vector<char> (124).data(), 124);
    appendBigEndian (state, (std::uint32_t) chunk.getSize());
    state.append (chunk.getData(), chunk.getSize());
    return state;
}

// The counterpart of componentStateOf; only the IComponent child is written.
juce::MemoryBlock vst3HostStateWith (const juce::MemoryBlock& componentState)
{
    juce::XmlElement xml ("VST3PluginState");
    xml.createNewChildElement ("IComponent")->addTextElement (componentState.toBase64Encoding());
    juce::MemoryBlock state;
    juce::AudioProcessor::copyXmlToBinary (xml, state);
    return state;
}

// In VST2 the chunk is already the processor's state, and false asks for the whole bank rather
// than one program. In VST3 the XML and the bank must both be unwrapped first.
juce::MemoryBlock processorStateOf (Format format, juce::AudioPluginInstance& plugin)
{
    juce::MemoryBlock state;
    if (format == Format::vst2)
    {
        juce::VSTPluginFormat::getChunkData (&plugin, state, false);
        return state;
    }
    plugin.getStateInformation (state);
    return vst2BankChunkOf (componentStateOf (state));
}

// Returns NaN when the state is not XML or lacks the attribute. NaN equals nothing, so an equality
// check on a missing value fails.
double stateValueOf (Format format, juce::AudioPluginInstance& plugin, const char* attribute)
{
    const auto state = processorStateOf (format, plugin);
    if (auto xml = juce::AudioProcessor::getXmlFromBinary (state.getData(), (int) state.getSize()))
        if (xml->hasAttribute (attribute))
            return xml->getDoubleAttribute (attribute);
    return std::nan ("");
}
} // namespace velk::hosttest
