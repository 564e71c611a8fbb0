/*
 * Builds the right-click menu of a control, turns the chosen item id back into an action and
 * applies that action. A control fills its menu with buildControlMenu and opens it with
 * showControlMenu; when the asynchronous result arrives, controlMenuAction translates the id and
 * applyMenuAction changes the flags and sends the message. Building and translating must be given
 * the same ControlKind, because the same id means different items for different kinds. One static
 * list, shared by all windows, remembers the controls that started learning, so that a new learner
 * can stop the previous one in its own window; forgetLearningControl takes a control out of it.
 */
#include "widgets/ControlMenu.h"

#include "widgets/EmbeddedPictures.h"

namespace kestrix
{
namespace
{
// Item ids of the knob and the button; the box numbers the same items from 5 on.
enum ItemId
{
    lockItem = 1,
    unlockItem = 2,
    lockAllItem = 3,
    unlockAllItem = 4,
    learnItem = 5,
    stopLearningItem = 6,
    removeItem = 7,
    editValueItem = 8
};

// Must stay in step between itemIdFor, which adds it, and controlMenuAction, which subtracts it.
// "Lock" is 1 on a knob and 1 + 4 = 5 on a box, while 5 on a knob is "Learn...".
constexpr int boxIdOffset = 4;

int itemIdFor (ControlKind kind, int knobId)
{
    return kind == ControlKind::box ? knobId + boxIdOffset : knobId;
}

std::unique_ptr<juce::Drawable> padlockIcon (bool closed, juce::Colour colour)
{
    return EmbeddedPictures::createDrawable (closed ? VectorPicture::closedPadlock : VectorPicture::openPadlock,
                                             colour);
}

// The text names what a click will do, while the padlock shows the present state: a locked control
// gets "Unlock" with the closed padlock. If the drawing cannot be made, the image is null and the
// item has text only.
void addLockItems (juce::PopupMenu& menu, ControlKind kind, const ControlFlags& flags, juce::Colour iconColour)
{
    juce::PopupMenu::Item lockToggle;

    if (flags.locked)
    {
        lockToggle.itemID = itemIdFor (kind, unlockItem);
        lockToggle.text = "Unlock";
        lockToggle.image = padlockIcon (true, iconColour);
    }
    else
    {
        lockToggle.itemID = itemIdFor (kind, lockItem);
        lockToggle.text = "Lock";
        lockToggle.image = padlockIcon (false, iconColour);
    }

    menu.addItem (std::move (lockToggle));
    menu.addSeparator();
    menu.addItem (itemIdFor (kind, lockAllItem), "Lock All");
    menu.addItem (itemIdFor (kind, unlockAllItem), "Unlock All");
}

juce::PopupMenu lockSubmenu (ControlKind kind, const ControlFlags& flags, juce::Colour iconColour)
{
    juce::PopupMenu submenu;
    addLockItems (submenu, kind, flags, iconColour);
    return submenu;
}

// Offers just the steps that make sense in the current learnState; any value other than
// learnLearning and learnLearned counts as idle.
juce::PopupMenu learnSubmenu (ControlKind kind, const ControlFlags& flags)
{
    juce::PopupMenu submenu;

    switch (flags.learnState)
    {
        case learnLearning:
            // Added as inactive, so it only reports the state and cannot be chosen; the item below
            // it ends the learning.
            submenu.addItem (itemIdFor (kind, learnItem), "Learning...", false);
            submenu.addItem (itemIdFor (kind, stopLearningItem), "Stop Learning");
            break;
        case learnLearned:
            // With learnedCc at 7 the item reads "Remove CC(7)".
            submenu.addItem (itemIdFor (kind, removeItem), "Remove CC(" + juce::String (flags.learnedCc) + ")");
            break;
        default:
            submenu.addItem (itemIdFor (kind, learnItem), "Learn...");
            break;
    }

    return submenu;
}

// The controls that started learning, by window; only one of a window may stay learning.
struct LearningControl
{
    // Becomes null by itself when the component is deleted, which marks the whole entry as dead.
    juce::Component::SafePointer<juce::Component> control;
    // Not owned. It points into the control itself, so it may be read only after `control` has
    // been found non-null.
    ControlFlags* flags;
};

std::vector<LearningControl>& learningControls()
{
    static std::vector<LearningControl> controls;
    return controls;
}

// Expects flags.learnState to be learnLearning already, as applyMenuAction sets it first;
// otherwise the next clean-up would drop the new entry.
void claimLearning (juce::Component& control, ControlFlags& flags)
{
    auto& controls = learningControls();
    auto* window = control.getTopLevelComponent();

    // The null test comes first because the later tests use the component and its flags. Learners
    // in other windows keep their state, and a stopped control sends no message of its own.
    for (auto& other : controls)
        if (other.control != nullptr && other.control.getComponent() != &control
            && other.control->getTopLevelComponent() == window && other.flags->learnState == learnLearning)
            other.flags->learnState = learnIdle;

    // Entries are not removed at the moment learning ends, so the list is tidied here: deleted
    // controls go, and so do those that were just stopped, cancelled or have finished learning.
    controls.erase (std::remove_if (controls.begin(), controls.end(),
                                    [] (const LearningControl& c)
                                    { return c.control == nullptr || c.flags->learnState != learnLearning; }),
                    controls.end());
    controls.push_back ({ &control, &flags });
}
} // namespace

void buildControlMenu (juce::PopupMenu& menu, ControlKind kind, const ControlFlags& flags,
                       bool editable, juce::Colour iconColour)
{
    menu.clear();

    if (kind == ControlKind::knob)
    {
        if (editable)
        {
            menu.addItem (editValueItem, "Edit Value");

            // The separator is added only when a submenu will follow "Edit Value".
            if (flags.midiLearnEnabled || flags.lockEnabled)
                menu.addSeparator();
        }

        if (flags.midiLearnEnabled)
        {
            menu.addSubMenu ("MIDI Learn", learnSubmenu (kind, flags));
            menu.addSeparator();
        }

        if (flags.lockEnabled)
            menu.addSubMenu ("Parameter Lock", lockSubmenu (kind, flags, iconColour));

        return;
    }

    // Unlike the knob, the button and the box put the lock submenu above the learn submenu.
    if (flags.midiLearnEnabled)
    {
        if (flags.lockEnabled)
        {
            menu.addSubMenu ("Parameter Lock", lockSubmenu (kind, flags, iconColour));
            menu.addSeparator();
        }

        menu.addSubMenu ("MIDI Learn", learnSubmenu (kind, flags));
        menu.addSeparator();
    }
    else if (flags.lockEnabled)
    {
        // With nothing but locking on offer, the lock items go straight into the top level, which
        // saves the user opening a submenu.
        addLockItems (menu, kind, flags, iconColour);
    }
}

MenuAction controlMenuAction (ControlKind kind, int itemId)
{
    // Undoes itemIdFor: box id 9 becomes 9 - 4 = 5, which is learnItem.
    const int knobId = kind == ControlKind::box ? itemId - boxIdOffset : itemId;

    if (kind == ControlKind::box && itemId <= boxIdOffset)
        return {};

    switch (knobId)
    {
        // Lock and unlock send the same message, so the direction can be read only from the
        // control's locked flag. That is why handleControlMenuResult calls setLocked before the
        // message goes out.
        case lockItem:         return { MenuAction::lock, ActionMessages::lockParameterUpdate };
        case unlockItem:       return { MenuAction::unlock, ActionMessages::lockParameterUpdate };
        case lockAllItem:      return { MenuAction::lockAll, ActionMessages::lockParameterAll };
        case unlockAllItem:    return { MenuAction::unlockAll, ActionMessages::unlockParameterAll };
        case learnItem:        return { MenuAction::startLearning, ActionMessages::midiLearning };
        case stopLearningItem: return { MenuAction::stopLearning, ActionMessages::midiLearnCancel };
        case removeItem:       return { MenuAction::removeLearned, ActionMessages::removeMidiLearned };
        case editValueItem:
            // A button passing 8, or a box passing 12, ends here too and gets no action.
            if (kind == ControlKind::knob)
                return { MenuAction::editValue, {} };
            return {};
        default:
            return {};
    }
}

// The flags change before the message is sent, so a receiver that looks for the control by its
// flags finds them up to date. Kinds without a case here only send their message.
void applyMenuAction (const MenuAction& action, ControlFlags& flags, juce::Component& control,
                      juce::ActionBroadcaster& broadcaster)
{
    switch (action.kind)
    {
        case MenuAction::startLearning:
            flags.learnState = learnLearning;
            claimLearning (control, flags);
            break;
        case MenuAction::stopLearning:
            // The control's entry stays in the learning list; the next claimLearning or
            // forgetLearningControl removes it.
            flags.learnState = learnIdle;
            break;
        case MenuAction::removeLearned:
            flags.learnState = learnIdle;
            // Left set here as a mark for whoever receives the removal message, since learnState
            // alone no longer tells this control from an idle one.
            flags.removeRequested = true;
            break;
        default:
            break;
    }

    if (action.message.isNotEmpty())
        broadcaster.sendActionMessage (action.message);
}

void showControlMenu (juce::PopupMenu& menu, juce::Component& owner, juce::Component& target,
                      int standardItemHeight, std::function<void (int)> onResult)
{
    // withTargetComponent also sets the target area to the component's bounds, so the empty
    // rectangle at the mouse position has to be set after it, or the menu would open beside the
    // control instead.
    auto options = juce::PopupMenu::Options()
                       .withTargetComponent (&target)
                       .withTargetScreenArea (juce::Rectangle<int> {}.withPosition (
                           juce::Desktop::getMousePosition()));

    // Zero or less keeps the standard item height of the look-and-feel; the box passes 0.
    if (standardItemHeight > 0)
        options = options.withStandardItemHeight (standardItemHeight);

    menu.showMenuAsync (options,
                        [safeOwner = juce::Component::SafePointer<juce::Component> (&owner),
                         onResult = std::move (onResult)] (int result)
                        {
                            // A result of 0 means the menu was dismissed without a choice. The
                            // owner is checked because onResult may hold a plain pointer to it,
                            // and the control can be deleted while the menu is open.
                            if (result != 0 && safeOwner != nullptr && onResult)
                                onResult (result);
                        });
}

juce::Colour menuIconColour (juce::Component& control)
{
    return control.getLookAndFeel().findColour (juce::Label::textColourId);
}

// Matches by address, so it works from the control's destructor while the component still exists.
// Entries of controls already deleted are dropped in the same pass.
void forgetLearningControl (const juce::Component& control)
{
    auto& controls = learningControls();
    controls.erase (std::remove_if (controls.begin(), controls.end(),
                                    [&control] (const LearningControl& c)
                                    { return c.control == nullptr || c.control.getComponent() == &control; }),
                    controls.end());
}

void placeLockIcon (juce::ImageComponent& icon, const juce::Image& picture, juce::Component& control)
{
    icon.setImage (picture, juce::RectanglePlacement::centred);
    icon.setVisible (false);

    if (auto* parent = control.getParentComponent())
    {
        // As a child of the parent, the icon uses the parent's coordinates: a control at (100, 40)
        // gets its icon at (102, 42). The position is taken once, so moving the control later does
        // not move the icon.
        parent->addChildComponent (icon);
        icon.setBounds (control.getX() + 2, control.getY() + 2, 13, 13);
    }
    else
    {
        control.addChildComponent (icon);
        icon.setBounds (2, 2, 13, 13);
    }

    icon.setInterceptsMouseClicks (false, false);
}

juce::ModifierKeys swapMouseButtons (juce::ModifierKeys mods)
{
    // Shift, Ctrl and the other keyboard modifiers are kept; only the button bits are exchanged.
    // Shift with the right button becomes Shift with the left one.
    const int withoutButtons = mods.withoutMouseButtons().getRawFlags();

    if (mods.isRightButtonDown())
        return juce::ModifierKeys (withoutButtons | juce::ModifierKeys::leftButtonModifier);

    return juce::ModifierKeys (withoutButtons | juce::ModifierKeys::rightButtonModifier);
}

// Builds a new event because the fields of a MouseEvent are constant. Click count, mouse-down
// position and drag state are carried over, so double clicks and drags are still recognised.
juce::MouseEvent withModifiers (const juce::MouseEvent& e, juce::ModifierKeys mods)
{
    return { e.source, e.position, mods, e.pressure, e.orientation, e.rotation, e.tiltX, e.tiltY,
             e.eventComponent, e.originalComponent, e.eventTime, e.mouseDownPosition, e.mouseDownTime,
             e.getNumberOfClicks(), e.mouseWasDraggedSinceMouseDown() };
}
} // namespace kestrix
