#pragma once

#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_audio_utils/juce_audio_utils.h>

#include <atomic>

namespace kestrix
{
/** The playable keyboard along the bottom of the editor. It shows and changes a
    juce::MidiKeyboardState (the processor's, which the audio road keeps in step with each block's
    MIDI): mouse and computer-keyboard playing as the framework's MIDI keyboard, drawn with
    ivory keys with rounded bottom corners, orange for sounding notes, no hover highlight, and a
    black line along the top edge. Losing keyboard focus releases nothing; destroying the
    keyboard releases every note it started, so none hangs on after the editor closes.

    Threads: message thread for drawing, mouse and keys; handleNoteOn / handleNoteOff run on the
    thread that changes the state (the audio thread for MIDI) and only mark the drawing as out of
    date; the 50 ms timer on the message thread repaints the keys that changed. */
class KestrixMidiKeyboardComponent : public juce::KeyboardComponentBase,
                                     public juce::MidiKeyboardState::Listener,
                                     public juce::Timer
{
public:
    class BlackLine : public juce::Component
    {
    public:
        void paint (juce::Graphics& g) override { g.fillAll (juce::Colour (0xff000000)); }
    };

    KestrixMidiKeyboardComponent (juce::MidiKeyboardState& stateToUse, Orientation orientation);
    ~KestrixMidiKeyboardComponent() override;

    void setVelocity (float velocity, bool useMousePositionForVelocity);
    void setMidiChannel (int midiChannelNumber);
    int getMidiChannel() const noexcept { return midiChannel; }
    void setMidiChannelsToDisplay (int midiChannelMask);
    void clearKeyMappings();
    void setKeyPressForNote (const juce::KeyPress& key, int midiNoteOffsetFromC);
    void removeKeyPressForNote (int midiNoteOffsetFromC);
    void setKeyPressBaseOctave (int newOctaveNumber);
    void repaintNote (int midiNoteNumber);

    /** Releases every note that the mouse or the computer keyboard holds down here. */
    void resetAnyKeysInUse();

    void mouseMove (const juce::MouseEvent&) override;
    void mouseEnter (const juce::MouseEvent&) override;
    void mouseExit (const juce::MouseEvent&) override;
    void mouseDown (const juce::MouseEvent&) override;
    void mouseDrag (const juce::MouseEvent&) override;
    void mouseUp (const juce::MouseEvent&) override;
    bool keyPressed (const juce::KeyPress&) override;
    bool keyStateChanged (bool isKeyDown) override;
    void focusLost (FocusChangeType) override {}
    void resized() override;
    void colourChanged() override;

    void drawKeyboardBackground (juce::Graphics&, juce::Rectangle<float> area) override;
    void drawWhiteKey (int midiNoteNumber, juce::Graphics&, juce::Rectangle<float> area) override;
    void drawBlackKey (int midiNoteNumber, juce::Graphics&, juce::Rectangle<float> area) override;
    void drawUpDownButton (juce::Graphics&, int w, int h, bool isMouseOver, bool isButtonPressed,
                           bool movesOctavesUp) override;

    virtual void drawWhiteNote (int midiNoteNumber, juce::Graphics&, juce::Rectangle<float> area, bool isDown,
                                bool isOver, juce::Colour lineColour, juce::Colour textColour);
    virtual void drawBlackNote (int midiNoteNumber, juce::Graphics&, juce::Rectangle<float> area, bool isDown,
                                bool isOver, juce::Colour noteFillColour);
    virtual bool mouseDownOnKey (int, const juce::MouseEvent&) { return true; }
    virtual bool mouseDraggedToKey (int, const juce::MouseEvent&) { return true; }
    virtual void mouseUpOnKey (int, const juce::MouseEvent&) {}
    virtual juce::String getWhiteNoteText (int midiNoteNumber);

    void handleNoteOn (juce::MidiKeyboardState*, int, int, float) override { noPendingUpdates.store (false); }
    void handleNoteOff (juce::MidiKeyboardState*, int, int, float) override { noPendingUpdates.store (false); }
    void timerCallback() override;

    static constexpr juce::uint32 downColour = 0xffffa500;
    static constexpr juce::uint32 ivoryColour = 0xffeeede2;

private:
    void updateNoteUnderMouse (const juce::MouseEvent&, bool isDown);
    void updateNoteUnderMouse (juce::Point<float>, bool isDown, int fingerNumber);

    juce::MidiKeyboardState& state;
    int midiChannel = 1;
    int midiInChannelMask = 0xffff;
    int keyMappingOctave = 6;
    float velocity = 1.0f;
    bool useMousePositionForVelocity = true;
    juce::Array<int> mouseOverNotes, mouseDownNotes;
    juce::Array<juce::KeyPress> keyPresses;
    juce::Array<int> keyPressNotes;
    juce::BigInteger keysPressed, keysCurrentlyDrawnDown;
    std::atomic<bool> noPendingUpdates { true };
    BlackLine blackLine;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (KestrixMidiKeyboardComponent)
};
} // namespace kestrix
