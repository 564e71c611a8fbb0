/*
 * Renders the panel's decorative components into images and compares single pixels with the
 * expected colours, or looks for any drawn pixel at all. Two helpers carry most of this: one finds
 * ink anywhere in an image, the other recognises a thin antialiased line by its colour. Geometry
 * that can be computed, such as tick positions and texture bounds, is checked as numbers. Sample
 * points are tied to the bounds set in each test, so changing a size means choosing new points.
 */
#include "tests/widgets/SkinTestSupport.h"
#include "tests/widgets/WidgetTestSupport.h"
#include "widgets/PanelLines.h"
#include "widgets/RoundedBox.h"
#include "widgets/ScaleTicks.h"
#include "widgets/SectionBox.h"
#include "widgets/ShapeIcons.h"

#include <gtest/gtest.h>

namespace velk::test
{
namespace
{
using PanelDecorations = WidgetTest;

// Ink is any pixel whose alpha is not zero, however faint, so even the grain's dots count.
bool hasInk (const juce::Image& image)
{
    for (int y = 0; y < image.getHeight(); ++y)
        for (int x = 0; x < image.getWidth(); ++x)
            if (image.getPixelAt (x, y).getAlpha() != 0)
                return true;

    return false;
}

// A 1-px line drawn on a pixel edge covers two half pixels: its colour at partial alpha.
bool lineColourAt (const juce::Image& image, int x, int y, juce::uint32 rgb)
{
    // A half-covered pixel has an alpha near 0x80, and 0x60 leaves some margin below that. Both
    // colours are then made opaque, so just red, green and blue are compared and rgb can be given
    // without alpha.
    const auto pixel = image.getPixelAt (x, y);
    return pixel.getAlpha() >= 0x60 && nearlySameColour (pixel.withAlpha (1.0f), juce::Colour (rgb).withAlpha (1.0f), 4);
}

TEST_F (PanelDecorations, SectionBoxBarsByStyleAndItsTitle)
{
    SectionBox box;
    box.setBounds (0, 0, 200, 180);
    EXPECT_EQ (box.title, "NA");
    // Both flags start as true, so the check can pass only if the box really reports false for
    // each.
    bool clicks = true, childClicks = true;
    box.getInterceptsMouseClicks (clicks, childClicks);
    EXPECT_FALSE (clicks || childClicks) << "clicks pass through to the controls beneath";

    // Style 7 expects the same bar colour as style 2, which pins down what a number beyond the
    // listed styles falls back to.
    const struct { int style; juce::uint32 bar; } styles[] = { { 0, 0xff8f3233 }, { 1, 0xff3665ae }, { 2, 0xffcecbbb }, { 7, 0xffcecbbb } };

    for (const auto& s : styles)
    {
        box.setColourStyle (s.style);
        // Grain drawn over the bars would alter some pixels, and the bar colours are compared
        // exactly, so both textures are emptied first.
        box.topTexture.setDensity (0.0f);
        box.bottomTexture.setDensity (0.0f);
        const auto image = render (box);
        EXPECT_EQ (image.getPixelAt (190, 12).getARGB(), s.bar) << s.style;   // title bar
        EXPECT_EQ (image.getPixelAt (190, 174).getARGB(), s.bar) << s.style;  // foot bar
        EXPECT_TRUE (lineColourAt (image, 1, 100, 0xc7c7c7)) << "left side line";
        EXPECT_EQ (image.getPixelAt (197, 12).getARGB(), s.bar);
        EXPECT_EQ (image.getPixelAt (199, 100).getAlpha(), 0) << "no right border yet";
    }

    box.setRightBorder();
    const auto image = render (box);
    EXPECT_TRUE (lineColourAt (image, 199, 100, 0xc7c7c7));
    // The same pixel had the bar's colour before the border was switched on.
    EXPECT_EQ (image.getPixelAt (197, 12).getAlpha(), 0) << "the bars leave room for the border";
    EXPECT_EQ (box.bottomTexture.getBounds(), juce::Rectangle<int> (2, 169, 197, 8));
}

TEST_F (PanelDecorations, GrainIsFixedFaintAndEmptyWithoutAreaOrDensity)
{
    TextureOverlay a (0.03f), b (0.03f), none (0.0f), flat (0.03f);
    a.setBounds (0, 0, 120, 40);
    b.setBounds (0, 0, 120, 40);
    none.setBounds (0, 0, 120, 40);
    flat.setBounds (0, 0, 120, 0);

    const auto grain = render (a);
    // Two separate overlays of one size must match, so the dots may not depend on the instance or
    // on a random sequence that carries on between paints.
    EXPECT_TRUE (sameImages (grain, render (b)));
    EXPECT_TRUE (sameImages (grain, render (a))) << "the same on every repaint";
    EXPECT_FALSE (hasInk (render (none)));
    EXPECT_EQ (render (flat).getWidth(), 120);
    EXPECT_FALSE (hasInk (render (flat)));

    int dots = 0;

    for (int y = 0; y < grain.getHeight(); ++y)
        for (int x = 0; x < grain.getWidth(); ++x)
            if (const auto alpha = grain.getPixelAt (x, y).getAlpha(); alpha != 0)
            {
                ++dots;
                // One dot has an alpha of about 0.04 * 255 = 10 and two stacked dots about 20, so
                // 21 allows for a pair.
                EXPECT_LE (alpha, 21) << "at most 0.04 of white, where dots overlap a little more";
            }

    EXPECT_GT (dots, 100);
    // A density of 0.03 over 120 * 40 = 4800 pixels gives 144 dots. Dots that land on the same
    // pixel are counted once, so the total can fall short of 144 but not exceed it.
    EXPECT_LE (dots, 144);
}

TEST_F (PanelDecorations, ScaleTicksSitOnTheirMarks)
{
    // A slider strip of height 131: ticks 10 px apart from 13 to 113; other heights in fractions.
    EXPECT_FLOAT_EQ (SliderIncrements::tickY (0, 131), 13.0f);
    EXPECT_FLOAT_EQ (SliderIncrements::tickY (10, 131), 113.0f);
    EXPECT_FLOAT_EQ (SliderIncrements::tickY (10, 150), 132.0f);
    // From tick 5 at 72.5 to tick 10 at 132 is 59.5 px, or 11.9 px a step, against 10 px at height
    // 131.
    EXPECT_FLOAT_EQ (SliderIncrements::tickY (5, 150), 72.5f);

    KnobIncrements ticks;
    // The eleven ticks sweep 270 degrees, from -225 to 45. Tick 5 lands on -225 + 135 = -90, which
    // is straight up because y grows downwards.
    for (int i = 0; i < 11; ++i)
        EXPECT_NEAR (juce::radiansToDegrees (ticks.tickAngle (i)), -225.0 + 27.0 * i, 1.0e-3) << i;

    // A single tick leaves no gaps to share the sweep between, so dividing by their number would
    // divide by zero. The start angle is expected instead.
    ticks.numTicks = 1;
    EXPECT_FLOAT_EQ (ticks.tickAngle (0), ticks.startAngle);
    ticks.setBounds (0, 0, 80, 80);
    EXPECT_TRUE (hasInk (render (ticks)));
    ticks.numTicks = 0;
    EXPECT_FALSE (hasInk (render (ticks)));

    // Eleven ticks: the top one straight up from the centre, none at the bottom.
    ticks.numTicks = 11;
    const auto image = render (ticks);
    EXPECT_GT (image.getPixelAt (40, 6).getAlpha(), 0);
    // y = 74 mirrors the y = 6 sampled above about the centre at 40, and falls in the 90 degree
    // opening of the scale.
    EXPECT_EQ (image.getPixelAt (40, 74).getAlpha(), 0);
}

TEST_F (PanelDecorations, ShapeIconsColoursAndUnknownShapes)
{
    WaveformIcon icon;
    icon.setBounds (0, 0, 30, 16);
    int clicked = 0;
    icon.onClick = [&] { ++clicked; };
    icon.mouseDown (mouseEvent (icon, { 3.0f, 3.0f }, juce::ModifierKeys (leftButton)));
    EXPECT_EQ (clicked, 1);

    for (int shape = 0; shape <= 5; ++shape)
    {
        icon.setShape (shape);
        EXPECT_TRUE (hasInk (render (icon))) << shape;
    }

    icon.setShape (1); // the ramp ends in a vertical line at the right
    // x = 29 is the last column of the 30 px icon and y = 8 is half way down, away from the ramp's
    // corners.
    EXPECT_TRUE (lineColourAt (render (icon), 29, 8, 0xc1c1c1));
    icon.selected = true;
    icon.repaint();
    EXPECT_TRUE (lineColourAt (render (icon), 29, 8, 0xffac5c));

    // 6 is the first number past the shapes drawn above, and it must leave the icon blank.
    icon.setShape (6);
    EXPECT_FALSE (hasInk (render (icon)));

    SelectorTriangle down, up;
    up.pointsUp = true;
    down.setBounds (0, 0, 20, 20);
    up.setBounds (0, 0, 20, 20);
    // Pointing down: wide at the top, narrow at the bottom.
    EXPECT_GT (render (down).getPixelAt (4, 7).getAlpha(), 0);
    // x = 4 is close to the left edge, so only the wide part of the triangle reaches it. Rows 7
    // and 13 lie on either side of the middle, and the triangle pointing up must have its ink in
    // the lower one.
    EXPECT_EQ (render (down).getPixelAt (4, 13).getAlpha(), 0);
    EXPECT_GT (render (up).getPixelAt (4, 13).getAlpha(), 0);
}

TEST_F (PanelDecorations, RoundedPanelAndFramedRegionsAndLines)
{
    kestrix::RoundedBox box;
    box.setColours (juce::Colour (0xff000000), juce::Colour (0xff333535), juce::Colour (0xff18191a));
    box.setCornerSize();
    box.setBounds (0, 0, 56, 21);
    const auto image = render (box);
    EXPECT_EQ (image.getPixelAt (28, 10).getARGB(), 0xff18191au);
    EXPECT_TRUE (lineColourAt (image, 28, 20, 0x333535)) << "the lower edge shows one pixel below the box";

    // ModLink frames the right half down to y = 119 and the whole width below.
    ModLink link;
    link.setBounds (0, 0, 100, 200);
    const auto frame = render (link);
    EXPECT_EQ (frame.getPixelAt (20, 60).getAlpha(), 0);
    EXPECT_EQ (frame.getPixelAt (75, 60).getARGB(), 0xff1d1e1du);
    EXPECT_EQ (frame.getPixelAt (20, 160).getARGB(), 0xff1d1e1du);

    PITCHT pitch;
    pitch.setBounds (0, 0, 100, 30);
    const auto bracket = render (pitch);
    EXPECT_GT (bracket.getPixelAt (20, 1).getAlpha(), 0);
    // The top line is present at x = 20 and broken at x = 45, and the last check finds the
    // bracket's right side at x = 99.
    EXPECT_EQ (bracket.getPixelAt (45, 1).getAlpha(), 0) << "the gap for the caption";
    EXPECT_GT (bracket.getPixelAt (99, 20).getAlpha(), 0);
}
} // namespace
} // namespace velk::test
