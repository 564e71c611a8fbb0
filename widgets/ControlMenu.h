#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

// The right-click menu that the knob, the button and the box share: the "Parameter Lock" and
// "MIDI Learn" submenus, their item ids, the padlock icons, what a chosen item does to the
// control's flags and the action message it sends to the main window.
//
// Threads: message thread only.
namespace kestrix
{
// The action messages a control sends to the main window (they carry no sender; the window finds
// it by the flags below).
namespace ActionMessages
{
    inline constexpr const char* lockParameterUpdate = "LockParameterUpdate";
    inline constexpr const char* lockParameterAll = "LockParameterAll";
    inline constexpr const char* unlockParameterAll = "unLockParameterAll";
    inline constexpr const char* midiLearning = "midiLearning";
    inline constexpr const char* midiLearnCancel = "midiLearnCancel";
    inline constexpr const char* removeMidiLearned = "removeMidiLearned";
} // namespace ActionMessages

// learnState values.
enum LearnState
{
    learnIdle = 0,
    learnLearning = 1,
    learnLearned = 2
};

/** The lock and MIDI-learn flags of one parameter control. The main window reads and writes them
    directly (its refresh mirrors the MIDI-learn map into learnedCc and learnState, its lock
    messages set locked). */
struct ControlFlags
{
    bool lockEnabled = false;
    bool locked = false;
    bool midiLearnEnabled = false;
    int learnState = learnIdle;
    bool removeRequested = false;
    int learnedCc = -1;
};

enum class ControlKind
{
    knob,
    button,
    box
};

/** What a chosen menu item asks of the control. */
struct MenuAction
{
    enum Kind
    {
        none,
        lock,
        unlock,
        lockAll,
        unlockAll,
        startLearning,
        stopLearning,
        removeLearned,
        editValue
    };

    Kind kind = none;
    juce::String message; // empty: nothing is sent
};

/** Fills `menu` (cleared first) with the layout of `kind` for the given flags; `editable` only
    matters for the knob. `iconColour` replaces the black of the padlock drawings. */
void buildControlMenu (juce::PopupMenu& menu, ControlKind kind, const ControlFlags& flags,
                       bool editable, juce::Colour iconColour);

/** The action of a menu result id for a control of `kind`; unknown ids give `none`. */
MenuAction controlMenuAction (ControlKind kind, int itemId);

/** Applies the flag changes of `action` that every control shares (learning, removal) and sends
    its message through `broadcaster`. Lock and unlock go through the control's own setLocked, and
    "Edit Value" through the knob, before this is called. `control` is the component carrying
    `flags`: starting to learn here stops any other control of the same window that is still
    learning, so only one parameter ever waits for a controller. */
void applyMenuAction (const MenuAction& action, ControlFlags& flags, juce::Component& control,
                      juce::ActionBroadcaster& broadcaster);

/** The whole handling of a menu result by `control` (a knob, button or box with setLocked and
    the action broadcaster): lock or unlock through setLocked, "Edit Value" through
    `openValueEditor`, then the shared flag changes and the message. */
template <typename Control>
void handleControlMenuResult (Control& control, ControlKind kind, int itemId,
                              const std::function<void()>& openValueEditor = {})
{
    const auto action = controlMenuAction (kind, itemId);

    if (action.kind == MenuAction::lock)
        control.setLocked (true);
    else if (action.kind == MenuAction::unlock)
        control.setLocked (false);
    else if (action.kind == MenuAction::editValue && openValueEditor)
        openValueEditor();

    applyMenuAction (action, control, control, control);
}

/** Shows `menu` asynchronously at the mouse position over `target`; a chosen item reaches
    `onResult` only while `owner` still exists. */
void showControlMenu (juce::PopupMenu& menu, juce::Component& owner, juce::Component& target,
                      int standardItemHeight, std::function<void (int)> onResult);

/** The text colour of labels under `control`'s look-and-feel: the colour of the padlock icons. */
juce::Colour menuIconColour (juce::Component& control);

/** Forgets `control` as the learning one (its destructor, or its learn state left 1). */
void forgetLearningControl (const juce::Component& control);

/** The 13 x 13 lock icon's set-up that the knob and the button share: the padlock picture, added
    hidden beside the control in its parent at (x + 2, y + 2), or inside it at (2, 2) when it has
    no parent, never taking clicks. */
void placeLockIcon (juce::ImageComponent& icon, const juce::Image& picture, juce::Component& control);

/** Modifier keys of a click with the left-handed swap applied: a held right button counts as the
    left one, any other state as the right one. */
juce::ModifierKeys swapMouseButtons (juce::ModifierKeys mods);

/** `e` with other modifier keys, for handing a swapped click on to the framework's control. */
juce::MouseEvent withModifiers (const juce::MouseEvent& e, juce::ModifierKeys mods);
} // namespace kestrix
