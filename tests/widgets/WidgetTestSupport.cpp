/*
 * Paints components into images, identifies filmstrip frames by colour, builds mouse input by hand
 * and records what parameters report to their host. For frames, one colour function both fills the
 * strip and decodes a pixel, so the two sides always agree. For parameters, a listener on the bare
 * processor writes gestures and values into one list of strings, which tests can compare as a
 * whole.
 */
#include "tests/widgets/WidgetTestSupport.h"

#include "tests/support/WindowManagerAtoms.h"

#include <gtest/gtest.h>

namespace velk::test
{
// Before any test opens the display: windows can then go on a bare X server.
[[maybe_unused]] const bool atomsBeforeTests = createWindowManagerAtomsBeforeTests();

// Frame 1 gives (2, 254, 67). Green alone separates frames 0 to 255; frame 256 has the colour of
// frame 0 again, so longer strips are ambiguous.
juce::Colour frameColour (int frame)
{
    return juce::Colour ((juce::uint8) ((frame * 2) & 0xff), (juce::uint8) (255 - (frame & 0xff)),
                         (juce::uint8) ((frame * 67) & 0xff));
}

juce::Image colourCodedStrip (int frames, int frameWidth, int frameHeight)
{
    juce::Image strip (juce::Image::ARGB, frameWidth, frameHeight * frames, true);
    juce::Graphics g (strip);

    for (int i = 0; i < frames; ++i)
    {
        g.setColour (frameColour (i));
        g.fillRect (0, i * frameHeight, frameWidth, frameHeight);
    }

    return strip;
}

// Needs an exact match, alpha included, so a blended or scaled pixel gives -1. If colours repeat,
// the lowest frame wins.
int frameOfColour (juce::Colour pixel, int frames)
{
    for (int i = 0; i < frames; ++i)
        if (pixel.getARGB() == frameColour (i).getARGB())
            return i;

    return -1;
}

bool nearlySameColour (juce::Colour a, juce::Colour b, int tolerance)
{
    auto near = [tolerance] (juce::uint8 x, juce::uint8 y) { return std::abs ((int) x - (int) y) <= tolerance; };
    return near (a.getAlpha(), b.getAlpha()) && near (a.getRed(), b.getRed()) && near (a.getGreen(), b.getGreen())
           && near (a.getBlue(), b.getBlue());
}

juce::Image render (juce::Component& component, float scale)
{
    const int w = juce::roundToInt ((float) component.getWidth() * scale);
    const int h = juce::roundToInt ((float) component.getHeight() * scale);
    // At least 1 x 1, so that a component without a size still gets a valid image.
    juce::Image image (juce::Image::ARGB, juce::jmax (1, w), juce::jmax (1, h), true);
    juce::Graphics g (image);
    g.addTransform (juce::AffineTransform::scale (scale));
    // The true makes JUCE ignore the component's own alpha level.
    component.paintEntireComponent (g, true);
    return image;
}

// Recurses into submenus, whose titles come from the entry's text and not from `item`. If `item`
// returns the text, a menu may read "A|-|More[B|C]".
juce::String describeMenu (const juce::PopupMenu& menu,
                           const std::function<juce::String (const juce::PopupMenu::Item&)>& item)
{
    juce::StringArray parts;

    for (juce::PopupMenu::MenuItemIterator it (menu); it.next();)
    {
        const auto& entry = it.getItem();

        if (entry.isSeparator)
            parts.add ("-");
        else if (entry.subMenu != nullptr)
            parts.add (entry.text + "[" + describeMenu (*entry.subMenu, item) + "]");
        else
            parts.add (item (entry));
    }

    return parts.joinIntoString ("|");
}

juce::MouseEvent mouseEvent (juce::Component& component, juce::Point<float> position, juce::ModifierKeys mods,
                             int clicks, juce::Point<float> downPosition)
{
    const auto now = juce::Time::getCurrentTime();
    // A negative x means that no down position was given: the press then counts as made at
    // `position` and the event as not dragged. Down at (5, 5) with position (5, 20) counts as
    // dragged.
    const auto down = downPosition.x < 0.0f ? position : downPosition;
    return { juce::Desktop::getInstance().getMainMouseSource(), position, mods, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f,
             &component, &component, now, down, now, clicks, down != position };
}

juce::MouseWheelDetails wheel (float deltaY, float deltaX, bool reversed)
{
    juce::MouseWheelDetails details;
    details.deltaX = deltaX;
    details.deltaY = deltaY;
    details.isReversed = reversed;
    details.isSmooth = false;
    details.isInertial = false;
    return details;
}

// Writes into the owner's list by reference, so it must not outlive HostedParameters.
struct HostedParameters::Recorder : public juce::AudioProcessorListener
{
    explicit Recorder (juce::StringArray& e) : events (e) {}

    void audioProcessorParameterChanged (juce::AudioProcessor*, int index, float value) override
    {
        events.add ("value " + juce::String (index) + " " + juce::String (value));
    }

    void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails&) override {}

    void audioProcessorParameterChangeGestureBegin (juce::AudioProcessor*, int index) override
    {
        events.add ("begin " + juce::String (index));
    }

    void audioProcessorParameterChangeGestureEnd (juce::AudioProcessor*, int index) override
    {
        events.add ("end " + juce::String (index));
    }

    juce::StringArray& events;
};

HostedParameters::HostedParameters()
    : recorder (std::make_unique<Recorder> (events))
{
    processor.addListener (recorder.get());
}

HostedParameters::~HostedParameters()
{
    // The recorder is the last member and so is destroyed before the processor, which must not be
    // left with a dangling listener.
    processor.removeListener (recorder.get());
}

// "VCF Frequency" becomes "VCFFrequency"; names that differ only in spaces would share an ID.
static juce::ParameterID idFor (const juce::String& name)
{
    return { name.removeCharacters (" "), 1 };
}

KestrixParameterChoice& HostedParameters::addChoice (const juce::String& name, const juce::StringArray& choices,
                                                     float defaultNormalised)
{
    auto* p = new KestrixParameterChoice (idFor (name), name, choices, defaultNormalised, {});
    // The processor takes ownership, so the returned reference lasts as long as this object. The
    // order of adding sets the index seen in `events`.
    processor.addParameter (p);
    return *p;
}

KestrixParameterFloat& HostedParameters::addFloat (const juce::String& name, float defaultNormalised)
{
    // The default is normalised while the text is plain: 0.7 on the 0 to 10 range reads "7.00", or
    // "7.0" when cut to three characters.
    auto* p = new KestrixParameterFloat (
        idFor (name), name, defaultNormalised, juce::NormalisableRange<float> (0.0f, 10.0f),
        [] (float plain, int length) { return juce::String (plain, 2).substring (0, length); },
        [] (const juce::String& text) { return text.getFloatValue(); }, {});
    processor.addParameter (p);
    return *p;
}

KestrixParameterBool& HostedParameters::addBool (const juce::String& name, bool defaultOn)
{
    auto* p = new KestrixParameterBool (idFor (name), name, defaultOn, {}, "Off", "On");
    processor.addParameter (p);
    return *p;
}
} // namespace velk::test
