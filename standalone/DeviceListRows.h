#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace kestrix
{
/** A list whose rows carry a tick box one row high at the left: a click left of the tick
    column (the row height), a double click or Return flips the row; with no rows it shows
    its empty text in grey in its top half. The MIDI input list and the channel lists are one. */
class TickedListBox : public juce::ListBox,
                      protected juce::ListBoxModel
{
public:
    explicit TickedListBox (const juce::String& noItemsText);

    /** Switches the row's tick (in the device manager). */
    virtual void flipEnablement (int row) = 0;

    /** Over the list's own viewport, which would otherwise hide the text. */
    void paintOverChildren (juce::Graphics& g) override;

protected:
    /** Draws the tick box and then the name in the list's text colour (60 % alpha unticked). */
    void paintTickedRow (juce::Graphics& g, const juce::String& name, int width, int height, bool ticked);

private:
    void listBoxItemClicked (int row, const juce::MouseEvent& e) override;
    void listBoxItemDoubleClicked (int row, const juce::MouseEvent&) override;
    void returnKeyPressed (int row) override;

    const juce::String noItemsMessage;
};
} // namespace kestrix
