/*
 * Checks how a combo box bound to a choice parameter keeps its selection and the parameter's value
 * in step. The fixture puts a six-item box on a desktop window; the tests pass clicks and wheel
 * moves straight to its handlers, change the parameter behind its back and call
 * updateFromParameter by hand. A click or a wheel step starts a hold-off during which such a
 * refresh leaves the selection alone, so the tests pump the message loop until isHoldingOff() is
 * false before they expect the parameter's value to win.
 */
#include "tests/widgets/WidgetTestSupport.h"
#include "widgets/KestrixBox.h"

#include <gtest/gtest.h>

namespace velk::test
{
namespace
{
using kestrix::KestrixBox;

// The editor's listener: writes the parameter from the box's selection, then refreshes it.
struct WritingListener : public juce::ComboBox::Listener
{
    // Registration lasts as long as this object, so the box has to outlive it.
    explicit WritingListener (KestrixBox& b) : box (b) { box.addListener (this); }
    ~WritingListener() override { box.removeListener (this); }

    void comboBoxChanged (juce::ComboBox*) override
    {
        written.add (box.getSelectedNormalisedValue());
        // The write comes before the refresh; the other way round the refresh would read the
        // parameter's old value.
        box.getParameter()->setValueNotifyingHost (box.getSelectedNormalisedValue());
        box.updateFromParameter();
    }

    KestrixBox& box;
    juce::Array<float> written;
};

class BoxTest : public WidgetTest
{
protected:
    void SetUp() override
    {
        window.setBounds (200, 200, 300, 200);
        window.addToDesktop (0);
        window.setVisible (true);
        window.addAndMakeVisible (box);

        // Item ids start at 1, because a juce::ComboBox reports id 0 when nothing is selected.
        for (int i = 0; i < 6; ++i)
            box.addItem (juce::String (i + 1), i + 1);

        box.setup (&unison, 20, 20, 55);
    }

    void TearDown() override { window.removeFromDesktop(); }

    void wheelNotch (float dy)
    {
        box.mouseWheelMove (mouseEvent (box, { 5.0f, 5.0f }, {}), wheel (dy));
    }

    // Declared first, since the reference below is initialised by a call on it. Destruction runs
    // in reverse, so the box goes before the window and the parameters.
    HostedParameters hosted;
    KestrixParameterChoice& unison = hosted.addChoice ("Unison Amount", { "1", "2", "3", "4", "5", "6" });
    juce::Component window;
    KestrixBox box;
};

TEST_F (BoxTest, ChoiceIndexIsItemIdPlusOne)
{
    // setup() is given a position and a width of 55; the height of 22 is the box's own.
    EXPECT_EQ (box.getBounds(), juce::Rectangle<int> (20, 20, 55, 22));
    EXPECT_EQ (box.getSelectedId(), 1);
    // Index 2 of 0 to 5 is 2 / 5 = 0.4 normalised and has item id 3.
    unison.setValueNotifyingHost (unison.getNormalisableRange().convertTo0to1 (2.0f));
    box.updateFromParameter();
    EXPECT_EQ (box.getSelectedId(), 3);
    EXPECT_FLOAT_EQ (box.getSelectedNormalisedValue(), 0.4f);

    // Without setup() there is no parameter: the value reads 0 and a refresh selects nothing.
    KestrixBox unbound;
    EXPECT_EQ (unbound.getSelectedNormalisedValue(), 0.0f);
    unbound.updateFromParameter();
    EXPECT_EQ (unbound.getSelectedId(), 0);
}

TEST_F (BoxTest, ClickHoldsOffTheRefreshUntilShortlyAfterTheListCloses)
{
    // (Without a window manager the framework closes the list at once; the hold-off still spans
    // the click and the settle time after the list.)
    const auto clickTime = juce::Time::getMillisecondCounter();
    box.mouseDown (mouseEvent (box, { 5.0f, 5.0f }, juce::ModifierKeys (leftButton)));
    unison.setValueNotifyingHost (1.0f); // automation right after the click
    box.updateFromParameter();
    EXPECT_EQ (box.getSelectedId(), 1);
    EXPECT_TRUE (box.isHoldingOff());

    box.hidePopup();
    EXPECT_TRUE (pumpMessagesUntil ([&] { return ! box.isHoldingOff(); }, 600));
    // The two timers add up to 150 ms; the bound of 140 leaves room for coarse timing.
    EXPECT_GE (juce::Time::getMillisecondCounter() - clickTime, 140u) << "timer 1 (100 ms) then timer 2 (50 ms)";
    box.updateFromParameter();
    EXPECT_EQ (box.getSelectedId(), 6);
}

TEST_F (BoxTest, WheelAccumulatesStopsAtTheEndsAndIsNotUndoneByTheRefresh)
{
    WritingListener listener (box);
    unison.setValueNotifyingHost (unison.getNormalisableRange().convertTo0to1 (2.0f));
    box.updateFromParameter();

    // Three notches of 0.1: 0.5, 1.0, 1.5 accumulated; one step up the list, to the item before.
    wheelNotch (0.1f);
    wheelNotch (0.1f);
    EXPECT_EQ (box.getSelectedId(), 3);
    wheelNotch (0.1f);
    EXPECT_EQ (box.getSelectedId(), 2);

    // The editor's refresh comes before the listener has heard of the step.
    box.updateFromParameter();
    // The parameter still holds index 2 here, so a refresh without the hold-off would bring back
    // id 3.
    EXPECT_EQ (box.getSelectedId(), 2);
    ASSERT_TRUE (pumpMessagesUntil ([&] { return ! listener.written.isEmpty(); }));
    // Id 2 is index 1, and 1 / 5 = 0.2. A single entry shows that three notches made one
    // notification.
    EXPECT_EQ (listener.written, juce::Array<float> ({ 0.2f }));
    EXPECT_EQ (unison.getIndex(), 1);
    EXPECT_TRUE (pumpMessagesUntil ([&] { return ! box.isHoldingOff(); }, 400));
    box.updateFromParameter();
    EXPECT_EQ (box.getSelectedId(), 2);

    // Down from the last item stays on it.
    unison.setValueNotifyingHost (1.0f);
    box.updateFromParameter();
    // At 0.5 per 0.1 this move adds -2.5, well past a step, so id 6 means a stop and no wrap to id
    // 1.
    wheelNotch (-0.5f);
    EXPECT_EQ (box.getSelectedId(), 6);
}

TEST_F (BoxTest, RightClickOpensTheControlMenuNeverTheList)
{
    box.mouseDown (mouseEvent (box, { 5.0f, 5.0f }, juce::ModifierKeys (rightButton)));
    pumpMessages (50);
    EXPECT_FALSE (box.isPopupActive());
    EXPECT_GT (box.popupMenu.getNumItems(), 0);
    // The menu is closed and its messages are run before the fixture destroys the box.
    juce::PopupMenu::dismissAllActiveMenus();
    pumpMessages (20);
}

TEST_F (BoxTest, PicturesReplaceTheTextAndFollowTheSelection)
{
    KestrixBox waveBox;
    window.addAndMakeVisible (waveBox);
    auto& wave = hosted.addChoice ("LFO Wave", { "sine", "triangle", "square" });
    const juce::Colour colours[] = { juce::Colours::red, juce::Colours::green, juce::Colours::blue };

    for (int i = 0; i < 3; ++i)
    {
        juce::Image image (juce::Image::ARGB, 76, 22, true);
        image.clear (image.getBounds(), colours[i]);
        waveBox.addItemWithImage ("w" + juce::String (i), i + 1, image);
    }

    // The id is valid but the text is empty, so the call must leave the count at 3.
    waveBox.addItemWithImage ("", 9, {});
    EXPECT_EQ (waveBox.getNumItems(), 3) << "an item needs a text and an id";

    waveBox.setup (&wave, 0, 0, 76);
    EXPECT_TRUE (waveBox.pictureMode);
    // Full scale is index 2, item id 3, whose picture is blue.
    wave.setValueNotifyingHost (1.0f);
    waveBox.updateFromParameter();
    EXPECT_EQ (render (waveBox).getPixelAt (38, 11), colours[2]);
}
} // namespace
} // namespace velk::test
