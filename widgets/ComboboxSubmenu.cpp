/*
 * Shows the current preset's name and, on a click, a menu of the .cvp files under the presets
 * folder. Building the menu numbers the presets from 1 and stores their paths in the same order,
 * so item id n belongs to paths[n - 1]; currentIndex uses the same numbering. A choice from the
 * menu or a step to the next preset sets currentIndex, goes through selectPath, which rebuilds the
 * menu and updates the label, and then sends a change message. selectPath itself sends none, so a
 * caller can set the display without notifying listeners.
 */
#include "widgets/ComboboxSubmenu.h"

#include "widgets/KestrixLookAndFeel.h"

#include <filesystem>

namespace kestrix
{
namespace
{
// Looks at one level only. Natural order ignores case and puts "Bass 2" before "Bass 10".
juce::Array<juce::File> sortedChildren (const juce::File& folder, int whatToFind, const juce::String& pattern)
{
    auto children = folder.findChildFiles (whatToFind, false, pattern);
    std::sort (children.begin(), children.end(),
               [] (const juce::File& a, const juce::File& b)
               { return a.getFileName().compareNatural (b.getFileName(), false) < 0; });
    return children;
}

// One spelling per folder, whatever links lead to it, to recognise a folder met again.
juce::String canonicalFolderName (const juce::File& folder)
{
    // With an error code the call reports a failure instead of throwing, and the plain path then
    // serves as the name.
    std::error_code error;
    const auto canonical = std::filesystem::weakly_canonical (folder.getFullPathName().toStdString(), error);
    return error ? folder.getFullPathName() : juce::String (canonical.string());
}

// A preset path as stored: native paths as they are; a path written with backslashes (a state
// saved where they separate folders) is tried with forward slashes when it names no file.
juce::File presetFileFor (const juce::String& path)
{
    if (path.isEmpty())
        return {};

    // juce::File expects an absolute path, so anything else becomes an empty File, which never
    // exists as a file.
    const auto asWritten = juce::File::isAbsolutePath (path) ? juce::File (path) : juce::File();

    if (asWritten.existsAsFile() || ! path.containsChar ('\\'))
        return asWritten;

    const auto withSlashes = path.replaceCharacter ('\\', '/');
    // Where only a leading slash is absolute, "\presets\Deep.cvp" becomes "/presets/Deep.cvp" and
    // can be found.
    return juce::File::isAbsolutePath (withSlashes) ? juce::File (withSlashes) : asWritten;
}

// "C:\Presets\Deep.v2.cvp" gives "Deep.v2"; a text with no separator or dot comes back whole.
juce::String shownName (const juce::String& path)
{
    // The text between the last folder separator and the last dot of the path.
    const auto afterSeparator = path.fromLastOccurrenceOf ("/", false, false)
                                    .fromLastOccurrenceOf ("\\", false, false);
    return afterSeparator.containsChar ('.') ? afterSeparator.upToLastOccurrenceOf (".", false, false)
                                             : afterSeparator;
}
} // namespace

ComboboxSubmenu::ComboboxSubmenu()
{
    addAndMakeVisible (nameLabel);
    nameLabel.setJustificationType (juce::Justification::centred);
    nameLabel.setFont (KestrixLookAndFeel::productFont (14.0f));
    nameLabel.setColour (juce::Label::textColourId, juce::Colour (0xffd2d2d2));
    // Lets clicks on the text through to this component, whose mouseDown opens the menu.
    nameLabel.setInterceptsMouseClicks (false, false);
    presetMenu.setLookAndFeel (&getLookAndFeel());
    setMouseCursor (juce::MouseCursor::PointingHandCursor);
}

ComboboxSubmenu::~ComboboxSubmenu()
{
    // Drops the pointers so that neither member still refers to a look and feel during its own
    // destruction.
    presetMenu.setLookAndFeel (nullptr);
    nameLabel.setLookAndFeel (nullptr);
}

// Deferred, it only forgets the current item and starts the timer; another such call within the
// second starts the wait again.
void ComboboxSubmenu::buildPresetMenu (bool deferred)
{
    if (deferred)
    {
        currentIndex = -1;
        startTimer (1000);
        return;
    }

    presetMenu.clear();
    paths.clear();
    // itemCount is the next free id. Ids start at 1 because a menu returns 0 when it is dismissed.
    // Two presets in a subfolder and one in the root get 1, 2 and 3, leaving itemCount at 4.
    itemCount = 1;

    const auto root = settings.getPresetsFolder();
    juce::StringArray walked { canonicalFolderName (root) };
    addPresetFolder (presetMenu, root, walked);
    addPresetFiles (presetMenu, root);

    presetMenu.addSeparator();
    presetMenu.addItem (openFolderItemId, "Open presets folder");
    menuBuilt = true;
}

void ComboboxSubmenu::addPresetFiles (juce::PopupMenu& menu, const juce::File& folder)
{
    for (const auto& file : sortedChildren (folder, juce::File::findFiles, "*.cvp"))
    {
        // The tick is fixed when the item is added, so a changed currentIndex shows only after a
        // rebuild.
        menu.addItem (itemCount, file.getFileNameWithoutExtension(), true, itemCount == currentIndex);
        paths.add (file.getFullPathName());
        ++itemCount;
    }
}

void ComboboxSubmenu::addPresetFolder (juce::PopupMenu& menu, const juce::File& folder, juce::StringArray& walked)
{
    // `walked` holds the folders from the root down to this one: a link that leads back into one
    // of them would walk the same tree for ever.
    if (walked.size() > maxFolderDepth)
        return;

    for (const auto& child : sortedChildren (folder, juce::File::findDirectories, "*"))
    {
        const auto target = child.isSymbolicLink() ? child.getLinkedTarget() : child;

        if (! target.isDirectory())
            continue;

        const auto name = canonicalFolderName (target);

        if (walked.contains (name))
            continue;

        // Added for this branch only and removed after it, so two sibling links to one folder are
        // both listed while a loop is cut.
        walked.add (name);
        juce::PopupMenu submenu;
        addPresetFolder (submenu, target, walked);
        addPresetFiles (submenu, target);
        walked.remove (walked.size() - 1);

        // The submenu is filled before it is handed over, and it carries the link's name, not its
        // target's.
        menu.addSubMenu (child.getFileName(), submenu);
    }
}

void ComboboxSubmenu::itemChosen (int itemId)
{
    if (itemId == openFolderItemId)
    {
        settings.getPresetsFolder().revealToUser();
        return;
    }

    // Must come before getCurrentPath, which reads it.
    currentIndex = itemId;
    selectPath (getCurrentPath(), false, true);
    sendChangeMessage();
}

void ComboboxSubmenu::selectNext()
{
    int next = currentIndex + 1;

    // With three presets itemCount is 4, so the step after 3 wraps to 1. With no presets the path
    // passed on is empty.
    if (next >= itemCount)
        next = 1;

    currentIndex = next;
    selectPath (juce::isPositiveAndBelow (next - 1, paths.size()) ? paths[next - 1] : juce::String(), false, true);
    sendChangeMessage();
}

// With rebuildMenu set, path must not refer to an element of paths, since the rebuild clears that
// array; the callers here pass copies. With displayOnly the text is shown as given and
// currentIndex stays.
void ComboboxSubmenu::selectPath (const juce::String& path, bool displayOnly, bool rebuildMenu)
{
    if (rebuildMenu)
        buildPresetMenu (false);

    if (displayOnly)
    {
        nameLabel.setText (path, juce::dontSendNotification);
        return;
    }

    if (path == "Init")
    {
        nameLabel.setText ("Init", juce::dontSendNotification);
        currentIndex = 1;
        return;
    }

    const auto file = presetFileFor (path);

    if (file.existsAsFile())
    {
        nameLabel.setText (file.getFileNameWithoutExtension(), juce::dontSendNotification);
        // The third stored path gives 1 + 2 = 3; a path not in the list gives 1 - 1 = 0, which
        // getCurrentPath treats as no preset.
        currentIndex = 1 + paths.indexOf (file.getFullPathName());
    }
    else
    {
        nameLabel.setText (shownName (path), juce::dontSendNotification);
    }

    if (! menuBuilt)
        buildPresetMenu (false);
}

juce::String ComboboxSubmenu::getCurrentPath() const
{
    if (currentIndex > 0 && currentIndex < itemCount)
        return paths[currentIndex - 1];

    return {};
}

void ComboboxSubmenu::setMenuLookAndFeel (juce::LookAndFeel* lookAndFeel)
{
    nameLabel.setLookAndFeel (lookAndFeel);
    presetMenu.setLookAndFeel (lookAndFeel);
}

void ComboboxSubmenu::mouseDown (const juce::MouseEvent&)
{
    const auto options = juce::PopupMenu::Options()
                             .withTargetComponent (this)
                             .withTargetScreenArea (getScreenBounds())
                             .withMinimumWidth (getWidth())
                             .withMaximumNumColumns (2)
                             .withStandardItemHeight (24);

    // The menu returns at once and the choice arrives later, when this component may already be
    // gone; the safe pointer is then null.
    presetMenu.showMenuAsync (options, [safeThis = juce::Component::SafePointer<ComboboxSubmenu> (this)] (int result)
                              {
                                  if (result != 0 && safeThis != nullptr)
                                      safeThis->itemChosen (result);
                              });
}

void ComboboxSubmenu::lookAndFeelChanged()
{
    presetMenu.setLookAndFeel (&getLookAndFeel());
}

void ComboboxSubmenu::resized()
{
    nameLabel.setBounds (getLocalBounds());
}

void ComboboxSubmenu::timerCallback()
{
    buildPresetMenu (false);
    // Makes the timer fire once per deferred request.
    stopTimer();
}
} // namespace kestrix
