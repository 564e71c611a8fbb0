/*
 * Runs a preset import from the file dialog to the closing message. The dialog's result goes to
 * onChooserResult, which imports, refreshes the preset menu if something was written, then
 * reports. All contact with the user passes through the functions in dialogs, and each is tested
 * before use.
 */
#include "editor/PresetImportCommand.h"

#include "editor/WindowTexts.h"
#include "processor/ForeignPresetImport.h"

PresetImportCommand::PresetImportCommand (Dialogs dialogsToUse)
    : dialogs (std::move (dialogsToUse))
{
}

juce::String PresetImportCommand::chooserTitle() { return WindowTexts::get (WindowText::importTitle); }
juce::String PresetImportCommand::filePatterns() { return WindowTexts::get (WindowText::importPatterns); }

void PresetImportCommand::start (const juce::File& presetsFolder)
{
    if (! dialogs.chooseFileOrFolder)
        return;

    dialogs.chooseFileOrFolder (chooserTitle(), presetsFolder, filePatterns(),
                                // A copy of the dialogs outlives this command while the chooser is open.
                                [copy = dialogs] (const juce::File& chosen) { PresetImportCommand (copy).onChooserResult (chosen); });
}

void PresetImportCommand::onChooserResult (const juce::File& chosen)
{
    // A default File means the dialog was cancelled; a path that no longer exists also ends here,
    // silently.
    if (chosen == juce::File() || ! (chosen.isDirectory() || chosen.existsAsFile()))
        return;

    const bool folder = chosen.isDirectory();
    const auto outcome = velk::ForeignPresetImport::importChosen (chosen);

    // An empty message ends the command with no menu rebuild and no box.
    if (outcome.message.isEmpty())
        return;

    const bool imported = ! outcome.written.isEmpty();

    if (imported && dialogs.rebuildPresetMenu)
        dialogs.rebuildPresetMenu();

    // Two choices give four titles: a folder from which nothing was written gets
    // folderFailedTitle.
    const auto title = folder ? WindowTexts::get (imported ? WindowText::importedFolderTitle : WindowText::folderFailedTitle)
                              : WindowTexts::get (imported ? WindowText::importedFileTitle : WindowText::fileFailedTitle);

    if (dialogs.showMessage)
        dialogs.showMessage (title, outcome.message);
}
