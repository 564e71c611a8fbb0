/*
 * Loads the built VST2 library through its entry point and checks its answers, pin descriptions,
 * host calls and sound. The main function registers a global environment that sets the data root
 * before the first fixture loads the library. The fixture opens a fresh instance for each test and
 * clears the process-wide call counters, so counts belong to the test that reads them. Tests that
 * render resume the plug-in first, feed it notes with renderedPeak() or process(), and compare the
 * peak with one threshold. The last test does this on a second thread while the main thread moves
 * parameters.
 */
#include "tests/vst2/Vst2Library.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

// The built VST2 library as a host sees it that knows only the published VST2 interface: the
// answers it gives, the pins and speakers it describes, the host calls it makes, and a host's
// audio thread that suspends and resumes it between blocks.
using namespace velk::vst2test;

namespace
{
// Every plug-in instance reads and writes the maker folder: the process points it at a
// temporary root first, whose maker settings keep the notification download off.
class DataRootEnvironment final : public ::testing::Environment
{
public:
    void SetUp() override
    {
        // mkdtemp replaces the X characters in place, so this has to be a writable array;
        // afterwards it holds the path of the folder that was made.
        char pattern[] = "/tmp/velk-vst2-root-XXXXXX";
        ASSERT_NE (::mkdtemp (pattern), nullptr);
        root = pattern;
        ::setenv ("VELK_DATA_ROOT", pattern, 1);
        // The settings must be on disk before the first instance loads; GoogleTest runs this SetUp
        // before it constructs a fixture.
        std::filesystem::create_directories (root / "Corvessa/Settings");
        std::ofstream (root / "Corvessa/Settings/Corvessa.cvs", std::ios::binary)
            << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n\r\n"
               "<CORVESSA_GLOBAL_SETTINGS CV-NewsFeed=\"http://127.0.0.1:9/\" CV-pn1=\"0\"/>\r\n";
    }

    void TearDown() override
    {
        std::error_code ignored;
        // With the error code passed in, a root that cannot be removed is reported there instead
        // of thrown, so clean-up does not fail the run.
        std::filesystem::remove_all (root, ignored);
    }

private:
    std::filesystem::path root;
};

// The events go into the first block only, so the later ones show whether a held note keeps
// sounding. The result is the highest peak of both channels over the whole stretch; 8 blocks of
// 512 samples at 48 kHz cover about 85 ms.
float renderedPeak (const Vst2Library& vst, int blocks, const std::vector<VstMidiEvent>& firstEvents = {})
{
    std::vector<float> left, right;
    float peak = 0.0f;
    for (int block = 0; block < blocks; ++block)
    {
        vst.process (left, right, block == 0 ? firstEvents : std::vector<VstMidiEvent> {});
        peak = std::max ({ peak, peakOf (left), peakOf (right) });
    }
    return peak;
}

// About 60 dB below full scale. peakOf() turns NaN and infinity into a huge value, so broken
// output counts as audible and cannot pass as silence.
constexpr float audible = 1.0e-3f;

class Vst2Host : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The member below is constructed before SetUp runs, so this drops the host calls made
        // while the plug-in opened. What a test counts starts here.
        hostCalls().clear();
        // A fatal failure in SetUp skips the test body, which would otherwise dispatch through a
        // null effect.
        ASSERT_TRUE (vst.loaded()) << vst.error();
    }

    Vst2Library vst { VELK_VST2_LIBRARY };
};
} // namespace

//==============================================================================================
TEST_F (Vst2Host, AnswersTheLaterOpcodesAtTheirPublishedNumbers)
{
    struct Case
    {
        VstInt32 opcode;
        VstIntPtr expected;
        const char* what;
    };
    // The opcodes are plain numbers so that the check rests on the values a host sends and not on
    // names. The vendor version holds one part per byte: 0x10100 is 0x01, 0x01, 0x00.
    const Case cases[] = {
        { 78, 16, "effGetNumMidiInputChannels: all sixteen channels" },
        { 79, 0, "effGetNumMidiOutputChannels: no MIDI out" },
        { 35, kPlugCategSynth, "effGetPlugCategory" },
        { 58, 2400, "effGetVstVersion" },
        { 49, 0x10100, "effGetVendorVersion: 1.1.0" },
        { 52, 0, "effGetTailSize: the instrument rings only while it plays" },
        { 57, 0, "effKeysRequired: the editor takes no keys" },
    };
    for (const auto& c : cases)
        EXPECT_EQ (vst.dispatch (c.opcode), c.expected) << c.what;

    EXPECT_EQ (vst.text (effGetEffectName), "VELK");
    EXPECT_EQ (vst.text (effGetProductString), "VELK");
    EXPECT_EQ (vst.text (effGetVendorString), "Corvessa");

    struct Feature
    {
        const char* name;
        VstIntPtr answer;
    };
    // The answers are 1 for yes, -1 for no and 0 for a name the plug-in does not know.
    const Feature features[] = {
        { "receiveVstEvents", 1 }, { "receiveVstMidiEvent", 1 }, { "bypass", 1 },
        { "sendVstMidiEvent", -1 }, { "no such feature", 0 },
    };
    for (const auto& feature : features)
        EXPECT_EQ (vst.canDo (feature.name), feature.answer) << feature.name;
}

TEST_F (Vst2Host, HostBypassSilencesTheInstrumentUntilReleased)
{
    vst.resume();
    // The note gets no note-off, because the check after the bypass depends on it still being
    // held.
    ASSERT_GT (renderedPeak (vst, 8, { midiEvent (0x90, 60, 110) }), audible);

    // Said to be supported above, so a host sends it instead of bypassing on its own.
    EXPECT_EQ (vst.dispatch (44, 0, 1), 1);
    // The peak is taken over all four blocks, so output has to be quiet from the first sample
    // after the call; a slow fade would fail.
    EXPECT_LT (renderedPeak (vst, 4), audible) << "the host's bypass was not taken";

    EXPECT_EQ (vst.dispatch (44, 0, 0), 1);
    // No new note is sent here, so the sound can only come from the key struck before the bypass.
    EXPECT_GT (renderedPeak (vst, 4), audible) << "the held note did not come back";
    vst.suspend();
}

TEST_F (Vst2Host, OutputIsOneStereoPairOfActivePinsWithLabelsThatFit)
{
    struct Pin
    {
        int index;
        VstInt32 flags;
        const char* label;
    };
    // Only the left pin carries the stereo flag, which marks the first pin of a pair.
    const Pin pins[] = {
        { 0, kVstPinIsActive | kVstPinIsStereo | kVstPinUseSpeaker, "VELK L" },
        { 1, kVstPinIsActive | kVstPinUseSpeaker, "VELK R" },
    };
    for (const auto& pin : pins)
    {
        // The structure in its published size, followed by bytes that must stay untouched.
        struct Guarded
        {
            VstPinProperties properties;
            unsigned char guard[64];
        } block;
        // The non-zero fill makes stray writes show, both in the reserved bytes and in the guard
        // behind the structure.
        std::memset (&block, 0xA5, sizeof (block));

        ASSERT_EQ (vst.dispatch (effGetOutputProperties, pin.index, 0, &block.properties), 1) << pin.index;
        EXPECT_EQ (block.properties.flags, pin.flags) << pin.index;
        EXPECT_EQ (block.properties.arrangementType, kSpeakerArrStereo) << pin.index;
        EXPECT_STREQ (block.properties.label, pin.label);
        // Checked before the comparison below, which reads up to a terminating zero: the fill
        // holds none, so an unterminated label would make it run on.
        ASSERT_NE (std::memchr (block.properties.shortLabel, 0, sizeof (block.properties.shortLabel)), nullptr)
            << "the short label runs past its " << sizeof (block.properties.shortLabel) << " bytes";
        EXPECT_STREQ (block.properties.shortLabel, pin.label);
        for (const unsigned char byte : block.properties.future)
            ASSERT_EQ (byte, 0xA5) << "written into the reserved bytes";
        for (const unsigned char byte : block.guard)
            ASSERT_EQ (byte, 0xA5) << "written past the structure";
    }

    VstPinProperties none {};
    EXPECT_EQ (vst.dispatch (effGetOutputProperties, 2, 0, &none), 0) << "a third output";
    EXPECT_EQ (vst.dispatch (effGetInputProperties, 0, 0, &none), 0) << "an instrument has no input";
}

TEST_F (Vst2Host, SpeakerArrangementIsStereoOutAndNoInput)
{
    VstSpeakerArrangement* input = nullptr;
    VstSpeakerArrangement* output = nullptr;
    // The host hands over the addresses of two pointers, the input's in the integer value and the
    // output's in ptr. The plug-in points them at its own arrangements, so nothing is freed here.
    ASSERT_EQ (vst.dispatch (effGetSpeakerArrangement, 0, (VstIntPtr) &input, &output), 1);
    ASSERT_NE (input, nullptr);
    ASSERT_NE (output, nullptr);

    EXPECT_EQ (input->numChannels, 0);
    EXPECT_EQ (output->type, kSpeakerArrStereo);
    ASSERT_EQ (output->numChannels, 2);
    EXPECT_EQ (output->speakers[0].type, kSpeakerL);
    EXPECT_EQ (output->speakers[1].type, kSpeakerR);
}

// The plug-in asks the host for the time, the process level and MIDI, and tells it of every
// parameter a state load moves; everything under the published numbers.
TEST_F (Vst2Host, CallsTheHostOnlyUnderPublishedNumbers)
{
    vst.resume();
    renderedPeak (vst, 4, { midiEvent (0x90, 64, 90) });

    void* chunk = nullptr;
    const auto size = vst.dispatch (effGetChunk, 0, 0, &chunk);
    ASSERT_GT (size, 0);
    ASSERT_NE (chunk, nullptr);
    // The chunk memory belongs to the plug-in, so the bytes are copied before further calls can
    // change or release it.
    std::vector<char> state ((const char*) chunk, (const char*) chunk + size);
    // Moves the parameter by at least 0.4 (0.3 becomes 0.9, 0.5 becomes 0.1), so that restoring
    // the state has a change to report to the host.
    vst.plugin().setParameter (&vst.plugin(), 0, vst.plugin().getParameter (&vst.plugin(), 0) < 0.5f ? 0.9f : 0.1f);
    vst.dispatch (effSetChunk, 0, (VstIntPtr) state.size(), state.data());
    renderedPeak (vst, 2);
    vst.suspend();

    EXPECT_EQ (hostCalls().unknown(), 0) << "a host call under a number the interface does not have";
    EXPECT_GT (hostCalls().count (6), 0) << "audioMasterWantMidi at resume";
    EXPECT_GT (hostCalls().count (7), 0) << "audioMasterGetTime in the block";
    EXPECT_GT (hostCalls().count (23), 0) << "audioMasterGetCurrentProcessLevel at resume";
    EXPECT_GT (hostCalls().count (0), 0) << "audioMasterAutomate for the restored parameter";
    // Equal counts also hold when no edit was begun; the check is only about pairs.
    EXPECT_EQ (hostCalls().count (43), hostCalls().count (44)) << "every audioMasterBeginEdit ended";
}

// A host such as Ardour suspends and resumes the plug-in on its audio thread when it leaves a
// render, then goes on with the next blocks; the message thread meanwhile moves parameters.
TEST_F (Vst2Host, SuspendAndResumeOnTheAudioThreadBetweenBlocks)
{
    vst.resume();
    std::atomic<bool> done { false };
    std::atomic<int> silentAfterResume { 0 }, notFinite { 0 };

    std::thread audio ([&]
    {
        std::vector<float> left, right;
        for (int round = 0; round < 40; ++round)
        {
            for (int block = 0; block < 6; ++block)
            {
                std::vector<VstMidiEvent> events;
                // The first key runs from 48 to 71 and starts over after 24 rounds; the second
                // enters 100 samples into the block. In round 19 both are key 67.
                if (block == 0)
                    events = { midiEvent (0x90, (unsigned char) (48 + round % 24), 100), midiEvent (0x90, 67, 80, 100) };
                // Both keys are released here, which leaves block 5 for the release before the
                // suspend.
                if (block == 4)
                    events = { midiEvent (0x80, (unsigned char) (48 + round % 24), 0), midiEvent (0x80, 67, 0, 7) };
                vst.process (left, right, events);
                for (float s : left)
                    if (! std::isfinite (s))
                        ++notFinite;
                // Block 3 is the last one with the keys still held. By then the notes have had
                // three blocks, 32 ms, to rise.
                if (block == 3 && peakOf (left) < audible)
                    ++silentAfterResume;
            }
            vst.suspend();
            // True in rounds 4, 9, 14 and so on. The block size is sent between suspend and
            // resume, while processing is off.
            if (round % 5 == 4)
                vst.dispatch (effSetBlockSize, 0, blockSize);
            vst.resume();
        }
        done = true;
    });

    for (int i = 0; ! done; ++i)
    {
        // Each parameter set to where it is, so every round sounds alike.
        const int index = i % vst.plugin().numParams;
        vst.plugin().setParameter (&vst.plugin(), index, vst.plugin().getParameter (&vst.plugin(), index));
        vst.dispatch (effEditIdle);
        std::this_thread::sleep_for (std::chrono::microseconds (200));
    }
    // The thread must have ended before the final suspend, or that call could overlap a block.
    audio.join();
    vst.suspend();

    EXPECT_EQ (notFinite.load(), 0);
    EXPECT_EQ (silentAfterResume.load(), 0) << "rounds whose notes did not sound after a resume";
}

int main (int argc, char** argv)
{
    ::testing::InitGoogleTest (&argc, argv);
    ::testing::AddGlobalTestEnvironment (new DataRootEnvironment());
    // GoogleTest owns the registered environment and deletes it, so it must not be deleted here.
    return RUN_ALL_TESTS();
}
