/*
 * Pins down what a host and the engine see of a VelkProcessor: its parameter list, its condition
 * straight after construction, how parameter changes reach the engine, and its saved state. Each
 * processor is built after a TemporaryDataRoot, because construction already takes in "Init.cvp";
 * a test that needs a start-up preset writes it between the two. Parameters hold normalised values
 * from 0 to 1, while engine rows use the engine's own scale and numbering, so many checks compare
 * the two. processBlock() stands for the audio thread: a changed parameter shows in the engine
 * after the next call.
 */
#include "processor/VelkProcessor.h"

#include "engine/EngineParameterTable.h"
#include "processor/PresetFiles.h"
#include "processor/SettingsStore.h"
#include "tests/support/TemporaryDataRoot.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <thread>

// Construction, the parameter layout as hosts see it, the start-up preset and the host state.
namespace
{
// One row of the layout as a host would read it. The layout test walks these rows and looks up the
// parameter at the same position in the processor.
struct ExpectedParameter
{
    // Position in getParameters() and also the argument to parameter(), floatParameter(),
    // boolParameter() and choiceParameter(); the test checks that both roads lead to the same
    // object.
    int index;
    const char* name;
    const char* identifier;
    // Rows 43 to 46 (drive) and 56 to 59 (phaser) carry 2, the others 1. The hint is part of what
    // a host sees, so it is compared like the name.
    int versionHint;
    char kind; // 'F' float, 'B' switch, 'C' choice
    // Normalised, not the plain value or choice index. "DCO Modulation" has four texts and the
    // default 1.0, which is index 3, "LFO"; 0.0 would be "ENV2".
    float defaultValue;
    // Listed from the lowest value up, so a switch gives its text for 0 first: "ALWAYS|LEGATO"
    // reads ALWAYS when off. Floats leave it empty and the test does not look at it.
    const char* texts; // switch labels or choice texts joined with "|"
};

// The order is the contract between the deliverables and every saved project: written out
// here on its own, not taken from the table the processor is built from.
const ExpectedParameter expectedLayout[] = {
    { 0, "LFO Rate", "LFORate", 1, 'F', 0.5f, "" },
    { 1, "LFO Wave", "LFOWave", 1, 'C', 0.0f, "SINE|TRIANGLE|SQUARE|SAW UP|SAW DOWN|S&H" },
    { 2, "LFO Sync", "LFOSync", 1, 'B', 0.0f, "off|on" },
    { 3, "LFO Delay", "LFODelay", 1, 'F', 0.0f, "" },
    { 4, "LFO Trigger Mode", "LFOTriggerMode", 1, 'C', 0.0f, "MOD WHEEL|MANUAL|AUTO" },
    { 5, "LFO Trigger", "LFOTrigger", 1, 'B', 0.0f, "off|on" },
    { 6, "DCO LFO", "DCOLFO", 1, 'F', 0.0f, "" },
    { 7, "DCO LFO Extended", "DCOLFOExtended", 1, 'B', 0.0f, "off|on" },
    { 8, "DCO PWM", "DCOPWM", 1, 'F', 0.0f, "" },
    { 9, "DCO Modulation", "DCOModulation", 1, 'C', 1.0f, "ENV2|ENV1|MANUAL|LFO" },
    { 10, "DCO Pulse", "DCOPulse", 1, 'B', 1.0f, "off|on" },
    { 11, "DCO Saw", "DCOSaw", 1, 'B', 1.0f, "off|on" },
    { 12, "DCO Suboscillator", "DCOSuboscillator", 1, 'B', 0.0f, "off|on" },
    { 13, "DCO Suboscillator Octave", "DCOSuboscillatorOctave", 1, 'C', 0.0f, "-12|-24|-36" },
    { 14, "DCO Suboscillator Volume", "DCOSuboscillatorVolume", 1, 'F', 0.0f, "" },
    { 15, "DCO Noise", "DCONoise", 1, 'F', 0.0f, "" },
    { 16, "Highpass", "Highpass", 1, 'F', 0.0f, "" },
    { 17, "VCF Frequency", "VCFFrequency", 1, 'F', 0.66f, "" },
    { 18, "VCF Resonance", "VCFResonance", 1, 'F', 0.1f, "" },
    { 19, "VCF Envelope Mode", "VCFEnvelopeMode", 1, 'B', 0.0f, "POSITIVE|NEGATIVE" },
    { 20, "VCF Envelope Source", "VCFEnvelopeSource", 1, 'B', 0.0f, "ENV1|ENV2" },
    { 21, "VCF Envelope", "VCFEnvelope", 1, 'F', 0.0f, "" },
    { 22, "VCF LFO", "VCFLFO", 1, 'F', 0.0f, "" },
    { 23, "VCF Keyboard Tracking", "VCFKeyboardTracking", 1, 'F', 0.0f, "" },
    { 24, "VCF Velocity", "VCFVelocity", 1, 'F', 0.0f, "" },
    { 25, "VCA Mode", "VCAMode", 1, 'B', 0.0f, "ENVELOPE|GATE" },
    { 26, "VCA Level", "VCALevel", 1, 'F', 0.5f, "" },
    { 27, "Velocity", "Velocity", 1, 'F', 0.0f, "" },
    { 28, "ENV1 Attack", "ENV1Attack", 1, 'F', 0.0f, "" },
    { 29, "ENV1 Decay", "ENV1Decay", 1, 'F', 0.0f, "" },
    { 30, "ENV1 Sustain", "ENV1Sustain", 1, 'F', 1.0f, "" },
    { 31, "ENV1 Release", "ENV1Release", 1, 'F', 0.1f, "" },
    { 32, "ENV2 Attack", "ENV2Attack", 1, 'F', 0.0f, "" },
    { 33, "ENV2 Decay", "ENV2Decay", 1, 'F', 0.0f, "" },
    { 34, "ENV2 Sustain", "ENV2Sustain", 1, 'F', 1.0f, "" },
    { 35, "ENV2 Release", "ENV2Release", 1, 'F', 0.1f, "" },
    { 36, "Glide Legato", "GlideLegato", 1, 'B', 0.0f, "ALWAYS|LEGATO" },
    { 37, "Glide", "Glide", 1, 'F', 0.0f, "" },
    { 38, "Chorus I", "ChorusI", 1, 'B', 0.0f, "off|on" },
    { 39, "Chorus II", "ChorusII", 1, 'B', 0.0f, "off|on" },
    { 40, "Chorus Rate", "ChorusRate", 1, 'F', 0.5f, "" },
    { 41, "Chorus Noise", "ChorusNoise", 1, 'F', 0.15f, "" },
    { 42, "Chorus Model", "ChorusModel", 1, 'B', 0.0f, "J6|J60" },
    { 43, "Drive Amount", "DriveAmount", 2, 'F', 0.5f, "" },
    { 44, "Drive Mix", "DriveMix", 2, 'F', 0.5f, "" },
    { 45, "Drive Tone", "DriveTone", 2, 'F', 1.0f, "" },
    { 46, "Drive Enable", "DriveEnable", 2, 'B', 0.0f, "off|on" },
    { 47, "Echo Rate", "EchoRate", 1, 'F', 0.5f, "" },
    { 48, "Echo Feedback", "EchoFeedback", 1, 'F', 0.5f, "" },
    { 49, "Echo Mix", "EchoMix", 1, 'F', 0.5f, "" },
    { 50, "Echo Sync", "EchoSync", 1, 'B', 1.0f, "off|on" },
    { 51, "Echo Enable", "EchoEnable", 1, 'B', 0.0f, "off|on" },
    { 52, "Spring PreDelay", "SpringPreDelay", 1, 'F', 0.0f, "" },
    { 53, "Spring Tone", "SpringTone", 1, 'F', 0.5f, "" },
    { 54, "Spring Mix", "SpringMix", 1, 'F', 0.5f, "" },
    { 55, "Spring Enable", "SpringEnable", 1, 'B', 0.0f, "off|on" },
    { 56, "Phaser Rate", "PhaserRate", 2, 'F', 0.5f, "" },
    { 57, "Phaser Feedback", "PhaserFeedback", 2, 'F', 0.5f, "" },
    { 58, "Phaser Mix", "PhaserMix", 2, 'F', 0.5f, "" },
    { 59, "Phaser Enable", "PhaserEnable", 2, 'B', 0.0f, "off|on" },
    { 60, "Arpeggiator Mode", "ArpeggiatorMode", 1, 'C', 1.0f, "RANDOM|DOWN|UP & DOWN|UP" },
    { 61, "Arpeggiator Range", "ArpeggiatorRange", 1, 'C', 1.0f, "4 OCT|3 OCT|2 OCT|1 OCT" },
    { 62, "Arpeggiator Bar Reset", "ArpeggiatorBarReset", 1, 'C', 1.0f, "4 BARS|2 BARS|1 BAR|OFF" },
    { 63, "Arpeggiator Rate", "ArpeggiatorRate", 1, 'F', 0.5f, "" },
    { 64, "Arpeggiator Sync", "ArpeggiatorSync", 1, 'B', 1.0f, "off|on" },
    { 65, "Arpeggiator Enable", "ArpeggiatorEnable", 1, 'B', 0.0f, "off|on" },
    { 66, "Arpeggiator Note Order", "ArpeggiatorNoteOrder", 1, 'C', 0.0f, "CHORD|PLAY|PITCH" },
    { 67, "Arpeggiator Velocity", "ArpeggiatorVelocity", 1, 'B', 0.0f, "EACH|LAST" },
    { 68, "Bend DCO", "BendDCO", 1, 'F', 0.0f, "" },
    { 69, "Bend VCF", "BendVCF", 1, 'F', 0.0f, "" },
    { 70, "Mod DCO", "ModDCO", 1, 'F', 0.5f, "" },
    { 71, "Mod VCF", "ModVCF", 1, 'F', 0.5f, "" },
    { 72, "Hold", "Hold", 1, 'B', 0.0f, "off|on" },
    { 73, "Volume", "Volume", 1, 'F', 0.5f, "" },
    { 74, "Tune", "Tune", 1, 'F', 0.5f, "" },
    { 75, "Octave", "Octave", 1, 'C', 0.0f, "DOWN|NORMAL|UP" },
    { 76, "Voices", "Voices", 1, 'C', 0.0f, "6|7|8|9|10|11|12|13|14|15|16|17|18|19|20|21|22|23|24|25|26|27|28|29|30|31|32" },
    { 77, "Age", "Age", 1, 'F', 0.0f, "" },
    { 78, "Monophonic", "Monophonic", 1, 'B', 1.0f, "off|on" },
    { 79, "Legato", "Legato", 1, 'B', 0.0f, "off|on" },
    { 80, "Unison Fat", "UnisonFat", 1, 'F', 0.0f, "" },
    { 81, "Unison Amount", "UnisonAmount", 1, 'C', 0.0f, "1|2|3|4|5|6" },
    { 82, "Bypass", "Bypass", 1, 'B', 1.0f, "off|on" },
};

// Turning the list into one string lets a single comparison cover the texts, their number and
// their order.
juce::String joined (const juce::StringArray& texts)
{
    return texts.joinIntoString ("|");
}

void writePreset (const juce::String& text)
{
    // The folder is asked for at the moment of the call, so a TemporaryDataRoot must already be in
    // place, and the processor must be constructed afterwards to pick the file up.
    const auto file = SettingsStore().getPresetsFolder().getChildFile ("Init.cvp");
    // A failed ASSERT marks the test as failed but returns from this helper only; the calling test
    // carries on.
    ASSERT_TRUE (file.replaceWithText (text));
}

// Takes a row of EngineParameter, which is a different numbering from velk::param. The result is
// in engine units, so a Volume of 0.8 reads as 8.0.
float engineRow (VelkProcessor& p, int row)
{
    return p.engine.getValue (row);
}
} // namespace

TEST (VelkProcessorLayout, HostsSeeTheEightyThreeParametersInTheirOrder)
{
    velk::test::TemporaryDataRoot root;
    VelkProcessor processor;

    const auto& parameters = processor.getParameters();
    // The loop below visits the expected rows only, so a parameter added at the end of the
    // processor's list would go unnoticed without this comparison of sizes.
    ASSERT_EQ (parameters.size(), (int) std::size (expectedLayout));

    for (const auto& expected : expectedLayout)
    {
        SCOPED_TRACE (expected.name);
        // getParameters() hands out base-class pointers; the identifier checked below needs the
        // ranged type. A position outside the list gives a null pointer, which the next line stops
        // on.
        auto* p = dynamic_cast<juce::RangedAudioParameter*> (parameters[expected.index]);
        ASSERT_NE (p, nullptr);

        EXPECT_EQ (p->getParameterIndex(), expected.index);
        // The 100 is a length limit, larger than any name in the table, so the full name is
        // compared.
        EXPECT_EQ (p->getName (100), juce::String (expected.name));
        EXPECT_EQ (p->getParameterID(), juce::String (expected.identifier));
        EXPECT_EQ (p->getVersionHint(), expected.versionHint);
        EXPECT_EQ (p->getLabel(), juce::String());
        EXPECT_TRUE (p->isAutomatable());
        EXPECT_EQ (p, processor.parameter (expected.index));

        switch (expected.kind)
        {
            case 'F':
                // Asking through the typed accessor checks the kind of the parameter, which its
                // name and default alone would not show.
                EXPECT_NE (processor.floatParameter (expected.index), nullptr);
                EXPECT_FALSE (p->isDiscrete());
                EXPECT_NEAR (p->getDefaultValue(), expected.defaultValue, 1.0e-5f);
                break;
            case 'B':
                EXPECT_NE (processor.boolParameter (expected.index), nullptr);
                EXPECT_TRUE (p->isBoolean());
                EXPECT_EQ (p->getNumSteps(), 2);
                EXPECT_EQ (p->getDefaultValue(), expected.defaultValue);
                // Asks for the text at both ends of the range and rebuilds the table's form, so
                // swapped labels fail as well as wrong ones.
                EXPECT_EQ (p->getText (0.0f, 100) + "|" + p->getText (1.0f, 100), juce::String (expected.texts));
                break;
            case 'C':
            {
                EXPECT_NE (processor.choiceParameter (expected.index), nullptr);
                EXPECT_TRUE (p->isDiscrete());
                // Splits at "|" alone, with no quote characters, so texts with spaces such as "UP
                // & DOWN" stay whole.
                const auto texts = juce::StringArray::fromTokens (expected.texts, "|", "");
                // One step per text: "-12|-24|-36" makes three steps, lying at 0, 0.5 and 1 on the
                // normalised scale.
                EXPECT_EQ (p->getNumSteps(), texts.size());
                EXPECT_EQ (joined (p->getAllValueStrings()), juce::String (expected.texts));
                EXPECT_NEAR (p->getDefaultValue(), expected.defaultValue, 1.0e-6f);
                break;
            }
            default:
                // Reached when a table row has a kind letter other than F, B or C, so a slip in
                // the table cannot skip the checks quietly.
                FAIL();
        }
    }

    EXPECT_EQ (processor.getName(), juce::String ("VELK"));
    EXPECT_EQ (processor.getBypassParameter(), nullptr) << "\"Bypass\" is the power switch, not the host's bypass";
    EXPECT_EQ (processor.getNumPrograms(), 1);
    EXPECT_TRUE (processor.acceptsMidi());
    EXPECT_FALSE (processor.producesMidi());
    EXPECT_EQ (processor.getTailLengthSeconds(), 0.0);
    EXPECT_EQ (processor.getTotalNumInputChannels(), 0);
    EXPECT_EQ (processor.getTotalNumOutputChannels(), 2);
}

// Looks at the values a processor has before any prepareToPlay(), then at which arguments of that
// call are taken and which leave the earlier value standing.
TEST (VelkProcessorLayout, BaseStartsAtTheHostDefaultsUntilPrepared)
{
    velk::test::TemporaryDataRoot root;
    VelkProcessor processor;

    EXPECT_EQ (processor.sampleRate, 44100.0);
    EXPECT_EQ (processor.blockSize, 256);
    EXPECT_FALSE (processor.muted.load());
    EXPECT_FALSE (processor.softClip.load()) << "the settings' default replaces the base's";
    EXPECT_EQ (processor.midiChannel.load(), -1);
    EXPECT_EQ (processor.backgroundNoise.load(), 1);
    EXPECT_EQ (processor.effectOrder.load(), (AtomicEffectOrder::Slots { 0, 1, 2, 3 }));

    // A rate that is no rate keeps the one the processor had.
    processor.prepareToPlay (48000.0, 0);
    // Rate and block size are judged separately: the call above had a valid rate and a size of 0,
    // so the rate moves to 48000 while the size stays at 256.
    EXPECT_EQ (processor.sampleRate, 48000.0);
    EXPECT_EQ (processor.blockSize, 256);
    // Parameter ramps are 10 ms; the chorus mix's step count is taken in single precision.
    EXPECT_EQ (processor.floatParameter (velk::param::Volume)->plainSmoother.getSteps(), 480);
    EXPECT_EQ (processor.boolParameter (velk::param::EchoEnable)->smoother.getSteps(), 480);
    // One step fewer than the parameters' 480. The single-precision 0.01 lies slightly below 0.01,
    // so multiplied by 48000 it falls just short of 480 and rounding down gives 479. At 44100 the
    // same happens and 441 becomes 440.
    EXPECT_EQ (processor.chorusMix.getSteps(), 479);
    processor.prepareToPlay (44100.0, 256);
    EXPECT_EQ (processor.floatParameter (velk::param::Volume)->normalisedSmoother.getSteps(), 441);
    EXPECT_EQ (processor.chorusMix.getSteps(), 440);

    // Sets a known good rate that differs from the initial 44100, so the two calls after it show
    // that the last good rate is kept, not the starting one restored.
    processor.prepareToPlay (48000.0, 128);
    processor.prepareToPlay (0.0, 128);
    EXPECT_EQ (processor.sampleRate, 48000.0);
    // NaN needs its own case: comparisons such as "rate <= 0" are false for it, so a plain range
    // test would let it through.
    processor.prepareToPlay (std::nan (""), 128);
    EXPECT_EQ (processor.sampleRate, 48000.0);
    EXPECT_EQ (processor.blockSize, 128);
}

// Whatever "Init.cvp" held, the engine and the effects agree with the parameters as soon as
// the processor exists; the table's own defaults (32 voices, octave normal, poly, ...) must not
// survive.
TEST (VelkProcessorConstruction, EngineAgreesWithParametersWhateverTheStartUpPreset)
{
    // A null presetText means that no file is written at all; an empty string writes a file of no
    // bytes. The two are separate cases.
    struct Case { const char* label; const char* presetText; };
    // The foreign preset is well-formed but has another root element, and its volume of 0.3 must
    // not turn up as the default. The broken one ends inside an attribute after Voices="8"; six
    // voices are still expected, so nothing of a half-read preset may be applied.
    const Case cases[] = {
        { "no Init.cvp", nullptr },
        { "foreign preset", "<?xml version=\"1.0\"?>\n<tal curprogram=\"0\"><programs><program volume=\"0.3\"/></programs></tal>" },
        { "broken preset", "<VELK_SETTINGS Voices=\"8\" Volume=\"0." },
        { "empty file", "" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.label);
        // Declared inside the loop, so a preset written for one case belongs to that case's root,
        // and before the processor, so it is destroyed after it.
        velk::test::TemporaryDataRoot root;
        if (c.presetText != nullptr)
            writePreset (c.presetText);

        VelkProcessor p;

        // The row holds the number of voices, not the choice index: "Voices" defaults to index 0,
        // whose text is "6".
        EXPECT_EQ (engineRow (p, EngineParameter::POLY), 6.0f);
        EXPECT_EQ (p.engine.getVoiceCount(), 6);
        EXPECT_EQ (engineRow (p, EngineParameter::OCTAVE), 0.0f);   // "DOWN"
        EXPECT_EQ (engineRow (p, EngineParameter::MODE), 1.0f);     // "Monophonic" on
        // The row has the opposite sense of the switch: "Legato" at 0 gives 1 here.
        EXPECT_EQ (engineRow (p, EngineParameter::TRIGOFF), 1.0f);  // "Legato" off
        // Engine numbers need not equal choice indices. "MOD WHEEL" is index 0 but 2 in the
        // engine, "UP" is index 3 but 2, and "CHORD" is index 0 but 2, while "1 OCT" is 3 in both.
        // Reordering texts in the layout therefore also touches the conversion.
        EXPECT_EQ (engineRow (p, EngineParameter::LFOMODE), 2.0f);  // "MOD WHEEL"
        EXPECT_EQ (engineRow (p, EngineParameter::ARPMODE), 2.0f);  // "UP"
        EXPECT_EQ (engineRow (p, EngineParameter::ARPRANGE), 3.0f); // "1 OCT"
        EXPECT_EQ (engineRow (p, EngineParameter::ARPORDER), 2.0f); // "CHORD"
        EXPECT_EQ (engineRow (p, EngineParameter::ARPSYNC), 2.0f);  // synced
        EXPECT_EQ (engineRow (p, EngineParameter::DCOSAW), 1.0f);
        EXPECT_EQ (engineRow (p, EngineParameter::DCOPULSE), 1.0f);
        // Continuous parameters are scaled by ten on their way to the engine: 0.66 becomes 6.6,
        // and the 0.5 of "Tune" and "Mod DCO" becomes 5.0.
        EXPECT_NEAR (engineRow (p, EngineParameter::VCFFREQ), 6.6f, 1.0e-5f);
        EXPECT_EQ (engineRow (p, EngineParameter::TUNE), 5.0f);
        EXPECT_EQ (engineRow (p, EngineParameter::MODDCO), 5.0f);
        EXPECT_EQ (engineRow (p, EngineParameter::DCOMOD), 2.0f);   // "LFO"

        // All four effects and the chorus are off, as their switches show.
        for (int index : { velk::param::EchoEnable, velk::param::DriveEnable,
                           velk::param::PhaserEnable, velk::param::SpringEnable })
        {
            EXPECT_FALSE (p.boolParameter (index)->get());
            // The switch value and its ramp are separate. A target left at 1 would fade the effect
            // in although its switch shows off.
            EXPECT_EQ (p.boolParameter (index)->smoother.getTargetValue(), 0.0f);
        }
        EXPECT_EQ (p.chorusMix.getTargetValue(), 0.0f);
        EXPECT_FALSE (p.muted.load());
        // Construction has already brought the engine up to date, so no change may be left waiting
        // for the first block.
        EXPECT_FALSE (p.parametersDirty.load());

        // A foreign or unreadable start-up preset leaves the built-in defaults as defaults.
        EXPECT_NEAR (p.parameter (velk::param::Volume)->getDefaultValue(), 0.5f, 1.0e-6f);
    }
}

// A preset of the processor's own kind changes both the current values and the values a parameter
// resets to, with "Bypass" as the exception.
TEST (VelkProcessorConstruction, StartUpPresetBecomesTheDefaultsButNeverMutes)
{
    velk::test::TemporaryDataRoot root;
    // Only slots 0 and 3 of the effect order are given. The missing Module1 and Module2 fall back
    // to 1 and 2, which makes the order 3, 1, 2, 0 checked at the end.
    const juce::String preset ("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n"
                               "<VELK_SETTINGS Volume=\"0.8\" Voices=\"8\" Octave=\"UP\" Bypass=\"0\" Module0=\"3\" Module3=\"0\"/>\r\n");
    // Stops here if the marker and this text no longer match, rather than failing further down on
    // values that would look like a loading error.
    ASSERT_TRUE (preset.contains (PresetFiles::loadMarker())) << "a preset of ours carries the marker";
    writePreset (preset);

    VelkProcessor p;

    auto* volume = p.parameter (velk::param::Volume);
    EXPECT_NEAR (volume->getValue(), 0.8f, 1.0e-6f);
    EXPECT_NEAR (volume->getDefaultValue(), 0.8f, 1.0e-6f);
    EXPECT_EQ (p.choiceParameter (velk::param::Voices)->getCurrentChoiceText(), juce::String ("8"));
    // The choices run from "6" to "32", which is 27 texts and 26 intervals. "8" is index 2, so its
    // normalised default is 2/26, about 0.077.
    EXPECT_NEAR (p.parameter (velk::param::Voices)->getDefaultValue(), 2.0f / 26.0f, 1.0e-6f);

    // Parameters the preset leaves out take their built-in defaults.
    EXPECT_NEAR (p.parameter (velk::param::VcfFrequency)->getValue(), 0.66f, 1.0e-6f);

    // "Bypass" off in the start-up preset must not switch a new instance off.
    EXPECT_TRUE (p.boolParameter (velk::param::Bypass)->get());
    EXPECT_FALSE (p.muted.load());

    EXPECT_EQ (p.engine.getVoiceCount(), 8);
    // "UP" is index 2 of DOWN, NORMAL, UP, and this row uses the index unchanged.
    EXPECT_EQ (engineRow (p, EngineParameter::OCTAVE), 2.0f);
    EXPECT_NEAR (engineRow (p, EngineParameter::VOLUME), 8.0f, 1.0e-5f);
    EXPECT_EQ (p.effectOrder.load(), (AtomicEffectOrder::Slots { 3, 1, 2, 0 }));
}

// Two roads lead to the engine. "Voices" is handed over on its own and leaves parametersDirty
// alone; "Volume" raises the flag, and the next block brings the engine up to date and clears it.
// On both roads the engine keeps its old value until processBlock() runs.
TEST (VelkProcessorConstruction, ImmediateParametersBypassTheDirtyFlag)
{
    velk::test::TemporaryDataRoot root;
    VelkProcessor p;
    p.prepareToPlay (48000.0, 256);
    // The checks below read the flag as the effect of a single change, which works only if it is
    // clear at this point.
    ASSERT_FALSE (p.parametersDirty.load());

    juce::AudioBuffer<float> buffer (2, 256);
    juce::MidiBuffer midi;

    auto* voices = p.parameter (velk::param::Voices);
    // 10 is the choice index, and with the list starting at "6" it selects 16 voices. Normalised
    // it is 10/26.
    voices->setValueNotifyingHost (voices->convertTo0to1 (10.0f)); // "16"
    EXPECT_FALSE (p.parametersDirty.load());
    EXPECT_EQ (p.engine.getVoiceCount(), 6) << "the engine is only touched by the audio thread";
    p.processBlock (buffer, midi);
    EXPECT_EQ (p.engine.getVoiceCount(), 16);

    auto* volume = p.parameter (velk::param::Volume);
    volume->setValueNotifyingHost (0.9f);
    EXPECT_TRUE (p.parametersDirty.load());
    // Still the default 0.5 times ten: raising the flag alone does not touch the engine.
    EXPECT_NEAR (engineRow (p, EngineParameter::VOLUME), 5.0f, 1.0e-5f);
    p.processBlock (buffer, midi);
    EXPECT_FALSE (p.parametersDirty.load());
    EXPECT_NEAR (engineRow (p, EngineParameter::VOLUME), 9.0f, 1.0e-5f);

    // The name-based callback reaches the same paths.
    p.onParameterChanged ("Volume", 0.0f);
    EXPECT_TRUE (p.parametersDirty.load());
    // Cleared by hand, so that a flag found set after the next call could only come from the
    // unknown name.
    p.parametersDirty = false;
    p.onParameterChanged ("No Such Parameter", 0.0f);
    EXPECT_FALSE (p.parametersDirty.load());
}

// The road of the seventeen immediate parameters: changed on any thread (here one of the test's
// own, as a host's automation or the editor would), they reach the engine on the audio thread
// before its next block, the last of several changes counting.
TEST (VelkProcessorConstruction, ImmediateParametersChangedOnAnotherThreadReachTheEngineBeforeTheNextBlock)
{
    velk::test::TemporaryDataRoot root;
    VelkProcessor p;
    p.prepareToPlay (44100.0, 128);

    juce::AudioBuffer<float> buffer (2, 128);
    juce::MidiBuffer midi;
    // Both notes lie inside the 128-sample block, so a voice starts and ends within one block
    // while the voice count and mode are being changed.
    midi.addEvent (juce::MidiMessage::noteOn (1, 60, (juce::uint8) 100), 3);
    midi.addEvent (juce::MidiMessage::noteOff (1, 60), 90);

    auto* voices = p.parameter (velk::param::Voices);          // 6 + index
    auto* unison = p.parameter (velk::param::UnisonAmount);
    auto* mono = p.parameter (velk::param::Monophonic);
    // Index 11 means 17 voices. The loop's last round, 1999, leaves Voices at index 1, Unison
    // Amount at index 1 and Monophonic on, so each closing value differs from the one before it
    // and a lost last change would show.
    constexpr int lastVoicesIndex = 11;

    std::atomic<bool> done { false };
    std::thread automation ([&]
    {
        for (int round = 0; round < 2000; ++round)
        {
            // Round modulo 27 runs through the whole list, from 6 to 32 voices, and the unison
            // line through its six choices: 0/5, 1/5 and so on up to 5/5.
            voices->setValueNotifyingHost (voices->convertTo0to1 ((float) (round % 27)));
            unison->setValueNotifyingHost ((float) (round % 6) / 5.0f);
            mono->setValueNotifyingHost ((float) (round % 2));
        }

        voices->setValueNotifyingHost (voices->convertTo0to1 ((float) lastVoicesIndex));
        unison->setValueNotifyingHost (0.0f);
        mono->setValueNotifyingHost (0.0f);
        // Set after the closing values, so the loop below cannot end while one of them is still to
        // be written.
        done = true;
    });

    // The test's own thread acts as the audio thread, so blocks and parameter changes overlap for
    // as long as the other thread runs.
    while (! done)
        p.processBlock (buffer, midi);
    // A std::thread destroyed while still joinable ends the program, so no ASSERT that could leave
    // the test early may be placed between its start and this line.
    automation.join();

    // The closing changes may have arrived after the last block of the loop; this block starts
    // after the join and has to take them in.
    p.processBlock (buffer, midi);
    EXPECT_EQ (p.engine.getVoiceCount(), 6 + lastVoicesIndex);
    EXPECT_EQ (p.engine.getStep (EngineParameter::UNISON), 0);
    EXPECT_EQ (p.engine.getStep (EngineParameter::MODE), 0);
}

//==============================================================================================
TEST (VelkProcessorState, HostStateRestoresEveryParameterIntoAFreshInstance)
{
    velk::test::TemporaryDataRoot root;
    juce::MemoryBlock state;
    std::vector<float> written;

    {
        // Lives in an inner scope and is gone before the second instance is built, so what arrives
        // there must have come from the state block or the defaults.
        VelkProcessor a;
        // The fixed seed gives the same values on each run, so a failure can be repeated.
        juce::Random random (1234);
        for (auto* p : a.getParameters())
        {
            const int steps = p->getNumSteps();
            // Stepped parameters get a value exactly on a step: with six steps nextInt gives 0 to
            // 5, divided by 5. Continuous ones report a very large step count and take any value,
            // hence the limit of 1000.
            const float v = steps > 1 && steps < 1000 ? (float) random.nextInt (steps) / (float) (steps - 1)
                                                      : random.nextFloat();
            p->setValueNotifyingHost (v);
            // Keeps what the parameter reports back, not the number sent to it, since that is the
            // value the state has to reproduce.
            written.push_back (p->getValue());
        }
        // 7 lies outside the four numbers of the default order, and it must come back as it is
        // rather than be corrected.
        a.effectOrder.store ({ 3, 2, 7, 0 });
        a.presetPath = "/presets/Pads/Glass.cvp";
        a.lockedParametersText = "VCF Frequency|Volume";
        // The locked names are held as "|"-joined text and as a list. Both are set here so that
        // they agree, and the list is what gets compared after loading.
        a.lockedParameters = juce::StringArray::fromTokens (a.lockedParametersText.get(), "|", "");
        a.shownEnvelope = 1;
        a.shownPage = 2;
        a.getStateInformation (state);
    }

    VelkProcessor b;
    b.setStateInformation (state.getData(), (int) state.getSize());

    for (int i = 0; i < velk::parameterCount; ++i)
        EXPECT_NEAR (b.getParameters()[i]->getValue(), written[(size_t) i], 1.0e-6f) << velk::parameterTable[(size_t) i].name;

    EXPECT_EQ (b.effectOrder.load(), (AtomicEffectOrder::Slots { 3, 2, 7, 0 }));
    EXPECT_EQ (b.presetPath, juce::String ("/presets/Pads/Glass.cvp"));
    EXPECT_EQ (b.lockedParameters, (juce::StringArray { "VCF Frequency", "Volume" }));
    EXPECT_EQ (b.shownEnvelope, 1);
    EXPECT_EQ (b.shownPage, 2);

    // Garbage and foreign documents change nothing.
    const float before = b.parameter (velk::param::Volume)->getValue();
    const char garbage[] = "not a state at all";
    // sizeof counts the closing zero byte too, so the block ends in a zero after the text.
    b.setStateInformation (garbage, (int) sizeof (garbage));
    juce::MemoryBlock foreign;
    // Packed in JUCE's own binary form for XML state, so it unpacks properly and differs from a
    // real state by its root element.
    juce::AudioProcessor::copyXmlToBinary (juce::XmlElement ("OTHER_SETTINGS"), foreign);
    b.setStateInformation (foreign.getData(), (int) foreign.getSize());
    // Compared exactly, because a refused state must not write to the parameter at all.
    EXPECT_EQ (b.parameter (velk::param::Volume)->getValue(), before);
    EXPECT_EQ (b.effectOrder.load(), (AtomicEffectOrder::Slots { 3, 2, 7, 0 }));
}

TEST (VelkProcessorState, EffectOrderTravelsAsOneValue)
{
    AtomicEffectOrder order;
    EXPECT_EQ (order.load(), (AtomicEffectOrder::Slots { 0, 1, 2, 3 }));

    // Covers a reordering, a negative slot beside ordinary ones, and both ends of the signed
    // 16-bit range. A negative number must not spill into its neighbours when the four slots are
    // packed together.
    const AtomicEffectOrder::Slots cases[] = {
        { 3, 2, 1, 0 },
        { 7, -1, 2, 3 },
        { 32767, -32768, 0, 0 },
    };
    for (const auto& slots : cases)
    {
        order.store (slots);
        EXPECT_EQ (order.load(), slots);
    }

    // Beyond 16 bits a slot saturates: still a number that runs no effect.
    order.store ({ 100000, -100000, 1, 2 });
    // Saturating differs from cutting off the upper bits: cut to 16 bits, 100000 would turn into
    // -31072, and 65536 would turn into 0, a number of the default order.
    EXPECT_EQ (order.load(), (AtomicEffectOrder::Slots { 32767, -32768, 1, 2 }));
}
