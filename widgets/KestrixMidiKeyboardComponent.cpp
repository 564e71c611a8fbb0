/*
 * Turns mouse, touch and computer-key input into note-ons and note-offs on a shared MIDI keyboard
 * state, and paints the keys from that same state. Input never draws a key as sounding by itself:
 * it changes the state, the state calls back the listener, the listener clears a flag, and the
 * next timer tick repaints the keys whose on/off state differs from what was last recorded.
 * Pointer notes are remembered per finger and computer-key notes in a separate bit set, so that
 * each can be released later. Changing the MIDI channel or clearing the key mappings releases held
 * notes first, while the old channel and mappings still apply.
 */
#include "widgets/KestrixMidiKeyboardComponent.h"

#include "widgets/KestrixLookAndFeel.h"

#include <string_view>

namespace kestrix
{
namespace
{
// A key body from (left, top) to (right, bottom): square top corners, bottom corners rounded by
// one cubic curve each whose control points lie 0.45 of the radius from the corner.
juce::Path keyShape (float left, float top, float right, float bottom, float rh, float rv)
{
    constexpr float k = 0.45f;
    juce::Path p;
    p.startNewSubPath (left, top);
    p.lineTo (right, top);
    p.lineTo (right, bottom - rv);
    // With right 20, bottom 100 and both radii 4, the curve runs from (20, 96) to (16, 100) with
    // control points (20, 98.2) and (18.2, 100), which is close to a quarter circle.
    p.cubicTo (right, bottom - k * rv, right - k * rh, bottom, right - rh, bottom);
    p.lineTo (left + rh, bottom);
    p.cubicTo (left + k * rh, bottom, left, bottom - k * rv, left, bottom - rv);
    p.closeSubPath();
    return p;
}
} // namespace

KestrixMidiKeyboardComponent::KestrixMidiKeyboardComponent (juce::MidiKeyboardState& stateToUse, Orientation orientation)
    : juce::KeyboardComponentBase (orientation),
      state (stateToUse)
{
    state.addListener (this);

    int note = 0;

    // Each character takes the next semitone above C: 'a' is 0, 'w' is 1, 'k' is 12 and ';' is 16.
    for (char c : std::string_view ("awsedftgyhujkolp;"))
        setKeyPressForNote ({ c, 0, 0 }, note++);

    // One slot per pointer, indexed by finger number; -1 means no note. The slot count also bounds
    // the finger numbers that updateNoteUnderMouse accepts.
    mouseOverNotes.insertMultiple (0, -1, 32);
    mouseDownNotes.insertMultiple (0, -1, 32);

    colourChanged();
    setWantsKeyboardFocus (true);
    startTimer (50);

    setColour (juce::MidiKeyboardComponent::keyDownOverlayColourId, juce::Colour (downColour));
    setColour (juce::KeyboardComponentBase::upDownButtonBackgroundColourId, juce::Colour (0xd9555555));
    setColour (juce::KeyboardComponentBase::upDownButtonArrowColourId, juce::Colour (0xffffffff));

    addAndMakeVisible (blackLine);
}

KestrixMidiKeyboardComponent::~KestrixMidiKeyboardComponent()
{
    // Notes started here belong to the player's hand on this keyboard: with the keyboard gone no
    // release can come any more, so they end now rather than sound for ever.
    resetAnyKeysInUse();
    // The state must still exist at this point, and would otherwise go on calling a destroyed
    // listener.
    state.removeListener (this);
    stopTimer();
}

// For the mouse, the velocity is a ceiling when the position counts: 0.8 on a spot worth 0.5 plays
// 0.4. Computer keys play it unscaled.
void KestrixMidiKeyboardComponent::setVelocity (float newVelocity, bool useMousePosition)
{
    velocity = newVelocity;
    useMousePositionForVelocity = useMousePosition;
}

void KestrixMidiKeyboardComponent::setMidiChannel (int midiChannelNumber)
{
    if (midiChannel != midiChannelNumber)
    {
        // The note-offs must go out on the channel the notes were started on, so this comes before
        // the change.
        resetAnyKeysInUse();
        midiChannel = juce::jlimit (1, 16, midiChannelNumber);
    }
}

void KestrixMidiKeyboardComponent::setMidiChannelsToDisplay (int midiChannelMask)
{
    midiInChannelMask = midiChannelMask;
    // Makes the next timer tick compare all keys in range under the new mask, though no note has
    // changed.
    noPendingUpdates.store (false);
}

void KestrixMidiKeyboardComponent::clearKeyMappings()
{
    resetAnyKeysInUse();
    keyPressNotes.clear();
    keyPresses.clear();
}

void KestrixMidiKeyboardComponent::setKeyPressForNote (const juce::KeyPress& key, int midiNoteOffsetFromC)
{
    // Dropping the old entry first keeps at most one key per note. The two arrays are parallel:
    // index i in both describes one mapping, so they must be added to and removed from together.
    removeKeyPressForNote (midiNoteOffsetFromC);
    keyPressNotes.add (midiNoteOffsetFromC);
    keyPresses.add (key);
}

void KestrixMidiKeyboardComponent::removeKeyPressForNote (int midiNoteOffsetFromC)
{
    // Runs backwards so that a removal does not shift entries still to be visited.
    for (int i = keyPressNotes.size(); --i >= 0;)
    {
        if (keyPressNotes.getUnchecked (i) == midiNoteOffsetFromC)
        {
            keyPressNotes.remove (i);
            keyPresses.remove (i);
        }
    }
}

void KestrixMidiKeyboardComponent::setKeyPressBaseOctave (int newOctaveNumber)
{
    keyMappingOctave = juce::jlimit (0, 10, newOctaveNumber);
}

// Forgets each note as it releases it, so a second call sends nothing more. The repaint follows
// from the state's callbacks and the timer, not from here.
void KestrixMidiKeyboardComponent::resetAnyKeysInUse()
{
    if (! keysPressed.isZero())
    {
        for (int i = 128; --i >= 0;)
            if (keysPressed[i])
                state.noteOff (midiChannel, i, 0.0f);

        keysPressed.clear();
    }

    for (int i = mouseDownNotes.size(); --i >= 0;)
    {
        const int noteDown = mouseDownNotes.getUnchecked (i);

        if (noteDown >= 0)
        {
            state.noteOff (midiChannel, noteDown, 0.0f);
            mouseDownNotes.set (i, -1);
        }

        mouseOverNotes.set (i, -1);
    }
}

void KestrixMidiKeyboardComponent::updateNoteUnderMouse (const juce::MouseEvent& e, bool isDown)
{
    // The finger's index picks its slot, so several touches can hold different notes at once.
    updateNoteUnderMouse (e.getEventRelativeTo (this).position, isDown, e.source.getIndex());
}

void KestrixMidiKeyboardComponent::updateNoteUnderMouse (juce::Point<float> pos, bool isDown, int fingerNumber)
{
    if (! juce::isPositiveAndBelow (fingerNumber, mouseOverNotes.size()))
        return;

    const auto noteInfo = getNoteAndVelocityAtPosition (pos);
    const int newNote = noteInfo.note;
    const int oldNote = mouseOverNotes.getUnchecked (fingerNumber);
    const int oldNoteDown = mouseDownNotes.getUnchecked (fingerNumber);
    const float eventVelocity = useMousePositionForVelocity ? noteInfo.velocity * velocity : velocity;

    if (oldNote != newNote)
    {
        // Either note may be -1 when the pointer is off the keys; repaintNote ignores that through
        // its range check.
        repaintNote (oldNote);
        repaintNote (newNote);
        mouseOverNotes.set (fingerNumber, newNote);
    }

    if (isDown)
    {
        // Staying on the same key does nothing, so a drag within one key does not retrigger it.
        // Dragging from 60 to 62 ends 60, then starts 62.
        if (newNote != oldNoteDown)
        {
            if (oldNoteDown >= 0)
            {
                // The slot is emptied before the search below; otherwise the search would find
                // this finger's own entry and the note-off would never be sent.
                mouseDownNotes.set (fingerNumber, -1);

                if (! mouseDownNotes.contains (oldNoteDown))
                    state.noteOff (midiChannel, oldNoteDown, eventVelocity);
            }

            // A note stands in at most one slot. A second finger on a held key records nothing, so
            // the note ends when the first finger leaves it.
            if (newNote >= 0 && ! mouseDownNotes.contains (newNote))
            {
                state.noteOn (midiChannel, newNote, eventVelocity);
                mouseDownNotes.set (fingerNumber, newNote);
            }
        }
    }
    else if (oldNoteDown >= 0)
    {
        mouseDownNotes.set (fingerNumber, -1);

        if (! mouseDownNotes.contains (oldNoteDown))
            state.noteOff (midiChannel, oldNoteDown, eventVelocity);
    }
}

void KestrixMidiKeyboardComponent::repaintNote (int midiNoteNumber)
{
    if (getRangeStart() <= midiNoteNumber && midiNoteNumber <= getRangeEnd())
        repaint (getRectangleForKey (midiNoteNumber).getSmallestIntegerContainer());
}

void KestrixMidiKeyboardComponent::mouseMove (const juce::MouseEvent& e)  { updateNoteUnderMouse (e, false); }
void KestrixMidiKeyboardComponent::mouseEnter (const juce::MouseEvent& e) { updateNoteUnderMouse (e, false); }
void KestrixMidiKeyboardComponent::mouseExit (const juce::MouseEvent& e)  { updateNoteUnderMouse (e, false); }

void KestrixMidiKeyboardComponent::mouseDown (const juce::MouseEvent& e)
{
    const int newNote = getNoteAndVelocityAtPosition (e.position).note;

    // An override of mouseDownOnKey can return false to stop the note from sounding.
    if (newNote >= 0 && mouseDownOnKey (newNote, e))
        updateNoteUnderMouse (e, true);
}

void KestrixMidiKeyboardComponent::mouseDrag (const juce::MouseEvent& e)
{
    const int newNote = getNoteAndVelocityAtPosition (e.position).note;

    // Dragging to a place with no key changes nothing, so the last note keeps sounding until
    // another key is reached or the button is released.
    if (newNote >= 0 && mouseDraggedToKey (newNote, e))
        updateNoteUnderMouse (e, true);
}

void KestrixMidiKeyboardComponent::mouseUp (const juce::MouseEvent& e)
{
    // The note ends before mouseUpOnKey is called, and also when the release happens away from the
    // keys.
    updateNoteUnderMouse (e, false);

    const int note = getNoteAndVelocityAtPosition (e.position).note;

    if (note >= 0)
        mouseUpOnKey (note, e);
}

bool KestrixMidiKeyboardComponent::keyStateChanged (bool)
{
    bool keyPressUsed = false;

    // The callback does not say which key changed, so every mapping is polled. keysPressed holds
    // the previous result, which keeps auto-repeat from starting a note again.
    for (int i = keyPresses.size(); --i >= 0;)
    {
        // With base octave 6, 'a' (offset 0) gives note 72 and ';' (offset 16) gives 88.
        const int note = 12 * keyMappingOctave + keyPressNotes.getUnchecked (i);

        if (keyPresses.getReference (i).isCurrentlyDown())
        {
            if (! keysPressed[note])
            {
                keysPressed.setBit (note);
                state.noteOn (midiChannel, note, velocity);
                keyPressUsed = true;
            }
        }
        else if (keysPressed[note])
        {
            keysPressed.clearBit (note);
            state.noteOff (midiChannel, note, 0.0f);
            keyPressUsed = true;
        }
    }

    return keyPressUsed;
}

bool KestrixMidiKeyboardComponent::keyPressed (const juce::KeyPress& key)
{
    // Only claims the mapped keys; keyStateChanged starts and ends their notes.
    return keyPresses.contains (key);
}

void KestrixMidiKeyboardComponent::resized()
{
    // As a child component the line is painted after the keys, and so lies over their top edge.
    blackLine.setBounds (0, 0, getWidth(), 1);
    juce::KeyboardComponentBase::resized();
}

void KestrixMidiKeyboardComponent::colourChanged()
{
    // The white-key colour only decides opacity here; drawWhiteNote fills with ivoryColour.
    setOpaque (findColour (juce::MidiKeyboardComponent::whiteNoteColourId).isOpaque());
    repaint();
}

void KestrixMidiKeyboardComponent::timerCallback()
{
    // Reads and resets the flag in one atomic step before the scan. A note that changes during the
    // scan clears it again and is picked up on the next tick; resetting it afterwards could lose
    // that change.
    if (noPendingUpdates.exchange (true))
        return;

    for (int i = getRangeStart(); i <= getRangeEnd(); ++i)
    {
        const bool isOn = state.isNoteOnForChannels (midiInChannelMask, i);

        if (keysCurrentlyDrawnDown[i] != isOn)
        {
            keysCurrentlyDrawnDown.setBit (i, isOn);
            repaintNote (i);
        }
    }
}

//==============================================================================
void KestrixMidiKeyboardComponent::drawKeyboardBackground (juce::Graphics& g, juce::Rectangle<float> area)
{
    // This dark fill shows in the gaps between the keys and behind their rounded corners.
    g.setColour (juce::Colour (0xff2c2c2d));
    g.fillRect (area);
}

void KestrixMidiKeyboardComponent::drawWhiteKey (int midiNoteNumber, juce::Graphics& g, juce::Rectangle<float> area)
{
    drawWhiteNote (midiNoteNumber, g, area, state.isNoteOnForChannels (midiInChannelMask, midiNoteNumber),
                   mouseOverNotes.contains (midiNoteNumber),
                   findColour (juce::MidiKeyboardComponent::keySeparatorLineColourId),
                   findColour (juce::MidiKeyboardComponent::textLabelColourId));
}

void KestrixMidiKeyboardComponent::drawBlackKey (int midiNoteNumber, juce::Graphics& g, juce::Rectangle<float> area)
{
    drawBlackNote (midiNoteNumber, g, area, state.isNoteOnForChannels (midiInChannelMask, midiNoteNumber),
                   mouseOverNotes.contains (midiNoteNumber), findColour (juce::MidiKeyboardComponent::blackNoteColourId));
}

void KestrixMidiKeyboardComponent::drawWhiteNote (int midiNoteNumber, juce::Graphics& g, juce::Rectangle<float> area,
                                                  bool isDown, bool, juce::Colour, juce::Colour textColour)
{
    const float x = area.getX(), y = area.getY(), w = area.getWidth(), h = area.getHeight();

    g.setColour (juce::Colour (isDown ? downColour : ivoryColour));
    // The one-pixel inset leaves the gap between neighbours. The radius is capped at half the
    // inner size so the corners cannot overlap: a key 8 wide has 6 inside and gets 3, not 4.
    g.fillPath (keyShape (x + 1.0f, y + 1.0f, x + w - 1.0f, y + h - 1.0f,
                          juce::jmin ((w - 2.0f) / 2.0f, 4.0f), juce::jmin ((h - 2.0f) / 2.0f, 4.0f)));

    const auto text = getWhiteNoteText (midiNoteNumber);

    if (text.isNotEmpty())
    {
        g.setColour (textColour);
        // The label shrinks with narrow keys: a width of 10 gives height 9, and 12 is the limit.
        g.setFont (KestrixLookAndFeel::productFont (juce::jmin (getKeyWidth() * 0.9f, 12.0f)));
        g.drawText (text, juce::Rectangle<float> (x + 1.0f, y, juce::jmax (0.0f, w - 1.0f), juce::jmax (0.0f, h - 2.0f)),
                    juce::Justification::centredBottom, false);
    }
}

void KestrixMidiKeyboardComponent::drawBlackNote (int, juce::Graphics& g, juce::Rectangle<float> area, bool isDown,
                                                  bool, juce::Colour noteFillColour)
{
    const float x = area.getX(), y = area.getY(), w = area.getWidth(), h = area.getHeight();

    g.setColour (noteFillColour);
    g.fillPath (keyShape (x, y + 1.0f, x + w, y + 1.0f + h, juce::jmin (w / 2.0f, 4.0f), juce::jmin (h / 2.0f, 4.0f)));

    if (isDown)
    {
        g.setColour (juce::Colour (downColour));
        // The orange lies inside the body, leaving a two-pixel rim of the key colour at the sides
        // and bottom but none at the top.
        g.fillPath (keyShape (x + 2.0f, y + 1.0f, x + w - 2.0f, y + h - 1.0f,
                              juce::jmin ((w - 4.0f) / 2.0f, 3.0f), juce::jmin ((h - 2.0f) / 2.0f, 3.0f)));
    }
}

void KestrixMidiKeyboardComponent::drawUpDownButton (juce::Graphics& g, int w, int h, bool isMouseOver,
                                                     bool isButtonPressed, bool movesOctavesUp)
{
    juce::Path body;
    // The two top corners differ: the button that moves up has only its left one rounded, the
    // other only its right one.
    body.addRoundedRectangle (1.0f, 0.0f, (float) w, (float) h - 1.0f, 4.0f, 4.0f,
                              movesOctavesUp, ! movesOctavesUp, true, true);
    g.setColour (findColour (juce::KeyboardComponentBase::upDownButtonBackgroundColourId));
    g.fillPath (body);

    // Measured in full clockwise turns of an arrow that points right: 0.25 points down, 0.5 left
    // and 0.75 up.
    float turn = 0.0f;

    switch (getOrientation())
    {
        case horizontalKeyboard:          turn = movesOctavesUp ? 0.0f : 0.5f; break;
        case verticalKeyboardFacingLeft:  turn = movesOctavesUp ? 0.25f : 0.75f; break;
        case verticalKeyboardFacingRight: turn = movesOctavesUp ? 0.75f : 0.25f; break;
        default: break;
    }

    juce::Path arrow;
    arrow.addTriangle (0.0f, 0.0f, 0.0f, 1.0f, 1.0f, 0.5f);
    // Turning about the centre of the unit square keeps the arrow inside it.
    arrow.applyTransform (juce::AffineTransform::rotation (juce::MathConstants<float>::twoPi * turn, 0.5f, 0.5f));

    g.setColour (findColour (juce::KeyboardComponentBase::upDownButtonArrowColourId)
                     .withAlpha (isButtonPressed ? 1.0f : (isMouseOver ? 0.6f : 0.4f)));
    g.fillPath (arrow, arrow.getTransformToScaleToFit (1.0f, 1.0f, (float) w - 2.0f, (float) h - 2.0f, true));
}

juce::String KestrixMidiKeyboardComponent::getWhiteNoteText (int midiNoteNumber)
{
    // Only the Cs are labelled; the empty string makes drawWhiteNote skip the text. Note 60 reads
    // C3 when middle C is set to octave 3, and 72 then reads C4.
    if (midiNoteNumber % 12 == 0)
        return juce::MidiMessage::getMidiNoteName (midiNoteNumber, true, true, getOctaveForMiddleC());

    return {};
}
} // namespace kestrix
