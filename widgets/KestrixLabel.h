#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

/** The panels' label, optionally clickable: with onClick set a click calls it and the cursor
    becomes the pointing hand. A click never starts editing (a double-click still may, where the owner
    made the label editable on double-click). */
class KestrixLabel : public juce::Label
{
public:
    KestrixLabel (const juce::String& componentName = {}, const juce::String& text = {});

    void mouseEnter (const juce::MouseEvent&) override;
    void mouseDown (const juce::MouseEvent&) override;
    // A release never opens the editor either.
    void mouseUp (const juce::MouseEvent&) override {}

    std::function<void()> onClick;
};
