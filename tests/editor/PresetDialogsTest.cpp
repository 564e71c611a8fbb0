#include "tests/editor/EditorWindowTestSupport.h"

#include "editor/EncipheredTexts.h"
#include "processor/PresetFiles.h"

namespace velk::test
{
namespace
{
class PresetDialogs : public EditorTest
{
protected:
    void SetUp() override
    {
        EditorTest::SetUp();
        presets = window().presetSelector.settings.getPresetsFolder();
        presets.createDirectory();
    }

    juce::File writePreset (const juce::String& name)
    {
        auto file = presets.getChildFile (name + ".cvp");
        EXPECT_EQ (PresetFiles::savePresetFile (*processor, file), juce::String());
        return file;
    }

    void select (const juce::File& file)
    {
        window().presetSelector.selectPath (file.getFullPathName(), false, true);
        ASSERT_EQ (window().presetSelector.getCurrentPath(), file.getFullPathName());
    }

    juce::File presets;
};

// A typed name without ".cvp" (Linux dialogs add none) is saved with the extension, becomes the
// current preset and shows in the selector.
TEST_F (PresetDialogs, SaveAddsTheExtensionAndSelectsTheFile)
{
    services->nextSaveChoice = presets.getChildFile ("Warm Pad");
    window().savePresetAs();

    const auto saved = presets.getChildFile ("Warm Pad.cvp");
    ASSERT_TRUE (saved.existsAsFile());
    EXPECT_FALSE (presets.getChildFile ("Warm Pad").exists());
    EXPECT_EQ (processor->presetPath, saved.getFullPathName());
    EXPECT_EQ (window().presetSelector.getCurrentPath(), saved.getFullPathName());
    EXPECT_TRUE (window().presetSelector.paths.contains (saved.getFullPathName()));
    ASSERT_EQ (services->calls.size(), 1);
    EXPECT_TRUE (services->calls[0].startsWith ("save " + EncipheredTexts::get (EncipheredText::presetSaveTitle)));
    EXPECT_TRUE (services->calls[0].endsWith ("|*.cvp"));
}

// The dialog warned about the name as typed; the file with the extension added is another one,
// so replacing it is asked again. Cancel keeps the old file.
TEST_F (PresetDialogs, SaveAsksBeforeReplacingThePresetTheExtensionNames)
{
    const auto existing = writePreset ("Bass");
    existing.replaceWithText ("old contents");
    services->nextSaveChoice = presets.getChildFile ("Bass");

    services->answerOk = false;
    window().savePresetAs();
    ASSERT_EQ (services->calls.size(), 2);
    EXPECT_TRUE (services->calls[1].startsWith ("ask "));
    EXPECT_TRUE (services->calls[1].endsWith ("Bass?"));
    EXPECT_EQ (existing.loadFileAsString(), "old contents");
    EXPECT_NE (processor->presetPath, existing.getFullPathName());

    services->answerOk = true;
    window().savePresetAs();
    EXPECT_NE (existing.loadFileAsString(), "old contents");
    EXPECT_EQ (processor->presetPath, existing.getFullPathName());
}

// Cancelled: nothing written, nothing said. Failed: the message names the failure, the selector
// and the preset path stay.
TEST_F (PresetDialogs, CancelledOrFailedSaveChangesNothing)
{
    const auto before = processor->presetPath;
    services->nextSaveChoice = juce::File();
    window().savePresetAs();
    EXPECT_EQ (services->calls.size(), 1);
    EXPECT_EQ (processor->presetPath, before);

    const auto blocker = presets.getChildFile ("a file");
    blocker.replaceWithText ("in the way");
    services->nextSaveChoice = blocker.getChildFile ("Lead.cvp");
    window().savePresetAs();
    ASSERT_EQ (services->calls.size(), 3);
    EXPECT_TRUE (services->calls[2].startsWith ("message " + EncipheredTexts::get (EncipheredText::presetSaveFailure)));
    EXPECT_EQ (processor->presetPath, before);
    EXPECT_FALSE (services->nextSaveChoice.exists());
}

// The preset named in the question is the one deleted, even when another became current before
// the answer; Cancel deletes nothing; the menu is rebuilt later without it.
TEST_F (PresetDialogs, DeleteRemovesThePresetNamedInTheQuestion)
{
    const auto first = writePreset ("First");
    const auto second = writePreset ("Second");
    window().presetSelector.buildPresetMenu (false);
    select (first);

    services->answerOk = false;
    window().confirmDeletePreset();
    ASSERT_EQ (services->calls.size(), 1);
    EXPECT_TRUE (services->calls[0].endsWith (EncipheredTexts::get (EncipheredText::presetDeleteQuestion) + "First?"));
    EXPECT_TRUE (first.existsAsFile());

    services->holdAnswers = true;
    window().confirmDeletePreset();
    select (second);
    ASSERT_EQ (services->heldAnswers.size(), 1u);
    services->heldAnswers.front() (true);

    EXPECT_FALSE (first.existsAsFile());
    EXPECT_TRUE (second.existsAsFile());
    EXPECT_EQ (window().presetSelector.currentIndex, -1);
    ASSERT_TRUE (pumpMessagesUntil ([this, &first] {
        return window().presetSelector.menuBuilt && ! window().presetSelector.paths.contains (first.getFullPathName());
    }, 3000));
    EXPECT_TRUE (window().presetSelector.paths.contains (second.getFullPathName()));
}

// Nothing outside the presets folder, nothing but a ".cvp" file and no empty path is offered for
// deletion, whatever the selector holds.
TEST_F (PresetDialogs, DeleteRefusesWhatIsNotAPresetOfTheFolder)
{
    const auto outside = root.folder().getChildFile ("Elsewhere.cvp");
    outside.replaceWithText ("<VELK_SETTINGS/>");
    const auto notPreset = presets.getChildFile ("notes.txt");
    notPreset.replaceWithText ("keep");
    const auto viaParent = presets.getChildFile ("..").getChildFile ("Elsewhere2.cvp");
    viaParent.replaceWithText ("keep");

    for (const auto& path : { juce::String(), outside.getFullPathName(), notPreset.getFullPathName(),
                              presets.getFullPathName() + "/../Elsewhere2.cvp", juce::String ("relative.cvp") })
    {
        EXPECT_FALSE (window().isDeletablePreset (path)) << path;
        window().deleteCurrentPreset (true, path);
    }

    EXPECT_TRUE (outside.existsAsFile());
    EXPECT_TRUE (notPreset.existsAsFile());
    EXPECT_TRUE (viaParent.existsAsFile());
    EXPECT_TRUE (window().isDeletablePreset (writePreset ("Mine").getFullPathName()));

    window().presetSelector.currentIndex = 0;
    window().presetSelector.paths.clear();
    window().confirmDeletePreset();
    EXPECT_TRUE (services->calls.isEmpty());
}

// Previous at the first preset wraps to the last item; next at the last wraps to the first.
TEST_F (PresetDialogs, PreviousAndNextWrap)
{
    for (auto name : { "A", "B", "C" })
        writePreset (name);

    auto& selector = window().presetSelector;
    selector.buildPresetMenu (false);
    const int count = selector.itemCount;
    ASSERT_GE (count, 3);

    selector.itemChosen (1);
    window().previousPreset();
    EXPECT_EQ (selector.currentIndex, count - 1);

    selector.itemChosen (selector.paths.size());
    window().nextPreset();
    EXPECT_EQ (selector.currentIndex, 1);
    // The selector's change message loads the preset.
    EXPECT_TRUE (pumpMessagesUntil ([&] { return processor->presetPath == selector.paths[0]; }, 1000));
}
} // namespace
} // namespace velk::test
