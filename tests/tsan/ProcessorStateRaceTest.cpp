#include "processor/PresetFiles.h"
#include "processor/VelkProcessor.h"
#include "tests/support/TemporaryDataRoot.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

// A host that saves and restores the instrument's state on worker threads while the user loads
// presets on the message thread: the state texts (preset path, parameter locks) are written and
// read from three threads at once. Under ThreadSanitizer any unguarded access fails the run.
TEST (ProcessorStateRace, RestoreAndSaveOnTwoThreadsWhilePresetsLoadOnAThird)
{
    velk::test::TemporaryDataRoot root;
    const auto folder = root.folder().getChildFile ("presets");
    ASSERT_TRUE (folder.createDirectory());

    // Two presets and two host states, each naming a different preset and different locks.
    juce::File presets[2];
    juce::MemoryBlock states[2];
    {
        VelkProcessor source;
        for (int i = 0; i < 2; ++i)
        {
            source.parameter (velk::param::Tune)->setValueNotifyingHost (0.25f + 0.5f * (float) i);
            presets[i] = folder.getChildFile ("Preset " + juce::String (i) + ".cvp");
            ASSERT_EQ (PresetFiles::savePresetFile (source, presets[i]), juce::String());

            source.presetPath = "/host/state/" + juce::String (i) + "/with a path long enough to live on the heap.cvp";
            source.lockedParametersText = i == 0 ? "VCF Frequency|Volume" : "Tune|Echo Mix|Drive Amount";
            source.lockedParameters = juce::StringArray::fromTokens (source.lockedParametersText.get(), "|", "");
            source.getStateInformation (states[i]);
        }
    }

    VelkProcessor p;
    p.prepareToPlay (44100.0, 256);

    constexpr int rounds = 150;
    std::atomic<int> saved { 0 };

    std::thread restorer ([&]
    {
        for (int i = 0; i < rounds; ++i)
            p.setStateInformation (states[i % 2].getData(), (int) states[i % 2].getSize());
    });

    std::thread saver ([&]
    {
        for (int i = 0; i < rounds; ++i)
        {
            juce::MemoryBlock state;
            p.getStateInformation (state);
            if (state.getSize() > 0)
                ++saved;
        }
    });

    int loaded = 0;
    for (int i = 0; i < rounds; ++i)
        if (PresetFiles::loadPresetFile (p, presets[i % 2]))
            ++loaded;

    restorer.join();
    saver.join();

    EXPECT_EQ (loaded, rounds);
    EXPECT_EQ (saved.load(), rounds);

    // What was left is one whole state, not a mix of torn halves.
    const juce::String path = p.presetPath;
    EXPECT_TRUE (path.startsWith ("/host/state/") || path.startsWith (folder.getFullPathName())) << path;
}
