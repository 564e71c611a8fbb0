/*
 * Checks the per-block control side of the voice engine: envelopes, gate smoothing, cutoff curve,
 * age variation, pitch, glide, LFO depth and amplifier level. The envelope tests step a
 * SimpleEnvelope by hand with coefficients taken from an engine. The others use the fixture, where
 * a test sets parameters, starts a note, renders whole output blocks and then reads the state of
 * the sounding voice. Time is counted in control blocks of 16 samples at the oversampled rate, so
 * durations must be converted through that rate and not the host's. Expected values are worked out
 * independently from formulas, anchor tables or a reference filter.
 */
#include "tests/engine/VoiceEngineTestFixture.h"

#include <cmath>
#include <limits>
#include <string>

using namespace EngineParameter;

namespace
{
    enum class Segment { attack, decay, release };

    // Control blocks until the remaining distance of a segment has halved, from its usual start.
    int blocksToHalve (Segment segment, const EnvelopeCoefficients& c)
    {
        SimpleEnvelope env;

        // The level and state are set together because the test for completion depends on both.
        // Decay and release start at full level and fall toward zero, so half the distance is a
        // level of 0.5; that holds for decay only while the sustain level is zero.
        switch (segment)
        {
            case Segment::attack:  env = { SimpleEnvelope::attackFromStart, 0.0f }; break;
            case Segment::decay:   env = { SimpleEnvelope::decay, 1.0f }; break;
            case Segment::release: env = { SimpleEnvelope::release, 1.0f }; break;
        }

        // The bound keeps a segment that never moves from hanging the test. The -1 returned then
        // becomes a negative duration, which fails the caller's comparison.
        for (int blocks = 1; blocks < 10000000; ++blocks)
        {
            env.nextValue (c);

            // The attack aims at 2 from 0: its distance has halved when it reaches 1.
            if (segment == Segment::attack ? env.state == SimpleEnvelope::decay : env.level <= 0.5f)
                return blocks;
        }

        return -1;
    }
}

TEST (VoiceEnvelope, SegmentsHalveTheirDistanceInTheKnobTime)
{
    // The same knob must give the same number of seconds at both host rates, which shows that the
    // coefficients follow the engine's rate and are not fixed per block.
    for (const float hostRate : { 44100.0f, 96000.0f })
    {
        VoiceEngine engine;
        engine.prepare (hostRate);
        const float blockSeconds = 16.0f / engine.getOversampledRate();

        for (const float knob : { 1.0f, 2.5f, 4.0f, 6.0f, 8.0f, 10.0f })
        {
            engine.setParameter (ENVA, knob);
            // Zero sustain makes the decay head for silence. With a sustain of 0.4 the distance
            // from 1 would already have halved at 0.7, and blocksToHalve would count too long.
            engine.setParameter (ENVS, 0.0f);
            engine.setParameter (ENVD, knob);
            engine.setParameter (ENV2R, knob);
            const float expected = envelopeTimeSeconds (knob);

            const struct { const char* name; Segment segment; const EnvelopeCoefficients& c; } segments[] = {
                { "ENV1 attack", Segment::attack, engine.getEnvelope1() },
                { "ENV1 decay", Segment::decay, engine.getEnvelope1() },
                { "ENV2 release", Segment::release, engine.getEnvelope2() },
            };

            for (const auto& s : segments)
            {
                SCOPED_TRACE (std::string (s.name) + " at " + std::to_string (knob) + ", host " + std::to_string (hostRate));
                const float seconds = (float) blocksToHalve (s.segment, s.c) * blockSeconds;
                // One block of counting, and the rounding of a single-precision multiplier
                // that lies within 1e-5 of 1 for the longest times.
                EXPECT_NEAR (seconds, expected, 1.01f * blockSeconds + 0.002f * expected);
            }
        }
    }
}

// A zero attack must reach full level and hand over to decay within a single call. The sustain
// knob runs from 0 to 10, so a setting of 4 means a level of 0.4.
TEST (VoiceEnvelope, InstantAttackKillAndSustain)
{
    VoiceEngine engine;
    engine.setParameter (ENVA, 0.0f);
    engine.setParameter (ENVD, 3.0f);
    engine.setParameter (ENVS, 4.0f);
    const auto& c = engine.getEnvelope1();

    SimpleEnvelope env { SimpleEnvelope::attackFromStart, 0.0f };
    EXPECT_EQ (env.nextValue (c), 1.0f);
    EXPECT_EQ (env.state, SimpleEnvelope::decay);

    // Decay approaches sustain exponentially and gets ever closer, so the loop runs long enough
    // for the remainder to drop below the tolerance.
    for (int i = 0; i < 20000; ++i)
        env.nextValue (c);
    EXPECT_NEAR (env.level, 0.4f, 1e-4f);

    // A jump to sustain lands there at once.
    env = { SimpleEnvelope::jumpToSustain, 1.0f };
    // The bracketed difference is zero, so the expected value is the sustain level whatever the
    // decay multiplier is.
    EXPECT_FLOAT_EQ (env.nextValue (c), 0.4f + (0.4f - 0.4f) * c.decay);
    EXPECT_EQ (env.state, SimpleEnvelope::decay);

    // The kill fade ignores the release knob: 570 blocks from full level to silence.
    env = { SimpleEnvelope::kill, 1.0f };
    int blocks = 0;
    // The limit of 1000 ends the loop if the fade never reaches idle; the count is then 1000 and
    // the comparison with 570 fails.
    while (env.state != SimpleEnvelope::idle && blocks < 1000)
    {
        env.nextValue (c);
        ++blocks;
    }
    EXPECT_EQ (blocks, 570);
    EXPECT_EQ (env.level, 0.0f);

    // Idle stays put.
    EXPECT_EQ (env.nextValue (c), 0.0f);
}

class VoiceControlBlock : public VoiceEngineFixture {};

// Measures how long the gate level takes to cover half its way up after note-on (0.45 ms) and half
// its way down after note-off (1.475 ms), at two host rates.
TEST_F (VoiceControlBlock, GateSmootherHalvingTimes)
{
    for (const float hostRate : { 44100.0f, 96000.0f })
    {
        SCOPED_TRACE (hostRate);
        engine->prepare (hostRate);
        set (Row::VCAMODE, 0.0f);
        const float blockSeconds = 16.0f / engine->getOversampledRate();
        // One output block covers as many control blocks as the oversampling factor, so each
        // render call advances the count by that factor.
        const int blocksPerOutput = engine->getOversampling();

        noteOn (60);
        const int v = gatedVoice();
        ASSERT_GE (v, 0);
        int blocks = 0;
        while (voice (v).gateLevel < 0.5f && blocks < 1000)
        {
            renderBlocks (1);
            blocks += blocksPerOutput;
        }
        // Output blocks hold several control blocks, so the measure is coarse by that much.
        EXPECT_NEAR ((float) blocks * blockSeconds, 0.00045f, blockSeconds * (float) blocksPerOutput);

        // Lets the rise settle before the release is timed. The fall is then measured against the
        // level actually held, so a small remainder below 1 does not shift the half-way point.
        renderBlocks (400);
        const float held = voice (v).gateLevel;
        EXPECT_NEAR (held, 1.0f, 1e-4f);
        noteOff (60);
        blocks = 0;
        while (voice (v).gateLevel > 0.5f * held && blocks < 1000)
        {
            renderBlocks (1);
            blocks += blocksPerOutput;
        }
        EXPECT_NEAR ((float) blocks * blockSeconds, 0.001475f, blockSeconds * (float) blocksPerOutput);
        // Clears the released voice so that the next rate starts from a silent engine.
        engine->reset (true);
    }
}

TEST_F (VoiceControlBlock, CutoffCurveRunsThroughItsAnchors)
{
    // The curve has 101 points, ten per knob unit, so anchor k sits at point 10 * k: knob 5 is
    // point 50, or 574 Hz. Between anchors equal steps are equal ratios, which puts point 55 at
    // the geometric mean of 574 and 1328, about 873 Hz.
    const float anchors[11] = { 10, 20, 46, 107, 248, 574, 1328, 3071, 7103, 16429, 38000 };

    for (int k = 0; k <= 10; ++k)
        EXPECT_NEAR (engine->getCutoffCurvePoint (10 * k), anchors[k], anchors[k] * 1e-5f) << k;

    for (int i = 1; i <= 100; ++i)
        EXPECT_GT (engine->getCutoffCurvePoint (i), engine->getCutoffCurvePoint (i - 1)) << i;

    // Geometric inside a decade.
    EXPECT_NEAR (engine->getCutoffCurvePoint (55), 574.0f * std::pow (1328.0f / 574.0f, 0.5f), 0.05f);
}

// Each of the six rows holds an offset, neutral at 0, and a gain, neutral at 1. Moving AGE
// recomputes the rows, but a voice works from the copy it took when its note began.
TEST_F (VoiceControlBlock, AgeRowsVaryOnlyNewVoices)
{
    for (int r = 0; r < 6; ++r)
    {
        EXPECT_EQ (engine->getAgeRow (r, 0), 0.0f);
        EXPECT_EQ (engine->getAgeRow (r, 1), 1.0f);
    }

    set (Row::ENVS, 10.0f);
    noteOn (60);
    // The first note must start before AGE moves, so that its copy holds the neutral 0 and 1
    // checked further down.
    renderBlocks (1);
    set (Row::AGE, 10.0f);

    EXPECT_NEAR (engine->getAgeRow (0, 0), 0.15f * std::cos (-2.0f), 1e-6f);
    // Traced through: cos(3) is about -0.990 and sin(-0.5858) about -0.553, so the gain is 1 -
    // 0.05 * 1.543, or about 0.923.
    EXPECT_NEAR (engine->getAgeRow (0, 1), 1.0f + 0.05f * (std::cos (3.0f) + std::sin (-0.5858f)), 1e-6f);
    EXPECT_NEAR (engine->getAgeRow (3, 0), 0.15f * (std::cos (4.5f + 2.2426f) + std::sin (9.0f + 3.0f)), 1e-5f);
    EXPECT_NEAR (engine->getAgeRow (5, 1), 1.0f + 0.05f * (std::sin (7.5f + 6.4852f) + std::cos (18.0f + 5.0f)), 1e-5f);

    bool varies = false;
    for (int r = 0; r < 6; ++r)
    {
        // The limits follow from the formulas: at most two waves of height 1 are summed, giving 2
        // * 0.15 = 0.3 for the offset and 2 * 0.05 = 0.1 for the gain.
        EXPECT_LE (std::abs (engine->getAgeRow (r, 0)), 0.3f);
        EXPECT_LE (std::abs (engine->getAgeRow (r, 1) - 1.0f), 0.1f);
        varies = varies || engine->getAgeRow (r, 0) != 0.0f;
    }
    EXPECT_TRUE (varies);

    // The sounding voice keeps the row it copied; the next one takes a new row.
    EXPECT_EQ (voice (0).age[0], 0.0f);
    EXPECT_EQ (voice (0).age[1], 1.0f);
    // No block is rendered before the new voice is read, so the row has to be copied during
    // note-on itself. Voice 1 is expected to hold row 2, so the row number is not the voice
    // number.
    noteOn (64);
    EXPECT_EQ (voice (1).age[0], engine->getAgeRow (2, 0));
    EXPECT_EQ (voice (1).age[1], engine->getAgeRow (2, 1));
}

TEST_F (VoiceControlBlock, KeyboardTrackingAndEnvelopePolarityMoveTheCutoff)
{
    set (Row::VCFFREQ, 5.0f);
    set (Row::ENVS, 10.0f);
    const float rate = engine->getOversampledRate();

    // Resets first so that the only gated voice is the one just started, then renders one block so
    // that the control code has set its filter. Returns -1 if no voice is gated, which matches no
    // expected target.
    auto cutoffTargetFor = [&] (int note, float tracking)
    {
        engine->reset (true);
        set (Row::VCFKYBD, tracking);
        noteOn (note);
        renderBlocks (1);
        for (int i = 0; i < 32; ++i)
            if (voice (i).gate > 0.0f)
                return voice (i).filter.getCutoffTarget();
        return -1.0f;
    };

    // Converts a frequency in Hz to the filter's own target value by way of a separate filter at
    // the same rate, so the comparisons need not repeat the filter's internal mapping.
    auto warpOf = [&] (float hz)
    {
        SaturatingFilterCore reference;
        reference.setSampleRate (rate);
        reference.setCutoff (hz, 0.0f);
        return reference.getCutoffTarget();
    };

    const float base = engine->getCutoffCurvePoint (50);
    // Note 60 is the pivot, where tracking has no effect. At full tracking an octave of keys
    // doubles or halves the cutoff; at 5 it moves half an octave, a factor of sqrt(2); at 0 the
    // key does not matter.
    EXPECT_NEAR (cutoffTargetFor (60, 10.0f), warpOf (base), 1e-6f);
    EXPECT_NEAR (cutoffTargetFor (72, 10.0f), warpOf (2.0f * base), 1e-5f);
    EXPECT_NEAR (cutoffTargetFor (48, 10.0f), warpOf (0.5f * base), 1e-5f);
    EXPECT_NEAR (cutoffTargetFor (72, 0.0f), warpOf (base), 1e-6f);
    EXPECT_NEAR (cutoffTargetFor (72, 5.0f), warpOf (std::sqrt (2.0f) * base), 1e-5f);

    // The envelope opens the filter, or closes it with the polarity inverted.
    set (Row::VCFENV, 5.0f);
    const float open = cutoffTargetFor (60, 0.0f);
    set (Row::VCFMODE, 0.0f);
    const float closed = cutoffTargetFor (60, 0.0f);
    EXPECT_GT (open, warpOf (base));
    EXPECT_LT (closed, warpOf (base));
}

TEST_F (VoiceControlBlock, PitchOffsetsAndLimits)
{
    auto incrementFor = [&] (int note, float octave, float tune)
    {
        engine->reset (true);
        set (Row::OCTAVE, octave);
        set (Row::TUNE, tune);
        noteOn (note);
        renderBlocks (1);
        for (int i = 0; i < 32; ++i)
            if (voice (i).gate > 0.0f)
                return voice (i).oscillator.getIncrement();
        return -1.0f;
    };

    // Octave 1 and tune 5 are the neutral settings. The increment is in cycles per oversampled
    // sample, so note 60 gives 261.6256 Hz divided by that rate. Tune at 10 raises the pitch by 7
    // semitones.
    const float middle = incrementFor (60, 1.0f, 5.0f);
    EXPECT_NEAR (middle, 261.6256f / engine->getOversampledRate(), 1e-8f);
    EXPECT_NEAR (incrementFor (60, 2.0f, 5.0f) / middle, 2.0f, 1e-4f);
    EXPECT_NEAR (incrementFor (60, 0.0f, 5.0f) / middle, 0.5f, 1e-4f);
    EXPECT_NEAR (std::log2 (incrementFor (60, 1.0f, 10.0f) / middle) * 12.0f, 7.0f, 1e-3f);

    // The pitch stays inside the MIDI range.
    EXPECT_EQ (incrementFor (127, 2.0f, 10.0f), incrementFor (127, 1.0f, 5.0f));
    // Both ends are compared exactly because both calls must arrive at the same clamped pitch. At
    // the top, 127 + 12 + 7 would be 146 and is held at 127.
    EXPECT_EQ (incrementFor (0, 0.0f, 0.0f), incrementFor (0, 1.0f, 5.0f));
}

TEST_F (VoiceControlBlock, ModWheelModeScalesTheLfo)
{
    set (Row::DCOLFO, 10.0f);
    set (Row::LFORATE, 8.0f);
    set (Row::LFOMODE, 2.0f);
    set (Row::ENVS, 10.0f);

    auto pitchSpread = [&] (float wheel)
    {
        engine->modWheel = wheel;
        engine->reset (true);
        noteOn (60);
        const int v = gatedVoice();
        // The starting values lie outside the range of real increments, so the first block
        // replaces both. The result is the peak-to-peak pitch movement in semitones.
        float lowest = 1.0f, highest = 0.0f;
        for (int b = 0; b < 400; ++b)
        {
            renderBlocks (1);
            lowest = std::min (lowest, voice (v).oscillator.getIncrement());
            highest = std::max (highest, voice (v).oscillator.getIncrement());
        }
        return std::log2 (highest / lowest) * 12.0f;
    };

    // With the wheel down the pitch must not move at all, so highest and lowest are identical and
    // the logarithm of their ratio is exactly 0.
    EXPECT_EQ (pitchSpread (0.0f), 0.0f);
    const float half = pitchSpread (0.5f);
    const float full = pitchSpread (1.0f);
    EXPECT_GT (half, 0.1f);
    EXPECT_NEAR (full / half, 2.0f, 0.05f);
}

TEST_F (VoiceControlBlock, SilenceIsExactlyZeroAndExtremesStayBounded)
{
    for (float x : renderBlocks (64))
        ASSERT_EQ (x, 0.0f);

    // Everything at its most: finite and bounded output.
    for (const auto& [row, value] : std::initializer_list<std::pair<int, float>> {
             { VCFRES, 10.0f }, { VOLUME, 10.0f }, { VCALEVEL, 10.0f }, { DCOPULSE, 1.0f }, { DCOSUB, 1.0f },
             { DCOSUBVOL, 10.0f }, { DCONOISE, 10.0f }, { UNISON, 5.0f }, { FATNESS, 10.0f }, { DCOLFO, 10.0f },
             { LFORATE, 10.0f }, { VCFLFO, 10.0f }, { VCFENV, 10.0f }, { BENDDCO, 10.0f }, { BENDVCF, 10.0f },
             { AGE, 10.0f }, { HPF, 3.0f }, { DCOPWM, 10.0f }, { DCOMOD, 2.0f }, { VCFKYBD, 10.0f } })
        set (row, value);

    engine->pitchBend = 1.0f;
    engine->modWheel = 1.0f;

    for (int n = 20; n < 120; n += 7)
        noteOn (n, 127);

    float peak = 0.0f;
    for (float x : renderBlocks (4000))
    {
        // This has to come before the peak update: std::max keeps its first argument when the
        // second is not a number, so such a sample would otherwise vanish from the peak.
        ASSERT_TRUE (std::isfinite (x));
        peak = std::max (peak, std::abs (x));
    }

    // The lower limit proves that the voices really sounded, as silence would pass the finite
    // check too. The upper one only catches runaway growth and is far above any normal level.
    EXPECT_GT (peak, 0.01f);
    EXPECT_LT (peak, 10000.0f);
}

TEST_F (VoiceControlBlock, GlideStartsFromThePreviousNoteUnlessAPhraseStartsAfresh)
{
    const struct { const char* name; float legatoOnly; bool keepFirstKeyDown; float expectedStart; } cases[] = {
        { "legato only, new phrase: no glide", 1.0f, false, 67.0f },
        { "legato only, key still held: glides", 1.0f, true, 60.0f },
        { "always: glides from the released phrase", 0.0f, false, 60.0f },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // Builds the fixture state anew for each case, so no glide position or held key carries
        // over from the one before.
        SetUp();
        set (Row::GLIDERATE, 5.0f);
        set (Row::GLIDEMODE, c.legatoOnly);
        set (Row::ENVS, 10.0f);

        noteOn (60);
        renderBlocks (400);   // the global glide settles on 60

        if (! c.keepFirstKeyDown)
            noteOff (60);

        noteOn (67);
        int v = -1;
        for (int i = 0; i < 32; ++i)
            if (voice (i).gate > 0.0f && voice (i).note == 67)
                v = i;

        ASSERT_GE (v, 0);
        // Read before any block is rendered after the second note-on, so the pitch is still at its
        // starting point. The target is 67 in every case; only the start differs.
        EXPECT_EQ (voice (v).glidePitch, c.expectedStart);
        EXPECT_EQ (engine->getGlideTarget(), 67.0f);
    }
}

TEST_F (VoiceControlBlock, AmplifierFollowsItsTargetSampleBySample)
{
    // At 192 kHz one output block is one control block. The level after each block must be what
    // sixteen one-pole steps toward the block's target give while the gate is on, and the target
    // itself once the gate is off (a linear ramp that lands there).
    const struct { const char* name; float vcaMode; } cases[] = {
        { "envelope", 1.0f },
        { "gate", 0.0f },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        SetUp();
        engine->prepare (192000.0f);
        set (Row::VCAMODE, c.vcaMode);
        set (Row::ENVA, 3.0f);
        set (Row::ENVD, 5.0f);
        set (Row::ENVS, 5.0f);
        set (Row::ENVR, 4.0f);
        set (Row::VCALEVEL, 8.0f);
        set (Row::VEL2VOL, 5.0f);
        set (Row::AGE, 4.0f);
        noteOn (60, 90);
        const int v = gatedVoice();
        ASSERT_GE (v, 0);

        // The one-pole coefficient for a distance that halves every 2 ms, which is 384 samples at
        // 192 kHz. It comes to about 0.0018, so sixteen steps leave 2^(-16/384), or about 97
        // percent, of the distance.
        const double w = 1.0 - std::exp2 (-1.0 / (0.002 * 192000.0));

        for (int block = 0; block < 400; ++block)
        {
            if (block == 250)
                noteOff (60);

            // Gate and level are taken after any note-off but before rendering, since they are the
            // state the block starts from. Block 250 is therefore already checked as a ramp.
            const bool gateOn = voice (v).gate > 0.0f;
            double level = voice (v).level;
            renderBlocks (1);

            // Read after rendering, because the block's target uses the envelope or gate level
            // computed for that same block. The factor 0.8 in the target is VCALEVEL 8 on its
            // scale of ten.
            const double source = c.vcaMode > 0.0f ? voice (v).env1.level : voice (v).gateLevel;
            const double target = source * voice (v).velocityGain * 0.8 * voice (v).age[1] * 1.5;

            if (gateOn)
                for (int j = 0; j < 16; ++j)
                    level += w * (target - level);
            else
                level = target;

            ASSERT_NEAR (voice (v).level, level, 2e-6 * std::max (1.0, std::abs (target))) << "block " << block;
        }

        // Makes sure that age and velocity really changed the level; at a neutral 1 either factor
        // could drop out of the engine's calculation unnoticed.
        EXPECT_NE (voice (v).age[1], 1.0f);
        EXPECT_LT (voice (v).velocityGain, 1.0f);
    }
}
