/*
 * Turns a slider into a picture knob: its value, or the index of a choice parameter, picks one
 * frame from a vertical image strip. A bound parameter supplies the start value, steps, default
 * and text, and user changes leave through the slider's notifications. bubbleMode selects the
 * value display: the label in mode 0, a popup in mode 1, a bubble in mode 2. Mouse and wheel
 * handlers keep that display current and time its closing. Two flags guard a press: dragging holds
 * off updateFromParameter, and sliderHasGesture lets the base class see a drag and release only if
 * it saw the press. setup reads bubbleMode, so the order of setBubbleMode and setup matters.
 */
#include "widgets/KestrixKnob.h"

#include "widgets/EmbeddedPictures.h"

namespace kestrix
{
namespace
{
constexpr int parameterNameLength = 50;
// Length asked for on the label and in the popups; the value editor asks for 12 instead.
constexpr int valueTextLength = 4;

// Interval of the slider for a parameter of `steps` legal values spread over 0..1: the values
// are k / (steps - 1), so that is the interval; continuous parameters get none.
double sliderIntervalFor (const juce::RangedAudioParameter& p)
{
    const int steps = p.getNumSteps();

    // A single step would divide by zero below. An interval of 0 lets the slider move freely.
    if (! p.isDiscrete() || steps < 2)
        return 0.0;

    // Five steps give 0.25, so the slider rests on 0, 0.25, 0.5, 0.75 and 1.
    return 1.0 / (double) (steps - 1);
}
} // namespace

KestrixKnob::KestrixKnob (const juce::String& componentName)
    : juce::Slider (componentName),
      lockImage (EmbeddedPictures::getPadlockImage())
{
    popupMenu.setLookAndFeel (&getLookAndFeel());
}

KestrixKnob::~KestrixKnob()
{
    forgetLearningControl (*this);
    stopTimer (hoverTimerId);
    // The popups were built with a reference to this knob, so they are destroyed while it is still
    // whole.
    popupDisplay.reset();
    valueBubble.reset();
    valueEditor.reset();
    popupMenu.setLookAndFeel (nullptr);
    nameLabel.setLookAndFeel (nullptr);
    nameLabel.removeListener (this);
    nameLabel.removeMouseListener (this);
}

// Needs a non-null pointer; setup and setParameter check before they call it.
void KestrixKnob::bindParameter (juce::RangedAudioParameter* parameterToUse)
{
    parameter = parameterToUse;
    parameterName = parameter->getName (parameterNameLength);
}

void KestrixKnob::setup (juce::RangedAudioParameter* parameterToUse, const juce::Image& strip, int frames,
                         int x, int y, juce::Slider::SliderStyle style)
{
    if (parameterToUse != nullptr)
        bindParameter (parameterToUse);

    setTextBoxStyle (juce::Slider::NoTextBox, false, 0, 0);
    setSliderStyle (style);

    if (parameterToUse != nullptr)
    {
        setRange (0.0, 1.0, sliderIntervalFor (*parameterToUse));
        valueRange = 1.0;
        // Silent, so that showing the current value does not come back as a change made by the
        // user.
        setValue (parameterToUse->getValue(), juce::dontSendNotification);
        updateValueText();
        // This value serves both the double-click and the Alt-click, which mouseDown sends to the
        // same slider handler.
        setDoubleClickReturnValue (true, parameterToUse->getDefaultValue(), juce::ModifierKeys::altModifier);

        // A knob that is to stay without lock and editing needs mode 3 before setup; setting the
        // mode later does not clear these flags.
        if (bubbleMode != 3)
        {
            lockEnabled = true;
            editable = true;
        }

        setTitle (parameterToUse->getName (parameterNameLength));
    }
    else
    {
        // An unbound knob runs over the same 0 to 1 range in steps of 0.001 and starts, and
        // resets, at the middle.
        setRange (0.0, 1.0, 0.001);
        valueRange = 1.0;
        setValue (0.5, juce::dontSendNotification);
        updateValueText();
        setDoubleClickReturnValue (true, 0.5, juce::ModifierKeys::altModifier);
    }

    // Comes before setPosition, which works out the bounds from the frame size found here.
    setImageStrip (strip, frames);
    labelOffset = bubbleMode == 0 ? 10.0f : 0.0f;
    setPosition (x, y, 0, 0, (int) labelOffset);

    // A full-scale drag covers the control's length on screen: half the frame, whatever the
    // image scale at this moment (a rebuilt panel sets up knobs that already have scale 2).
    if (style == juce::Slider::LinearHorizontal || style == juce::Slider::LinearVertical)
    {
        const int length = style == juce::Slider::LinearHorizontal ? frameWidth : frameHeight;
        // The floor of 8 keeps the drag distance positive when no strip is loaded and the length
        // is 0.
        setMouseDragSensitivity (juce::jmax (8, length / 2));
        // Dragging moves the value from where it was; a click never makes it jump to the mouse.
        setSliderSnapsToMousePosition (false);
    }
}

void KestrixKnob::setImageStrip (const juce::Image& strip, int frames)
{
    imageStrip = strip;
    frameCount = juce::jmax (0, frames);

    if (imageStrip.isValid() && frameCount > 0)
    {
        frameWidth = imageStrip.getWidth();
        // Frames are stacked vertically: a strip 6400 high with 64 frames gives frames 100 high.
        // The division drops any remainder rows.
        frameHeight = imageStrip.getHeight() / frameCount;
        lastFrame = frameCount - 1;
    }
    else
    {
        // Zero sizes make paint return early, and a last frame of 0 holds getCurrentFrame at 0.
        frameWidth = frameHeight = lastFrame = 0;
    }

    if (bubbleMode == 0)
    {
        addAndMakeVisible (nameLabel);
        nameLabel.setFont (nameFont);
        nameLabel.setJustificationType (juce::Justification::centred);
        // Replaces the value text that setup has just written, so a new knob shows its name until
        // updateValueText next runs.
        nameLabel.setText (parameterName, juce::dontSendNotification);
        // The label opens for editing on a double-click, not on a single one, and losing the focus
        // keeps the typed text.
        nameLabel.setEditable (false, true, false);
        nameLabel.addListener (this);
        // Sends the label's mouse events to this knob's handlers as well, which is why
        // mouseDoubleClick checks where an event came from. Running this again does not double the
        // listener, since JUCE adds one only once.
        nameLabel.addMouseListener (this, true);
    }
    else
    {
        nameLabel.setVisible (false);
    }

    repaint();
}

void KestrixKnob::setPosition (int x, int y, int extraWidth, int labelXToUse, int labelOffsetToUse)
{
    if (bubbleMode == 0)
    {
        labelX = (float) labelXToUse;
        drawOffsetX = (float) extraWidth * 0.5f;
        labelOffset = (float) labelOffsetToUse;
        // With a 100 by 100 frame, offset 10, no extra width and scale 2, the knob is 50 wide and
        // 110 / 2 + 16 = 71 high. The label then starts at 106 / 2 = 53 and ends at 69, inside the
        // bounds.
        setBounds (x, y, (extraWidth + frameWidth) / imageScale,
                   (int) (((float) labelOffsetToUse + (float) frameHeight) / (float) imageScale + 16.0f));
        nameLabel.setBounds ((int) labelX, (frameHeight + 6) / imageScale, getWidth(), 16);
        return;
    }

    // Without a label the bounds are just the scaled frame; the extra width and both label
    // arguments are ignored.
    setBounds (x, y, juce::roundToInt ((float) frameWidth / (float) imageScale),
               juce::roundToInt ((float) frameHeight / (float) imageScale));
}

void KestrixKnob::setImageScale (int scale)
{
    // The skins are drawn at double density; 2 is what the editor passes.
    imageScale = (scale >= 1 && scale <= 3) ? scale : 2;

    // The extra width is passed again in full, so repeated calls keep the frame where it is.
    setPosition (getX(), getY(), (int) (drawOffsetX * 2.0f), (int) labelX, (int) labelOffset);

    placeLockIcon (lockIcon, lockImage, *this);
    lockIcon.setAlwaysOnTop (true);
    lockIcon.setVisible (locked && isVisible());
}

void KestrixKnob::setBubbleMode (int mode, juce::Component* parent)
{
    bubbleMode = mode;

    switch (mode)
    {
        case 0:
            // Run again because setImageStrip attaches and shows the label only while the mode is
            // 0.
            setImageStrip (imageStrip, frameCount);
            nameLabel.setBounds ((int) labelX, frameHeight + (int) labelOffset, getWidth(), 16);
            bubbleParent = parent;
            break;
        case 1:
            nameLabel.setVisible (false);
            bubbleParent = parent;
            popupDistance = 10;
            popupArrowLength = 15;
            break;
        case 2:
            nameLabel.setVisible (false);
            bubbleParent = parent;
            popupDistance = 10;
            break;
        case 3:
            nameLabel.setVisible (false);
            bubbleParent = nullptr;
            // The disabled slider ignores the mouse, but setValue still moves it, so it works as a
            // display.
            setEnabled (false);
            break;
        case 4:
            bubbleParent = nullptr;
            // setup with a parameter turns editing on again, so this lasts only if mode 4 is
            // chosen after setup.
            editable = false;
            break;
        default:
            break;
    }
}

void KestrixKnob::setBubbleOffset (int dx, int dy)
{
    bubbleOffset = { (float) dx, (float) dy };
}

// From here on the frame comes from the choice's index and the slider value no longer affects the
// picture, unless a null pointer is passed: getCurrentFrame then goes back to the value.
void KestrixKnob::setIndexParameter (KestrixParameterChoice* choiceParameter)
{
    indexParameter = choiceParameter;
    useIndexParameter = true;
    repaint();
}

void KestrixKnob::setLocked (bool on)
{
    // Unlike the button, a knob without the lock feature leaves its locked flag unchanged.
    if (! lockEnabled)
    {
        lockIcon.setVisible (false);
        return;
    }

    locked = on;
    lockIcon.setVisible (on);
    // Hides the icon again if the knob itself is not visible.
    visibilityChanged();
}

void KestrixKnob::addListeners (juce::Slider::Listener* sliderListener, juce::ActionListener* actionListener)
{
    if (sliderListener != nullptr)
        addListener (sliderListener);

    if (actionListener != nullptr)
        addActionListener (actionListener);
}

// Changes the binding and the stored name only. The range, interval and reset value stay as they
// were, and the slider takes the new parameter's value at the next updateFromParameter.
void KestrixKnob::setParameter (juce::RangedAudioParameter* parameterToUse)
{
    if (parameterToUse != nullptr)
        bindParameter (parameterToUse);
}

double KestrixKnob::setValueRange (double minimum, double maximum, double interval)
{
    setRange (minimum, maximum, interval);
    // getCurrentFrame divides by this width, so it has to change together with the slider's range;
    // calling setRange alone would select wrong frames.
    valueRange = maximum - minimum;
    return valueRange;
}

void KestrixKnob::updateFromParameter()
{
    // During a drag the user's value wins, and a refresh must not pull the knob back.
    if (parameter == nullptr || dragging)
        return;

    const double before = getValue();
    const double target = parameter->getValue();

    if (target != before)
    {
        setValue (target, juce::dontSendNotification);

        // The slider may snap the target back to where it was: with interval 0.25 and a value of
        // 0.25, a target of 0.3 changes nothing and the text can stay.
        if (getValue() != before)
            updateValueText();
    }
}

void KestrixKnob::updateValueText()
{
    nameLabel.setText (getTextFromValue (getValue()), juce::dontSendNotification);
}

juce::String KestrixKnob::getTextFromValue (double value)
{
    if (parameter == nullptr)
        return "na";

    return parameter->getText ((float) value, valueTextLength);
}

// With 101 frames over 0 to 1, a value of 0.29 times 100 comes out just under 29 in binary; the
// lift makes it frame 29, not 28. The final limit also holds a choice index beyond the strip to
// the last frame.
int KestrixKnob::getCurrentFrame() const
{
    int frame = 0;

    if (useIndexParameter && indexParameter != nullptr)
        frame = indexParameter->getIndex();
    else if (valueRange > 0.0)
        // The tiny lift keeps a value that is exactly on a frame (k / lastFrame, rounded to
        // binary) from truncating to the frame before it.
        frame = (int) ((getValue() - getMinimum()) / valueRange * (double) lastFrame + 1.0e-6);

    return juce::jlimit (0, lastFrame, frame);
}

juce::Rectangle<int> KestrixKnob::frameArea() const
{
    return { (int) drawOffsetX, 0, frameWidth / imageScale, frameHeight / imageScale };
}

void KestrixKnob::paint (juce::Graphics& g)
{
    if (! imageStrip.isValid() || frameWidth <= 0 || frameHeight <= 0)
        return;

    const auto area = frameArea();

    // A repaint that touches only the label skips drawing the strip.
    if (! g.clipRegionIntersects (area))
        return;

    const int frame = getCurrentFrame();
    // Copies one frame from the strip: frame 3 of a strip with 100-pixel frames starts at row 300.
    g.drawImage (imageStrip, area.getX(), area.getY(), area.getWidth(), area.getHeight(),
                 0, frame * frameHeight, frameWidth, frameHeight);
}

void KestrixKnob::visibilityChanged()
{
    lockIcon.setVisible (isVisible() && locked);
}

void KestrixKnob::lookAndFeelChanged()
{
    juce::Slider::lookAndFeelChanged();
    popupMenu.setLookAndFeel (&getLookAndFeel());
}

//==============================================================================
void KestrixKnob::showPopup (bool restartCloseTimer)
{
    const auto text = getTextFromValue (getValue());

    if (popupDisplay == nullptr)
    {
        popupDisplay = std::make_unique<PopupDisplayComponent> (*this, bubbleOpacity);
        popupDisplay->setAllowedPlacement (popupPlacement);

        if (bubbleParent != nullptr)
            bubbleParent->addChildComponent (*popupDisplay);

        popupDisplay->setVisible (true);
        popupDisplay->updateText (text);
        return;
    }

    popupDisplay->setVisible (true);
    popupDisplay->updateText (text);

    if (restartCloseTimer)
        popupDisplay->startTimer (500);
}

// A time of 0 starts no closing timer, which suits a drag: mouseUp starts it instead. As with the
// popup, the call that creates the bubble ignores the time.
void KestrixKnob::showBubble (int fadeTimerMs)
{
    const auto text = getTextFromValue (getValue());

    if (valueBubble == nullptr)
    {
        valueBubble = std::make_unique<KestrixBubbleKnob> (*this, bubbleOpacity);

        if (bubbleParent != nullptr)
            bubbleParent->addChildComponent (*valueBubble);

        valueBubble->setText (text);
        valueBubble->fadeIn();
        return;
    }

    valueBubble->setText (text);

    // Skips the fade for a bubble that is already shown at its opacity and only changes its text.
    if (! valueBubble->isVisible() || valueBubble->getAlpha() < bubbleOpacity)
        valueBubble->fadeIn();

    if (fadeTimerMs > 0)
        valueBubble->startTimer (fadeTimerMs);
}

// Does nothing unless the value editor exists and is visible, so callers need not check.
void KestrixKnob::closeEditorSoon (int ms)
{
    if (valueEditor != nullptr && valueEditor->isVisible())
        valueEditor->startTimer (ms);
}

void KestrixKnob::openValueEditor()
{
    if (parameter == nullptr)
        return;

    // Takes the parameter's own value, not the slider's, and asks for a longer text than the
    // displays do.
    const auto text = parameter->getText (parameter->getValue(), 12);

    if (valueEditor == nullptr)
    {
        valueEditor = std::make_unique<KestrixBubbleEditValueKnob> (*this, bubbleOpacity);

        if (bubbleParent != nullptr)
            bubbleParent->addChildComponent (*valueEditor);

        valueEditor->setText (text);
        valueEditor->fadeIn();
    }
    else
    {
        valueEditor->fadeIn();
        valueEditor->setText (text);
    }

    // Selected and focused, so that typing replaces the old value directly.
    valueEditor->editor.selectAll();
    valueEditor->editor.grabKeyboardFocus();
}

//==============================================================================
void KestrixKnob::mouseEnter (const juce::MouseEvent& e)
{
    juce::Slider::mouseEnter (e);

    // While the mouse stays over the knob or its label, each tick of this timer refreshes the
    // label with the value.
    if (bubbleMode == 0)
        startTimer (hoverTimerId, 200);
}

void KestrixKnob::mouseExit (const juce::MouseEvent& e)
{
    juce::Slider::mouseExit (e);

    if (bubbleMode == 1 && popupDisplay != nullptr)
        popupDisplay->startTimer (500);
    else if (bubbleMode == 2 && valueBubble != nullptr)
        valueBubble->startTimer (500);
    else if (bubbleMode == 0 && ! nameLabel.isBeingEdited())
        startTimer (hoverTimerId, 450);
}

// Tests Alt first, then Shift, then the button, so Alt with Shift resets the value and does not
// open the editor. The Alt and Shift branches leave sliderHasGesture false, so the slider sees
// neither the drag nor the release that follows.
void KestrixKnob::mouseDown (const juce::MouseEvent& e)
{
    auto mods = e.mods;

    if (leftHandedMouse)
        mods = swapMouseButtons (mods);

    dragging = true;
    sliderHasGesture = false;

    if (mods.isAltDown())
    {
        juce::Slider::mouseDoubleClick (e);
        return;
    }

    if (editable && mods.isShiftDown())
    {
        openValueEditor();
        return;
    }

    if (! mods.isRightButtonDown())
    {
        if (editable)
            closeEditorSoon (bubbleMode == 2 ? 250 : 150);

        if (bubbleMode == 1 && popupDisplay == nullptr)
            showPopup (false);
        else if (bubbleMode == 2)
            showBubble (0);

        sliderHasGesture = true;
        // The slider receives the swapped buttons, so a left-handed user's main button drags the
        // knob.
        juce::Slider::mouseDown (withModifiers (e, mods));
        return;
    }

    // A right-click is no drag: the menu takes the mouse, and the release may never come here.
    dragging = false;

    if (editable || lockEnabled || midiLearnEnabled)
    {
        buildPopupMenu();
        auto& target = (menuInGrandparent && getParentComponent() != nullptr
                        && getParentComponent()->getParentComponent() != nullptr)
                           ? *getParentComponent()->getParentComponent()
                           : static_cast<juce::Component&> (*this);
        showControlMenu (popupMenu, *this, target, 0, [this] (int id) { handleMenuResult (id); });
    }
}

void KestrixKnob::mouseDrag (const juce::MouseEvent& e)
{
    dragging = true;

    // Only a drag that the slider saw start moves it; a Shift or right click does not.
    if (sliderHasGesture)
        juce::Slider::mouseDrag (e);

    if (bubbleMode == 0)
        updateValueText();
    else if (bubbleMode == 1)
        showPopup (false);
    else if (bubbleMode == 2 && ! e.mods.isShiftDown())
    {
        closeEditorSoon (150);
        showBubble (0);
    }

    // Moving the knob makes the text in an open editor out of date, so the editor goes away.
    if (editable && valueEditor != nullptr && valueEditor->isVisible())
        valueEditor->fadeOut();
}

void KestrixKnob::mouseUp (const juce::MouseEvent& e)
{
    dragging = false;

    if (bubbleMode == 1 && popupDisplay != nullptr)
        popupDisplay->startTimer (500);
    else if (bubbleMode == 2 && valueBubble != nullptr)
        valueBubble->startTimer (500);

    if (sliderHasGesture)
        juce::Slider::mouseUp (e);

    // Cleared after the release has been passed on, so the next press starts without a gesture.
    sliderHasGesture = false;
}

void KestrixKnob::mouseDoubleClick (const juce::MouseEvent& e)
{
    // Double-clicks on the label arrive here too; they open its text editor and must not reset the
    // knob.
    if (e.eventComponent != this)
        return;

    juce::Slider::mouseDoubleClick (e);

    if (bubbleMode == 2 && valueBubble != nullptr)
        showBubble (600);
}

// Moves one step per wheel event and wraps at the ends. With five steps, up from 0.25 gives 0.5,
// up from 1 gives 1.25 and wraps to 0, and down from 0 wraps to 1. Needs a bound parameter; with
// fewer than two steps there is no step size and it returns false.
bool KestrixKnob::wheelStepDiscrete (const juce::MouseWheelDetails& wheel)
{
    const int steps = parameter->getNumSteps();

    if (steps < 2)
        return false;

    const double step = 1.0 / (double) (steps - 1);
    double direction = wheel.deltaY > 0.0f ? 1.0 : -1.0;

    if (wheel.isReversed)
        direction = -direction;

    // Rounding to a whole number of steps brings a value that lies between two steps back onto the
    // grid.
    double newValue = (double) juce::roundToInt ((getValue() + direction * step) / step) * step;

    // The small tolerance keeps a rounding error at either end from being taken for a step past
    // it.
    if (newValue > getMaximum() + 1.0e-9)
        newValue = getMinimum();
    else if (newValue < getMinimum() - 1.0e-9)
        newValue = getMaximum();

    // Inside drag notifications, as the framework's own wheel does for continuous knobs, so the
    // editor's write of the step is one change gesture for the host.
    const juce::Slider::ScopedDragNotification gesture (*this);
    setValue (newValue, juce::sendNotificationSync);
    updateValueText();
    return true;
}

void KestrixKnob::mouseWheelMove (const juce::MouseEvent& e, const juce::MouseWheelDetails& wheel)
{
    if (bubbleMode == 0)
        updateValueText();

    if (parameter != nullptr && parameter->isDiscrete())
    {
        if (! isEnabled())
        {
            // Hands the event on to the parent, as the slider does for itself in the continuous
            // branch when disabled.
            juce::Component::mouseWheelMove (e, wheel);
            return;
        }

        wheelStepDiscrete (wheel);
    }
    else
    {
        juce::Slider::mouseWheelMove (e, wheel);
    }

    if (bubbleMode == 1)
    {
        // A wheel step has no mouse release to start the closing timer, so it is requested here.
        showPopup (true);
    }
    else if (bubbleMode == 2)
    {
        closeEditorSoon (150);
        showBubble (valueBubble == nullptr ? 0 : 600);
    }
}

//==============================================================================
void KestrixKnob::timerCallback (int timerId)
{
    if (timerId != hoverTimerId)
        return;

    if (nameLabel.isBeingEdited())
    {
        // Stops the refresh from overwriting what the user is typing; editorHidden starts the
        // timer again.
        stopTimer (hoverTimerId);
        return;
    }

    if (isMouseOver (true) || nameLabel.isMouseOver (true))
        updateValueText();
    else
        stopTimer (hoverTimerId);
}

void KestrixKnob::labelTextChanged (juce::Label* label)
{
    const double value = parameter != nullptr ? (double) parameter->getValueForText (label->getText()) : 0.0;
    // The value changes at once and only the notification is delayed, so the next line already
    // shows the typed value after limiting and snapping. An unbound knob goes to 0.
    setValue (value, juce::sendNotificationAsync);
    updateValueText();
}

void KestrixKnob::editorShown (juce::Label* label, juce::TextEditor&)
{
    // Widens the label to 70 pixels for typing, centred on its former middle: from x 0 and width
    // 50 it moves to x -10.
    label->setBounds (label->getX() + getWidth() / 2 - 35, label->getY(), 70, label->getHeight());
}

void KestrixKnob::editorHidden (juce::Label* label, juce::TextEditor&)
{
    // Repeats the label bounds of setPosition, so the two have to change together.
    label->setBounds ((int) labelX, (frameHeight + 6) / imageScale, getWidth(), 16);
    // The quick first tick shows the value if the mouse is still over the knob and otherwise stops
    // the timer.
    startTimer (hoverTimerId, 50);
}

//==============================================================================
void KestrixKnob::buildPopupMenu()
{
    buildControlMenu (popupMenu, ControlKind::knob, *this, editable, menuIconColour (*this));
}

void KestrixKnob::handleMenuResult (int itemId)
{
    // Passes openValueEditor along, so a menu choice can open the same editor as a Shift-click.
    handleControlMenuResult (*this, ControlKind::knob, itemId, [this] { openValueEditor(); });
}
} // namespace kestrix
