/*
 * Exercises a two-picture button in three roles: an action button that fires on the press and
 * flashes, a switch bound to a bool parameter, and a momentary switch that is on while held.
 * Events go straight to the button's mouse handlers. Results are read from the toggle state, from
 * the texts a listener collects and from the centre pixel of a rendering, whose plain colour tells
 * which picture is drawn. Part of a release is carried out later through timers or posted
 * messages, so tests pump the message loop before they look for its effect.
 */
#include "tests/widgets/WidgetTestSupport.h"
#include "widgets/KestrixButton.h"

#include <gtest/gtest.h>

namespace velk::test
{
namespace
{
using kestrix::KestrixButton;

// One flat colour makes a single pixel enough to identify the picture. The default 100 x 166
// becomes a 50 x 83 button at image scale 2.
juce::Image picture (juce::Colour colour, int w = 100, int h = 166)
{
    juce::Image image (juce::Image::ARGB, w, h, true);
    image.clear (image.getBounds(), colour);
    return image;
}

const juce::Colour offColour { 0xff204060 }, onColour { 0xffe0a020 };

// Stores the toggle state as it is during the callback, so a test sees both how many clicks came
// and whether the state had already flipped.
struct ClickCounter : public juce::Button::Listener
{
    void buttonClicked (juce::Button* b) override { clicks.add (b->getToggleState() ? "on" : "off"); }
    juce::StringArray clicks;
};

// Renders afresh on each call, so it can serve as the condition of a polling loop.
juce::Colour shown (KestrixButton& button)
{
    const auto image = render (button);
    return image.getPixelAt (image.getWidth() / 2, image.getHeight() / 2);
}

class ButtonTest : public WidgetTest
{
protected:
    void SetUp() override { panel.setBounds (0, 0, 400, 400); }

    // Called after setup() or setupAction(), which bring the pictures; scale 2 then halves their
    // size on screen.
    void place (KestrixButton& button)
    {
        panel.addAndMakeVisible (button);
        button.setImageScale (2);
    }

    void press (KestrixButton& button, int buttons = leftButton)
    {
        button.mouseDown (mouseEvent (button, { 5.0f, 5.0f }, juce::ModifierKeys (buttons)));
    }

    void release (KestrixButton& button, int buttons = leftButton)
    {
        button.mouseUp (mouseEvent (button, { 5.0f, 5.0f }, juce::ModifierKeys (buttons)));
    }

    // The buttons are locals of the tests, so they are destroyed before the parameters, the panel
    // and the listener they refer to.
    HostedParameters hosted;
    juce::Component panel;
    ClickCounter listener;
};

TEST_F (ButtonTest, ActionButtonFlashesFromPressUntil80msAfterReleaseAndClicksOnce)
{
    KestrixButton randomize;
    randomize.setupAction (picture (offColour, 54, 128), picture (onColour, 54, 128), 20, 30, &listener);
    place (randomize);
    EXPECT_EQ (randomize.getBounds(), juce::Rectangle<int> (20, 30, 27, 64));

    press (randomize);
    EXPECT_EQ (listener.clicks.size(), 1) << "fires at mouse-down";
    EXPECT_EQ (shown (randomize), onColour);
    // 150 ms is longer than the 80 ms flash, so a flash timed from the press would have ended by
    // now.
    pumpMessages (150);
    EXPECT_EQ (shown (randomize), onColour) << "still down while held";

    release (randomize);
    EXPECT_EQ (shown (randomize), onColour);
    // The 500 ms is a ceiling for the wait; the length of the flash itself is not measured.
    EXPECT_TRUE (pumpMessagesUntil ([&] { return shown (randomize) == offColour; }, 500));
    EXPECT_EQ (listener.clicks.size(), 1);
}

TEST_F (ButtonTest, BoundSwitchFlipsAtMouseDownAndFollowsItsParameter)
{
    auto& chorus = hosted.addBool ("Chorus I");
    KestrixButton button;
    button.setup (&chorus, picture (offColour), picture (onColour), 10, 10);
    button.addListeners (&listener, nullptr);
    place (button);
    EXPECT_TRUE (button.lockEnabled);
    EXPECT_EQ (button.getBounds(), juce::Rectangle<int> (10, 10, 50, 83));

    press (button);
    // The text is "on", so the state had flipped before the listener was called, and that was
    // still at mouse-down.
    EXPECT_EQ (listener.clicks, juce::StringArray ({ "on" }));
    EXPECT_EQ (shown (button), onColour);
    release (button);
    pumpMessages (120);
    EXPECT_EQ (shown (button), onColour) << "a switch keeps its state after the release";

    // The parameter now says off while the button is still on; the refresh has to bring them
    // together.
    chorus.setValueNotifyingHost (0.0f);
    button.updateFromParameter();
    EXPECT_EQ (shown (button), offColour);
    EXPECT_EQ (listener.clicks.size(), 1) << "the refresh does not notify";
}

TEST_F (ButtonTest, MomentarySwitchIsOnWhileHeldAndWritesItsParameterInGestures)
{
    auto& trigger = hosted.addBool ("LFO Trigger");
    // Held by pointer so that the test can destroy the button at a chosen moment, between a
    // release and its delivery.
    auto button = std::make_unique<KestrixButton>();
    button->setup (&trigger, picture (offColour, 132, 76), picture (onColour, 132, 76), 10, 10);
    button->setMomentary (true);
    button->addListeners (&listener, nullptr);
    place (*button);

    press (*button);
    EXPECT_EQ (trigger.getValue(), 1.0f);
    // The value is wrapped in a begin and an end, as a host needs to record it. The last number of
    // the middle line is the value written.
    EXPECT_EQ (hosted.events, juce::StringArray ({ "begin 0", "value 0 1", "end 0" }));
    EXPECT_TRUE (button->getToggleState());
    EXPECT_EQ (shown (*button), onColour) << "drawn on while held";
    pumpMessages (50);
    EXPECT_TRUE (button->getToggleState());

    hosted.events.clear();
    release (*button);
    // The release takes effect through the message loop, so the switch can still be on right after
    // mouseUp returns.
    EXPECT_TRUE (pumpMessagesUntil ([&] { return ! button->getToggleState(); }));
    EXPECT_EQ (trigger.getValue(), 0.0f);
    EXPECT_EQ (hosted.events, juce::StringArray ({ "begin 0", "value 0 0", "end 0" }));
    // The press added no entry of its own: one hold gives one click, reported at its end.
    EXPECT_EQ (listener.clicks, juce::StringArray ({ "off" }));

    // Held while the editor closes: the switch is let go, and the posted release finds nothing.
    hosted.events.clear();
    press (*button);
    // No messages are pumped between here and the reset, so the release is still waiting when the
    // button is destroyed, and the destructor has to write the 0.
    release (*button);
    button.reset();
    EXPECT_EQ (trigger.getValue(), 0.0f);
    pumpMessages (50);
    // Two gestures and no third: the late message adds nothing after the destructor's write.
    EXPECT_EQ (hosted.events, juce::StringArray ({ "begin 0", "value 0 1", "end 0", "begin 0", "value 0 0", "end 0" }));
}

TEST_F (ButtonTest, WheelSwitchesOnlySwitchesAndIgnoresSmallMoves)
{
    auto& chorus = hosted.addBool ("Chorus I");
    KestrixButton button;
    button.setup (&chorus, picture (offColour), picture (onColour), 10, 10);
    button.addListeners (&listener, nullptr);
    place (button);

    // The rows run in order on the same button, and "on" is the state expected after the move, so
    // each row starts from the result of the one before.
    const struct { float dy, dx; bool on; } moves[] = {
        { 0.005f, 0.0f, false }, // too small
        { 0.2f, 0.0f, true },
        { -0.2f, 0.0f, false },
        { 0.0f, -0.2f, true },   // horizontal to the left counts as up
        { 0.0f, 0.2f, false },
    };

    for (const auto& m : moves)
    {
        button.mouseWheelMove (mouseEvent (button, { 5.0f, 5.0f }, {}), wheel (m.dy, m.dx));
        EXPECT_EQ (button.getToggleState(), m.on) << m.dy << " " << m.dx;
    }

    // Five moves give four clicks, as the 0.005 move is below the threshold and stays silent.
    EXPECT_EQ (listener.clicks, juce::StringArray ({ "on", "off", "on", "off" }));

    // An action button neither fires nor stays drawn down.
    ClickCounter actionListener;
    KestrixButton deletePreset;
    deletePreset.setupAction (picture (offColour, 40, 40), picture (onColour, 40, 40), 100, 10, &actionListener);
    place (deletePreset);
    deletePreset.mouseWheelMove (mouseEvent (deletePreset, { 5.0f, 5.0f }, {}), wheel (0.5f));
    EXPECT_TRUE (actionListener.clicks.isEmpty());
    EXPECT_EQ (shown (deletePreset), offColour);
}

TEST_F (ButtonTest, LeftHandedMouseSwapsButtonsAndScaleIsOneTwoOrThree)
{
    auto& chorus = hosted.addBool ("Chorus I");
    KestrixButton button;
    button.setup (&chorus, picture (offColour), picture (onColour), 10, 10);
    button.addListeners (&listener, nullptr);
    button.setLeftHandedMouse (true);
    place (button);

    press (button, rightButton);
    release (button, rightButton);
    EXPECT_EQ (listener.clicks, juce::StringArray ({ "on" })) << "a right click acts as a left one";

    // With the buttons swapped, the physical left button takes the part of the right one, so the
    // click count stays at 1.
    press (button, leftButton);
    EXPECT_GT (button.popupMenu.getNumItems(), 0) << "a left click opens the menu";
    juce::PopupMenu::dismissAllActiveMenus();
    release (button, leftButton);
    EXPECT_EQ (listener.clicks.size(), 1);

    // A scale outside 1 to 3 falls back to 1, so the 100 pixel picture is shown at full width.
    button.setImageScale (5);
    EXPECT_EQ (button.imageScale, 1);
    EXPECT_EQ (button.getWidth(), 100);
}

TEST_F (ButtonTest, LockIconAndTheLockRuleOfButtonsWithoutTheFeature)
{
    auto& chorus = hosted.addBool ("Chorus I");
    KestrixButton bound;
    bound.setup (&chorus, picture (offColour), picture (onColour), 30, 40);
    place (bound);
    // The icon sits 2 pixels in from the button's corner in the panel's coordinates: 30 + 2 and 40
    // + 2.
    EXPECT_EQ (bound.lockIcon.getBounds(), juce::Rectangle<int> (32, 42, 13, 13));
    bound.setLocked (true);
    EXPECT_TRUE (bound.lockIcon.isVisible());
    bound.setLocked (false);
    EXPECT_FALSE (bound.lockIcon.isVisible());

    KestrixButton tab;
    tab.setupAction (picture (offColour, 67, 112), picture (onColour, 67, 112), 0, 0, nullptr);
    place (tab);
    // An unlock request on an action button does not clear the flag, and the icon stays hidden
    // although the flag is set.
    tab.setLocked (false);
    EXPECT_TRUE (tab.locked) << "the editor counts a button without the feature as locked";
    EXPECT_FALSE (tab.lockIcon.isVisible());
}
} // namespace
} // namespace velk::test
