/*
 * Checks the preset selector against real folders: the menu it builds, how it steps and selects,
 * and what it does when the folder is missing or linked into itself. The fixture creates the
 * presets folder inside a temporary root, and the tests add files before they ask for a menu.
 * Menus are compared as text that shows ids, nesting and the tick. Change messages and deferred
 * rebuilds arrive through the message loop, so tests pump it before looking at their effect.
 */
#include "tests/support/TemporaryDataRoot.h"
#include "tests/widgets/WidgetTestSupport.h"
#include "widgets/ComboboxSubmenu.h"

#include <gtest/gtest.h>

namespace velk::test
{
namespace
{
using kestrix::ComboboxSubmenu;

juce::String describe (const juce::PopupMenu& menu)
{
    return describeMenu (menu, [] (const juce::PopupMenu::Item& item)
                         { return juce::String (item.itemID) + " " + item.text + (item.isTicked ? "*" : ""); });
}

struct ChangeCounter : public juce::ChangeListener
{
    // Counts deliveries and not requests: several changes sent before the loop runs arrive as one.
    void changeListenerCallback (juce::ChangeBroadcaster*) override { ++changes; }
    int changes = 0;
};

// Each test gets its own data root with an empty presets folder.
class PresetSelectorTest : public WidgetTest
{
protected:
    void SetUp() override
    {
        root = selector.settings.getPresetsFolder();
        // Stops before files are touched if the selector points outside the temporary root, since
        // one test deletes this folder with its contents.
        ASSERT_TRUE (root.isAChildOf (dataRoot.folder()));
        root.createDirectory();
        selector.addChangeListener (&counter);
    }

    void TearDown() override
    {
        // The counter is declared after the selector and so destroyed before it; it has to be
        // unregistered first.
        selector.removeChangeListener (&counter);
    }

    juce::File preset (const juce::String& relativePath)
    {
        auto file = root.getChildFile (relativePath);
        file.getParentDirectory().createDirectory();
        file.replaceWithText ("<VELK_SETTINGS/>");
        return file;
    }

    // Declared first, so the temporary root is in place before the selector is constructed and
    // outlives it.
    TemporaryDataRoot dataRoot;
    ComboboxSubmenu selector;
    ChangeCounter counter;
    juce::File root;
};

TEST_F (PresetSelectorTest, MenuMirrorsTheTreeDepthFirstInNaturalOrder)
{
    preset ("A.cvp");
    preset ("X/B.cvp");
    selector.buildPresetMenu (false);
    // Folders come before files and ids follow that walk, so B inside X gets 1 and A gets 2.
    EXPECT_EQ (describe (selector.presetMenu), "X[1 B]|2 A|-|99999 Open presets folder");

    preset ("Pad 10.cvp");
    preset ("pad 2.cvp");
    preset ("Bass/Deep/Sub.cvp");
    preset ("Bass/Acid.cvp");
    preset ("Empty/readme.txt");
    preset ("Brass.CVP.bak");
    selector.buildPresetMenu (false);
    // Digits compare as numbers and case is ignored, which puts "pad 2" before "Pad 10". A folder
    // without presets still shows as an empty submenu, and the .txt and .bak files are left out.
    EXPECT_EQ (describe (selector.presetMenu),
               "Bass[Deep[1 Sub]|2 Acid]|Empty[]|X[3 B]|4 A|5 pad 2|6 Pad 10|-|99999 Open presets folder");
    // Six presets and the entry that opens the folder. Paths count from 0 while ids count from 1,
    // so paths[0] belongs to id 1.
    EXPECT_EQ (selector.itemCount, 7);
    EXPECT_EQ (selector.paths[0], root.getChildFile ("Bass/Deep/Sub.cvp").getFullPathName());
}

TEST_F (PresetSelectorTest, ChoosingSteppingAndSelectingPaths)
{
    preset ("A.cvp");
    preset ("X/B.cvp");
    selector.buildPresetMenu (false);

    selector.itemChosen (2);
    pumpMessages (20); // change messages are coalesced until delivered
    EXPECT_EQ (selector.getCurrentPath(), root.getChildFile ("A.cvp").getFullPathName());
    EXPECT_EQ (selector.nameLabel.getText(), "A");
    EXPECT_EQ (describe (selector.presetMenu), "X[1 B]|2 A*|-|99999 Open presets folder");

    selector.selectNext(); // from the last item round to the first
    EXPECT_EQ (selector.currentIndex, 1);
    EXPECT_EQ (selector.nameLabel.getText(), "B");
    pumpMessages (20);
    // One for the chosen item and one for the step. Without the pumping in between they would have
    // merged into one.
    EXPECT_EQ (counter.changes, 2);

    // Only the label changes; the index stays on B, unlike for the outside file further down.
    selector.selectPath ("Init", false, false);
    EXPECT_EQ (selector.nameLabel.getText(), "Init");
    EXPECT_EQ (selector.currentIndex, 1);

    // A path stored with backslashes for separators finds its item.
    auto windowsStyle = root.getChildFile ("X/B.cvp").getFullPathName().replaceCharacter ('/', '\\');
    selector.selectPath (windowsStyle, false, false);
    EXPECT_EQ (selector.currentIndex, 1);
    EXPECT_EQ (selector.nameLabel.getText(), "B");

    // A file outside the tree: shown by name, nothing ticked, no current path.
    const auto outside = root.getSiblingFile ("Elsewhere.cvp");
    outside.replaceWithText ("<VELK_SETTINGS/>");
    selector.selectPath (outside.getFullPathName(), false, false);
    EXPECT_EQ (selector.currentIndex, 0);
    EXPECT_EQ (selector.getCurrentPath(), "");
    EXPECT_EQ (selector.nameLabel.getText(), "Elsewhere");
    outside.deleteFile();

    selector.selectPath ("whatever I like", true, false);
    EXPECT_EQ (selector.nameLabel.getText(), "whatever I like");
    EXPECT_EQ (selector.currentIndex, 0);
}

TEST_F (PresetSelectorTest, MissingFolderAndDeferredRebuild)
{
    root.deleteRecursively();
    selector.buildPresetMenu (false);
    // (The framework drops a separator that would open a menu.)
    EXPECT_EQ (describe (selector.presetMenu), "99999 Open presets folder");
    // There is nothing to step to and the path stays empty, yet a change message is still
    // delivered.
    selector.selectNext();
    EXPECT_EQ (selector.getCurrentPath(), "");
    pumpMessages (20);
    EXPECT_EQ (counter.changes, 1);

    root.createDirectory();
    preset ("A.cvp");
    // With true the menu is built later from the message loop. Until then the index is -1 and
    // there is no current path.
    selector.buildPresetMenu (true);
    EXPECT_EQ (selector.currentIndex, -1);
    EXPECT_EQ (selector.getCurrentPath(), "");
    // Two items are one preset and the folder entry.
    EXPECT_TRUE (pumpMessagesUntil ([&] { return selector.itemCount == 2; }, 2000));
    EXPECT_EQ (describe (selector.presetMenu), "1 A|-|99999 Open presets folder");
}

TEST_F (PresetSelectorTest, LinkedFoldersAreFollowedButALinkCycleIsNot)
{
    preset ("Shared/Lead.cvp");
    const auto loop = root.getChildFile ("Shared/Back to the top");
    const auto alias = root.getChildFile ("Alias");
    // The argument is the link to create and the object is its target: the first link leads from
    // inside Shared back to the root, the second puts Alias beside Shared.
    ASSERT_TRUE (root.createSymbolicLink (loop, true));
    ASSERT_TRUE (root.getChildFile ("Shared").createSymbolicLink (alias, true));

    selector.buildPresetMenu (false);
    // The same file is listed under both names with an id for each. The link back to the root does
    // not appear at all, not even as an empty submenu.
    EXPECT_EQ (describe (selector.presetMenu),
               "Alias[1 Lead]|Shared[2 Lead]|-|99999 Open presets folder");
}
} // namespace
} // namespace velk::test
