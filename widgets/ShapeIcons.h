#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

/** A clickable LFO or envelope shape icon (shapes 0 to 5), orange while selected. */
class WaveformIcon : public juce::Component
{
public:
    WaveformIcon();

    void setShape (int newShape);
    void paint (juce::Graphics&) override;
    void mouseDown (const juce::MouseEvent&) override;

    /** The stroked path of `shape` for a w x h icon; empty outside 0..5. */
    static juce::Path createShapePath (int shape, float w, float h);

    std::function<void()> onClick;
    int shape = 0;
    bool selected = false;
};

/** A small white triangle that steps a selector; pointing down unless pointsUp. */
class SelectorTriangle : public juce::Component
{
public:
    SelectorTriangle();

    void paint (juce::Graphics&) override;
    void mouseDown (const juce::MouseEvent&) override;

    std::function<void()> onClick;
    bool pointsUp = false;
};
