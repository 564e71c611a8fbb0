/*
 * Paints thin decorative lines and two framed shapes from the current component size. The bracket
 * classes build a path with polyline and appendPolyline and hand it to strokeLines, while the
 * framed shapes go through paintFramedRegion. The separators and logo lines draw directly. The
 * PanelLine constructor sets up the shared image caching, so a change that does not resize a
 * component shows only after a repaint.
 */
#include "widgets/PanelLines.h"

namespace
{
const juce::Colour lineColour { 0xffc1c1c1 };

// A polyline; a gap between sub-paths is written as a new start.
juce::Path polyline (std::initializer_list<juce::Point<float>> points)
{
    juce::Path p;
    bool first = true;

    for (auto point : points)
    {
        // Only the first point opens a sub-path. An empty list gives an empty path.
        if (first)
            p.startNewSubPath (point);
        else
            p.lineTo (point);

        first = false;
    }

    return p;
}

void appendPolyline (juce::Path& path, std::initializer_list<juce::Point<float>> points)
{
    // Adding a separate path keeps its own starting point, so no line is drawn across the gap from
    // the end of the previous one.
    path.addPath (polyline (points));
}

void strokeLines (juce::Graphics& g, const juce::Path& path, float thickness = 1.25f)
{
    g.setColour (lineColour);
    g.strokePath (path, juce::PathStrokeType (thickness, juce::PathStrokeType::mitered, juce::PathStrokeType::butt));
}

// The framed regions: a light edge stroked first, then the dark fill over the same path.
void paintFramedRegion (juce::Graphics& g, const juce::Path& path)
{
    // The stroke is centred on the path, and the opaque fill then covers its inner half. Of the
    // 1.25 px edge about 0.6 px stays visible outside the fill, so swapping the two steps would
    // make the edge look twice as wide.
    g.setColour (juce::Colour (0xff292b29).brighter (0.4f).withAlpha (0.6f));
    g.strokePath (path, juce::PathStrokeType (1.25f, juce::PathStrokeType::mitered, juce::PathStrokeType::butt));
    g.setColour (juce::Colour (0xff1d1e1d));
    g.fillPath (path);
}
} // namespace

PanelLine::PanelLine (bool passesClicks)
{
    // The second false covers child components as well. With passesClicks false the component
    // keeps JUCE's default and receives clicks.
    if (passesClicks)
        setInterceptsMouseClicks (false, false);

    setBufferedToImage (true);
}

void HORIZONTALT::paint (juce::Graphics& g)
{
    strokeLines (g, polyline ({ { 1.0f, 1.0f }, { (float) getWidth() - 1.0f, 1.0f } }), 1.0f);
}

void MONOLEGATOT::paint (juce::Graphics& g)
{
    const float w = (float) getWidth();
    strokeLines (g, polyline ({ { 1.0f, 1.0f }, { w - 1.0f, 1.0f }, { w - 1.0f, 5.0f } }));
}

void PITCHT::paint (juce::Graphics& g)
{
    const float w = (float) getWidth(), h = (float) getHeight();
    // The top line breaks between x = 32 and x = 59, then runs to the right edge and down.
    auto path = polyline ({ { 1.0f, 1.0f }, { 32.0f, 1.0f } });
    appendPolyline (path, { { 59.0f, 1.0f }, { w - 1.0f, 1.0f }, { w - 1.0f, h - 1.0f } });
    strokeLines (g, path);
}

void MODT::paint (juce::Graphics& g)
{
    const float w = (float) getWidth(), h = (float) getHeight();
    // The mirror image of PITCHT: the gap is measured from the right edge and the long leg goes
    // down the left. At w = 120 the gap lies between x = 61 and x = 88.
    auto path = polyline ({ { w - 1.0f, 1.0f }, { w - 32.0f, 1.0f } });
    appendPolyline (path, { { w - 59.0f, 1.0f }, { 1.0f, 1.0f }, { 1.0f, h - 1.0f } });
    strokeLines (g, path);
}

void OCTAVET::paint (juce::Graphics& g)
{
    const float w = (float) getWidth(), h = (float) getHeight();
    // Three separate strokes: a stepped line down each side and a short mark in the middle. The
    // sides step outwards by 4 px at y = 5.
    auto path = polyline ({ { 5.0f, 0.0f }, { 5.0f, 5.0f }, { 1.0f, 5.0f }, { 1.0f, h - 1.0f } });
    appendPolyline (path, { { w / 2.0f, 1.0f }, { w / 2.0f, 9.0f } });
    appendPolyline (path, { { w - 5.0f, 0.0f }, { w - 5.0f, 5.0f }, { w - 1.0f, 5.0f }, { w - 1.0f, h - 1.0f } });
    strokeLines (g, path);
}

void PWMT::paint (juce::Graphics& g)
{
    const float w = (float) getWidth();
    auto path = polyline ({ { 1.0f, 10.0f }, { 1.0f, 1.0f }, { w - 1.0f, 1.0f }, { w - 1.0f, 10.0f } });
    // The inner divider sits at a fixed x = 54, so it does not move with the width.
    appendPolyline (path, { { 54.0f, 1.0f }, { 54.0f, 60.0f } });
    strokeLines (g, path);
}

void SUBOSCT::paint (juce::Graphics& g)
{
    const float w = (float) getWidth();
    strokeLines (g, polyline ({ { 1.0f, 10.0f }, { 1.0f, 1.0f }, { w - 1.0f, 1.0f }, { w - 1.0f, 10.0f } }));
}

void ENVT::paint (juce::Graphics& g)
{
    const float w = (float) getWidth();
    // The legs differ in length: the left one reaches y = 100, the right one stops at y = 10.
    strokeLines (g, polyline ({ { 1.0f, 100.0f }, { 1.0f, 1.0f }, { w - 1.0f, 1.0f }, { w - 1.0f, 10.0f } }));
}

void Link::paint (juce::Graphics& g)
{
    const float w = (float) getWidth(), h = (float) getHeight();
    strokeLines (g, polyline ({ { 1.0f, h - 1.0f }, { 1.0f, 1.0f }, { w - 1.0f, 1.0f }, { w - 1.0f, h - 1.0f } }));
}

void RoundedRectangleArp::paint (juce::Graphics& g)
{
    juce::Path path;
    path.addRoundedRectangle (1.0f, 1.0f, (float) getWidth() - 2.0f, (float) getHeight() - 2.0f, 6.0f);
    paintFramedRegion (g, path);
}

juce::Path createModLinkPath (int width, int height)
{
    // Integer division puts the inner edge on a whole pixel: a width of 101 gives m = 50.
    const float m = (float) (width / 2);
    const float r = (float) width - 1.5f;
    const float h = (float) height;

    juce::Path p;
    // The outline runs clockwise around an upper arm between m and r and a wider lower part that
    // starts at y = 119 and reaches left to x = 2. Corners are quadratic curves of 6 px whose
    // control point is the sharp corner. The straight pieces keep their direction from a size of
    // 28 x 132 upwards; below that they fold back over each other, for example when h - 7 falls
    // above 125.
    p.startNewSubPath (m, 113.0f);
    p.lineTo (m, 7.0f);
    p.quadraticTo (m, 1.0f, m + 6.0f, 1.0f);
    p.lineTo (r - 6.0f, 1.0f);
    p.quadraticTo (r, 1.0f, r, 7.0f);
    p.lineTo (r, h - 7.0f);
    p.quadraticTo (r, h - 1.0f, r - 6.0f, h - 1.0f);
    p.lineTo (8.0f, h - 1.0f);
    p.quadraticTo (2.0f, h - 1.0f, 2.0f, h - 7.0f);
    p.lineTo (2.0f, 125.0f);
    p.quadraticTo (2.0f, 119.0f, 8.0f, 119.0f);
    p.lineTo (m - 6.0f, 119.0f);
    // The inward corner where the lower part meets the arm; it ends at the starting point, so
    // closing the path adds no visible edge.
    p.quadraticTo (m, 119.0f, m, 113.0f);
    p.closeSubPath();
    return p;
}

void ModLink::paint (juce::Graphics& g)
{
    paintFramedRegion (g, createModLinkPath (getWidth(), getHeight()));
}

void HorizontalSeparator::paint (juce::Graphics& g)
{
    const float w = (float) getWidth();
    g.setColour (juce::Colour (0xff484848));
    // This line is centred on the component's top border, so only its lower half falls inside the
    // bounds. The lighter line one pixel below completes the groove.
    g.drawLine (0.0f, 0.0f, w, 0.0f, 1.0f);
    g.setColour (juce::Colour (0xffbdbdbd).brighter (0.1f).withAlpha (0.75f));
    g.drawLine (0.0f, 1.0f, w, 1.0f, 1.0f);
}

void ExtraSeparator::paint (juce::Graphics& g)
{
    const float h = (float) getHeight();
    g.setColour (lineColour);
    g.drawLine (1.0f, 1.0f, 1.0f, h - 2.0f, 1.0f);
    g.setColour (juce::Colour (0xff7c7c7c).withAlpha (0.4f));
    g.drawLine (2.0f, 1.0f, 2.0f, h - 2.0f, 1.0f);
}

LogoLines::LogoLines()
    : PanelLine (false)
{
    // The base was given false and left the click settings alone, so they are set here.
    setInterceptsMouseClicks (true, false);
}

void LogoLines::paint (juce::Graphics& g)
{
    g.setColour (juce::Colour (0xff1f2021));

    for (int y : { 0, 4, 10, 15 })
        g.fillRect (0, y, getWidth(), 1);
}
