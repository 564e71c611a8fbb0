#pragma once

#include "processor/KestrixParameterBool.h"
#include "processor/KestrixParameterChoice.h"
#include "processor/KestrixParameterFloat.h"
#include "tests/support/BareAudioProcessor.h"
#include "tests/support/MessagePump.h"

#include <gtest/gtest.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

// Helpers of the widget tests: the framework's GUI is started once for the whole binary (under
// the Xvfb display the test command starts), parameters are hosted by a bare processor, mouse
// events are made by hand, components are painted into images and probed.
namespace velk::test
{
// Base of the widget tests: the framework's GUI lives for the test (a test of the framework's
// own shutdown may run in the same program).
class WidgetTest : public ::testing::Test
{
protected:
    juce::ScopedJuceInitialiser_GUI framework;
};

// Frame i of a colour-coded strip is filled with this colour, so a pixel tells the frame drawn.
juce::Colour frameColour (int frame);

// A strip of `frames` frames of frameWidth x frameHeight, frame i filled with frameColour (i).
juce::Image colourCodedStrip (int frames, int frameWidth, int frameHeight);

// The frame whose colour `pixel` carries, or -1.
int frameOfColour (juce::Colour pixel, int frames);

// Equal within `tolerance` per channel (images hold premultiplied pixels, so a translucent
// colour read back may differ in its last bit).
bool nearlySameColour (juce::Colour a, juce::Colour b, int tolerance = 2);

// The component painted on its own, at scale 1, into an image of its size.
juce::Image render (juce::Component& component, float scale = 1.0f);

// A menu written out: `item` writes each plain item, "-" stands for a separator, "Name[...]"
// for a submenu, "|" between entries.
juce::String describeMenu (const juce::PopupMenu& menu,
                           const std::function<juce::String (const juce::PopupMenu::Item&)>& item);


// A mouse event at `position` (component coordinates) on `component`.
juce::MouseEvent mouseEvent (juce::Component& component, juce::Point<float> position,
                             juce::ModifierKeys mods, int clicks = 1,
                             juce::Point<float> downPosition = { -1.0f, -1.0f });

constexpr int leftButton = juce::ModifierKeys::leftButtonModifier;
constexpr int rightButton = juce::ModifierKeys::rightButtonModifier;

juce::MouseWheelDetails wheel (float deltaY, float deltaX = 0.0f, bool reversed = false);

// The product's parameter classes hosted the way the processor hosts them (gestures reach the
// processor's listeners).
class HostedParameters
{
public:
    HostedParameters();
    ~HostedParameters();

    KestrixParameterChoice& addChoice (const juce::String& name, const juce::StringArray& choices,
                                       float defaultNormalised = 0.0f);
    KestrixParameterFloat& addFloat (const juce::String& name, float defaultNormalised = 0.5f);
    KestrixParameterBool& addBool (const juce::String& name, bool defaultOn = false);

    // Every begin/end gesture and host notification, in order: "begin 0", "value 0 1", "end 0".
    juce::StringArray events;

    BareAudioProcessor processor;

private:
    struct Recorder;
    std::unique_ptr<Recorder> recorder;
};

// Collects action messages as they arrive.
struct ActionRecorder : public juce::ActionListener
{
    void actionListenerCallback (const juce::String& message) override { messages.add (message); }
    juce::StringArray messages;
};
} // namespace velk::test
