/*
 * Covers a film-strip knob: a slider that draws one frame of a vertical or coded strip for its
 * value or for a choice index. Strips here carry a colour per frame, so a rendered pixel can be
 * turned back into a frame number. The tests bind the knob with setup(), give it a bubble mode and
 * a parent panel, set the image scale, then drive its mouse handlers directly and compare value,
 * frame and the log of slider callbacks. Values flow the other way through updateFromParameter(),
 * which must stay silent and must not disturb a drag.
 */
#include "tests/widgets/WidgetTestSupport.h"
#include "widgets/KestrixKnob.h"

#include <gtest/gtest.h>

namespace velk::test
{
namespace
{
using kestrix::KestrixKnob;

// 129 frames make 128 steps, so a value v from 0 to 1 belongs to frame v * 128; the middle, 0.5,
// falls exactly on frame 64.
constexpr int frames = 129;

// Logs callbacks in the order they arrive, so a test can check that a value change lies between a
// drag start and a drag end.
struct SliderGestures : public juce::Slider::Listener
{
    void sliderValueChanged (juce::Slider* s) override { log.add ("value " + juce::String (s->getValue(), 4)); }
    void sliderDragStarted (juce::Slider*) override { log.add ("start"); }
    void sliderDragEnded (juce::Slider*) override { log.add ("end"); }
    juce::StringArray log;
};

// The frame a knob shows, read from the middle of its picture.
int shownFrame (KestrixKnob& knob, int frameCount)
{
    // frameCount has to be the count the strip was made with, since the colour is decoded against
    // it.
    const auto image = render (knob);
    return frameOfColour (image.getPixelAt (image.getWidth() / 2, image.getHeight() / 2), frameCount);
}

class KnobTest : public WidgetTest
{
protected:
    HostedParameters hosted;
    // Parent for what a knob places outside itself, such as the typed entry and the lock icon.
    juce::Component panel;
};

TEST_F (KnobTest, DrawsTheFrameOfTheValueAndOfTheChoiceIndex)
{
    auto& level = hosted.addFloat ("Level", 0.0f);
    KestrixKnob knob;
    knob.setup (&level, colourCodedStrip (frames, 40, 40), frames, 0, 0, juce::Slider::RotaryHorizontalVerticalDrag);
    knob.setBubbleMode (2, &panel);
    knob.setImageScale (2);
    EXPECT_EQ (knob.getBounds(), juce::Rectangle<int> (0, 0, 20, 20)) << "a control is half its frame";

    // The fraction is cut off: 0.999 * 128 is 127.87 and shows 127, so the last frame is kept for
    // the full value. 63 / 128 is exact in binary and must not slip to 62.
    const struct { double value; int frame; } cases[] = {
        { 0.0, 0 }, { 0.5, 64 }, { 1.0, 128 }, { 63.0 / 128.0, 63 }, { 0.999, 127 },
    };

    for (const auto& c : cases)
    {
        // The frame is checked twice, as the knob computes it and as it is drawn.
        knob.setValue (c.value, juce::dontSendNotification);
        EXPECT_EQ (knob.getCurrentFrame(), c.frame) << c.value;
        EXPECT_EQ (shownFrame (knob, frames), c.frame) << c.value;
    }

    // A 3-position switch follows the choice index whatever the slider says.
    auto& order = hosted.addChoice ("Order", { "up", "down", "both" });
    KestrixKnob sw;
    sw.setup (&order, colourCodedStrip (3, 58, 160), 3, 0, 0, juce::Slider::LinearVertical);
    sw.setIndexParameter (&order);
    sw.setBubbleMode (4, &panel);
    sw.setImageScale (2);
    order.setValueNotifyingHost (1.0f);
    // By its value of 0 the slider would show frame 0; the parameter's index 2 has to win.
    sw.setValue (0.0, juce::dontSendNotification);
    EXPECT_EQ (shownFrame (sw, 3), 2);
    order.setValueNotifyingHost (0.5f);
    EXPECT_EQ (shownFrame (sw, 3), 1);
}

TEST_F (KnobTest, ChoiceKnobTakesOnlyTheChoicesLegalValues)
{
    // Four choices are the normalised values k / 3; a drag anywhere lands on one of them and the
    // refresh from the parameter then leaves the slider where it is.
    auto& wave = hosted.addChoice ("Wave", { "a", "b", "c", "d" });
    KestrixKnob knob;
    knob.setup (&wave, colourCodedStrip (4, 58, 160), 4, 0, 0, juce::Slider::LinearVertical);
    knob.setImageScale (2);

    juce::Array<int> seen;

    // Adding 0.05 twenty times collects rounding error, so the limit lies a little above 1 to keep
    // the last step in the loop.
    for (double v = 0.0; v <= 1.0001; v += 0.05)
    {
        knob.setValue (v, juce::dontSendNotification);
        // A legal value is k / 3, so three times the value must be a whole number, and that number
        // is also the frame.
        const double k = knob.getValue() * 3.0;
        EXPECT_NEAR (k, std::round (k), 1.0e-9) << v;
        seen.addIfNotAlreadyThere (juce::roundToInt (k));
        EXPECT_EQ (knob.getCurrentFrame(), juce::roundToInt (k)) << v;
    }

    // The order is part of the check: as v rises the choices turn up in ascending order, with none
    // left out.
    EXPECT_EQ (seen, juce::Array<int> ({ 0, 1, 2, 3 }));

    SliderGestures listener;
    knob.addListener (&listener);

    // The second refresh in each round finds the knob already in place and must leave it there. k
    // / 3 is written as a float while the slider holds a double, so the two can differ slightly.
    for (int k = 0; k < 4; ++k)
    {
        wave.setValueNotifyingHost ((float) k / 3.0f);
        knob.updateFromParameter();
        knob.updateFromParameter();
        EXPECT_EQ (wave.getIndex(), k);
        EXPECT_EQ (knob.getCurrentFrame(), k);
    }

    EXPECT_TRUE (listener.log.isEmpty()) << "the refresh never notifies: " << listener.log.joinIntoString (", ");
    // The listener was declared after the knob and is destroyed first, so it has to be taken off
    // by hand.
    knob.removeListener (&listener);
}

TEST_F (KnobTest, EmptyStripsAndRangesDrawNothingAndNeverDivideByZero)
{
    auto& wave = hosted.addChoice ("Wave", { "a", "b", "c", "d" });
    KestrixKnob knob;
    // The strip holds three frames but the count given is 0; the frame height then stays 0 instead
    // of coming from a division by the count.
    knob.setup (&wave, colourCodedStrip (3, 20, 20), 0, 0, 0, juce::Slider::LinearVertical);
    EXPECT_EQ (knob.frameHeight, 0);
    EXPECT_EQ (knob.getCurrentFrame(), 0);
    EXPECT_TRUE (render (knob).getPixelAt (0, 0).isTransparent());

    // A 4-choice parameter on a 3-frame strip: index 3 shows the last frame there is.
    knob.setImageStrip (colourCodedStrip (3, 20, 20), 3);
    knob.setIndexParameter (&wave);
    wave.setValueNotifyingHost (1.0f);
    EXPECT_EQ (knob.getCurrentFrame(), 2);

    KestrixKnob flat;
    flat.setup (nullptr, colourCodedStrip (5, 20, 20), 5, 0, 0, juce::Slider::RotaryHorizontalVerticalDrag);
    // Start and end are equal, so there is no span to place a value in; the result and the frame
    // are both 0.
    EXPECT_EQ (flat.setValueRange (0.5, 0.5, 0.0), 0.0);
    EXPECT_EQ (flat.getCurrentFrame(), 0);
    // With no parameter to format the value, the text is a fixed "na".
    EXPECT_EQ (flat.getTextFromValue (0.3), "na");
}

TEST_F (KnobTest, WheelStepsDiscreteParametersAndWrapsAtTheEnds)
{
    auto& wave = hosted.addChoice ("Wave", { "a", "b", "c", "d" });
    KestrixKnob knob;
    knob.setup (&wave, colourCodedStrip (4, 58, 160), 4, 0, 0, juce::Slider::LinearVertical);
    knob.setBubbleMode (2, &panel);

    // "from" and "to" are choice indices; dividing by 3 gives the slider value, so index 2 is set
    // as 0.6667.
    const struct { int from; float dy, dx; bool reversed; int to; } cases[] = {
        { 1, 0.2f, 0.0f, false, 2 },
        { 3, 0.2f, 0.0f, false, 0 }, // up at the top wraps to the bottom
        { 0, -0.2f, 0.0f, false, 3 }, // down at the bottom wraps to the top
        { 2, 0.0f, 0.3f, false, 1 }, // a purely horizontal move counts as down
        { 2, 0.0f, -0.3f, false, 1 },
        { 1, 0.2f, 0.0f, true, 0 },   // a reversed wheel turns the other way
    };

    SliderGestures listener;
    knob.addListener (&listener);

    for (const auto& c : cases)
    {
        knob.setValue (c.from / 3.0, juce::dontSendNotification);
        // The log is shared by the rows and has to start empty for the count of three below.
        listener.log.clear();
        knob.mouseWheelMove (mouseEvent (knob, { 5.0f, 5.0f }, {}), wheel (c.dy, c.dx, c.reversed));
        EXPECT_NEAR (knob.getValue() * 3.0, c.to, 1.0e-9) << c.from << " " << c.dy << " " << c.dx;
        EXPECT_EQ (listener.log.size(), 3) << "the editor hears each step at once, inside one drag";
        EXPECT_EQ (listener.log[0], "start");
        EXPECT_EQ (listener.log[2], "end");
    }

    knob.removeListener (&listener);
}

TEST_F (KnobTest, ModifierClicksResetOrOpenTypedEntryInOneGesture)
{
    auto& level = hosted.addFloat ("Level", 0.25f);
    // Makes 0.25 the default before the value moves to 0.8, so a reset is visible as a change.
    level.makeCurrentValueDefault();
    level.setValueNotifyingHost (0.8f);

    KestrixKnob knob;
    panel.setBounds (0, 0, 300, 300);
    panel.addAndMakeVisible (knob);
    knob.setup (&level, colourCodedStrip (frames, 94, 94), frames, 50, 50, juce::Slider::RotaryHorizontalVerticalDrag);
    knob.setBubbleMode (2, &panel);
    knob.setImageScale (2);

    SliderGestures listener;
    knob.addListener (&listener);

    // Alt-click, even with the right button: back to the default in one drag gesture, no menu.
    knob.mouseDown (mouseEvent (knob, { 10.0f, 10.0f }, juce::ModifierKeys (rightButton | juce::ModifierKeys::altModifier)));
    knob.mouseUp (mouseEvent (knob, { 10.0f, 10.0f }, juce::ModifierKeys (rightButton | juce::ModifierKeys::altModifier)));
    EXPECT_NEAR (knob.getValue(), 0.25, 1.0e-6);
    // The value callback comes between start and end, which lets the editor write the reset to the
    // host as one gesture.
    EXPECT_EQ (listener.log, juce::StringArray ({ "start", "value 0.2500", "end" }));
    EXPECT_EQ (knob.popupMenu.getNumItems(), 0) << "no menu was built";

    // Shift-click on a bubble knob opens typed entry; the knob does not move.
    listener.log.clear();
    knob.setValue (0.6, juce::dontSendNotification);
    knob.mouseDown (mouseEvent (knob, { 10.0f, 30.0f }, juce::ModifierKeys (leftButton | juce::ModifierKeys::shiftModifier)));
    // A drag of 30 pixels upwards would move the knob if it reached the slider; with Shift held
    // the value has to stay at 0.6.
    knob.mouseDrag (mouseEvent (knob, { 10.0f, 0.0f }, juce::ModifierKeys (leftButton | juce::ModifierKeys::shiftModifier), 1, { 10.0f, 30.0f }));
    knob.mouseUp (mouseEvent (knob, { 10.0f, 0.0f }, juce::ModifierKeys (leftButton | juce::ModifierKeys::shiftModifier)));
    // Fatal on failure, because the next line dereferences the pointer.
    ASSERT_NE (knob.valueEditor, nullptr);
    // The entry field is a child of the panel handed to setBubbleMode(), not of the knob.
    EXPECT_EQ (knob.valueEditor->getParentComponent(), &panel);
    EXPECT_DOUBLE_EQ (knob.getValue(), 0.6);
    EXPECT_TRUE (listener.log.isEmpty()) << listener.log.joinIntoString (", ");
    knob.removeListener (&listener);

    // A switch in mode 4 offers no typed entry: Shift-click reaches the slider.
    auto& order = hosted.addChoice ("Order", { "a", "b", "c" });
    KestrixKnob sw;
    panel.addAndMakeVisible (sw);
    sw.setup (&order, colourCodedStrip (3, 58, 160), 3, 150, 50, juce::Slider::LinearVertical);
    sw.setIndexParameter (&order);
    sw.setBubbleMode (4, &panel);
    sw.setImageScale (2);
    EXPECT_TRUE (sw.lockEnabled);
    EXPECT_FALSE (sw.editable);

    SliderGestures switchListener;
    sw.addListener (&switchListener);
    // Only a press and a release, with no drag between them: the "start" in the log comes from the
    // slider's own mouse-down.
    sw.mouseDown (mouseEvent (sw, { 10.0f, 40.0f }, juce::ModifierKeys (leftButton | juce::ModifierKeys::shiftModifier)));
    sw.mouseUp (mouseEvent (sw, { 10.0f, 40.0f }, juce::ModifierKeys (leftButton | juce::ModifierKeys::shiftModifier)));
    EXPECT_EQ (sw.valueEditor, nullptr);
    EXPECT_TRUE (switchListener.log.contains ("start"));
    sw.removeListener (&switchListener);
}

TEST_F (KnobTest, RefreshLeavesADraggedKnobAloneAndDragDistanceSurvivesARebuild)
{
    auto& level = hosted.addFloat ("Level", 0.0f);
    KestrixKnob slider;
    panel.setBounds (0, 0, 300, 300);
    panel.addAndMakeVisible (slider);

    // The vertical slider strip: frames of 104 x 240, 52 x 120 on screen; a full drag is 120 px.
    const auto strip = colourCodedStrip (frames, 104, 240);

    // The second round calls setup() again on the same slider, as a rebuild of the editor would.
    // The drag distance has to come out at 120 again and not be scaled a second time.
    for (int build = 0; build < 2; ++build)
    {
        slider.setup (&level, strip, frames, 10, 10, juce::Slider::LinearVertical);
        slider.setBubbleMode (2, &panel);
        slider.setImageScale (2);
        EXPECT_EQ (slider.getMouseDragSensitivity(), 120) << "build " << build;

        slider.setValue (0.0, juce::dontSendNotification);
        slider.mouseDown (mouseEvent (slider, { 20.0f, 100.0f }, juce::ModifierKeys (leftButton)));
        // From y = 100 up to y = 40 is 60 pixels, half of the 120 pixel travel, so the value goes
        // from 0 to 0.5.
        slider.mouseDrag (mouseEvent (slider, { 20.0f, 40.0f }, juce::ModifierKeys (leftButton), 1, { 20.0f, 100.0f }));
        EXPECT_NEAR (slider.getValue(), 0.5, 1.0e-6) << "build " << build;

        // Stands for the host moving the parameter while the mouse button is still down.
        level.setValueNotifyingHost (0.9f);
        slider.updateFromParameter();
        EXPECT_NEAR (slider.getValue(), 0.5, 1.0e-6) << "no refresh while dragging";

        slider.mouseUp (mouseEvent (slider, { 20.0f, 40.0f }, juce::ModifierKeys (leftButton)));
        // After the mouse-up the same refresh is let through and the slider takes over 0.9.
        slider.updateFromParameter();
        EXPECT_NEAR (slider.getValue(), 0.9, 1.0e-6);
        level.setValueNotifyingHost (0.0f);
    }
}

TEST_F (KnobTest, LockIconFollowsTheLockOnlyWhereTheFeatureIsOn)
{
    auto& level = hosted.addFloat ("Level");
    panel.setBounds (0, 0, 300, 300);

    KestrixKnob bound;
    panel.addAndMakeVisible (bound);
    bound.setup (&level, colourCodedStrip (frames, 94, 94), frames, 40, 60, juce::Slider::RotaryHorizontalVerticalDrag);
    bound.setImageScale (2);
    // The icon is a sibling of the knob inside the panel, so hiding the knob does not hide it by
    // itself; the knob has to pass its visibility on.
    EXPECT_EQ (bound.lockIcon.getParentComponent(), &panel);
    EXPECT_EQ (bound.lockIcon.getBounds(), juce::Rectangle<int> (42, 62, 13, 13));
    bound.setLocked (true);
    EXPECT_TRUE (bound.locked);
    EXPECT_TRUE (bound.lockIcon.isVisible());
    bound.setVisible (false);
    EXPECT_FALSE (bound.lockIcon.isVisible());
    bound.setVisible (true);
    EXPECT_TRUE (bound.lockIcon.isVisible());

    KestrixKnob wheelKnob; // bound to nothing: no lock feature
    wheelKnob.setup (nullptr, colourCodedStrip (frames, 246, 62), frames, 0, 0, juce::Slider::LinearHorizontal);
    wheelKnob.setImageScale (2);
    // Without a parameter the lock request is ignored and the flag stays false, unlike an action
    // button, which counts as locked.
    wheelKnob.setLocked (true);
    EXPECT_FALSE (wheelKnob.locked);
    EXPECT_FALSE (wheelKnob.lockIcon.isVisible());
    EXPECT_FALSE (wheelKnob.editable);
}

TEST_F (KnobTest, NameLabelModeShowsTheNameThenTheValueAndDoubleClickOnItEdits)
{
    auto& level = hosted.addFloat ("Level", 0.5f);
    KestrixKnob knob;
    panel.setBounds (0, 0, 300, 300);
    panel.addAndMakeVisible (knob);
    // Here the mode is chosen before setup(), the other order from the tests above, and the name
    // label still has to appear.
    knob.setBubbleMode (0, &panel);
    knob.setup (&level, colourCodedStrip (frames, 94, 94), frames, 10, 10, juce::Slider::RotaryHorizontalVerticalDrag);
    knob.setImageScale (2);

    EXPECT_TRUE (knob.nameLabel.isVisible());
    EXPECT_EQ (knob.nameLabel.getText(), "Level");
    // The scaled part is (10 + 94) / 2 = 52; 16 unscaled pixels are added below the division,
    // which gives 68.
    EXPECT_EQ (knob.getHeight(), (10 + 94) / 2 + 16);

    // A double-click on the label edits it and leaves the value alone.
    knob.mouseDoubleClick (mouseEvent (knob.nameLabel, { 5.0f, 5.0f }, juce::ModifierKeys (leftButton), 2));
    EXPECT_NEAR (knob.getValue(), 0.5, 1.0e-6);

    // Once the value moves, the label shows the value text.
    knob.mouseDown (mouseEvent (knob, { 20.0f, 20.0f }, juce::ModifierKeys (leftButton)));
    knob.mouseDrag (mouseEvent (knob, { 20.0f, 0.0f }, juce::ModifierKeys (leftButton), 1, { 20.0f, 20.0f }));
    knob.mouseUp (mouseEvent (knob, { 20.0f, 0.0f }, juce::ModifierKeys (leftButton)));
    EXPECT_GT (knob.getValue(), 0.5);
    // The knob asks the parameter for its text with a limit of 4 characters, so the label matches
    // only if the same limit is used here.
    EXPECT_EQ (knob.nameLabel.getText(), level.getText ((float) knob.getValue(), 4));
}
} // namespace
} // namespace velk::test
