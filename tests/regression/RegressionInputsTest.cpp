/*
 * Feeds a folder of stored problem inputs to the program's entry points and checks that each call
 * ends quickly and that a refusal leaves no trace. OutsideInputs owns the processor and passes the
 * bytes on; its feed() says whether the input was taken. One such object serves the whole first
 * test, so an input that is taken changes the state the next one meets, and the comparison values
 * are read afresh before each call. The results are collected per file and entry point and finally
 * compared with a fixed list.
 */
#include "processor/ParameterTable.h"
#include "processor/VelkProcessor.h"
#include "tests/fuzz/OutsideInputs.h"

#include <gtest/gtest.h>

#include <chrono>
#include <map>

using velk::test::EntryPoint;
using velk::test::OutsideInputs;

namespace
{
// findChildFiles() promises no order. Sorting keeps the sequence the same between runs, which
// matters because the inputs are fed one after another into the same processor.
juce::Array<juce::File> regressionInputs()
{
    auto files = juce::File (VELK_REGRESSION_INPUTS).findChildFiles (juce::File::findFiles, false);
    files.sort();
    return files;
}

juce::MemoryBlock contentOf (const juce::File& file)
{
    juce::MemoryBlock bytes;
    file.loadFileAsData (bytes);
    return bytes;
}

// The import dispatch takes its file's name from the first byte: each input is chosen once
// under every name.
std::vector<juce::MemoryBlock> variantsFor (EntryPoint entryPoint, const juce::MemoryBlock& bytes)
{
    // The other entry points get the bytes unchanged, as a single variant.
    if (entryPoint != EntryPoint::importDispatch)
        return { bytes };

    std::vector<juce::MemoryBlock> variants;

    // Puts one byte from 0 to 5 in front and leaves the input whole behind it, so a file starting
    // with "{" is fed six times, as 0 "{", 1 "{" and so on.
    for (char selector = 0; selector < 6; ++selector)
    {
        juce::MemoryBlock variant (&selector, 1);
        variant.append (bytes.getData(), bytes.getSize());
        variants.push_back (variant);
    }

    return variants;
}
} // namespace

// Every input that ever crashed or hung one entry point, through every entry point: each call
// returns within a second, and an input an entry point refuses leaves the processor's state as
// it was and writes nothing.
TEST (RegressionInputs, EveryInputThroughEveryEntryPoint)
{
    OutsideInputs inputs;
    const auto files = regressionInputs();
    // With an empty folder the loops below would check nothing.
    ASSERT_FALSE (files.isEmpty());

    std::map<std::pair<juce::String, EntryPoint>, bool> taken;

    for (const auto& file : files)
    {
        const auto bytes = contentOf (file);

        for (auto entryPoint : velk::test::allEntryPoints)
        {
            for (const auto& variant : variantsFor (entryPoint, bytes))
            {
                const auto label = file.getFileName() + " -> " + velk::test::nameOf (entryPoint);
                // Comes before the list of written files is taken, so output from an earlier input
                // is not counted in this comparison.
                inputs.clearConverted();
                const auto stateBefore = inputs.processorState();
                const auto filesBefore = inputs.writtenFiles (entryPoint);

                const auto start = std::chrono::steady_clock::now();
                const bool took = inputs.feed (entryPoint, static_cast<const std::uint8_t*> (variant.getData()), variant.getSize());
                const std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - start;

                EXPECT_LT (elapsed.count(), 1.0) << label;
                // The map entry starts as false and is combined with "or" over the variants. For
                // the import dispatch one accepted name out of six gives true, so an expected
                // false means that all six were refused.
                auto& anyTaken = taken[std::make_pair (file.getFileName(), entryPoint)];
                anyTaken = anyTaken || took;

                if (! took)
                {
                    EXPECT_EQ (inputs.processorState(), stateBefore) << label;
                    EXPECT_EQ (inputs.writtenFiles (entryPoint).joinIntoString ("\n"), filesBefore.joinIntoString ("\n")) << label;
                }
            }
        }
    }

    // What the faults were found with: refused where the bytes are no document, taken where
    // they are one.
    struct Expectation { const char* file; EntryPoint entryPoint; bool taken; };
    // The same bytes can be judged differently by two readers, so a row names both the file and
    // the entry point. "deep-json.softubepreset", for example, must be refused by the reader
    // itself and by the dispatch under each name.
    const Expectation expectations[] = {
        { "pi-then-text-hang.state", EntryPoint::hostState, true },
        { "pi-then-text-hang.xml", EntryPoint::clipboardText, true },
        { "pi-then-text-hang.xml", EntryPoint::presetFile, true },
        { "pi-then-text-hang.news", EntryPoint::newsReply, true },
        { "entity-swallows-close-tag.state", EntryPoint::hostState, false },
        { "entity-swallows-close-tag.xml", EntryPoint::clipboardText, false },
        { "invalid-utf8-after-document.state", EntryPoint::hostState, false },
        { "invalid-utf8-after-document.xml", EntryPoint::presetFile, false },
        { "byte-order-mark-only.txt", EntryPoint::settingsStore, false },
        { "byte-order-mark-only.txt", EntryPoint::midiLearnMap, false },
        { "byte-order-mark-only.txt", EntryPoint::newsCache, false },
        { "byte-order-mark-only.txt", EntryPoint::importDispatch, false },
        { "deep-json.softubepreset", EntryPoint::softubeReader, false },
        { "deep-json.softubepreset", EntryPoint::importDispatch, false },
        { "overflowing-numbers.json", EntryPoint::softubeReader, true },
        { "overflowing-number-attribute.state", EntryPoint::hostState, true },
    };

    for (const auto& e : expectations)
        EXPECT_EQ (taken[std::make_pair (juce::String (e.file), e.entryPoint)], e.taken) << e.file << " -> " << velk::test::nameOf (e.entryPoint);
}

// A state attribute whose number no double holds gives that parameter its default.
TEST (RegressionInputs, OverflowingStateNumbersTakeTheDefault)
{
    OutsideInputs inputs;
    auto& processor = inputs.processor();
    auto* lfoRate = processor.parameter (velk::param::LfoRate);
    // Moves the parameter away from its default first; otherwise the final comparison would also
    // hold if the attribute had been ignored.
    lfoRate->setValueNotifyingHost (0.9f);

    const auto bytes = contentOf (juce::File (VELK_REGRESSION_INPUTS).getChildFile ("overflowing-number-attribute.state"));
    // The state as a whole must be accepted, since a refused one would leave the 0.9 in place.
    ASSERT_TRUE (inputs.feed (EntryPoint::hostState, static_cast<const std::uint8_t*> (bytes.getData()), bytes.getSize()));
    EXPECT_EQ (lfoRate->getValue(), lfoRate->getDefaultValue());
    EXPECT_EQ (processor.shownEnvelope, 0);
}
