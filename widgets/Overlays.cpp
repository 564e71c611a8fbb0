/*
 * Draws two timer-driven overlays and a click area. The timers advance or refresh state, and the
 * paint methods draw whatever state is current. ClickArea paints a tint while highlighted and
 * sends mouse input to a live target control or, for a press without one, to its own callback.
 */
#include "widgets/Overlays.h"

#include "widgets/KestrixLookAndFeel.h"

namespace kestrix
{
LoadingOverlay::LoadingOverlay (const juce::String& messageWord)
    : message (messageWord)
{
}

void LoadingOverlay::timerCallback()
{
    dots << ".";

    // The fourth dot is wiped within the same tick, so successive ticks show one, two, three and
    // then no dots.
    if (dots.length() > 3)
        dots.clear();

    repaint();
}

void LoadingOverlay::paint (juce::Graphics& g)
{
    const int w = getWidth(), h = getHeight();
    const auto ink = juce::Colour (0xff202020).brighter (0.15f);

    g.fillAll (juce::Colour (0xffc9c9c9).withAlpha (0.55f));
    g.setFont (KestrixLookAndFeel::productFont (50.0f));
    g.setColour (ink);
    // The message ends where the dots begin, at w / 2 + 50, so it stays still while the dots grow.
    // With w = 400 both meet at x = 250.
    g.drawText (message, 0, h / 2 - 25, w / 2 + 50, 50, juce::Justification::centredRight, true);
    g.drawText (dots, w / 2 + 50, h / 2 - 25, w / 2, 50, juce::Justification::centredLeft, false);

    const float dashes[] = { 12.0f, 12.0f };
    const float l = 7.0f, t = 7.0f, r = (float) w - 7.0f, b = (float) h - 7.0f;

    for (const auto& edge : { juce::Line<float> (l, t, r, t), juce::Line<float> (r, t, r, b),
                              juce::Line<float> (r, b, l, b), juce::Line<float> (l, b, l, t) })
        g.drawDashedLine (edge, dashes, 2, 5.0f);
}

void DebugOverlay::timerCallback()
{
    // Nothing here repaints, so a callback that changes `text` has to request the repaint itself.
    if (onTimer)
        onTimer();
}

void DebugOverlay::paint (juce::Graphics& g)
{
    g.fillAll (juce::Colour (0xff808080));
    g.setColour (findColour (juce::TooltipWindow::textColourId, true));
    g.drawFittedText (text, getLocalBounds(), juce::Justification::centred, 1);
}

void ClickArea::paint (juce::Graphics& g)
{
    if (highlighted)
        g.fillAll (juce::Colour (0x33800080));
}

void ClickArea::mouseEnter (const juce::MouseEvent&)
{
    if (onClick || forwardTo != nullptr)
        setMouseCursor (juce::MouseCursor::PointingHandCursor);
}

void ClickArea::mouseDown (const juce::MouseEvent& e)
{
    // A live target wins over onClick. The SafePointer turns null once the target is deleted, and
    // presses then fall back to onClick. The event is converted so that the target sees positions
    // in its own coordinates.
    if (auto* target = forwardTo.getComponent())
        target->mouseDown (e.getEventRelativeTo (target));
    else if (onClick)
        onClick();
}

void ClickArea::mouseDrag (const juce::MouseEvent& e)
{
    if (auto* target = forwardTo.getComponent())
        target->mouseDrag (e.getEventRelativeTo (target));
}

void ClickArea::mouseUp (const juce::MouseEvent& e)
{
    if (auto* target = forwardTo.getComponent())
        target->mouseUp (e.getEventRelativeTo (target));
}

void ClickArea::mouseDoubleClick (const juce::MouseEvent& e)
{
    if (auto* target = forwardTo.getComponent())
        target->mouseDoubleClick (e.getEventRelativeTo (target));
}

void ClickArea::mouseWheelMove (const juce::MouseEvent& e, const juce::MouseWheelDetails& wheel)
{
    // Without a target the base class offers the wheel turn to the parent component.
    if (auto* target = forwardTo.getComponent())
        target->mouseWheelMove (e.getEventRelativeTo (target), wheel);
    else
        Component::mouseWheelMove (e, wheel);
}
} // namespace kestrix
