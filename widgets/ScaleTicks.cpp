/*
 * Draws the scale marks for straight sliders and for knobs. Each paint method loops over its ticks
 * and asks tickY or tickAngle for the position, so other code can use the same functions to line
 * up with the marks.
 */
#include "widgets/ScaleTicks.h"

SliderIncrements::SliderIncrements()
{
    setInterceptsMouseClicks (false, false);
    setBufferedToImage (true);
}

float SliderIncrements::tickY (int i, int h)
{
    // In fractions of a pixel: whole-pixel spacing would drift off the scale labels by up to
    // nine pixels at the bottom tick.
    const float spacing = (float) (h - 31) / 10.0f;
    // With h = 231 the spacing is 20, which puts tick 0 at y = 13 and tick 10 at y = 213, 18 px
    // above the bottom.
    return 13.0f + (float) i * spacing;
}

void SliderIncrements::paint (juce::Graphics& g)
{
    g.setColour (juce::Colour (0xffc1c1c1).withAlpha (0.9f));

    for (int i = 0; i <= 10; ++i)
    {
        const float y = tickY (i, getHeight());
        const float thickness = (i == 0 || i == 5 || i == 10) ? 2.0f : 1.0f;
        g.drawLine (4.0f, y, (float) getWidth() - 5.0f, y, thickness);
    }
}

KnobIncrements::KnobIncrements()
{
    setInterceptsMouseClicks (false, false);
    setBufferedToImage (true);
}

float KnobIncrements::tickAngle (int i) const
{
    // Also keeps the division below from dividing by zero when there is one tick.
    if (numTicks < 2)
        return startAngle;

    // The default 11 ticks split 270 degrees into steps of 27, so tick 5 lies at -90 degrees,
    // straight up.
    return startAngle + (float) i * (endAngle - startAngle) / (float) (numTicks - 1);
}

void KnobIncrements::paint (juce::Graphics& g)
{
    if (numTicks < 1)
        return;

    // The 10 px margin on each side holds the outer ends of the ticks. A 100 x 100 component has
    // radius 40 and centre (50, 50), and its ticks run from 35 to 50 px out.
    const float a = (float) juce::jmax (0, getHeight() - 20);
    const float b = (float) juce::jmax (0, getWidth() - 20);
    const float radius = juce::jmin (a, b) / 2.0f;
    const juce::Point<float> centre (b / 2.0f + 10.0f, a / 2.0f + 10.0f);

    g.setColour (juce::Colour (0xffc1c1c1));

    for (int i = 0; i < numTicks; ++i)
    {
        const float t = tickAngle (i);
        const juce::Point<float> direction (std::cos (t), std::sin (t));
        g.drawLine (juce::Line<float> (centre + direction * (radius - 5.0f), centre + direction * (radius + 10.0f)), 1.5f);
    }
}
