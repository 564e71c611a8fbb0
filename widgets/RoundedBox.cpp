/*
 * Draws a rounded panel with a two-tone edge for two components that differ in caching. Both paint
 * methods pass their size and colour fields to paintRoundedPanel.
 */
#include "widgets/RoundedBox.h"

namespace kestrix
{
void paintRoundedPanel (juce::Graphics& g, int w, int h, int cornerSize, juce::Colour fill,
                        juce::Colour edge, juce::Colour lowerEdge)
{
    const auto corner = (float) cornerSize;
    // One pixel shorter than the lower edge's box: with h = 30 the body ends at y = 28 and the
    // lower edge at y = 29.
    const auto body = juce::Rectangle<float> (1.0f, 1.0f, (float) w - 2.0f, (float) h - 3.0f);

    g.setColour (fill);
    g.fillRoundedRectangle (body, corner);
    g.setColour (lowerEdge);
    g.drawRoundedRectangle (body.withHeight ((float) h - 2.0f), corner, 1.0f);
    // Drawn last, so it covers the lower edge along the top and leaves it showing at the bottom.
    g.setColour (edge);
    g.drawRoundedRectangle (body, corner, 1.0f);
}

RoundedBox::RoundedBox()
{
    setInterceptsMouseClicks (false, false);
    setBufferedToImage (true);
}

void RoundedBox::setCornerSize (int size)
{
    cornerSize = size;
    // The panel is cached as an image, so a changed field stays invisible until a repaint. Code
    // that writes the public fields directly must request one too.
    repaint();
}

void RoundedBox::setColours (juce::Colour edge, juce::Colour lowerEdge, juce::Colour fill)
{
    edgeColour = edge;
    lowerEdgeColour = lowerEdge;
    fillColour = fill;
    repaint();
}

void RoundedBox::paint (juce::Graphics& g)
{
    paintRoundedPanel (g, getWidth(), getHeight(), cornerSize, fillColour, edgeColour, lowerEdgeColour);
}

KestrixTopBox::KestrixTopBox()
{
    setInterceptsMouseClicks (false, false);
}

void KestrixTopBox::paint (juce::Graphics& g)
{
    paintRoundedPanel (g, getWidth(), getHeight(), cornerSize, fillColour, edgeColour, lowerEdgeColour);
}
} // namespace kestrix
