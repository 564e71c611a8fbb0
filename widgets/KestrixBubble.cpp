/*
 * Draws a rounded, centred text box and fades it between hidden and a set opacity. Both fades
 * share one animator, and a fadeOut that had something to hide ends by broadcasting a change
 * message.
 */
#include "widgets/KestrixBubble.h"

namespace kestrix
{
KestrixBubble::KestrixBubble (float maximumOpacity)
    : maxOpacity (maximumOpacity)
{
    setAlwaysOnTop (true);
    setAlpha (0.0f);
    setVisible (false);
}

KestrixBubble::~KestrixBubble()
{
    animator.cancelAllAnimations (false);
}

void KestrixBubble::setText (const juce::String& newText)
{
    text = newText;
    repaint();
}

void KestrixBubble::setFont (const juce::Font& newFont)
{
    if (newFont != font)
    {
        font = newFont;
        repaint();
    }
}

void KestrixBubble::fadeIn()
{
    // Completes a fade that is still running, so the new one starts from settled bounds and alpha.
    animator.cancelAnimation (this, true);

    if (! isVisible())
        setAlpha (0.0f);

    setVisible (true);
    animator.animateComponent (this, getBounds(), maxOpacity, 300, false, 1.0, 1.0);
}

void KestrixBubble::fadeOut()
{
    if (getAlpha() <= 0.0f)
        return;

    // The true argument fades a snapshot in the bubble's place, which lets the real component be
    // hidden at once below.
    if (isShowing())
        animator.animateComponent (this, getBounds(), 0.0f, 300, true, 1.0, 1.0);
    else
        setAlpha (0.0f); // no fade runs unseen; hidden means transparent for the next fade-in

    setVisible (false);
    sendChangeMessage();
}

void KestrixBubble::mouseDown (const juce::MouseEvent&)
{
    fadeOut();
}

void KestrixBubble::paint (juce::Graphics& g)
{
    // Inset by half a pixel, so the 1-pixel outline of a box 100 wide covers exactly pixels 0 and
    // 99.
    const auto box = juce::Rectangle<float> (0.5f, 0.5f, (float) getWidth() - 1.0f, (float) getHeight() - 1.0f);
    g.setColour (findColour (juce::BubbleComponent::backgroundColourId));
    g.fillRoundedRectangle (box, 4.0f);
    g.setColour (findColour (juce::BubbleComponent::outlineColourId));
    g.drawRoundedRectangle (box, 4.0f, 1.0f);
    g.setFont (font);
    g.setColour (findColour (juce::TooltipWindow::textColourId));
    g.drawFittedText (text, getLocalBounds(), juce::Justification::centred, 1);
}
} // namespace kestrix
