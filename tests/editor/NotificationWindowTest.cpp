/*
 * Checks the notification list, its rows and the count badge without opening an editor: the
 * overlay sits in a plain host component of the main window's size and uses the processor's look.
 * Rows are added by hand, or come from the processor's notification service through
 * fillFromService, where the stored switch decides between news and a placeholder. Links that a
 * row opens are collected in `opened` instead of reaching a browser. For the service path, the
 * cache file must be written before startNotifications, and that must run before the overlay is
 * filled.
 */
#include "editor/EncipheredTexts.h"
#include "editor/NotificationWindow.h"
#include "editor/WindowTexts.h"
#include "processor/SettingsStore.h"
#include "tests/editor/EditorWindowTestSupport.h"
#include "tests/editor/EditorWindowsTestSupport.h"

using velk::test::pressAt;
using kestrix::NotificationWindow;

namespace
{
class NotificationWindowTest : public velk::test::WindowsTest
{
protected:
    void SetUp() override
    {
        host.setLookAndFeel (processor->lookAndFeel.get());
        host.setSize (1200, 625);
        host.addChildComponent (overlay);
        overlay.setBounds (host.getLocalBounds());
        // The expected viewport bounds in the box size test are counted from this point: 1105 + 19
        // = 1124 across and 12 + 3 = 15 down.
        overlay.setAnchor (1105 + 19, 12 + 3);
        overlay.setLinkOpener ([this] (const juce::URL& u) { opened.add (u.toString (true)); });
    }

    void TearDown() override
    {
        // Detaches the overlay and lets go of the look, which belongs to the processor, before any
        // of them is destroyed.
        host.removeAllChildren();
        host.setLookAndFeel (nullptr);
    }

    void fill (int rows)
    {
        // Clearing first makes the list hold exactly `rows` entries, also when a test fills it
        // repeatedly. The link "#" gives rows that open nothing.
        overlay.clearNotifications();
        for (int i = 0; i < rows; ++i)
            overlay.addNotification ("Title " + juce::String (i), "Text " + juce::String (i), "#", "n" + juce::String (i));
        overlay.showList();
    }

    void setSwitch (bool on)
    {
        // Changes the saved maker settings, not the processor's `settingsStore` object that the
        // tests hand to fillFromService.
        SettingsStore store;
        store.loadMakerSettings();
        store.setMakerInt ("CV-pn1", on ? 1 : 0);
        store.saveMakerSettings();
    }

    juce::Component host;
    NotificationWindow overlay;
    juce::StringArray opened;
};
} // namespace

TEST_F (NotificationWindowTest, BoxSizeAndScrollBarFollowTheRowCount)
{
    struct Case { int rows, height, drawnWidth; bool scrollBar; };
    // A row is 64 high and the box adds 2: one row gives 66, two give 130. From the third row on
    // the height stays at 130 and the scroll bar appears, which makes the drawn box 10 wider.
    const Case cases[] = { { 1, 66, 289, false }, { 2, 130, 289, false }, { 3, 130, 299, true }, { 7, 130, 299, true } };

    for (const auto& c : cases)
    {
        fill (c.rows);
        EXPECT_TRUE (overlay.isVisible());
        EXPECT_EQ (overlay.boxHeight, c.height) << c.rows;
        // The last drawn pixel column is one less than the width, so `boxWidth` plus `widthTrim`
        // must be 290 without the scroll bar and 300 with it.
        EXPECT_EQ (overlay.boxWidth + overlay.widthTrim - 1, c.drawnWidth) << c.rows;
        EXPECT_EQ (overlay.viewport.getVerticalScrollBar().isVisible(), c.scrollBar) << c.rows;
        EXPECT_FALSE (overlay.viewport.getHorizontalScrollBar().isVisible());
        EXPECT_EQ (overlay.list.getHeight(), 64 * c.rows);
        EXPECT_EQ (overlay.list.getWidth(), 282);
        // The left edge is 828 and the top 43, with or without the scroll bar. The height is the
        // box less 4 at both ends: 58 for one row, 122 from two rows on.
        EXPECT_EQ (overlay.viewport.getBounds(), juce::Rectangle<int> (1124 - 300 + 4, 15 + 24 + 4, 294, c.height - 8));
    }

    overlay.clearNotifications();
    overlay.addNotification ("New Version Available: v.9.0.0", "Log in to your account to download the new version.",
                             "https://www.corvessa.com/account/", "n-" + NotificationWindow::downloadMarker());
    overlay.addNotification ("Nothing new", "News about VELK will show here.", "#", NotificationWindow::placeholderId());
    overlay.addNotification ("Sound bank", "Forty new patches.", "#", "bank");
    overlay.showList();
    // The pointer is moved in by hand, so that the picture shows the middle row in its hover
    // state.
    overlay.list.getRow (1)->mouseEnter (pressAt (*overlay.list.getRow (1), { 10, 10 }));
    velk::test::pumpMessages (100);
    velk::test::renderShot (overlay, "notification-list-3");
}

TEST_F (NotificationWindowTest, OnlyTheLastRowLacksItsSeparator)
{
    fill (1);
    EXPECT_TRUE (overlay.list.getRow (0)->isLast);
    // These rows join a list that is already showing, so the row that was last until now has to
    // lose its `isLast` mark.
    overlay.addNotification ("b", "b", "#", "b");
    overlay.addNotification ("c", "c", "#", "c");
    EXPECT_FALSE (overlay.list.getRow (0)->isLast);
    EXPECT_FALSE (overlay.list.getRow (1)->isLast) << "adding a row gives the previous last row its line";
    EXPECT_TRUE (overlay.list.getRow (2)->isLast);

    for (int i = 0; i < 3; ++i)
    {
        auto* row = overlay.list.getRow (i);
        EXPECT_EQ (row->getBounds(), juce::Rectangle<int> (0, 64 * i, 282, 64));
        const auto image = row->createComponentSnapshot (row->getLocalBounds());
        // The sample is taken near the lower edge of the 64 pixel row. A pixel that is fairly
        // opaque and dark counts as the line, which rows 0 and 1 must have and row 2 must not.
        const auto line = image.getPixelAt (150, 61);
        EXPECT_EQ (line.getAlpha() > 100 && line.getBrightness() < 0.2f, i < 2) << "row " << i;
    }
}

TEST_F (NotificationWindowTest, RowsOpenOnlyHttpsLinksOnTheMakersHost)
{
    struct Case { const char* link; bool opens; };
    // A link counts only with the scheme https, in any letter case, and a host that is the maker's
    // domain or a subdomain of it. The refused ones carry the name elsewhere: at the front of a
    // longer domain, before an `@` where it is user information, after a `?` where it is query
    // text, or joined to other letters without a dot. A space in the address is refused too.
    const Case cases[] = {
        { "https://www.corvessa.com/account/?source=pni", true }, { "https://corvessa.com/news", true },
        { "HTTPS://shop.corvessa.com/", true },                   { "#", false },
        { "", false },                                            { "http://www.corvessa.com/", false },
        { "https://evil.example/", false },                       { "https://corvessa.com.evil.example/", false },
        { "https://www.corvessa.com@evil.example/", false },      { "https://evil.example?.corvessa.com", false },
        { "https://evilcorvessa.com/", false },                   { "file:///etc/passwd", false },
        { "https://www.corvessa.com/a b", false },                { "javascript:alert(1)", false },
    };

    for (const auto& c : cases)
    {
        overlay.clearNotifications();
        overlay.addNotification ("t", "x", c.link, "id");
        auto* row = overlay.list.getRow (0);
        EXPECT_EQ (row->hasLink(), c.opens) << c.link;
        EXPECT_EQ (row->getMouseCursor() == juce::MouseCursor (juce::MouseCursor::PointingHandCursor), c.opens) << c.link;
        // Emptied for each case, so a refused link must leave nothing and an accepted one exactly
        // one entry, in the form juce::URL prints.
        opened.clear();
        row->mouseDown (pressAt (*row, { 100, 20 }));
        EXPECT_EQ (opened, c.opens ? juce::StringArray { juce::URL (c.link).toString (true) } : juce::StringArray()) << c.link;
    }
}

TEST_F (NotificationWindowTest, FirstClickOnTheOverlayClosesIt)
{
    fill (2);
    velk::test::pumpMessages (100); // the fade-in
    ASSERT_TRUE (overlay.isVisible());
    EXPECT_EQ (overlay.clickCount, 0);
    // The box hangs at the right, with its left edge at 824, so x 20 hits the overlay itself. No
    // messages are pumped before the check: the overlay has to be hidden as soon as the call
    // returns.
    overlay.mouseDown (pressAt (overlay, { 20, 400 }));
    EXPECT_FALSE (overlay.isVisible());
    fill (1);
    EXPECT_EQ (overlay.clickCount, 0) << "each showing starts counting afresh";
    EXPECT_TRUE (overlay.isVisible());
}

TEST_F (NotificationWindowTest, ServiceItemsOrPlaceholdersByTheSwitch)
{
    // Off (the test's maker settings): the switched-off placeholder, whatever the service holds.
    EXPECT_FALSE (overlay.fillFromService (*processor, processor->settingsStore));
    ASSERT_EQ (overlay.list.getNumRows(), 1);
    EXPECT_TRUE (overlay.list.getRow (0)->content.getText().startsWith (WindowTexts::get (WindowText::switchedOffTitle)));
    EXPECT_FALSE (overlay.list.getRow (0)->hasLink());

    // On, nothing new.
    setSwitch (true);
    // The result follows the switch and not the content: it is true here although the only row is
    // a placeholder.
    EXPECT_TRUE (overlay.fillFromService (*processor, processor->settingsStore));
    ASSERT_EQ (overlay.list.getNumRows(), 1);
    EXPECT_TRUE (overlay.list.getRow (0)->content.getText().startsWith (WindowTexts::get (WindowText::nothingNewTitle)));
    EXPECT_EQ (overlay.list.getRow (0)->link, "#");

    // On, with a newer version announced in the news cache.
    SettingsStore store;
    // The id ends in the download marker. The row made from this feed must carry a link and an
    // icon, unlike the switched-off placeholder, which has no link.
    const auto feed = "<" + EncipheredTexts::get (EncipheredText::feedRootTag) + " "
                      + EncipheredTexts::get (EncipheredText::feedVersionAttribute) + "=\"9.0.0\" "
                      + EncipheredTexts::get (EncipheredText::feedIdAttribute) + "=\"n1-" + NotificationWindow::downloadMarker() + "\"/>";
    ASSERT_TRUE (store.getNotificationCacheFile().replaceWithText (feed));
    processor->notifications->startNotifications(); // a fresh cache is read at once; the feed is on loopback
    ASSERT_EQ (processor->notifications->getItems().size(), 1u);

    EXPECT_TRUE (overlay.fillFromService (*processor, processor->settingsStore));
    ASSERT_EQ (overlay.list.getNumRows(), 1) << "rows are rebuilt from scratch";
    auto* row = overlay.list.getRow (0);
    EXPECT_TRUE (row->content.getText().contains ("9.0.0"));
    EXPECT_TRUE (row->hasLink());
    EXPECT_NE (row->icon, nullptr);
}

TEST_F (NotificationWindowTest, BadgeShowsTheCountAndPassesClicksOn)
{
    kestrix::KestrixTopNotificationAmount badge;
    badge.setBounds (1117, 9, 30, 30);
    badge.setAmount (0);
    // setAmount() keeps the position but replaces the 30 by 30 size given above with 11 by 16,
    // even for amount 0.
    EXPECT_EQ (badge.getBounds(), juce::Rectangle<int> (1117, 9, 11, 16)) << "sized at its place";

    auto image = badge.createComponentSnapshot (badge.getLocalBounds());
    bool anything = false;
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 11; ++x)
            anything = anything || image.getPixelAt (x, y).getAlpha() != 0;
    EXPECT_FALSE (anything) << "amount 0 draws nothing";

    badge.setAmount (1);
    image = badge.createComponentSnapshot (badge.getLocalBounds());
    // A point inside the badge must have the fill colour, while the corner stays transparent, so
    // the shape does not fill its whole bounds.
    EXPECT_EQ (image.getPixelAt (2, 3), juce::Colour (0xffe74f47));
    EXPECT_EQ (image.getPixelAt (0, 0).getAlpha(), 0);
    bool text = false;
    for (int y = 2; y < 14; ++y)
        for (int x = 2; x < 9; ++x)
            text = text || image.getPixelAt (x, y).getBrightness() > 0.85f;
    EXPECT_TRUE (text) << "the count is written";

    // Both start as true, so a false can only have come from the badge. With both off, JUCE passes
    // a press to whatever lies beneath.
    bool self = true, children = true;
    badge.getInterceptsMouseClicks (self, children);
    EXPECT_FALSE (self);
    EXPECT_FALSE (children);
}
