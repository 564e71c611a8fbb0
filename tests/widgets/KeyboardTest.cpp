/*
 * Drives a MIDI keyboard component inside a real desktop window and checks it from both ends.
 * Notes enter the shared MidiKeyboardState either directly or through synthetic mouse events on
 * the component, and the results are read from that state or from rendered pixels. Repaints caused
 * by state changes depend on the message loop, so the tests pump it before sampling a colour.
 */
#include "tests/widgets/WidgetTestSupport.h"
#include "widgets/KestrixMidiKeyboardComponent.h"

#include <gtest/gtest.h>

#include <thread>

namespace velk::test
{
namespace
{
using kestrix::KestrixMidiKeyboardComponent;

class KeyboardTest : public WidgetTest
{
protected:
    void SetUp() override
    {
        keyboard = std::make_unique<KestrixMidiKeyboardComponent> (state, juce::KeyboardComponentBase::horizontalKeyboard);
        keyboard->setKeyWidth (42.0f);
        // At 42 px a key, 840 px has room for 20 white keys, from note 36 to about 69, so the
        // notes tested below (48 to 60) are in view.
        keyboard->setLowestVisibleKey (36);
        keyboard->setBounds (0, 0, 840, 168);

        // The keyboard plays only what is under the mouse on screen: it needs a window.
        window.setBounds (50, 50, 840, 168);
        window.addToDesktop (0);
        window.setVisible (true);
        window.addAndMakeVisible (*keyboard);
    }

    void TearDown() override
    {
        // The keyboard goes first, while the state and the window it was attached to are still
        // alive.
        keyboard.reset();
        window.removeFromDesktop();
    }

    // Samples 10 px above the key's bottom edge, where a white key is not covered by its black
    // neighbours.
    juce::Colour keyColour (int note)
    {
        const auto key = keyboard->getRectangleForKey (note);
        return render (*keyboard).getPixelAt ((int) key.getCentreX(), (int) (key.getBottom() - 10.0f));
    }

    juce::MidiKeyboardState state;
    juce::Component window;
    std::unique_ptr<KestrixMidiKeyboardComponent> keyboard;
};

TEST_F (KeyboardTest, NotesFromAnotherThreadShowWithinARefresh)
{
    EXPECT_EQ (keyColour (48).getARGB(), KestrixMidiKeyboardComponent::ivoryColour);

    std::thread audio ([this] { state.noteOn (1, 48, 0.8f); state.noteOn (16, 50, 0.8f); });
    // The join guarantees that both notes are in the state before the mask is set and the loop
    // pumped.
    audio.join();
    // Bit 0 is channel 1 and bit 15 is channel 16, so note 50 stays masked.
    keyboard->setMidiChannelsToDisplay (0x0001); // channel 1 only
    pumpMessages (120);
    EXPECT_EQ (keyColour (48).getARGB(), KestrixMidiKeyboardComponent::downColour);
    EXPECT_EQ (keyColour (50).getARGB(), KestrixMidiKeyboardComponent::ivoryColour) << "channel 16 is masked";

    // A sounding black key shows its orange inlay.
    state.noteOn (1, 49, 1.0f);
    pumpMessages (120);
    const auto black = keyboard->getRectangleForKey (49);
    EXPECT_EQ (render (*keyboard).getPixelAt ((int) black.getCentreX(), (int) black.getCentreY()).getARGB(),
               KestrixMidiKeyboardComponent::downColour);

    // The top line and the background.
    const auto image = render (*keyboard);
    EXPECT_EQ (image.getPixelAt (100, 0).getARGB(), 0xff000000u);
}

TEST_F (KeyboardTest, MousePlaysOnChannelOneAndNothingHangsWhenTheKeyboardGoes)
{
    const auto key = keyboard->getRectangleForKey (60);
    const juce::Point<float> onKey (key.getCentreX(), key.getBottom() - 5.0f);
    keyboard->mouseDown (mouseEvent (*keyboard, onKey, juce::ModifierKeys (leftButton)));
    EXPECT_TRUE (state.isNoteOn (1, 60));

    keyboard->focusLost (juce::Component::focusChangedByMouseClick);
    EXPECT_TRUE (state.isNoteOn (1, 60)) << "losing focus releases nothing";

    keyboard->mouseUp (mouseEvent (*keyboard, onKey, juce::ModifierKeys (leftButton)));
    EXPECT_FALSE (state.isNoteOn (1, 60));

    keyboard->mouseDown (mouseEvent (*keyboard, onKey, juce::ModifierKeys (leftButton)));
    ASSERT_TRUE (state.isNoteOn (1, 60));
    keyboard.reset(); // the editor closes while the key is held
    EXPECT_FALSE (state.isNoteOnForChannels (0xffff, 60));
}
} // namespace
} // namespace velk::test
