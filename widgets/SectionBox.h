#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/** Procedural grain: `density` faint white dots per square pixel, the same pattern on every
    repaint and for every overlay of the same size and density. Passes clicks through. */
class TextureOverlay : public juce::Component
{
public:
    explicit TextureOverlay (float densityToUse = 0.03f);

    void setDensity (float newDensity);
    void paint (juce::Graphics&) override;

    float density;
};

/** A titled section frame: a coloured title bar and foot bar with grain, side lines, and the
    title. Passes clicks through. */
class SectionBox : public juce::Component
{
public:
    SectionBox();

    void setColourStyle (int style);
    void setRightBorder();
    void setTitle (const juce::String& newTitle);

    void paint (juce::Graphics&) override;
    void resized() override;

    int colourStyle = 0; // 0 red, 1 blue, any other beige
    bool rightBorder = false;
    juce::String title { "NA" };
    TextureOverlay topTexture { 0.03f };
    TextureOverlay bottomTexture { 0.03f };
};
