/*
 * Runs a picture button as a toggling switch, a momentary switch or an action button. The first
 * and last leave clicks to the framework's button, which notifies the listeners; a momentary press
 * bypasses it and writes the parameter directly. heldParameter then remembers what was switched on
 * until the release or the destructor writes 0. mouseDown sets pressActive for a real press and
 * clears it for a menu click, which is how mouseUp tells the two releases apart. The toggle state
 * also selects the picture, so the action button's flash is a toggle state that a timer clears.
 */
#include "widgets/KestrixButton.h"

#include "widgets/EmbeddedPictures.h"

namespace kestrix
{
namespace
{
// Wheel movement up to this size on both axes leaves the switch as it is.
constexpr float wheelThreshold = 0.01f;
} // namespace

KestrixButton::KestrixButton()
    : juce::ImageButton (juce::String()),
      lockImage (EmbeddedPictures::getPadlockImage())
{
}

KestrixButton::~KestrixButton()
{
    forgetLearningControl (*this);

    // A momentary switch held while the editor closes must not stay on in the instrument.
    if (heldParameter != nullptr)
        writeHeldParameter (0.0f);

    popupMenu.setLookAndFeel (nullptr);
}

void KestrixButton::setup (juce::RangedAudioParameter* parameterToUse, const juce::Image& normal,
                           const juce::Image& down, int x, int y)
{
    // Only the position lasts. setImages fits the button to the normal picture and setImageScale
    // divides that, so an 80 by 40 picture at scale 2 ends as 40 by 20.
    setBounds (x, y, 50, 50);
    setImages (normal, down);
    setClickingTogglesState (true);
    setTriggeredOnMouseDown (true);

    if (parameterToUse != nullptr)
    {
        lockEnabled = true;
        parameter = parameterToUse;
        // Silent, because a notification would reach the listener that writes the parameter.
        setToggleState (parameter->getValue() > 0.5f, juce::dontSendNotification);
        setTitle (parameter->getName (50));
    }
    else
    {
        parameter = nullptr;
    }

    // Applies a scale chosen before setup to the size of the new picture.
    setImageScale (imageScale);
    popupMenu.setLookAndFeel (&getLookAndFeel());
}

void KestrixButton::setupAction (const juce::Image& normal, const juce::Image& down, int x, int y,
                                 juce::Button::Listener* listener)
{
    setBounds (x, y, 50, 50);
    setImages (normal, down);

    if (listener != nullptr)
        addListener (listener);

    // Fires on the press like a switch, but without toggling: mouseDown and the flash timer handle
    // the drawn state.
    setTriggeredOnMouseDown (true);
    setClickingTogglesState (false);
}

void KestrixButton::setImages (const juce::Image& normal, const juce::Image& down)
{
    normalPicture = normal;
    downPicture = down;
    // The hover picture is left empty, and the final alpha threshold of 0 makes transparent pixels
    // clickable too.
    juce::ImageButton::setImages (true, true, true, normal, 1.0f, juce::Colours::transparentBlack,
                                  juce::Image(), 1.0f, juce::Colours::transparentBlack,
                                  down, 1.0f, juce::Colours::transparentBlack, 0.0f);
    imageWidth = normal.isValid() ? normal.getWidth() : 0;
    imageHeight = normal.isValid() ? normal.getHeight() : 0;
}

void KestrixButton::setImageScale (int scale)
{
    // A scale outside 1 to 3 falls back to 1.
    imageScale = (scale >= 1 && scale <= 3) ? scale : 1;
    setBounds (getX(), getY(), imageWidth / imageScale, imageHeight / imageScale);
    placeLockIcon (lockIcon, lockImage, *this);
    lockIcon.setVisible (locked && lockEnabled && isVisible());
}

void KestrixButton::setLocked (bool on)
{
    if (! lockEnabled)
    {
        // The editor's lock handling counts a button without the feature as locked.
        locked = true;
        return;
    }

    locked = on;
    lockIcon.setVisible (on);
    lockIcon.toFront (false);
    // Decides the icon's visibility again, since the line above may have shown it on a button that
    // is itself hidden.
    visibilityChanged();
}

void KestrixButton::addListeners (juce::Button::Listener* buttonListener, juce::ActionListener* actionListener)
{
    if (buttonListener != nullptr)
        addListener (buttonListener);

    if (actionListener != nullptr)
        addActionListener (actionListener);
}

void KestrixButton::updateFromParameter()
{
    if (parameter != nullptr)
        setToggleState (parameter->getValue() > 0.5f, juce::dontSendNotification);
}

juce::Image KestrixButton::getCurrentImage() const
{
    if (getToggleState())
        return getDownImage();

    return getNormalImage();
}

void KestrixButton::paintButton (juce::Graphics& g, bool, bool)
{
    const auto picture = getCurrentImage();

    if (! picture.isValid() || getWidth() <= 0 || getHeight() <= 0)
        return;

    // Scales the picture to fit the button with its proportions kept, centred in any space left
    // over.
    const auto area = juce::RectanglePlacement (juce::RectanglePlacement::centred)
                          .appliedTo (picture.getBounds().toFloat(), getLocalBounds().toFloat());
    g.setOpacity (isEnabled() ? 1.0f : 0.3f);
    g.drawImage (picture, area);
}

// Needs a non-null heldParameter. Each write is a gesture of its own, so the host sees the press
// and the release as two complete changes.
void KestrixButton::writeHeldParameter (float value)
{
    heldParameter->beginChangeGesture();
    heldParameter->setValueNotifyingHost (value);
    heldParameter->endChangeGesture();
}

void KestrixButton::mouseDown (const juce::MouseEvent& e)
{
    auto mods = e.mods;

    if (leftHandedMouse)
        mods = swapMouseButtons (mods);

    pressActive = false;

    if (! mods.isRightButtonDown() && ! mods.isCtrlDown())
    {
        pressActive = true;

        // Draws an action button down by its toggle state; mouseUp starts the timer that clears
        // it.
        if (! getClickingTogglesState())
            setToggleState (true, juce::dontSendNotification);

        if (momentary)
        {
            // The framework's toggle would flip the switch straight back off: a momentary
            // switch is on while held and writes its parameter itself.
            setToggleState (true, juce::dontSendNotification);

            if (parameter != nullptr)
            {
                // Kept apart from parameter, so the release resets the one that was pressed even
                // if setup has bound another meanwhile.
                heldParameter = parameter;
                writeHeldParameter (1.0f);
            }

            return;
        }

        juce::ImageButton::mouseDown (withModifiers (e, mods));
        return;
    }

    if (lockEnabled || midiLearnEnabled)
    {
        buildPopupMenu();
        // The grandparent serves as menu target only if requested and if both ancestors exist;
        // otherwise the button does.
        auto& target = (menuInGrandparent && getParentComponent() != nullptr
                        && getParentComponent()->getParentComponent() != nullptr)
                           ? *getParentComponent()->getParentComponent()
                           : static_cast<juce::Component&> (*this);
        showControlMenu (popupMenu, *this, target, 24, [this] (int id) { handleMenuResult (id); });
    }
}

void KestrixButton::mouseUp (const juce::MouseEvent& e)
{
    // Only the release of a press ends it; the release of a menu click does nothing here.
    if (pressActive)
    {
        pressActive = false;

        if (! getClickingTogglesState())
            startTimer (flashMs);

        // Posted, so that the base class finishes its mouseUp first. The safe pointer turns the
        // message into nothing if the button is deleted before it arrives.
        if (momentary)
            juce::MessageManager::callAsync ([safeThis = juce::Component::SafePointer<KestrixButton> (this)]
                                             {
                                                 if (safeThis != nullptr)
                                                     safeThis->releaseMomentary();
                                             });
    }

    juce::ImageButton::mouseUp (e);
}

void KestrixButton::releaseMomentary()
{
    // The press changed the toggle state silently, but the release notifies the listeners, before
    // the parameter goes back to 0.
    setToggleState (false, juce::sendNotification);

    if (heldParameter != nullptr)
    {
        writeHeldParameter (0.0f);
        heldParameter = nullptr;
    }
}

void KestrixButton::timerCallback()
{
    setToggleState (false, juce::dontSendNotification);
    // Makes the repeating timer a single shot.
    stopTimer();
}

void KestrixButton::mouseWheelMove (const juce::MouseEvent& e, const juce::MouseWheelDetails& wheel)
{
    // Only switches follow the wheel: an action button (randomize, delete, a page tab) would fire
    // and stay drawn down, and a momentary switch would stay on.
    if (! getClickingTogglesState() || momentary)
    {
        juce::Component::mouseWheelMove (e, wheel);
        return;
    }

    // Up or left switches on, down or right switches off. Further wheel events in the same
    // direction send nothing, because setToggleState ignores an unchanged state.
    if (wheel.deltaY > wheelThreshold || wheel.deltaX < -wheelThreshold)
        setToggleState (true, juce::sendNotification);
    else if (wheel.deltaY < -wheelThreshold || wheel.deltaX > wheelThreshold)
        setToggleState (false, juce::sendNotification);
}

void KestrixButton::visibilityChanged()
{
    juce::ImageButton::visibilityChanged();
    lockIcon.setVisible (isVisible() && locked && lockEnabled);
}

void KestrixButton::lookAndFeelChanged()
{
    juce::ImageButton::lookAndFeelChanged();
    // The menu is no child component, so it does not inherit a new look and has to be given it.
    popupMenu.setLookAndFeel (&getLookAndFeel());
}

void KestrixButton::buildPopupMenu()
{
    buildControlMenu (popupMenu, ControlKind::button, *this, false, menuIconColour (*this));
}

void KestrixButton::handleMenuResult (int itemId)
{
    handleControlMenuResult (*this, ControlKind::button, itemId);
}
} // namespace kestrix
