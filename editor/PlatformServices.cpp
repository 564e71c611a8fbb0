/*
 * Carries out the editor's desktop requests through the JUCE framework. Browser and file-manager
 * requests are checked first and answer at once with a bool, while dialogs return immediately and
 * report later through the function passed in. The three file dialogs share one chooser member, so
 * opening one ends whichever was open before. Callers get this class only as a PlatformServices,
 * from the factory at the end.
 */
#include "editor/PlatformServices.h"

namespace velk
{
namespace
{
class SystemServices final : public PlatformServices
{
public:
    bool openInBrowser (const juce::URL& address) override
    {
        // Only web addresses reach the browser launcher, which would open anything it is given.
        const auto scheme = address.getScheme().toLowerCase();

        // The scheme was lowered first, so "HTTPS" passes like "https"; "file" or an empty scheme
        // returns false with nothing launched.
        if (scheme != "http" && scheme != "https")
            return false;

        return address.launchInDefaultBrowser();
    }

    bool showInFileManager (const juce::File& folderOrFile) override
    {
        // A missing path is refused before anything is launched.
        if (! folderOrFile.exists())
            return false;

        // A folder is opened itself and the launch result is passed on; a file takes the path
        // below, which shows it within its parent folder.
        if (folderOrFile.isDirectory())
            return folderOrFile.startAsProcess();

        // revealToUser returns nothing, so the true that follows means the request was made, not
        // that a window appeared.
        folderOrFile.revealToUser();
        return true;
    }

    void chooseFileToSave (const juce::String& title, const juce::File& initialFile,
                           const juce::String& filePatterns,
                           std::function<void (const juce::File&)> onChosen) override
    {
        // The one chooser: a new dialog replaces (and deletes) the previous one.
        chooser = std::make_unique<juce::FileChooser> (title, initialFile, filePatterns);
        const int flags = juce::FileBrowserComponent::saveMode
                        | juce::FileBrowserComponent::canSelectFiles
                        | juce::FileBrowserComponent::warnAboutOverwriting;

        // launchAsync returns while the dialog is still open, so the callback is moved into the
        // lambda and the chooser has to live in a member: a local one would be destroyed here, and
        // its dialog with it.
        chooser->launchAsync (flags, [fn = std::move (onChosen)] (const juce::FileChooser& fc) {
            if (fn)
                fn (fc.getResult());
        });
    }

    void chooseFilesToOpen (const juce::String& title, const juce::File& initialFolder,
                            const juce::String& filePatterns, bool allowMultiple,
                            std::function<void (const juce::Array<juce::File>&)> onChosen) override
    {
        chooser = std::make_unique<juce::FileChooser> (title, initialFolder, filePatterns);
        int flags = juce::FileBrowserComponent::openMode | juce::FileBrowserComponent::canSelectFiles;

        // Without this flag the callback still receives an array, holding at most one file.
        if (allowMultiple)
            flags |= juce::FileBrowserComponent::canSelectMultipleItems;

        chooser->launchAsync (flags, [fn = std::move (onChosen)] (const juce::FileChooser& fc) {
            if (fn)
                fn (fc.getResults());
        });
    }

    void chooseFileOrFolderToOpen (const juce::String& title, const juce::File& initialFolder,
                                   const juce::String& filePatterns,
                                   std::function<void (const juce::File&)> onChosen) override
    {
        chooser = std::make_unique<juce::FileChooser> (title, initialFolder, filePatterns);
        // With both flags set, the result may be a file or a folder, so the receiver has to test
        // which one it got.
        const int flags = juce::FileBrowserComponent::openMode | juce::FileBrowserComponent::canSelectFiles
                        | juce::FileBrowserComponent::canSelectDirectories;

        chooser->launchAsync (flags, [fn = std::move (onChosen)] (const juce::FileChooser& fc) {
            if (fn)
                fn (fc.getResult());
        });
    }

    void showMessage (const juce::String& title, const juce::String& message) override
    {
        juce::NativeMessageBox::showMessageBoxAsync (juce::MessageBoxIconType::NoIcon, title, message);
    }

    void askOkCancel (const juce::String& title, const juce::String& question,
                      std::function<void (bool ok)> onAnswer) override
    {
        // The framework answers 1 for OK and 0 for Cancel (or a closed box).
        juce::NativeMessageBox::showOkCancelBox (juce::MessageBoxIconType::QuestionIcon, title,
                                                 question, nullptr,
                                                 juce::ModalCallbackFunction::create (
                                                     [fn = std::move (onAnswer)] (int result) {
                                                         // Any non-zero result counts as OK, and an empty
                                                         // function simply drops the answer.
                                                         if (fn)
                                                             fn (result != 0);
                                                     }));
    }

private:
    // Null until the first file dialog, then kept after it closes until the next one replaces it
    // or the service is destroyed.
    std::unique_ptr<juce::FileChooser> chooser;
};
} // namespace

std::unique_ptr<PlatformServices> PlatformServices::createSystemServices()
{
    return std::make_unique<SystemServices>();
}
} // namespace velk
