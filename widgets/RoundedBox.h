#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace kestrix
{
/** The drawing both rounded panels share: a filled rounded box with a dark edge and, one pixel
    lower, a lighter lower edge. */
void paintRoundedPanel (juce::Graphics& g, int w, int h, int cornerSize, juce::Colour fill,
                        juce::Colour edge, juce::Colour lowerEdge);

/** A rounded panel (the frame under each selector box). Passes clicks through. */
class RoundedBox : public juce::Component
{
public:
    RoundedBox();

    /** The editor asks for 2 only. */
    void setCornerSize (int size = 2);
    void setColours (juce::Colour edge, juce::Colour lowerEdge, juce::Colour fill);
    void paint (juce::Graphics&) override;

    int cornerSize = 3;
    juce::Colour fillColour { 0xff1f2020 };
    juce::Colour edgeColour { 0xff000000 };
    juce::Colour lowerEdgeColour { 0xff1f2122 };
    juce::ComponentAnimator animator;
};

/** The top bar's rounded panel: drawn as RoundedBox, not cached. Passes clicks through. */
class KestrixTopBox : public juce::Component
{
public:
    KestrixTopBox();
    void paint (juce::Graphics&) override;

    int cornerSize = 3;
    juce::Colour fillColour { 0xff1f2020 };
    juce::Colour edgeColour { 0xff000000 };
    juce::Colour lowerEdgeColour { 0xff1f2122 };
};
} // namespace kestrix
