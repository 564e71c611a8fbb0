/*
 * Tests how user settings are read, limited, saved and applied to MIDI and bus layouts. Settings
 * load through a store from two XML files, one for the product and one for the maker, and a save
 * writes only the product file. Tests that touch these files create a temporary data root before
 * the store, so they work on their own folder. The channel filter and the layout check are called
 * directly with their input and need no store.
 */
#include "processor/ProcessorSettings.h"

#include "tests/support/AllocationCounter.h"
#include "tests/support/TemporaryDataRoot.h"

#include <gtest/gtest.h>

#include <vector>

namespace
{
// ASSERT leaves only this helper, not the calling test, so after a failed write the caller carries
// on and its own checks fail as well.
void writeProductFile (SettingsStore& store, const juce::String& attributes)
{
    ASSERT_TRUE (store.getProductSettingsFile().replaceWithText ("<VELK_GLOBAL_SETTINGS " + attributes + "/>"));
}

juce::MidiMessage controller (int channel, int number, int value)
{
    return juce::MidiMessage::controllerEvent (channel, number, value);
}

struct Event
{
    std::vector<juce::uint8> bytes;
    int position;

    bool operator== (const Event& other) const { return bytes == other.bytes && position == other.position; }
};

// Copies the bytes out, because the iterated events point into the buffer and would not survive a
// change to it. Byte and position lists can then be compared whole.
std::vector<Event> eventsOf (const juce::MidiBuffer& midi)
{
    std::vector<Event> events;

    for (const auto event : midi)
        events.push_back ({ std::vector<juce::uint8> (event.data, event.data + event.numBytes), event.samplePosition });

    return events;
}

// A note message whose note byte is out of range cannot be made through juce::MidiMessage.
void addRaw (juce::MidiBuffer& midi, std::initializer_list<juce::uint8> bytes, int position)
{
    std::vector<juce::uint8> data (bytes);
    midi.addEvent (data.data(), (int) data.size(), position);
}
} // namespace

TEST (ProcessorSettings, ReadsEveryKeyWithClampsAndDefaults)
{
    velk::test::TemporaryDataRoot root;

    struct Case
    {
        const char* label;
        const char* attributes;
        double windowSize;
        int midiChannel;
        float brightness;
        float contrast;
        bool softClip;
    };

    // Window size is held to 0.5 to 2.0 and brightness and contrast to -0.5 to 0.5, so 3.5 becomes
    // 2.0 and -0.51 becomes -0.5. Infinity is not clamped to the nearest limit but gives the
    // default. Text that is no number reads as 0, which for the window size then rises to 0.5. A
    // channel outside 1 to 16 becomes -1.
    const Case cases[] = {
        { "nothing stored", "", 1.0, -1, 0.0f, 0.0f, false },
        { "in range", "WindowSize=\"1.5\" MIDIchannel=\"16\" Brightness=\"-0.2\" Contrast=\"0.3\" SoftClip=\"1\"",
          1.5, 16, -0.2f, 0.3f, true },
        { "above range", "WindowSize=\"3.5\" Brightness=\"7\" Contrast=\"0.6\"", 2.0, -1, 0.5f, 0.5f, false },
        { "below range", "WindowSize=\"0.1\" Brightness=\"-1\" Contrast=\"-0.51\"", 0.5, -1, -0.5f, -0.5f, false },
        { "not finite takes the default", "WindowSize=\"nan\" Brightness=\"inf\" Contrast=\"-inf\"", 1.0, -1, 0.0f, 0.0f, false },
        { "text reads as 0, then clamps", "WindowSize=\"big\" MIDIchannel=\"abc\"", 0.5, -1, 0.0f, 0.0f, false },
        { "channel 0 means all", "MIDIchannel=\"0\"", 1.0, -1, 0.0f, 0.0f, false },
        { "channel 17 means all", "MIDIchannel=\"17\"", 1.0, -1, 0.0f, 0.0f, false },
        { "channel -7 means all", "MIDIchannel=\"-7\"", 1.0, -1, 0.0f, 0.0f, false },
        { "channel 1", "MIDIchannel=\"1\"", 1.0, 1, 0.0f, 0.0f, false },
        { "SoftClip as a word", "SoftClip=\"true\"", 1.0, -1, 0.0f, 0.0f, true },
        { "SoftClip 0", "SoftClip=\"0\"", 1.0, -1, 0.0f, 0.0f, false },
    };

    for (const auto& c : cases)
    {
        SettingsStore store;
        writeProductFile (store, c.attributes);
        const auto s = ProcessorSettings::load (store);

        EXPECT_DOUBLE_EQ (s.windowSize, c.windowSize) << c.label;
        EXPECT_EQ (s.midiChannel, c.midiChannel) << c.label;
        EXPECT_FLOAT_EQ (s.brightness, c.brightness) << c.label;
        EXPECT_FLOAT_EQ (s.contrast, c.contrast) << c.label;
        EXPECT_EQ (s.softClip, c.softClip) << c.label;
        // Rendering depends on the values after clamping and defaulting, so the infinite
        // brightness and contrast, which end as 0, must not ask for it.
        EXPECT_EQ (s.needsSkinRendering(), c.brightness != 0.0f || c.contrast != 0.0f) << c.label;
    }
}

TEST (ProcessorSettings, ReadsTheRemainingKeysAndTheMakerFile)
{
    velk::test::TemporaryDataRoot root;
    SettingsStore store;

    // No settings file has been written yet, so these are the defaults. Background noise starts at
    // 1, not 0.
    auto s = ProcessorSettings::load (store);
    EXPECT_EQ (s.gainBoost, 0);
    EXPECT_EQ (s.backgroundNoise, 1);
    EXPECT_FALSE (s.lfoTriggerMomentary);
    EXPECT_FALSE (s.velocityToVcfEnvelope);
    EXPECT_FALSE (s.leftHandedMouse);
    EXPECT_FALSE (s.accelerateGui);

    writeProductFile (store, "GainBoost=\"2\" BackgroundNoise=\"6\" LfoTriggerMomentary=\"1\" VelocityToVCFEnvelope=\"1\"");
    ASSERT_TRUE (store.getMakerSettingsFile().replaceWithText ("<CORVESSA_GLOBAL_SETTINGS CV-LHMouse=\"1\" CV-AccelerateGUI=\"1\"/>"));

    s = ProcessorSettings::load (store);  // the same store: the files are re-read
    EXPECT_EQ (s.gainBoost, 2);
    EXPECT_EQ (s.backgroundNoise, 6);
    EXPECT_TRUE (s.lfoTriggerMomentary);
    EXPECT_TRUE (s.velocityToVcfEnvelope);
    EXPECT_TRUE (s.leftHandedMouse);
    EXPECT_TRUE (s.accelerateGui);
}

TEST (ProcessorSettings, SaveWritesTheNineProductKeysAndKeepsOthers)
{
    velk::test::TemporaryDataRoot root;
    SettingsStore store;
    // The flag is stored as a word on purpose: it must be read as true and come back from the save
    // as "1". The other key is unknown to these settings and must be kept.
    writeProductFile (store, "SoftClip=\"true\" OtherInstanceKey=\"5\"");

    auto s = ProcessorSettings::load (store);
    EXPECT_TRUE (s.softClip);

    // Another instance writes meanwhile; its key must survive this save.
    {
        // This write comes after the first store has loaded the file. A save from that store's
        // older copy would lose the new key, so saving has to take in the current file content
        // first.
        SettingsStore other;
        other.loadProductSettings();
        other.setProductInt ("LaterKey", 8);
        ASSERT_TRUE (other.saveProductSettings());
    }

    // These members can be set to anything, so the limits must hold on saving too: 3.5 is written
    // as 2.0, channel 42 as -1 and the NaN brightness as 0.
    s.windowSize = 3.5;
    s.midiChannel = 42;
    s.brightness = std::numeric_limits<float>::quiet_NaN();
    s.contrast = 0.25f;
    // Belongs to the maker file, which a save must not write; the check further down looks for its
    // key there.
    s.leftHandedMouse = true;
    ASSERT_TRUE (s.save (store));

    auto written = juce::parseXML (store.getProductSettingsFile());
    ASSERT_NE (written, nullptr);
    EXPECT_EQ (written->getStringAttribute ("SoftClip"), "1");
    EXPECT_EQ (written->getStringAttribute ("WindowSize"), "2.0");
    EXPECT_EQ (written->getStringAttribute ("MIDIchannel"), "-1");
    EXPECT_EQ (written->getStringAttribute ("GainBoost"), "0");
    EXPECT_EQ (written->getStringAttribute ("BackgroundNoise"), "1");
    EXPECT_EQ (written->getStringAttribute ("LfoTriggerMomentary"), "0");
    EXPECT_EQ (written->getStringAttribute ("VelocityToVCFEnvelope"), "0");
    // The fallback of 9.0 tells a stored 0 from an absent attribute, which would otherwise read
    // the same.
    EXPECT_DOUBLE_EQ (written->getDoubleAttribute ("Brightness", 9.0), 0.0);
    EXPECT_DOUBLE_EQ (written->getDoubleAttribute ("Contrast"), 0.25);
    EXPECT_EQ (written->getIntAttribute ("OtherInstanceKey"), 5);
    EXPECT_EQ (written->getIntAttribute ("LaterKey"), 8);
    // Nine product keys plus the two foreign ones. A new product key changes this total.
    EXPECT_EQ (written->getNumAttributes(), 11);

    EXPECT_FALSE (store.getMakerSettingsFile().loadFileAsString().contains ("CV-LHMouse")) << "maker keys are not written";

    const auto reread = ProcessorSettings::load (store);
    EXPECT_DOUBLE_EQ (reread.windowSize, 2.0);
    EXPECT_FLOAT_EQ (reread.contrast, 0.25f);
}

TEST (ProcessorSettings, FailedSaveReportsFalse)
{
    velk::test::TemporaryDataRoot root;
    SettingsStore store;
    const auto file = store.getProductSettingsFile();
    // Creating a file also makes its parent folders, so the settings path itself becomes a folder
    // that cannot be replaced by a file.
    ASSERT_TRUE (file.getChildFile ("blocker").create());  // a folder where the file should be

    ProcessorSettings s;
    EXPECT_FALSE (s.save (store));
}

TEST (ProcessorSettings, ChannelFilter)
{
    // The events are numbered 0 to 7 in the order added, and the cases below refer to them by that
    // number. The status bytes 0x92 and 0x82 are note on and note off for channel 3, as the low
    // half counts channels from 0.
    juce::MidiBuffer incoming;
    incoming.addEvent (juce::MidiMessage::noteOn (3, 60, (juce::uint8) 100), 0);
    incoming.addEvent (juce::MidiMessage::noteOn (4, 61, (juce::uint8) 100), 1);
    incoming.addEvent (controller (1, 7, 90), 2);
    incoming.addEvent (juce::MidiMessage::midiClock(), 3);
    incoming.addEvent (controller (3, 1, 64), 5);
    addRaw (incoming, { 0x92, 200, 100 }, 6);  // note byte above 127
    addRaw (incoming, { 0x82, 200, 0 }, 6);
    incoming.addEvent (juce::MidiMessage::noteOff (3, 60), 9);

    const auto all = eventsOf (incoming);
    auto keep = [&all] (std::initializer_list<size_t> indexes)
    {
        std::vector<Event> kept;
        for (auto i : indexes)
            kept.push_back (all[i]);
        return kept;
    };

    struct Case
    {
        const char* label;
        int channel;
        std::vector<Event> expected;
    };

    // The clock, number 3, has no channel: it passes when all channels do and is dropped once one
    // is chosen. The raw notes, 5 and 6, are dropped in every case because 200 is not a valid
    // note.
    const Case cases[] = {
        { "channel 3 (the raw notes are on 3 too, their note byte drops them)", 3, keep ({ 0, 4, 7 }) },
        { "channel 4", 4, keep ({ 1 }) },
        { "all channels", -1, keep ({ 0, 1, 2, 3, 4, 7 }) },
        { "0 is not a channel: all pass", 0, keep ({ 0, 1, 2, 3, 4, 7 }) },
        { "17 is not a channel: all pass", 17, keep ({ 0, 1, 2, 3, 4, 7 }) },
        { "channel 16: nothing matches", 16, {} },
    };

    // One scratch buffer serves all cases, so events left in it by one call must not turn up in
    // the next.
    juce::MidiBuffer scratch;
    scratch.ensureSize (4096);

    for (const auto& c : cases)
    {
        // The filter changes the buffer in place, so each case starts from a fresh copy.
        auto midi = incoming;
        ProcessorSettings::applyChannelFilter (midi, c.channel, scratch);
        EXPECT_EQ (eventsOf (midi), c.expected) << c.label;
    }
}

TEST (ProcessorSettings, ChannelFilterAllocatesNothing)
{
    // Both buffers get their room before counting starts. The 200 short notes fit well within it,
    // so any growth seen later comes from the filter itself.
    juce::MidiBuffer scratch;
    scratch.ensureSize (8192);

    juce::MidiBuffer midi;
    midi.ensureSize (8192);

    // Repeating with the same two buffers shows whether a call leaves either of them without its
    // reserved room, which a single round could miss.
    for (int round = 0; round < 3; ++round)
    {
        midi.clear();
        for (int i = 0; i < 200; ++i)
            midi.addEvent (juce::MidiMessage::noteOn (1 + i % 16, 60, (juce::uint8) 100), i);

        // Created after the buffer is filled, so that only the two filter calls are counted.
        velk::test::AllocationScope scope;
        ProcessorSettings::applyChannelFilter (midi, 5, scratch);
        ProcessorSettings::applyChannelFilter (midi, -1, scratch);
        EXPECT_EQ (scope.allocations(), 0u);
        // Channel 5 is hit when i % 16 is 4, that is at 4, 20 and so on up to 196, which makes 13
        // notes. The second call lets all channels through and must keep the same 13.
        EXPECT_EQ (midi.getNumEvents(), 13);
    }
}

TEST (ProcessorSettings, OutputLayouts)
{
    using Set = juce::AudioChannelSet;

    struct Case
    {
        const char* label;
        std::vector<Set> inputs;
        std::vector<Set> outputs;
        bool accepted;
    };

    // Accepted are mono or stereo out with no active input. A disabled input bus counts as no
    // input, but a disabled output does not count as an output.
    const Case cases[] = {
        { "stereo out, no input bus", {}, { Set::stereo() }, true },
        { "mono out, no input bus", {}, { Set::mono() }, true },
        { "stereo out, disabled input", { Set::disabled() }, { Set::stereo() }, true },
        { "stereo input", { Set::stereo() }, { Set::stereo() }, false },
        { "mono input", { Set::mono() }, { Set::mono() }, false },
        { "three outputs", {}, { Set::createLCR() }, false },
        { "no output", {}, { Set::disabled() }, false },
        { "no output bus", {}, {}, false },
    };

    for (const auto& c : cases)
    {
        // Starts without buses, so an empty list in a case really means that no bus exists, as
        // opposed to one that is present but disabled.
        juce::AudioProcessor::BusesLayout layout;
        layout.inputBuses.addArray (c.inputs.data(), (int) c.inputs.size());
        layout.outputBuses.addArray (c.outputs.data(), (int) c.outputs.size());
        EXPECT_EQ (ProcessorSettings::isBusesLayoutSupported (layout), c.accepted) << c.label;
    }
}
