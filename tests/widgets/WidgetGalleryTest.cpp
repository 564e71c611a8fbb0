// Every control of the kit on one panel, drawn from the skin pictures at image scale 2 and saved
// as widget-gallery.png in the build folder, for a person to look at.
#include "tests/widgets/WidgetTestSupport.h"
#include "widgets/ComboboxSubmenu.h"
#include "widgets/KestrixBox.h"
#include "widgets/KestrixButton.h"
#include "widgets/KestrixKnob.h"
#include "widgets/KestrixLabel.h"
#include "widgets/KestrixLookAndFeel.h"
#include "widgets/KestrixMidiKeyboardComponent.h"
#include "widgets/Overlays.h"
#include "widgets/PanelLines.h"
#include "widgets/RoundedBox.h"
#include "widgets/ScaleTicks.h"
#include "widgets/SectionBox.h"
#include "widgets/ShapeIcons.h"
#include "widgets/SharedData.h"

#include <gtest/gtest.h>

namespace velk::test
{
namespace
{
using WidgetGallery = WidgetTest;

using namespace kestrix;

// Plain backdrop that holds the controls. Its fill is the colour that the knob probe near the end
// must not find, so the two values have to change together.
class Gallery : public juce::Component
{
public:
    void paint (juce::Graphics& g) override { g.fillAll (juce::Colour (0xff1d1e1d)); }
};

// The controls are locals that the gallery shows but does not own. They are declared after it, so
// they are destroyed first and leave a parent that still exists; the look and feel and the
// parameters, declared earlier still, outlive them all.
TEST_F (WidgetGallery, EveryControlDrawnFromTheSkinsAtImageScale2)
{
    auto store = SharedData::getInstance();
    KestrixLookAndFeel lookAndFeel;
    HostedParameters hosted;
    auto& cutoff = hosted.addFloat ("VCF Frequency", 0.7f);
    auto& resonance = hosted.addFloat ("VCF Resonance", 0.2f);
    auto& velocity = hosted.addFloat ("Velocity", 0.6f);
    // With four choices spread evenly over 0 to 1, the positions are 0, 1/3, 2/3 and 1, so 2/3
    // stands for index 2, "4'".
    auto& range = hosted.addChoice ("DCO Range", { "16'", "8'", "4'", "2'" }, 2.0f / 3.0f);
    auto& pulse = hosted.addBool ("DCO Pulse", true);
    auto& saw = hosted.addBool ("DCO Saw", false);
    auto& mode = hosted.addBool ("VCA Mode", true);
    auto& octave = hosted.addChoice ("DCO Suboscillator Octave", { "-12", "-24", "-36" });

    Gallery gallery;
    // Set on the parent only: JUCE components without a look and feel of their own take their
    // parent's.
    gallery.setLookAndFeel (&lookAndFeel);
    gallery.setBounds (0, 0, 640, 440);

    // The three boxes stand edge to edge: 10 + 200 = 210, 210 + 220 = 430, and 430 + 200 = 630,
    // which leaves the same 10 px margin on the right of the 640 px panel as on the left.
    SectionBox vcf, dco, env;
    vcf.setTitle ("VCF");
    dco.setTitle ("DCO");
    dco.setColourStyle (1);
    env.setTitle ("ENV");
    env.setColourStyle (2);
    env.setRightBorder();
    vcf.setBounds (10, 10, 200, 196);
    dco.setBounds (210, 10, 220, 196);
    env.setBounds (430, 10, 200, 196);

    // Siblings paint in the order they are added, so the boxes go in first and the controls land
    // on top of them.
    for (auto* box : { &vcf, &dco, &env })
        gallery.addAndMakeVisible (box);

    KestrixKnob cutoffSlider, resonanceSlider, velocityKnob, rangeSwitch;
    SliderIncrements cutoffTicks, resonanceTicks;
    KnobIncrements velocityTicks;
    cutoffTicks.setBounds (20, 60, 52, 131);
    resonanceTicks.setBounds (74, 60, 52, 131);
    velocityTicks.setBounds (128, 78, 67, 67);

    // The tick marks come before the knobs in this list so that they lie behind them.
    for (auto* c : std::initializer_list<juce::Component*> { &cutoffTicks, &resonanceTicks, &velocityTicks,
                                                              &cutoffSlider, &resonanceSlider, &velocityKnob, &rangeSwitch })
        gallery.addAndMakeVisible (c);

    // Picture and frame count are both taken from the same slot, so they cannot disagree. The
    // position goes in through setup, which is why the knobs get no setBounds call here, unlike
    // the ticks.
    auto setUpKnob = [&] (KestrixKnob& knob, juce::RangedAudioParameter& p, int slot, int x, int y, juce::Slider::SliderStyle style)
    {
        const auto layout = SharedData::getSlotLayout (slot);
        knob.setup (&p, store->getImage (slot), layout.frames, x, y, style);
        knob.setBubbleMode (2, &gallery);
        knob.setImageScale (2);
        knob.setBubbleOffset (0, 0);
    };

    setUpKnob (cutoffSlider, cutoff, SharedData::verticalSlider, 20, 65, juce::Slider::LinearVertical);
    setUpKnob (resonanceSlider, resonance, SharedData::verticalSlider, 74, 65, juce::Slider::LinearVertical);
    setUpKnob (velocityKnob, velocity, SharedData::knobStandard, 138, 88, juce::Slider::RotaryHorizontalVerticalDrag);
    setUpKnob (rangeSwitch, range, SharedData::fourWaySwitch, 230, 60, juce::Slider::LinearVertical);
    rangeSwitch.setIndexParameter (&range);
    // Replaces the mode 2 that setUpKnob has just set, so it has to follow that call.
    rangeSwitch.setBubbleMode (4, &gallery);
    // The only locked control; the lock icon and picture checked at the end depend on it.
    resonanceSlider.setLocked (true);

    KestrixButton pulseButton, sawButton, modeSwitch;
    // The off picture is passed before the on picture. Pulse starts on and saw starts off, so the
    // panel holds a lamp button in either state.
    pulseButton.setup (&pulse, store->getImage (SharedData::redLampOff), store->getImage (SharedData::redLampOn), 270, 40);
    sawButton.setup (&saw, store->getImage (SharedData::amberLampOff), store->getImage (SharedData::amberLampOn), 320, 40);
    modeSwitch.setup (&mode, store->getImage (SharedData::leverSwitchOff), store->getImage (SharedData::leverSwitchOn), 380, 40);

    for (auto* b : { &pulseButton, &sawButton, &modeSwitch })
    {
        gallery.addAndMakeVisible (b);
        b->setImageScale (2);
    }

    RoundedBox octaveFrame;
    KestrixBox octaveBox;
    octaveFrame.setColours (juce::Colour (0xff000000), juce::Colour (0xff333535), juce::Colour (0xff18191a));
    octaveFrame.setCornerSize (2);
    octaveFrame.setBounds (277, 141, 36, 21);
    gallery.addAndMakeVisible (octaveFrame);
    gallery.addAndMakeVisible (octaveBox);
    // The items repeat the choices of the octave parameter in the same order, with ids from 1
    // where the choice indexes start at 0. A change to one list needs the same change in the
    // other.
    octaveBox.addItem ("-12", 1);
    octaveBox.addItem ("-24", 2);
    octaveBox.addItem ("-36", 3);
    octaveBox.setup (&octave, 276, 140, 36);

    KestrixLabel caption ("caption", "OCTAVE");
    caption.setFont (juce::Font (11.0f));
    caption.setJustificationType (juce::Justification::centred);
    caption.setColour (juce::Label::textColourId, juce::Colour (0xffc1c1c1));
    // Centred under the octave frame: 262 + 66 / 2 and 277 + 36 / 2 are both 295.
    caption.setBounds (262, 166, 66, 14);
    gallery.addAndMakeVisible (caption);

    // Shape icons with their bracket, separators and links in the third box.
    WaveformIcon icons[6];

    for (int i = 0; i < 6; ++i)
    {
        icons[i].setShape (i);
        icons[i].selected = i == 2;
        // A step of 30 px leaves 6 px between icons 24 px wide. The last one ends at 445 + 150 +
        // 24 = 619, inside the third box, which ends at 630.
        icons[i].setBounds (445 + i * 30, 60, 24, 14);
        gallery.addAndMakeVisible (icons[i]);
    }

    PITCHT pitchBracket;
    pitchBracket.setBounds (445, 90, 170, 30);
    Link link;
    link.setBounds (450, 130, 60, 12);
    HorizontalSeparator separator;
    separator.setBounds (440, 150, 180, 2);
    ExtraSeparator extra;
    extra.setBounds (520, 125, 3, 20);
    SelectorTriangle upTriangle, downTriangle;
    upTriangle.pointsUp = true;
    upTriangle.setBounds (560, 122, 14, 14);
    downTriangle.setBounds (580, 122, 14, 14);

    for (auto* c : std::initializer_list<juce::Component*> { &pitchBracket, &link, &separator, &extra, &upTriangle, &downTriangle })
        gallery.addAndMakeVisible (c);

    ComboboxSubmenu presets;
    presets.setBounds (450, 165, 160, 24);
    presets.selectPath ("Init", false, false);
    gallery.addAndMakeVisible (presets);

    // Declared before the keyboard that is built on it, so that it is also destroyed after it.
    juce::MidiKeyboardState keys;
    KestrixMidiKeyboardComponent keyboard (keys, juce::KeyboardComponentBase::horizontalKeyboard);
    keyboard.setKeyWidth (21.0f);
    keyboard.setLowestVisibleKey (48);
    keyboard.setBounds (10, 216, 620, 100);
    gallery.addAndMakeVisible (keyboard);
    // Three notes held on channel 1 and never released, so they still sound when the picture is
    // taken. Note 60 is the key probed below.
    keys.noteOn (1, 60, 1.0f);
    keys.noteOn (1, 63, 1.0f);
    keys.noteOn (1, 67, 1.0f);

    ClickArea clickArea;
    clickArea.highlighted = true;
    // Covers the caption with 2 px to spare above and below (164 to 182 against 166 to 180), and
    // is added later, so it draws over the text.
    clickArea.setBounds (262, 164, 66, 18);
    gallery.addAndMakeVisible (clickArea);

    LoadingOverlay loading;
    loading.dots = "..";
    loading.setBounds (10, 326, 300, 104);
    gallery.addAndMakeVisible (loading);

    RoundedBox topBox;
    topBox.setBounds (320, 326, 310, 104);
    gallery.addAndMakeVisible (topBox);

    // The bubble of the touched knob and the typed-entry box of the other slider.
    velocityKnob.mouseDown (mouseEvent (velocityKnob, { 5.0f, 5.0f }, juce::ModifierKeys (leftButton)));
    cutoffSlider.openValueEditor();
    // Lets the message loop run before the picture is taken, so that work put off by the press and
    // the editor can take effect. The knob's button stays down until after the probes.
    pumpMessages (400);
    // Called by hand so that the picture does not depend on when the keyboard's own timer last
    // fired.
    keyboard.timerCallback();

    // The 640 x 440 panel at scale 2 gives 1280 x 880 pixels, so each probe below doubles its
    // panel coordinates.
    const auto image = gallery.createComponentSnapshot (gallery.getLocalBounds(), true, 2.0f);
    EXPECT_EQ (image.getWidth(), 1280);

    const auto file = juce::File (VELK_BINARY_DIR).getChildFile ("widget-gallery.png");
    // A JUCE file stream opens an existing file at its end, so without this the new picture would
    // be appended to the one from an earlier run.
    file.deleteFile();
    juce::FileOutputStream out (file);
    ASSERT_TRUE (out.openedOk());
    EXPECT_TRUE (juce::PNGImageFormat().writeImageToStream (image, out));

    // A few probes: the pictures really came from the store.
    ASSERT_TRUE (store->getImage (SharedData::knobStandard).isValid());
    // The point 23 px into the knob both ways is (161, 111) on the panel, which is pixel (322,
    // 222).
    EXPECT_NE (image.getPixelAt (2 * (138 + 23), 2 * (88 + 23)), juce::Colour (0xff1d1e1d)) << "the knob is drawn";
    // The key's rectangle is relative to the keyboard, so the keyboard's own position (10, 216) is
    // added to get panel coordinates.
    const auto middleC = keyboard.getRectangleForKey (60).translated (10.0f, 216.0f);
    EXPECT_TRUE (nearlySameColour (image.getPixelAt (juce::roundToInt (2.0f * middleC.getCentreX()),
                                                     juce::roundToInt (2.0f * (middleC.getBottom() - 8.0f))),
                                   juce::Colour (0xffffa500)))
        << "middle C sounds";
    EXPECT_TRUE (resonanceSlider.lockIcon.isVisible());
    EXPECT_TRUE (resonanceSlider.lockImage.isValid());

    velocityKnob.mouseUp (mouseEvent (velocityKnob, { 5.0f, 5.0f }, juce::ModifierKeys (leftButton)));
    // JUCE expects a look and feel to be out of use when it is destroyed, so it is detached before
    // the locals go.
    gallery.setLookAndFeel (nullptr);
}
} // namespace
} // namespace velk::test
