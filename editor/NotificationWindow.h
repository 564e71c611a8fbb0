#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>

class VelkProcessor;
class SettingsStore;

namespace kestrix
{
/** The rows of the notification box: 64 pixels each, the last one without a separator. */
class NotificationList : public juce::Component
{
public:
    /** One notification: icon, bold title and text; opens its link when clicked. */
    class NotificationEntry : public juce::Component
    {
    public:
        NotificationEntry();

        void setUp (const juce::String& title, const juce::String& text, const juce::String& link,
                    const juce::String& id);

        void mouseEnter (const juce::MouseEvent&) override;
        void mouseExit (const juce::MouseEvent&) override;
        void mouseDown (const juce::MouseEvent&) override;
        void paint (juce::Graphics&) override;

        /** True when the link names something to open (neither empty nor "#"). */
        bool hasLink() const;

        bool isLast = true;
        bool hovered = false;
        juce::AttributedString content;
        std::unique_ptr<juce::Drawable> icon;
        juce::String link;
        /** Opens a link; set by the list's owner. */
        std::function<void (const juce::URL&)> openLink;
    };

    NotificationList();

    void addEntry (const juce::String& title, const juce::String& text, const juce::String& link,
                   const juce::String& id);
    void clear();
    int getNumRows() const noexcept { return rows.size(); }
    NotificationEntry* getRow (int index) const noexcept { return rows[index]; }

    static constexpr int rowHeight = 64;
    static constexpr int listWidth = 282;

    std::function<void (const juce::URL&)> openLink;

private:
    juce::OwnedArray<NotificationEntry> rows;
};

/** The overlay that dims the editor and shows the notification list in a box hanging under the
    bell. A click outside the rows closes it.

    Links come from the news feed, which is outside input: a row opens only https addresses on
    the maker's own host (isOpenableLink); anything else is shown without a link.

    Threads: message thread only. */
class NotificationWindow : public juce::Component
{
public:
    NotificationWindow();
    ~NotificationWindow() override;

    void addNotification (const juce::String& title, const juce::String& text,
                          const juce::String& link, const juce::String& id);
    void clearNotifications();
    void showList();

    /** The point under which the box hangs (the bell's x + 19, y + 3). */
    void setAnchor (int x, int y);

    /** Fills the list for a bell click: the service's items, or a placeholder when there are
        none or when notifications are switched off ("CV-pn1", re-read from `makerSettings`).
        Returns whether notifications are on (the caller then clears the unseen count). */
    bool fillFromService (VelkProcessor& processor, SettingsStore& makerSettings);

    void mouseDown (const juce::MouseEvent&) override;
    void paint (juce::Graphics&) override;
    void resized() override;

    /** True for an https address on the maker's host (or a subdomain of it). */
    static bool isOpenableLink (const juce::String& link);

    /** The placeholder id, also the text that selects the face icon. */
    static juce::String placeholderId();
    /** The marker in an id that selects the download icon. */
    static juce::String downloadMarker();

    /** Opens a link (the main window routes it to the desktop's browser). */
    void setLinkOpener (std::function<void (const juce::URL&)> opener);

    juce::ComponentAnimator animator;
    juce::Viewport viewport;
    NotificationList list;
    int boxWidth = 300;
    int boxHeight = 72;
    int widthTrim = 0;
    int boxX = 0, boxY = 0;
    int clickCount = 0;
    int clicksToClose = 1;
    int anchorX = 0, anchorY = 0;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (NotificationWindow)
};

/** The red count badge on the bell; clicks pass through it to the bell. */
class KestrixTopNotificationAmount : public juce::Component
{
public:
    KestrixTopNotificationAmount();

    void setAmount (int count);
    int getAmount() const noexcept { return amount; }
    void paint (juce::Graphics&) override;

    int cornerSize = 1;
    int amount = 0;
    juce::Colour fillColour { 0xffe74f47 };
    juce::Colour textColour { 0xfff2f2f2 };
};
} // namespace kestrix
