/*
 * Turns a snapshot of normalised parameter values into engine row writes, chorus settings and
 * effect settings. A caller first fills the snapshot, then either translates one immediate
 * parameter with addImmediateWrites or walks the whole push table with addPushedRows. Both append
 * to an EngineWrites list, whose order is the order in which the rows are to be applied. The same
 * small laws (scaling, switches, choice indexes) serve both paths. Nothing is kept between calls,
 * so equal snapshots give equal results.
 */
#include "processor/EngineParameterMapping.h"

#include <cmath>

namespace velk
{
namespace
{
using namespace EngineParameter;

// How a pushed row's value comes from its normalised parameter; rowValue has one case for each
// law.
enum class Law
{
    times,    // clamp(factor v, 0, factor)
    onOff,    // 1 when on
    inverted, // 0 when on
    index,    // the choice index
    mapped    // the choice index through a list of row values
};

// One entry of the push table. Only Law::times reads factor and only Law::mapped reads values, so
// entries with other laws leave them at 0 and empty.
struct PushedRow
{
    int parameter;
    int row;
    Law law;
    float factor;              // times
    std::array<int, 4> values; // mapped: row value by choice index
};

// The rows of a full push, in push order. "LFO Sync" and "LFO Rate" (between LFOSHAPE and
// VCAMODE) are written by hand, because the switch decides which rate row follows.
constexpr int lfoSyncPosition = 21;

// lfoSyncPosition counts these entries from 0, so adding or removing one above VCAMODE means
// changing that constant too. The 40 entries and the two LFO rows make 42 writes, which fits the
// 64 of EngineWrites; beyond that limit, add drops writes without a sign.
constexpr PushedRow pushedRows[] = {
    { param::DcoLfo,                 DCOLFO,    Law::times,    10.0f, {} },
    { param::DcoPwm,                 DCOPWM,    Law::times,    10.0f, {} },
    { param::DcoModulation,          DCOMOD,    Law::mapped,   0.0f,  { 3, 0, 1, 2 } }, // ENV2, ENV1, MANUAL, LFO
    { param::DcoPulse,               DCOPULSE,  Law::onOff,    0.0f,  {} },
    { param::DcoSaw,                 DCOSAW,    Law::onOff,    0.0f,  {} },
    { param::DcoSuboscillator,       DCOSUB,    Law::onOff,    0.0f,  {} },
    { param::DcoSuboscillatorVolume, DCOSUBVOL, Law::times,    10.0f, {} },
    { param::DcoSuboscillatorOctave, SUBDIV,    Law::index,    0.0f,  {} },
    { param::DcoNoise,               DCONOISE,  Law::times,    10.0f, {} },
    { param::Highpass,               HPF,       Law::times,    3.0f,  {} },
    { param::VcfFrequency,           VCFFREQ,   Law::times,    10.0f, {} },
    { param::VcfResonance,           VCFRES,    Law::times,    10.0f, {} },
    { param::VcfEnvelopeMode,        VCFMODE,   Law::inverted, 0.0f,  {} }, // POSITIVE 1
    { param::VcfEnvelope,            VCFENV,    Law::times,    10.0f, {} },
    { param::VcfEnvelopeSource,      VCFENVSEL, Law::onOff,    0.0f,  {} }, // ENV1 0, ENV2 1
    { param::VcfLfo,                 VCFLFO,    Law::times,    10.0f, {} },
    { param::VcfKeyboardTracking,    VCFKYBD,   Law::times,    10.0f, {} },
    { param::Velocity,               VEL2VOL,   Law::times,    10.0f, {} },
    { param::VcfVelocity,            VEL2CUT,   Law::times,    10.0f, {} },
    { param::LfoDelay,               LFODELAY,  Law::times,    10.0f, {} },
    { param::LfoWave,                LFOSHAPE,  Law::index,    0.0f,  {} },
    // lfoSyncPosition: LFOSYNC, then LFOSTEP or LFORATE
    { param::VcaMode,                VCAMODE,   Law::inverted, 0.0f,  {} }, // ENVELOPE 1, GATE 0
    { param::VcaLevel,               VCALEVEL,  Law::times,    10.0f, {} },
    { param::Env1Attack,             ENVA,      Law::times,    10.0f, {} },
    { param::Env1Decay,              ENVD,      Law::times,    10.0f, {} },
    { param::Env1Sustain,            ENVS,      Law::times,    10.0f, {} },
    { param::Env1Release,            ENVR,      Law::times,    10.0f, {} },
    { param::Env2Attack,             ENV2A,     Law::times,    10.0f, {} },
    { param::Env2Decay,              ENV2D,     Law::times,    10.0f, {} },
    { param::Env2Sustain,            ENV2S,     Law::times,    10.0f, {} },
    { param::Env2Release,            ENV2R,     Law::times,    10.0f, {} },
    { param::GlideLegato,            GLIDEMODE, Law::onOff,    0.0f,  {} }, // ALWAYS 0, LEGATO 1
    { param::Glide,                  GLIDERATE, Law::times,    10.0f, {} },
    { param::LfoTrigger,             LFOTRIG,   Law::onOff,    0.0f,  {} },
    { param::BendDco,                BENDDCO,   Law::times,    10.0f, {} },
    { param::BendVcf,                BENDVCF,   Law::times,    10.0f, {} },
    { param::ModDco,                 MODDCO,    Law::times,    10.0f, {} },
    { param::ModVcf,                 MODVCF,    Law::times,    10.0f, {} },
    { param::Volume,                 VOLUME,    Law::times,    10.0f, {} },
    { param::Tune,                   TUNE,      Law::times,    10.0f, {} },
};

// Reads the entry's own parameter and applies its law. A NaN becomes 0 inside times and
// choiceIndex; in the switch laws it fails the threshold test, so it counts as off.
float rowValue (const PushedRow& r, const ParameterValues& values) noexcept
{
    const float v = values[(size_t) r.parameter];

    switch (r.law)
    {
        case Law::times:    return enginemapping::times (v, r.factor);
        case Law::onOff:    return enginemapping::switchValue (v);
        case Law::inverted: return enginemapping::invertedSwitch (v);
        case Law::index:    return (float) enginemapping::choiceIndex (v, r.parameter);
        // The clamp keeps the lookup inside the four list entries. For DCOMOD, choice 0 writes 3
        // and choice 1 writes 0.
        case Law::mapped:   return (float) r.values[(size_t) juce::jlimit (0, 3, enginemapping::choiceIndex (v, r.parameter))];
    }

    return 0.0f;
}

// Needed before any clamp: each comparison with NaN is false, so a clamp alone would hand the NaN
// on.
float finiteOr (float v, float fallback) noexcept
{
    return std::isfinite (v) ? v : fallback;
}

bool on (const ParameterValues& values, int parameter) noexcept
{
    return values[(size_t) parameter] >= 0.5f;
}
} // namespace

void readParameterValues (const juce::Array<juce::AudioProcessorParameter*>& parameters,
                          ParameterValues& values) noexcept
{
    for (int i = 0; i < parameterCount; ++i)
    {
        // The list may be shorter than the table or hold null entries. Those slots are set to 0,
        // so no old value survives in the snapshot.
        auto* p = i < parameters.size() ? parameters.getUnchecked (i) : nullptr;
        values[(size_t) i] = p != nullptr ? finiteOr (p->getValue(), 0.0f) : 0.0f;
    }
}

ParameterValues defaultParameterValues() noexcept
{
    ParameterValues values {};

    for (const auto& row : parameterTable)
    {
        float v = row.defaultValue;

        // Turns the default index into a 0..1 value, the reverse of choiceIndex: index 1 of 3
        // choices gives 0.5. A single choice keeps the table value, which also avoids a division
        // by zero.
        if (row.isChoice() && row.numChoices > 1)
            v = (float) defaultChoiceIndex (row) / (float) (row.numChoices - 1);

        values[(size_t) row.index] = v;
    }

    return values;
}

namespace enginemapping
{
float times (float v, float factor) noexcept
{
    // Non-finite input is replaced before scaling. With factor 10, 0.25 gives 2.5, and 1.2 is held
    // at 10.
    const float x = finiteOr (v, 0.0f) * factor;
    return x < 0.0f ? 0.0f : (x > factor ? factor : x);
}

float switchValue (float v) noexcept
{
    return v >= 0.5f ? 1.0f : 0.0f;
}

float invertedSwitch (float v) noexcept
{
    return v >= 0.5f ? 0.0f : 1.0f;
}

int choiceIndex (float v, int parameterIndex) noexcept
{
    if (parameterIndex < 0 || parameterIndex >= parameterCount)
        return 0;

    const int n = parameterTable[(size_t) parameterIndex].numChoices;

    // With fewer than two choices there is no step to scale by, so the index is 0.
    if (n <= 1)
        return 0;

    const float x = juce::jlimit (0.0f, 1.0f, finiteOr (v, 0.0f));
    // Rounds to the nearest step: with 4 choices, 0.4 x 3 = 1.2 gives index 1. Ties go to the even
    // index in the default rounding mode, so with 3 choices 0.25 gives index 0.
    return juce::jlimit (0, n - 1, (int) std::nearbyint (x * (float) (n - 1)));
}

bool isImmediate (int parameterIndex) noexcept
{
    // These cases must match those of addImmediateWrites: a parameter listed here alone would be
    // taken as immediate yet add no write.
    switch (parameterIndex)
    {
        case param::ArpeggiatorMode: case param::ArpeggiatorRange: case param::ArpeggiatorBarReset:
        case param::ArpeggiatorRate: case param::ArpeggiatorSync: case param::ArpeggiatorEnable:
        case param::ArpeggiatorNoteOrder: case param::ArpeggiatorVelocity:
        case param::Hold: case param::LfoTriggerMode: case param::Voices: case param::Octave:
        case param::Monophonic: case param::Legato: case param::UnisonAmount: case param::UnisonFat:
        case param::Age:
            return true;
        default:
            return false;
    }
}

int immediateIndexForName (const juce::String& displayName) noexcept
{
    // Display names compare exactly, as the change callback receives them.
    for (const auto& row : parameterTable)
        if (isImmediate (row.index) && displayName == row.name)
            return row.index;

    // Reached by unknown names and also by names of parameters that belong to the full push.
    return -1;
}

void addImmediateWrites (int parameterIndex, const ParameterValues& values, EngineWrites& writes) noexcept
{
    if (parameterIndex < 0 || parameterIndex >= parameterCount)
        return;

    const float v = values[(size_t) parameterIndex];
    const auto index = [&] { return choiceIndex (v, parameterIndex); };

    switch (parameterIndex)
    {
        case param::ArpeggiatorEnable:
            writes.add (ARPON, switchValue (v));
            break;

        case param::ArpeggiatorMode:
        {
            constexpr std::array<int, 4> modes { 3, 0, 1, 2 }; // RANDOM, DOWN, UP & DOWN, UP
            // The choice order differs from the row's numbering, so the index goes through the
            // list: choice 0 writes 3, choice 3 writes 2.
            writes.add (ARPMODE, (float) modes[(size_t) juce::jlimit (0, 3, index())]);
            break;
        }

        case param::ArpeggiatorRange:
            writes.add (ARPRANGE, (float) juce::jlimit (0, 3, index()));
            break;

        case param::ArpeggiatorBarReset:
            // The row counts the other way from the choices: index 0 writes 3 and index 3 writes
            // 0.
            writes.add (ARPRESET, (float) juce::jlimit (0, 3, 3 - index()));
            break;

        case param::ArpeggiatorVelocity:
            writes.add (ARPVELMODE, invertedSwitch (v));
            break;

        case param::ArpeggiatorNoteOrder:
            // Reversed as well: index 0 writes 2 and index 2 writes 0.
            writes.add (ARPORDER, (float) juce::jlimit (0, 2, 2 - index()));
            break;

        case param::ArpeggiatorSync:
        case param::ArpeggiatorRate:
        {
            // The switch decides which rate row applies, so a change of either parameter writes
            // the pair again. The rate is read by its own index because v may hold the switch
            // here.
            const float rate = values[(size_t) param::ArpeggiatorRate];

            if (on (values, param::ArpeggiatorSync))
            {
                writes.add (ARPSYNC, 2.0f);
                // Steps span 0 to 23 and are not rounded here: a rate of 0.5 writes 11.5.
                writes.add (ARPSTEP, times (rate, 23.0f));
            }
            else
            {
                writes.add (ARPSYNC, 0.0f);
                writes.add (ARPRATE, times (rate, 10.0f));
            }
            break;
        }

        case param::Hold:
            writes.add (HOLD, switchValue (v));
            break;

        case param::LfoTriggerMode:
        {
            constexpr std::array<int, 3> modes { 2, 0, 1 }; // MOD WHEEL, MANUAL, AUTO
            writes.add (LFOMODE, (float) modes[(size_t) juce::jlimit (0, 2, index())]);
            break;
        }

        case param::Voices:
            // Index 0 means 6 voices, so index 2 writes 8 and index 26 reaches the limit of 32.
            writes.add (POLY, (float) juce::jlimit (6, 32, index() + 6));
            break;

        case param::Octave:
            writes.add (OCTAVE, (float) juce::jlimit (0, 2, index()));
            break;

        case param::Monophonic:
            writes.add (MODE, switchValue (v));
            break;

        case param::Legato:
            writes.add (TRIGOFF, invertedSwitch (v));
            break;

        case param::UnisonAmount:
            writes.add (UNISON, (float) juce::jlimit (0, 5, index()));
            break;

        case param::UnisonFat:
            writes.add (FATNESS, times (v, 10.0f));
            break;

        case param::Age:
        {
            // Clamped here because the pulse-width formulas below use it directly, without the
            // clamp inside times.
            const float age = juce::jlimit (0.0f, 1.0f, finiteOr (v, 0.0f));
            writes.add (AGE, times (age, 10.0f));
            // Marks the two limits as set by this pass. EngineWrites::clear resets this flag but
            // leaves the limits themselves, so they mean something only while it is true.
            writes.hasPulseWidthLimits = true;
            // Age 0 gives 0.5 and 0.04, the same as the EngineWrites defaults; age 1 gives about
            // 0.48 and 0.03.
            writes.pulseWidthMax = 0.5f - 0.02000001f * age;
            writes.pulseWidthMin = 0.04f - 0.01f * age;
            break;
        }

        default:
            break;
    }
}

void addPushedRows (const ParameterValues& values, EngineWrites& writes) noexcept
{
    int position = 0;

    for (const auto& r : pushedRows)
    {
        // position counts table entries, not writes. The LFO pair goes in just before entry 21
        // (VCAMODE), which is then written as usual.
        if (position++ == lfoSyncPosition)
        {
            const float rate = values[(size_t) param::LfoRate];

            if (on (values, param::LfoSync))
            {
                writes.add (LFOSYNC, 1.0f);
                // Only the rate row that fits the switch is written; the other gets no write in
                // this pass. A rate of 1 gives step 23 here, or 10 in the free-running branch.
                writes.add (LFOSTEP, times (rate, 23.0f));
            }
            else
            {
                writes.add (LFOSYNC, 0.0f);
                writes.add (LFORATE, times (rate, 10.0f));
            }
        }

        writes.add (r.row, rowValue (r, values));
    }
}

float lfoPitchDepth (const ParameterValues& values) noexcept
{
    return on (values, param::DcoLfoExtended) ? 1.2f : 0.2f;
}

ChorusSettings chorusSettings (const ParameterValues& values) noexcept
{
    const bool first = on (values, param::ChorusI), second = on (values, param::ChorusII);
    const int mode = first && second ? 2 : (first ? 0 : (second ? 1 : -1));

    // A rate that is not finite falls back to the middle, 0.5, whereas the effect values fall back
    // to 0.
    return { mode, mode >= 0 ? 0.5f : 0.0f,
             juce::jlimit (0.0f, 1.0f, finiteOr (values[(size_t) param::ChorusRate], 0.5f)),
             on (values, param::ChorusModel) };
}

EffectSettings effectSettings (const ParameterValues& values) noexcept
{
    const auto v = [&] (int parameter) { return juce::jlimit (0.0f, 1.0f, finiteOr (values[(size_t) parameter], 0.0f)); };

    EffectSettings s {};
    s.driveAmount = v (param::DriveAmount);
    s.driveTone = v (param::DriveTone);
    // Interpolates between the logarithms, so equal steps of the control give equal frequency
    // ratios. A tone of 0.5 gives the square root of 500 x 5000, about 1581 Hz.
    s.driveToneHz = (float) std::exp (std::log (500.0) + (std::log (5000.0) - std::log (500.0)) * s.driveTone);

    s.echoRate = v (param::EchoRate);
    s.echoSync = on (values, param::EchoSync);
    s.echoFeedback = v (param::EchoFeedback);
    s.echoEnabled = on (values, param::EchoEnable);

    s.springPreDelay = v (param::SpringPreDelay);
    s.springTone = v (param::SpringTone);
    if (s.springTone < 0.5f)
    {
        // Below the middle only the low-pass moves: tone 0 gives 1000 Hz, 0.25 gives 10500 Hz, and
        // it nears 20000 Hz towards 0.5.
        s.springLowPassHz = (s.springTone - 0.5f) * 38000.0f + 20000.0f;
        s.springHighPassHz = 20.0f;
    }
    else if (s.springTone > 0.5f)
    {
        s.springLowPassHz = 20000.0f;
        // Above the middle only the high-pass moves: 0.75 gives 510 Hz and 1 gives 1000 Hz.
        s.springHighPassHz = (s.springTone - 0.5f) * 1960.0f + 20.0f;
    }
    else
    {
        // Both formulas reach these values at 0.5, so the cutoffs do not jump when the control
        // crosses the middle.
        s.springLowPassHz = 20000.0f;
        s.springHighPassHz = 20.0f;
    }

    s.phaserFeedback = v (param::PhaserFeedback);

    // "Phaser Rate" maps logarithmically onto its range; the ends are exact.
    const auto& rateRow = parameterTable[(size_t) param::PhaserRate];
    const float x = v (param::PhaserRate);
    // The ends skip log and exp, whose rounding could miss the limits slightly. For a range of
    // 0.01 to 20 Hz, x = 0.5 gives about 0.447 Hz.
    s.phaserRateHz = x <= 0.0f ? rateRow.rangeStart
                   : x >= 1.0f ? rateRow.rangeEnd
                               : (float) std::exp (std::log ((double) rateRow.rangeStart)
                                                   + (std::log ((double) rateRow.rangeEnd) - std::log ((double) rateRow.rangeStart)) * x);
    return s;
}

bool muted (const ParameterValues& values) noexcept
{
    // The negated test makes a NaN count as off, and therefore as muted.
    return ! (values[(size_t) param::Bypass] >= 0.5f);
}
} // namespace enginemapping
} // namespace velk
