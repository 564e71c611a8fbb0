/*
 * Plays the user for the preset import command, with recording callbacks in place of dialogs. The
 * fixture's command() logs each callback in calls and keeps the chooser's answer callback in
 * pending, so a test answers through pending or calls onChooserResult itself. Foreign files are
 * written below source, and converted ones are looked up below ForeignPresetImport::importRoot().
 * A successful import logs the menu rebuild first and the message second.
 */
#include "editor/PresetImportCommand.h"
#include "editor/WindowTexts.h"
#include "processor/ForeignPresetImport.h"
#include "processor/SettingsStore.h"
#include "tests/editor/EditorWindowsTestSupport.h"

namespace
{
// The converted file takes its name from programname, not from the source file: "My Tal.xml"
// becomes "Warm Pad.cvp".
const char* talPreset = "<?xml version=\"1.0\"?>\n<tal curprogram=\"0\"><programs><program programname=\"Warm Pad\" volume=\"0.3\"/></programs></tal>\n";

class PresetImportCommandTest : public velk::test::WindowsTest
{
protected:
    // The lambdas capture the fixture, not the command, so the log and the pending answer outlive
    // the command returned here.
    PresetImportCommand command()
    {
        PresetImportCommand::Dialogs d;
        d.chooseFileOrFolder = [this] (const juce::String& title, const juce::File& folder, const juce::String& patterns,
                                       std::function<void (const juce::File&)> onChosen)
        {
            calls.add ("choose " + title + "|" + folder.getFullPathName() + "|" + patterns);
            // Nothing is answered yet; holding the callback lets a test destroy the command first
            // and choose afterwards.
            pending = std::move (onChosen);
        };
        d.showMessage = [this] (const juce::String& title, const juce::String& message) { calls.add ("message " + title + "|" + message); };
        d.rebuildPresetMenu = [this] { calls.add ("rebuild"); };
        return PresetImportCommand (std::move (d));
    }

    // Parent folders are created first, so a nested path such as "bank/deeper/b.pjunoxl" can be
    // written in one call.
    juce::File write (const juce::String& relative, const juce::String& text)
    {
        auto file = source.getChildFile (relative);
        file.getParentDirectory().createDirectory();
        file.replaceWithText (text);
        return file;
    }

    juce::File source = root.folder().getChildFile ("foreign");
    juce::StringArray calls;
    std::function<void (const juce::File&)> pending;
};

juce::String text (WindowText t) { return WindowTexts::get (t); }
} // namespace

TEST_F (PresetImportCommandTest, ChooserStartsInThePresetsFolderAndItsResultIsConverted)
{
    const auto presets = SettingsStore().getPresetsFolder();
    {
        auto c = command();
        c.start (presets);
    }
    ASSERT_EQ (calls.size(), 1);
    EXPECT_EQ (calls[0], "choose " + PresetImportCommand::chooserTitle() + "|" + presets.getFullPathName() + "|"
                             + PresetImportCommand::filePatterns());
    EXPECT_TRUE (PresetImportCommand::filePatterns().contains ("*.pjunoxl"));

    // The command is gone by the time the user chooses: the callback still works.
    const auto file = write ("single/My Tal.xml", talPreset);
    pending (file);
    const auto written = velk::ForeignPresetImport::importRoot().getChildFile ("Warm Pad.cvp");
    EXPECT_TRUE (written.existsAsFile());
    EXPECT_EQ (calls[1], "rebuild");
    EXPECT_EQ (calls[2], "message " + text (WindowText::importedFileTitle) + "|You can find the preset in the Imported Presets folder");
}

TEST_F (PresetImportCommandTest, MessagesForFoldersFilesFailuresAndCancel)
{
    write ("bank/a.pjunoxl", talPreset);
    // A different program name keeps the two results apart, since both end up in the same folder.
    write ("bank/deeper/b.pjunoxl", juce::String (talPreset).replace ("Warm Pad", "Cold Lead"));
    write ("junk/readme.txt", "nothing to convert");
    const auto junkFile = write ("junk.bin", "nothing to convert");

    struct Case { juce::File chosen; juce::StringArray calls; };
    // A failed conversion gives a message but no rebuild; an empty or nonexistent choice gives
    // neither.
    const Case cases[] = {
        { source.getChildFile ("bank"),
          { "rebuild", "message " + text (WindowText::importedFolderTitle) + "|You can find the presets in the Imported Presets folder" } },
        { source.getChildFile ("junk"), { "message " + text (WindowText::folderFailedTitle) + "|Error!" } },
        { junkFile, { "message " + text (WindowText::fileFailedTitle) + "|Error!" } },
        { juce::File(), {} },
        { source.getChildFile ("missing.pjunoxl"), {} },
    };

    for (const auto& c : cases)
    {
        calls.clear();
        // This enters after the chooser, so no "choose" entry precedes the expected calls.
        command().onChooserResult (c.chosen);
        // Joining the entries compares number, order and text at once, and a failure prints the
        // whole sequence.
        EXPECT_EQ (calls.joinIntoString (" / "), c.calls.joinIntoString (" / ")) << c.chosen.getFullPathName();
    }

    const auto bank = velk::ForeignPresetImport::importRoot().getChildFile ("bank");
    EXPECT_TRUE (bank.getChildFile ("Warm Pad.cvp").existsAsFile());
    EXPECT_TRUE (bank.getChildFile ("Cold Lead.cvp").existsAsFile()) << "one flat folder named after the chosen one";
    // Even a folder import that converts nothing leaves its target folder behind.
    EXPECT_TRUE (velk::ForeignPresetImport::importRoot().getChildFile ("junk").isDirectory());
}
