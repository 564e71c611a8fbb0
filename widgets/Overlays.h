#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

namespace kestrix
{
/** A veil over the whole window with a message and cycling dots, shown while the interface is
    rebuilt. The owner starts the timer (350 ms) when it shows the overlay. */
class LoadingOverlay : public juce::Component,
                       public juce::Timer
{
public:
    explicit LoadingOverlay (const juce::String& messageWord = "Loading");

    void timerCallback() override;
    void paint (juce::Graphics&) override;

    juce::String dots;
    juce::String message;
};

/** A grey box with one line of text; its owner refreshes `text` from onTimer. */
class DebugOverlay : public juce::Component,
                     public juce::Timer
{
public:
    void timerCallback() override;
    void paint (juce::Graphics&) override;

    std::function<void()> onTimer;
    juce::String text { "..." };
};

/** An invisible rectangle that turns a press into a call of onClick, or, with forwardTo set,
    hands every press, drag, release and wheel turn on to that control as the control's own
    event, so its right-click menu and left-handed swap work through the area as well. */
class ClickArea : public juce::Component
{
public:
    void paint (juce::Graphics&) override;
    void mouseEnter (const juce::MouseEvent&) override;
    void mouseDown (const juce::MouseEvent&) override;
    void mouseDrag (const juce::MouseEvent&) override;
    void mouseUp (const juce::MouseEvent&) override;
    void mouseDoubleClick (const juce::MouseEvent&) override;
    void mouseWheelMove (const juce::MouseEvent&, const juce::MouseWheelDetails&) override;

    bool highlighted = false;
    std::function<void()> onClick;
    juce::Component::SafePointer<juce::Component> forwardTo;
};
} // namespace kestrix
