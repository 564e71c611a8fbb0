#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace kestrix
{
/** A rounded text box with fades (the about window's hidden messages). Its owner sets text,
    font and bounds and fades it in; a click or fadeOut hides it and tells the listeners. */
class KestrixBubble : public juce::Component,
                      public juce::ChangeBroadcaster
{
public:
    explicit KestrixBubble (float maximumOpacity);
    ~KestrixBubble() override;

    void setText (const juce::String& newText);
    void setFont (const juce::Font& newFont);
    const juce::String& getText() const noexcept { return text; }

    /** Fades to maxOpacity over 300 ms (the owner's call). */
    void fadeIn();
    void fadeOut();

    void mouseDown (const juce::MouseEvent&) override;
    void paint (juce::Graphics&) override;

    juce::Font font;
    juce::String text;
    float maxOpacity;

private:
    juce::ComponentAnimator animator;
};
} // namespace kestrix
