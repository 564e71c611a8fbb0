/*
 * Checks the table that describes the engine's parameters and what setting a row does to the
 * engine. A value passes through clamping into a stored float and a truncated 8-bit step, and from
 * there into the arpeggiator, the envelope coefficients, the voices or the LFO. The first tests
 * use a bare engine and look at values and coefficients. Those built on the fixture play notes and
 * render blocks, because their effects depend on which voices are sounding and on the order of the
 * changes.
 */
#include "tests/engine/VoiceEngineTestFixture.h"

#include <cmath>
#include <limits>
#include <set>
#include <string>

using namespace EngineParameter;

TEST (EngineParameterTable, RowsAreConsistentAndFoundByName)
{
    std::set<std::string> names;

    for (int i = 0; i < rowCount; ++i)
    {
        const auto& row = definition (i);
        SCOPED_TRACE (row.name);
        // insert reports false when the name is already in the set. A duplicate would also make
        // the lookup by name ambiguous.
        EXPECT_TRUE (names.insert (row.name).second) << "duplicate name";
        EXPECT_EQ (findRow (row.name), i);
        EXPECT_LE (row.minimum, row.defaultValue);
        EXPECT_GE (row.maximum, row.defaultValue);

        if (row.stepped)
        {
            // The step copy drops the fraction, so a stepped row with a fractional default would
            // start with value and step apart.
            EXPECT_EQ (row.defaultValue, std::trunc (row.defaultValue));
        }
    }

    EXPECT_EQ (findRow ("NOSUCHROW"), -1);
    EXPECT_EQ (findRow (nullptr), -1);
    // Ties the row constants to the table order: inserting a row in one place only would shift
    // these.
    EXPECT_EQ (std::string (definition (TUNE).name), "TUNE");
    EXPECT_EQ (std::string (definition (POLY).label), "nvox");
}

TEST (EngineParameterTable, EngineStartsOnEveryRowDefault)
{
    VoiceEngine engine;

    for (int i = 0; i < rowCount; ++i)
    {
        SCOPED_TRACE (definition (i).name);
        EXPECT_EQ (engine.getValue (i), definition (i).defaultValue);
    }

    // The voice count and the step are kept apart from the float value, so they are checked to
    // start in line with it.
    EXPECT_EQ (engine.getVoiceCount(), 32);
    EXPECT_EQ (engine.getStep (ARPBPM), 120);
}

// One input with both results: the clamped float, which keeps its fraction, and the truncated
// step.
struct ClampCase
{
    int row;
    float input;
    float expectedValue;
    int expectedStep;
};

// Finite input is clamped to the row's range, so POLY 3 becomes 6. Anything not finite goes to the
// minimum, and that includes plus infinity: VOLUME then reads 0, not its maximum. The step is cut
// towards zero, 7.9 to 7, and stops at 127 even where the float may reach 240.
TEST (EngineParameterTable, SetParameterClampsTruncatesAndSaturates)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();

    const ClampCase cases[] = {
        { POLY, 40.0f, 32.0f, 32 },
        { POLY, 3.0f, 6.0f, 6 },
        { VCFFREQ, -1.0f, 0.0f, 0 },
        { VCFFREQ, 7.9f, 7.9f, 7 },
        { HPF, 5.0f, 3.0f, 3 },
        { ARPBPM, 240.0f, 240.0f, 127 },      // the 8-bit copy saturates rather than wrapping
        { ARPBPM, 200.0f, 200.0f, 127 },
        { ARPBPM, 127.5f, 127.5f, 127 },
        { ARPBPM, 10.0f, 30.0f, 30 },
        { VCFRES, nan, 0.0f, 0 },             // not a number counts as the minimum
        { ARPBPM, nan, 30.0f, 30 },
        { VOLUME, inf, 0.0f, 0 },
        { VOLUME, -inf, 0.0f, 0 },
        { POLY, nan, 6.0f, 6 },
    };

    for (const auto& c : cases)
    {
        // A fresh engine per case, so no result depends on the one before.
        VoiceEngine engine;
        SCOPED_TRACE (std::string (definition (c.row).name) + " <- " + std::to_string (c.input));
        engine.setParameter (c.row, c.input);
        EXPECT_EQ (engine.getValue (c.row), c.expectedValue);
        EXPECT_EQ (engine.getStep (c.row), c.expectedStep);
    }

    VoiceEngine engine;
    // Rows outside the table are ignored. The tries sit just below it, just above it and far
    // beyond, and an ordinary row still has its default afterwards.
    engine.setParameter (-1, 5.0f);
    engine.setParameter (rowCount, 5.0f);
    engine.setParameter (1000, 5.0f);
    EXPECT_EQ (engine.getValue (VCFFREQ), 10.0f);
}

TEST (EngineParameterTable, NotANumberNeverReachesTheSound)
{
    VoiceEngine engine;
    VoiceEngineFixture::neutralOffsets (engine);
    const float nan = std::numeric_limits<float>::quiet_NaN();

    for (int row = 0; row < rowCount; ++row)
        if (row != ARPON && row != HOLD && row != POLY)
            engine.setParameter (row, nan);

    // NaN has sent these rows to their minimum, and a VOLUME of 0 would mute the engine. They are
    // raised again so that whatever the other rows do with NaN can be heard.
    engine.setParameter (VOLUME, 10.0f);
    engine.setParameter (VCALEVEL, 10.0f);
    engine.setParameter (DCOSAW, 1.0f);
    engine.setParameter (VCFFREQ, 8.0f);
    // A MIDI note-on for channel 1, note 60, velocity 100.
    const std::uint8_t on[3] = { 0x90, 60, 100 };
    engine.handleMidi (on, true);

    std::vector<float> out (4096);
    engine.renderMono (out.data(), (int) out.size());

    float peak = 0.0f;
    for (float x : out)
    {
        ASSERT_TRUE (std::isfinite (x));
        peak = std::max (peak, std::abs (x));
    }

    // Silence is finite too, so without this the test could pass with no voice sounding.
    EXPECT_GT (peak, 0.0f);
}

TEST (EngineParameterTable, ArpeggiatorRowsReachTheArpeggiator)
{
    VoiceEngine engine;
    auto& arp = engine.getArpeggiator();

    // The range row runs the other way round.
    engine.setParameter (ARPRANGE, 0.0f);
    // The setting is 3 minus the row value, so 0 and 3 swap places.
    EXPECT_EQ (arp.getSettingStep (Arpeggiator::settingRange), 3);
    engine.setParameter (ARPRANGE, 3.0f);
    EXPECT_EQ (arp.getSettingStep (Arpeggiator::settingRange), 0);

    engine.setParameter (ARPRATE, 4.0f);
    // The rate is converted on its way, a knob value of 4 giving 10, whereas the rows below hand
    // their step over unchanged.
    EXPECT_FLOAT_EQ (arp.getSetting (Arpeggiator::settingRate), 10.0f);

    engine.setParameter (ARPMODE, 2.0f);
    engine.setParameter (ARPORDER, 1.0f);
    engine.setParameter (ARPRESET, 2.0f);
    engine.setParameter (ARPVELMODE, 1.0f);
    engine.setParameter (ARPSYNC, 2.0f);
    engine.setParameter (ARPSTEP, 11.0f);
    EXPECT_EQ (arp.getSettingStep (Arpeggiator::settingMode), 2);
    EXPECT_EQ (arp.getSettingStep (Arpeggiator::settingOrder), 1);
    EXPECT_EQ (arp.getSettingStep (Arpeggiator::settingBarReset), 2);
    EXPECT_EQ (arp.getSettingStep (Arpeggiator::settingVelocityMode), 1);
    EXPECT_EQ (arp.getSettingStep (Arpeggiator::settingClock), 2);
    EXPECT_EQ (arp.getSettingStep (Arpeggiator::settingStep), 11);
}

// Each coefficient covers a control block of 16 oversampled samples. The multiplier 2^(-16 / (time
// * rate)) halves the remaining distance once per envelope time. Release stores the multiplier
// itself, attack and decay store one minus it. At 4.2 s and 176400 Hz the multiplier is about
// 0.999985.
TEST (EngineParameterTable, EnvelopeRowsGiveCoefficientsPerControlBlock)
{
    VoiceEngine engine;
    const float rate = engine.getOversampledRate();
    // Four times 44100, the rate before any prepare. The later prepare at 96000 runs at twice that
    // rate, 192000.
    ASSERT_EQ (rate, 176400.0f);

    // Attack 0 is immediate; within the lowest decade the multiplier shrinks with the knob.
    engine.setParameter (ENVA, 0.0f);
    EXPECT_EQ (engine.getEnvelope1().attack, 1.0f);

    engine.setParameter (ENVA, 0.5f);
    const float full = std::exp2 (-16.0f / (envelopeTimeSeconds (0.5f) * rate));
    // Below knob value 1 the multiplier is scaled by the knob, here by 0.5. It therefore falls
    // smoothly to 0 at the bottom, which is the immediate attack checked above.
    EXPECT_NEAR (1.0f - engine.getEnvelope1().attack, 0.5f * full, 1e-6f);

    engine.setParameter (ENV2A, 5.0f);
    EXPECT_NEAR (engine.getEnvelope2().attack, 1.0f - std::exp2 (-16.0f / (0.24f * rate)), 1e-7f);

    engine.setParameter (ENVS, 7.0f);
    engine.setParameter (ENV2S, 2.5f);
    EXPECT_FLOAT_EQ (engine.getEnvelope1().sustain, 0.7f);
    EXPECT_FLOAT_EQ (engine.getEnvelope2().sustain, 0.25f);

    engine.setParameter (ENVR, 10.0f);
    engine.setParameter (ENV2D, 2.5f);
    EXPECT_FLOAT_EQ (engine.getEnvelope1().release, std::exp2 (-16.0f / (4.2f * rate)));
    EXPECT_NEAR (engine.getEnvelope2().decay, 1.0f - std::exp2 (-16.0f / (0.0164f * rate)), 1e-6f);

    // prepare retunes the envelope rows to the new rate.
    engine.prepare (96000.0f);
    // The knob was not touched again, so prepare has to recompute from the stored row value.
    // Sustain is a level and must not change with the rate.
    EXPECT_FLOAT_EQ (engine.getEnvelope1().release, std::exp2 (-16.0f / (4.2f * 192000.0f)));
    EXPECT_FLOAT_EQ (engine.getEnvelope1().sustain, 0.7f);
}

// The curve is linear between whole knob values and held at its ends. At 4.5 it lies halfway
// between 0.077 and 0.24, which is 0.1585; -3 reads as 0 and 12 as 10.
TEST (EngineParameterTable, EnvelopeTimeCurve)
{
    const std::pair<float, float> points[] = {
        { -3.0f, 0.00045f }, { 0.0f, 0.00045f }, { 1.0f, 0.0025f }, { 4.0f, 0.077f }, { 4.5f, 0.1585f },
        { 9.0f, 2.5f }, { 10.0f, 4.2f }, { 12.0f, 4.2f },
    };

    for (const auto& [v, seconds] : points)
        EXPECT_NEAR (envelopeTimeSeconds (v), seconds, 1e-7f) << v;
}

class EngineParameterSideWork : public VoiceEngineFixture {};

TEST_F (EngineParameterSideWork, LoweringPolySilencesTheTopVoicesAndRaisingBringsThemBackSilent)
{
    // A long release, so that voices merely let go would still be fading. Finding them idle at
    // level 0 proves that lowering POLY cuts them at once.
    set (Row::ENVR, 8.0f);

    for (int n = 0; n < 32; ++n)
        noteOn (40 + n);

    renderBlocks (2);
    EXPECT_EQ (activeVoiceCount(), 32);

    set (Row::POLY, 8.0f);
    EXPECT_EQ (engine->getVoiceCount(), 8);

    for (int i = 8; i < 32; ++i)
    {
        EXPECT_EQ (voice (i).env1.state, SimpleEnvelope::idle) << i;
        EXPECT_EQ (voice (i).level, 0.0f) << i;
        EXPECT_EQ (voice (i).gate, 0.0f) << i;
    }

    for (int i = 0; i < 8; ++i)
        EXPECT_NE (voice (i).env1.state, SimpleEnvelope::idle) << i;

    set (Row::POLY, 32.0f);
    // Still 8: the voices that return must not resume their old notes. The next note then brings
    // the count to 9.
    EXPECT_EQ (activeVoiceCount(), 8);
    noteOn (100);
    EXPECT_EQ (activeVoiceCount(), 9);
}

TEST_F (EngineParameterSideWork, LoweringPolyWrapsTheVoiceSearch)
{
    // Ten note-ons move the rotating search to voice 10; with only 6 voices left the next note
    // must still land on a voice that is rendered.
    for (int n = 0; n < 10; ++n)
    {
        noteOn (50 + n);
        noteOff (50 + n);
    }

    set (Row::POLY, 6.0f);
    // The search index must be brought back inside the new count straight away, not only when the
    // next note arrives.
    EXPECT_LT (engine->getSearchStart(), 6);

    // Shortens the release so the tails end within the blocks rendered next, leaving all voices
    // free for the note to come.
    set (Row::ENVR, 0.0f);
    renderBlocks (400);   // every voice dies away
    ASSERT_EQ (activeVoiceCount(), 0);

    noteOn (72);
    int playing = -1;
    // Looks at all 32 voices, not just the 6 in use, so a note placed on a voice that is not
    // rendered would be found.
    for (int i = 0; i < 32; ++i)
        if (voice (i).gate > 0.0f)
            playing = i;

    ASSERT_GE (playing, 0);
    EXPECT_LT (playing, 6);

    const auto out = renderBlocks (8);
    float peak = 0.0f;
    for (float x : out)
        peak = std::max (peak, std::abs (x));
    EXPECT_GT (peak, 0.01f);
}

// HOLD has two destinations: the engine's sustain while the arpeggiator is off, the arpeggiator's
// own pedal while it is on. Only one of them may take it, so both are checked.
TEST_F (EngineParameterSideWork, HoldLatchesTheArpeggiatorWhileItIsOn)
{
    set (Row::HOLD, 1.0f);
    EXPECT_TRUE (engine->isSustainDown());
    set (Row::HOLD, 0.0f);
    EXPECT_FALSE (engine->isSustainDown());

    set (Row::ARPON, 1.0f);
    set (Row::HOLD, 1.0f);
    EXPECT_TRUE (engine->getArpeggiator().isPedalDown());
    EXPECT_FALSE (engine->isSustainDown());
}

TEST_F (EngineParameterSideWork, SwitchingTheArpeggiatorOffHandsItsChordToTheVoices)
{
    set (Row::ARPON, 1.0f);
    renderBlocks (2);   // plays the all-notes-off that switching on queues
    noteOn (60, 90);
    noteOn (64, 70);
    EXPECT_EQ (engine->getArpeggiator().getNoteCount(), 2);
    EXPECT_EQ (engine->getHeldCount(), 0);   // consumed by the arpeggiator

    set (Row::ARPON, 0.0f);

    int sixty = -1, sixtyFour = -1;
    for (int i = 0; i < 32; ++i)
    {
        // An open gate is required as well as the note number, so only a voice that is being held
        // counts as a match.
        if (voice (i).gate > 0.0f && voice (i).note == 60) sixty = i;
        if (voice (i).gate > 0.0f && voice (i).note == 64) sixtyFour = i;
    }

    ASSERT_GE (sixty, 0);
    ASSERT_GE (sixtyFour, 0);
    EXPECT_EQ (voice (sixty).velocity, 90.0f);
    EXPECT_EQ (voice (sixtyFour).velocity, 70.0f);
    EXPECT_TRUE (voice (sixty).releaseOnPedalUp);
    // The voice goes straight to its sustain level, so the chord carries on without a new attack.
    EXPECT_EQ (voice (sixty).env1.state, SimpleEnvelope::jumpToSustain);
    EXPECT_EQ (engine->getHeldCount(), 0);
    // The notes count as sustained, not held, although no key has been let go yet.
    EXPECT_EQ (engine->getSustainedCount(), 2);

    // Letting the key go releases its voice; the other one keeps sounding.
    noteOff (60);
    EXPECT_EQ (voice (sixty).gate, 0.0f);
    EXPECT_EQ (voice (sixty).env1.state, SimpleEnvelope::release);
    EXPECT_EQ (voice (sixtyFour).gate, 1.0f);
}

TEST_F (EngineParameterSideWork, MonoSwitchReleasesEveryVoiceButTheLastHeldNote)
{
    // Full sustain keeps all three voices sounding through the rendered blocks, so a release seen
    // later comes from the mode switch.
    set (Row::ENVS, 10.0f);
    noteOn (60);
    noteOn (64);
    noteOn (67);
    renderBlocks (2);

    set (Row::MODE, 1.0f);

    // On a fresh engine the three notes take voices 0 to 2. The check goes by note number, so
    // their order among these does not matter.
    for (int i = 0; i < 3; ++i)
    {
        if (voice (i).note == 67)
            EXPECT_EQ (voice (i).gate, 1.0f);
        else
            EXPECT_EQ (voice (i).env1.state, SimpleEnvelope::release) << voice (i).note;
    }
}

TEST_F (EngineParameterSideWork, LfoTriggerModes)
{
    auto& lfo = engine->getLfo();

    set (Row::LFODELAY, 4.0f);     // 0.4 s
    EXPECT_FLOAT_EQ (lfo.getDelay(), 0.4f);

    set (Row::LFOMODE, 0.0f);
    EXPECT_FALSE (lfo.isGateOn());
    EXPECT_EQ (lfo.getFade(), 0.0f);

    // Manual: the trigger opens the gate and restarts the fade; repeated pushes of an unchanged
    // trigger leave a running fade alone.
    set (Row::LFOTRIG, 1.0f);
    EXPECT_TRUE (lfo.isGateOn());
    // Puts the fade halfway by hand. A push that restarted it would bring it back to 0.
    lfo.setFade (0.5f);
    set (Row::LFOTRIG, 1.0f);
    EXPECT_EQ (lfo.getFade(), 0.5f);
    set (Row::LFOTRIG, 0.0f);
    EXPECT_FALSE (lfo.isGateOn());
    EXPECT_EQ (lfo.getFade(), 0.0f);

    set (Row::LFOMODE, 1.0f);
    EXPECT_TRUE (lfo.isGateOn());
    EXPECT_EQ (lfo.getFade(), 0.0f);   // the delay is running

    set (Row::LFODELAY, 0.0f);
    // With no delay there is nothing to wait for, so the running fade jumps to full at once,
    // without rendering.
    EXPECT_EQ (lfo.getFade(), 1.0f);

    set (Row::LFOMODE, 2.0f);
    EXPECT_TRUE (lfo.isGateOn());
    EXPECT_EQ (lfo.getFade(), 1.0f);

    // The trigger only works in manual mode.
    set (Row::LFOTRIG, 1.0f);
    // In manual mode dropping the trigger would close the gate, so the gate staying open shows
    // that the row is ignored here.
    set (Row::LFOTRIG, 0.0f);
    EXPECT_TRUE (lfo.isGateOn());
}

TEST_F (EngineParameterSideWork, LfoRateFollowsTheFreeCurveOrTheDivision)
{
    auto& lfo = engine->getLfo();
    set (Row::LFORATE, 5.0f);
    // The phase is a 32-bit counter that wraps once per cycle. Knob value 5 means 3.7 Hz, so each
    // sample adds 3.7 * 2^32 / 176400, about 90087; the tolerance of 2 absorbs float rounding.
    EXPECT_NEAR ((double) lfo.getFreeIncrement(), 3.7 * 4294967296.0 / 176400.0, 2.0);

    set (Row::LFOSYNC, 1.0f);
    set (Row::LFOSTEP, 23.0f - 12.0f);   // one beat per cycle
    EXPECT_EQ (lfo.getDivision(), 1.0);
}
