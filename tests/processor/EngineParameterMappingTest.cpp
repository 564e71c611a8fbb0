/*
 * Checks how normalised parameter values, from 0 to 1 in these tests, become writes to the
 * engine's rows. The tests start from a full value set, change the parameters of interest and call
 * the mapping functions, which either put row and value pairs in an EngineWrites or return a
 * settings struct. The pushed rows and the parameters that go at once are covered separately, then
 * together for ranges and for the displayed division texts. The write lists are compared position
 * by position, so the order of the writes is part of what is checked. The remaining tests cover
 * chorus, effects, pitch depth and muting, which are read from the same value set.
 */
#include "processor/EngineParameterMapping.h"
#include "processor/ValueTexts.h"

#include <gtest/gtest.h>

#include <cmath>
#include <set>
#include <vector>

namespace param = velk::param;
namespace em = velk::enginemapping;
using namespace EngineParameter;

namespace
{
// A bare row and value pair that can be written as a braced literal, so the expected lists below
// read as tables.
struct Write
{
    int row;
    float value;
};

// Copies the pairs into a vector in iteration order, which gives expectWrites a size and an index
// to compare by. The pulse width limits are not rows and are lost here, so tests that care about
// them read the EngineWrites directly.
std::vector<Write> writesOf (const velk::EngineWrites& w)
{
    std::vector<Write> out;
    for (const auto& e : w)
        out.push_back ({ e.row, e.value });
    return out;
}

// Compares two lists in order. Rows must match exactly, while values may differ by the few units
// in the last place that EXPECT_FLOAT_EQ allows, because products such as 0.66 times 10 are
// rounded.
void expectWrites (const std::vector<Write>& actual, const std::vector<Write>& expected)
{
    // The sizes must agree before the loop, which indexes actual by the length of expected. A
    // failed ASSERT returns from this helper only, so the calling test carries on with its next
    // check.
    ASSERT_EQ (actual.size(), expected.size());

    for (size_t i = 0; i < expected.size(); ++i)
    {
        // The index is printed because a missing or swapped write shows up as a mismatch at a
        // position, not as a wrong value for a known row.
        EXPECT_EQ (actual[i].row, expected[i].row) << "write " << i;
        EXPECT_FLOAT_EQ (actual[i].value, expected[i].value)
            << "write " << i << " (" << definition (expected[i].row).name << ")";
    }
}

// The normalised value of choice index i of a row.
float choice (int parameter, int i)
{
    // Choices are spread evenly with the first at 0 and the last at 1, so a row with four choices
    // has them at 0, 1/3, 2/3 and 1. The row needs at least two choices, or the divisor is zero.
    return (float) i / (float) (velk::parameterTable[(size_t) parameter].numChoices - 1);
}
} // namespace

// The whole push in one table: each parameter gets its own value, so a law on the wrong
// parameter, a wrong factor, a wrong choice order or a wrong push order all show.
TEST (EngineParameterMapping, FullPushWritesEveryRowInOrder)
{
    auto v = velk::defaultParameterValues();
    v[param::DcoLfo] = 0.1f;                  v[param::DcoPwm] = 0.2f;
    v[param::DcoModulation] = choice (param::DcoModulation, 0); // "ENV2"
    v[param::DcoPulse] = 1.0f;                v[param::DcoSaw] = 0.0f;
    v[param::DcoSuboscillator] = 1.0f;        v[param::DcoSuboscillatorVolume] = 0.3f;
    v[param::DcoSuboscillatorOctave] = 1.0f;  // "-36"
    // Highpass at full scale must arrive as 3, whereas continuous values such as 0.4 for the noise
    // arrive as 4, ten times the input.
    v[param::DcoNoise] = 0.4f;                v[param::Highpass] = 1.0f;
    v[param::VcfFrequency] = 0.66f;           v[param::VcfResonance] = 0.5f;
    // The top of this parameter maps to row value 0, so the direction is reversed. VcaMode below
    // is reversed in the same way, while VcfEnvelopeSource keeps its direction and gives 1.
    v[param::VcfEnvelopeMode] = 1.0f;         // "NEGATIVE"
    v[param::VcfEnvelope] = 0.6f;
    v[param::VcfEnvelopeSource] = 1.0f;       // "ENV2"
    v[param::VcfLfo] = 0.7f;                  v[param::VcfKeyboardTracking] = 0.8f;
    v[param::Velocity] = 0.9f;                v[param::VcfVelocity] = 0.25f;
    v[param::LfoDelay] = 0.35f;               v[param::LfoWave] = 1.0f; // "S&H"
    // With sync off the push must contain LFORATE, here 0.45 times 10, and no LFOSTEP. The size
    // check in expectWrites would catch an extra step row.
    v[param::LfoSync] = 0.0f;                 v[param::LfoRate] = 0.45f;
    v[param::VcaMode] = 1.0f;                 // "GATE"
    v[param::VcaLevel] = 0.55f;
    v[param::Env1Attack] = 0.01f;  v[param::Env1Decay] = 0.02f;  v[param::Env1Sustain] = 0.03f;  v[param::Env1Release] = 0.04f;
    v[param::Env2Attack] = 0.05f;  v[param::Env2Decay] = 0.06f;  v[param::Env2Sustain] = 0.07f;  v[param::Env2Release] = 0.08f;
    v[param::GlideLegato] = 1.0f;             v[param::Glide] = 0.15f;
    v[param::LfoTrigger] = 1.0f;
    v[param::BendDco] = 0.12f;                v[param::BendVcf] = 0.13f;
    v[param::ModDco] = 0.5f;                  v[param::ModVcf] = 0.75f;
    v[param::Volume] = 0.95f;                 v[param::Tune] = 0.5f;

    velk::EngineWrites writes;
    em::addPushedRows (v, writes);

    // The list is in push order, not in the order the values were set above. A new pushed row must
    // be inserted at its own position, since every later entry shifts.
    expectWrites (writesOf (writes), {
        { DCOLFO, 1.0f },   { DCOPWM, 2.0f },    { DCOMOD, 3.0f },    { DCOPULSE, 1.0f },
        { DCOSAW, 0.0f },   { DCOSUB, 1.0f },    { DCOSUBVOL, 3.0f }, { SUBDIV, 2.0f },
        { DCONOISE, 4.0f }, { HPF, 3.0f },       { VCFFREQ, 6.6f },   { VCFRES, 5.0f },
        { VCFMODE, 0.0f },  { VCFENV, 6.0f },    { VCFENVSEL, 1.0f }, { VCFLFO, 7.0f },
        { VCFKYBD, 8.0f },  { VEL2VOL, 9.0f },   { VEL2CUT, 2.5f },   { LFODELAY, 3.5f },
        { LFOSHAPE, 5.0f }, { LFOSYNC, 0.0f },   { LFORATE, 4.5f },   { VCAMODE, 0.0f },
        { VCALEVEL, 5.5f }, { ENVA, 0.1f },      { ENVD, 0.2f },      { ENVS, 0.3f },
        { ENVR, 0.4f },     { ENV2A, 0.5f },     { ENV2D, 0.6f },     { ENV2S, 0.7f },
        { ENV2R, 0.8f },    { GLIDEMODE, 1.0f }, { GLIDERATE, 1.5f }, { LFOTRIG, 1.0f },
        { BENDDCO, 1.2f },  { BENDVCF, 1.3f },   { MODDCO, 5.0f },    { MODVCF, 7.5f },
        { VOLUME, 9.5f },   { TUNE, 5.0f },
    });

    // No immediate parameter's row is part of the full push.
    for (const auto& w : writes)
        for (int row : { (int) HOLD, (int) ARPON, (int) POLY, (int) OCTAVE, (int) MODE, (int) AGE, (int) UNISON, (int) LFOMODE })
            EXPECT_NE (w.row, row) << definition (row).name;
}

TEST (EngineParameterMapping, LfoSyncChoosesTheRateRow)
{
    // Sync on with the rate at 0.5 should give a step of 0.5 times 23, which is 11.5. The fraction
    // stays in the write.
    auto v = velk::defaultParameterValues();
    v[param::LfoSync] = 1.0f;
    v[param::LfoRate] = 0.5f;

    velk::EngineWrites writes;
    em::addPushedRows (v, writes);

    // Keeps just the three rows that sync can affect, in their pushed order, so the comparison
    // proves both that LFOSYNC comes before LFOSTEP and that LFORATE is absent.
    std::vector<Write> lfo;
    for (const auto& w : writes)
        if (w.row == LFOSYNC || w.row == LFOSTEP || w.row == LFORATE)
            lfo.push_back ({ w.row, w.value });

    // LFORATE keeps its last free-running value while the step follows the rate.
    expectWrites (lfo, { { LFOSYNC, 1.0f }, { LFOSTEP, 11.5f } });
}

// The seventeen parameters that reach the engine on their own, each as one table row.
TEST (EngineParameterMapping, ImmediateParameters)
{
    struct Case
    {
        int parameter;
        float value;
        std::vector<Write> writes;
        // Sets ArpeggiatorSync for the case and matters for the rate rows. Cases that leave it out
        // run with sync off.
        bool syncOn = false;
    };

    // Choice order and row order often differ: ArpeggiatorMode index 0 gives 3 and index 1 gives
    // 0. Voices adds six to its index, so index 26 gives 32. Legato is inverted, and a switch at
    // 0.4 counts as off. Changing either the arpeggiator's sync or its rate must send both the
    // sync row and the matching rate row.
    const Case cases[] = {
        { param::ArpeggiatorEnable, 1.0f, { { ARPON, 1 } } },
        { param::ArpeggiatorEnable, 0.4f, { { ARPON, 0 } } },
        { param::ArpeggiatorMode, choice (param::ArpeggiatorMode, 0), { { ARPMODE, 3 } } }, // RANDOM
        { param::ArpeggiatorMode, choice (param::ArpeggiatorMode, 1), { { ARPMODE, 0 } } }, // DOWN
        { param::ArpeggiatorMode, choice (param::ArpeggiatorMode, 2), { { ARPMODE, 1 } } }, // UP & DOWN
        { param::ArpeggiatorMode, choice (param::ArpeggiatorMode, 3), { { ARPMODE, 2 } } }, // UP
        { param::ArpeggiatorRange, choice (param::ArpeggiatorRange, 0), { { ARPRANGE, 0 } } }, // 4 OCT
        { param::ArpeggiatorRange, choice (param::ArpeggiatorRange, 3), { { ARPRANGE, 3 } } }, // 1 OCT
        { param::ArpeggiatorBarReset, choice (param::ArpeggiatorBarReset, 0), { { ARPRESET, 3 } } }, // 4 BARS
        { param::ArpeggiatorBarReset, choice (param::ArpeggiatorBarReset, 3), { { ARPRESET, 0 } } }, // OFF
        { param::ArpeggiatorVelocity, 0.0f, { { ARPVELMODE, 1 } } }, // EACH
        { param::ArpeggiatorVelocity, 1.0f, { { ARPVELMODE, 0 } } }, // LAST
        { param::ArpeggiatorNoteOrder, choice (param::ArpeggiatorNoteOrder, 0), { { ARPORDER, 2 } } }, // CHORD
        { param::ArpeggiatorNoteOrder, choice (param::ArpeggiatorNoteOrder, 2), { { ARPORDER, 0 } } }, // PITCH
        { param::ArpeggiatorSync, 1.0f, { { ARPSYNC, 2 }, { ARPSTEP, 11.5f } }, true },
        { param::ArpeggiatorRate, 0.5f, { { ARPSYNC, 2 }, { ARPSTEP, 11.5f } }, true },
        { param::ArpeggiatorSync, 0.0f, { { ARPSYNC, 0 }, { ARPRATE, 5.0f } } },
        { param::ArpeggiatorRate, 0.5f, { { ARPSYNC, 0 }, { ARPRATE, 5.0f } } },
        { param::Hold, 1.0f, { { HOLD, 1 } } },
        { param::LfoTriggerMode, choice (param::LfoTriggerMode, 0), { { LFOMODE, 2 } } }, // MOD WHEEL
        { param::LfoTriggerMode, choice (param::LfoTriggerMode, 1), { { LFOMODE, 0 } } }, // MANUAL
        { param::LfoTriggerMode, choice (param::LfoTriggerMode, 2), { { LFOMODE, 1 } } }, // AUTO
        { param::Voices, choice (param::Voices, 0), { { POLY, 6 } } },
        { param::Voices, choice (param::Voices, 2), { { POLY, 8 } } },
        { param::Voices, choice (param::Voices, 26), { { POLY, 32 } } },
        { param::Octave, choice (param::Octave, 0), { { OCTAVE, 0 } } },
        { param::Octave, choice (param::Octave, 2), { { OCTAVE, 2 } } },
        { param::Monophonic, 1.0f, { { MODE, 1 } } },
        { param::Legato, 1.0f, { { TRIGOFF, 0 } } },
        { param::Legato, 0.0f, { { TRIGOFF, 1 } } },
        { param::UnisonAmount, choice (param::UnisonAmount, 5), { { UNISON, 5 } } },
        { param::UnisonFat, 0.3f, { { FATNESS, 3 } } },
        { param::Age, 0.5f, { { AGE, 5 } } },
        { param::Volume, 0.7f, {} }, // not immediate: nothing
    };

    for (const auto& c : cases)
    {
        // expectWrites reports only a write index and row name, so the trace adds which
        // parameter's case failed.
        SCOPED_TRACE (velk::parameterTable[(size_t) c.parameter].name);
        auto v = velk::defaultParameterValues();
        // Sync and rate are set before the case's own value, so that a case for either of them
        // overrides these. The fixed rate of 0.5 gives the sync cases a known result: 11.5 when
        // synced, 5 when free.
        v[(size_t) param::ArpeggiatorSync] = c.syncOn ? 1.0f : 0.0f;
        v[(size_t) param::ArpeggiatorRate] = 0.5f;
        v[(size_t) c.parameter] = c.value;

        // A new object for each case keeps rows and the pulse width flag from carrying over, for
        // instance from Age to the Volume case that expects nothing.
        velk::EngineWrites writes;
        em::addImmediateWrites (c.parameter, v, writes);
        expectWrites (writesOf (writes), c.writes);
        // Age is the one parameter that also carries pulse width limits, next to its ordinary AGE
        // row.
        EXPECT_EQ (writes.hasPulseWidthLimits, c.parameter == param::Age);
    }
}

TEST (EngineParameterMapping, AgeLowersThePulseWidthLimits)
{
    auto v = velk::defaultParameterValues();
    v[param::Age] = 1.0f;

    velk::EngineWrites writes;
    em::addImmediateWrites (param::Age, v, writes);
    // The limits are meaningful only when the flag is set, so the test stops here if it is not.
    ASSERT_TRUE (writes.hasPulseWidthLimits);
    // At full age the upper limit is about 0.48, just under the 0.5 it is subtracted from.
    EXPECT_FLOAT_EQ (writes.pulseWidthMax, 0.5f - 0.02000001f);
    EXPECT_FLOAT_EQ (writes.pulseWidthMin, 0.03f);
}

TEST (EngineParameterMapping, ExactlyTheSeventeenGoAtOnce)
{
    const std::set<int> immediate { param::ArpeggiatorMode, param::ArpeggiatorRange, param::ArpeggiatorBarReset,
                                    param::ArpeggiatorRate, param::ArpeggiatorSync, param::ArpeggiatorEnable,
                                    param::ArpeggiatorNoteOrder, param::ArpeggiatorVelocity, param::Hold,
                                    param::LfoTriggerMode, param::Voices, param::Octave, param::Monophonic,
                                    param::Legato, param::UnisonAmount, param::UnisonFat, param::Age };

    // Walks the whole parameter table, so a parameter that is wrongly immediate fails just as one
    // that is wrongly left out.
    for (const auto& row : velk::parameterTable)
    {
        const bool expected = immediate.count (row.index) > 0;
        EXPECT_EQ (em::isImmediate (row.index), expected) << row.name;
        // The name lookup must agree with isImmediate: it gives the parameter's own index, or -1
        // even for a valid name whose parameter waits for the push.
        EXPECT_EQ (em::immediateIndexForName (row.name), expected ? row.index : -1) << row.name;
    }

    // The callback's names are compared exactly.
    EXPECT_EQ (em::immediateIndexForName ("voices"), -1);
    // A trailing space is enough to miss, so names are not trimmed either.
    EXPECT_EQ (em::immediateIndexForName ("Voices "), -1);
}

// Whatever the values, every write stays inside its row's range, so the engine's clamp never
// hides a wrong factor; at the built-in defaults the Part's examples hold.
TEST (EngineParameterMapping, WritesStayInsideTheirRows)
{
    // The ends reach the row limits and also both sides of the sync switches: 0 selects the free
    // rates and 1 the steps. The quarter points can fall between the positions of a choice
    // parameter.
    for (const float x : { 0.0f, 0.25f, 0.5f, 0.75f, 1.0f })
    {
        velk::ParameterValues v;
        v.fill (x);

        velk::EngineWrites writes;
        em::addPushedRows (v, writes);
        // Runs over every parameter, not just the immediate ones, as the others add nothing.
        // Together with the push this covers both routes to the engine.
        for (int p = 0; p < velk::parameterCount; ++p)
            em::addImmediateWrites (p, v, writes);

        for (const auto& w : writes)
        {
            const auto& row = definition (w.row);
            EXPECT_GE (w.value, row.minimum) << row.name << " at " << x;
            EXPECT_LE (w.value, row.maximum) << row.name << " at " << x;
        }
    }

    velk::EngineWrites defaults;
    em::addPushedRows (velk::defaultParameterValues(), defaults);
    for (const auto& w : defaults)
    {
        if (w.row == DCOMOD)
        {
            // The default choice must arrive as 2, whereas index 0 of the same parameter arrives
            // as 3 in the full push.
            EXPECT_EQ (w.value, 2.0f); // "LFO"
        }
    }
}

TEST (EngineParameterMapping, ChorusModes)
{
    const struct
    {
        float first, second;
        int mode;
        // The two switches combine into one mode: first alone 0, second alone 1, both 2. With
        // neither on, the mode is -1 and the mix target drops from 0.5 to 0.
        float mix;
    } cases[] = { { 1, 0, 0, 0.5f }, { 0, 1, 1, 0.5f }, { 1, 1, 2, 0.5f }, { 0, 0, -1, 0.0f } };

    for (const auto& c : cases)
    {
        auto v = velk::defaultParameterValues();
        v[param::ChorusI] = c.first;
        v[param::ChorusII] = c.second;
        v[param::ChorusRate] = 0.8f;
        v[param::ChorusModel] = 1.0f;

        const auto s = em::chorusSettings (v);
        EXPECT_EQ (s.mode, c.mode) << c.first << " " << c.second;
        EXPECT_EQ (s.mixTarget, c.mix);
        // Rate passes through unscaled and, like the model, is still reported when both switches
        // are off.
        EXPECT_EQ (s.rate, 0.8f);
        EXPECT_TRUE (s.secondModel);
    }
}

TEST (EngineParameterMapping, EffectSettings)
{
    const struct
    {
        float tone;
        // One control moves two filters in turn. The lower half raises the low-pass linearly from
        // 1000 to 20000, so 0.25 gives 1000 + 0.5 * 19000 = 10500. The upper half leaves it there
        // and raises the high-pass from 20 to 1000, so 0.75 gives 20 + 0.5 * 980 = 510.
        float lowPass, highPass;
    } springCases[] = { { 0.0f, 1000, 20 }, { 0.25f, 10500, 20 }, { 0.5f, 20000, 20 }, { 0.75f, 20000, 510 }, { 1.0f, 20000, 1000 } };

    for (const auto& c : springCases)
    {
        auto v = velk::defaultParameterValues();
        v[param::SpringTone] = c.tone;
        const auto s = em::effectSettings (v);
        EXPECT_FLOAT_EQ (s.springLowPassHz, c.lowPass) << c.tone;
        EXPECT_FLOAT_EQ (s.springHighPassHz, c.highPass) << c.tone;
    }

    const struct
    {
        float x;
        // These scales are exponential, so the midpoint is the geometric mean of the ends:
        // sqrt(500 * 5000) is about 1581.14 and sqrt(0.01 * 20) about 0.4472.
        float toneHz, rateHz;
    } cases[] = { { 0.0f, 500, 0.01f }, { 0.5f, 1581.1388f, 0.4472136f }, { 1.0f, 5000, 20 } };

    for (const auto& c : cases)
    {
        auto v = velk::defaultParameterValues();
        v[param::DriveTone] = c.x;
        v[param::PhaserRate] = c.x;
        const auto s = em::effectSettings (v);
        // The tolerance is relative, because one fixed margin could not suit both 0.01 and 5000.
        EXPECT_NEAR (s.driveToneHz, c.toneHz, c.toneHz * 1e-5f);
        EXPECT_NEAR (s.phaserRateHz, c.rateHz, c.rateHz * 1e-5f);
    }

    auto v = velk::defaultParameterValues();
    v[param::DriveAmount] = 0.3f;  v[param::EchoRate] = 0.6f;     v[param::EchoSync] = 0.0f;
    v[param::EchoFeedback] = 0.7f; v[param::EchoEnable] = 1.0f;   v[param::SpringPreDelay] = 0.2f;
    v[param::PhaserFeedback] = 0.9f;
    const auto s = em::effectSettings (v);
    // These values are handed over unchanged, so exact comparison is right.
    EXPECT_EQ (s.driveAmount, 0.3f);
    EXPECT_EQ (s.echoRate, 0.6f);
    EXPECT_FALSE (s.echoSync);
    EXPECT_EQ (s.echoFeedback, 0.7f);
    EXPECT_TRUE (s.echoEnabled);
    EXPECT_EQ (s.springPreDelay, 0.2f);
    EXPECT_EQ (s.phaserFeedback, 0.9f);
}

TEST (EngineParameterMapping, DepthAndMute)
{
    auto v = velk::defaultParameterValues();
    EXPECT_FALSE (em::muted (v)); // "Bypass" is on by default
    EXPECT_EQ (em::lfoPitchDepth (v), 0.2f);

    // Bypass reads the other way round from its name: 1 lets sound through and 0 mutes.
    v[param::Bypass] = 0.0f;
    v[param::DcoLfoExtended] = 1.0f;
    EXPECT_TRUE (em::muted (v));
    // The extended switch adds 1 to the default depth of 0.2.
    EXPECT_EQ (em::lfoPitchDepth (v), 1.2f);

    // A value that is no number never reaches a row.
    v[param::VcfFrequency] = std::nanf ("");
    velk::EngineWrites writes;
    em::addPushedRows (v, writes);
    for (const auto& w : writes)
        EXPECT_FALSE (std::isnan (w.value)) << definition (w.row).name;
}

// The synced rate texts name the division the engine is given: the LFO's division index and
// the arpeggiator's step index come from the same value by the same cut.
TEST (EngineParameterMapping, DivisionTextsNameTheStepTheEnginePlays)
{
    namespace vt = velk::valuetexts;
    // The callback supplies the sync state to the text side. It answers true to match the sync
    // values set in the loop, so that texts and writes both describe divisions.
    const auto lfoText = vt::forParameter (param::LfoRate, [] { return std::optional<bool> (true); }).valueToText;
    const auto arpText = vt::forParameter (param::ArpeggiatorRate, [] { return std::optional<bool> (true); }).valueToText;

    // 460 is 20 times 23, so every twentieth value lies on a step boundary. There a rounding
    // difference between text and write would show as neighbouring divisions.
    for (int i = 0; i <= 460; ++i)
    {
        const float x = (float) i / 460.0f;
        auto v = velk::defaultParameterValues();
        v[param::LfoSync] = 1.0f;
        v[param::LfoRate] = x;
        v[param::ArpeggiatorSync] = 1.0f;
        v[param::ArpeggiatorRate] = x;

        velk::EngineWrites writes;
        em::addPushedRows (v, writes);
        // The arpeggiator's step is not part of the push and has to be requested through its own
        // parameter.
        em::addImmediateWrites (param::ArpeggiatorRate, v, writes);

        for (const auto& w : writes)
        {
            const int step = (int) w.value; // the engine keeps the integer part
            if (w.row == LFOSTEP)
            {
                // The LFO's text list runs opposite to its steps. At x = 0.5 the write is 11.5,
                // the step 11 and the text index 12; at x = 1 the step is 23 and the index 0.
                EXPECT_EQ (lfoText (x, 0), vt::lfoDivisions()[23 - step]) << x;
            }
            if (w.row == ARPSTEP)
            {
                // The arpeggiator's list runs with its steps, so the same x = 0.5 uses index 11
                // directly.
                EXPECT_EQ (arpText (x, 0), vt::arpeggiatorDivisions()[step]) << x;
            }
        }
    }
}
