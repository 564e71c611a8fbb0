#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/** Eleven ticks beside a vertical slider, 2 px at the ends and the middle. Passes clicks. */
class SliderIncrements : public juce::Component
{
public:
    SliderIncrements();
    void paint (juce::Graphics&) override;

    /** The y of tick i (0 to 10) for a component of height h. */
    static float tickY (int i, int h);
};

/** Ticks around a knob from startAngle to endAngle (radians from the positive x axis, turning
    clockwise on screen). Passes clicks. */
class KnobIncrements : public juce::Component
{
public:
    KnobIncrements();
    void paint (juce::Graphics&) override;

    /** The angle of tick i; a single tick sits at startAngle. */
    float tickAngle (int i) const;

    int numTicks = 11;
    float startAngle = -3.9269910f; // -225 degrees
    float endAngle = 0.78539819f;   // 45 degrees
};
