/*
 * A combo box that shows one choice parameter, optionally as pictures, and carries the lock and
 * learn menu. Item id and parameter index differ by one, since id 0 means that nothing is
 * selected. The parameter is polled through updateFromParameter, which stands back while the user
 * is choosing: two timers and the open list together form that hold-off. Items and their pictures
 * must be added before setup(), which decides from them whether the box shows pictures.
 */
#include "widgets/KestrixBox.h"

#include "widgets/EmbeddedPictures.h"

namespace kestrix
{
KestrixBox::KestrixBox()
    : juce::ComboBox (juce::String()),
      lockImage (EmbeddedPictures::getPadlockImage())
{
    lockIcon.setImage (lockImage, juce::RectanglePlacement::centred);
    addChildComponent (lockIcon);
    lockIcon.setBounds (2, 2, 13, 13);
    lockIcon.setInterceptsMouseClicks (false, false);
    // Keeps the padlock above pictureView, which setup() adds later and which covers the whole
    // box.
    lockIcon.setAlwaysOnTop (true);

    pictureView.setImagePlacement (juce::RectanglePlacement::centred);
    popupMenu.setLookAndFeel (&getLookAndFeel());
}

KestrixBox::~KestrixBox()
{
    // The learning list holds a plain pointer to this box's flags, so the entry is removed before
    // they go.
    forgetLearningControl (*this);
    popupMenu.setLookAndFeel (nullptr);
}

void KestrixBox::addItemWithImage (const juce::String& text, int itemId, const juce::Image& picture)
{
    if (text.isEmpty() || itemId == 0)
        return;

    addItem (text, itemId);

    // showSelectedPicture finds a picture by item id minus one. In a picture box, ids must
    // therefore run from 1 in the order of adding, and each item needs a valid picture, or later
    // pictures shift.
    if (picture.isValid())
        itemPictures.add (picture);
}

void KestrixBox::clearItems()
{
    itemPictures.clear();
    clear (juce::dontSendNotification);
}

void KestrixBox::setup (KestrixParameterChoice* parameterToUse, int x, int y, int width)
{
    parameter = parameterToUse;
    setBounds (x, y, width, 22);
    setJustificationType (juce::Justification::centred);
    setScrollWheelEnabled (true);
    updateFromParameter();
    lockEnabled = true;

    if (! itemPictures.isEmpty())
    {
        pictureMode = true;
        addAndMakeVisible (pictureView);
        pictureView.setBounds (0, 0, width, 22);
        pictureView.setInterceptsMouseClicks (false, false);
        pictureView.setMouseCursor (juce::MouseCursor::PointingHandCursor);
        // Needed although updateFromParameter has already run: pictureMode was still false then,
        // so that call drew no picture.
        showSelectedPicture();
    }

    setMouseCursor (juce::MouseCursor::PointingHandCursor);
    // Set again because the look-and-feel found in the constructor may differ from the one that
    // applies once the box has a parent.
    popupMenu.setLookAndFeel (&getLookAndFeel());
}

void KestrixBox::addListeners (juce::ComboBox::Listener* boxListener, juce::ActionListener* actionListener)
{
    if (boxListener != nullptr)
        addListener (boxListener);

    if (actionListener != nullptr)
        addActionListener (actionListener);
}

void KestrixBox::setLocked (bool on)
{
    // Before setup() has set lockEnabled, calls are ignored.
    if (! lockEnabled)
        return;

    locked = on;
    lockIcon.setVisible (on);
    // Called directly so that the icon also respects the box's own visibility: a hidden box keeps
    // its icon hidden even when locked.
    visibilityChanged();
}

bool KestrixBox::isHoldingOff() const
{
    return isTimerRunning (listHoldTimerId) || isTimerRunning (settleTimerId) || isPopupActive();
}

void KestrixBox::showSelectedPicture()
{
    if (! pictureMode)
        return;

    const int index = getSelectedId() - 1;
    pictureView.setImage (juce::isPositiveAndBelow (index, itemPictures.size()) ? itemPictures[index]
                                                                                 : juce::Image());
}

void KestrixBox::updateFromParameter()
{
    if (parameter == nullptr || isHoldingOff())
        return;

    const int id = parameter->getIndex() + 1;

    // Both ids are compared because the user may already have selected the new item. After a move
    // from id 2 to 3, the selection is 3 but lastShownId is 2, so the picture is still refreshed.
    if (getSelectedId() == id && lastShownId == id)
        return;

    lastShownId = id;
    // Sent without notification, so showing the parameter's value is not taken for a user's choice
    // and written back.
    setSelectedId (id, juce::dontSendNotification);
    showSelectedPicture();
    repaint();
}

float KestrixBox::getSelectedNormalisedValue() const
{
    if (parameter == nullptr)
        return 0.0f;

    const auto& range = parameter->getNormalisableRange();
    // On a linear range from 0 to 4, id 3 stands for the value 2 and gives 0.5. With nothing
    // selected the value is -1, which the default snapping raises to the start of the range.
    return range.convertTo0to1 (range.snapToLegalValue ((float) (getSelectedId() - 1)));
}

void KestrixBox::mouseDown (const juce::MouseEvent& e)
{
    if (! e.mods.isRightButtonDown() && ! e.mods.isCtrlDown())
    {
        // Started before the framework opens the list, so a refresh cannot change the selection
        // from the press onwards.
        startTimer (listHoldTimerId, 100);
        juce::ComboBox::mouseDown (e);
        return;
    }

    if (lockEnabled)
    {
        // Rebuilt on each click, because the items depend on the current lock and learn flags.
        buildPopupMenu();
        showControlMenu (popupMenu, *this, *this, 0, [this] (int id) { handleMenuResult (id); });
    }
}

void KestrixBox::mouseWheelMove (const juce::MouseEvent& e, const juce::MouseWheelDetails& wheel)
{
    const int before = getSelectedId();
    juce::ComboBox::mouseWheelMove (e, wheel);

    // The listener hears of the new item asynchronously; until it has written it, a refresh
    // would put back the parameter's old choice and the listener would then write that.
    if (getSelectedId() != before)
        startTimer (settleTimerId, 50);

    // Updated here at once, since updateFromParameter is held off until the settle timer ends.
    showSelectedPicture();
}

void KestrixBox::timerCallback (int timerId)
{
    if (timerId == listHoldTimerId)
    {
        // The timer repeats every 100 ms, so an open list is simply checked again at the next
        // tick. Once it has closed, the settle time gives the listener a chance to write the
        // choice.
        if (isPopupActive())
            return;

        startTimer (settleTimerId, 50);
        stopTimer (listHoldTimerId);
    }
    else if (timerId == settleTimerId)
    {
        // These timers repeat until stopped; stopping this one after its first tick lets refreshes
        // resume.
        stopTimer (settleTimerId);
    }
}

void KestrixBox::visibilityChanged()
{
    juce::ComboBox::visibilityChanged();
    lockIcon.setVisible (isVisible() && locked);
}

void KestrixBox::resized()
{
    if (pictureMode)
    {
        // The picture fills the box, so the base class's layout of the text label is skipped.
        pictureView.setBounds (getLocalBounds());
        return;
    }

    juce::ComboBox::resized();
}

void KestrixBox::buildPopupMenu()
{
    buildControlMenu (popupMenu, ControlKind::box, *this, false, menuIconColour (*this));
}

void KestrixBox::handleMenuResult (int itemId)
{
    handleControlMenuResult (*this, ControlKind::box, itemId);
}
} // namespace kestrix
