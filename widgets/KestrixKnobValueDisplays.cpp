// The knob's three value displays: the speech-bubble popup, the fading bubble and the typed-entry
// box. Each is created by the knob on first use, added to its bubble parent and reused.
#include "widgets/KestrixKnob.h"

namespace kestrix
{
namespace
{
constexpr int fadeMs = 300;
constexpr int editorTextLength = 12;

// Both bubbles take their font from the knob's look and feel, so the text they measure for their
// size is drawn in the same font.
juce::Font sliderPopupFont (KestrixKnob& knob)
{
    return knob.getLookAndFeel().getSliderPopupFont (knob);
}
} // namespace

void fadeInToOpacity (juce::ComponentAnimator& animator, juce::Component& component, float opacity)
{
    // A display hidden by a fade that could not animate (it was not on screen) may still carry
    // its old opacity; hidden always means transparent, so the next touch shows it again.
    if (! component.isVisible())
        component.setAlpha (0.0f);

    // Any opacity above zero means the display is already up or on its way, so repeated calls
    // during a drag do not restart the fade.
    if (component.getAlpha() != 0.0f)
        return;

    component.setVisible (true);
    // The target bounds are the current ones, so only the opacity moves.
    animator.animateComponent (&component, component.getBounds(), opacity, fadeMs, false, 1.0, 1.0);
}

void fadeOutThroughProxy (juce::ComponentAnimator& animator, juce::Component& component)
{
    if (component.getAlpha() <= 0.0f)
        return;

    // The animation runs on a snapshot standing in for the component, which needs the component to
    // be on screen; otherwise the opacity drops to zero without a fade.
    if (component.isShowing())
        animator.animateComponent (&component, component.getBounds(), 0.0f, fadeMs, true, 1.0, 1.0);
    else
        component.setAlpha (0.0f);

    // The real component goes at once, while the snapshot carries the visible fade.
    component.setVisible (false);
}

void paintValueBubbleBox (juce::Graphics& g, juce::Component& bubble, juce::Component& knob)
{
    // The one-pixel inset keeps the outline, which straddles the box edge, from being clipped: a
    // 61 by 25 bubble gets a 59 by 23 box.
    const auto box = juce::Rectangle<float> (1.0f, 1.0f, (float) bubble.getWidth() - 2.0f,
                                             (float) bubble.getHeight() - 2.0f);
    g.setColour (knob.findColour (juce::BubbleComponent::backgroundColourId));
    g.fillRoundedRectangle (box, 7.0f);
    g.setColour (knob.findColour (juce::BubbleComponent::outlineColourId));
    g.drawRoundedRectangle (box, 7.0f, 1.0f);
}

//==============================================================================
KestrixKnob::PopupDisplayComponent::PopupDisplayComponent (KestrixKnob& knob, float opacityToUse)
    : owner (knob),
      font (sliderPopupFont (knob)),
      opacity (opacityToUse)
{
    setAlwaysOnTop (true);
    setAllowedPlacement (owner.getLookAndFeel().getSliderPopupPlacement (owner));
    setLookAndFeel (&owner.getLookAndFeel());
    setAlpha (opacity);
}

void KestrixKnob::PopupDisplayComponent::updateText (const juce::String& newText)
{
    text = newText;
    // The text must be stored first, because placing the bubble asks getContentSize for the size
    // of the new text.
    setPosition (&owner, owner.popupDistance, owner.popupArrowLength);
    repaint();
}

void KestrixKnob::PopupDisplayComponent::getContentSize (int& width, int& height)
{
    // The text is centred, so the 18 extra pixels leave 9 on each side; a font 14 high gives a
    // height of 22 (22.4 cut down).
    width = (int) std::ceil (font.getStringWidthFloat (text)) + 18;
    height = (int) (font.getHeight() * 1.6f);
}

void KestrixKnob::PopupDisplayComponent::paintContent (juce::Graphics& g, int width, int height)
{
    g.setFont (font);
    g.setColour (owner.findColour (juce::TooltipWindow::textColourId, true));
    g.drawFittedText (text, 0, 0, width, height, juce::Justification::centred, 1);
}

// Fires once and ends the popup's life: the local pointer takes ownership from the knob and
// deletes this object on return, so nothing may use the popup afterwards.
void KestrixKnob::PopupDisplayComponent::timerCallback()
{
    stopTimer();
    setLookAndFeel (nullptr);
    // The knob forgets the popup before it goes; the next touch makes a new one.
    auto doomed = std::move (owner.popupDisplay);
}

//==============================================================================
KestrixKnob::KestrixBubbleKnob::KestrixBubbleKnob (KestrixKnob& knob, float maximumOpacity)
    : owner (knob),
      font (sliderPopupFont (knob)),
      maxOpacity (maximumOpacity)
{
    setAlwaysOnTop (true);
    setLookAndFeel (&owner.getLookAndFeel());
    // Hidden and transparent is the state from which fadeInToOpacity starts a fade.
    setAlpha (0.0f);
    setVisible (false);
    // Clicks pass through to whatever lies beneath the bubble.
    setInterceptsMouseClicks (false, false);
}

KestrixKnob::KestrixBubbleKnob::~KestrixBubbleKnob()
{
    animator.cancelAllAnimations (false);
    setLookAndFeel (nullptr);
}

void KestrixKnob::KestrixBubbleKnob::setText (const juce::String& newText)
{
    // A running fade would keep pulling the bubble to the bounds it began with, so it is finished
    // first, jumping to its final opacity, and only then is the bubble moved.
    animator.cancelAnimation (this, true);
    text = newText;

    const int textWidth = (int) std::ceil (font.getStringWidthFloat (text));
    // Centres the bubble under the knob, in the coordinates of the knob's parent: with a knob at x
    // 100, 50 wide, and text 40 wide, x is 100 + (50 - 60) / 2 = 95.
    const int x = owner.getX() + (owner.getWidth() - (textWidth + 20)) / 2 + (int) owner.bubbleOffset.x;
    const int y = owner.getY() + owner.getHeight() + 5 + (int) owner.bubbleOffset.y;
    setBounds (x, y, textWidth + 21, 3 + (int) (1.6f * font.getHeight()));
    repaint();
}

void KestrixKnob::KestrixBubbleKnob::fadeIn()
{
    // A new touch cancels the fade-out still pending from the last release.
    stopTimer();
    fadeInToOpacity (animator, *this, maxOpacity);
}

void KestrixKnob::KestrixBubbleKnob::timerCallback()
{
    stopTimer();
    fadeOutThroughProxy (animator, *this);
}

void KestrixKnob::KestrixBubbleKnob::paint (juce::Graphics& g)
{
    paintValueBubbleBox (g, *this, owner);
    g.setFont (font);
    g.setColour (owner.findColour (juce::TooltipWindow::textColourId, true));
    g.drawFittedText (text, getLocalBounds(), juce::Justification::centred, 1);
}

//==============================================================================
KestrixKnob::KestrixBubbleEditValueKnob::KestrixBubbleEditValueKnob (KestrixKnob& knob, float maximumOpacity)
    : owner (knob),
      maxOpacity (maximumOpacity)
{
    setAlwaysOnTop (true);
    setLookAndFeel (&owner.getLookAndFeel());
    setAlpha (0.0f);
    setVisible (false);
    setWantsKeyboardFocus (true);

    addAndMakeVisible (editor);
    editor.setWantsKeyboardFocus (true);
    editor.setJustification (juce::Justification::centred);
    editor.setFont (KestrixLookAndFeel::productFont (14.0f));
    editor.setColour (juce::TextEditor::textColourId, juce::Colour (0xff202020));
    // The false here and in setText keeps the editor from reporting the text as a change.
    editor.setText ("0", false);
    editor.addListener (this);
}

KestrixKnob::KestrixBubbleEditValueKnob::~KestrixBubbleEditValueKnob()
{
    editor.removeListener (this);
    animator.cancelAllAnimations (false);
    setLookAndFeel (nullptr);
}

void KestrixKnob::KestrixBubbleEditValueKnob::setText (const juce::String& newText)
{
    // At least 50 wide, and centred on narrower knobs: a knob 40 wide at x 100 gets a box 50 wide
    // at x 95, before the offset.
    const int w = juce::jmax (50, owner.getWidth());
    setBounds (owner.getX() + (int) owner.bubbleOffset.x - (w - owner.getWidth()) / 2,
               owner.getY() + owner.getHeight() + 5 + (int) owner.bubbleOffset.y, w, 28);
    editor.setBounds (0, -2, w, 28);
    editor.setText (newText, false);
    repaint();
}

void KestrixKnob::KestrixBubbleEditValueKnob::fadeIn()
{
    stopTimer();
    fadeInToOpacity (animator, *this, maxOpacity);
}

void KestrixKnob::KestrixBubbleEditValueKnob::fadeOut()
{
    stopTimer();
    fadeOutThroughProxy (animator, *this);
}

void KestrixKnob::KestrixBubbleEditValueKnob::paint (juce::Graphics& g)
{
    paintValueBubbleBox (g, *this, owner);
}

void KestrixKnob::KestrixBubbleEditValueKnob::timerCallback()
{
    fadeOut();
}

void KestrixKnob::KestrixBubbleEditValueKnob::textEditorReturnKeyPressed (juce::TextEditor&)
{
    auto* parameter = owner.getParameter();

    if (parameter == nullptr)
        return;

    // The parameter turns the text into a normalised value, and the host is told of the change.
    parameter->setValueNotifyingHost (parameter->getValueForText (editor.getText()));
    // Reads the value back, so the field shows what the parameter accepted rather than what was
    // typed; the selected text can then be overtyped for another try.
    editor.setText (parameter->getText (parameter->getValue(), editorTextLength), false);
    editor.grabKeyboardFocus();
    editor.selectAll();
}

void KestrixKnob::KestrixBubbleEditValueKnob::textEditorEscapeKeyPressed (juce::TextEditor&)
{
    // The typed text is dropped without touching the parameter; the box fades after a short wait.
    startTimer (250);
}

void KestrixKnob::KestrixBubbleEditValueKnob::textEditorFocusLost (juce::TextEditor&)
{
    // A fadeIn within this half second stops the timer and keeps the box open.
    startTimer (500);
}
} // namespace kestrix
