#pragma once

#include "processor/KestrixParameterChoice.h"
#include "widgets/ControlMenu.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace kestrix
{
/** The drop-down selector of a choice parameter: choice index i is item id i + 1. Optional item
    pictures replace the text; the wheel steps through the items; the lock icon and the lock and
    MIDI-learn menu as on the other controls. A hold-off keeps the editor's refresh from
    overwriting the selection from the click until shortly after the list has closed, and after a
    wheel step until the editor's listener has written it.

    The editor's combo-box listener writes the parameter (getSelectedNormalisedValue).

    Threads: message thread only. */
class KestrixBox : public juce::ComboBox,
                   public juce::ActionBroadcaster,
                   public juce::MultiTimer,
                   public ControlFlags
{
public:
    KestrixBox();
    ~KestrixBox() override;

    void addItemWithImage (const juce::String& text, int itemId, const juce::Image& picture);
    void clearItems();
    void setup (KestrixParameterChoice* parameterToUse, int x, int y, int width);
    void enableMidiLearn() { midiLearnEnabled = true; }
    void addListeners (juce::ComboBox::Listener* boxListener, juce::ActionListener* actionListener);
    void setLocked (bool on);
    void updateFromParameter();
    float getSelectedNormalisedValue() const;
    KestrixParameterChoice* getParameter() const noexcept { return parameter; }

    void buildPopupMenu();
    void handleMenuResult (int itemId);

    /** True while the refresh keeps away (a click, an open list, a wheel step being written). */
    bool isHoldingOff() const;

    void mouseDown (const juce::MouseEvent&) override;
    void mouseWheelMove (const juce::MouseEvent&, const juce::MouseWheelDetails&) override;
    void visibilityChanged() override;
    juce::MouseCursor getMouseCursor() override { return juce::MouseCursor::PointingHandCursor; }
    void resized() override;
    void timerCallback (int timerId) override;

    static constexpr int listHoldTimerId = 1;
    static constexpr int settleTimerId = 2;

    juce::ImageComponent lockIcon { "lockIcon" };
    juce::Image lockImage;
    juce::PopupMenu popupMenu;
    juce::Array<juce::Image> itemPictures;
    juce::ImageComponent pictureView { "pictureView" };
    bool pictureMode = false;
    int lastShownId = -1;
    KestrixParameterChoice* parameter = nullptr;

private:
    void showSelectedPicture();

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (KestrixBox)
};
} // namespace kestrix
