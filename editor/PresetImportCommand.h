#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

/** The options menu's preset import: a chooser for one foreign preset file or a whole folder,
    the conversion into "Imported Presets", then a box telling where the presets went (or that
    nothing could be converted). The preset menu is rebuilt when something was written.

    The dialogs are reached through function objects, so the command runs against the desktop
    in the product and against recording stand-ins in tests.

    Threads: message thread only. */
class PresetImportCommand
{
public:
    struct Dialogs
    {
        /** An open dialog for one file or one folder; calls back with it, or with an empty
            File when cancelled. */
        std::function<void (const juce::String& title, const juce::File& initialFolder,
                            const juce::String& patterns, std::function<void (const juce::File&)> onChosen)>
            chooseFileOrFolder;
        /** A box with one OK button and no icon. */
        std::function<void (const juce::String& title, const juce::String& message)> showMessage;
        /** Rebuilds the preset menu at once. */
        std::function<void()> rebuildPresetMenu;
    };

    explicit PresetImportCommand (Dialogs dialogs);

    /** Opens the chooser in `presetsFolder`. */
    void start (const juce::File& presetsFolder);

    /** The chooser's result: converts and reports. Nothing happens for an empty File. */
    void onChooserResult (const juce::File& chosen);

    static juce::String chooserTitle();
    static juce::String filePatterns();

private:
    Dialogs dialogs;
};
