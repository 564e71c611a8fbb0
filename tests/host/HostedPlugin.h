#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <gtest/gtest.h>

#include <memory>
#include <ostream>
#include <vector>

// The built plug-ins as a host sees them, and the few things the host checks do with them.
// Everything here runs on the test's main thread, which is the framework's message thread.
namespace velk::hosttest
{
constexpr double sampleRate = 48000.0;
constexpr int blockSize = 512;

enum class Format { vst3, vst2 };

const char* nameOf (Format format);

// Instances construct processors, which read and write the maker folder: the test program points
// it at a temporary root (whose maker settings keep the notification download off) before
// anything loads, and keeps the framework (with hosting) running for the instances.
class HostEnvironment final : public ::testing::Environment
{
public:
    void SetUp() override;
    void TearDown() override;
};

// The temporary maker-folder root the environment set up.
juce::File dataRootFolder();

// Test names and messages show the format by name.
inline void PrintTo (Format format, std::ostream* stream) { *stream << nameOf (format); }

// The VST3 bundle folder or the VST2 library in the build tree.
juce::File pluginFile (Format format);

std::unique_ptr<juce::AudioPluginFormat> makeFormat (Format format);

// The one description the file holds, or null when it holds none or several.
std::unique_ptr<juce::PluginDescription> describe (Format format);

// A plug-in instance together with the format object that made it (the format outlives it).
struct HostedPlugin
{
    std::unique_ptr<juce::AudioPluginFormat> format;
    std::unique_ptr<juce::AudioPluginInstance> plugin;
    juce::String error;

    explicit operator bool() const { return plugin != nullptr; }
    juce::AudioPluginInstance* operator->() const { return plugin.get(); }
    juce::AudioPluginInstance& operator*() const { return *plugin; }
};

// Scans the file, makes an instance in its own bus layout and prepares it for 48 kHz, 512-sample
// blocks.
HostedPlugin load (Format format);

struct Rendered
{
    float peak = 0.0f;
    bool finite = true;
    std::vector<float> left; // channel 0, every block in order
};

// Renders blocks of silence input; firstBlockMidi goes into the first block at sample 0.
Rendered render (juce::AudioProcessor& plugin, int blocks,
                 const std::vector<juce::MidiMessage>& firstBlockMidi = {});

// Fundamental of a steady periodic signal in Hz by autocorrelation (0 when there is none
// between 40 Hz and 2 kHz).
double estimatePitch (const std::vector<float>& signal, double rate);

// The product's own parameters: the first 83 a host sees. The framework's bypass and, in the
// VST3, its emulated MIDI-controller parameters follow them.
std::vector<juce::AudioProcessorParameter*> productParameters (juce::AudioProcessor& plugin);

std::vector<float> valuesOf (juce::AudioProcessor& plugin);

// The normalised value a fresh instance shows for a row: the built-in default.
float expectedDefault (int index);

// The component part of a hosted VST3's state: what the plug-in's processor side wrote.
juce::MemoryBlock componentStateOf (const juce::MemoryBlock& vst3HostState);

// The VST3 keeps its state in the layout of a VST2 bank ("CcnK" ... "FBCh", the chunk from
// byte 160), behind a "VstW" header, so that it can stand in for the VST2 in a host's project.
// The chunk such a state holds (empty when it is not laid out so), and a state built around one.
juce::MemoryBlock vst2BankChunkOf (const juce::MemoryBlock& vst3ComponentState);
juce::MemoryBlock vst2BankAround (const juce::MemoryBlock& chunk, bool withVstWHeader);

// A host state for the framework's VST3 hosting that holds the component state given.
juce::MemoryBlock vst3HostStateWith (const juce::MemoryBlock& componentState);

// The processor's own state as the plug-in hands it out: the chunk inside the VST3 component
// state, or the VST2 chunk (the framework's VST2 host wraps its own state in a bank file around
// it).
juce::MemoryBlock processorStateOf (Format format, juce::AudioPluginInstance& plugin);

// One attribute of the processor's state document as a number (NaN when absent or unreadable).
// It shows the processor's side of a parameter, which the framework's VST3 host does not bring
// back to its own parameter objects when the plug-in changes a value itself.
double stateValueOf (Format format, juce::AudioPluginInstance& plugin, const char* attribute);
} // namespace velk::hosttest
