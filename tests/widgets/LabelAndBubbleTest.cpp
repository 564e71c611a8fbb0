/*
 * Exercises clickable labels and areas, the self-fading bubble and two overlays by calling their
 * mouse and timer handlers directly. Results are read from callback counters, cursors, alpha
 * values and rendered pixels. Just the bubble test needs a desktop window and a pumped message
 * loop, because its fades take time; the others run straight through.
 */
#include "tests/widgets/WidgetTestSupport.h"
#include "widgets/KestrixBubble.h"
#include "widgets/KestrixLabel.h"
#include "widgets/Overlays.h"

#include <gtest/gtest.h>

namespace velk::test
{
namespace
{
using ClickableLabels = WidgetTest;
using SpeechBubble = WidgetTest;
using Overlays = WidgetTest;

// Counts notifications. Messages sent with sendChangeMessage arrive later from the message loop,
// and pending ones merge into a single call, so the loop has to run before the count is read.
struct ChangeCounter : public juce::ChangeListener
{
    void changeListenerCallback (juce::ChangeBroadcaster*) override { ++changes; }
    int changes = 0;
};

TEST_F (ClickableLabels, ActOnAPressOnlyWithACallbackAndNeverStartEditing)
{
    // KestrixLabel and ClickArea share the rule: no callback, no reaction and no cursor change.
    KestrixLabel label ("caption", "LFO");
    // A plain juce::Label set up this way opens its editor on a single click, which gives the
    // isBeingEdited() checks below something to catch.
    label.setEditable (true);
    kestrix::ClickArea area;
    // The crosshair differs from both the default cursor and the pointing hand, so a change of
    // either kind would show.
    const auto ownCursor = juce::MouseCursor (juce::MouseCursor::CrosshairCursor);
    label.setMouseCursor (ownCursor);
    area.setMouseCursor (ownCursor);
    label.setBounds (0, 0, 40, 16);
    area.setBounds (0, 0, 40, 16);

    label.mouseEnter (mouseEvent (label, { 2.0f, 2.0f }, {}));
    label.mouseDown (mouseEvent (label, { 2.0f, 2.0f }, juce::ModifierKeys (leftButton)));
    label.mouseUp (mouseEvent (label, { 2.0f, 2.0f }, juce::ModifierKeys (leftButton)));
    area.mouseEnter (mouseEvent (area, { 2.0f, 2.0f }, {}));
    area.mouseDown (mouseEvent (area, { 2.0f, 2.0f }, juce::ModifierKeys (leftButton)));
    EXPECT_TRUE (label.getMouseCursor() == ownCursor);
    EXPECT_TRUE (area.getMouseCursor() == ownCursor);
    EXPECT_FALSE (label.isBeingEdited());

    int clicks = 0;
    label.onClick = [&] { ++clicks; };
    area.onClick = [&] { ++clicks; };
    label.mouseEnter (mouseEvent (label, { 2.0f, 2.0f }, {}));
    label.mouseDown (mouseEvent (label, { 2.0f, 2.0f }, juce::ModifierKeys (leftButton)));
    area.mouseEnter (mouseEvent (area, { 2.0f, 2.0f }, {}));
    area.mouseDrag (mouseEvent (area, { 9.0f, 2.0f }, juce::ModifierKeys (leftButton), 1, { 2.0f, 2.0f }));
    area.mouseDown (mouseEvent (area, { 2.0f, 2.0f }, juce::ModifierKeys (leftButton)));
    // One click comes from each press. The drag adds none, and no release is sent here, so the
    // callbacks must run on mouse down.
    EXPECT_EQ (clicks, 2);
    EXPECT_TRUE (label.getMouseCursor() == juce::MouseCursor (juce::MouseCursor::PointingHandCursor));
    EXPECT_TRUE (area.getMouseCursor() == juce::MouseCursor (juce::MouseCursor::PointingHandCursor));
    EXPECT_FALSE (label.isBeingEdited());

    EXPECT_TRUE (render (area).getPixelAt (5, 5).isTransparent());
    area.highlighted = true;
    // Pixels are stored premultiplied: at alpha 0x33 (51), a channel of 128 is kept as about 26
    // and reads back as about 130. The tolerance of 4 absorbs that rounding.
    EXPECT_TRUE (nearlySameColour (render (area).getPixelAt (5, 5), juce::Colour (0x33800080u), 4));
}

TEST_F (SpeechBubble, ClickHidesAtOnceAndNotifiesOnceAndATransparentOneStaysQuiet)
{
    juce::Component window;
    window.setBounds (300, 300, 300, 100);
    window.addToDesktop (0);
    window.setVisible (true);

    kestrix::KestrixBubble bubble (0.9f);
    ChangeCounter counter;
    bubble.addChangeListener (&counter);
    // addChildComponent leaves the bubble invisible, so showing it is up to fadeIn().
    window.addChildComponent (bubble);
    bubble.setBounds (10, 10, 200, 30);
    bubble.setText ("You found me");

    bubble.fadeOut(); // still transparent
    pumpMessages (20);
    EXPECT_EQ (counter.changes, 0);

    bubble.fadeIn();
    ASSERT_TRUE (pumpMessagesUntil ([&] { return bubble.getAlpha() > 0.85f; }));
    bubble.mouseDown (mouseEvent (bubble, { 5.0f, 5.0f }, juce::ModifierKeys (leftButton)));
    EXPECT_FALSE (bubble.isVisible());
    // The pause is long enough for a second notification, say from the end of a fade, to arrive
    // and break the count of one.
    pumpMessages (400);
    EXPECT_EQ (counter.changes, 1);
    EXPECT_EQ (bubble.getAlpha(), 0.0f);

    bubble.fadeIn();
    EXPECT_TRUE (pumpMessagesUntil ([&] { return bubble.getAlpha() > 0.85f; })) << "it can be shown again";
    // The counter is declared after the bubble and so is destroyed before it. Without this call
    // the bubble would keep a pointer to a dead listener.
    bubble.removeChangeListener (&counter);
    window.removeFromDesktop();
}

TEST_F (Overlays, LoadingDotsCycleAndTheDebugBoxAsksItsOwner)
{
    kestrix::LoadingOverlay loading;
    juce::StringArray seen;

    // Each pass reads the dots before ticking, so five passes cover the four states and the wrap
    // back to the first.
    for (int tick = 0; tick < 5; ++tick)
    {
        seen.add (loading.dots);
        loading.timerCallback();
    }

    EXPECT_EQ (seen, juce::StringArray ({ "", ".", "..", "...", "" }));

    loading.setBounds (0, 0, 600, 300);
    const auto image = render (loading);
    EXPECT_TRUE (nearlySameColour (image.getPixelAt (300, 2), juce::Colour (0xffc9c9c9).withAlpha (0.55f)));
    EXPECT_EQ (image.getPixelAt (10, 7).getRed(), 0x3d) << "the dashed frame starts with a dash";
    EXPECT_NE (image.getPixelAt (25, 7).getRed(), 0x3d) << "then a gap";

    kestrix::DebugOverlay debug;
    int asked = 0;
    // No callback is set yet, and calling an empty std::function throws, so the overlay must check
    // for one first. This tick must not raise the count either.
    debug.timerCallback();
    debug.onTimer = [&] { ++asked; debug.text = "cpu 3%"; };
    debug.timerCallback();
    EXPECT_EQ (asked, 1);
    debug.setBounds (0, 0, 100, 20);
    EXPECT_EQ (render (debug).getPixelAt (1, 1).getARGB(), 0xff808080u);
}
} // namespace
} // namespace velk::test
