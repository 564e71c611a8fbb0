/*
 * Runs the standalone holder against mock sound cards and steps the audio by hand. A test builds a
 * holder on a property set, queues MIDI or changes a setting, and then delivers blocks through the
 * opened mock device, which takes them through the holder to the processor on the test's own
 * thread. Output peaks tell a sounding note from silence. Saving and restoring are tested by
 * letting one holder go and building another on the same or a prepared property set, so that set
 * has to outlive its holder.
 */
#include "standalone/KestrixStandalonePluginHolder.h"

#include "processor/ProcessorSettings.h"
#include "processor/VelkProcessor.h"
#include "tests/standalone/StandaloneTestSupport.h"
#include "tests/support/AllocationCounter.h"
#include "tests/support/BareAudioProcessor.h"
#include "tests/support/TemporaryDataRoot.h"

#include <gtest/gtest.h>

#include <vector>

// The plug-in holder on mock devices: the callback chain from the device to the processor,
// the keys it keeps in the properties file, and what the editor reaches through it.
namespace
{
using kestrix::KestrixStandalonePluginHolder;
using velk::test::MockDevice;
using velk::test::MockDeviceSpec;

VelkProcessor& velkOf (KestrixStandalonePluginHolder& holder)
{
    // Works just for a holder that runs a VelkProcessor: with another kind the cast gives null and
    // this dereferences it. The reference is good for as long as the holder keeps that processor.
    return *dynamic_cast<VelkProcessor*> (holder.processor.get());
}

juce::MidiMessageCollector& collectorOf (KestrixStandalonePluginHolder& holder)
{
    return holder.player.getMidiMessageCollector();
}

void playNote (KestrixStandalonePluginHolder& holder, int channel, int note)
{
    // The collector places a message in a block by its time stamp, in seconds on the
    // high-resolution clock, so the current time is needed here. The note reaches the processor
    // with a later delivery, and no note-off follows, so it stays held.
    collectorOf (holder).addMessageToQueue (juce::MidiMessage::noteOn (channel, note, (juce::uint8) 100)
                                                .withTimeStamp (juce::Time::getMillisecondCounterHiRes() * 0.001));
}

// Peak over `blocks` deliveries of `samples` each.
float deliverBlocks (MockDevice& device, int blocks, int samples)
{
    float peak = 0.0f;

    for (int b = 0; b < blocks; ++b)
    {
        // EXPECT and not ASSERT, because a fatal assertion cannot be used in a function that
        // returns a value.
        EXPECT_TRUE (device.deliver (samples));
        // The loudest block counts, so a note that starts softly or begins some blocks later is
        // still found.
        peak = std::max (peak, device.lastOutputPeak());
    }

    return peak;
}

// The background hiss stays far below this; a note lies far above.
constexpr float quiet = 0.001f;

// The members outlive the holders, which are locals of the test bodies; a holder still writes to
// the settings while it is being destroyed.
struct HolderTest : public ::testing::Test
{
    velk::test::TemporaryDataRoot root;
    juce::PropertySet settings;
};

//==============================================================================================
// Records what the enforcer passes on.
struct RecordingCallback : public juce::AudioIODeviceCallback
{
    // Keeps the channel addresses, not the samples. That is enough to check where a block starts,
    // and the addresses mean something just while the caller's buffers exist.
    struct Block
    {
        int numSamples;
        std::vector<const float*> inputs;
        std::vector<float*> outputs;
    };

    void audioDeviceIOCallbackWithContext (const float* const* in, int numIns, float* const* out, int numOuts,
                                           int numSamples, const juce::AudioIODeviceCallbackContext&) override
    {
        blocks.push_back ({ numSamples, { in, in + numIns }, { out, out + numOuts } });
    }

    void audioDeviceAboutToStart (juce::AudioIODevice*) override {}
    void audioDeviceStopped() override {}

    std::vector<Block> blocks;
};

TEST (CallbackMaxSizeEnforcer, CutsLongCallbacksIntoAnnouncedBlocksWithAdvancedChannelPointers)
{
    struct Case
    {
        int announced;
        int delivered;
        std::vector<int> expected;
    };

    // 1000 samples at 256 announced give three full blocks and a rest of 1000 - 768 = 232. An
    // exact multiple such as 512 leaves no empty block at the end, and a callback of 0 samples is
    // not passed on at all.
    const Case cases[] = {
        { 256, 1000, { 256, 256, 256, 232 } },
        { 256, 512, { 256, 256 } },
        { 256, 256, { 256 } },
        { 256, 100, { 100 } },
        { 1, 3, { 1, 1, 1 } },
        { 256, 0, {} },
    };

    for (const auto& c : cases)
    {
        MockDeviceSpec spec = velk::test::stereoCard();
        spec.inputs = { "In 1", "In 2" };
        MockDevice device ("Mock Audio", spec);
        // Mask 3 sets bits 0 and 1, so both channels are active each way. The announced size
        // becomes the device's buffer size.
        device.open (3, 3, 48000.0, c.announced);

        RecordingCallback inner;
        KestrixStandalonePluginHolder::CallbackMaxSizeEnforcer enforcer (inner);
        // Starting is how the enforcer learns the announced size from the device; without it there
        // would be no limit to cut by.
        device.start (&enforcer);
        ASSERT_EQ (enforcer.getMaximumSize(), c.announced);

        std::vector<float> in0 (1000), in1 (1000), out0 (1000), out1 (1000);
        const float* ins[] = { in0.data(), in1.data() };
        float* outs[] = { out0.data(), out1.data() };
        // Called directly and not through a delivery, so that the test owns the channel buffers
        // and knows their addresses.
        enforcer.audioDeviceIOCallbackWithContext (ins, 2, outs, 2, c.delivered, {});

        ASSERT_EQ (inner.blocks.size(), c.expected.size()) << c.announced << " / " << c.delivered;

        int position = 0;

        for (size_t b = 0; b < inner.blocks.size(); ++b)
        {
            const auto& block = inner.blocks[b];
            EXPECT_EQ (block.numSamples, c.expected[b]);
            ASSERT_EQ (block.inputs.size(), 2u);
            ASSERT_EQ (block.outputs.size(), 2u);
            EXPECT_EQ (block.inputs[0], in0.data() + position);
            EXPECT_EQ (block.inputs[1], in1.data() + position);
            EXPECT_EQ (block.outputs[0], out0.data() + position);
            EXPECT_EQ (block.outputs[1], out1.data() + position);
            // Each block must begin where the previous one ended: for 1000 samples the offsets are
            // 0, 256, 512 and 768.
            position += block.numSamples;
        }

        // The enforcer is declared after the device and so is destroyed before it. Without this
        // stop, the device's destructor would call an enforcer that is already gone.
        device.stop();
    }
}

//==============================================================================================
TEST_F (HolderTest, OpensTheDefaultDevicePreparesTheProcessorAndPlaysMidiWithoutAllocating)
{
    MockDeviceSpec card = velk::test::stereoCard();
    // A single rate that differs from the processor's start value of 44100, so that finding 48000
    // below shows the processor was really prepared for the device.
    card.rates = { 48000.0 };
    auto holder = velk::test::makeHolder (settings, { card, velk::test::stereoCard ("Mock Card B") });

    auto* device = holder->deviceManager.getCurrentAudioDevice();
    ASSERT_NE (device, nullptr);
    EXPECT_EQ (device->getName(), "Mock Card");
    EXPECT_EQ (holder->processor->wrapperType, juce::AudioProcessor::wrapperType_Standalone);
    EXPECT_EQ (holder->processor->getSampleRate(), 48000.0);
    EXPECT_EQ (holder->processor->getBlockSize(), 256);
    EXPECT_TRUE ((bool) holder->getMuteInputValue().getValue()) << "inputs start muted";
    EXPECT_FALSE (holder->getProcessorHasPotentialFeedbackLoop()) << "the instrument has no audio input";

    // The device belongs to the holder's device manager, so this reference must not be used after
    // the holder goes.
    auto& mock = *MockDevice::lastOpened;
    EXPECT_LT (deliverBlocks (mock, 8, 256), quiet) << "only the background hiss before a note";

    // A first note warms up every buffer on the way; the second one must cost nothing.
    playNote (*holder, 1, 60);
    EXPECT_GT (deliverBlocks (mock, 40, 1000), 0.01f) << "a note from the MIDI collector is heard";

    playNote (*holder, 1, 64);
    // Opened after the note is queued, so that the count covers the two deliveries and not the
    // queueing. The 1000 samples take the path that cuts blocks, the 256 fit the announced size as
    // they are.
    velk::test::AllocationScope scope;
    mock.deliver (1000);
    mock.deliver (256);
    EXPECT_EQ (scope.allocations(), 0u) << "the device callback chain allocates nothing";
}

TEST_F (HolderTest, FiltersMidiByTheChannelTheEditorChose)
{
    auto holder = velk::test::makeHolder (settings);
    auto* host = kestrix::StandaloneHost::find (*holder->processor);
    // Besides finding a host, this shows that the host the editor talks to is the holder itself.
    ASSERT_EQ (host, holder.get());

    host->setMidiChannel (2);
    EXPECT_EQ (host->getMidiChannel(), 2);

    auto& mock = *MockDevice::lastOpened;
    // The same 40 blocks of 256, or 10240 samples, are used for both channels. The second note
    // proves that this is long enough to hear one, so the silence here comes from the filter.
    playNote (*holder, 1, 60);
    EXPECT_LT (deliverBlocks (mock, 40, 256), quiet) << "a note on channel 1 is filtered out";

    playNote (*holder, 2, 60);
    EXPECT_GT (deliverBlocks (mock, 40, 256), 0.01f) << "a note on channel 2 plays";
}

TEST_F (HolderTest, MidiChannelEntrySanitisesAndSavesTheChannel)
{
    auto holder = velk::test::makeHolder (settings);
    auto* host = kestrix::StandaloneHost::find (*holder->processor);
    ASSERT_NE (host, nullptr);

    // Channels 1 to 16 are kept. Whatever lies outside, such as 0 and 17 just past the two ends,
    // becomes -1.
    const std::pair<int, int> cases[] = { { 5, 5 }, { 16, 16 }, { 1, 1 }, { 0, -1 }, { 17, -1 }, { -1, -1 } };

    for (const auto& [chosen, expected] : cases)
    {
        host->setMidiChannel (chosen);
        EXPECT_EQ (host->getMidiChannel(), expected) << chosen;
        EXPECT_EQ (velkOf (*holder).midiChannel.load(), expected) << chosen;

        // A store made anew for each case, so the value is read from the saved settings and not
        // from the holder.
        SettingsStore store;
        EXPECT_EQ (ProcessorSettings::load (store).midiChannel, expected) << "saved in the product settings: " << chosen;
    }
}

TEST_F (HolderTest, TheEditorFindsNoHostOutsideTheStandaloneProgram)
{
    VelkProcessor plugin;   // as a plug-in client or a test makes it
    EXPECT_EQ (kestrix::StandaloneHost::find (plugin), nullptr);

    {
        auto holder = velk::test::makeHolder (settings);
        EXPECT_EQ (kestrix::StandaloneHost::find (plugin), nullptr) << "a processor the holder does not run";
        EXPECT_NE (kestrix::StandaloneHost::find (*holder->processor), nullptr);
    }

    // The type stays in force for processors constructed afterwards, so it is put back to
    // undefined right after the orphan is made. Otherwise later processors would count as
    // standalone too. The orphan shows that the wrapper type alone is not enough to find a host.
    juce::AudioProcessor::setTypeOfNextNewPlugin (juce::AudioProcessor::wrapperType_Standalone);
    VelkProcessor orphan;
    juce::AudioProcessor::setTypeOfNextNewPlugin (juce::AudioProcessor::wrapperType_Undefined);
    EXPECT_EQ (kestrix::StandaloneHost::find (orphan), nullptr) << "no holder left";
}

//==============================================================================================
// A processor with a stereo input and output that passes its input through.
struct PassThroughProcessor : public velk::test::BareAudioProcessor
{
    PassThroughProcessor()
        : BareAudioProcessor (BusesProperties().withInput ("In", juce::AudioChannelSet::stereo())
                                               .withOutput ("Out", juce::AudioChannelSet::stereo()))
    {
    }
};

struct PassThroughHolder : public KestrixStandalonePluginHolder
{
    using KestrixStandalonePluginHolder::KestrixStandalonePluginHolder;

    void createPlugin() override
    {
        processor = std::make_unique<PassThroughProcessor>();
        // This override replaces the base version completely, so the flag has to be set here for a
        // processor with both an input and an output.
        processorHasPotentialFeedbackLoop = true;
    }
};

TEST_F (HolderTest, MutedInputsReachTheProcessorAsSilence)
{
    PassThroughHolder holder (&settings, false, {}, nullptr, {}, false, velk::test::mockType ({ velk::test::stereoCard() }));
    // A virtual call made while the base class is being constructed cannot reach the override
    // above. The processor is therefore swapped once the holder is complete, and playing is
    // started again with the new one.
    holder.deletePlugin();
    holder.createPlugin();
    holder.startPlaying();

    MockDeviceSpec spec = velk::test::stereoCard ("Duplex");
    spec.inputs = { "In 1", "In 2" };
    MockDevice device ("Mock Audio", spec);
    device.open (3, 3, 48000.0, 256);
    // The holder is itself a device callback, so it can be attached to this card with inputs; the
    // card it was built with has none. The device is declared later and goes first, while the
    // holder can still be told to stop.
    device.start (&holder);

    // With a processor that passes its input on, the output peak is either the 0.5 put in or
    // exactly 0, so it shows directly whether the mute was applied.
    ASSERT_TRUE (device.deliver (256, 0.5f));
    EXPECT_EQ (device.lastOutputPeak(), 0.0f) << "muted at first";

    holder.getMuteInputValue() = false;
    velk::test::pumpMessages();   // the value tells its listeners asynchronously
    ASSERT_TRUE (device.deliver (256, 0.5f));
    EXPECT_FLOAT_EQ (device.lastOutputPeak(), 0.5f) << "unmuted: the input passes";

    holder.getMuteInputValue() = true;
    velk::test::pumpMessages();
    ASSERT_TRUE (device.deliver (256, 0.5f));
    EXPECT_EQ (device.lastOutputPeak(), 0.0f);

    device.stop();
}

//==============================================================================================
TEST_F (HolderTest, DestructionWritesTheDeviceSetupAndMuteFlagButNotTheState)
{
    {
        auto holder = velk::test::makeHolder (settings, { velk::test::stereoCard(), velk::test::stereoCard ("Mock Card B") });
        auto setup = holder->deviceManager.getAudioDeviceSetup();
        // The second card and 128 samples both differ from what a first start picks, the first
        // card and 256, so the saved values cannot be mistaken for defaults.
        setup.outputDeviceName = "Mock Card B";
        setup.bufferSize = 128;
        // The second argument marks the setup as the user's choice. The device manager gives out
        // XML just for a setup chosen that way, so without it there would be nothing to save.
        ASSERT_TRUE (holder->deviceManager.setAudioDeviceSetup (setup, true).isEmpty());
        holder->getMuteInputValue() = false;

        EXPECT_FALSE (settings.containsKey ("audioSetup")) << "nothing is written before the holder goes";
    }

    const auto xml = settings.getXmlValue ("audioSetup");
    ASSERT_NE (xml, nullptr);
    EXPECT_TRUE (xml->hasTagName ("DEVICESETUP"));
    EXPECT_EQ (xml->getStringAttribute ("audioOutputDeviceName"), "Mock Card B");
    EXPECT_EQ (xml->getIntAttribute ("audioDeviceBufferSize"), 128);
    // The property set stores a false flag as the text 0.
    EXPECT_EQ (settings.getValue ("shouldMuteInput"), "0");
    EXPECT_FALSE (settings.containsKey ("filterState")) << "the window and the quit request save the state";

    // The next start opens what was saved.
    auto holder = velk::test::makeHolder (settings, { velk::test::stereoCard(), velk::test::stereoCard ("Mock Card B") });
    ASSERT_NE (holder->deviceManager.getCurrentAudioDevice(), nullptr);
    EXPECT_EQ (holder->deviceManager.getCurrentAudioDevice()->getName(), "Mock Card B");
    EXPECT_EQ (holder->deviceManager.getCurrentAudioDevice()->getCurrentBufferSizeSamples(), 128);
    EXPECT_FALSE ((bool) holder->getMuteInputValue().getValue());
}

TEST_F (HolderTest, AnUnusableAudioSetupFallsBackToTheDefaultDevice)
{
    // The first entry is the control: a good setup really selects the second card. The others have
    // a wrong root tag, a device that does not exist, text that is not XML, and nothing, and must
    // all end at the first card.
    const std::pair<const char*, const char*> cases[] = {
        { "<DEVICESETUP deviceType=\"Mock Audio\" audioOutputDeviceName=\"Mock Card B\"/>", "Mock Card B" },
        { "<OTHERSETUP deviceType=\"Mock Audio\" audioOutputDeviceName=\"Mock Card B\"/>", "Mock Card" },
        { "<DEVICESETUP deviceType=\"Mock Audio\" audioOutputDeviceName=\"Gone\"/>", "Mock Card" },
        { "not xml at all", "Mock Card" },
        { "", "Mock Card" },
    };

    for (const auto& [saved, expected] : cases)
    {
        // A new set for each case, because the holder writes its own setup back when it goes and
        // would change the next case. Declared before the holder, it also outlives it.
        juce::PropertySet props;
        props.setValue ("audioSetup", juce::String (saved));
        auto holder = velk::test::makeHolder (props, { velk::test::stereoCard(), velk::test::stereoCard ("Mock Card B") });

        auto* device = holder->deviceManager.getCurrentAudioDevice();
        ASSERT_NE (device, nullptr) << saved;
        EXPECT_EQ (device->getName(), expected) << saved;
        // Having a device is not enough: playing means that the holder's callback chain is
        // attached to it.
        EXPECT_TRUE (device->isPlaying()) << saved;
    }
}

TEST_F (HolderTest, FilterStateRestoresTheSoundAndBadTextIsIgnored)
{
    juce::String savedState;
    {
        auto holder = velk::test::makeHolder (settings);
        velkOf (*holder).parameter (velk::param::VcfFrequency)->setValueNotifyingHost (0.125f);
        holder->savePluginState();
        savedState = settings.getValue ("filterState");
    }
    ASSERT_TRUE (savedState.containsChar ('.')) << "the framework's length-prefixed base-64 form";

    // Asks a processor that no holder has touched, so the expected default follows the product if
    // it changes.
    const float defaultCutoff = [&] {
        VelkProcessor fresh;
        return fresh.parameter (velk::param::VcfFrequency)->getValue();
    }();
    // If the default were 0.125 as well, a state that was ignored could not be told from one that
    // was restored.
    ASSERT_NE (defaultCutoff, 0.125f);

    // The text is a byte count, a dot and the data. One bad entry has no dot, and one announces
    // zero bytes; neither may change the sound.
    const std::pair<juce::String, float> cases[] = {
        { savedState, 0.125f },
        { "garbage", defaultCutoff },
        { "0.", defaultCutoff },
        { {}, defaultCutoff },
    };

    for (const auto& [text, expected] : cases)
    {
        juce::PropertySet props;
        props.setValue ("filterState", text);
        auto holder = velk::test::makeHolder (props);
        EXPECT_FLOAT_EQ (velkOf (*holder).parameter (velk::param::VcfFrequency)->getValue(), expected) << text;
    }
}

TEST_F (HolderTest, NoSoundCardIsHarmless)
{
    {
        // The device type is there but its list is empty, so the device manager finds nothing to
        // open.
        auto holder = velk::test::makeHolder (settings, {});
        EXPECT_EQ (holder->deviceManager.getCurrentAudioDevice(), nullptr);
        EXPECT_EQ (holder->processor->getSampleRate(), 44100.0) << "never prepared: the start values stand";
        EXPECT_EQ (holder->processor->getBlockSize(), 512);

        // The editor's entry still works.
        holder->setMidiChannel (3);
        EXPECT_EQ (holder->getMidiChannel(), 3);
        holder->savePluginState();
    }

    EXPECT_TRUE (settings.containsKey ("filterState"));
    // getValue gives empty text for a missing key too, so this holds whether the key is absent or
    // was written empty.
    EXPECT_TRUE (settings.getValue ("audioSetup").isEmpty());
}

TEST_F (HolderTest, StateFilesSaveLoadAndReportFailure)
{
    auto holder = velk::test::makeHolder (settings);
    auto& velk = velkOf (*holder);
    const auto file = root.folder().getChildFile ("state.bin");

    velk.parameter (velk::param::VcfFrequency)->setValueNotifyingHost (0.25f);
    juce::MemoryBlock state;
    velk.getStateInformation (state);
    ASSERT_TRUE (KestrixStandalonePluginHolder::writeStateFile (file, state));

    // Moved away from the saved 0.25, so that the successful load below has something to undo and
    // the failed one something to leave alone.
    velk.parameter (velk::param::VcfFrequency)->setValueNotifyingHost (0.75f);
    EXPECT_FALSE (holder->loadStateFile (root.folder().getChildFile ("missing.bin")));
    EXPECT_FLOAT_EQ (velk.parameter (velk::param::VcfFrequency)->getValue(), 0.75f) << "a failed load changes nothing";

    EXPECT_TRUE (holder->loadStateFile (file));
    EXPECT_FLOAT_EQ (velk.parameter (velk::param::VcfFrequency)->getValue(), 0.25f);

    EXPECT_FALSE (KestrixStandalonePluginHolder::writeStateFile (root.folder(), state)) << "a folder is no file";

    // The dot is optional in the suffix and appears once in the pattern; an empty suffix gives an
    // empty pattern instead of a bare star and dot.
    const std::pair<const char*, juce::String> patterns[] = { { "", "" }, { ".cvp", "*.cvp" }, { "cvp", "*.cvp" } };

    for (const auto& [suffix, pattern] : patterns)
        EXPECT_EQ (KestrixStandalonePluginHolder::getFilePatterns (suffix), pattern);

    // A state file has been written and loaded by now and the documents folder still comes back,
    // so those two calls do not record the last file.
    EXPECT_EQ (holder->getLastFile(), juce::File::getSpecialLocation (juce::File::userDocumentsDirectory));
    settings.setValue ("lastStateFile", file.getFullPathName());
    EXPECT_EQ (holder->getLastFile(), file);
    // A path that is not absolute cannot be placed reliably, so the documents folder is given as
    // if nothing were saved.
    settings.setValue ("lastStateFile", "relative/path");
    EXPECT_EQ (holder->getLastFile(), juce::File::getSpecialLocation (juce::File::userDocumentsDirectory));
}
} // namespace
