#pragma once

#include "widgets/KestrixBubble.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <memory>

/** The editor's information box: a light rounded 240 x 370 box centred over the main window,
    with the product logo, "VELK", the version line and a column of headings and texts. A click
    anywhere but the logo closes it; clicks on the logo are counted and from the fourth one a
    bubble shows messages that change at fixed counts.

    Threads: message thread only. */
class AboutWindow : public juce::Component
{
public:
    AboutWindow();
    ~AboutWindow() override;

    /** Lays out, fades in and starts the counts afresh. */
    void show();

    /** Fades out (unless already transparent) and hides. */
    void close();

    /** Fades the bubble out; hides it at once when it never became visible to the eye. */
    void hideBubble();

    void resized() override;
    void buildContent();
    void paint (juce::Graphics&) override;
    void mouseDown (const juce::MouseEvent&) override;

    static constexpr int boxWidthDefault = 240;
    static constexpr int boxHeightDefault = 370;

    std::unique_ptr<juce::Drawable> logo;
    std::array<juce::Label, 10> rows;
    kestrix::KestrixBubble bubble { 0.99f };
    juce::ComponentAnimator animator;
    int boxWidth = boxWidthDefault, boxHeight = boxHeightDefault;
    int boxX = 1, boxY = 1;
    int outsideClicks = 0, closeAfterClicks = 1;
    int logoClicks = 0;

    /** The bubble's texts by count: the first at 4 clicks, then one at each of 6, 8, 10, 38, 42. */
    static juce::String bubbleText (int index);

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (AboutWindow)
};
