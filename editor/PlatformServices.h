#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>

namespace velk
{
/** What the editor asks of the desktop: the browser, the file manager, file choosers and the
    small message boxes. The windows reach them only through this interface, so a test can put
    a recording stand-in in their place and a dialog never blocks a test run.

    Every chooser and box is asynchronous: it returns at once and calls its function later on
    the message thread (a stand-in may call it at once). The caller keeps the service alive
    while a dialog is open; the system service owns the one file chooser and replaces it with
    every new dialog.

    Threads: message thread only. */
class PlatformServices
{
public:
    virtual ~PlatformServices() = default;

    /** Opens a web address in the default browser; false when nothing could open it. Only
        http and https addresses are handed on. */
    virtual bool openInBrowser (const juce::URL& address) = 0;

    /** Shows a folder (or the folder holding a file) in the file manager. */
    virtual bool showInFileManager (const juce::File& folderOrFile) = 0;

    /** A save dialog that warns before overwriting; `onChosen` gets the chosen file, or a
        default-constructed juce::File when the user cancelled. */
    virtual void chooseFileToSave (const juce::String& title, const juce::File& initialFile,
                                   const juce::String& filePatterns,
                                   std::function<void (const juce::File&)> onChosen) = 0;

    /** An open dialog for one or more existing files; an empty array when cancelled. */
    virtual void chooseFilesToOpen (const juce::String& title, const juce::File& initialFolder,
                                    const juce::String& filePatterns, bool allowMultiple,
                                    std::function<void (const juce::Array<juce::File>&)> onChosen) = 0;

    /** An open dialog for one existing file or one folder; a default-constructed juce::File
        when cancelled. */
    virtual void chooseFileOrFolderToOpen (const juce::String& title, const juce::File& initialFolder,
                                           const juce::String& filePatterns,
                                           std::function<void (const juce::File&)> onChosen) = 0;

    /** A box with one OK button and no icon. */
    virtual void showMessage (const juce::String& title, const juce::String& message) = 0;

    /** A question box with OK and Cancel; `onAnswer` gets true for OK. */
    virtual void askOkCancel (const juce::String& title, const juce::String& question,
                              std::function<void (bool ok)> onAnswer) = 0;

    /** The desktop's own services: the framework's browser launch, its file-manager reveal,
        its file choosers and its message boxes (on Linux: xdg-open and the framework's own
        dialogs). */
    static std::unique_ptr<PlatformServices> createSystemServices();
};
} // namespace velk
