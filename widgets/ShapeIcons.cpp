/*
 * Draws small clickable icons and reports presses through onClick. WaveformIcon maps its shape
 * number to a path in createShapePath, which also works without an instance, and paint strokes
 * that path in a colour chosen by `selected`. SelectorTriangle computes its three corners from its
 * size at each paint. Neither class changes its own state on a press; that is left to the
 * callback.
 */
#include "widgets/ShapeIcons.h"

namespace
{
const juce::PathStrokeType iconStroke (1.25f, juce::PathStrokeType::mitered, juce::PathStrokeType::butt);

juce::Path squareWave (float w, float h, float half)
{
    juce::Path p;
    p.startNewSubPath (1.0f, h - 1.0f);
    p.lineTo (1.0f, 1.0f);
    p.lineTo (half, 1.0f);
    p.lineTo (half, h - 1.0f);
    p.lineTo (w - 1.0f, h - 1.0f);
    p.lineTo (w - 1.0f, 1.0f);
    return p;
}

// The envelope icon; `mirrored` flips every y (the inverted envelope).
juce::Path envelope (float w, float h, bool mirrored)
{
    // Fractions count from the top, so 0.05 is near the upper edge. Mirrored, 0.05 becomes 0.95
    // and the peak turns into a dip.
    auto y = [h, mirrored] (float fraction) { return (mirrored ? 1.0f - fraction : fraction) * h; };

    juce::Path p;
    p.startNewSubPath (0.0f, y (0.95f));
    p.lineTo (0.1f * w, y (0.95f));
    // Three curves join end to end: up to the peak at 0.3 w, down to mid-height at 0.6 w, then
    // back to the base level at 0.95 w.
    p.cubicTo (0.15f * w, y (0.95f), 0.22f * w, y (0.15f), 0.3f * w, y (0.05f));
    p.cubicTo (0.38f * w, y (0.0f), 0.45f * w, y (0.45f), 0.6f * w, y (0.5f));
    p.cubicTo (0.75f * w, y (0.55f), 0.85f * w, y (0.95f), 0.95f * w, y (0.95f));
    return p;
}
} // namespace

WaveformIcon::WaveformIcon()
{
    setBufferedToImage (true);
    setMouseCursor (juce::MouseCursor::PointingHandCursor);
}

void WaveformIcon::setShape (int newShape)
{
    shape = newShape;
    // The icon is cached as an image, so the new shape needs a repaint to appear. The same holds
    // for code that sets `selected` directly.
    repaint();
}

juce::Path WaveformIcon::createShapePath (int shapeToDraw, float w, float h)
{
    // Cut to a whole pixel so the falling edge is placed as in paint: w = 25 gives 12.
    const float half = (float) ((int) w / 2);
    juce::Path p;

    switch (shapeToDraw)
    {
        // Shapes 0 and 2 share one path; paint adds the extra marks for shape 0.
        case 0:
        case 2:
            return squareWave (w, h, half);
        case 1:
            // A ramp rising from the bottom left to the top right, then dropping straight down.
            p.startNewSubPath (1.0f, h - 1.0f);
            p.lineTo (w - 1.0f, 1.0f);
            p.lineTo (w - 1.0f, h - 1.0f);
            return p;
        case 3:
            return envelope (w, h, false);
        case 4:
            return envelope (w, h, true);
        case 5:
            // A single pulse with flat feet 4 px long on both sides.
            p.startNewSubPath (1.0f, h - 1.0f);
            p.lineTo (5.0f, h - 1.0f);
            p.lineTo (5.0f, 1.0f);
            p.lineTo (w - 5.0f, 1.0f);
            p.lineTo (w - 5.0f, h - 1.0f);
            p.lineTo (w - 1.0f, h - 1.0f);
            return p;
        default:
            // An unknown shape yields an empty path, and stroking it draws nothing.
            return p;
    }
}

void WaveformIcon::paint (juce::Graphics& g)
{
    const float w = (float) getWidth(), h = (float) getHeight();
    g.setColour (juce::Colour (selected ? 0xffffac5c : 0xffc1c1c1));

    if (shape == 0)
    {
        // The pulse-width mark: a dotted line where the narrower pulse ends.
        const float half = (float) (getWidth() / 2);
        g.drawLine (half + 1.0f, 1.0f, half + 2.0f, 1.0f, 1.0f);

        juce::Path dotted;
        // Two thirds of the way across: at w = 30 the dotted line stands at x = 20, right of the
        // solid edge at 15.
        dotted.startNewSubPath (w / 1.5f, 1.0f);
        dotted.lineTo (w / 1.5f, h - 1.0f);
        const float dashes[] = { 1.0f, 1.0f };
        juce::Path dashed;
        // createDashedStroke returns the outline of the dashes, already at stroke width, so the
        // result is filled rather than stroked.
        iconStroke.createDashedStroke (dashed, dotted, dashes, 2);
        g.fillPath (dashed);
    }

    g.strokePath (createShapePath (shape, w, h), iconStroke);
}

void WaveformIcon::mouseDown (const juce::MouseEvent&)
{
    if (onClick)
        onClick();
}

SelectorTriangle::SelectorTriangle()
{
    setInterceptsMouseClicks (true, false);
}

void SelectorTriangle::paint (juce::Graphics& g)
{
    const float w = (float) getWidth(), h = (float) getHeight();
    const float cx = w / 2.0f;
    // s is both half the base and the full height. A 20 x 30 component gives s = 8: a triangle 16
    // px wide and 8 px high, centred in the component.
    const float s = juce::jmin (w, h) * 0.4f;
    const float top = h / 2.0f - s / 2.0f;
    const float bottom = h / 2.0f + s / 2.0f;
    // Swapping base and tip turns the triangle round without moving its centre.
    const float baseY = pointsUp ? bottom : top;
    const float tipY = pointsUp ? top : bottom;

    juce::Path triangle;
    triangle.addTriangle (cx - s, baseY, cx + s, baseY, cx, tipY);
    g.setColour (juce::Colours::white);
    g.strokePath (triangle, juce::PathStrokeType (1.0f));
    g.fillPath (triangle);
}

void SelectorTriangle::mouseDown (const juce::MouseEvent&)
{
    if (onClick)
        onClick();
}
