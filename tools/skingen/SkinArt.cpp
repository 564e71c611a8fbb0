/*
 * Paints the skin's pictures in code and returns them as images. drawSkinSlot picks a painter by
 * slot number, drawTopBarButton picks a glyph by name, and drawPadlock stands alone. Painters
 * start from a transparent canvas made by blank and draw back to front at fixed pixel coordinates,
 * so the order of the drawing calls decides what stays visible. Controls with many positions
 * become one tall strip whose frames are stacked downwards, frame f starting at f times the frame
 * height. Nothing is kept between calls.
 */
#include "SkinArt.h"

#include <cmath>
#include <functional>
#include <vector>

// The product's look: a dark, calm panel of charcoal greys, warm-white pointers and one orange
// accent (the colour of the selector texts), lit lamps in a warm red. Pictures are drawn at twice
// the editor's logical size. Shading runs mostly along one axis and surfaces stay flat, so the
// PNG rows repeat and the embedded data stays small.

namespace skingen
{
namespace
{
using juce::Colour;
using juce::Graphics;
using juce::Image;
using juce::Path;
using juce::Point;
using juce::Rectangle;

constexpr float pi = juce::MathConstants<float>::pi;

namespace colours
{
const Colour panel (0xff2a2b2d);
const Colour panelLower (0xff1f2022);
const Colour inset (0xff232426);
const Colour topBar (0xff1c1d1f);
const Colour cheek (0xff18191b);
const Colour hole (0xff0c0d0e);
const Colour edgeDark (0xff111213);
const Colour accent (0xffffac5c);
const Colour pointer (0xffece7dc);
const Colour lamp (0xffff5a3c);
const Colour lampOff (0xff3a1a16);
const Colour iconGrey (0xffaeb2b8);
const Colour lineGrey (0xffc1c1c1);
} // namespace colours

// The last argument clears the pixels, so whatever a painter leaves untouched stays fully
// transparent.
Image blank (int w, int h)
{
    return Image (Image::ARGB, w, h, true);
}

// Sets the fill without drawing anything; the caller fills a shape next, before another setColour
// replaces the gradient. The colours are pinned to the top and bottom of area in canvas
// coordinates, so area should be the bounds of that shape.
void verticalFill (Graphics& g, Rectangle<float> area, Colour top, Colour bottom)
{
    g.setGradientFill (juce::ColourGradient (top, 0.0f, area.getY(), bottom, 0.0f, area.getBottom(), false));
}

Rectangle<float> circle (Point<float> centre, float radius)
{
    return { centre.x - radius, centre.y - radius, radius * 2.0f, radius * 2.0f };
}

// Angles are radians from the positive x axis and run clockwise on screen, because y grows
// downwards: 0 points right and pi / 2 points down. Path::addCentredArc differs, counting
// clockwise from twelve o'clock.
Point<float> polar (Point<float> centre, float radius, float angle)
{
    return { centre.x + radius * std::cos (angle), centre.y + radius * std::sin (angle) };
}

void glow (Graphics& g, Point<float> centre, float radius, Colour colour)
{
    // Three soft rings read as light without a radial gradient's cost.
    for (const auto& [scale, alpha] : { std::pair { 2.3f, 0.10f }, std::pair { 1.75f, 0.16f }, std::pair { 1.35f, 0.28f } })
    {
        // The rings are full discs laid over each other, so the light builds up towards the
        // centre. A radius of 7 gives discs of 16.1, 12.25 and 9.45 px, with a combined alpha of
        // about 0.46 where all three overlap.
        g.setColour (colour.withAlpha (alpha));
        g.fillEllipse (circle (centre, radius * scale));
    }
}

void screw (Graphics& g, Point<float> centre, float radius, float slotAngle)
{
    g.setColour (juce::Colours::black.withAlpha (0.45f));
    g.fillEllipse (circle (centre.translated (0.0f, 1.0f), radius + 1.0f));
    verticalFill (g, circle (centre, radius), Colour (0xff6a6d72), Colour (0xff34363a));
    g.fillEllipse (circle (centre, radius));
    g.setColour (Colour (0xff1a1b1d));
    // Two points half a turn apart put the slot through the centre. The width has a floor of 1 px
    // so that small screws keep a visible slot; a radius of 5 gives 1.4 px.
    g.drawLine ({ polar (centre, radius * 0.7f, slotAngle), polar (centre, radius * 0.7f, slotAngle + pi) },
                juce::jmax (1.0f, radius * 0.28f));
}

// A dark slot cut into the panel, its lower lip catching the light.
void drawSlot (Graphics& g, Rectangle<float> slot, float corner)
{
    // The lighter shape sits one pixel lower and is drawn first, so the dark slot then hides it
    // except for a thin strip along the bottom.
    g.setColour (Colour (0xff3a3b3e));
    g.fillRoundedRectangle (slot.translated (0.0f, 1.0f), corner);
    g.setColour (colours::hole);
    g.fillRoundedRectangle (slot, corner);
}

//==============================================================================================
// Knobs: a skirt, a cap with a fixed top light, a
// warm-white pointer line and an orange mark on the skirt. Outside the skirt all is clear, so
// the panel's scale ticks show through.
struct KnobStyle
{
    // In a 110 px square frame the half size is 55, so a value of 0.72 gives a skirt of 39.6 px.
    // Keep this larger than capRadius, since the orange mark is drawn in the ring between the two.
    float skirtRadius;  // of the frame's half size
    float capRadius;
    Colour skirtTop, skirtBottom;
    Colour capTop, capBottom;
    Colour pointerColour;
    Colour markColour;
};

// The angle turns just the mark and the pointer. Shadows, gradients and the rim light are the same
// in each frame, which makes the light seem to stay still while the knob moves.
void drawKnob (Graphics& g, Rectangle<float> frame, float angle, const KnobStyle& style)
{
    const auto centre = frame.getCentre();
    const float half = juce::jmin (frame.getWidth(), frame.getHeight()) * 0.5f;
    const float skirt = half * style.skirtRadius;
    const float cap = half * style.capRadius;

    g.setColour (juce::Colours::black.withAlpha (0.45f));
    g.fillEllipse (circle (centre.translated (0.0f, skirt * 0.06f), skirt * 1.02f));

    verticalFill (g, circle (centre, skirt), style.skirtTop, style.skirtBottom);
    g.fillEllipse (circle (centre, skirt));

    g.setColour (style.markColour);
    // The mark keeps clear of both edges of the ring. With half 55, skirt 39.6 and cap 28.6 it
    // runs from 31.35 to 37.95 px off the centre.
    g.drawLine ({ polar (centre, cap + (skirt - cap) * 0.25f, angle), polar (centre, skirt - half * 0.03f, angle) },
                juce::jmax (1.5f, half * 0.07f));

    g.setColour (juce::Colours::black.withAlpha (0.5f));
    // The cap's own shadow is slightly larger than the cap and shifted down, so it shows as a thin
    // dark rim that is heavier below.
    g.fillEllipse (circle (centre.translated (0.0f, half * 0.025f), cap + 0.8f));
    verticalFill (g, circle (centre, cap), style.capTop, style.capBottom);
    g.fillEllipse (circle (centre, cap));

    // The fixed light on the cap's upper rim.
    Path rim;
    // These angles count from twelve o'clock, so the arc reaches about 76 degrees to either side
    // of the top. The 1.2 px inset keeps the stroke within the cap.
    rim.addCentredArc (centre.x, centre.y, cap - 1.2f, cap - 1.2f, 0.0f, -pi * 0.42f, pi * 0.42f, true);
    g.setColour (juce::Colours::white.withAlpha (0.16f));
    g.strokePath (rim, juce::PathStrokeType (juce::jmax (1.0f, half * 0.03f), juce::PathStrokeType::curved,
                                              juce::PathStrokeType::rounded));

    g.setColour (style.pointerColour);
    // Drawn last so that neither the cap nor its rim light covers it. It starts at 22 percent of
    // the cap radius, leaving the middle of the cap plain.
    g.drawLine ({ polar (centre, cap * 0.22f, angle), polar (centre, cap * 0.90f, angle) },
                juce::jmax (2.0f, half * 0.075f));
}

// The sweep is 270 degrees. With 129 frames, frame 0 gives -225 degrees (lower left), frame 64
// gives -90 (straight up) and frame 128 gives 45 (lower right). frames must be at least 2, because
// the divisor is frames - 1.
float knobAngle (int frame, int frames)
{
    const float degrees = -225.0f + 270.0f * (float) frame / (float) (frames - 1);
    return juce::degreesToRadians (degrees);
}

Image drawKnobStrip (int width, int frameHeight, const KnobStyle& style)
{
    // An odd count gives an exact middle frame, 64, in which the pointer stands straight up.
    constexpr int frames = 129;
    auto image = blank (width, frameHeight * frames);
    Graphics g (image);
    for (int f = 0; f < frames; ++f)
    {
        Graphics::ScopedSaveState save (g);
        const Rectangle<float> frame (0.0f, (float) (f * frameHeight), (float) width, (float) frameHeight);
        // The clip keeps a knob from painting into the frames above and below. The saved state has
        // to be restored on every pass: clip regions intersect, so without it the second frame
        // would be left with nothing to draw on.
        g.reduceClipRegion (frame.toNearestInt());
        drawKnob (g, frame, knobAngle (f, frames), style);
    }
    return image;
}

// Serves two knob sizes in drawStandardSlot, which works because the radii are fractions of the
// frame. It copies pointer and accent, which are defined above it and so are initialised first.
const KnobStyle panelKnob { 0.72f, 0.52f, Colour (0xff2e3034), Colour (0xff141517), Colour (0xff4b4f55),
                            Colour (0xff2a2c30), colours::pointer, colours::accent };

//==============================================================================================
// The vertical fader: a dark slot and a cap with a warm-white index line. The cap's travel
// matches the panel's tick marks: from 26 px above the bottom to 26 px below the top.
Image drawSliderStrip()
{
    // These frames need no clip: at its highest the cap starts at y 9, and at its lowest its
    // shadow ends at 225, inside the 240 px frame. Check both ends again if the cap or its travel
    // grows.
    constexpr int width = 104, frameHeight = 240, frames = 129;
    auto image = blank (width, frameHeight * frames);
    Graphics g (image);
    const float cx = 52.0f;

    for (int f = 0; f < frames; ++f)
    {
        const float top = (float) (f * frameHeight);
        const Rectangle<float> slot (cx - 6.0f, top + 12.0f, 12.0f, 216.0f);
            drawSlot (g, slot, 6.0f);

        // Frame 0 is the lowest position. Travel is subtracted because y grows downwards: within
        // the frame the cap's centre is at 204 for frame 0, at 115 for frame 64 and at 26 for
        // frame 128.
        const float cy = top + 204.0f - 178.0f * (float) f / (float) (frames - 1);
        const Rectangle<float> capArea (cx - 30.0f, cy - 17.0f, 60.0f, 34.0f);

        g.setColour (juce::Colours::black.withAlpha (0.45f));
        g.fillRoundedRectangle (capArea.translated (0.0f, 3.0f).expanded (1.0f), 6.0f);
        g.setColour (colours::edgeDark);
        g.fillRoundedRectangle (capArea, 5.0f);

        const auto inner = capArea.reduced (1.5f);
        // The two halves carry opposite gradients, darkest where they meet, so the cap looks
        // hollowed towards the index line.
        auto upper = inner.withHeight (inner.getHeight() * 0.5f);
        auto lower = inner.withTrimmedTop (inner.getHeight() * 0.5f);
        verticalFill (g, upper, Colour (0xff585c63), Colour (0xff303236));
        g.fillRoundedRectangle (upper, 4.0f);
        verticalFill (g, lower, Colour (0xff26282b), Colour (0xff3d4046));
        g.fillRoundedRectangle (lower, 4.0f);

        g.setColour (juce::Colours::black.withAlpha (0.35f));
        // Grip lines, two above and two below. They leave the middle free for the index line,
        // which takes up 1.5 px to either side of cy.
        for (const float dy : { -10.0f, -6.0f, 6.0f, 10.0f })
            g.fillRect (Rectangle<float> (cx - 24.0f, cy + dy - 0.5f, 48.0f, 1.0f));

        g.setColour (colours::pointer);
        g.fillRect (Rectangle<float> (cx - 27.0f, cy - 1.5f, 54.0f, 3.0f));
    }
    return image;
}

//==============================================================================================
// Lever switches: a slot with detent marks and a bright metal handle.
void drawLeverHandle (Graphics& g, Rectangle<float> handle, bool vertical, Colour grooveColour)
{
    // The shadow is 1 px larger all round and 2.5 px lower, so most of it shows beneath the
    // handle.
    g.setColour (juce::Colours::black.withAlpha (0.5f));
    g.fillRoundedRectangle (handle.translated (0.0f, 2.5f).expanded (1.0f), 5.0f);
    verticalFill (g, handle, Colour (0xffdcdbd5), Colour (0xff8a8b87));
    g.fillRoundedRectangle (handle, 4.0f);
    g.setColour (Colour (0xff3c3d40));
    g.drawRoundedRectangle (handle.reduced (0.5f), 4.0f, 1.0f);
    g.setColour (grooveColour);
    // vertical means the direction in which the lever moves. The groove lies across that movement,
    // so a vertically moving handle gets a horizontal line.
    if (vertical)
        g.fillRect (Rectangle<float> (handle.getX() + 4.0f, handle.getCentreY() - 1.0f, handle.getWidth() - 8.0f, 2.0f));
    else
        g.fillRect (Rectangle<float> (handle.getCentreX() - 1.0f, handle.getY() + 4.0f, 2.0f, handle.getHeight() - 8.0f));
}

// positions holds y offsets from top in ascending order. It must not be empty, as its first and
// last entries set the slot's length: 34, 78 and 122 give a slot from 19 to 137. lit is an index
// into the list, not a choice number, and must lie within it.
void drawVerticalLever (Graphics& g, float top, const std::vector<float>& positions, int lit, Colour grooveColour)
{
    const float cx = 26.0f;
    const float first = positions.front(), last = positions.back();
    const Rectangle<float> slot (cx - 7.0f, top + first - 15.0f, 14.0f, last - first + 30.0f);
    drawSlot (g, slot, 6.0f);

    g.setColour (Colour (0xff6d7075));
    // The marks cover x 45 to 49, to the right of the handle and its shadow, which end at 44, so
    // the mark beside the handle stays visible too.
    for (const float y : positions)
        g.fillEllipse (circle ({ cx + 21.0f, top + y }, 2.0f));

    drawLeverHandle (g, { cx - 17.0f, top + positions[(size_t) lit] - 10.0f, 34.0f, 20.0f }, true, grooveColour);
}

// Frame i shows choice i; choice 0 sits at the bottom (the top caption is the highest choice).
Image drawVerticalSwitchStrip (int frames, const std::vector<float>& positionsTopDown)
{
    constexpr int width = 58, frameHeight = 160;
    auto image = blank (width, frameHeight * frames);
    Graphics g (image);
    // frames must equal the number of positions, because frames - 1 - f is used as an index. With
    // offsets 26, 60, 94 and 128, frame 0 takes index 3 and shows the lever at 128, while frame 3
    // shows it at 26.
    for (int f = 0; f < frames; ++f)
        drawVerticalLever (g, (float) (f * frameHeight), positionsTopDown, frames - 1 - f, Colour (0xff55575b));
    return image;
}

// Frame f puts the handle at xs[f], so the order runs from left to right without the reversal that
// the vertical strip needs.
Image drawHorizontalSwitchStrip()
{
    constexpr int width = 160, frameHeight = 58, frames = 3;
    auto image = blank (width, frameHeight * frames);
    Graphics g (image);
    const float xs[frames] = { 36.0f, 80.0f, 124.0f };
    for (int f = 0; f < frames; ++f)
    {
        const float top = (float) (f * frameHeight);
        // The lever sits above the middle of its 58 px frame. The handle's shadow ends at 40.5, so
        // the rest of the frame below stays clear.
        const float cy = top + 20.0f;
        // The slot runs from 22 to 138, which is 14 px past the outer handle positions at 36 and
        // 124.
        const Rectangle<float> slot (22.0f, cy - 7.0f, 116.0f, 14.0f);
            drawSlot (g, slot, 6.0f);
        drawLeverHandle (g, { xs[f] - 10.0f, cy - 17.0f, 20.0f, 34.0f }, false, Colour (0xff55575b));
    }
    return image;
}

// The two states are separate pictures, not frames of a strip. On selects index 1, the lower
// position at 82; off selects the upper one at 34.
Image drawTwoStateLever (bool on)
{
    auto image = blank (58, 120);
    Graphics g (image);
    drawVerticalLever (g, 0.0f, { 34.0f, 82.0f }, on ? 1 : 0, Colour (0xff55575b));
    return image;
}

//==============================================================================================
// Lamp buttons: a lamp above a square cap in one of three colours; on, the lamp lights and the
// cap sits a little deeper.
void drawLamp (Graphics& g, Point<float> centre, float radius, bool on, Colour light)
{
    g.setColour (colours::edgeDark);
    g.fillEllipse (circle (centre, radius + 1.5f));
    if (on)
    {
        // The glow comes after the dark rim and before the lens, so it tints the rim and its
        // surroundings but leaves the lens colours as given.
        glow (g, centre, radius, light);
        verticalFill (g, circle (centre, radius), light.brighter (0.6f), light);
        g.fillEllipse (circle (centre, radius));
        g.setColour (juce::Colours::white.withAlpha (0.55f));
        // A small highlight up and to the left of the centre makes the lens look domed; the unlit
        // lamp has none.
        g.fillEllipse (circle (centre.translated (-radius * 0.25f, -radius * 0.3f), radius * 0.35f));
    }
    else
    {
        // The unlit colours are derived from the light itself, so one argument serves both states
        // and a new lamp colour needs no matching dark shade.
        verticalFill (g, circle (centre, radius), light.withMultipliedBrightness (0.35f).withMultipliedSaturation (0.6f),
                      light.withMultipliedBrightness (0.18f));
        g.fillEllipse (circle (centre, radius));
    }
}

// Pressing trims 3 px from the top of the body and leaves its lower edge where it was. The dark
// gap above the cap grows from 4 to 7 px, and the face loses 12 percent of its brightness.
void drawCap (Graphics& g, Rectangle<float> well, Colour cap, bool pressed)
{
    g.setColour (colours::hole);
    g.fillRoundedRectangle (well, 8.0f);
    const float dy = pressed ? 3.0f : 0.0f;
    auto body = well.reduced (4.0f).withTrimmedTop (dy);
    const auto face = pressed ? cap.withMultipliedBrightness (0.88f) : cap;
    verticalFill (g, body, face.brighter (0.12f), face.darker (0.45f));
    g.fillRoundedRectangle (body, 6.0f);
    // The top face stops well short of the body's foot, so the darker body shows there as a front
    // edge. In a well 118 px high the body is 110 px, and the extra trim is 19.8 px.
    auto top = body.reduced (6.0f).withTrimmedBottom (body.getHeight() * 0.18f);
    verticalFill (g, top, face.brighter (0.22f), face);
    g.fillRoundedRectangle (top, 4.0f);
    g.setColour (juce::Colours::black.withAlpha (0.4f));
    g.drawRoundedRectangle (body.reduced (0.5f), 6.0f, 1.0f);
}

Image drawLampButton (Colour cap, bool on)
{
    auto image = blank (100, 166);
    Graphics g (image);
    // The lit lamp's glow reaches 16.1 px from its centre, down to y 38.1, and so ends above the
    // cap's well, which starts at 42.
    drawLamp (g, { 50.0f, 22.0f }, 7.0f, on, colours::lamp);
    drawCap (g, { 12.0f, 42.0f, 76.0f, 118.0f }, cap, on);
    return image;
}

Image drawSmallButton (bool on, bool square)
{
    auto image = blank (40, 40);
    Graphics g (image);
    const Point<float> centre (20.0f, 20.0f);
    // circle returns the bounding square, so the same two rectangles serve the round and the
    // square version.
    const auto well = circle (centre, 17.0f);
    const auto body = circle (centre, 14.0f);
    g.setColour (colours::hole);
    square ? g.fillRoundedRectangle (well, 5.0f) : g.fillEllipse (well);
    verticalFill (g, body, Colour (0xff52565c), Colour (0xff26282b));
    square ? g.fillRoundedRectangle (body, 4.0f) : g.fillEllipse (body);
    // With a radius of 5 the glow reaches 11.5 px, which stays on the button's face of 14 px half
    // width.
    drawLamp (g, centre, 5.0f, on, colours::accent);
    return image;
}

Image drawPageTab (bool on)
{
    auto image = blank (67, 112);
    Graphics g (image);
    const Rectangle<float> body (2.0f, 2.0f, 63.0f, 108.0f);
    g.setColour (colours::edgeDark);
    // The dark shape is 1 px larger on each side and remains visible as an outline, still 1 px
    // inside the edge of the 67 x 112 picture.
    g.fillRoundedRectangle (body.expanded (1.0f), 6.0f);
    if (on)
        verticalFill (g, body, Colour (0xff3c3f44), Colour (0xff2e3034));
    else
        verticalFill (g, body, Colour (0xff232427), Colour (0xff1b1c1e));
    g.fillRoundedRectangle (body, 5.0f);
    g.setColour (on ? colours::accent : Colour (0xff3a3c40));
    // This narrow bar is the tab's strongest sign of state: accent orange when selected, dull grey
    // otherwise.
    g.fillRoundedRectangle ({ 6.0f, 12.0f, 4.0f, 88.0f }, 2.0f);
    return image;
}

Image drawEffectEnable (bool on)
{
    auto image = blank (70, 51);
    Graphics g (image);
    const Rectangle<float> body (3.0f, 4.0f, 64.0f, 43.0f);
    g.setColour (juce::Colours::black.withAlpha (0.45f));
    g.fillRoundedRectangle (body.translated (0.0f, 2.0f).expanded (1.0f), 7.0f);
    // The state changes just the upper gradient colour here, and slightly; the lamp does most of
    // the work of showing it.
    verticalFill (g, body, on ? Colour (0xff44484e) : Colour (0xff3a3d42), Colour (0xff202226));
    g.fillRoundedRectangle (body, 6.0f);
    g.setColour (colours::edgeDark);
    g.drawRoundedRectangle (body.reduced (0.5f), 6.0f, 1.0f);
    // The lit glow ends at x 33.8, short of the first grip line at 38.
    drawLamp (g, { 20.0f, 25.5f }, 6.0f, on, colours::accent);
    g.setColour (juce::Colours::black.withAlpha (0.4f));
    for (const float x : { 38.0f, 45.0f, 52.0f })
        g.fillRect (Rectangle<float> (x, 15.0f, 2.0f, 21.0f));
    return image;
}

Image drawFxMaster (bool on)
{
    auto image = blank (54, 128);
    Graphics g (image);
    const Rectangle<float> slot (20.0f, 10.0f, 14.0f, 108.0f);
    drawSlot (g, slot, 7.0f);
    // On is the upper position here, while drawTwoStateLever shows on at the lower one. The groove
    // also takes the accent colour when on.
    const float cy = on ? 34.0f : 94.0f;
    drawLeverHandle (g, { 7.0f, cy - 14.0f, 40.0f, 28.0f }, true, on ? colours::accent : Colour (0xff55575b));
    return image;
}

Image drawTriggerPad (bool on)
{
    auto image = blank (132, 76);
    Graphics g (image);
    const Rectangle<float> well (2.0f, 2.0f, 128.0f, 72.0f);
    g.setColour (colours::hole);
    g.fillRoundedRectangle (well, 12.0f);
    // As in drawCap, pressing lowers the upper edge by 3 px and leaves the lower edge in place.
    // The pad has no lamp, so its whole face turns orange when on.
    auto pad = well.reduced (5.0f).withTrimmedTop (on ? 3.0f : 0.0f);
    if (on)
        verticalFill (g, pad, Colour (0xffffbe80), Colour (0xffd9863a));
    else
        verticalFill (g, pad, Colour (0xff4a4e54), Colour (0xff27292c));
    g.fillRoundedRectangle (pad, 9.0f);
    g.setColour (juce::Colours::black.withAlpha (on ? 0.25f : 0.45f));
    g.drawRoundedRectangle (pad.reduced (6.0f), 6.0f, 1.5f);
    return image;
}

//==============================================================================================
// The performance wheels seen from above: a dark well and a ribbed cylinder whose ribs run
// past as it turns; the warm-white rib marks the centre.
Image drawWheelStrip()
{
    constexpr int width = 246, frameHeight = 62, frames = 129;
    auto image = blank (width, frameHeight * frames);
    Graphics g (image);
    const float cx = 123.0f, radius = 111.0f;

    for (int f = 0; f < frames; ++f)
    {
        const float top = (float) (f * frameHeight);
        const Rectangle<float> well (1.0f, top + 1.0f, 244.0f, 60.0f);
        g.setColour (colours::hole);
        g.fillRoundedRectangle (well, 8.0f);

        const Rectangle<float> drum (12.0f, top + 9.0f, 222.0f, 44.0f);
        // The shading runs from left to right, so verticalFill does not fit. Both ends share one
        // dark colour, and the stops added below brighten the middle.
        juce::ColourGradient shade (Colour (0xff101112), drum.getX(), 0.0f, Colour (0xff101112), drum.getRight(), 0.0f, false);
        for (int i = 1; i < 16; ++i)
        {
            const float p = (float) i / 16.0f;
            // For a point across the drum from -1 to 1 this gives the cosine of the surface angle:
            // 0 at the edges, 0.87 a quarter of the way in and 1 in the middle. The limit keeps
            // asin within its domain if rounding strays.
            const float s = std::cos (std::asin (juce::jlimit (-1.0f, 1.0f, (p - 0.5f) * 2.0f)));
            shade.addColour (p, Colour (0xff101112).interpolatedWith (Colour (0xff4a4d52), s));
        }
        g.setGradientFill (shade);
        g.fillRect (drum);

        // The strip turns the drum from -60 to +60 degrees, with frame 64 exactly at 0. At the
        // ends the centre rib has moved about 96 px from the middle, so it is still on the visible
        // side.
        const float phase = ((float) f / (float) (frames - 1) - 0.5f) * (2.0f * pi / 3.0f);
        // Ribs are laid around the full turn, about 12.9 degrees apart, though less than half of
        // them face the viewer. That way new ribs come in at one edge as others leave at the
        // other, whatever the phase.
        for (int k = -14; k <= 14; ++k)
        {
            const float theta = phase + (float) k * pi / 14.0f;
            // Skips ribs beyond about 85 degrees from the front: those on the far side and those
            // too close to the edge to be seen as more than a sliver.
            if (std::abs (theta) > pi * 0.47f)
                continue;
            const float x = cx + radius * std::sin (theta);
            const float c = std::cos (theta);
            // Ribs narrow with the cosine as they turn away, from 4.6 px at the front. The
            // constant 0.6 keeps the outermost ones from vanishing.
            const float w = 4.0f * c + 0.6f;
            if (k == 0)
            {
                // The centre rib is a little wider and taller than the dark ones and solid in
                // colour, so it can be followed over the whole travel. It loses at most a tenth of
                // its brightness at 60 degrees.
                g.setColour (colours::pointer.withMultipliedBrightness (0.8f + 0.2f * c));
                g.fillRect (Rectangle<float> (x - w * 0.6f, drum.getY() + 1.0f, w * 1.2f, drum.getHeight() - 2.0f));
                continue;
            }
            g.setColour (juce::Colours::black.withAlpha (0.6f * c));
            g.fillRect (Rectangle<float> (x - w * 0.5f, drum.getY() + 2.0f, w, drum.getHeight() - 4.0f));
            // A faint light line along the right side of the dark rib makes it look cut into the
            // surface; it fades with the same cosine.
            g.setColour (juce::Colours::white.withAlpha (0.10f * c));
            g.fillRect (Rectangle<float> (x + w * 0.5f, drum.getY() + 2.0f, 1.0f, drum.getHeight() - 4.0f));
        }

        // These bands come after the ribs so that they shade the rib ends as well, which makes the
        // drum appear to sink into its well.
        g.setColour (juce::Colours::black.withAlpha (0.55f));
        g.fillRect (Rectangle<float> (drum.getX(), drum.getY(), drum.getWidth(), 3.0f));
        g.fillRect (Rectangle<float> (drum.getX(), drum.getBottom() - 3.0f, drum.getWidth(), 3.0f));
    }
    return image;
}

// Above each wheel: a scale that widens towards both ends. The wheel's name is written over the
// middle of this picture, so the middle stays clear: only the outer ticks and the base line show.
Image drawWheelCaption()
{
    auto image = blank (212, 30);
    Graphics g (image);
    g.setColour (colours::lineGrey);
    for (const float side : { -1.0f, 1.0f })
    {
        // x is the left edge of the rectangle, so the right half has to step back by the 52 px
        // width. The lines cover 8 to 60 and 152 to 204, mirrored about the middle at 106.
        g.fillRect (Rectangle<float> (106.0f + side * 98.0f - (side < 0 ? 0.0f : 52.0f), 24.0f, 52.0f, 2.0f));
        // Ticks stand 10 px apart, from 60 to 90 px off the middle, and grow from 11.2 to 14.8 px
        // in height. Starting at 6 is what leaves the centre free.
        for (int i = 6; i <= 9; ++i)
        {
            const float h = 4.0f + 1.2f * (float) i;
            g.fillRect (Rectangle<float> (106.0f + side * 10.0f * (float) i - 1.0f, 24.0f - h, 2.0f, h));
        }
    }
    return image;
}

Image drawSparePlate()
{
    auto image = blank (140, 172);
    Graphics g (image);
    const Rectangle<float> plate (4.0f, 4.0f, 132.0f, 164.0f);
    verticalFill (g, plate, Colour (0xff34363a), Colour (0xff232427));
    g.fillRoundedRectangle (plate, 10.0f);
    g.setColour (colours::edgeDark);
    g.drawRoundedRectangle (plate.reduced (0.5f), 10.0f, 1.0f);
    // The screws sit 14 px in from the plate's edges on both axes, so they have to move if the
    // plate is resized.
    for (const auto& p : { Point<float> (18, 18), Point<float> (122, 18), Point<float> (18, 154), Point<float> (122, 154) })
        screw (g, p, 5.0f, 0.6f);
    return image;
}

//==============================================================================================
// The four effect tiles: one plate each in its own colour, screws at the corners and an emblem
// of the effect at the upper right (the editor lays the controls and captions over it).
enum class Emblem { echo, drive, phaser, spring };

struct TileStyle
{
    Colour plateTop, plateBottom, emblem;
    Emblem kind;
};

void drawEmblem (Graphics& g, Rectangle<float> area, Emblem kind, Colour colour)
{
    // The drive and spring emblems use this colour as it is; echo and phaser replace it with faded
    // versions of their own.
    g.setColour (colour);
    const juce::PathStrokeType stroke (3.0f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded);
    const float cy = area.getCentreY();
    switch (kind)
    {
        case Emblem::echo:
        {
            // A pulse and its fading repeats.
            for (int i = 0; i < 5; ++i)
            {
                // Height and opacity fall in even steps. In an area 36 px high the first bar is 36
                // px and solid, and the fifth is about 10 px at 0.32 of the opacity. More than
                // five bars would soon bring both factors to zero or below.
                const float h = area.getHeight() * (1.0f - 0.18f * (float) i);
                g.setColour (colour.withMultipliedAlpha (1.0f - 0.17f * (float) i));
                g.fillRoundedRectangle ({ area.getX() + 20.0f * (float) i, cy - h * 0.5f, 7.0f, h }, 3.5f);
            }
            break;
        }
        case Emblem::drive:
        {
            // A sine wave flattened at the top and bottom.
            Path wave;
            for (int i = 0; i <= 60; ++i)
            {
                const float t = (float) i / 60.0f;
                // Two full cycles, cut off at 0.55 of the peak. The factor 0.8 below then makes
                // the flattened wave fill most of the height: 15.8 px either side of the middle in
                // a 36 px area.
                const float v = juce::jlimit (-0.55f, 0.55f, std::sin (t * 4.0f * pi));
                const Point<float> p (area.getX() + t * area.getWidth(), cy - v * area.getHeight() * 0.8f);
                i == 0 ? wave.startNewSubPath (p) : wave.lineTo (p);
            }
            g.strokePath (wave, stroke);
            break;
        }
        case Emblem::phaser:
        {
            // Two waves sliding past each other.
            for (int w = 0; w < 2; ++w)
            {
                Path wave;
                for (int i = 0; i <= 60; ++i)
                {
                    const float t = (float) i / 60.0f;
                    // One and a half cycles; the second wave runs 108 degrees ahead of the first
                    // and is drawn fainter over it.
                    const float v = std::sin (t * 3.0f * pi + (float) w * pi * 0.6f);
                    const Point<float> p (area.getX() + t * area.getWidth(), cy - v * area.getHeight() * 0.42f);
                    i == 0 ? wave.startNewSubPath (p) : wave.lineTo (p);
                }
                g.setColour (colour.withMultipliedAlpha (w == 0 ? 1.0f : 0.55f));
                g.strokePath (wave, stroke);
            }
            break;
        }
        case Emblem::spring:
        {
            // A coil seen from the side.
            Path coil;
            const int turns = 7;
            for (int i = 0; i <= turns * 24; ++i)
            {
                const float t = (float) i / (float) (turns * 24);
                const float a = t * (float) turns * 2.0f * pi;
                // A circle carried steadily to the right. With an area 96 px wide it advances
                // about 11.4 px per turn while swinging 7 px either way, so the line doubles back
                // on itself and forms loops. The 8 px inset makes room for that swing.
                const Point<float> p (area.getX() + 8.0f + t * (area.getWidth() - 16.0f) + 7.0f * std::cos (a),
                                      cy + area.getHeight() * 0.45f * std::sin (a));
                i == 0 ? coil.startNewSubPath (p) : coil.lineTo (p);
            }
            g.strokePath (coil, juce::PathStrokeType (2.5f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));
            break;
        }
    }
}

Image drawEffectTile (const TileStyle& style)
{
    auto image = blank (460, 290);
    Graphics g (image);
    // The plate leaves room for its shadow, which spans 26 to 458 across and 32 to 284 down in the
    // 460 x 290 picture.
    const Rectangle<float> plate (28.0f, 30.0f, 428.0f, 248.0f);

    g.setColour (juce::Colours::black.withAlpha (0.4f));
    g.fillRoundedRectangle (plate.translated (0.0f, 4.0f).expanded (2.0f), 22.0f);
    verticalFill (g, plate, style.plateTop, style.plateBottom);
    g.fillRoundedRectangle (plate, 20.0f);
    g.setColour (juce::Colours::white.withAlpha (0.10f));
    g.drawRoundedRectangle (plate.reduced (2.0f), 18.0f, 1.5f);
    g.setColour (juce::Colours::black.withAlpha (0.55f));
    g.drawRoundedRectangle (plate.reduced (0.5f), 20.0f, 1.0f);

    // A recessed band along the foot, where the captions stand.
    const Rectangle<float> foot (44.0f, 238.0f, 396.0f, 4.0f);
    g.setColour (juce::Colours::black.withAlpha (0.18f));
    g.fillRoundedRectangle (foot, 2.0f);

    // The slot angle follows x, so the left screws stand at 0.96 radians and the right ones at
    // 4.88, which keeps them from all looking alike.
    for (const auto& p : { Point<float> (46, 48), Point<float> (438, 48), Point<float> (46, 260), Point<float> (438, 260) })
        screw (g, p, 6.0f, 0.5f + p.x * 0.01f);

    drawEmblem (g, { 318.0f, 56.0f, 96.0f, 36.0f }, style.kind, style.emblem);
    return image;
}

// The FX page behind the tiles: a dark tray with four recessed bays and chevrons that show the
// signal running from bay to bay.
Image drawFxPageBackground()
{
    auto image = blank (1864, 358);
    Graphics g (image);
    const Rectangle<float> tray (2.0f, 2.0f, 1860.0f, 354.0f);
    verticalFill (g, tray, Colour (0xff1a1b1d), Colour (0xff141516));
    g.fillRoundedRectangle (tray, 12.0f);
    g.setColour (Colour (0xff323438));
    g.drawRoundedRectangle (tray.reduced (0.5f), 12.0f, 1.0f);

    for (int s = 0; s < 4; ++s)
    {
        // Bays repeat every 460 px, the same as the width of a tile picture. Bay 0 covers 20 to
        // 464 and bay 1 starts at 480, leaving a 16 px gap for the chevron.
        const Rectangle<float> bay (460.0f * (float) s + 20.0f, 48.0f, 444.0f, 264.0f);
        g.setColour (Colour (0xff0e0f10));
        g.fillRoundedRectangle (bay, 24.0f);
        g.setColour (Colour (0xff2a2c2f));
        g.drawRoundedRectangle (bay.translated (0.0f, 1.0f).reduced (0.5f), 24.0f, 1.0f);
    }

    for (int s = 0; s < 3; ++s)
    {
        // x is the middle of the gap between two bays: 472 for the first, between 464 and 480. The
        // tip is at y 180, halfway down the bays.
        const float x = 460.0f * (float) (s + 1) + 12.0f;
        Path chevron;
        chevron.startNewSubPath (x - 5.0f, 168.0f);
        chevron.lineTo (x + 4.0f, 180.0f);
        chevron.lineTo (x - 5.0f, 192.0f);
        g.setColour (colours::accent.withAlpha (0.8f));
        g.strokePath (chevron, juce::PathStrokeType (3.0f, juce::PathStrokeType::mitered, juce::PathStrokeType::rounded));
    }
    return image;
}

//==============================================================================================
// The main window: a top bar, dark cheeks at both ends, the two rows of section panels recessed
// into the face, and the lower strip for the performance pages.
Image drawBackground()
{
    auto image = blank (2400, 1250);
    Graphics g (image);

    // This opaque gradient covers the whole picture, so unlike the other pictures the background
    // has no transparent pixels.
    verticalFill (g, { 0.0f, 0.0f, 2400.0f, 1250.0f }, Colour (0xff2d2e30), Colour (0xff27282a));
    g.fillAll();

    // Top bar.
    verticalFill (g, { 0.0f, 0.0f, 2400.0f, 90.0f }, Colour (0xff222325), colours::topBar);
    // The bar closes with a dark line on rows 88 and 89 and a light one on row 90, which is why
    // the cheeks below start at 91.
    g.fillRect (0, 0, 2400, 90);
    g.setColour (Colour (0xff0b0b0c));
    g.fillRect (0, 88, 2400, 2);
    g.setColour (Colour (0xff3a3b3e));
    g.fillRect (0, 90, 2400, 1);

    // Cheeks.
    for (const float x : { 0.0f, 2320.0f })
    {
        const Rectangle<float> cheek (x, 91.0f, 80.0f, 1159.0f);
        verticalFill (g, cheek, Colour (0xff1e1f21), Colour (0xff151617));
        g.fillRect (cheek);
        g.setColour (juce::Colours::black.withAlpha (0.5f));
        // The shadow line belongs on the side facing the panels: the last 2 px of the left cheek
        // and the first 2 px of the right one.
        g.fillRect (Rectangle<float> (x == 0.0f ? 78.0f : 2320.0f, 91.0f, 2.0f, 1159.0f));
        for (const float y : { 130.0f, 1210.0f })
            screw (g, { x + 40.0f, y }, 7.0f, 0.8f);
    }

    // The two rows of sections, recessed.
    for (const float rowY : { 108.0f, 500.0f })
    {
        // The rows span 108 to 488 and 500 to 880. The second row's dark border and the light line
        // below it end at 883, just before the lower strip begins at 884, so moving a row affects
        // its neighbour.
        const Rectangle<float> row (104.0f, rowY, 2192.0f, 380.0f);
        g.setColour (juce::Colours::black.withAlpha (0.35f));
        g.fillRect (row.expanded (2.0f));
        verticalFill (g, row, Colour (0xff262729), Colour (0xff222325));
        g.fillRect (row);
        g.setColour (Colour (0xff37383b));
        g.fillRect (Rectangle<float> (row.getX(), row.getBottom() + 2.0f, row.getWidth(), 1.0f));
    }

    // Lower strip.
    const Rectangle<float> lower (80.0f, 884.0f, 2240.0f, 366.0f);
    // The strip fills the width between the cheeks exactly, from 80 to 2320. It must be painted
    // before the tab well and the performance plate, which lie on it.
    verticalFill (g, lower, Colour (0xff1f2022), Colour (0xff1a1b1d));
    g.fillRect (lower);
    g.setColour (Colour (0xff0b0b0c));
    g.fillRect (Rectangle<float> (80.0f, 884.0f, 2240.0f, 2.0f));
    g.setColour (Colour (0xff38393c));
    g.fillRect (Rectangle<float> (80.0f, 886.0f, 2240.0f, 1.0f));

    // The tab well at the left of the lower strip.
    const Rectangle<float> tabs (82.0f, 892.0f, 76.0f, 344.0f);
    g.setColour (Colour (0xff121314));
    g.fillRoundedRectangle (tabs, 8.0f);

    // The performance block's plate (pitch and mod wheels, bend and volume).
    const Rectangle<float> perf (162.0f, 892.0f, 466.0f, 344.0f);
    // White at this very low alpha lifts the strip's gradient slightly instead of replacing it.
    g.setColour (juce::Colours::white.withAlpha (0.025f));
    g.fillRoundedRectangle (perf, 10.0f);
    return image;
}

//==============================================================================================
Image drawStandardSlot (int slot)
{
    // The number is the sole link between a caller and a picture, so renumbering a case silently
    // swaps artwork. Strips do not carry their frame count or frame height in the image; whoever
    // cuts them up must know both.
    switch (slot)
    {
        case 0: return drawBackground();
        case 1: return drawKnobStrip (110, 110, panelKnob);
        case 2: return drawKnobStrip (94, 94, panelKnob);
        // This frame is taller than it is wide. The knob is sized from the shorter side, giving a
        // skirt of 18.5 px, and stands in the middle of the height.
        case 3: return drawKnobStrip (50, 54, { 0.74f, 0.52f, Colour (0xff2e3034), Colour (0xff141517), Colour (0xff4b4f55),
                                               Colour (0xff2a2c30), colours::pointer, colours::accent });
        case 4: return drawSmallButton (true, false);
        case 5: return drawSmallButton (false, false);
        case 6: return drawSmallButton (true, true);
        case 7: return drawSmallButton (false, true);
        case 8: return drawPageTab (true);
        case 9: return drawPageTab (false);
        case 10: return drawFxPageBackground();
        case 11: return drawEffectTile ({ Colour (0xff3b3444), Colour (0xff29242f), Colour (0xffb8b8b8), Emblem::phaser });
        case 12: return drawEffectTile ({ Colour (0xff2f3a46), Colour (0xff212932), Colour (0xff9c9ea4), Emblem::echo });
        case 13: return drawEffectTile ({ Colour (0xffdcae62), Colour (0xffbf8a3f), Colour (0xff373636), Emblem::drive });
        case 14: return drawEffectTile ({ Colour (0xffc3c8b8), Colour (0xffa4ab98), Colour (0xff373636), Emblem::spring });
        case 15: return drawKnobStrip (119, 118, { 0.80f, 0.58f, Colour (0xff2a2630), Colour (0xff121014), Colour (0xff5a5563),
                                                   Colour (0xff322e38), colours::pointer, Colour (0xffc9a6ff) });
        case 16: return drawKnobStrip (120, 128, { 0.80f, 0.56f, Colour (0xff2b2b2b), Colour (0xff0f0f0f), Colour (0xff3c3c3c),
                                                   Colour (0xff1c1c1c), colours::pointer, colours::pointer });
        case 17: return drawKnobStrip (106, 104, { 0.74f, 0.52f, Colour (0xff2b2b2b), Colour (0xff0f0f0f), Colour (0xff3c3c3c),
                                                   Colour (0xff1c1c1c), colours::pointer, colours::pointer });
        // Here the usual contrast is reversed: the cap is light, so the pointer is dark.
        case 18: return drawKnobStrip (118, 118, { 0.80f, 0.58f, Colour (0xff1c1f23), Colour (0xff0c0d0f), Colour (0xffc4c8cd),
                                                   Colour (0xff7c8086), Colour (0xff1a1b1d), colours::accent });
        case 19: return drawKnobStrip (90, 88, { 0.80f, 0.58f, Colour (0xff2b2b2b), Colour (0xff0f0f0f), Colour (0xff3c3c3c),
                                                 Colour (0xff1c1c1c), colours::pointer, colours::accent });
        case 20: return drawEffectEnable (true);
        case 21: return drawEffectEnable (false);
        case 22: return drawFxMaster (true);
        case 23: return drawFxMaster (false);
        case 24: return drawWheelStrip();
        // The three cap colours come as on/off pairs. The lamp is the same red in all of them, as
        // drawLampButton takes just the cap colour.
        case 25: return drawLampButton (Colour (0xff9a3d36), true);
        case 26: return drawLampButton (Colour (0xff9a3d36), false);
        case 27: return drawLampButton (Colour (0xffc98d42), true);
        case 28: return drawLampButton (Colour (0xffc98d42), false);
        case 29: return drawLampButton (Colour (0xffcfc9b6), true);
        case 30: return drawLampButton (Colour (0xffcfc9b6), false);
        // This pair puts off before on, while the other two-picture pairs in this switch put on
        // first.
        case 31: return drawTriggerPad (false);
        case 32: return drawTriggerPad (true);
        case 33: return drawVerticalSwitchStrip (4, { 26.0f, 60.0f, 94.0f, 128.0f });
        case 34: return drawVerticalSwitchStrip (3, { 34.0f, 78.0f, 122.0f });
        case 35: return drawHorizontalSwitchStrip();
        case 36: return drawTwoStateLever (true);
        case 37: return drawTwoStateLever (false);
        case 38: return drawSliderStrip();
        case 39: return drawWheelCaption();
        case 40: return drawSparePlate();
        // An unknown slot gives a null image, so callers need to check the result before using or
        // writing it.
        default: return {};
    }
}

//==============================================================================================
// Top-bar glyphs, drawn into a unit box and placed into the button.
Path previousGlyph()
{
    Path p;
    // y grows downwards here as well, so the tip at 0.25 makes this arrow point up; nextGlyph is
    // its mirror image and points down.
    p.addTriangle (0.2f, 0.75f, 0.8f, 0.75f, 0.5f, 0.25f);
    return p;
}

Path nextGlyph()
{
    Path p;
    p.addTriangle (0.2f, 0.25f, 0.8f, 0.25f, 0.5f, 0.75f);
    return p;
}

Path saveGlyph()
{
    Path p;
    // A downward arrow over an open tray, as two separate outlines. The arrow's tip at 0.7 stays
    // above the tray's floor at 0.82, so they do not overlap and the winding rule does not matter.
    p.startNewSubPath (0.42f, 0.05f);
    p.lineTo (0.58f, 0.05f);
    p.lineTo (0.58f, 0.45f);
    p.lineTo (0.74f, 0.45f);
    p.lineTo (0.5f, 0.7f);
    p.lineTo (0.26f, 0.45f);
    p.lineTo (0.42f, 0.45f);
    p.closeSubPath();
    p.startNewSubPath (0.08f, 0.6f);
    p.lineTo (0.2f, 0.6f);
    p.lineTo (0.2f, 0.82f);
    p.lineTo (0.8f, 0.82f);
    p.lineTo (0.8f, 0.6f);
    p.lineTo (0.92f, 0.6f);
    p.lineTo (0.92f, 0.95f);
    p.lineTo (0.08f, 0.95f);
    p.closeSubPath();
    return p;
}

Path deleteGlyph()
{
    Path p;
    p.addRoundedRectangle (0.12f, 0.14f, 0.76f, 0.1f, 0.03f);
    p.addRectangle (0.38f, 0.04f, 0.24f, 0.1f);
    Path body;
    body.startNewSubPath (0.2f, 0.3f);
    body.lineTo (0.8f, 0.3f);
    body.lineTo (0.74f, 0.96f);
    body.lineTo (0.26f, 0.96f);
    body.closeSubPath();
    // These bars lie inside the bin's outline and become slits once the even-odd rule is set on
    // the path.
    for (const float x : { 0.34f, 0.47f, 0.6f })
        body.addRectangle (x, 0.4f, 0.06f, 0.46f);
    body.setUsingNonZeroWinding (false);
    p.addPath (body);
    // The caller fills p, so p itself needs the even-odd rule. The lid and its handle meet at 0.14
    // without overlapping, so the rule cuts nothing out of them.
    p.setUsingNonZeroWinding (false);
    return p;
}

Path randomGlyph()
{
    Path p;
    p.addRoundedRectangle (0.05f, 0.05f, 0.9f, 0.9f, 0.16f);
    for (const auto& c : { Point<float> (0.27f, 0.27f), Point<float> (0.73f, 0.27f), Point<float> (0.5f, 0.5f),
                           Point<float> (0.27f, 0.73f), Point<float> (0.73f, 0.73f) })
        p.addEllipse (c.x - 0.085f, c.y - 0.085f, 0.17f, 0.17f);
    // Under the even-odd rule the five dots become holes in the rounded square, and the button's
    // face shows through them.
    p.setUsingNonZeroWinding (false);
    return p;
}

Path bellGlyph()
{
    Path p;
    p.startNewSubPath (0.5f, 0.06f);
    p.cubicTo (0.75f, 0.06f, 0.8f, 0.3f, 0.8f, 0.5f);
    p.lineTo (0.8f, 0.66f);
    p.lineTo (0.92f, 0.8f);
    p.lineTo (0.08f, 0.8f);
    p.lineTo (0.2f, 0.66f);
    p.lineTo (0.2f, 0.5f);
    p.cubicTo (0.2f, 0.3f, 0.25f, 0.06f, 0.5f, 0.06f);
    p.closeSubPath();
    // The clapper touches the bell's lower edge at 0.8 without overlapping it, so the default
    // winding rule fills both.
    p.addEllipse (0.39f, 0.8f, 0.22f, 0.16f);
    return p;
}

Path gearGlyph()
{
    Path p;
    const int teeth = 8;
    for (int i = 0; i < teeth * 2; ++i)
    {
        // Even steps are tooth tips at radius 0.48 and odd steps are gaps at 0.36, 22.5 degrees
        // apart. The quarter-turn offset puts the first tooth at the top.
        const float a = (float) i * pi / (float) teeth - pi * 0.5f;
        const float r = (i % 2 == 0) ? 0.48f : 0.36f;
        // Each tip and gap takes 20.25 of its 22.5 degrees, and the remaining 2.25 form the steep
        // flank to the next one. A factor of 0.5 would make the flanks fully radial.
        const float spread = pi / (float) teeth * 0.45f;
        const Point<float> p1 (0.5f + r * std::cos (a - spread), 0.5f + r * std::sin (a - spread));
        const Point<float> p2 (0.5f + r * std::cos (a + spread), 0.5f + r * std::sin (a + spread));
        i == 0 ? p.startNewSubPath (p1) : p.lineTo (p1);
        p.lineTo (p2);
    }
    p.closeSubPath();
    p.addEllipse (0.34f, 0.34f, 0.32f, 0.32f);
    // Even-odd makes the inner ellipse a hole, regardless of the direction in which the two
    // outlines run.
    p.setUsingNonZeroWinding (false);
    return p;
}

Path powerGlyph()
{
    Path arc;
    // Counted clockwise from twelve o'clock, the arc runs from 36 to 324 degrees and leaves a 72
    // degree gap at the top for the bar.
    arc.addCentredArc (0.5f, 0.54f, 0.36f, 0.36f, 0.0f, pi * 0.2f, pi * 1.8f, true);
    Path p;
    // drawTopBarPicture fills its glyph, so lines have to be turned into outlines first.
    // createStrokedPath replaces the content of its target, which is why the bar gets a path of
    // its own and is added afterwards.
    juce::PathStrokeType (0.11f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded).createStrokedPath (p, arc);
    Path bar;
    bar.startNewSubPath (0.5f, 0.06f);
    bar.lineTo (0.5f, 0.5f);
    Path barStroke;
    juce::PathStrokeType (0.11f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded).createStrokedPath (barStroke, bar);
    p.addPath (barStroke);
    return p;
}

Image drawTopBarPicture (int w, int h, const Path& glyph, float glyphSize, bool down)
{
    auto image = blank (w, h);
    Graphics g (image);
    const Rectangle<float> body (1.0f, 1.0f, (float) w - 2.0f, (float) h - 2.0f);
    g.setColour (Colour (0xff0e0f10));
    g.fillRoundedRectangle (body, 5.0f);
    // The 1 px inset leaves the darker shape below visible as a border.
    verticalFill (g, body.reduced (1.0f), down ? Colour (0xff393b3f) : Colour (0xff2e3034), down ? Colour (0xff2a2c2f) : Colour (0xff222326));
    g.fillRoundedRectangle (body.reduced (1.0f), 4.0f);

    const Rectangle<float> box ((float) w * 0.5f - glyphSize * 0.5f, (float) h * 0.5f - glyphSize * 0.5f, glyphSize, glyphSize);
    auto placed = glyph;
    // The order matters: the unit glyph is scaled first and then moved. In a 42 x 24 button with
    // an 18 px glyph the box starts at (12, 3), so the point (0.5, 0.25) lands on (21, 7.5).
    // Moving first would scale the offset as well.
    placed.applyTransform (juce::AffineTransform::scale (glyphSize).translated (box.getX(), box.getY()));
    g.setColour (down ? colours::accent : colours::iconGrey);
    g.fillPath (placed);
    return image;
}
} // namespace

//==============================================================================================
juce::Image drawSkinSlot (int slot)
{
    return drawStandardSlot (slot);
}

juce::Image drawPadlock()
{
    auto image = blank (64, 64);
    Graphics g (image);

    Path shackle;
    // The arc goes from the left side over the top to (43, 24), and the right leg continues it.
    // The left leg is a separate piece because lineTo can extend just the end of a path.
    shackle.addCentredArc (32.0f, 24.0f, 11.0f, 11.0f, 0.0f, -pi * 0.5f, pi * 0.5f, true);
    shackle.lineTo (43.0f, 30.0f);
    Path shackleLeft;
    shackleLeft.startNewSubPath (21.0f, 30.0f);
    shackleLeft.lineTo (21.0f, 24.0f);
    shackle.addPath (shackleLeft);

    const Rectangle<float> body (12.0f, 28.0f, 40.0f, 30.0f);

    // A dark outline around everything, so the lock reads on any panel colour at 13 x 13.
    g.setColour (Colour (0xff1a1a1a));
    // Both dark shapes are drawn before either light one, or the body's outline would cut across
    // the shackle. A stroke of 11 under one of 6 leaves a 2.5 px border, close to the body's 3 px.
    g.strokePath (shackle, juce::PathStrokeType (11.0f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));
    g.fillRoundedRectangle (body.expanded (3.0f), 8.0f);

    g.setColour (Colour (0xfff2e8d4));
    g.strokePath (shackle, juce::PathStrokeType (6.0f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));
    // The body comes after the shackle and hides the rounded ends of its legs, which reach below
    // the body's upper edge at 28.
    verticalFill (g, body, Colour (0xfff7eedc), Colour (0xffd8c8a8));
    g.fillRoundedRectangle (body, 6.0f);

    g.setColour (Colour (0xff1a1a1a));
    g.fillEllipse (circle ({ 32.0f, 40.0f }, 4.5f));
    // The keyhole's shaft starts at 41, inside the circle that ends at 44.5, so the two join
    // without a gap.
    g.fillRect (Rectangle<float> (30.0f, 41.0f, 4.0f, 9.0f));
    return image;
}

// Names must match exactly, including case; an unknown one gives a null image. The name also fixes
// the size of the picture, so both states of a button have the same dimensions and differ in
// colour alone.
juce::Image drawTopBarButton (const juce::String& name, bool down)
{
    if (name == "previous") return drawTopBarPicture (42, 24, previousGlyph(), 18.0f, down);
    if (name == "next") return drawTopBarPicture (42, 24, nextGlyph(), 18.0f, down);
    if (name == "save") return drawTopBarPicture (62, 50, saveGlyph(), 30.0f, down);
    if (name == "delete") return drawTopBarPicture (62, 50, deleteGlyph(), 30.0f, down);
    if (name == "randomize") return drawTopBarPicture (62, 50, randomGlyph(), 28.0f, down);
    if (name == "notifications") return drawTopBarPicture (40, 40, bellGlyph(), 26.0f, down);
    if (name == "options") return drawTopBarPicture (40, 40, gearGlyph(), 26.0f, down);
    if (name == "bypass") return drawTopBarPicture (40, 40, powerGlyph(), 26.0f, down);
    return {};
}

} // namespace skingen
