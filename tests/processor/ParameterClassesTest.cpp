/*
 * Checks the float, switch and choice parameters that createParameter builds from the rows of
 * parameterTable. A set value passes through the class's own clamping or rounding, is reported to
 * the change callback and, for floats and switches, becomes the target of a smoother. Text
 * conversion is tested in both directions, including texts that depend on another parameter found
 * through a lookup. The helpers below build a parameter from its table index, reach its concrete
 * class, record its reports and count smoother steps.
 */
#include "processor/KestrixParameterFactory.h"
#include "tests/support/AllocationCounter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

namespace param = velk::param;

namespace
{
// One report from a parameter: the name and value its change callback was given.
struct Call
{
    juce::String name;
    float value;
};

struct Recorder
{
    // Reports in the order they arrived, including those made while the parameter was being
    // constructed.
    std::vector<Call> calls;
    ParameterChangeCallback callback()
    {
        // The callback holds a pointer to this Recorder, so the Recorder has to stay in place and
        // outlive the parameter. The tests declare it first for that reason.
        return [this] (const juce::String& name, float value) { calls.push_back ({ name, value }); };
    }
};

// Builds the parameter of one table row. Without a callback or lookup the parameter gets empty
// ones, so a test passes only what it looks at.
std::unique_ptr<juce::RangedAudioParameter> make (int index, ParameterChangeCallback onChange = {},
                                                  velk::ParameterLookup lookup = {})
{
    return velk::createParameter (velk::parameterTable[(size_t) index], std::move (onChange), std::move (lookup));
}

// Gives access to members that only the concrete class has, such as the smoothers. The reference
// is valid only as long as p keeps its object.
template <typename T>
T& as (std::unique_ptr<juce::RangedAudioParameter>& p)
{
    auto* typed = dynamic_cast<T*> (p.get());
    EXPECT_NE (typed, nullptr);
    return *typed;
}

// Counts the calls of getNextValue up to and including the one that returns the target. That last
// call ends the loop without being counted, hence the + 1: a ramp of 441 steps counts 440 in the
// loop. A smoother already at its target gives 1. The limit stops the loop if the target is never
// reached exactly.
int stepsUntilResting (ParameterSmoother& s, float target)
{
    int steps = 0;
    while (s.getNextValue() != target && steps < 100000)
        ++steps;
    return steps + 1;
}
} // namespace

// Every row becomes an object of its class with its identifier, version hint and default.
TEST (ParameterClasses, RowsBecomeParametersOfTheirClass)
{
    for (const auto& row : velk::parameterTable)
    {
        // Row indexes are used as positions in the table, so this also relies on each row standing
        // at its own index.
        auto p = make (row.index);
        SCOPED_TRACE (row.name);

        auto* withId = dynamic_cast<juce::AudioProcessorParameterWithID*> (p.get());
        ASSERT_NE (withId, nullptr);
        EXPECT_EQ (withId->paramID, juce::String (row.identifier));
        EXPECT_EQ (withId->getVersionHint(), row.versionHint);
        EXPECT_EQ (p->getName (100), juce::String (row.name));
        EXPECT_EQ (p->getLabel(), juce::String());
        EXPECT_TRUE (p->isAutomatable());

        switch (row.kind)
        {
            case velk::ParameterClass::Float:
                EXPECT_NE (dynamic_cast<KestrixParameterFloat*> (p.get()), nullptr);
                // The largest int is JUCE's default step count and stands for a continuous
                // parameter.
                EXPECT_EQ (p->getNumSteps(), 2147483647);
                // The two phaser parameters have their starting values checked in their own units
                // in PhaserRangesAndTexts.
                if (row.index != param::PhaserRate && row.index != param::PhaserFeedback)
                {
                    EXPECT_FLOAT_EQ (p->getDefaultValue(), row.defaultValue);
                }
                break;
            case velk::ParameterClass::Bool:
                EXPECT_NE (dynamic_cast<KestrixParameterBool*> (p.get()), nullptr);
                EXPECT_EQ (p->getDefaultValue(), row.defaultValue);
                EXPECT_TRUE (p->isBoolean());
                break;
            case velk::ParameterClass::Choice:
                EXPECT_NE (dynamic_cast<KestrixParameterChoice*> (p.get()), nullptr);
                EXPECT_EQ (p->getNumSteps(), row.numChoices);
                // The row stores a normalised default, so the expected index is derived from it
                // and the number of choices.
                EXPECT_EQ (as<KestrixParameterChoice> (p).getIndex(), velk::defaultChoiceIndex (row));
                break;
        }

        // A new parameter rests at its default, whatever its class.
        EXPECT_EQ (p->getValue(), p->getDefaultValue());
    }
}

TEST (ParameterClasses, FloatSetValueClampsTheValueButNotTheNormalisedSmoother)
{
    Recorder recorder;
    auto p = make (param::VcfFrequency, recorder.callback());
    auto& f = as<KestrixParameterFloat> (p);

    // Construction reports the default twice: once directly, once through setValue.
    ASSERT_EQ (recorder.calls.size(), 2u);
    EXPECT_EQ (recorder.calls[0].name, "VCF Frequency");
    EXPECT_FLOAT_EQ (recorder.calls[0].value, 0.66f);
    EXPECT_FLOAT_EQ (recorder.calls[1].value, 0.66f);

    f.setValue (1.7f);
    EXPECT_EQ (f.getValue(), 1.0f);
    EXPECT_EQ (f.get(), 1.0f);
    // Only this smoother takes the value as it was passed in. The stored value, the plain smoother
    // and the report all use the clamped 1.0.
    EXPECT_EQ (f.normalisedSmoother.getTargetValue(), 1.7f);
    EXPECT_EQ (f.plainSmoother.getTargetValue(), 1.0f);
    ASSERT_EQ (recorder.calls.size(), 3u);
    EXPECT_EQ (recorder.calls[2].value, 1.0f);

    f.setValue (-3.0f);
    EXPECT_EQ (f.getValue(), 0.0f);

    // A value that is no number changes nothing and reports nothing.
    f.setValue (std::numeric_limits<float>::quiet_NaN());
    EXPECT_EQ (f.getValue(), 0.0f);
    EXPECT_FALSE (std::isnan (f.plainSmoother.getTargetValue()));
    EXPECT_FALSE (std::isnan (f.normalisedSmoother.getTargetValue()));
    // Two reports from construction, one for 1.7 and one for -3; the NaN adds none.
    EXPECT_EQ (recorder.calls.size(), 4u);
}

TEST (ParameterClasses, ChangeCallbackGetsTheNameCutToFiftyCharacters)
{
    Recorder recorder;
    const juce::String longName = juce::String::repeatedString ("Long ", 12); // 60 characters
    // Built directly because the name has to be longer than the limit. Construction already
    // reports, so no setValue is needed. Only the name in the report is cut; getName still gives
    // all 60 characters.
    KestrixParameterFloat f ({ "Long", 1 }, longName, 0.25f, recorder.callback(), 0, 0.0f, 1.0f);

    ASSERT_FALSE (recorder.calls.empty());
    EXPECT_EQ (recorder.calls.back().name, longName.substring (0, 50));
    EXPECT_EQ (f.getName (100), longName);
}

// Both float smoothers and the switch smoother take 10 ms ramps at the prepared rate.
TEST (ParameterClasses, SmoothersRampTenMilliseconds)
{
    for (const double rate : { 44100.0, 48000.0 })
    {
        auto pf = make (param::EchoMix);
        auto pb = make (param::EchoEnable);
        auto& f = as<KestrixParameterFloat> (pf);
        auto& b = as<KestrixParameterBool> (pb);

        // The ramp length in steps depends on the sample rate, so both parameters are retuned
        // before anything is counted.
        f.retuneSmoothers (rate);
        b.retuneSmoothers (rate);
        // 441 steps at 44100 Hz and 480 at 48000 Hz.
        const int expected = (int) std::floor (rate * 0.01);

        // Retuning ends any ramp at its target.
        EXPECT_FALSE (f.plainSmoother.isSmoothing());
        EXPECT_EQ (f.plainSmoother.getCurrentValue(), 0.5f);

        // Both parameters have to start away from 1, or the counts below would be a single step.
        f.setValue (1.0f);
        b.setValue (1.0f);
        EXPECT_EQ (stepsUntilResting (f.plainSmoother, 1.0f), expected) << rate;
        // Each smoother is stepped separately, so running one to its end leaves the others at the
        // start of their ramps.
        EXPECT_EQ (stepsUntilResting (f.normalisedSmoother, 1.0f), expected) << rate;
        EXPECT_EQ (stepsUntilResting (b.smoother, 1.0f), expected) << rate;

        // Setting the value it already has does not restart the ramp.
        f.setValue (1.0f);
        EXPECT_FALSE (f.plainSmoother.isSmoothing());
    }
}

TEST (ParameterClasses, FloatDefaultFollowsTheStartUpPreset)
{
    auto p = make (param::Volume);
    auto& f = as<KestrixParameterFloat> (p);

    f.setValue (0.8f);
    // Setting a value leaves the default alone; it moves only when makeCurrentValueDefault is
    // called.
    EXPECT_FLOAT_EQ (f.getDefaultValue(), 0.5f);
    f.makeCurrentValueDefault();
    EXPECT_FLOAT_EQ (f.getDefaultValue(), 0.8f);
}

TEST (ParameterClasses, PhaserRangesAndTexts)
{
    auto rate = make (param::PhaserRate);
    EXPECT_EQ (rate->getCurrentValueAsText(), "0.45Hz");
    // This is the square root of 0.01 * 20, the geometric middle of a range from 0.01 to 20 Hz.
    // The text above shows the same value rounded to two decimals.
    EXPECT_NEAR (as<KestrixParameterFloat> (rate).get(), 0.4472136f, 1e-5f);
    EXPECT_EQ (rate->getText (1.0f, 0), "20Hz");
    EXPECT_EQ (rate->getValueForText ("5k"), 1.0f); // 5000 Hz snaps to 20
    EXPECT_NEAR (rate->getValueForText ("0.01"), 0.0f, 1e-6f);

    auto feedback = make (param::PhaserFeedback);
    EXPECT_EQ (as<KestrixParameterFloat> (feedback).get(), 0.0f);
    EXPECT_EQ (feedback->getCurrentValueAsText(), "off");
    EXPECT_EQ (feedback->getText (1.0f, 0), "+100");
    // Plain arithmetic over -100 to +100 gives (-50 + 100) / 200 = 0.25. The expected value lies
    // slightly below that, by more than EXPECT_FLOAT_EQ tolerates, so 0.25 itself would fail here.
    EXPECT_FLOAT_EQ (feedback->getValueForText ("-50"), 0.2499995f);
}

// Own texts consult their switch through the lookup; while it is missing the text is empty.
TEST (ParameterClasses, OwnTextsFollowTheirCompanionSwitch)
{
    std::unique_ptr<juce::RangedAudioParameter> sync;
    // Captures the pointer by reference, so the lookup finds the switch as soon as it is created
    // further down. The switch is declared before the rate and therefore outlives it.
    auto lookup = [&sync] (int index) -> const juce::AudioProcessorParameter*
    {
        return index == param::LfoSync ? sync.get() : nullptr;
    };

    auto rate = make (param::LfoRate, {}, lookup);
    EXPECT_EQ (rate->getText (0.0f, 0), "");

    sync = make (param::LfoSync);
    // The same normalised value 0 reads as a frequency while the switch is off and as a note
    // length once it is on, so the text is worked out at each call.
    EXPECT_EQ (rate->getText (0.0f, 0), "0.125Hz");
    sync->setValue (1.0f);
    EXPECT_EQ (rate->getText (0.0f, 0), "8 BARS");
    // Goes from text to value and back, because the normalised position of "1/16T" is of no
    // interest here.
    EXPECT_EQ (rate->getText (rate->getValueForText ("1/16T"), 0), "1/16T");
}

TEST (ParameterClasses, SwitchKeepsItsValueAsSetWithinZeroToOne)
{
    Recorder recorder;
    auto p = make (param::VcaMode, recorder.callback());
    auto& b = as<KestrixParameterBool> (p);
    // Unlike the float class, which reports its default twice while being built.
    EXPECT_TRUE (recorder.calls.empty()); // the constructor reports nothing

    // The stored and reported value stays 0.4, while get() and the smoother use its on/off
    // reading, which is off below 0.5.
    b.setValue (0.4f);
    EXPECT_EQ (b.getValue(), 0.4f);
    EXPECT_FALSE (b.get());
    EXPECT_EQ (b.smoother.getTargetValue(), 0.0f) << "what the switch drives follows its reading";
    EXPECT_EQ (b.getText (b.getValue(), 0), "ENVELOPE");
    ASSERT_EQ (recorder.calls.size(), 1u);
    EXPECT_EQ (recorder.calls[0].name, "VCA Mode");
    EXPECT_EQ (recorder.calls[0].value, 0.4f);

    // The enable smoother scales an effect's output by this value: nothing outside 0..1.
    b.setValue (7.0f);
    EXPECT_EQ (b.getValue(), 1.0f);
    EXPECT_EQ (b.smoother.getTargetValue(), 1.0f);
    b.setValue (-2.0f);
    EXPECT_EQ (b.getValue(), 0.0f);
    // NaN is ignored, so the 0 from the line before remains.
    b.setValue (std::numeric_limits<float>::quiet_NaN());
    EXPECT_EQ (b.getValue(), 0.0f);

    // Exactly 0.5 already counts as on.
    b.setValue (0.5f);
    EXPECT_TRUE (b.get());
    b.setValue (0.61f);
    EXPECT_EQ (b.getValue(), 0.61f);
    // The smoother goes to a full 1, not to the stored 0.61.
    EXPECT_EQ (b.smoother.getTargetValue(), 1.0f);
}

TEST (ParameterClasses, SwitchTextParsing)
{
    auto p = make (param::VcaMode); // labels "ENVELOPE" / "GATE"

    // The parameter's own labels and the general on/off words match in any case. Other text is
    // read as a number, where anything but zero is on: "2" and "-1" give 1. Text that is neither,
    // such as "maybe", gives 0.
    const struct
    {
        const char* text;
        float value;
    } cases[] = {
        { "GATE", 1 }, { "gate", 1 }, { "GaTe", 1 }, { "ENVELOPE", 0 }, { "envelope", 0 },
        { "on", 1 }, { "Yes", 1 }, { "TRUE", 1 }, { "enable", 1 }, { "Enabled", 1 },
        { "off", 0 }, { "NO", 0 }, { "false", 0 }, { "disable", 0 }, { "DISABLED", 0 },
        { "2", 1 }, { "0", 0 }, { "-1", 1 }, { "maybe", 0 }, { "", 0 },
    };

    for (const auto& c : cases)
        EXPECT_EQ (p->getValueForText (c.text), c.value) << "\"" << c.text << "\"";
}

// A switch that is off must not let its effect run before anything sets it: the smoother
// rests at the default, where the frame reads "off and resting".
TEST (ParameterClasses, SwitchSmootherStartsAtTheDefault)
{
    for (int index : { (int) param::DriveEnable, (int) param::EchoEnable, (int) param::SpringEnable,
                       (int) param::PhaserEnable, (int) param::Bypass })
    {
        auto p = make (index);
        auto& b = as<KestrixParameterBool> (p);
        // Taken from the table, so the check holds for a switch that starts on as well as for one
        // that starts off.
        const float expected = velk::parameterTable[(size_t) index].defaultValue;

        EXPECT_EQ (b.smoother.getCurrentValue(), expected) << p->getName (100);
        EXPECT_EQ (b.smoother.getTargetValue(), expected);
        EXPECT_FALSE (b.smoother.isSmoothing());
        // Taking a step must not move it either, since no ramp is pending.
        EXPECT_EQ (b.smoother.getNextValue(), expected);
    }
}

TEST (ParameterClasses, ChoiceIndexesTextsAndRounding)
{
    Recorder recorder;
    auto p = make (param::ArpeggiatorMode, recorder.callback()); // "RANDOM", "DOWN", "UP & DOWN", "UP"
    auto& c = as<KestrixParameterChoice> (p);
    EXPECT_TRUE (recorder.calls.empty());
    EXPECT_EQ (c.getCurrentChoiceText(), "UP"); // default 1 -> index 3
    const auto& range = c.getNormalisableRange(); // 0 to n - 1 in whole steps
    EXPECT_EQ (range.start, 0.0f);
    EXPECT_EQ (range.end, 3.0f);
    EXPECT_EQ (range.interval, 1.0f);
    EXPECT_EQ (range.convertFrom0to1 (0.4f), 1.2f);
    EXPECT_EQ (range.snapToLegalValue (1.2f), 1.0f);

    c.setValue (0.4f); // 1.2 -> 1
    EXPECT_EQ (c.getIndex(), 1);
    // The value is stored after rounding, as index / (number of choices - 1), so 0.4 comes back as
    // 1/3. The report below carries the rounded value too.
    EXPECT_FLOAT_EQ (c.getValue(), 1.0f / 3.0f);
    EXPECT_EQ (c.getText (c.getValue(), 0), "DOWN");
    ASSERT_EQ (recorder.calls.size(), 1u);
    EXPECT_FLOAT_EQ (recorder.calls[0].value, 1.0f / 3.0f);

    c.setValue (0.5f); // 1.5 rounds to the even index 2
    EXPECT_EQ (c.getIndex(), 2);
    // Values above 1 end at the last choice.
    c.setValue (5.0f);
    EXPECT_EQ (c.getIndex(), 3);

    // Index 2 of 0 to 3, hence 2/3.
    EXPECT_FLOAT_EQ (c.getValueForText ("UP & DOWN"), 2.0f / 3.0f);
    EXPECT_EQ (c.getValueForText ("up"), 0.0f);      // exact comparison: the first choice
    EXPECT_EQ (c.getValueForText ("SIDEWAYS"), 0.0f); // not a choice: the first choice

    c.setValue (1.0f);
    c.makeCurrentValueDefault();
    EXPECT_EQ (c.getDefaultValue(), 1.0f);

    // Default indexes round ties to even: "LFO Wave" (6 choices) at 0.5 is 2.5 -> 2.
    KestrixParameterChoice wave ({ "Wave", 1 }, "Wave", { "a", "b", "c", "d", "e", "f" }, 0.5f, {});
    // 0.5 * 5 = 2.5 is the case that tells the rounding rules apart: rounding halves up would give
    // 3. The 1.5 used earlier gives 2 under both rules.
    EXPECT_EQ (wave.getIndex(), 2);
}

// Hosts automate on their audio thread and MIDI learn sets parameters inside the block: a set,
// its change callback and a smoother step must not allocate.
TEST (ParameterClasses, SettingAllocatesNothing)
{
    int calls = 0;
    // The callback only counts, so an allocation seen in the loop would come from the parameters
    // and not from the test.
    ParameterChangeCallback count = [&calls] (const juce::String&, float) { ++calls; };

    auto f = make (param::EchoMix, count);
    auto b = make (param::EchoEnable, count);
    auto c = make (param::Voices, count);
    auto& fs = as<KestrixParameterFloat> (f);
    auto& bs = as<KestrixParameterBool> (b);

    // Opened after the parameters exist, because building them allocates.
    velk::test::AllocationScope scope;
    for (int i = 0; i < 10; ++i)
    {
        // Ten values from 0 to 1, so the switch and the choice change during the loop as well as
        // the float.
        const float x = (float) i / 9.0f;
        f->setValue (x);
        b->setValue (x);
        c->setValue (x);
        fs.plainSmoother.getNextValue();
        bs.smoother.getNextValue();
    }
    EXPECT_EQ (scope.allocations(), 0u);
    // Ten rounds with three parameters make 30 reports. The float has also reported during
    // construction, so the count may be higher.
    EXPECT_GE (calls, 30);
}

// A shown text typed back in shows a text that means the same value, for every float parameter
// over its whole range and with each companion switch off and on.
TEST (ParameterClasses, ShownTextsReadBack)
{
    std::vector<std::unique_ptr<juce::RangedAudioParameter>> all;
    // Returns null for a row that is not built yet, since the vector is still being filled while
    // parameters are created. It finds parameters by position, so the rows have to be added in
    // index order.
    auto lookup = [&all] (int index) -> const juce::AudioProcessorParameter*
    {
        return index < (int) all.size() ? all[(size_t) index].get() : nullptr;
    };

    for (const auto& row : velk::parameterTable)
        all.push_back (make (row.index, {}, lookup));

    for (const bool switchesOn : { false, true })
    {
        // These switches change how other parameters show their values, so the whole sweep is run
        // once with them off and once with them on.
        for (int s : { (int) param::LfoSync, (int) param::DcoLfoExtended, (int) param::EchoSync, (int) param::ArpeggiatorSync })
            all[(size_t) s]->setValue (switchesOn ? 1.0f : 0.0f);

        for (const auto& row : velk::parameterTable)
        {
            // Only float parameters are swept; the switches and choices are there for the lookup.
            if (! row.isFloat())
                continue;

            auto& p = *all[(size_t) row.index];

            for (int i = 0; i <= 200; ++i)
            {
                const float v = (float) i / 200.0f;
                // The shown text may be rounded, so the value read back is not compared with v.
                // What must hold is that the first reading is stable: showing it and reading that
                // text again has to give exactly the same value.
                const auto shown = p.getText (v, 0);
                const float typed = p.getValueForText (shown);
                const auto again = p.getText (typed, 0);
                EXPECT_EQ (p.getValueForText (again), typed)
                    << row.name << " at " << v << ": \"" << shown << "\" then \"" << again << "\""
                    << (switchesOn ? " (switch on)" : "");
            }
        }
    }
}
