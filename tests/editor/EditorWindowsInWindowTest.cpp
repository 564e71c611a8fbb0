// The settings menu, the bell, the routing strip and the about box in the real main window.
#include "editor/AboutWindow.h"
#include "editor/EncipheredTexts.h"
#include "editor/NotificationWindow.h"
#include "editor/PanelWidgets.h"
#include "editor/PresetImportCommand.h"
#include "editor/RoutingWindow.h"
#include "editor/SettingsMenu.h"
#include "editor/WindowTexts.h"
#include "tests/editor/EditorWindowTestSupport.h"
#include "tests/editor/EditorWindowsTestSupport.h"

namespace
{
using InWindow = velk::test::EditorTest;

juce::PopupMenu::Item* findItem (juce::PopupMenu& menu, const juce::String& text)
{
    // The `true` makes the iterator go into submenus as well, and the first entry with this text
    // wins. The result points into `menu`, so it is good only until the menu is built again.
    juce::PopupMenu::MenuItemIterator it (menu, true);

    while (it.next())
        if (it.getItem().text == text)
            return &it.getItem();

    return nullptr;
}

void choose (VelkPluginWindow& w, WindowText item)
{
    // Building the menu for every choice means the item reflects what the previous choice left
    // behind. Its action is called directly, which does what a click would do without opening a
    // popup.
    w.buildSettingsMenu();
    auto* found = findItem (w.settingsMenu, WindowTexts::get (item));
    ASSERT_NE (found, nullptr);
    found->action();
}

void setNotifications (bool on)
{
    SettingsStore store;
    // Loads before saving, so that the write starts from the values already stored. The store is a
    // separate object from the processor's `settingsStore`, so the switch travels through the
    // saved settings.
    store.loadMakerSettings();
    store.setMakerInt ("CV-pn1", on ? 1 : 0);
    store.saveMakerSettings();
}

// A popup menu drawn by the look-and-feel the way the framework lays it out (a real popup closes
// at once on a server without a window manager).
class MenuPicture : public juce::Component
{
public:
    explicit MenuPicture (const juce::PopupMenu& m) : menu (m)
    {
        // The 4 is the border above the first item; paint() starts its `y` at the same value, so
        // the two must change together. A further 4 is added below the last item.
        int height = 4, width = 120;
        juce::PopupMenu::MenuItemIterator it (menu);

        while (it.next())
        {
            int w = 0, h = 0;
            // The -1 tells the look that no standard item height is given, so it picks the height
            // itself. paint() asks with the same arguments, which keeps the drawn rows in step
            // with the measured total.
            getLookAndFeel().getIdealPopupMenuItemSize (it.getItem().text, it.getItem().isSeparator, -1, w, h);
            width = std::max (width, w + 30);
            height += h;
        }

        setSize (width, height + 4);
    }

    void paint (juce::Graphics& g) override
    {
        auto& lf = getLookAndFeel();
        lf.drawPopupMenuBackground (g, getWidth(), getHeight());
        int y = 4;
        // Without the recursive flag the iterator stays on this level: a submenu shows up as one
        // entry, and its contents need a picture of their own.
        juce::PopupMenu::MenuItemIterator it (menu);

        while (it.next())
        {
            const auto& item = it.getItem();
            int w = 0, h = 0;
            lf.getIdealPopupMenuItemSize (item.text, item.isSeparator, -1, w, h);
            // The framework paints each item in a component of its own, with its origin at the item.
            juce::Graphics::ScopedSaveState state (g);
            // setOrigin is relative to the current origin. The saved state puts it back after each
            // item, so `y` counts from the top of the picture each time.
            g.setOrigin (0, y);
            lf.drawPopupMenuItem (g, { 0, 0, getWidth(), h }, item.isSeparator, item.isEnabled, false, item.isTicked,
                                  item.subMenu != nullptr, item.text, {}, item.image.get(), nullptr);
            y += h;
        }
    }

    // A copy, so the picture does not depend on the window's menu staying as it is.
    juce::PopupMenu menu;
};

void shootMenu (VelkProcessor& p, const juce::PopupMenu& menu, const juce::String& name)
{
    MenuPicture picture (menu);
    picture.setLookAndFeel (p.lookAndFeel.get());
    MenuPicture sized (menu); // measured with the product's look
    sized.setLookAndFeel (p.lookAndFeel.get());
    picture.setSize (sized.getWidth(), sized.getHeight());
    velk::test::renderShot (picture, name);
    picture.setLookAndFeel (nullptr);
    sized.setLookAndFeel (nullptr);
}
} // namespace

TEST_F (InWindow, MenuActionsReachTheWindowsControls)
{
    auto& w = window();
    choose (w, WindowText::leftHandedMouse);
    // With no knobs the loop below would pass without checking anything.
    ASSERT_FALSE (w.knobs.isEmpty());
    for (auto* knob : w.knobs)
        EXPECT_TRUE (knob->leftHandedMouse);
    for (auto* button : w.buttons)
        EXPECT_TRUE (button->leftHandedMouse);

    choose (w, WindowText::lfoTriggerMomentary);
    EXPECT_TRUE (w.panels.lfoTrigger.momentary);

    // Small is 0.75 of 1200 by 625: 900 wide, and 468.75 high cut to 468.
    choose (w, WindowText::sizeSmall);
    EXPECT_EQ (editor->getWidth(), 900);
    EXPECT_EQ (editor->getHeight(), 468);
    choose (w, WindowText::sizeNormal);
    EXPECT_EQ (editor->getWidth(), 1200);

    choose (w, WindowText::aboutItem);
    EXPECT_TRUE (w.aboutWindow->isVisible());

    // `nextOpenChoice` is left empty, so the chooser reports an empty result and only the title
    // and patterns are checked. Both open choosers of the recorder write the same kind of line, so
    // the check holds for either.
    choose (w, WindowText::importPresets);
    EXPECT_TRUE (services->calls.contains ("open " + PresetImportCommand::chooserTitle() + "|" + PresetImportCommand::filePatterns()))
        << services->calls.joinIntoString (" / ");

    choose (w, WindowText::webItem);
    EXPECT_TRUE (services->calls.contains ("browser " + SettingsMenu::webAddress().toString (true)));
}

TEST_F (InWindow, BellShowsTheListAndClearsTheBadge)
{
    // A newer version whose id deserves the badge, in a fresh news cache.
    setNotifications (true);
    // One element with two attributes: the version 9.0.0 and an id of `n-` plus the badge marker.
    // The names come from EncipheredTexts, so the test spells them as that table does.
    const auto feed = "<" + EncipheredTexts::get (EncipheredText::feedRootTag) + " "
                      + EncipheredTexts::get (EncipheredText::feedVersionAttribute) + "=\"9.0.0\" "
                      + EncipheredTexts::get (EncipheredText::feedIdAttribute) + "=\"n-"
                      + EncipheredTexts::get (EncipheredText::badgeMarker) + "\"/>";
    // The cache has to be written before startNotifications(), which takes the announcement from
    // it.
    ASSERT_TRUE (SettingsStore().getNotificationCacheFile().replaceWithText (feed));
    processor->notifications->startNotifications();
    ASSERT_EQ (processor->notifications->getUnseen(), 1);
    // The editor from SetUp was opened before the news arrived; the new one starts with the unseen
    // count on its badge.
    reopenEditor();

    auto& w = window();
    EXPECT_EQ (w.notificationBadge->getAmount(), 1);

    // Switched off: the placeholder, and the badge stays.
    setNotifications (false);
    w.showNotifications();
    EXPECT_TRUE (w.notificationWindow->isVisible());
    EXPECT_EQ (w.notificationBadge->getAmount(), 1);
    EXPECT_EQ (processor->notifications->getUnseen(), 1);

    // With the switch on, showing the list counts as having seen it: the row appears, and both the
    // badge and the unseen count drop to 0.
    setNotifications (true);
    w.showNotifications();
    ASSERT_EQ (w.notificationWindow->list.getNumRows(), 1);
    EXPECT_TRUE (w.notificationWindow->list.getRow (0)->content.getText().contains ("9.0.0"));
    EXPECT_EQ (w.notificationBadge->getAmount(), 0);
    EXPECT_EQ (processor->notifications->getUnseen(), 0);

    velk::test::pumpMessages (100);
    velk::test::renderShot (*editor, "notifications");
}

TEST_F (InWindow, ScreenshotsOfMenusFxPageWhileDraggingAndAboutBox)
{
    auto& w = window();
    w.buildSettingsMenu();
    shootMenu (*processor, w.settingsMenu, "menu-main");

    // The file name is the entry's text without spaces in lower case, so "Global Settings" becomes
    // "menu-globalsettings". An entry that is not found is skipped: its picture is missing, but
    // the test goes on.
    for (auto name : { juce::String ("Global Settings"), WindowTexts::get (WindowText::skin),
                       WindowTexts::get (WindowText::brightness), WindowTexts::get (WindowText::windowSize) })
        if (auto* item = findItem (w.settingsMenu, name))
            shootMenu (*processor, *item->subMenu, "menu-" + name.removeCharacters (" ").toLowerCase());

    processor->shownPage = 2;
    w.showPage();
    auto& echo = w.routingWindow->echo;
    const juce::Point<int> grab (100, 70);
    echo.mouseDown (velk::test::pressAt (echo, grab));
    for (int i = 0; i < 10; ++i)
    {
        // The pointer is given in the box's own coordinates, always 40 pixels right of the grab
        // point: x 140 for a press at 100.
        echo.mouseDrag (velk::test::pressAt (echo, { grab.x + 40, grab.y }, grab));
        // The slot is worked out again from the box's present x after each step, so it is current
        // when the messages are pumped below.
        echo.slot = RoutingWindow::gapIndex (echo.getX());
    }
    velk::test::pumpMessages (150);
    // The first two entries have changed places while the button is still down. The processor's
    // own order is checked only after mouseUp() and another pump.
    EXPECT_EQ (w.routingWindow->slotOrder, (std::array<int, 4> { 1, 0, 2, 3 })) << "drive made room";
    velk::test::renderShot (*editor, "fx-dragging");
    echo.mouseUp (velk::test::pressAt (echo, grab));
    velk::test::pumpMessages (150);
    EXPECT_EQ (processor->effectOrder.load(), (AtomicEffectOrder::Slots { 1, 0, 2, 3 }));
    velk::test::renderShot (*editor, "fx-dropped");

    w.aboutWindow->show();
    velk::test::pumpMessages (100);
    // The point is taken from the box's corner, 120 to the right and 30 down, so the presses stay
    // inside if the box is placed elsewhere.
    for (int i = 0; i < 4; ++i)
        w.aboutWindow->mouseDown (velk::test::pressAt (*w.aboutWindow, { w.aboutWindow->boxX + 120, w.aboutWindow->boxY + 30 }));
    velk::test::pumpMessages (400);
    velk::test::renderShot (*editor, "about");
}
