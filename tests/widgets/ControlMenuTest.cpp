/*
 * Checks the context menu that knobs, buttons and boxes share: how it is laid out, what each
 * chosen id does to a control's flags, and which message goes out. Layouts are compared as text
 * for combinations of flags. Choices are made by calling handleMenuResult() directly, so no menu
 * is shown. Action messages are delivered by the message loop, so each choice is followed by
 * pumping before the recorder is read. The last test places controls in two windows to show how
 * far one learn request reaches.
 */
#include "tests/widgets/WidgetTestSupport.h"
#include "widgets/KestrixBox.h"
#include "widgets/KestrixButton.h"
#include "widgets/KestrixKnob.h"

#include <gtest/gtest.h>

namespace velk::test
{
namespace
{
using ControlMenu = WidgetTest;

using namespace kestrix;

// A menu written out: "id text" items ("~" disabled, "@" with icon), "-" separators,
// "Name[...]" submenus.
juce::String describe (const juce::PopupMenu& menu)
{
    return describeMenu (menu, [] (const juce::PopupMenu::Item& item)
                         {
                             return juce::String (item.itemID) + " " + item.text + (item.isEnabled ? "" : "~")
                                    + (item.image != nullptr ? "@" : "");
                         });
}

struct LayoutCase
{
    ControlKind kind;
    bool editable, learn, lock, locked;
    // State 0 offers to learn, 1 is waiting for a controller and 2 has one assigned. The
    // controller number is -1 while there is none, because 0 is a valid number.
    int learnState, cc;
    const char* expected;
};

TEST_F (ControlMenu, LayoutByControlKindFlagsAndLearnState)
{
    // Knob and button use ids 1 to 4 for locking and 5 to 7 for learning, with 8 for the knob's
    // value entry. The box uses the same order four higher: 5 to 8, then 9 to 11. On a button or
    // box, the lock items stand flat when learning is off and move into a submenu when it is on.
    const LayoutCase cases[] = {
        { ControlKind::knob, true, true, true, false, 0, -1,
          "8 Edit Value|-|MIDI Learn[5 Learn...]|-|Parameter Lock[1 Lock@|-|3 Lock All|4 Unlock All]" },
        { ControlKind::knob, true, false, false, false, 0, -1, "8 Edit Value" },
        { ControlKind::knob, false, true, false, false, 1, -1, "MIDI Learn[5 Learning...~|6 Stop Learning]|-" },
        { ControlKind::knob, false, true, true, true, 2, 0,
          "MIDI Learn[7 Remove CC(0)]|-|Parameter Lock[2 Unlock@|-|3 Lock All|4 Unlock All]" },
        { ControlKind::knob, false, false, false, false, 0, -1, "" },
        { ControlKind::button, false, false, true, false, 0, -1, "1 Lock@|-|3 Lock All|4 Unlock All" },
        { ControlKind::button, false, true, true, false, 0, -1,
          "Parameter Lock[1 Lock@|-|3 Lock All|4 Unlock All]|-|MIDI Learn[5 Learn...]|-" },
        { ControlKind::button, false, true, false, false, 2, 74, "MIDI Learn[7 Remove CC(74)]|-" },
        { ControlKind::box, false, true, true, false, 0, -1,
          "Parameter Lock[5 Lock@|-|7 Lock All|8 Unlock All]|-|MIDI Learn[9 Learn...]|-" },
        { ControlKind::box, false, false, true, true, 0, -1, "6 Unlock@|-|7 Lock All|8 Unlock All" },
        { ControlKind::box, false, true, true, false, 1, -1,
          "Parameter Lock[5 Lock@|-|7 Lock All|8 Unlock All]|-|MIDI Learn[9 Learning...~|10 Stop Learning]|-" },
        { ControlKind::box, false, true, false, false, 2, 12, "MIDI Learn[11 Remove CC(12)]|-" },
    };

    for (const auto& c : cases)
    {
        ControlFlags flags;
        flags.midiLearnEnabled = c.learn;
        flags.lockEnabled = c.lock;
        flags.locked = c.locked;
        flags.learnState = c.learnState;
        flags.learnedCc = c.cc;

        juce::PopupMenu menu;
        // The menu object is reused between showings, so building must empty it first; if it did
        // not, this item would turn up in the description.
        menu.addItem (99, "left over from the last showing");
        buildControlMenu (menu, c.kind, flags, c.editable, juce::Colours::red);
        EXPECT_EQ (describe (menu), juce::String (c.expected)) << (int) c.kind << " " << c.expected;
    }
}

TEST_F (ControlMenu, ResultsSetFlagsAndSendTheirMessages)
{
    // Declared before the controls, so the parameters outlive the widgets attached to them.
    HostedParameters hosted;
    auto& level = hosted.addFloat ("Level");
    auto& chorus = hosted.addBool ("Chorus I");
    auto& wave = hosted.addChoice ("Wave", { "a", "b" });

    KestrixKnob knob;
    knob.setup (&level, colourCodedStrip (129, 20, 20), 129, 0, 0, juce::Slider::RotaryHorizontalVerticalDrag);
    KestrixButton button;
    button.setup (&chorus, {}, {}, 0, 0);
    KestrixBox box;
    box.addItem ("a", 1);
    box.setup (&wave, 0, 0, 40);

    struct Control
    {
        ControlFlags& flags;
        std::function<void (int)> choose;
        juce::ActionBroadcaster& broadcaster;
        int offset; // the box numbers its items from 5
    };

    // Flags and broadcaster in each row are the same widget seen through two of its types, which
    // lets one loop drive three different classes.
    Control controls[] = {
        { knob, [&] (int id) { knob.handleMenuResult (id); }, knob, 0 },
        { button, [&] (int id) { button.handleMenuResult (id); }, button, 0 },
        { box, [&] (int id) { box.handleMenuResult (id); }, box, 4 },
    };

    // Ids are in the knob's numbering. Locking or unlocking everything only sends a message and
    // leaves the control's own flag alone; 42 belongs to no item and must change nothing.
    const struct { int id; bool locked; int learnState; bool removeRequested; const char* message; } results[] = {
        { 1, true, 0, false, "LockParameterUpdate" },
        { 2, false, 0, false, "LockParameterUpdate" },
        { 3, false, 0, false, "LockParameterAll" },
        { 4, false, 0, false, "unLockParameterAll" },
        { 5, false, 1, false, "midiLearning" },
        { 6, false, 0, false, "midiLearnCancel" },
        { 7, false, 0, true, "removeMidiLearned" },
        { 42, false, 0, false, "" },
    };

    for (auto& control : controls)
    {
        ActionRecorder recorder;
        control.broadcaster.addActionListener (&recorder);

        for (const auto& r : results)
        {
            control.flags.removeRequested = false;
            // Each row starts from a state its choice has to change: cancel and remove begin at 2
            // and must end at 0, and unlock begins locked. Starting from the expected result would
            // prove nothing.
            control.flags.learnState = r.id == 6 || r.id == 7 ? 2 : 0;
            control.flags.locked = r.id == 2;
            recorder.messages.clear();

            // For the box, lock is 1 + 4 = 5 and remove is 7 + 4 = 11. The unknown id is sent
            // without the offset, as it is unused there too.
            control.choose (r.id == 42 ? r.id : r.id + control.offset);
            // Delivers the message now; otherwise it would arrive during the next row and be
            // counted there.
            pumpMessages (20);
            EXPECT_EQ (control.flags.locked, r.locked) << r.id;
            EXPECT_EQ (control.flags.learnState, r.learnState) << r.id;
            EXPECT_EQ (control.flags.removeRequested, r.removeRequested) << r.id;
            EXPECT_EQ (recorder.messages.joinIntoString (","), juce::String (r.message)) << r.id;
        }

        // The recorder ends with this pass of the loop, so it has to be unregistered before it is
        // destroyed.
        control.broadcaster.removeActionListener (&recorder);
    }

    // The box has no "Edit Value": its id 8 is "Unlock All", and its ids below 5 do nothing.
    ActionRecorder recorder;
    box.addActionListener (&recorder);
    box.handleMenuResult (1);
    box.handleMenuResult (8);
    pumpMessages (20);
    // A single message shows that id 1 sent nothing, while 8 was taken as 4 + 4, unlock all.
    EXPECT_EQ (recorder.messages, juce::StringArray ({ "unLockParameterAll" }));
    box.removeActionListener (&recorder);
}

TEST_F (ControlMenu, OnlyOneControlOfAWindowLearnsAtATime)
{
    HostedParameters hosted;
    auto& cutoff = hosted.addFloat ("VCF Frequency");
    auto& chorus = hosted.addBool ("Chorus I");

    // The two parents stand for two open editors. They are declared before their children, so the
    // children are destroyed first and leave their parent while it still exists.
    juce::Component window, otherWindow;
    KestrixKnob knob, otherEditorsKnob;
    KestrixButton button;
    window.addAndMakeVisible (knob);
    window.addAndMakeVisible (button);
    otherWindow.addAndMakeVisible (otherEditorsKnob);
    knob.setup (&cutoff, {}, 0, 0, 0, juce::Slider::LinearVertical);
    // Bound to the same parameter as the first knob, so what keeps the two apart is the window and
    // not the parameter.
    otherEditorsKnob.setup (&cutoff, {}, 0, 0, 0, juce::Slider::LinearVertical);
    button.setup (&chorus, {}, {}, 0, 0);

    knob.handleMenuResult (5);
    otherEditorsKnob.handleMenuResult (5);
    EXPECT_EQ (knob.learnState, 1);
    // Asking from the button ends the knob's turn in the same window, going from 1 to 0, but does
    // not reach the other window.
    button.handleMenuResult (5);
    EXPECT_EQ (button.learnState, 1);
    EXPECT_EQ (knob.learnState, 0) << "the window's scan must find the control that asked last";
    EXPECT_EQ (otherEditorsKnob.learnState, 1) << "another editor's control learns for its own processor";

    // A control that stopped learning is not touched again.
    button.handleMenuResult (6);
    // The button is already back at 0, so this request finds no other learner in the window and
    // the knob simply takes over.
    knob.handleMenuResult (5);
    EXPECT_EQ (button.learnState, 0);
    EXPECT_EQ (knob.learnState, 1);
    // Lets the messages queued by the choices above be delivered while the controls still exist.
    pumpMessages (20);
}
} // namespace
} // namespace velk::test
