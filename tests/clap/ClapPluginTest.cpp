#include "tests/clap/ClapTestHost.h"
#include "tests/clap/PrivateXServer.h"

#include "processor/ParameterTable.h"
#include "tests/host/HostedPlugin.h"
#include "tests/support/AllocationCounter.h"

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_events/juce_events.h>

#include <gtest/gtest.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <iostream>
#include <memory>
#include <set>
#include <string>
#include <vector>

// The built VELK.clap as a CLAP host sees it, through a host of our own on our declarations of
// the interface; the VST3 beside it through the framework's hosting, for the state they share.
using namespace velk::claptest;

namespace
{
bool isStepped (const clap::ParamInfo& info)
{
    return (info.flags & clap::paramIsStepped) != 0;
}

// A CLAP value as the processor's normalised 0..1 value.
double normalised (const clap::ParamInfo& info, double value)
{
    return isStepped (info) ? value / info.maxValue : value;
}

clap::Id idOf (const Instance& instance, const char* name)
{
    const int index = velk::findParameterByName (name);
    return index >= 0 ? instance.info ((std::uint32_t) index).id : clap::invalidId;
}

// Every parameter moved away from where it stands, stepped ones to another step.
void setDistinctSound (Instance& instance)
{
    EventList changes;
    for (std::uint32_t i = 0; i < instance.parameterCount(); ++i)
    {
        const auto info = instance.info (i);
        const double current = instance.value (info.id);
        const double next = isStepped (info) ? std::fmod (current + 1.0, info.maxValue + 1.0)
                                             : std::fmod (current + 0.37, 1.0);
        changes.add (paramEvent (0, info.id, next));
    }
    instance.flush (changes);
}

std::vector<double> normalisedValues (const Instance& instance)
{
    std::vector<double> values;
    for (std::uint32_t i = 0; i < instance.parameterCount(); ++i)
    {
        const auto info = instance.info (i);
        values.push_back (normalised (info, instance.value (info.id)));
    }
    return values;
}

void expectSameValues (const std::vector<double>& expected, const std::vector<double>& actual)
{
    ASSERT_EQ (actual.size(), expected.size());
    for (size_t i = 0; i < expected.size(); ++i)
        EXPECT_NEAR (actual[i], expected[i], 1.0e-5) << i << " " << velk::parameterTable[i].name;
}

std::vector<std::uint8_t> bytesOf (const juce::MemoryBlock& block)
{
    const auto* data = static_cast<const std::uint8_t*> (block.getData());
    return { data, data + block.getSize() };
}
} // namespace

//==============================================================================================
TEST (ClapEntry, ReportsItsVersionFactoryAndTheOneDescriptor)
{
    ASSERT_NE (entry(), nullptr) << "no clap_entry in " << libraryPath() << ": " << loadError();
    EXPECT_EQ (entry()->clapVersion.major, 1u);
    EXPECT_EQ (entry()->clapVersion.minor, 1u);
    EXPECT_EQ (entry()->clapVersion.revision, 8u);
    ASSERT_NE (factory(), nullptr);
    EXPECT_EQ (entry()->getFactory ("clap.preset-discovery-factory"), nullptr);
    EXPECT_EQ (entry()->getFactory (nullptr), nullptr);

    ASSERT_EQ (factory()->getPluginCount (factory()), 1u);
    EXPECT_EQ (factory()->getPluginDescriptor (factory(), 1), nullptr);
    const auto* descriptor = factory()->getPluginDescriptor (factory(), 0);
    ASSERT_NE (descriptor, nullptr);
    EXPECT_TRUE (clap::isCompatible (descriptor->clapVersion));
    EXPECT_STREQ (descriptor->id, "com.Corvessa.VELK");
    EXPECT_STREQ (descriptor->name, "VELK");
    EXPECT_STREQ (descriptor->vendor, "Corvessa");
    EXPECT_STREQ (descriptor->version, "1.1.0");

    std::set<std::string> features;
    for (auto* feature = descriptor->features; feature != nullptr && *feature != nullptr; ++feature)
        features.insert (*feature);
    EXPECT_EQ (features.count ("instrument"), 1u);
    EXPECT_EQ (features.count ("audio-effect"), 0u);
}

TEST (ClapEntry, MakesThePluginOnlyUnderItsIdentifier)
{
    ASSERT_NE (factory(), nullptr);
    TestHost host;

    const char* refused[] = { "com.Corvessa.VELK2", "com.corvessa.velk", "com.Corvessa", "", "VELK", nullptr };
    for (const char* id : refused)
        EXPECT_EQ (factory()->createPlugin (factory(), host.get(), id), nullptr) << (id != nullptr ? id : "(null)");

    auto* plugin = factory()->createPlugin (factory(), host.get(), "com.Corvessa.VELK");
    ASSERT_NE (plugin, nullptr);
    EXPECT_EQ (plugin->descriptor, factory()->getPluginDescriptor (factory(), 0));
    EXPECT_TRUE (plugin->init (plugin));
    plugin->destroy (plugin);

    // A host of another major version speaks another interface.
    clap::Host future = *host.get();
    future.clapVersion = { 0, 9, 0 };
    EXPECT_EQ (factory()->createPlugin (factory(), &future, "com.Corvessa.VELK"), nullptr);
}

TEST (ClapExtensions, OneStereoOutputNoteInputInBothDialectsNoLatencyOrTail)
{
    TestHost host;
    Instance instance (host);
    ASSERT_TRUE (instance);
    ASSERT_NE (instance.audioPorts, nullptr);
    ASSERT_NE (instance.notePorts, nullptr);
    ASSERT_NE (instance.latency, nullptr);
    ASSERT_NE (instance.tail, nullptr);
    EXPECT_EQ (instance.plugin->getExtension (instance.plugin, "clap.unknown"), nullptr);

    EXPECT_EQ (instance.audioPorts->count (instance.plugin, true), 0u);
    ASSERT_EQ (instance.audioPorts->count (instance.plugin, false), 1u);
    clap::AudioPortInfo port {};
    EXPECT_FALSE (instance.audioPorts->get (instance.plugin, 0, true, &port));
    EXPECT_FALSE (instance.audioPorts->get (instance.plugin, 1, false, &port));
    ASSERT_TRUE (instance.audioPorts->get (instance.plugin, 0, false, &port));
    EXPECT_EQ (port.channelCount, 2u);
    EXPECT_STREQ (port.portType, "stereo");
    EXPECT_NE (port.flags & clap::audioPortIsMain, 0u);
    EXPECT_EQ (port.inPlacePair, clap::invalidId);

    EXPECT_EQ (instance.notePorts->count (instance.plugin, false), 0u);
    ASSERT_EQ (instance.notePorts->count (instance.plugin, true), 1u);
    clap::NotePortInfo notes {};
    ASSERT_TRUE (instance.notePorts->get (instance.plugin, 0, true, &notes));
    EXPECT_EQ (notes.supportedDialects, clap::noteDialectClap | clap::noteDialectMidi);
    EXPECT_EQ (notes.preferredDialect, clap::noteDialectClap);

    ASSERT_TRUE (instance.activate());
    EXPECT_EQ (instance.latency->get (instance.plugin), 0u);
    EXPECT_EQ (instance.tail->get (instance.plugin), 0u);
}

//==============================================================================================
// The ids are the VST3's for the same parameters: both come from the identifier texts, so they
// stay when parameters are added or a version changes, and automation means the same in both.
TEST (ClapParameters, TheProcessorsParametersInOrderWithTheVst3Ids)
{
    TestHost host;
    Instance instance (host);
    ASSERT_TRUE (instance);
    auto vst3 = velk::hosttest::load (velk::hosttest::Format::vst3);
    ASSERT_TRUE (vst3) << vst3.error;

    ASSERT_EQ (instance.parameterCount(), (std::uint32_t) velk::parameterCount);
    EXPECT_EQ (instance.info (velk::parameterCount).id, clap::invalidId);

    std::set<clap::Id> ids;
    for (int i = 0; i < velk::parameterCount; ++i)
    {
        const auto& row = velk::parameterTable[(size_t) i];
        SCOPED_TRACE (row.name);
        const auto info = instance.info ((std::uint32_t) i);
        EXPECT_STREQ (info.name, row.name);
        EXPECT_TRUE (ids.insert (info.id).second) << "id used twice";
        EXPECT_EQ (juce::String (info.id), vst3->getHostedParameter (i)->getParameterID());
        EXPECT_NE (info.flags & clap::paramIsAutomatable, 0u);
        EXPECT_EQ (info.flags & clap::paramIsBypass, 0u) << "the power switch is no host bypass";

        const float expectedDefault = velk::hosttest::expectedDefault (i);
        EXPECT_EQ (info.minValue, 0.0);
        if (row.isFloat())
        {
            EXPECT_FALSE (isStepped (info));
            EXPECT_EQ (info.maxValue, 1.0);
            EXPECT_NEAR (info.defaultValue, expectedDefault, 1.0e-6);
        }
        else
        {
            const int steps = row.isBool() ? 2 : row.numChoices;
            EXPECT_TRUE (isStepped (info));
            EXPECT_EQ (info.maxValue, steps - 1);
            EXPECT_EQ (info.defaultValue, std::round (expectedDefault * (steps - 1)));
        }
        // A fresh instance stands at its defaults.
        EXPECT_NEAR (instance.value (info.id), info.defaultValue, 1.0e-6);
    }

    double unused = 0.0;
    const clap::Id unknown = 12345;
    ASSERT_EQ (ids.count (unknown), 0u);
    EXPECT_FALSE (instance.params->getValue (instance.plugin, unknown, &unused));
    EXPECT_EQ (instance.text (unknown, 0.0), "<refused>");
    EXPECT_FALSE (instance.params->textToValue (instance.plugin, unknown, "1", &unused));
}

TEST (ClapParameters, ValueTextsBothWaysAreTheProcessors)
{
    TestHost host;
    Instance instance (host);
    ASSERT_TRUE (instance);
    auto vst3 = velk::hosttest::load (velk::hosttest::Format::vst3);
    ASSERT_TRUE (vst3) << vst3.error;

    // Every parameter at a spread of values: the text the processor gives, and back.
    for (int i = 0; i < velk::parameterCount; ++i)
    {
        const auto info = instance.info ((std::uint32_t) i);
        auto* reference = vst3->getHostedParameter (i);
        for (double fraction : { 0.0, 0.2, 0.5, 0.77, 1.0 })
        {
            const double value = isStepped (info) ? std::round (fraction * info.maxValue) : fraction;
            const auto text = instance.text (info.id, value);
            SCOPED_TRACE (std::string (info.name) + " at " + std::to_string (value) + ": " + text);
            EXPECT_EQ (juce::String::fromUTF8 (text.c_str()), reference->getText ((float) normalised (info, value), 255));

            double back = -1.0;
            ASSERT_TRUE (instance.params->textToValue (instance.plugin, info.id, text.c_str(), &back));
            EXPECT_EQ (instance.text (info.id, back), text) << "the text read back names another value";
        }
    }

    struct Case
    {
        const char* name;
        double value;
        const char* text;
    };
    const Case cases[] = {
        { "Bypass", 1.0, "on" },
        { "Bypass", 0.0, "off" },
        { "Octave", 0.0, "DOWN" },
        { "Octave", 2.0, "UP" },
        { "Voices", 0.0, "6" },
        { "VCF Envelope Mode", 1.0, "NEGATIVE" },
        { "Chorus Model", 0.0, "J6" },
    };
    for (const auto& c : cases)
    {
        const auto id = idOf (instance, c.name);
        EXPECT_EQ (instance.text (id, c.value), c.text) << c.name;
        double value = -1.0;
        EXPECT_TRUE (instance.params->textToValue (instance.plugin, id, c.text, &value));
        EXPECT_EQ (value, c.value) << c.name << " from " << c.text;
    }

    // A short buffer gets a cut text, still terminated.
    char small[3] = { 'x', 'x', 'x' };
    ASSERT_TRUE (instance.params->valueToText (instance.plugin, idOf (instance, "Octave"), 0.0, small, sizeof (small)));
    EXPECT_STREQ (small, "DO");
}

// While the plug-in is inactive the host sets values through a flush; the plug-in takes them
// and does not report them back as changes of its own. Out-of-range values are clamped.
TEST (ClapParameters, FlushWhileInactiveSetsValuesWithoutEchoingThem)
{
    TestHost host;
    Instance instance (host);
    ASSERT_TRUE (instance);

    const auto volume = idOf (instance, "Volume");
    const auto voices = idOf (instance, "Voices");
    EventList changes;
    changes.add (paramEvent (0, volume, 0.25));
    changes.add (paramEvent (0, voices, 99.0));
    OutputList out;
    instance.flush (changes, &out);

    EXPECT_NEAR (instance.value (volume), 0.25, 1.0e-6);
    EXPECT_EQ (instance.value (voices), instance.info ((std::uint32_t) velk::findParameterByName ("Voices")).maxValue);
    EXPECT_TRUE (out.values.empty()) << "the host's own change came back";
    EXPECT_TRUE (out.gestures.empty());
    EXPECT_EQ (host.flushRequests, 0);

    // The values hold when the plug-in starts.
    ASSERT_TRUE (instance.activate());
    instance.render (1);
    EXPECT_NEAR (instance.value (volume), 0.25, 1.0e-6);
}

//==============================================================================================
// One block: a note at sample 256 and the power switched off at sample 1536. Before the note
// nothing sounds, after it the note does, and from the switch on the instrument is silent, to
// the sample: the block is rendered in pieces split at the change.
TEST (ClapProcess, NoteAndParameterEventsInOneBlockLandAtTheirSamples)
{
    TestHost host;
    Instance instance (host);
    ASSERT_TRUE (instance);
    ASSERT_TRUE (instance.activate());
    instance.render (4);

    EventList events;
    events.add (noteEvent (clap::eventNoteOn, 256, 60, 1.0));
    events.add (paramEvent (1536, idOf (instance, "Bypass"), 0.0));
    OutputList out;
    const auto block = instance.process (2048, events, &out);

    ASSERT_TRUE (block.finite);
    EXPECT_LT (peakOf (block.left, 0, 256), 1.0e-3f) << "sound before the note";
    EXPECT_GT (peakOf (block.left, 256, 512), 0.01f) << "the note came late";
    EXPECT_GT (peakOf (block.left, 1280, 1536), 0.01f) << "the power went off early";
    EXPECT_EQ (peakOf (block.left, 1536, 2048), 0.0f) << "sound after the power went off";
    EXPECT_EQ (peakOf (block.right, 1536, 2048), 0.0f);
    EXPECT_EQ (instance.value (idOf (instance, "Bypass")), 0.0);
    EXPECT_TRUE (out.values.empty()) << "the host's own change came back";
}

// The audio thread allocates nothing: a block carrying notes, MIDI, transport and parameter
// changes at several offsets (and so rendered in pieces) runs without one allocation.
TEST (ClapProcess, BlockWithEventsAllocatesNothing)
{
    TestHost host;
    Instance instance (host);
    ASSERT_TRUE (instance);
    ASSERT_TRUE (instance.activate());
    instance.render (4);

    clap::TransportEvent transport {};
    transport.header = { sizeof (transport), 700, clap::coreEventSpace, clap::eventTransport, 0 };
    transport.flags = clap::transportHasTempo | clap::transportHasBeatsTimeline | clap::transportIsPlaying;
    transport.tempo = 133.0;

    EventList events;
    events.add (noteEvent (clap::eventNoteOn, 10, 60));
    events.add (paramEvent (200, idOf (instance, "VCF Frequency"), 0.3));
    events.add (midiEvent (300, 0x90, 64, 90));
    events.add (paramEvent (400, idOf (instance, "Voices"), 2.0));
    events.add (transport);
    events.add (noteEvent (clap::eventNoteOff, 800, 60));
    events.add (paramEvent (900, idOf (instance, "Volume"), 0.8));

    std::vector<float> left (1024), right (1024);
    float* channels[2] = { left.data(), right.data() };
    clap::AudioBuffer output {};
    output.data32 = channels;
    output.channelCount = 2;
    OutputList out;
    clap::Process process {};
    process.framesCount = 1024;
    process.audioOutputs = &output;
    process.audioOutputsCount = 1;
    process.inEvents = events.input();
    process.outEvents = out.output();

    {
        // The count reaches into the plug-in: its allocations go through this program's
        // operator new.
        char text[64];
        velk::test::AllocationScope scope;
        instance.params->valueToText (instance.plugin, idOf (instance, "LFO Rate"), 0.5, text, sizeof (text));
        ASSERT_GT (scope.allocations(), 0u);
    }

    velk::test::AllocationScope scope;
    const auto status = instance.plugin->process (instance.plugin, &process);
    EXPECT_EQ (scope.allocations(), 0u);
    EXPECT_EQ (status, clap::processContinue);
}

namespace velk::clap
{
// Test names and messages show the dialect by name.
inline void PrintTo (NoteDialect dialect, std::ostream* stream)
{
    *stream << (dialect == noteDialectMidi ? "MIDI" : "CLAP");
}
} // namespace velk::clap

class ClapNotes : public ::testing::TestWithParam<clap::NoteDialect>
{
};

// A4 played through either dialect sounds an octave down (the built-in sound's octave switch
// stands at DOWN) and is gone after its release.
TEST_P (ClapNotes, HeldNoteSoundsAtPitchAndStopsAfterRelease)
{
    TestHost host;
    Instance instance (host);
    ASSERT_TRUE (instance);
    ASSERT_TRUE (instance.activate());
    const bool midi = GetParam() == clap::noteDialectMidi;

    EXPECT_LT (instance.render (4).peak, 1.0e-3f) << "sound before any note";

    EventList on;
    if (midi)
        on.add (midiEvent (0, 0x90, 69, 100));
    else
        on.add (noteEvent (clap::eventNoteOn, 0, 69, 100.0 / 127.0));
    instance.process (512, on);
    instance.render (8);
    const auto held = instance.render (16);
    EXPECT_TRUE (held.finite);
    EXPECT_GT (held.peak, 0.01f);
    EXPECT_NEAR (velk::hosttest::estimatePitch (held.left, sampleRate), 220.0, 220.0 * 0.01);

    EventList off;
    if (midi)
        off.add (midiEvent (0, 0x80, 69, 0));
    else
        off.add (noteEvent (clap::eventNoteOff, 0, 69, 0.0));
    instance.process (512, off);
    instance.render (100);
    const auto after = instance.render (8);
    EXPECT_TRUE (after.finite);
    EXPECT_LT (after.peak, 1.0e-3f) << "sound after the release";
}

INSTANTIATE_TEST_SUITE_P (Dialects, ClapNotes, ::testing::Values (clap::noteDialectClap, clap::noteDialectMidi),
                          [] (const auto& info) { return std::string (info.param == clap::noteDialectMidi ? "Midi" : "Clap"); });

// A controller tied in the MIDI-learn file moves its parameter inside the block; the host hears
// of the change as a value event of that block, wrapped in a gesture.
TEST (ClapProcess, LearnedControllerReachesTheHostAsAValueEvent)
{
    const auto learnFile = velk::hosttest::dataRootFolder().getChildFile ("Corvessa/Settings/VELK.cml");
    ASSERT_TRUE (learnFile.getParentDirectory().createDirectory());
    ASSERT_TRUE (learnFile.replaceWithText ("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n\r\n"
                                            "<VELK_MidiLearn VCFFrequency=\"74\"/>\r\n"));
    struct Cleanup
    {
        juce::File file;
        ~Cleanup() { file.deleteFile(); }
    } cleanup { learnFile };

    TestHost host;
    Instance instance (host);
    ASSERT_TRUE (instance);
    ASSERT_TRUE (instance.activate());
    const auto frequency = idOf (instance, "VCF Frequency");
    const double before = instance.value (frequency);

    EventList events;
    events.add (midiEvent (100, 0xb0, 74, before > 0.5 ? 0 : 127));
    OutputList out;
    instance.process (512, events, &out);

    const double after = instance.value (frequency);
    EXPECT_GT (std::abs (after - before), 0.4);
    const auto reported = std::find_if (out.values.begin(), out.values.end(), [&] (const auto& v) { return v.id == frequency; });
    ASSERT_NE (reported, out.values.end()) << "the host was not told";
    EXPECT_NEAR (reported->value, after, 1.0e-6);
    EXPECT_EQ (host.flushRequests, 0) << "a change made while processing goes out with the block";
}

//==============================================================================================
// A sound saved by the CLAP loads into the VST3 (as its component state), and what the VST3
// then saves loads back into a fresh CLAP instance: every parameter comes back.
TEST (ClapState, ClapToVst3ToClapGivesEveryParameterBack)
{
    TestHost host;
    Instance source (host);
    ASSERT_TRUE (source);
    setDistinctSound (source);
    const auto expected = normalisedValues (source);
    for (int i = 0; i < velk::parameterCount; ++i)
        ASSERT_GT (std::abs (expected[(size_t) i] - velk::hosttest::expectedDefault (i)), 1.0e-3)
            << velk::parameterTable[(size_t) i].name << " did not move";

    const auto clapState = source.saveState();
    ASSERT_GT (clapState.size(), 0u);

    auto vst3 = velk::hosttest::load (velk::hosttest::Format::vst3);
    ASSERT_TRUE (vst3) << vst3.error;
    juce::XmlElement vst3State ("VST3PluginState");
    vst3State.createNewChildElement ("IComponent")->addTextElement (juce::MemoryBlock (clapState.data(), clapState.size()).toBase64Encoding());
    juce::MemoryBlock vst3HostState;
    juce::AudioProcessor::copyXmlToBinary (vst3State, vst3HostState);
    vst3->setStateInformation (vst3HostState.getData(), (int) vst3HostState.getSize());
    velk::hosttest::render (*vst3, 1);
    const auto inVst3 = velk::hosttest::valuesOf (*vst3);
    expectSameValues (expected, std::vector<double> (inVst3.begin(), inVst3.end()));

    juce::MemoryBlock savedByVst3;
    vst3->getStateInformation (savedByVst3);
    // The VST3 keeps the processor's state inside a VST2 bank, so it can stand in for the VST2.
    const auto component = velk::hosttest::vst2BankChunkOf (velk::hosttest::componentStateOf (savedByVst3));
    ASSERT_GT (component.getSize(), 0u);

    Instance copy (host);
    ASSERT_TRUE (copy);
    const int rescansBefore = host.valueRescans;
    ASSERT_TRUE (copy.loadState (bytesOf (component)));
    expectSameValues (expected, normalisedValues (copy));
    EXPECT_GT (host.valueRescans, rescansBefore) << "the host was not asked to read the loaded values";

    // The loaded values hold once the plug-in runs.
    ASSERT_TRUE (copy.activate());
    copy.render (1);
    expectSameValues (expected, normalisedValues (copy));
}

TEST (ClapState, UnreadableStateChangesNothing)
{
    TestHost host;
    Instance instance (host);
    ASSERT_TRUE (instance);
    setDistinctSound (instance);
    const auto expected = normalisedValues (instance);

    const std::vector<std::vector<std::uint8_t>> unreadable = {
        {},
        { 'V', 'C', '2', '!', 0, 0, 0 },
        std::vector<std::uint8_t> (5000, 0xab),
    };
    for (const auto& bytes : unreadable)
    {
        instance.loadState (bytes);
        expectSameValues (expected, normalisedValues (instance));
    }
}

//==============================================================================================
namespace
{
// Xlib's default error handler ends the process; like a DAW, the host puts a lenient one in its
// place (the framework inside a plug-in leaves the handler to its host).
struct XConnection
{
    XConnection() : previousHandler (XSetErrorHandler ([] (::Display*, XErrorEvent*) { return 0; })),
                    display (XOpenDisplay (nullptr))
    {
    }

    ~XConnection()
    {
        if (display != nullptr)
            XCloseDisplay (display);
        XSetErrorHandler (previousHandler);
    }

    XErrorHandler previousHandler;
    ::Display* display;
};

std::vector<unsigned long> childrenOf (::Display* display, ::Window window)
{
    ::Window root = 0, parent = 0, *children = nullptr;
    unsigned int count = 0;
    std::vector<unsigned long> result;
    if (XQueryTree (display, window, &root, &parent, &children, &count) != 0)
    {
        result.assign (children, children + count);
        XFree (children);
    }
    return result;
}

std::vector<unsigned long> pixelsOf (::Display* display, ::Window window, int width, int height)
{
    std::vector<unsigned long> pixels;
    if (auto* image = XGetImage (display, window, 0, 0, (unsigned) width, (unsigned) height, AllPlanes, ZPixmap))
    {
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x)
                pixels.push_back (XGetPixel (image, x, y));
        XDestroyImage (image);
    }
    return pixels;
}
} // namespace

// The editor embeds in the host's X11 window (on an X server of the test's own, so no other
// test's window covers it) and runs on the host's main thread: its message
// loop is registered with the host (descriptors and a timer), a parameter the host changes shows
// on screen only once the host's loop has run (the editor's timers fire there), and everything
// registered is handed back when the plug-in goes.
TEST (ClapGui, EditorEmbedsRepaintsThroughTheHostLoopAndCloses)
{
    PrivateXServer server;
    if (! server)
        GTEST_SKIP() << "needs Xvfb";
    XConnection x;
    ASSERT_NE (x.display, nullptr);
    const auto parent = XCreateSimpleWindow (x.display, DefaultRootWindow (x.display), 0, 0, 1200, 900, 0, 0, 0);
    XMapWindow (x.display, parent);
    XSync (x.display, False);

    TestHost host;
    {
        Instance instance (host);
        ASSERT_TRUE (instance);
        ASSERT_NE (instance.gui, nullptr);
        EXPECT_FALSE (host.fds.empty()) << "the message loop was not registered";
        EXPECT_EQ (host.timers.size(), 1u);

        EXPECT_TRUE (instance.gui->isApiSupported (instance.plugin, "x11", false));
        EXPECT_FALSE (instance.gui->isApiSupported (instance.plugin, "x11", true));
        EXPECT_FALSE (instance.gui->isApiSupported (instance.plugin, "wayland", false));
        const char* api = nullptr;
        bool floating = true;
        ASSERT_TRUE (instance.gui->getPreferredApi (instance.plugin, &api, &floating));
        EXPECT_STREQ (api, "x11");
        EXPECT_FALSE (floating);

        ASSERT_TRUE (instance.gui->create (instance.plugin, "x11", false));
        std::uint32_t width = 0, height = 0;
        ASSERT_TRUE (instance.gui->getSize (instance.plugin, &width, &height));
        EXPECT_GT (width, 100u);
        EXPECT_GT (height, 100u);

        // Sizes are physical pixels: the host's scale multiplies them.
        ASSERT_TRUE (instance.gui->setScale (instance.plugin, 2.0));
        std::uint32_t scaledWidth = 0, scaledHeight = 0;
        ASSERT_TRUE (instance.gui->getSize (instance.plugin, &scaledWidth, &scaledHeight));
        EXPECT_EQ (scaledWidth, 2 * width);
        EXPECT_EQ (scaledHeight, 2 * height);
        ASSERT_TRUE (instance.gui->setScale (instance.plugin, 1.0));
        EXPECT_FALSE (instance.gui->setScale (instance.plugin, 0.0));

        clap::Window window {};
        window.api = "x11";
        window.x11 = parent;
        ASSERT_TRUE (instance.gui->setParent (instance.plugin, &window));
        ASSERT_TRUE (instance.gui->show (instance.plugin));
        host.runMainLoop (instance.plugin, 1500);
        EXPECT_GT (host.fdCallbacks + host.timerCallbacks, 0);

        XSync (x.display, False);
        const auto children = childrenOf (x.display, parent);
        ASSERT_EQ (children.size(), 1u) << "the editor is not embedded";
        XWindowAttributes attributes {};
        ASSERT_NE (XGetWindowAttributes (x.display, children[0], &attributes), 0);
        EXPECT_EQ (attributes.map_state, IsViewable);
        EXPECT_EQ ((std::uint32_t) attributes.width, width);
        EXPECT_EQ ((std::uint32_t) attributes.height, height);

        const auto before = pixelsOf (x.display, children[0], attributes.width, attributes.height);
        ASSERT_FALSE (before.empty());
        EventList change;
        change.add (paramEvent (0, idOf (instance, "LFO Rate"), 1.0));
        instance.flush (change);
        XSync (x.display, False);
        EXPECT_EQ (pixelsOf (x.display, children[0], attributes.width, attributes.height), before)
            << "the editor drew without the host's loop";

        host.runMainLoop (instance.plugin, 1500);
        XSync (x.display, False);
        EXPECT_NE (pixelsOf (x.display, children[0], attributes.width, attributes.height), before)
            << "the editor did not follow the change";

        // The host resizes the resizable editor; the embedded window follows.
        ASSERT_TRUE (instance.gui->canResize (instance.plugin));
        ASSERT_TRUE (instance.gui->setSize (instance.plugin, width + 150, height + 120));
        host.runMainLoop (instance.plugin, 600);
        XSync (x.display, False);
        ASSERT_NE (XGetWindowAttributes (x.display, children[0], &attributes), 0);
        EXPECT_EQ ((std::uint32_t) attributes.width, width + 150);
        EXPECT_EQ ((std::uint32_t) attributes.height, height + 120);
        std::uint32_t newWidth = 0, newHeight = 0;
        ASSERT_TRUE (instance.gui->getSize (instance.plugin, &newWidth, &newHeight));
        EXPECT_EQ (newWidth, width + 150);
        EXPECT_EQ (newHeight, height + 120);
        EXPECT_TRUE (host.resizeRequests.empty()) << "the host's own resize came back as a request";

        // A click on a switch of the editor is a change of the plug-in's own: the host is asked
        // to flush, and the flush brings the switch's gesture and value. (The spot is the generic
        // editor's "LFO Sync" switch; an editor with nothing there changes nothing, and this
        // part then checks only that nothing was reported.)
        const auto valuesBefore = normalisedValues (instance);
        for (int type : { ButtonPress, ButtonRelease })
        {
            XEvent click {};
            click.xbutton.type = type;
            click.xbutton.display = x.display;
            click.xbutton.window = children[0];
            click.xbutton.root = DefaultRootWindow (x.display);
            click.xbutton.x = 140;
            click.xbutton.y = 100;
            click.xbutton.button = Button1;
            click.xbutton.state = type == ButtonRelease ? Button1Mask : 0;
            click.xbutton.same_screen = True;
            XSendEvent (x.display, children[0], True, type == ButtonPress ? ButtonPressMask : ButtonReleaseMask, &click);
            XSync (x.display, False);
            host.runMainLoop (instance.plugin, 400);
        }
        const auto valuesAfter = normalisedValues (instance);
        std::vector<clap::Id> clicked;
        for (std::uint32_t i = 0; i < instance.parameterCount(); ++i)
            if (valuesAfter[i] != valuesBefore[i])
                clicked.push_back (instance.info (i).id);
        if (clicked.empty())
            std::cout << "[   NOTE   ] the click met no control of this editor\n";

        EXPECT_EQ (host.flushRequests > 0, ! clicked.empty());
        OutputList fromEditor;
        instance.flush (EventList(), &fromEditor);
        std::vector<clap::Id> reported;
        for (const auto& change : fromEditor.values)
        {
            reported.push_back (change.id);
            EXPECT_EQ (change.value, instance.value (change.id));
        }
        EXPECT_EQ (reported, clicked);
        std::vector<std::pair<std::uint16_t, clap::Id>> gestures;
        for (auto id : clicked)
        {
            gestures.emplace_back (clap::eventParamGestureBegin, id);
            gestures.emplace_back (clap::eventParamGestureEnd, id);
        }
        EXPECT_EQ (fromEditor.gestures, gestures);

        EXPECT_TRUE (instance.gui->hide (instance.plugin));
        instance.gui->destroy (instance.plugin);
        host.runMainLoop (instance.plugin, 300);
        XSync (x.display, False);
        EXPECT_TRUE (childrenOf (x.display, parent).empty()) << "the editor window stayed";
    }

    EXPECT_TRUE (host.fds.empty()) << "descriptors left registered";
    EXPECT_TRUE (host.timers.empty()) << "timer left registered";
    XDestroyWindow (x.display, parent);
}

// Each instance may come with a host structure of its own: the framework's descriptors are
// registered with one of them at a time, move on when that instance goes, and are all handed
// back when the last one goes.
TEST (ClapProcess, MessageLoopMovesBetweenTheHostsOfSeveralInstances)
{
    TestHost firstHost, secondHost;
    auto first = std::make_unique<Instance> (firstHost);
    ASSERT_TRUE (*first);
    {
        Instance second (secondHost);
        ASSERT_TRUE (second);
        EXPECT_FALSE (firstHost.fds.empty());
        EXPECT_TRUE (secondHost.fds.empty()) << "descriptors registered twice";
        EXPECT_EQ (firstHost.timers.size(), 1u);
        EXPECT_EQ (secondHost.timers.size(), 1u);

        first.reset();
        EXPECT_TRUE (firstHost.fds.empty()) << "descriptors left with a gone instance's host";
        EXPECT_TRUE (firstHost.timers.empty());
        EXPECT_FALSE (secondHost.fds.empty()) << "descriptors did not move to the remaining host";

        // The remaining instance still plays.
        ASSERT_TRUE (second.activate());
        EventList on;
        on.add (noteEvent (clap::eventNoteOn, 0, 60));
        second.process (512, on);
        EXPECT_GT (second.render (8).peak, 0.01f);
    }
    EXPECT_TRUE (secondHost.fds.empty());
    EXPECT_TRUE (secondHost.timers.empty());

    // A host with timers alone drives the loop on its ticks; the descriptors go to a later
    // instance's host that takes them.
    TestHost timersOnly;
    timersOnly.offersDescriptors = false;
    Instance ticking (timersOnly);
    ASSERT_TRUE (ticking);
    EXPECT_EQ (timersOnly.timers.size(), 1u);
    Instance polling (firstHost);
    ASSERT_TRUE (polling);
    EXPECT_FALSE (firstHost.fds.empty()) << "descriptors stayed with a host that takes none";
}

// A host that offers no loop support still gets a working instrument: the framework then runs
// its messages on a thread of its own.
TEST (ClapProcess, PlaysInAHostWithoutLoopSupport)
{
    TestHost host;
    host.offersMessageLoop = false;
    Instance instance (host);
    ASSERT_TRUE (instance);
    ASSERT_TRUE (instance.activate());

    EventList on;
    on.add (noteEvent (clap::eventNoteOn, 0, 57, 0.9));
    instance.process (512, on);
    const auto held = instance.render (16);
    EXPECT_GT (held.peak, 0.01f);
    EXPECT_NEAR (velk::hosttest::estimatePitch (held.left, sampleRate), 110.0, 110.0 * 0.01);
}

int main (int argc, char** argv)
{
    ::testing::InitGoogleTest (&argc, argv);
    ::testing::AddGlobalTestEnvironment (new velk::hosttest::HostEnvironment());
    return RUN_ALL_TESTS();
}
