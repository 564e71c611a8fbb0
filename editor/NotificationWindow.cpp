/*
 * Shows announcements in a box over the dimmed editor and draws the count badge. fillFromService
 * empties the list, adds one row per item or a single placeholder, and ends in showList, which
 * picks the box size from the row count and fades the window in. resized derives the box position
 * from the anchor, and paint draws the frame from the same numbers. A click on a row goes up
 * through the row's and the list's openLink, with the default browser as fallback; a click that
 * reaches the window itself fades it out.
 */
#include "editor/NotificationWindow.h"

#include "editor/EncipheredTexts.h"
#include "editor/WindowTexts.h"
#include "processor/SettingsStore.h"
#include "processor/VelkProcessor.h"
#include "widgets/EmbeddedPictures.h"

#include <cmath>

namespace kestrix
{
namespace
{
constexpr int fadeMs = 35;
constexpr juce::uint32 inkColour = 0xff202020;

bool isPlainHostName (const juce::String& host)
{
    // Lower-case letters, digits, dots and hyphens only, so callers lower-case first; a colon, an
    // at sign or a percent sign makes the host fail.
    return host.isNotEmpty() && host.containsOnly ("abcdefghijklmnopqrstuvwxyz0123456789.-");
}

juce::String makerHost()
{
    auto host = juce::URL (EncipheredTexts::get (EncipheredText::accountSite)).getDomain().toLowerCase();
    return host.startsWith ("www.") ? host.substring (4) : host;
}
} // namespace

//==============================================================================================
NotificationList::NotificationEntry::NotificationEntry() = default;

bool NotificationList::NotificationEntry::hasLink() const
{
    return link.isNotEmpty() && ! link.equalsIgnoreCase ("#") && NotificationWindow::isOpenableLink (link);
}

void NotificationList::NotificationEntry::setUp (const juce::String& title, const juce::String& text,
                                                 const juce::String& newLink, const juce::String& id)
{
    const juce::Colour ink (inkColour);
    content = {};
    content.append (title + "\n", juce::Font (juce::Font::getDefaultSansSerifFontName(), 14.0f, juce::Font::bold), ink);
    content.append (text + "\n", juce::Font (juce::Font::getDefaultSansSerifFontName(), 14.0f, juce::Font::plain), ink);
    content.setJustification (juce::Justification::topLeft);
    content.setWordWrap (juce::AttributedString::byWord);

    // Stored before the cursor is chosen, because hasLink reads the member.
    link = newLink;
    setMouseCursor (hasLink() ? juce::MouseCursor::PointingHandCursor : juce::MouseCursor::NormalCursor);

    // The first match wins: an id holding both texts gets the download icon, and one with neither
    // gets the news icon.
    const auto picture = id.contains (NotificationWindow::downloadMarker()) ? VectorPicture::downloadIcon
                         : id.contains (NotificationWindow::placeholderId()) ? VectorPicture::faceIcon
                                                                           : VectorPicture::newsIcon;
    icon = EmbeddedPictures::createDrawable (picture, ink);
    repaint();
}

void NotificationList::NotificationEntry::mouseEnter (const juce::MouseEvent&)
{
    hovered = true;
    repaint();
}

void NotificationList::NotificationEntry::mouseExit (const juce::MouseEvent&)
{
    hovered = false;
    repaint();
}

void NotificationList::NotificationEntry::mouseDown (const juce::MouseEvent&)
{
    if (! hasLink())
        return;

    if (openLink)
        openLink (juce::URL (link));
    else
        juce::URL (link).launchInDefaultBrowser();
}

void NotificationList::NotificationEntry::paint (juce::Graphics& g)
{
    if (hovered)
    {
        const auto base = findColour (juce::PopupMenu::highlightedBackgroundColourId);
        // Moves each channel about 7% of the way to white: 100 gives 255 - 155 * 0.9259259 =
        // 111.48, so 111, while 255 stays 255.
        auto lighten = [] (juce::uint8 c) { return (juce::uint8) std::floor (255.0 - (255.0 - c) * 0.9259259); };
        g.setColour (juce::Colour (lighten (base.getRed()), lighten (base.getGreen()), lighten (base.getBlue()),
                                   (juce::uint8) 0xf2));
        g.fillRoundedRectangle (0.0f, 0.0f, (float) getWidth(), (float) getHeight() - 6.0f, 7.0f);
    }

    if (icon != nullptr)
        icon->drawWithin (g, { 5.0f, 5.0f, 15.0f, 15.0f }, juce::RectanglePlacement::centred, 1.0f);

    content.draw (g, juce::Rectangle<int> (26, 4, getWidth() - 30, getHeight() - 6).toFloat());

    if (! isLast)
    {
        g.setColour (juce::Colour (inkColour));
        g.drawLine (0.0f, (float) getHeight() - 3.0f, (float) getWidth(), (float) getHeight() - 3.0f);
    }
}

//==============================================================================================
NotificationList::NotificationList()
{
    setSize (listWidth, 0);
}

void NotificationList::addEntry (const juce::String& title, const juce::String& text, const juce::String& link,
                                 const juce::String& id)
{
    auto* row = rows.add (std::make_unique<NotificationEntry>());
    addAndMakeVisible (row);
    const int count = rows.size();
    row->setBounds (0, (count - 1) * rowHeight, getWidth(), rowHeight);
    // The list's opener is looked up at click time, so one set after the rows were added still
    // applies. The list owns the row, so the captured pointer outlives this callback.
    row->openLink = [this] (const juce::URL& address)
    {
        if (openLink)
            openLink (address);
        else
            address.launchInDefaultBrowser();
    };
    row->setUp (title, text, link, id);
    setBounds (0, 0, getWidth(), count * rowHeight);

    if (count >= 2)
    {
        rows[count - 2]->isLast = false;
        rows[count - 2]->repaint();
    }
}

void NotificationList::clear()
{
    rows.clear();
    setSize (getWidth(), 0);
}

//==============================================================================================
NotificationWindow::NotificationWindow()
{
    setAlwaysOnTop (true);
    viewport.setScrollBarThickness (12);
    // False leaves ownership here: the list is a member, so the viewport must not delete it.
    viewport.setViewedComponent (&list, false);
    addAndMakeVisible (viewport);
    setVisible (false);
}

NotificationWindow::~NotificationWindow()
{
    animator.cancelAllAnimations (false);
    // The list is declared after the viewport and so is destroyed first; detaching it keeps the
    // viewport from holding a dead component.
    viewport.setViewedComponent (nullptr, false);
}

juce::String NotificationWindow::placeholderId() { return WindowTexts::get (WindowText::placeholderId); }
juce::String NotificationWindow::downloadMarker() { return WindowTexts::get (WindowText::downloadMarker); }

bool NotificationWindow::isOpenableLink (const juce::String& link)
{
    // Feed links are outside input: nothing but https on our own host is handed to the browser.
    if (link.length() > 2048 || link.containsAnyOf (" \t\r\n\\\"'<>") || ! link.startsWithIgnoreCase ("https://"))
        return false;

    const juce::URL address (link);
    const auto host = address.getDomain().toLowerCase();
    const auto ownHost = makerHost();

    // An empty own host would reduce the suffix below to a lone dot, which a host ending in a dot
    // would match.
    if (! isPlainHostName (host) || ownHost.isEmpty())
        return false;

    // The added dot makes the suffix match a whole label: for own host "x.y", "a.x.y" passes and
    // "ax.y" does not.
    return host == ownHost || host.endsWith ("." + ownHost);
}

void NotificationWindow::setLinkOpener (std::function<void (const juce::URL&)> opener)
{
    list.openLink = std::move (opener);
}

void NotificationWindow::setAnchor (int x, int y)
{
    anchorX = x;
    anchorY = y;
    resized();
}

void NotificationWindow::addNotification (const juce::String& title, const juce::String& text,
                                          const juce::String& link, const juce::String& id)
{
    list.addEntry (title, text, link, id);
}

void NotificationWindow::clearNotifications()
{
    list.clear();
}

bool NotificationWindow::fillFromService (VelkProcessor& processor, SettingsStore& makerSettings)
{
    clearNotifications();
    makerSettings.loadMakerSettings();
    const bool on = makerSettings.getMakerBool ("CV-pn1", true);

    if (on)
    {
        if (processor.notifications != nullptr)
            for (const auto& item : processor.notifications->getItems())
                addNotification (item.title, item.text, item.link, item.id);

        if (list.getNumRows() == 0)
            addNotification (WindowTexts::get (WindowText::nothingNewTitle), WindowTexts::get (WindowText::nothingNewText),
                             "#", placeholderId());
    }
    else
    {
        addNotification (WindowTexts::get (WindowText::switchedOffTitle), WindowTexts::get (WindowText::switchedOffText),
                         "#", placeholderId());
    }

    showList();
    return on;
}

void NotificationWindow::showList()
{
    const int n = list.getNumRows();
    // Up to two rows need no scroll bar, so the frame is drawn 290 pixels wide, not 300. The
    // height stops at 130, room for about two rows, and from three on the list scrolls. All this
    // comes before resized, which uses boxHeight.
    widthTrim = n <= 2 ? -10 : 0;
    boxHeight = n <= 1 ? 66 : 130;
    viewport.setScrollBarsShown (n > 2, false);
    resized();
    repaint();
    clickCount = 0;
    clicksToClose = 1;
    animator.fadeIn (this, fadeMs);
}

void NotificationWindow::resized()
{
    boxX = anchorX - boxWidth;
    boxY = anchorY + 24;
    // With a 300-pixel box the viewport is 294 wide; less the 12-pixel scroll bar that leaves 282,
    // the list width set below.
    viewport.setBounds (boxX + 4, boxY + 4, boxWidth - 6, boxHeight - 8);
    // The viewport places its content; only the list's size is ours to set.
    list.setSize (boxWidth - 18, list.getNumRows() * NotificationList::rowHeight);
}

void NotificationWindow::paint (juce::Graphics& g)
{
    g.fillAll (juce::Colour (0x73000000));
    const juce::Rectangle<float> box ((float) boxX + 0.5f, (float) boxY + 0.5f, (float) (boxWidth + widthTrim) - 1.0f,
                                      (float) boxHeight - 1.0f);
    g.setColour (juce::Colour (0xf2d2d2d2));
    g.fillRoundedRectangle (box, 7.0f);
    g.setColour (juce::Colour (0x73969696));
    g.drawRoundedRectangle (box, 7.0f, 1.0f);
}

void NotificationWindow::mouseDown (const juce::MouseEvent&)
{
    // showList resets the count to 0 and the limit to 1, so the first click already closes.
    if (++clickCount < clicksToClose)
        return;

    if (getAlpha() <= 0.0f)
        return;

    // The fade runs on a proxy picture of the window, so the window itself can be hidden at once
    // below. The order matters, as a hidden window is no longer showing.
    if (isShowing())
        animator.animateComponent (this, getBounds(), 0.0f, fadeMs, true, 1.0, 1.0);

    setVisible (false);
}

//==============================================================================================
KestrixTopNotificationAmount::KestrixTopNotificationAmount()
{
    setInterceptsMouseClicks (false, false);
    setSize (11, 16);
}

void KestrixTopNotificationAmount::setAmount (int count)
{
    setSize (11, 16);
    amount = count;
    repaint();
}

void KestrixTopNotificationAmount::paint (juce::Graphics& g)
{
    if (amount <= 0)
        return;

    // Leaves a pixel free at either side: a width of 11 gives 9, and lengths under 3 give 0 rather
    // than a negative size.
    auto side = [] (int length) { return length < 3 ? 0.0f : (float) length - 2.0f; };
    g.setColour (fillColour);
    g.fillRoundedRectangle (1.0f, 1.0f, side (getWidth()), side (getHeight()), (float) cornerSize);
    g.setColour (textColour);
    g.setFont (juce::Font (12.0f));
    g.drawText (juce::String (amount), getLocalBounds().reduced (2), juce::Justification::centred, true);
}
} // namespace kestrix
