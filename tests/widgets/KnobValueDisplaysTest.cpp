/*
 * Checks the displays a knob opens for its value: a fading bubble (mode 2), a box for typed entry
 * and a speech-bubble popup (mode 1). The fixture puts the knob in a desktop window that also
 * serves as the parent of the displays, and binds it to a hosted parameter. Presses, releases and
 * direct timer calls start the transitions, which then advance while the message loop is pumped.
 * The tests therefore wait on a condition with a time limit, or pump for a fixed time to show that
 * nothing has changed yet.
 */
#include "tests/widgets/WidgetTestSupport.h"
#include "widgets/KestrixKnob.h"
#include "widgets/KestrixLookAndFeel.h"

#include <gtest/gtest.h>

namespace velk::test
{
namespace
{
using kestrix::KestrixKnob;

constexpr int frames = 129;

// A window on the Xvfb display, so fades run on screen through their proxy images.
class ValueDisplaysTest : public WidgetTest
{
protected:
    void SetUp() override
    {
        window.setLookAndFeel (&lookAndFeel);
        window.setBounds (100, 100, 400, 300);
        window.addToDesktop (0);
        window.setVisible (true);
        window.addAndMakeVisible (knob);
    }

    // Detaches the look-and-feel while it is still alive, so the window no longer refers to it
    // when the members are destroyed.
    void TearDown() override
    {
        window.removeFromDesktop();
        window.setLookAndFeel (nullptr);
    }

    // An image scale of 2 shows the frames at half their pixel size: a 94 px frame gives a 47 px
    // knob, a 60 px frame a 30 px one. The expected bounds below rest on this.
    void setUpKnob (juce::RangedAudioParameter& p, int frameSize, int x, int y)
    {
        knob.setup (&p, colourCodedStrip (frames, frameSize, frameSize), frames, x, y,
                    juce::Slider::RotaryHorizontalVerticalDrag);
        knob.setBubbleMode (2, &window);
        knob.setBubbleOpacity (0.95f);
        knob.setImageScale (2);
    }

    // A complete press and release. The release matters because the bubble stays up while the knob
    // is held and starts its 500 ms wait only afterwards.
    void touch()
    {
        knob.mouseDown (mouseEvent (knob, { 5.0f, 5.0f }, juce::ModifierKeys (leftButton)));
        knob.mouseUp (mouseEvent (knob, { 5.0f, 5.0f }, juce::ModifierKeys (leftButton)));
    }

    // Members are destroyed in reverse order: the knob goes before the window it sits in and the
    // parameters it points to, and the look-and-feel goes last.
    kestrix::KestrixLookAndFeel lookAndFeel;
    HostedParameters hosted;
    juce::Component window;
    KestrixKnob knob;
};

TEST_F (ValueDisplaysTest, BubbleSitsUnderTheKnobByItsOffsetAndFadesInAndOut)
{
    auto& level = hosted.addFloat ("Level", 0.5f);
    setUpKnob (level, 94, 100, 150);
    knob.setBubbleOffset (0, -94);

    knob.mouseDown (mouseEvent (knob, { 5.0f, 5.0f }, juce::ModifierKeys (leftButton)));
    // The knob owns the bubble. This raw pointer stays usable through the fades because the bubble
    // is hidden and reused, not deleted.
    auto* bubble = knob.valueBubble.get();
    ASSERT_NE (bubble, nullptr);
    EXPECT_EQ (bubble->getParentComponent(), &window);
    EXPECT_EQ (bubble->getText(), level.getText (0.5f, 4));

    const auto font = lookAndFeel.getSliderPopupFont (knob);
    const int textWidth = (int) std::ceil (font.getStringWidthFloat (bubble->getText()));
    // The bubble is centred on the knob and starts 5 px below it, then the offset is added: y =
    // 150 + 47 + 5 - 94 = 108, which is above the knob. For a text 30 px wide, x = 100 + (47 - 50)
    // / 2 = 99, as integer division drops the half. The width is one pixel more than the one used
    // for centring.
    EXPECT_EQ (bubble->getBounds(),
               juce::Rectangle<int> (100 + (47 - (textWidth + 20)) / 2, 150 + 47 + 5 - 94, textWidth + 21,
                                     3 + (int) (1.6f * font.getHeight())));

    // A component keeps its alpha in 8 bits, so 0.95 reads back as 242 / 255, about 0.949. An
    // exact comparison would never succeed.
    EXPECT_TRUE (pumpMessagesUntil ([&] { return std::abs (bubble->getAlpha() - 0.95f) < 0.005f; }));
    EXPECT_TRUE (bubble->isVisible());
    pumpMessages (300);
    EXPECT_TRUE (bubble->isVisible()) << "it stays while the knob is held";
    knob.mouseUp (mouseEvent (knob, { 5.0f, 5.0f }, juce::ModifierKeys (leftButton)));
    // 300 ms is still inside the 500 ms wait that follows the release, so the bubble must not have
    // gone yet.
    pumpMessages (300);
    EXPECT_TRUE (bubble->isVisible());

    // 500 ms after the release it fades out: hidden at once, the fade runs on a proxy.
    EXPECT_TRUE (pumpMessagesUntil ([&] { return ! bubble->isVisible(); }, 1500));
    EXPECT_TRUE (pumpMessagesUntil ([&] { return bubble->getAlpha() == 0.0f; }, 1500));
    EXPECT_EQ (knob.valueBubble.get(), bubble) << "the bubble is kept for the next touch";
}

TEST_F (ValueDisplaysTest, BubbleTouchedWhileFadingOutJumpsToTheEndAndFadesInAgain)
{
    auto& level = hosted.addFloat ("Level", 0.5f);
    setUpKnob (level, 94, 100, 150);
    touch();
    auto* bubble = knob.valueBubble.get();
    ASSERT_TRUE (pumpMessagesUntil ([&] { return bubble->getAlpha() > 0.9f; }));

    // Calling the timer callback directly skips the 500 ms wait, so the next touch can be placed
    // inside the fade-out.
    bubble->timerCallback(); // the fade-out starts
    ASSERT_FALSE (bubble->isVisible());
    pumpMessages (60);
    touch();
    EXPECT_TRUE (bubble->isVisible());
    // Had the interrupted fade left its old alpha behind, the value here would still be high.
    EXPECT_LT (bubble->getAlpha(), 0.5f) << "it starts again from transparent";
    EXPECT_TRUE (pumpMessagesUntil ([&] { return bubble->getAlpha() > 0.9f; }));
}

TEST_F (ValueDisplaysTest, BubbleShowsAgainAfterAFadeOutThatRanWhileItWasHidden)
{
    auto& level = hosted.addFloat ("Level", 0.5f);
    setUpKnob (level, 94, 100, 150);
    touch();
    auto* bubble = knob.valueBubble.get();
    ASSERT_TRUE (pumpMessagesUntil ([&] { return bubble->getAlpha() > 0.9f; }));

    // The page holding the knob is hidden while the bubble's fade-out comes due.
    window.setVisible (false);
    bubble->timerCallback();
    // isVisible() reports the component's own flag, whatever its parents do, so this shows that
    // the bubble itself was hidden and not merely its window.
    EXPECT_FALSE (bubble->isVisible());
    window.setVisible (true);

    touch();
    EXPECT_TRUE (bubble->isVisible());
    EXPECT_TRUE (pumpMessagesUntil ([&] { return bubble->getAlpha() > 0.9f; }));
}

TEST_F (ValueDisplaysTest, WithoutABubbleParentNothingShows)
{
    auto& level = hosted.addFloat ("Level", 0.5f);
    knob.setup (&level, colourCodedStrip (frames, 94, 94), frames, 10, 10, juce::Slider::RotaryHorizontalVerticalDrag);
    knob.setBubbleMode (2, nullptr);
    knob.setImageScale (2);
    touch();
    // The bubble is still created without a parent. It just has nowhere to appear, and isShowing()
    // needs a visible chain up to a desktop window.
    ASSERT_NE (knob.valueBubble, nullptr);
    EXPECT_EQ (knob.valueBubble->getParentComponent(), nullptr);
    EXPECT_FALSE (knob.valueBubble->isShowing());

    // An effect tile holding the bubbles goes before its knob: the next touch shows nothing.
    KestrixKnob tileKnob;
    auto tile = std::make_unique<juce::Component>();
    tileKnob.setup (&level, colourCodedStrip (frames, 94, 94), frames, 10, 10, juce::Slider::RotaryHorizontalVerticalDrag);
    tileKnob.setBubbleMode (2, tile.get());
    // The parent is destroyed after the knob was told about it. The knob has to notice the
    // deletion, since using the old address in the calls below would touch freed memory.
    tile.reset();
    tileKnob.mouseDown (mouseEvent (tileKnob, { 5.0f, 5.0f }, juce::ModifierKeys (leftButton)));
    tileKnob.openValueEditor();
    ASSERT_NE (tileKnob.valueBubble, nullptr);
    EXPECT_EQ (tileKnob.valueBubble->getParentComponent(), nullptr);
}

TEST_F (ValueDisplaysTest, TypedEntrySetsTheParameterAndShowsTheValueItTook)
{
    auto& level = hosted.addFloat ("Level", 0.2f);
    setUpKnob (level, 60, 100, 150); // 30 px wide on screen: narrower than the box
    knob.setBubbleOffset (0, -80);

    knob.openValueEditor();
    auto* box = knob.valueEditor.get();
    ASSERT_NE (box, nullptr);
    // The box is wider than the knob, so it sticks out equally on both sides: x = 100 - (50 - 30)
    // / 2 = 90 and y = 150 + 30 + 5 - 80 = 105.
    EXPECT_EQ (box->getBounds(), juce::Rectangle<int> (100 - (50 - 30) / 2, 150 + 30 + 5 - 80, 50, 28));
    EXPECT_EQ (box->editor.getText(), level.getText (level.getValue(), 12));
    EXPECT_TRUE (pumpMessagesUntil ([&] { return box->getAlpha() > 0.9f; }));

    // Out of range: the parameter takes its end, the box says what it took.
    hosted.events.clear();
    // Passing false keeps setText from notifying the editor's listeners, so the parameter write
    // seen below comes from the return key alone.
    box->editor.setText ("25", false);
    box->textEditorReturnKeyPressed (box->editor);
    EXPECT_FLOAT_EQ (level.getValue(), 1.0f);
    EXPECT_EQ (box->editor.getText(), level.getText (1.0f, 12));
    EXPECT_EQ (hosted.events, juce::StringArray ({ "value 0 1" })) << "typed entry writes without a gesture";
    EXPECT_TRUE (box->isVisible()) << "the box stays open";

    // Escape closes it 250 ms later and changes nothing.
    box->editor.setText ("3", false);
    box->textEditorEscapeKeyPressed (box->editor);
    // 100 ms is well short of the 250 ms delay, so the box must still be open.
    pumpMessages (100);
    EXPECT_TRUE (box->isVisible());
    EXPECT_TRUE (pumpMessagesUntil ([&] { return ! box->isVisible(); }, 1000));
    EXPECT_FLOAT_EQ (level.getValue(), 1.0f);

    // The menu's "Edit Value" opens the same box again.
    knob.handleMenuResult (8);
    EXPECT_TRUE (box->isVisible());
    EXPECT_EQ (knob.valueEditor.get(), box);
}

TEST_F (ValueDisplaysTest, SpeechBubblePopupPointsAtTheKnobAndGoesWithItsTimer)
{
    auto& level = hosted.addFloat ("Level", 0.5f);
    knob.setup (&level, colourCodedStrip (frames, 94, 94), frames, 100, 100, juce::Slider::RotaryHorizontalVerticalDrag);
    knob.setBubbleMode (1, &window);
    knob.setImageScale (2);

    knob.mouseDown (mouseEvent (knob, { 5.0f, 5.0f }, juce::ModifierKeys (leftButton)));
    ASSERT_NE (knob.popupDisplay, nullptr);
    EXPECT_EQ (knob.popupDisplay->getText(), level.getText (0.5f, 4));
    EXPECT_FALSE (knob.popupDisplay->getBounds().intersects (knob.getBounds()));
    knob.mouseUp (mouseEvent (knob, { 5.0f, 5.0f }, juce::ModifierKeys (leftButton)));
    // Unlike the bubble, this popup is gone after its timer, not just hidden. The condition reads
    // the knob's member afresh each time, as a saved raw pointer would dangle.
    EXPECT_TRUE (pumpMessagesUntil ([&] { return knob.popupDisplay == nullptr; }, 1500));
}
} // namespace
} // namespace velk::test
