#pragma once

#include "widgets/ControlMenu.h"

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>

namespace kestrix
{
/** The picture button of the editor: a switch bound to one parameter (on = 1, off = 0), maybe
    momentary (on only while held), or an unbound action button that only reports clicks. Both
    fire on mouse-down. Adds the lock icon, the lock and MIDI-learn menu, the 80 ms press flash of
    action buttons, wheel switching and a left-handed mouse.

    The parameter is written here only in momentary mode; otherwise the editor's button listener
    writes it.

    Threads: message thread only; the momentary release is posted to the same thread. */
class KestrixButton : public juce::ImageButton,
                      public juce::ActionBroadcaster,
                      public juce::Timer,
                      public ControlFlags
{
public:
    KestrixButton();
    ~KestrixButton() override;

    void setup (juce::RangedAudioParameter* parameterToUse, const juce::Image& normal,
                const juce::Image& down, int x, int y);
    void setupAction (const juce::Image& normal, const juce::Image& down, int x, int y,
                      juce::Button::Listener* listener);
    void setImages (const juce::Image& normal, const juce::Image& down);
    void setImageScale (int scale);
    void setLocked (bool on);
    void setMomentary (bool on) { momentary = on; }
    void setLeftHandedMouse (bool on) { leftHandedMouse = on; }
    void enableMidiLearn() { midiLearnEnabled = true; }
    void setMenuInGrandparent() { menuInGrandparent = true; }
    void addListeners (juce::Button::Listener* buttonListener, juce::ActionListener* actionListener);
    juce::RangedAudioParameter* getParameter() const noexcept { return parameter; }
    void updateFromParameter();

    void buildPopupMenu();
    void handleMenuResult (int itemId);

    /** The picture shown now: the down picture while the toggle state is on, else the normal one. */
    juce::Image getCurrentImage() const;

    void mouseDown (const juce::MouseEvent&) override;
    void mouseUp (const juce::MouseEvent&) override;
    void mouseWheelMove (const juce::MouseEvent&, const juce::MouseWheelDetails&) override;
    void visibilityChanged() override;
    void lookAndFeelChanged() override;
    bool keyPressed (const juce::KeyPress&) override { return false; }
    void paintButton (juce::Graphics&, bool highlighted, bool down) override;
    void timerCallback() override;

    static constexpr int flashMs = 80;

    int imageScale = 1;
    int imageWidth = 1, imageHeight = 1;
    bool momentary = false;
    juce::ImageComponent lockIcon { "lockIcon" };
    juce::Image lockImage;
    juce::PopupMenu popupMenu;
    bool menuInGrandparent = false;
    bool leftHandedMouse = false;
    juce::RangedAudioParameter* parameter = nullptr;

private:
    void releaseMomentary();
    void writeHeldParameter (float value);

    juce::Image normalPicture, downPicture;
    bool pressActive = false; // this click's mouse-down pressed the button (not the menu)
    // The parameter a momentary press set to 1 and its release has not yet set back to 0.
    juce::RangedAudioParameter* heldParameter = nullptr;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (KestrixButton)
};
} // namespace kestrix
