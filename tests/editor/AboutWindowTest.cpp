/*
 * Tests the about box by calling its mouse handlers directly and reading its public layout, click
 * count and bubble. The fixture shows the box inside a 1200 by 625 host before each test, so every
 * test begins with a visible box and a fresh count.
 */
#include "editor/AboutWindow.h"
#include "tests/editor/EditorWindowsTestSupport.h"

using velk::test::pressAt;

namespace
{
class AboutWindowTest : public velk::test::WindowsTest
{
protected:
    void SetUp() override
    {
        host.setLookAndFeel (processor->lookAndFeel.get());
        host.setSize (1200, 625);
        // addChildComponent leaves the child hidden, so it is show that makes the box visible,
        // with its bounds already set.
        host.addChildComponent (about);
        about.setBounds (host.getLocalBounds());
        about.show();
    }

    void TearDown() override
    {
        host.removeAllChildren();
        // The look-and-feel belongs to the processor, so the host lets go of it before either is
        // destroyed.
        host.setLookAndFeel (nullptr);
    }

    // Taken from the box's current position, so it still hits the logo after a resize.
    juce::Point<int> logoPoint() const { return { about.boxX + 120, about.boxY + 30 }; }
    void clickLogo (int times = 1)
    {
        for (int i = 0; i < times; ++i)
            about.mouseDown (pressAt (about, logoPoint()));
    }

    juce::Component host;
    AboutWindow about;
};
} // namespace

TEST_F (AboutWindowTest, ShowsCentredWithLogoNameAndVersion)
{
    EXPECT_TRUE (about.isVisible());
    EXPECT_TRUE (about.isAlwaysOnTop());
    // The positions fit a box of 240 by 370 centred with whole-number halves: (1200 - 240) / 2 =
    // 480 and (625 - 370) / 2 = 127.
    EXPECT_EQ (about.boxX, 480);
    EXPECT_EQ (about.boxY, 127);
    EXPECT_EQ (about.rows[0].getText(), "VELK");
    EXPECT_TRUE (about.rows[1].getText().contains ("1.1.0"));
    EXPECT_TRUE (about.rows[1].getText().endsWith (")"));
    EXPECT_EQ (about.rows[0].getBounds(), juce::Rectangle<int> (480, 127 + 73, 240, 20));
    EXPECT_EQ (about.rows[5].getBounds(), juce::Rectangle<int> (480, 127 + 186, 240, 32));
    ASSERT_NE (about.logo, nullptr);
    // One pixel of slack on each side allows for the drawable's bounds being rounded to whole
    // pixels.
    EXPECT_TRUE (juce::Rectangle<float> (480.0f, 138.0f, 240.0f, 48.0f).expanded (1.0f).contains (about.logo->getBoundsInParent().toFloat())) << about.logo->getBoundsInParent().toString() << " / " << about.logo->getDrawableBounds().toString();

    for (const auto& row : about.rows)
        EXPECT_TRUE (row.getText().isNotEmpty());

    // Re-centred and rebuilt on every resize.
    about.setBounds (0, 0, 900, 468);
    EXPECT_EQ (about.boxX, 330);
    EXPECT_EQ (about.boxY, 49);
    EXPECT_EQ (about.rows[9].getBounds(), juce::Rectangle<int> (330, 49 + 286, 240, 22));
    EXPECT_EQ (about.bubble.getBounds(), juce::Rectangle<int> (345, 49 + 78, 210, 38));
}

TEST_F (AboutWindowTest, LogoClicksShowTheBubbleAndChangeItsText)
{
    clickLogo (3);
    EXPECT_FALSE (about.bubble.isVisible()) << "three clicks show nothing";
    clickLogo();
    EXPECT_TRUE (about.bubble.isVisible());
    EXPECT_EQ (about.bubble.getText(), "You are uncommonly curious!");
    clickLogo();
    EXPECT_EQ (about.bubble.getText(), "You are uncommonly curious!");

    struct Step { int count; int text; };
    // Pairs a total click count with the index of the text expected then; they sit around the
    // changes, such as 7 and 8, or 37 and 38.
    const Step steps[] = { { 6, 1 }, { 7, 1 }, { 8, 2 }, { 10, 3 }, { 37, 3 }, { 38, 4 }, { 42, 5 }, { 60, 5 } };

    for (const auto& s : steps)
    {
        // Counts are totals, so only the difference is clicked: five clicks have been made, and
        // the first step adds one.
        clickLogo (s.count - about.logoClicks);
        EXPECT_EQ (about.logoClicks, s.count);
        EXPECT_EQ (about.bubble.getText(), AboutWindow::bubbleText (s.text)) << s.count;
    }

    EXPECT_TRUE (about.isVisible()) << "logo clicks never close the box";
    // Neighbouring texts must differ, or the steps above could pass without the text having
    // changed.
    for (int i = 1; i <= 5; ++i)
        EXPECT_NE (AboutWindow::bubbleText (i), AboutWindow::bubbleText (i - 1));
}

TEST_F (AboutWindowTest, BubbleClickHidesItAndOtherClicksClose)
{
    clickLogo (4);
    ASSERT_TRUE (about.bubble.isVisible());

    // The bubble's own handler and the box's listener both see the click.
    const auto onBubble = pressAt (about.bubble, { 100, 10 });
    about.bubble.mouseDown (onBubble);
    about.mouseDown (onBubble);
    EXPECT_FALSE (about.bubble.isVisible());
    EXPECT_TRUE (about.isVisible()) << "the bubble's click does not close the box";
    EXPECT_EQ (about.logoClicks, 4) << "nor does it count";

    struct Case { const char* where; juce::Point<int> point; };
    // With the box at 480, 127 these points lie close to the logo's edges: y 192 is just under its
    // area, which ends at 186, and x 722 is two pixels past its right edge at 720.
    const Case closers[] = { { "a label", { 600, 127 + 150 } }, { "the box below the logo", { 600, 127 + 65 } },
                             { "outside the box", { 20, 20 } }, { "just right of the logo", { 722, 127 + 30 } } };

    for (const auto& c : closers)
    {
        // Each case closes the box, so it is shown again first, which also resets the click count.
        about.show();
        EXPECT_EQ (about.logoClicks, 0);
        about.mouseDown (pressAt (about, c.point));
        EXPECT_FALSE (about.isVisible()) << c.where;
    }

    // Shown again, the count starts afresh: four more clicks for the bubble.
    about.show();
    EXPECT_FALSE (about.bubble.isVisible());
    clickLogo (3);
    EXPECT_FALSE (about.bubble.isVisible());
    clickLogo();
    EXPECT_TRUE (about.bubble.isVisible());
}
