/*
 * Overrides the mouse handlers without calling juce::Label's, so a press runs onClick at once or
 * does nothing.
 */
#include "widgets/KestrixLabel.h"

KestrixLabel::KestrixLabel (const juce::String& componentName, const juce::String& text)
    : juce::Label (componentName, text)
{
}

void KestrixLabel::mouseEnter (const juce::MouseEvent&)
{
    if (onClick)
        setMouseCursor (juce::MouseCursor::PointingHandCursor);
}

void KestrixLabel::mouseDown (const juce::MouseEvent&)
{
    if (onClick)
        onClick();
}
