/*
 * Drives the voice engine through MIDI bytes, parameter rows and host buffers, then checks the
 * rendered sound or the fields of individual voices. Note and controller messages change gates,
 * notes and envelope states at once, whereas levels, glide and oscillator values move only as
 * blocks are rendered, so the number of blocks between two events is part of each case. The usual
 * order is prepare, set the rows, play, render, check. Tests that loop over cases with the fixture
 * call SetUp again, so that voices and held keys from one case do not reach the next.
 */
#include "tests/engine/VoiceEngineTestFixture.h"

#include "tests/support/AllocationCounter.h"

#include <cmath>
#include <limits>
#include <string>

using namespace EngineParameter;

namespace
{
    // Covers begin up to but not including end, and gives 0 for an empty range. A NaN sample is
    // skipped, because std::max keeps the old peak when the comparison is false, so a test that
    // must rule out NaN has to check for it separately.
    float peakOf (const float* data, int begin, int end)
    {
        float peak = 0.0f;
        for (int i = begin; i < end; ++i)
            peak = std::max (peak, std::abs (data[i]));
        return peak;
    }
}

TEST (VoiceEngineDriver, OversamplingFactorFollowsTheHostRate)
{
    // Each factor is the smallest of 1, 2, 4 and 8 that brings the rate to at least 176400: 32000
    // times 4 is only 128000, so it takes 8. The 8000 row shows the ceiling, where 8 gives 64000
    // and the factor goes no higher.
    const struct { float hostRate; int factor; float oversampledRate; } cases[] = {
        { 22050.0f, 8, 176400.0f },
        { 32000.0f, 8, 256000.0f },
        { 44100.0f, 4, 176400.0f },
        { 48000.0f, 4, 192000.0f },
        { 88200.0f, 2, 176400.0f },
        { 96000.0f, 2, 192000.0f },
        { 176400.0f, 1, 176400.0f },
        { 192000.0f, 1, 192000.0f },
        { 8000.0f, 8, 64000.0f },
    };

    // One engine goes through all the rates, so a factor left over from the previous prepare would
    // show up as a failure.
    VoiceEngine engine;

    for (const auto& c : cases)
    {
        engine.prepare (c.hostRate);
        EXPECT_EQ (engine.getOversampling(), c.factor) << c.hostRate;
        // Exact comparison works here because the rates are whole numbers small enough for a float
        // to hold exactly.
        EXPECT_EQ (engine.getOversampledRate(), c.oversampledRate) << c.hostRate;
        EXPECT_EQ (engine.getSampleRate(), c.hostRate);
    }
}

TEST (VoiceEngineDriver, PrepareWithoutAUsableRateKeepsThePreviousOne)
{
    VoiceEngine engine;
    engine.prepare (96000.0f);

    // NaN fails every ordered comparison and infinity passes a test for being positive, so these
    // two need more than a check for zero or less.
    for (float bad : { 0.0f, -44100.0f, std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity() })
    {
        engine.prepare (bad);
        EXPECT_EQ (engine.getSampleRate(), 96000.0f);
        EXPECT_EQ (engine.getOversampling(), 2);
    }

    // Keeping the reported rate is not enough: the engine must also still play after the refused
    // calls, which the note below shows.
    VoiceEngineFixture::neutralOffsets (engine);
    const std::uint8_t on[3] = { 0x90, 60, 100 };
    engine.handleMidi (on, true);
    std::vector<float> out (2048);
    engine.renderMono (out.data(), (int) out.size());

    // This has to come before the peak check, since peakOf would pass over a NaN.
    for (float x : out)
        ASSERT_TRUE (std::isfinite (x));

    EXPECT_GT (peakOf (out.data(), 0, (int) out.size()), 0.01f);
}

// Adds nothing to the fixture; the separate name groups these tests into a suite of their own.
class VoiceEngineBlocks : public VoiceEngineFixture {};

TEST_F (VoiceEngineBlocks, ANoteIsHeardFromTheNextSixteenSampleBlock)
{
    // At 192 kHz the engine runs without decimation, so the block grid shows at the output.
    engine->prepare (192000.0f);

    // The positions cover both sides of a boundary. Rounded up to a multiple of 16, 0 stays 0, 5,
    // 15 and 16 give 16, 21 gives 32 and 40 gives 48, so the block that is checked ends at sample
    // 64 at the latest and fits the buffer of 96.
    for (const int position : { 0, 5, 15, 16, 21, 40 })
    {
        SCOPED_TRACE (position);
        engine->reset (true);
        renderBlocks (200);   // the high-pass and the volume ramp settle on silence
        engine->prepare (192000.0f);

        juce::AudioBuffer<float> buffer (1, 96);
        juce::MidiBuffer midi;
        midi.addEvent (juce::MidiMessage::noteOn (1, 60, (juce::uint8) 100), position);
        engine->processBlock (buffer, midi);

        // An event on a block boundary is played before that block is computed.
        const int nextBlock = (position + 15) / 16 * 16;
        const float* out = buffer.getReadPointer (0);
        // The silence before the note must be exact, which is why the filters and ramps were left
        // to settle first. For position 0 the range is empty and the peak is 0 by definition.
        EXPECT_EQ (peakOf (out, 0, nextBlock), 0.0f);
        EXPECT_GT (peakOf (out, nextBlock, nextBlock + 16), 0.0f);
    }
}

TEST_F (VoiceEngineBlocks, EventsAtOrAfterTheEndAndInEmptyBlocksStillPlay)
{
    juce::AudioBuffer<float> buffer (2, 64);
    juce::MidiBuffer midi;
    // In a buffer of 64 samples the last valid position is 63, so 64 is one past the end and 500
    // is far beyond it. Both keys must be down when the same call returns.
    midi.addEvent (juce::MidiMessage::noteOn (1, 60, (juce::uint8) 100), 64);
    midi.addEvent (juce::MidiMessage::noteOn (1, 62, (juce::uint8) 100), 500);
    engine->processBlock (buffer, midi);
    EXPECT_TRUE (engine->isNoteHeld (60));
    EXPECT_TRUE (engine->isNoteHeld (62));

    // A block of no samples plays its events too, so the note-off is not lost.
    juce::AudioBuffer<float> empty (2, 0);
    juce::MidiBuffer offs;
    offs.addEvent (juce::MidiMessage::noteOff (1, 60), 0);
    offs.addEvent (juce::MidiMessage::noteOff (1, 62), 10);
    engine->processBlock (empty, offs);
    EXPECT_EQ (engine->getHeldCount(), 0);

    // The two notes took voices 0 and 1, and both must have closed their gates although no sample
    // was rendered after the note-offs.
    for (int i = 0; i < 2; ++i)
        EXPECT_EQ (voice (i).gate, 0.0f);
}

TEST_F (VoiceEngineBlocks, ChannelLayouts)
{
    noteOn (60);

    // Stereo: both channels carry the same signal.
    juce::AudioBuffer<float> stereo (2, 256);
    juce::MidiBuffer midi;
    engine->processBlock (stereo, midi);
    EXPECT_GT (peakOf (stereo.getReadPointer (0), 0, 256), 0.0f);

    for (int i = 0; i < 256; ++i)
        ASSERT_EQ (stereo.getSample (0, i), stereo.getSample (1, i));

    // Three or more channels: channel 0 only.
    juce::AudioBuffer<float> three (3, 256);
    three.clear();
    // The 7 is a marker: if the engine cleared, copied to or added to the extra channels, it would
    // not survive.
    for (int ch = 1; ch < 3; ++ch)
        juce::FloatVectorOperations::fill (three.getWritePointer (ch), 7.0f, 256);

    engine->processBlock (three, midi);
    EXPECT_GT (peakOf (three.getReadPointer (0), 0, 256), 0.0f);

    for (int ch = 1; ch < 3; ++ch)
        for (int i = 0; i < 256; ++i)
            ASSERT_EQ (three.getSample (ch, i), 7.0f);

    // No channels: nothing is written, the MIDI still plays.
    juce::AudioBuffer<float> none (0, 256);
    juce::MidiBuffer off;
    off.addEvent (juce::MidiMessage::noteOff (1, 60), 100);
    // The buffer still has a length of 256 without having channels, so the note-off at sample 100
    // lies inside it.
    engine->processBlock (none, off);
    EXPECT_FALSE (engine->isNoteHeld (60));
}

TEST_F (VoiceEngineBlocks, ProcessBlockAllocatesNothing)
{
    // Switches on unison, extra oscillator sources, resonance, LFO and arpeggiator together, so
    // that the measured call runs through many parts of the engine and not just a plain voice.
    set (Row::UNISON, 2.0f);
    set (Row::DCOPULSE, 1.0f);
    set (Row::DCOSUB, 1.0f);
    set (Row::DCOSUBVOL, 5.0f);
    set (Row::DCONOISE, 5.0f);
    set (Row::VCFRES, 10.0f);
    set (Row::LFOSHAPE, 5.0f);
    set (Row::DCOLFO, 3.0f);
    set (Row::ARPON, 1.0f);

    juce::AudioBuffer<float> buffer (2, 512);
    juce::MidiBuffer midi;
    midi.ensureSize (4096);

    for (int block = 0; block < 3; ++block)
    {
        midi.clear();
        midi.addEvent (juce::MidiMessage::noteOn (1, 60 + block, (juce::uint8) 100), 10);
        midi.addEvent (juce::MidiMessage::noteOn (1, 64 + block, (juce::uint8) 80), 200);
        midi.addEvent (juce::MidiMessage::controllerEvent (1, 64, 127), 300);
        midi.addEvent (juce::MidiMessage::pitchWheel (1, 10000), 301);
        midi.addEvent (juce::MidiMessage::noteOff (1, 60 + block), 400);
        midi.addEvent (juce::MidiMessage::controllerEvent (1, 64, 0), 511);
        // Position 600 lies past the 512 samples of the buffer, so the path for late events is
        // measured as well.
        midi.addEvent (juce::MidiMessage::allNotesOff (1), 600);

        // Over the three blocks POLY is 8, 9 and 10, ARPON is 1, 0 and 1, and MODE is 0, 1 and 0,
        // so the changes these rows cause fall between the measured calls while notes are around.
        set (Row::POLY, 8.0f + (float) block);
        set (Row::ARPON, block == 1 ? 0.0f : 1.0f);
        set (Row::MODE, (float) (block % 2));

        // Opened after the events and settings are in place, so the count covers processBlock and
        // not the filling of the MIDI buffer. A new scope per block starts again from zero.
        velk::test::AllocationScope scope;
        engine->processBlock (buffer, midi);
        EXPECT_EQ (scope.allocations(), 0u) << "block " << block;
    }

    // The last block asked for 8 + 2 = 10 voices, which shows that the settings did take effect
    // during the loop.
    EXPECT_EQ (engine->getVoiceCount(), 10);
}

//==============================================================================
// Voice allocation and stealing, played at 192 kHz so one output block is one control block.
namespace
{
    enum class Op { on, off, block, settle, pedalDown, pedalUp };

    // The note matters for on and off only. A negative note with Op::on stands for a note-on of
    // velocity 0 on that key, so -60 sends note 60 with velocity 0.
    struct Action
    {
        Op op;
        int note = 0;
    };

    struct AllocationCase
    {
        const char* name;
        int poly;
        std::vector<Action> actions;
        // Voices past the end of the list are not checked. A closing -1 states that the next voice
        // was not used.
        std::vector<int> gatedNotes;      // note held by voices 0.. (-1: gate off)
    };
}

class VoiceAllocation : public VoiceEngineFixture {};

// Whether a voice counts as busy decides stealing, the same-note search and what is rendered.
TEST (VoiceActivity, EnvelopeStateGateSmootherAndHold)
{
    // An audible level gives 1 and leaves the hold alone. Otherwise a running voice gives its
    // envelope state and refills the hold to 100, and an ended one gives 1 while hold remains and
    // 0 after that. With the gate VCA an idle or killed voice counts as running, with result 1,
    // while its gate is open: 0.001 is open, 0.0004 is closed.
    const struct
    {
        const char* name;
        bool followsEnvelope;
        float level, gateLevel;
        int state, hold;
        int expected, holdAfter;
    } cases[] = {
        { "audible: busy whatever the envelope", true, 0.002f, 0.0f, 0, 0, 1, 0 },
        { "envelope VCA, running: its state", true, 0.0f, 0.0f, 3, 0, 3, 100 },
        { "envelope VCA, ended, holding", true, 0.0f, 0.0f, 0, 5, 1, 5 },
        { "envelope VCA, ended, hold over", true, 0.0f, 0.0f, 0, 0, 0, 0 },
        { "gate VCA, killed, gate closed, holding", false, 0.0f, 0.0f, 1, 3, 1, 3 },
        { "gate VCA, killed, gate closed, hold over", false, 0.0f, 0.0f, 1, 0, 0, 0 },
        { "gate VCA, idle, gate closed", false, 0.0f, 0.0004f, 0, 0, 0, 0 },
        { "gate VCA, idle, gate still open", false, 0.0f, 0.001f, 0, 0, 1, 100 },
        { "gate VCA, killed, gate still open", false, 0.0f, 0.001f, 1, 0, 1, 100 },
        { "gate VCA, releasing, gate closed", false, 0.0f, 0.0f, 2, 0, 2, 100 },
        { "gate VCA, attack", false, 0.0f, 0.0f, 6, 0, 6, 100 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        Voice v;
        v.level = c.level;
        v.gateLevel = c.gateLevel;
        v.env1.state = c.state;
        v.activeHold = c.hold;
        // The call must come before the hold is read, because asking whether the voice is active
        // can refill the hold. It does not count the hold down: 5 stays 5.
        EXPECT_EQ (v.isActive (c.followsEnvelope), c.expected);
        EXPECT_EQ (v.activeHold, c.holdAfter);
    }
}

TEST_F (VoiceAllocation, Scenarios)
{
    const Action block { Op::block };
    const Action settle { Op::settle };   // long enough for the VCA levels to land

    // The lists name voices by position. In the stealing case with POLY 6, notes 60 to 65 fill
    // voices 0 to 5, letting 62 go puts voice 2 into release, and 70 lands there while the other
    // five keep their notes. In the next case no key is released: the five blocks let voice 0 move
    // on from its attack, so its state is below those of the notes just struck and 70 takes it.
    const AllocationCase cases[] = {
        { "fresh notes take the voices in turn", 32,
          { { Op::on, 60 }, block, { Op::on, 62 }, block, { Op::on, 64 } },
          { 60, 62, 64, -1 } },
        { "the same note a block later retriggers its own voice", 32,
          { { Op::on, 60 }, block, { Op::on, 60 } },
          { 60, -1 } },
        { "the same note within one block takes a second voice", 32,
          { { Op::on, 60 }, { Op::on, 60 } },
          { 60, 60, -1 } },
        { "the search rotates past a releasing voice", 32,
          { { Op::on, 60 }, block, { Op::off, 60 }, block, { Op::on, 62 } },
          { -1, 62, -1 } },
        { "the same note reuses its releasing voice", 32,
          { { Op::on, 60 }, block, { Op::off, 60 }, block, { Op::on, 60 } },
          { 60, -1 } },
        { "with every voice busy a releasing voice is stolen first", 6,
          { { Op::on, 60 }, settle, { Op::on, 61 }, settle, { Op::on, 62 }, settle, { Op::on, 63 }, settle,
            { Op::on, 64 }, settle, { Op::on, 65 }, settle, { Op::off, 62 }, settle, { Op::on, 70 } },
          { 60, 61, 70, 63, 64, 65 } },
        { "with every voice sounding the lowest envelope state is stolen", 6,
          { { Op::on, 60 }, block, block, block, block, block, { Op::on, 61 }, { Op::on, 62 }, { Op::on, 63 },
            { Op::on, 64 }, { Op::on, 65 }, { Op::on, 70 } },
          { 70, 61, 62, 63, 64, 65 } },
        { "a velocity of 0 is a note-off", 32,
          { { Op::on, 60 }, block, { Op::on, -60 } },
          { -1, -1 } },
        { "the pedal holds a released key", 32,
          { { Op::pedalDown }, { Op::on, 60 }, block, { Op::off, 60 }, block },
          { 60, -1 } },
        { "the pedal going up releases what it held", 32,
          { { Op::pedalDown }, { Op::on, 60 }, { Op::on, 64 }, block, { Op::off, 60 }, { Op::pedalUp } },
          { -1, 64, -1 } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        SetUp();
        // Must follow SetUp, which starts the case afresh. At this rate a rendered block is one
        // control block, so the count of blocks in the action lists is the count of envelope
        // updates.
        engine->prepare (192000.0f);
        set (Row::POLY, (float) c.poly);
        set (Row::ENVS, 5.0f);
        set (Row::ENVD, 3.0f);
        // A long release keeps a released voice busy while the following actions run. With a short
        // one it would fall idle, and the cases about releasing voices would find a free voice
        // instead.
        set (Row::ENVR, 9.0f);
        set (Row::VCAMODE, 1.0f);

        for (const auto& a : c.actions)
        {
            switch (a.op)
            {
                case Op::on:
                    if (a.note < 0) noteOn (-a.note, 0);
                    else noteOn (a.note);
                    break;
                case Op::off:       noteOff (a.note); break;
                case Op::block:     renderBlocks (1); break;
                case Op::settle:    renderBlocks (200); break;
                case Op::pedalDown: controller (64, 127); break;
                case Op::pedalUp:   controller (64, 0); break;
            }
        }

        for (size_t i = 0; i < c.gatedNotes.size(); ++i)
        {
            const auto& v = voice ((int) i);
            // A closed voice is judged by its gate alone. It may still show the note it last
            // played, which is why the failure message prints it.
            if (c.gatedNotes[i] < 0)
                EXPECT_EQ (v.gate, 0.0f) << "voice " << i << " plays " << v.note;
            else
            {
                EXPECT_EQ (v.gate, 1.0f) << "voice " << i;
                EXPECT_EQ (v.note, c.gatedNotes[i]) << "voice " << i;
            }
        }
    }
}

TEST_F (VoiceAllocation, PedalMarksAndANewPressClearsTheMark)
{
    set (Row::ENVS, 10.0f);
    controller (64, 127);
    noteOn (60);
    renderBlocks (1);
    noteOff (60);

    // The key is up, but with the pedal down the gate stays open and the voice is marked instead.
    // The new press must find this same voice, clear the mark and restart the attack, leaving
    // voice 1 untouched.
    EXPECT_EQ (voice (0).gate, 1.0f);
    EXPECT_TRUE (voice (0).releaseOnPedalUp);
    EXPECT_EQ (engine->getSustainedCount(), 1);

    noteOn (60);
    EXPECT_EQ (voice (0).gate, 1.0f);
    EXPECT_FALSE (voice (0).releaseOnPedalUp);
    EXPECT_EQ (voice (0).env1.state, SimpleEnvelope::attack);
    EXPECT_EQ (voice (1).gate, 0.0f);

    // The pedal going up leaves the pressed key sounding.
    controller (64, 0);
    EXPECT_EQ (voice (0).gate, 1.0f);
    EXPECT_EQ (engine->getSustainedCount(), 0);
}

TEST_F (VoiceAllocation, ResetControllers)
{
    set (Row::ENVS, 10.0f);
    set (Row::ENVR, 8.0f);

    auto playChord = [this]
    {
        noteOn (60);
        noteOn (64);
        noteOn (67);
        // The four blocks let the voices start, so the controllers that follow act on notes
        // already under way and not on ones struck in the same block.
        renderBlocks (4);
    };

    // 123 All Notes Off releases the voices.
    playChord();
    controller (123, 0);
    for (int i = 0; i < 3; ++i)
    {
        EXPECT_EQ (voice (i).gate, 0.0f);
        EXPECT_EQ (voice (i).env1.state, SimpleEnvelope::release);
    }
    EXPECT_EQ (engine->getHeldCount(), 0);

    // With the pedal down it only marks them, and the pedal releases them later.
    engine->reset (true);
    renderBlocks (1);   // the arpeggiator answers 123 with a 121 of its own, played after the next tick
    controller (64, 127);
    playChord();
    controller (123, 0);
    int marked = 0;
    for (int i = 0; i < 32; ++i)
    {
        // After the reset the chord need not start at voice 0, so the running voices are looked up
        // rather than assumed, and the count of three afterwards proves that none was missed.
        if (voice (i).env1.state == SimpleEnvelope::idle)
            continue;

        ++marked;
        EXPECT_EQ (voice (i).gate, 1.0f);
        EXPECT_TRUE (voice (i).releaseOnPedalUp);
    }
    EXPECT_EQ (marked, 3);

    // 121 Reset All Controllers: wheels to 0 and the pedal up.
    engine->modWheel = 0.7f;
    engine->pitchBend = -0.3f;
    controller (121, 0);
    EXPECT_EQ (engine->modWheel.load(), 0.0f);
    EXPECT_EQ (engine->pitchBend.load(), 0.0f);
    EXPECT_FALSE (engine->isSustainDown());
    for (int i = 0; i < 32; ++i)
    {
        // With the pedal up, a voice that still carries the mark must already be in release; a
        // mark on a sounding voice would mean a note left hanging.
        if (voice (i).releaseOnPedalUp)
        {
            EXPECT_EQ (voice (i).env1.state, SimpleEnvelope::release) << i;
        }
    }

    // 120 All Sound Off: silent at once.
    playChord();
    controller (64, 127);
    engine->modWheel = 0.5f;
    controller (120, 0);
    // No block is rendered between the controller and these checks, so both the idle state and a
    // level of exactly 0 have to be set by the message itself, and the pedal must not keep the
    // voices sounding.
    for (int i = 0; i < 32; ++i)
    {
        EXPECT_EQ (voice (i).env1.state, SimpleEnvelope::idle);
        EXPECT_EQ (voice (i).level, 0.0f);
    }
    EXPECT_FALSE (engine->isSustainDown());
    EXPECT_EQ (engine->modWheel.load(), 0.0f);
}

TEST_F (VoiceAllocation, WheelsAndControllerDecoding)
{
    // The two data bytes form a 14-bit number, low seven bits first, with its centre at 8192. Full
    // up is 16383 - 8192 = 8191, so the bend stops just short of 1, while full down is -8192 and
    // reaches -1 exactly. The status byte carries another channel here and is accepted all the
    // same.
    const std::uint8_t bendUp[3] = { 0xE3, 0x7F, 0x7F };
    engine->handleMidi (bendUp, true);
    EXPECT_FLOAT_EQ (engine->pitchBend.load(), 8191.0f / 8192.0f);

    const std::uint8_t bendDown[3] = { 0xE0, 0x00, 0x00 };
    engine->handleMidi (bendDown, true);
    EXPECT_FLOAT_EQ (engine->pitchBend.load(), -1.0f);

    const std::uint8_t bendCentre[3] = { 0xE0, 0x00, 0x40 };
    engine->handleMidi (bendCentre, true);
    EXPECT_EQ (engine->pitchBend.load(), 0.0f);

    controller (1, 127);
    EXPECT_FLOAT_EQ (engine->modWheel.load(), 127.0f / 128.0f);

    // Data bytes beyond 7 bits are masked instead of indexing past the note tables.
    const std::uint8_t bad[3] = { 0x90, 0xFF, 0xFF };
    // 0xFF masked to seven bits is 127, so this presses key 127 at full velocity.
    engine->handleMidi (bad, true);
    EXPECT_TRUE (engine->isNoteHeld (127));
    // Nothing is expected of the null message except that the call returns.
    engine->handleMidi (nullptr, true);
}

//==============================================================================
class VoiceEngineMono : public VoiceEngineFixture
{
protected:
    void SetUp() override
    {
        VoiceEngineFixture::SetUp();
        set (Row::MODE, 1.0f);
        // With the shortest attack the envelope is in decay after a few blocks. The mono tests
        // rely on this to tell a note that was struck again, back in attack, from one that simply
        // carried on.
        set (Row::ENVA, 0.0f);
        set (Row::ENVD, 4.0f);
        set (Row::ENVS, 6.0f);
        set (Row::ENVR, 6.0f);
        set (Row::VCAMODE, 1.0f);
    }
};

TEST_F (VoiceEngineMono, LegatoAndReturnsToTheHeldNote)
{
    const struct { const char* name; float trigoff; int expectedState; } cases[] = {
        { "legato: no retrigger", 0.0f, SimpleEnvelope::decay },
        { "retrigger always", 1.0f, SimpleEnvelope::attack },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        SetUp();
        set (Row::TRIGOFF, c.trigoff);

        noteOn (60);
        renderBlocks (4);
        // A precondition: if the first attack were still running, a later attack state would not
        // prove a retrigger.
        ASSERT_EQ (voice (0).env1.state, SimpleEnvelope::decay);

        noteOn (64);
        EXPECT_EQ (voice (0).note, 64);
        EXPECT_EQ (voice (0).env1.state, c.expectedState);
        EXPECT_EQ (voice (1).gate, 0.0f);
        // Gives a retriggered envelope time to leave its attack, so the state seen after the
        // release of 64 comes from the return and not from the press.
        renderBlocks (4);

        // Releasing the newer key returns to the one still held.
        noteOff (64);
        EXPECT_EQ (voice (0).note, 60);
        EXPECT_EQ (voice (0).gate, 1.0f);
        // The return follows the same rule as the press: with TRIGOFF 0 the envelope carries on in
        // decay, with 1 it starts again although no new key was struck.
        EXPECT_EQ (voice (0).env1.state, c.expectedState);
        EXPECT_EQ (engine->getGlideTarget(), 60.0f);
        renderBlocks (4);

        noteOff (60);
        EXPECT_EQ (voice (0).gate, 0.0f);
        EXPECT_EQ (voice (0).env1.state, SimpleEnvelope::release);
    }
}

TEST_F (VoiceEngineMono, PressingTheSoundingNoteAgain)
{
    // Only a second press within the control block that started the note is ignored. Every later
    // press re-strikes (or, legato, keeps) the voice, takes the new velocity when it re-strikes,
    // and clears the voice's pedal mark, however quiet the voice has become meanwhile: a soft
    // note, or one that has decayed to silence.
    const struct
    {
        const char* name;
        float trigoff;
        int blocksBetween;
        bool pedal;
        int firstVelocity;
        float sustain;
        float vcaLevel;
        bool quiet;          // at or below 0.001 when pressed again
        int expectedState;
    } cases[] = {
        { "same block: ignored", 1.0f, 0, false, 100, 6.0f, 10.0f, true, SimpleEnvelope::attackFromStart },
        { "sounding, legato: kept", 0.0f, 8, false, 100, 6.0f, 10.0f, false, SimpleEnvelope::decay },
        { "sounding, retrigger on: retriggered", 1.0f, 8, false, 100, 6.0f, 10.0f, false, SimpleEnvelope::attack },
        { "pedal mark cleared by the new press", 0.0f, 8, true, 100, 6.0f, 10.0f, false, SimpleEnvelope::decay },
        { "soft note, retrigger on: re-struck", 1.0f, 8, false, 10, 6.0f, 1.0f, true, SimpleEnvelope::attack },
        { "decayed to silence, retrigger on: re-struck", 1.0f, 4000, false, 100, 0.0f, 10.0f, true, SimpleEnvelope::attack },
        { "decayed to silence, pedal mark cleared", 1.0f, 4000, true, 100, 0.0f, 10.0f, true, SimpleEnvelope::attack },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        SetUp();
        set (Row::TRIGOFF, c.trigoff);
        set (Row::ENVS, c.sustain);
        // With velocity acting fully on volume, a first velocity of 10 gives a quiet voice.
        set (Row::VEL2VOL, 10.0f);
        set (Row::VCALEVEL, c.vcaLevel);

        if (c.pedal)
            controller (64, 127);

        noteOn (60, c.firstVelocity);
        renderBlocks (c.blocksBetween);

        if (c.pedal)
        {
            // The pedal is already down, so letting the key go marks the voice and leaves it
            // gated. Without the mark the check after the second press would prove nothing.
            noteOff (60);
            ASSERT_TRUE (voice (0).releaseOnPedalUp);
        }

        // Confirms that the settings made the voice as loud or quiet as the case claims; otherwise
        // a case meant for a quiet voice could pass on an audible one.
        if (c.quiet)
            ASSERT_LE (voice (0).level, 0.001f) << "the case needs a quiet voice";
        else
            ASSERT_GT (voice (0).level, 0.001f) << "the case needs a sounding voice";

        noteOn (60, 127);
        EXPECT_EQ (voice (0).env1.state, c.expectedState);
        EXPECT_FALSE (voice (0).releaseOnPedalUp);
        // The velocity is checked only where the voice is struck again, since a legato or ignored
        // press is not expected to take the new one.
        if (c.expectedState == SimpleEnvelope::attack)
        {
            EXPECT_EQ (voice (0).velocity, 127.0f);
        }

        // The key is down, so the pedal going up must not release it.
        controller (64, 0);
        EXPECT_EQ (voice (0).gate, 1.0f);
        EXPECT_NE (voice (0).env1.state, SimpleEnvelope::release);
    }
}

TEST_F (VoiceEngineMono, TheReturnGlidesWhenGlideIsOn)
{
    set (Row::GLIDERATE, 6.0f);
    set (Row::GLIDEMODE, 1.0f);

    noteOn (60);
    renderBlocks (2);
    EXPECT_EQ (voice (0).glidePitch, 60.0f);   // a new phrase does not glide in

    noteOn (64);
    renderBlocks (1000);
    // Exact equality requires the glide to land on its target and stay there, not just to come
    // ever closer.
    EXPECT_EQ (voice (0).glidePitch, 64.0f);

    noteOff (64);
    // After a single block the pitch must lie strictly between the two notes: 64 would mean that
    // the return has not begun, 60 that it jumped.
    renderBlocks (1);
    const float early = voice (0).glidePitch;
    EXPECT_LT (early, 64.0f);
    EXPECT_GT (early, 60.0f);

    renderBlocks (2000);
    EXPECT_EQ (voice (0).glidePitch, 60.0f);
}

TEST_F (VoiceEngineMono, ANewNoteCutsTheVoicesAboveItsStack)
{
    // Starts in poly, so that three voices are in use before the switch to mono. Three notes in
    // mono would have shared voice 0.
    set (Row::MODE, 0.0f);
    noteOn (50);
    noteOn (52);
    noteOn (55);
    renderBlocks (2);
    set (Row::MODE, 1.0f);   // releases 50 and 52, keeps 55

    noteOn (60);
    EXPECT_EQ (voice (0).note, 60);
    EXPECT_EQ (voice (0).gate, 1.0f);

    // Without unison the mono stack is voice 0 alone, so voices 1 and 2 lie above it. Both must be
    // in kill: voice 1, which was already releasing, and voice 2, which was still holding 55.
    for (int i = 1; i < 3; ++i)
    {
        EXPECT_EQ (voice (i).gate, 0.0f);
        EXPECT_EQ (voice (i).env1.state, SimpleEnvelope::kill) << i;
    }
}

//==============================================================================
TEST_F (VoiceAllocation, UnisonStartsUPlusOneSpreadVoices)
{
    for (const bool mono : { false, true })
    {
        for (int u = 0; u <= 5; ++u)
        {
            SCOPED_TRACE ((mono ? "mono, unison " : "poly, unison ") + std::to_string (u));
            SetUp();
            set (Row::MODE, mono ? 1.0f : 0.0f);
            set (Row::UNISON, (float) u);
            noteOn (60);

            int started = 0;
            // Both start outside the range of spreads from -1 to 1, so the first gated voice
            // replaces them whatever its spread.
            float lowest = 2.0f, highest = -2.0f;

            for (int i = 0; i < 32; ++i)
            {
                if (voice (i).gate == 0.0f)
                    continue;

                ++started;
                EXPECT_EQ (voice (i).note, 60);
                lowest = std::min (lowest, voice (i).unisonSpread);
                highest = std::max (highest, voice (i).unisonSpread);

                // In mono the stack has to sit in voices 0 to u, because voices above that are the
                // ones a new note cuts. In poly the copies may land on any voice.
                if (mono)
                {
                    EXPECT_LE (i, u);
                }
            }

            EXPECT_EQ (started, u + 1);
            // A single voice stays in the middle at 0. With two or more the outermost copies reach
            // exactly -1 and 1, whatever number lies between them.
            EXPECT_EQ (lowest, u == 0 ? 0.0f : -1.0f);
            EXPECT_EQ (highest, u == 0 ? 0.0f : 1.0f);
        }
    }
}

TEST_F (VoiceAllocation, FatnessDetunesTheUnisonStack)
{
    set (Row::UNISON, 1.0f);
    set (Row::FATNESS, 10.0f);
    noteOn (60);
    // The increments are worked out while a block is rendered, so they cannot be compared right
    // after the note-on.
    renderBlocks (1);

    int a = -1, b = -1;
    // The first gated voice goes into a and the next into b, because the conditional picks which
    // of the two variables is assigned. If fewer than two voices are gated, b stays -1 and the
    // assertion below stops the test before it is used as an index.
    for (int i = 0; i < 32; ++i)
        if (voice (i).gate > 0.0f)
            (a < 0 ? a : b) = i;

    ASSERT_GE (b, 0);
    // The base-2 logarithm of the ratio times 12 is the distance in semitones. The sign depends on
    // which copy came first, so only its size is checked.
    const float ratio = voice (a).oscillator.getIncrement() / voice (b).oscillator.getIncrement();
    // Half a semitone either way: one semitone between the two copies.
    EXPECT_NEAR (std::abs (std::log2 (ratio)) * 12.0f, 1.0f, 1e-3f);
}

TEST_F (VoiceEngineMono, ReturnsFollowTheOrderTheKeysWerePressed)
{
    noteOn (60);
    noteOn (67);
    noteOn (64);
    renderBlocks (2);
    EXPECT_EQ (voice (0).note, 64);

    noteOff (64);
    EXPECT_EQ (voice (0).note, 67);

    // Pressing a held key again moves it to the end of the list.
    noteOn (60);
    noteOff (60);
    EXPECT_EQ (voice (0).note, 67);
    EXPECT_EQ (engine->getLastHeldNote(), 67);

    noteOff (67);
    EXPECT_EQ (voice (0).gate, 0.0f);
    EXPECT_EQ (engine->getHeldCount(), 0);
}

TEST_F (VoiceEngineMono, AllOneHundredAndTwentyEightKeysAreHeld)
{
    // No block is rendered, so this also shows that the list of held keys and the choice of note
    // do not wait for one.
    for (int note = 0; note < 128; ++note)
        noteOn (note);

    EXPECT_EQ (engine->getHeldCount(), 128);
    EXPECT_EQ (engine->getLastHeldNote(), 127);
    EXPECT_EQ (voice (0).note, 127);

    // Letting go of the last key pressed returns to the one before it; every other key still
    // counts, down to the first.
    noteOff (127);
    EXPECT_EQ (engine->getHeldCount(), 127);
    EXPECT_EQ (voice (0).note, 126);

    // Letting go from the top down removes the newest key each time, so the voice steps down
    // through the notes and ends on key 0.
    for (int note = 126; note >= 1; --note)
        noteOff (note);

    EXPECT_EQ (engine->getHeldCount(), 1);
    // Key 0 is a real note and must not be taken for having no key down.
    EXPECT_EQ (voice (0).note, 0);
    EXPECT_EQ (voice (0).gate, 1.0f);

    noteOff (0);
    EXPECT_EQ (engine->getHeldCount(), 0);
    EXPECT_EQ (voice (0).gate, 0.0f);
}

TEST_F (VoiceEngineBlocks, AResonantFilterIsKickedAboutTwoMillisecondsAfterARestart)
{
    // 192 kHz: one output block per control block, no decimator. A silent oscillator leaves only
    // the filter's own ringing.
    engine->prepare (192000.0f);
    set (Row::DCOSAW, 0.0f);
    set (Row::VCFRES, 6.0f);
    set (Row::VCFFREQ, 6.0f);
    set (Row::ENVS, 10.0f);
    set (Row::VOLUME, 10.0f);

    noteOn (60);
    renderBlocks (3000);   // the start-up ring and the first kick die away
    noteOn (60);           // retriggers the same voice

    // At 12000 blocks per second 0.0018 s is 21.6 blocks, cut down to 21, so the kick is looked
    // for from sample 21 * 16 = 336 onwards.
    const int kickBlock = (int) (192000.0f / 16.0f * 0.0018f);
    ASSERT_EQ (kickBlock, 21);
    const auto out = renderBlocks (40);

    // The quiet window runs from sample 16 to 335 and leaves out the first block after the
    // restart; the second runs from 336 to 639. The kick has to be audible in itself and more than
    // twenty times the peak before it, so leftover ringing cannot pass for it.
    const float before = peakOf (out.data(), 16, kickBlock * 16);
    const float after = peakOf (out.data(), kickBlock * 16, 40 * 16);
    EXPECT_GT (after, 1e-4f);
    EXPECT_GT (after, 20.0f * before);
}

// Hosts prepare often: after forty prepares every voice's filter holds the start kick once, as
// after one, so the first note on any voice starts as it would after a single prepare.
TEST (VoiceEngineDriver, RepeatedPreparesGiveEveryFilterOneStartKick)
{
    VoiceEngine once, often;
    once.prepare (44100.0f);
    // The alternating rates make each call a real change. The loop ends on 44100 and the call
    // after it repeats that rate, so both engines finish at the same one and can be compared.
    for (int i = 0; i < 40; ++i)
        often.prepare (i % 2 == 0 ? 48000.0f : 44100.0f);
    often.prepare (44100.0f);

    for (int v = 0; v < VoiceEngine::maxVoices; ++v)
    {
        EXPECT_EQ (often.getVoice (v).filter.getStage (0), once.getVoice (v).filter.getStage (0)) << "voice " << v;
        // Comparing the two engines alone would also pass if neither held a kick, so the value
        // itself is checked. 0.53125 is 17/32, which a float holds exactly.
        EXPECT_EQ (often.getVoice (v).filter.getStage (0), 0.53125f) << "voice " << v;
    }
}

TEST_F (VoiceEngineBlocks, TheArpeggiatorPlaysThroughTheVoices)
{
    set (Row::ARPON, 1.0f);
    set (Row::ARPMODE, 2.0f);      // up
    set (Row::ARPRANGE, 3.0f);     // one octave
    set (Row::ARPRATE, 10.0f);     // 25 steps per second
    // Lets the arpeggiator take up its settings before keys arrive, so that they go to it and not
    // straight to the voices.
    renderBlocks (1);

    noteOn (64);
    noteOn (60);
    noteOn (67);
    EXPECT_EQ (engine->getHeldCount(), 0);   // the keys went to the arpeggiator

    std::vector<int> played;

    // Looks at the voices after each block, so a step lasting many blocks is seen many times and
    // gaps between steps show no gated voice.
    for (int block = 0; block < 600; ++block)
    {
        renderBlocks (1);

        int gated = -1, count = 0;
        for (int i = 0; i < 32; ++i)
            if (voice (i).gate > 0.0f)
            {
                gated = voice (i).note;
                ++count;
            }

        ASSERT_LE (count, 1) << "one step at a time";

        // Adds a note only when it differs from the last one, which turns the repeated sightings
        // of a step into one entry. Two steps in a row on the same note would merge, but three
        // different keys going up never produce that.
        if (gated >= 0 && (played.empty() || played.back() != gated))
            played.push_back (gated);
    }

    // Must come first, because the comparison below reads four elements. The keys were pressed as
    // 64, 60, 67, so 60, 64, 67 shows sorting by pitch, and the second 60 shows the pattern
    // starting over.
    ASSERT_GE (played.size(), 4u);
    EXPECT_EQ (std::vector<int> (played.begin(), played.begin() + 4), (std::vector<int> { 60, 64, 67, 60 }));
}
