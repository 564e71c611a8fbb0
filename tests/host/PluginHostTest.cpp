#include "tests/host/HostedPlugin.h"

#include "processor/ParameterTable.h"

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_events/juce_events.h>

#include <gtest/gtest.h>
#include <pluginterfaces/vst2.x/aeffectx.h>

#include <array>
#include <cctype>
#include <cmath>
#include <cstring>
#include <cstdint>
#include <memory>
#include <type_traits>

// The built deliverables as a host sees them: the VST3 bundle and the VST2 library from the
// build tree, loaded headless through the framework's hosting.
using namespace velk::hosttest;

// The framework's VST2 code (host and client) allocates speaker arrangements with room for
// eight speakers beyond the header; the interface headers it is built on must agree, or every
// arrangement it copies runs past its allocation.
static_assert (std::extent<decltype (VstSpeakerArrangement::speakers)>::value == 8,
               "VstSpeakerArrangement must hold exactly eight speakers");

namespace
{
constexpr std::uint32_t fourCharacterCode (const char (&code)[5])
{
    return ((std::uint32_t) (unsigned char) code[0] << 24) | ((std::uint32_t) (unsigned char) code[1] << 16)
         | ((std::uint32_t) (unsigned char) code[2] << 8) | (std::uint32_t) (unsigned char) code[3];
}

void expectSameValues (const std::vector<float>& expected, const std::vector<float>& actual)
{
    ASSERT_EQ (actual.size(), expected.size());
    for (size_t i = 0; i < expected.size(); ++i)
        EXPECT_NEAR (actual[i], expected[i], 1.0e-5f) << i << " " << velk::parameterTable[i].name;
}

// A sound unlike the built-in one: every parameter moved away from its default, stepped ones
// to another of their steps. The power switch goes off too, so its restore is seen as well.
void setDistinctSound (juce::AudioProcessor& plugin)
{
    for (int i = 0; i < velk::parameterCount; ++i)
    {
        auto* parameter = productParameters (plugin)[(size_t) i];
        const auto& row = velk::parameterTable[(size_t) i];
        const float current = parameter->getValue();
        float next = std::fmod (current + 0.37f, 1.0f);
        if (row.kind == velk::ParameterClass::Bool)
            next = current < 0.5f ? 1.0f : 0.0f;
        else if (row.kind == velk::ParameterClass::Choice)
        {
            const int last = row.numChoices - 1;
            const int index = ((int) std::lround (current * (float) last) + 1) % row.numChoices;
            next = (float) index / (float) last;
        }
        parameter->beginChangeGesture();
        parameter->setValueNotifyingHost (next);
        parameter->endChangeGesture();
    }
}

juce::AudioProcessorParameter& productParameter (juce::AudioProcessor& plugin, const char* name)
{
    const int index = velk::findParameterByName (name);
    jassert (index >= 0);
    return *plugin.getParameters()[index];
}

class HostedVelk : public ::testing::TestWithParam<Format>
{
};

std::string formatTestName (const ::testing::TestParamInfo<Format>& info)
{
    return nameOf (info.param);
}
} // namespace

//==============================================================================================
TEST_P (HostedVelk, DescribesItselfAsTheInstrument)
{
    const auto description = describe (GetParam());
    ASSERT_NE (description, nullptr) << pluginFile (GetParam()).getFullPathName();

    EXPECT_EQ (description->name, "VELK");
    EXPECT_EQ (description->manufacturerName, "Corvessa");
    // The framework's VST2 hosting spells every version with four fields.
    EXPECT_EQ (description->version, GetParam() == Format::vst3 ? "1.1.0" : "1.1.0.0");
    EXPECT_TRUE (description->isInstrument);
    EXPECT_EQ (description->numInputChannels, 0);
    EXPECT_EQ (description->numOutputChannels, 2);

    auto hosted = load (GetParam());
    ASSERT_TRUE (hosted) << hosted.error;
    EXPECT_EQ (hosted->getName(), "VELK");
    EXPECT_TRUE (hosted->acceptsMidi());
    EXPECT_FALSE (hosted->producesMidi());
    EXPECT_EQ (hosted->getTotalNumInputChannels(), 0);
    EXPECT_EQ (hosted->getTotalNumOutputChannels(), 2);
}

// A VST3 built so that it can take the VST2's place names its classes after the VST2's
// identity, as the framework lays it out: "VS", 'T' for the component ('E' for the
// controller), the VST2 id, and the product name in lower case, filled with zeros to 16 bytes.
// A project saved with the framework's build of this VST3 finds ours only under that id.
std::array<std::uint8_t, 16> classIdReplacingTheVst2 (char kind)
{
    std::array<std::uint8_t, 16> id {};
    const char* const name = "VELK";
    id[0] = 'V';
    id[1] = 'S';
    id[2] = (std::uint8_t) kind;
    const auto vst2Id = fourCharacterCode ("vel3");
    for (int i = 0; i < 4; ++i)
        id[(size_t) (3 + i)] = (std::uint8_t) (vst2Id >> (24 - 8 * i));
    for (size_t i = 0; i < std::strlen (name); ++i)
        id[7 + i] = (std::uint8_t) std::tolower ((unsigned char) name[i]);
    return id;
}

TEST (HostedVelkIdentity, Vst3ClassIdIsTheOneThatReplacesTheVst2)
{
    const auto description = describe (Format::vst3);
    ASSERT_NE (description, nullptr);
    EXPECT_EQ (description->category, "Instrument|Synth");

    // The framework's VST3 host reads the component's class id and keeps two hashes of it:
    // one over its four big-endian words, one over its sixteen bytes.
    const auto id = classIdReplacingTheVst2 ('T');
    std::uint32_t overWords = 0, overBytes = 0;
    for (size_t word = 0; word < 4; ++word)
    {
        std::uint32_t value = 0;
        for (size_t i = 0; i < 4; ++i)
            value = (value << 8) | id[word * 4 + i];
        overWords = overWords * 31u + value;
    }
    for (const auto byte : id)
        overBytes = overBytes * 31u + (std::uint32_t) (std::int8_t) byte;
    EXPECT_EQ ((std::uint32_t) description->uniqueId, overWords);
    EXPECT_EQ ((std::uint32_t) description->deprecatedUid, overBytes);
}

TEST (HostedVelkIdentity, Vst2SynthWithThePluginCodeAsId)
{
    const auto description = describe (Format::vst2);
    ASSERT_NE (description, nullptr);
    EXPECT_EQ (description->category, "Synth");
    EXPECT_EQ ((std::uint32_t) description->uniqueId, fourCharacterCode ("vel3"));
    EXPECT_EQ ((std::uint32_t) description->deprecatedUid, fourCharacterCode ("vel3"));

    // The plug-in's own header, as every VST2 host reads it.
    auto hosted = load (Format::vst2);
    ASSERT_TRUE (hosted) << hosted.error;
    struct EffectReader final : juce::ExtensionsVisitor
    {
        void visitVSTClient (const VSTClient& client) override { effect = client.getAEffectPtr(); }
        const AEffect* effect = nullptr;
    } reader;
    hosted->getExtensions (reader);
    const auto* effect = reader.effect;
    ASSERT_NE (effect, nullptr);
    EXPECT_EQ ((std::uint32_t) effect->uniqueID, fourCharacterCode ("vel3"));
    EXPECT_EQ (effect->version, 0x10100);
    EXPECT_NE (effect->flags & effFlagsIsSynth, 0);
    EXPECT_EQ (effect->numInputs, 0);
    EXPECT_EQ (effect->numOutputs, 2);
}

TEST_P (HostedVelk, ShowsTheProductParametersFirstInOrder)
{
    auto hosted = load (GetParam());
    ASSERT_TRUE (hosted) << hosted.error;

    const auto parameters = productParameters (*hosted);
    ASSERT_EQ ((int) parameters.size(), velk::parameterCount);

    for (int i = 0; i < velk::parameterCount; ++i)
    {
        const auto& row = velk::parameterTable[(size_t) i];
        SCOPED_TRACE (row.name);
        EXPECT_EQ (parameters[(size_t) i]->getName (64), juce::String (row.name));
        // No start-up preset in a fresh root: the built-in defaults.
        EXPECT_NEAR (parameters[(size_t) i]->getValue(), expectedDefault (i), 1.0e-5f);
    }

    // "Bypass" is the product's power switch, never the host's bypass: the VST3 client adds a
    // bypass of its own (of the same name) after the product's parameters; the VST2 host's
    // bypass is the format's bypass call, outside the parameter list.
    auto* hostBypass = hosted->getBypassParameter();
    if (GetParam() == Format::vst3)
    {
        ASSERT_NE (hostBypass, nullptr);
        EXPECT_GE (hostBypass->getParameterIndex(), velk::parameterCount);
    }
    else if (hostBypass != nullptr)
    {
        EXPECT_TRUE (hostBypass->getParameterIndex() < 0 || hostBypass->getParameterIndex() >= velk::parameterCount);
    }
}

TEST_P (HostedVelk, ShowsTheProductsTexts)
{
    auto hosted = load (GetParam());
    ASSERT_TRUE (hosted) << hosted.error;
    const auto parameters = productParameters (*hosted);
    ASSERT_EQ ((int) parameters.size(), velk::parameterCount);

    struct Case
    {
        int index;
        float value;
        const char* text;
    };
    const Case cases[] = {
        { velk::param::Bypass, 1.0f, "on" },
        { velk::param::Bypass, 0.0f, "off" },
        { velk::findParameterByName ("Octave"), 0.0f, "DOWN" },
        { velk::findParameterByName ("Octave"), 1.0f, "UP" },
        { velk::findParameterByName ("Voices"), 0.0f, "6" },
        { velk::findParameterByName ("Voices"), 1.0f, "32" },
        { velk::findParameterByName ("VCF Envelope Mode"), 1.0f, "NEGATIVE" },
        { velk::findParameterByName ("Chorus Model"), 0.0f, "J6" },
    };
    // A VST2 host can only ask for the text of the current value, so each value is set first.
    for (const auto& c : cases)
    {
        ASSERT_GE (c.index, 0);
        auto* parameter = parameters[(size_t) c.index];
        parameter->setValueNotifyingHost (c.value);
        EXPECT_EQ (parameter->getCurrentValueAsText(), juce::String (c.text))
            << velk::parameterTable[(size_t) c.index].name << " at " << c.value;
    }
}

TEST_P (HostedVelk, HeldNoteSoundsAtPitchAndStopsAfterRelease)
{
    auto hosted = load (GetParam());
    ASSERT_TRUE (hosted) << hosted.error;

    const auto before = render (*hosted, 4);
    EXPECT_TRUE (before.finite);
    EXPECT_LT (before.peak, 1.0e-3f) << "sound before any note";

    render (*hosted, 8, { juce::MidiMessage::noteOn (1, 69, (juce::uint8) 100) });
    const auto held = render (*hosted, 16);
    EXPECT_TRUE (held.finite);
    EXPECT_GT (held.peak, 0.01f);
    // The built-in sound's octave switch stands at "DOWN": A4 sounds an octave lower.
    EXPECT_NEAR (estimatePitch (held.left, sampleRate), 220.0, 220.0 * 0.01);

    render (*hosted, 1, { juce::MidiMessage::noteOff (1, 69) });
    render (*hosted, 100);
    const auto after = render (*hosted, 8);
    EXPECT_TRUE (after.finite);
    EXPECT_LT (after.peak, 1.0e-3f) << "sound after the release";

    hosted->releaseResources();
}

// The power switch is host-automatable: switched off it silences the instrument, and a note
// released while it is off must not come back when it is switched on again.
TEST_P (HostedVelk, PowerSwitchMutesAndDropsNotesReleasedMeanwhile)
{
    auto hosted = load (GetParam());
    ASSERT_TRUE (hosted) << hosted.error;
    auto& power = productParameter (*hosted, "Bypass");

    render (*hosted, 8, { juce::MidiMessage::noteOn (1, 60, (juce::uint8) 100) });
    ASSERT_GT (render (*hosted, 4).peak, 0.01f);

    power.setValueNotifyingHost (0.0f);
    render (*hosted, 20);
    EXPECT_LT (render (*hosted, 4).peak, 1.0e-3f) << "sound while switched off";

    render (*hosted, 1, { juce::MidiMessage::noteOff (1, 60) });
    power.setValueNotifyingHost (1.0f);
    render (*hosted, 100);
    const auto after = render (*hosted, 8);
    EXPECT_TRUE (after.finite);
    EXPECT_LT (after.peak, 1.0e-3f) << "note stuck after switching on again";

    render (*hosted, 8, { juce::MidiMessage::noteOn (1, 60, (juce::uint8) 100) });
    EXPECT_GT (render (*hosted, 4).peak, 0.01f) << "no sound after switching on again";
}

// A controller tied in the MIDI-learn file moves its parameter when the host sends it. In the
// VST3 this only works while the client emulates controllers with parameters: VST3 has no
// controller events of its own.
TEST_P (HostedVelk, LearnedControllerFromTheHostMovesItsParameter)
{
    const auto learnFile = dataRootFolder().getChildFile ("Corvessa/Settings/VELK.cml");
    ASSERT_TRUE (learnFile.getParentDirectory().createDirectory());
    ASSERT_TRUE (learnFile.replaceWithText ("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n\r\n"
                                            "<VELK_MidiLearn VCFFrequency=\"74\"/>\r\n"));
    struct Cleanup
    {
        juce::File file;
        ~Cleanup() { file.deleteFile(); }
    } cleanup { learnFile };

    auto hosted = load (GetParam());
    ASSERT_TRUE (hosted) << hosted.error;
    auto& cutoff = productParameter (*hosted, "VCF Frequency");
    const float resonanceBefore = productParameter (*hosted, "VCF Resonance").getValue();

    struct Case
    {
        int controller;
        int value;
        float expectedCutoff;
    };
    const Case cases[] = {
        { 74, 0, 0.0f },
        { 74, 127, 1.0f },
        { 71, 0, 1.0f }, // not tied: nothing moves
        { 74, 64, 64.0f / 127.0f },
    };
    for (const auto& c : cases)
    {
        render (*hosted, 2, { juce::MidiMessage::controllerEvent (1, c.controller, c.value) });
        SCOPED_TRACE (testing::Message() << "CC " << c.controller << " = " << c.value);
        EXPECT_NEAR (stateValueOf (GetParam(), *hosted, "VCFFrequency"), c.expectedCutoff, 1.0e-3);
        if (GetParam() == Format::vst2)
        {
            EXPECT_NEAR (cutoff.getValue(), c.expectedCutoff, 1.0e-3f);
        }
    }
    EXPECT_NEAR (stateValueOf (GetParam(), *hosted, "VCFResonance"), resonanceBefore, 1.0e-6);
}

// Instances in one host share no engine and no parameters.
TEST_P (HostedVelk, TwoInstancesKeepTheirOwnSound)
{
    auto first = load (GetParam());
    auto second = load (GetParam());
    ASSERT_TRUE (first) << first.error;
    ASSERT_TRUE (second) << second.error;

    productParameter (*first, "Octave").setValueNotifyingHost (1.0f);
    render (*first, 8, { juce::MidiMessage::noteOn (1, 69, (juce::uint8) 100) });
    const auto firstHeld = render (*first, 16);
    const auto secondMeanwhile = render (*second, 24);

    EXPECT_GT (firstHeld.peak, 0.01f);
    EXPECT_NEAR (estimatePitch (firstHeld.left, sampleRate), 880.0, 880.0 * 0.01) << "octave switch UP";
    EXPECT_LT (secondMeanwhile.peak, 1.0e-3f) << "the other instance sounds the note";
    EXPECT_NEAR (productParameter (*second, "Octave").getValue(), expectedDefault (velk::findParameterByName ("Octave")), 1.0e-5f);
}

TEST_P (HostedVelk, StateRestoresEveryParameterIntoAFreshInstance)
{
    auto source = load (GetParam());
    ASSERT_TRUE (source) << source.error;
    setDistinctSound (*source);
    render (*source, 1); // the processor side takes the host's changes with a block
    const auto expected = valuesOf (*source);
    for (int i = 0; i < velk::parameterCount; ++i)
        EXPECT_GT (std::abs (expected[(size_t) i] - expectedDefault (i)), 1.0e-3f)
            << velk::parameterTable[(size_t) i].name << " did not move";

    juce::MemoryBlock state;
    source->getStateInformation (state);
    ASSERT_GT (state.getSize(), 0u);

    auto copy = load (GetParam());
    ASSERT_TRUE (copy) << copy.error;
    copy->setStateInformation (state.getData(), (int) state.getSize());
    render (*copy, 1);
    expectSameValues (expected, valuesOf (*copy));
}

INSTANTIATE_TEST_SUITE_P (Formats, HostedVelk, ::testing::Values (Format::vst3, Format::vst2), formatTestName);

//==============================================================================================
// A state saved by the VST3 loads unchanged elsewhere: the VST2 takes the processor's part of
// it as its chunk, and so does the processor made directly by the product's factory (run in a
// program of its own, on the framework copy without hosting).
TEST (HostedVelkState, Vst3StateLoadsIntoTheVst2AndTheProcessorMadeDirectly)
{
    auto vst3 = load (Format::vst3);
    ASSERT_TRUE (vst3) << vst3.error;
    setDistinctSound (*vst3);
    render (*vst3, 1);
    const auto expected = valuesOf (*vst3);

    juce::MemoryBlock hostState;
    vst3->getStateInformation (hostState);
    const auto component = vst2BankChunkOf (componentStateOf (hostState));
    ASSERT_GT (component.getSize(), 0u) << "the VST3 state is no VST2 bank";

    auto vst2 = load (Format::vst2);
    ASSERT_TRUE (vst2) << vst2.error;
    ASSERT_TRUE (juce::VSTPluginFormat::setChunkData (vst2.plugin.get(), component.getData(),
                                                      (int) component.getSize(), false));
    render (*vst2, 1);
    expectSameValues (expected, valuesOf (*vst2));

    const auto stateFile = dataRootFolder().getNonexistentChildFile ("vst3-state", ".bin", false);
    ASSERT_TRUE (stateFile.replaceWithData (component.getData(), component.getSize()));

    juce::ChildProcess reader;
    ASSERT_TRUE (reader.start (juce::StringArray { VELK_STATE_READER, stateFile.getFullPathName() },
                               juce::ChildProcess::wantStdOut));
    const auto output = reader.readAllProcessOutput();
    reader.waitForProcessToFinish (60000);
    stateFile.deleteFile();
    ASSERT_EQ (reader.getExitCode(), 0u) << output;

    std::vector<float> direct;
    for (const auto& line : juce::StringArray::fromLines (output.trim()))
    {
        const auto fields = juce::StringArray::fromTokens (line, "\t", "");
        ASSERT_EQ (fields.size(), 3) << line;
        ASSERT_EQ (fields[0].getIntValue(), (int) direct.size());
        EXPECT_EQ (fields[2], juce::String (velk::parameterTable[direct.size()].name));
        direct.push_back (fields[1].getFloatValue());
    }
    expectSameValues (expected, direct);
}

// A project that held the VST2 gives its chunk to the VST3 that replaces it, as a VST2 bank
// with or without the "VstW" header in front.
TEST (HostedVelkState, Vst2ChunkLoadsIntoTheVst3)
{
    auto vst2 = load (Format::vst2);
    ASSERT_TRUE (vst2) << vst2.error;
    setDistinctSound (*vst2);
    render (*vst2, 1);
    const auto expected = valuesOf (*vst2);
    const auto chunk = processorStateOf (Format::vst2, *vst2);
    ASSERT_GT (chunk.getSize(), 0u);

    for (const bool withHeader : { true, false })
    {
        auto vst3 = load (Format::vst3);
        ASSERT_TRUE (vst3) << vst3.error;
        const auto hostState = vst3HostStateWith (vst2BankAround (chunk, withHeader));
        vst3->setStateInformation (hostState.getData(), (int) hostState.getSize());
        render (*vst3, 1);
        SCOPED_TRACE (withHeader ? "VstW header" : "bank alone");
        expectSameValues (expected, valuesOf (*vst3));
    }
}

int main (int argc, char** argv)
{
    ::testing::InitGoogleTest (&argc, argv);
    ::testing::AddGlobalTestEnvironment (new velk::hosttest::HostEnvironment());
    return RUN_ALL_TESTS();
}
