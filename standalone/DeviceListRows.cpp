/*
 * Paints tick-box rows and an empty-list text, and turns clicks, double clicks and Return into
 * flipEnablement, which the subclass implements. Nothing here stores a tick: the subclass passes
 * it to paintTickedRow on each paint. The row height doubles as the width of the tick column, so
 * painting and the click test must go on using the same value.
 */
#include "standalone/DeviceListRows.h"

namespace kestrix
{
TickedListBox::TickedListBox (const juce::String& noItemsText)
    : juce::ListBox ({}, nullptr), noItemsMessage (noItemsText)
{
}

void TickedListBox::paintOverChildren (juce::Graphics& g)
{
    juce::ListBox::paintOverChildren (g);

    if (getNumRows() > 0)
        return;

    g.setColour (juce::Colours::grey);
    g.setFont (0.5f * (float) getRowHeight());
    g.drawText (noItemsMessage, 0, 0, getWidth(), getHeight() / 2, juce::Justification::centred, true);
}

void TickedListBox::paintTickedRow (juce::Graphics& g, const juce::String& name, int width, int height, bool ticked)
{
    // The box ends at the right edge of the tick column: at a row height of 22 it is 16.5 wide,
    // from x 5.5 to 22, and the name starts at 27.
    const int x = getRowHeight();
    const auto tickWidth = (float) height * 0.75f;
    getLookAndFeel().drawTickBox (g, *this, (float) x - tickWidth, ((float) height - tickWidth) * 0.5f,
                                  tickWidth, tickWidth, ticked, true, true, false);

    const juce::Rectangle<int> textBounds { x + 5, 0, width - x - 5, height };
    juce::AttributedString text { name };
    text.setColour (findColour (juce::ListBox::textColourId, true).withMultipliedAlpha (ticked ? 1.0f : 0.6f));
    text.setFont ((float) textBounds.getHeight() * 0.6f);
    text.setJustification (juce::Justification::centredLeft);
    text.setWordWrap (juce::AttributedString::WordWrap::none);

    juce::TextLayout layout;
    layout.createLayout (text, (float) textBounds.getWidth(), (float) textBounds.getHeight());
    layout.draw (g, textBounds.toFloat());
}

void TickedListBox::listBoxItemClicked (int row, const juce::MouseEvent& e)
{
    selectRow (row);

    if (e.x < getRowHeight())
        flipEnablement (row);
}

void TickedListBox::listBoxItemDoubleClicked (int row, const juce::MouseEvent&)
{
    flipEnablement (row);
}

void TickedListBox::returnKeyPressed (int row)
{
    flipEnablement (row);
}
} // namespace kestrix
