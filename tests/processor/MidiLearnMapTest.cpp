#include "processor/MidiLearnMap.h"

#include "processor/ProcessorSettings.h"
#include "tests/support/AllocationCounter.h"
#include "tests/support/TemporaryDataRoot.h"
#include "tests/support/BareAudioProcessor.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace
{
// A parameter without an identifier: its key is its name without blanks.
class PlainParameter : public juce::AudioProcessorParameter
{
public:
    explicit PlainParameter (juce::String n) : name (std::move (n)) {}

    float getValue() const override { return value; }
    void setValue (float v) override { value = v; }
    float getDefaultValue() const override { return 0.0f; }
    juce::String getName (int maximumLength) const override { return name.substring (0, maximumLength); }
    juce::String getLabel() const override { return {}; }
    float getValueForText (const juce::String& text) const override { return text.getFloatValue(); }

private:
    juce::String name;
    float value = 0.0f;
};

class TestProcessor : public velk::test::BareAudioProcessor
{
public:
    TestProcessor()
    {
        addParameter (new juce::AudioParameterFloat ({ "LfoRate", 1 }, "LFO Rate", juce::NormalisableRange<float> (0.0f, 1.0f), 0.0f));
        addParameter (new juce::AudioParameterFloat ({ "VcfFrequency", 1 }, "VCF Frequency", juce::NormalisableRange<float> (0.0f, 1.0f), 0.0f));
        addParameter (new juce::AudioParameterFloat ({ "DriveAmount", 2 }, "Drive Amount", juce::NormalisableRange<float> (0.0f, 1.0f), 0.0f));
        addParameter (new PlainParameter ("Hold Me"));
        addParameter (new juce::AudioParameterFloat ({ "EchoMix", 1 }, "Echo Mix", juce::NormalisableRange<float> (0.0f, 1.0f), 0.0f));
    }

    float value (int index) const { return getParameters()[index]->getValue(); }

};

enum : int { lfoRate, vcfFrequency, driveAmount, holdMe, echoMix };

const juce::String fileHeader ("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n\r\n");

juce::String fileWith (const juce::String& attributes)
{
    return fileHeader + "<VELK_MidiLearn" + (attributes.isEmpty() ? "" : " " + attributes) + "/>\r\n";
}

// The learn map as the processor builds it: made before the parameters, sized and loaded after.
struct LearnFixture
{
    velk::test::TemporaryDataRoot root;
    TestProcessor processor;
    std::unique_ptr<MidiLearnMap> map;
    juce::File file;

    LearnFixture() { open(); }

    void open()
    {
        map.reset();
        map = std::make_unique<MidiLearnMap> (processor);
        map->resizeToParameters();
        map->load();
        file = map->getFile();
    }

    void learn (int parameter, int cc, int value = 0)
    {
        map->learningParameter = parameter;
        map->handleController (cc, value);
    }

    juce::String fileText()
    {
        map->writePendingSave();
        return file.loadFileAsString();
    }

    void writeFile (const juce::String& text)
    {
        map.reset();
        ASSERT_TRUE (file.replaceWithText (text, false, false, nullptr));
    }

    void expectConsistent()
    {
        for (int i = 0; i < processor.getParameters().size(); ++i)
        {
            if (auto cc = map->getControllerOf (i); cc != MidiLearnMap::none)
            {
                EXPECT_EQ (map->getParameterOf (cc), i) << "parameter " << i;
            }
        }

        for (int cc = 0; cc < MidiLearnMap::numControllers; ++cc)
        {
            if (auto p = map->getParameterOf (cc); p != MidiLearnMap::none)
            {
                EXPECT_EQ (map->getControllerOf (p), cc) << "controller " << cc;
            }
        }
    }
};
} // namespace

TEST (MidiLearnMap, FileLivesInTheSettingsFolderAndIsNotCreatedUntilNeeded)
{
    LearnFixture f;
    EXPECT_EQ (f.file, f.root.folder().getChildFile ("Corvessa/Settings/VELK.cml"));
    EXPECT_FALSE (f.file.exists());
    EXPECT_EQ (f.map->getControllerOf (lfoRate), MidiLearnMap::none);

    f.map.reset();  // destruction with nothing to save
    EXPECT_FALSE (f.file.exists());
}

TEST (MidiLearnMap, LearnReLearnAndRemove)
{
    LearnFixture f;

    f.learn (vcfFrequency, 20);
    EXPECT_EQ (f.map->getControllerOf (vcfFrequency), 20);
    EXPECT_EQ (f.map->learningParameter.load(), MidiLearnMap::none);
    EXPECT_TRUE (f.map->mapChanged.exchange (false));
    EXPECT_EQ (f.fileText(), fileWith ("VcfFrequency=\"20\""));

    // Another parameter takes the same controller.
    f.learn (driveAmount, 20);
    EXPECT_EQ (f.map->getControllerOf (vcfFrequency), MidiLearnMap::none);
    EXPECT_EQ (f.map->getParameterOf (20), driveAmount);
    EXPECT_EQ (f.fileText(), fileWith ("DriveAmount=\"20\""));

    // Re-learn the same parameter on another controller: the old one lets go.
    f.learn (driveAmount, 21);
    EXPECT_EQ (f.map->getParameterOf (20), MidiLearnMap::none);
    f.map->handleController (20, 127);
    EXPECT_FLOAT_EQ (f.processor.value (driveAmount), 0.0f);

    f.learn (holdMe, 7);
    EXPECT_EQ (f.fileText(), fileWith ("DriveAmount=\"21\" HoldMe=\"7\""));

    // Removal saves at once, on the calling thread.
    f.map->mapChanged = false;
    f.map->removeMidiLearn (f.processor.getParameters()[driveAmount]);
    EXPECT_TRUE (f.map->mapChanged.load());
    EXPECT_EQ (f.file.loadFileAsString(), fileWith ("HoldMe=\"7\""));
    EXPECT_EQ (f.map->getParameterOf (21), MidiLearnMap::none);

    TestProcessor stranger;
    f.map->removeMidiLearn (stranger.getParameters()[holdMe]);
    f.map->removeMidiLearn (99);
    EXPECT_EQ (f.map->getControllerOf (holdMe), 7);

    f.expectConsistent();
}

TEST (MidiLearnMap, ControllersMoveTheirParameter)
{
    LearnFixture f;

    // The message that completes a learn already moves the parameter.
    f.learn (echoMix, 74, 127);
    EXPECT_FLOAT_EQ (f.processor.value (echoMix), 1.0f);

    const struct { int value; float expected; } cases[] = { { 0, 0.0f }, { 64, 64.0f / 127.0f }, { 127, 1.0f }, { 255, 1.0f } };

    for (const auto& c : cases)
    {
        f.map->handleController (74, c.value);
        EXPECT_FLOAT_EQ (f.processor.value (echoMix), c.expected) << c.value;
    }

    // Untied controllers, and a learn with a controller number above 127, move nothing.
    f.map->handleController (75, 100);
    f.learn (lfoRate, 200, 100);
    EXPECT_EQ (f.map->getControllerOf (lfoRate), MidiLearnMap::none);
    EXPECT_FLOAT_EQ (f.processor.value (lfoRate), 0.0f);

    // A learn pending for an index that is no parameter is dropped.
    f.learn (42, 10, 0);
    EXPECT_EQ (f.map->learningParameter.load(), MidiLearnMap::none);
    EXPECT_EQ (f.map->getParameterOf (10), MidiLearnMap::none);
    f.expectConsistent();
}

TEST (MidiLearnMap, ProcessMidiLearnsOnAnyChannelAfterTheChannelFilter)
{
    LearnFixture f;

    juce::MidiBuffer midi;
    midi.addEvent (juce::MidiMessage::noteOn (1, 60, (juce::uint8) 100), 0);
    midi.addEvent (juce::MidiMessage::controllerEvent (5, 30, 64), 1);
    midi.addEvent (juce::MidiMessage::pitchWheel (5, 1000), 2);
    midi.addEvent (juce::MidiMessage::controllerEvent (2, 31, 127), 3);

    // Standalone channel filter on 2: the controller on channel 5 neither learns nor moves.
    juce::MidiBuffer scratch;
    scratch.ensureSize (1024);
    auto filtered = midi;
    ProcessorSettings::applyChannelFilter (filtered, 2, scratch);

    f.map->learningParameter = vcfFrequency;
    f.map->processMidi (filtered);
    EXPECT_EQ (f.map->getControllerOf (vcfFrequency), 31);
    EXPECT_FLOAT_EQ (f.processor.value (vcfFrequency), 1.0f);
    EXPECT_EQ (f.map->getParameterOf (30), MidiLearnMap::none);

    // Unfiltered, the first controller of the buffer is the one learned, and the buffer is kept.
    f.map->learningParameter = lfoRate;
    f.map->processMidi (midi);
    EXPECT_EQ (f.map->getControllerOf (lfoRate), 30);
    EXPECT_FLOAT_EQ (f.processor.value (lfoRate), 64.0f / 127.0f);
    EXPECT_EQ (midi.getNumEvents(), 4);
}

TEST (MidiLearnMap, LoadNormalisesTheFile)
{
    LearnFixture f;

    struct Case
    {
        const char* label;
        const char* attributes;
        const char* normalised;
    };

    const Case cases[] = {
        { "two parameters on CC 7: the later keeps it", "LfoRate=\"7\" EchoMix=\"7\"", "EchoMix=\"7\"" },
        { "above 127 unties, negative is ignored", "LfoRate=\"200\" VcfFrequency=\"-5\" EchoMix=\"3\"", "EchoMix=\"3\"" },
        { "text that is no number ties controller 0", "VcfFrequency=\"abc\"", "VcfFrequency=\"0\"" },
        { "unknown names disappear", "Nonsense=\"9\" DriveAmount=\"9\"", "DriveAmount=\"9\"" },
        { "the name without blanks is the fallback key", "LFORate=\"12\"", "LfoRate=\"12\"" },
        { "attribute order does not matter", "HoldMe=\"1\" LfoRate=\"2\"", "LfoRate=\"2\" HoldMe=\"1\"" },
    };

    for (const auto& c : cases)
    {
        f.writeFile ("<VELK_MidiLearn " + juce::String (c.attributes) + "/>");
        f.open();
        EXPECT_EQ (f.file.loadFileAsString(), fileWith (c.normalised)) << c.label;
        f.expectConsistent();
    }

    // Nothing applied, nothing saved: names we don't know (and ignored negative values) stay in
    // the file until the next learn or removal rewrites it.
    for (auto* attributes : { "Nonsense=\"9\"", "VcfFrequency=\"-5\" Nonsense=\"4\"" })
    {
        const auto text = "<VELK_MidiLearn " + juce::String (attributes) + "/>";
        f.writeFile (text);
        f.open();
        EXPECT_EQ (f.file.loadFileAsString(), text) << attributes;
        EXPECT_FALSE (f.map->mapChanged.load()) << attributes;
        EXPECT_EQ (f.map->getControllerOf (vcfFrequency), MidiLearnMap::none) << attributes;
    }

    // "LFORate" is the name without blanks of "LFO Rate"; the key "LfoRate" wins over it.
    f.writeFile ("<VELK_MidiLearn LFORate=\"12\" LfoRate=\"13\"/>");
    f.open();
    EXPECT_EQ (f.map->getControllerOf (lfoRate), 13);

    // Each load replaces what was tied before.
    f.map->applyXml (juce::XmlElement ("VELK_MidiLearn"));
    EXPECT_EQ (f.map->getControllerOf (lfoRate), MidiLearnMap::none);
    EXPECT_EQ (f.map->getParameterOf (13), MidiLearnMap::none);
}

TEST (MidiLearnMap, UnreadableFileGivesNoTies)
{
    LearnFixture f;

    for (auto* text : { "", "not xml", "<!DOCTYPE r [<!ENTITY a \"7\">]><VELK_MidiLearn LfoRate=\"&a;\"/>" })
    {
        f.writeFile (text);
        f.map = std::make_unique<MidiLearnMap> (f.processor);
        f.map->resizeToParameters();
        EXPECT_FALSE (f.map->load()) << text;
        EXPECT_EQ (f.map->getControllerOf (lfoRate), MidiLearnMap::none) << text;
        EXPECT_EQ (f.file.loadFileAsString(), juce::String (text)) << "left untouched";
    }
}

TEST (MidiLearnMap, WritesOnlyWhenTheTiesChange)
{
    LearnFixture f;
    const auto normalised = fileWith ("VcfFrequency=\"20\"");
    f.writeFile (normalised);

    const juce::Time old (2001, 0, 1, 0, 0);
    ASSERT_TRUE (f.file.setLastModificationTime (old));

    f.open();  // construction and load of a normalised file write nothing
    EXPECT_EQ (f.map->getControllerOf (vcfFrequency), 20);
    EXPECT_EQ (f.file.getLastModificationTime(), old);

    f.learn (vcfFrequency, 20);  // learning the tie it already has
    f.map->writePendingSave();
    EXPECT_EQ (f.file.getLastModificationTime(), old);

    f.learn (vcfFrequency, 21);
    f.map->writePendingSave();
    EXPECT_NE (f.file.getLastModificationTime(), old);
    EXPECT_EQ (f.file.loadFileAsString(), fileWith ("VcfFrequency=\"21\""));

    // A file deleted behind the map's back is written again at the next save.
    ASSERT_TRUE (f.file.deleteFile());
    EXPECT_TRUE (f.map->save());
    EXPECT_EQ (f.file.loadFileAsString(), fileWith ("VcfFrequency=\"21\""));
}

TEST (MidiLearnMap, LearnIsSavedOffTheAudioThread)
{
    LearnFixture f;

    // Learning on the audio thread allocates nothing (no file work, no text) and leaves the
    // write to the writer.
    juce::MidiBuffer midi;
    midi.addEvent (juce::MidiMessage::controllerEvent (1, 44, 100), 0);
    midi.addEvent (juce::MidiMessage::controllerEvent (1, 44, 50), 8);

    f.map->learningParameter = echoMix;

    std::size_t allocations = 1;
    std::thread audio ([&]
    {
        velk::test::AllocationScope scope;
        f.map->processMidi (midi);
        f.map->processMidi (midi);
        allocations = scope.allocations();
    });
    audio.join();

    EXPECT_EQ (allocations, 0u);
    EXPECT_EQ (f.map->getControllerOf (echoMix), 44);
    EXPECT_FLOAT_EQ (f.processor.value (echoMix), 50.0f / 127.0f);

    // Destroying the map carries out a save still pending.
    f.map.reset();
    EXPECT_EQ (f.file.loadFileAsString(), fileWith ("EchoMix=\"44\""));
}

// Closing the map while its writer is held up in a write (a slow disk, stood in for by the write
// lock) waits for the write instead of killing the writer, however long it takes: the write
// lands and the lock is free afterwards.
TEST (MidiLearnMap, ClosingWaitsForAWriteInProgress)
{
    LearnFixture f;
    std::atomic<bool> closed { false };
    std::thread closer;

    {
        const juce::ScopedLock slowDisk (MidiLearnMap::getFileWriteLock());
        f.learn (echoMix, 45, 10);
        juce::Thread::sleep (300);   // the writer has taken the save and waits for the disk

        closer = std::thread ([&] { f.map.reset(); closed = true; });
        juce::Thread::sleep (3000);
        EXPECT_FALSE (closed.load()) << "the close must wait for the write";
    }

    closer.join();
    EXPECT_EQ (f.file.loadFileAsString(), fileWith ("EchoMix=\"45\""));

    // Nothing was left holding the lock: a new map saves at once.
    f.open();
    f.learn (driveAmount, 46, 10);
    EXPECT_TRUE (f.map->save());
}

TEST (MidiLearnMap, ConcurrentLearnAndRemoveKeepTheTablesAgreeing)
{
    LearnFixture f;
    std::atomic<bool> done { false };

    std::thread audio ([&]
    {
        for (int i = 0; i < 20000; ++i)
        {
            f.map->learningParameter = i % 5;
            f.map->handleController ((i * 7) % 3, 64);
        }
        done = true;
    });

    for (int i = 0; ! done; ++i)
        f.map->removeMidiLearn (i % 5);

    audio.join();
    f.expectConsistent();

    f.map->writePendingSave();
    const auto text = f.file.loadFileAsString();
    EXPECT_TRUE (text.isEmpty() || text.startsWith (fileHeader)) << text;
}
