// The instrument's face below the top bar: the section boxes and controls of the two upper rows,
// the lower strip's three pages (KEYS, EXTRA, FX) and the effect tiles' controls, bound to their
// parameters; then the labels (PanelLabels.cpp), the keyboard and the shown page.

#include "editor/PanelWidgets.h"
#include "editor/RoutingWindow.h"
#include "editor/VelkPluginWindow.h"
#include "processor/VelkProcessor.h"

namespace
{
using kestrix::KestrixBox;
using kestrix::KestrixButton;
using kestrix::KestrixKnob;
using Slot = SharedData::Slot;
namespace param = velk::param;

constexpr int knobFrames = SharedData::knobFrames;

// The bubble sits K pixels above the knob's top edge less its height: the rotary knobs of the
// lower strip (and "Glide", "Velocity", "VCF Velocity") a little higher than the sliders, the
// effect-tile knobs lower, inside their tile.
constexpr int bubbleRaiseSlider = -44;
constexpr int bubbleRaiseKnob = -47;
constexpr int bubbleRaiseTile = -26;

/** Places and binds the controls of one build, appending them to the window's lists in
    construction order; the common set-up runs over the lists afterwards. */
class PanelBuild
{
public:
    // Keeps references only, so the object must not outlive the window; the window's processor
    // must be set, as it is dereferenced here.
    explicit PanelBuild (VelkPluginWindow& w) : window (w), processor (*w.processor) {}

    juce::Image image (int slot) const { return processor.sharedData->getImage (slot); }

    /** A control added to the window, or to `parent` when given (an effect tile). */
    void place (juce::Component& c, juce::Component* parent = nullptr)
    {
        (parent != nullptr ? *parent : static_cast<juce::Component&> (window)).addAndMakeVisible (c);
    }

    KestrixKnob& slider (KestrixKnob& k, int index, int x, int y, int raise = bubbleRaiseSlider)
    {
        k.setup (processor.parameter (index), image (Slot::verticalSlider), knobFrames, x, y,
                 juce::Slider::LinearVertical);
        return add (k, raise);
    }

    KestrixKnob& rotary (KestrixKnob& k, int index, int slot, int x, int y, int raise,
                         juce::Component* tile = nullptr)
    {
        k.setup (processor.parameter (index), image (slot), knobFrames, x, y,
                 juce::Slider::RotaryHorizontalVerticalDrag);
        return add (k, raise, tile);
    }

    /** A 3- or 4-position switch; `bubble` false for the switches whose captions say it all. */
    KestrixKnob& multiSwitch (KestrixKnob& k, int index, int slot, int frames, int x, int y,
                              bool horizontal, bool bubble)
    {
        k.setup (processor.parameter (index), image (slot), frames, x, y,
                 horizontal ? juce::Slider::LinearHorizontal : juce::Slider::LinearVertical);
        k.setIndexParameter (processor.choiceParameter (index));
        add (k, bubbleRaiseSlider);

        if (! bubble)
            noBubble.add (&k);

        return k;
    }

    KestrixButton& button (KestrixButton& b, int index, int normalSlot, int downSlot, int x, int y,
                           juce::Component* tile = nullptr)
    {
        place (b, tile);
        b.setup (processor.parameter (index), image (normalSlot), image (downSlot), x, y);
        window.buttons.add (&b);
        return b;
    }

    /** The tabs and the FX master switch: no parameter, never locked or learned. */
    KestrixButton& actionButton (KestrixButton& b, int normalSlot, int downSlot, int x, int y)
    {
        // Placed first, so the padlock the scale step places goes beside it, as on a rebuild.
        place (b);
        // An action button does not join window.buttons, so finishButtons passes it by; its scale
        // is therefore set here, and it gets no MIDI learn or lock.
        b.setupAction (image (normalSlot), image (downSlot), x, y, &window);
        b.setImageScale (2);
        return b;
    }

    KestrixBox& box (KestrixBox& b, kestrix::RoundedBox& frame, int index, int x, int y, int width,
                     const std::function<void (KestrixBox&)>& addItems)
    {
        frame.setColours (juce::Colour (0xff000000), juce::Colour (0xff333535), juce::Colour (0xff18191a));
        frame.setCornerSize (2);
        frame.setBounds (x + 1, y + 1, width, 21);
        // The frame goes in before the box, so that the box is drawn on top of it.
        place (frame);

        // Emptied first, because the control lives in the window and outlasts this object: a
        // second build would otherwise append the items again. The items go in before setup binds
        // the choice parameter, so the list is complete by then.
        b.clearItems();
        addItems (b);
        b.setup (processor.choiceParameter (index), x, y, width);
        place (b);
        window.boxes.add (&b);
        return b;
    }

    void section (SectionBox& s, const juce::String& title, juce::Rectangle<int> bounds, int style,
                  bool rightBorder)
    {
        s.setTitle (title);
        s.setColourStyle (style);

        // The border is only ever switched on here; neighbouring sections share an edge, so
        // buildPanels asks for it on the last section of a row.
        if (rightBorder)
            s.setRightBorder();

        s.setBounds (bounds);
        place (s);
    }

    void picture (juce::ImageComponent& c, int slot, juce::Rectangle<int> bounds)
    {
        c.setImage (image (slot), juce::RectanglePlacement::stretchToFit);
        // Pictures let clicks through to what lies behind them. The pitch wheel's caption needs
        // this: it reaches down to y 584, over a wheel placed at y 578.
        c.setInterceptsMouseClicks (false, false);
        c.setBounds (bounds);
        place (c);
    }

    /** The knobs' common set-up (bubble, listeners, scale, offset, hand, learn, lock). */
    void finishKnobs()
    {
        // Walks the window's whole list, so it has to run after the last add. Each knob should
        // have come through add, which fills bubbleRaise; for one that had not, the map's operator
        // would supply a raise of 0.
        for (auto* k : window.knobs)
        {
            auto* tile = tileOf.contains (k) ? k->getParentComponent() : nullptr;

            // A switch without a bubble is settled first, wherever it sits. Otherwise the
            // component passed decides where the bubble lives: a tile knob's stays inside its
            // tile, the others' in the window.
            if (noBubble.contains (k))
                k->setBubbleMode (4, nullptr);
            else if (tile != nullptr)
                k->setBubbleMode (2, tile);
            else
                k->setBubbleMode (2, &window);

            if (tile != nullptr)
                k->setMenuInGrandparent();

            k->addListeners (&window, &window);
            k->setPopupPlacement (2);
            k->setBubbleOpacity (0.95f);
            k->setImageScale (2);
            // The height is subtracted from the raise: a knob 60 pixels high with raise -47 gets
            // an offset of -107. The height must be known by now, so setup has to come first.
            k->setBubbleOffset (0, bubbleRaise[k] - k->getHeight());
            k->setLeftHandedMouse (processor.leftHandedMouse);
            k->enableMidiLearn();
            k->setLocked (isLocked (k->getParameter()));
        }
    }

    void finishButtons()
    {
        for (auto* b : window.buttons)
        {
            if (b == &window.bypassButton)
                continue; // the top bar set it up

            b->addListeners (&window, &window);
            b->setImageScale (2);
            b->setLeftHandedMouse (processor.leftHandedMouse);
            b->enableMidiLearn();
            b->setLocked (isLocked (b->parameter));
        }
    }

    void finishBoxes()
    {
        for (auto* b : window.boxes)
        {
            b->enableMidiLearn();
            b->addListeners (&window, &window);
            b->setLocked (isLocked (b->parameter));
        }
    }

    void wheel (KestrixKnob& k, int x, int y)
    {
        place (k);
        // A wheel has no parameter and is kept out of window.knobs, as finishKnobs would also
        // enable MIDI learn on it. The part of the set-up it does need, bubble mode, scale and
        // listeners, is repeated here.
        k.setup (nullptr, image (Slot::wheelStrip), knobFrames, x, y, juce::Slider::LinearHorizontal);
        k.setBubbleMode (4, nullptr);
        k.setImageScale (2);
        k.addListeners (&window, &window);
    }

private:
    KestrixKnob& add (KestrixKnob& k, int raise, juce::Component* tile = nullptr)
    {
        place (k, tile);
        window.knobs.add (&k);
        // A tile knob's own raise argument is dropped: driveAmount passes 0 and gets -26, while
        // velocity passes -47 and keeps it.
        bubbleRaise[&k] = tile != nullptr ? bubbleRaiseTile : raise;

        if (tile != nullptr)
            tileOf.add (&k);

        return k;
    }

    bool isLocked (const juce::RangedAudioParameter* p) const
    {
        // Locks are looked up by parameter name, cut to 64 characters, so the stored names have to
        // use the same form, and renaming a parameter loses its lock. A control without a
        // parameter counts as unlocked.
        return p != nullptr && processor.lockedParameters.get().contains (p->getName (64));
    }

    VelkPluginWindow& window;
    VelkProcessor& processor;
    // This map and the lists below hold the controls' addresses and only bridge the time between
    // placing a control and finishing it; they go when the build ends.
    std::map<KestrixKnob*, int> bubbleRaise;
    juce::Array<KestrixKnob*> noBubble, tileOf;
};

void addTextItems (KestrixBox& b, std::initializer_list<const char*> texts)
{
    // Ids start at 1 and follow the order of the texts, because JUCE keeps item id 0 for no
    // choice: "-12", "-24" and "-36" get 1, 2 and 3.
    int id = 1;

    for (auto* t : texts)
        b.addItem (t, id++);
}

void addNumberItems (KestrixBox& b, int first, int last)
{
    // The id is the position, not the number shown: for 6 to 32, "6" has id 1 and "32" has id 27.
    // A first above last adds nothing.
    for (int n = first; n <= last; ++n)
        b.addItem (juce::String (n), n - first + 1);
}
} // namespace

// Works in three stages: place and bind the controls, run the common set-up over the collected
// lists, then set what depends on all of them, down to the page shown. Sections come before their
// controls because JUCE draws later children over earlier ones. processor and routingWindow must
// exist by now, since both are dereferenced.
void VelkPluginWindow::buildPanels()
{
    auto& p = panels;
    PanelBuild build (*this);

    // Upper row: DCO, HPF, VCF, CHORUS; each box starts at its left neighbour's right edge.
    const int rowY = 54, rowH = 190, secondRowY = rowY + 196;
    // Widths add up from x 52: 468, 77, 429 and 122 put the edges at 520, 597, 1026 and 1148. The
    // second row's 224, 77, 239, 77 and 479 also end at 1148, so a change to one width has to be
    // made up by another in the same row. The controls have fixed coordinates and do not move with
    // their section.
    build.section (p.dcoSection, "DCO", { 52, rowY, 468, rowH }, 0, false);
    build.section (p.hpfSection, "HPF", { p.dcoSection.getRight(), rowY, 77, rowH }, 0, false);
    build.section (p.vcfSection, "VCF", { p.hpfSection.getRight(), rowY, 429, rowH }, 0, false);
    build.section (p.chorusSection, "CHORUS", { p.vcfSection.getRight(), rowY, 122, rowH }, 0, true);

    build.slider (p.dcoLfo, param::DcoLfo, 65, 110);
    build.slider (p.dcoPwm, param::DcoPwm, 119, 110);
    build.multiSwitch (p.dcoModulation, param::DcoModulation, Slot::fourWaySwitch, 4, 183, 128, false, false);
    build.button (p.dcoPulse, param::DcoPulse, Slot::redLampOff, Slot::redLampOn, 262, 113);
    build.button (p.dcoSaw, param::DcoSaw, Slot::amberLampOff, Slot::amberLampOn, 301, 113);
    build.button (p.dcoSuboscillator, param::DcoSuboscillator, Slot::ivoryLampOff, Slot::ivoryLampOn, 340, 113);
    build.box (p.dcoSuboscillatorOctave, p.dcoSuboscillatorOctaveFrame, param::DcoSuboscillatorOctave,
               346, 192, 36, [] (KestrixBox& b) { addTextItems (b, { "-12", "-24", "-36" }); });
    build.slider (p.dcoSuboscillatorVolume, param::DcoSuboscillatorVolume, 402, 110);
    build.slider (p.dcoNoise, param::DcoNoise, 456, 110);

    build.slider (p.highpass, param::Highpass, 533, 110);

    build.slider (p.vcfFrequency, param::VcfFrequency, 610, 110);
    build.slider (p.vcfResonance, param::VcfResonance, 664, 110);
    build.button (p.vcfEnvelopeMode, param::VcfEnvelopeMode, Slot::leverSwitchOff, Slot::leverSwitchOn, 729, 107);
    build.button (p.vcfEnvelopeSource, param::VcfEnvelopeSource, Slot::leverSwitchOff, Slot::leverSwitchOn, 729, 166);
    build.slider (p.vcfEnvelope, param::VcfEnvelope, 800, 110);
    build.slider (p.vcfLfo, param::VcfLfo, 854, 110);
    build.slider (p.vcfKeyboardTracking, param::VcfKeyboardTracking, 908, 110);
    build.slider (p.vcfVelocity, param::VcfVelocity, 962, 110, bubbleRaiseKnob);

    build.button (p.chorusI, param::ChorusI, Slot::amberLampOff, Slot::amberLampOn, 1042, 113);
    build.button (p.chorusII, param::ChorusII, Slot::ivoryLampOff, Slot::ivoryLampOn, 1081, 113);

    // Second row: LFO, VCA, ENV, GLIDE, ARPEGGIO.
    build.section (p.lfoSection, "LFO", { 52, secondRowY, 224, rowH }, 0, false);
    build.section (p.vcaSection, "VCA", { p.lfoSection.getRight(), secondRowY, 77, rowH }, 0, false);
    build.section (p.envSection, "ENV 1", { p.vcaSection.getRight(), secondRowY, 239, rowH }, 0, false);
    build.section (p.glideSection, "GLIDE", { p.envSection.getRight(), secondRowY, 77, rowH }, 0, false);
    build.section (p.arpeggioSection, "ARPEGGIO", { p.glideSection.getRight(), secondRowY, 479, rowH }, 1, true);

    build.slider (p.lfoRate, param::LfoRate, 65, 308);
    build.button (p.lfoSync, param::LfoSync, Slot::smallButtonOff, Slot::smallButtonOn, 56, 283);
    build.slider (p.lfoDelay, param::LfoDelay, 119, 308);
    build.multiSwitch (p.lfoTriggerMode, param::LfoTriggerMode, Slot::threeWaySwitch, 3, 182, 305, false, false);
    // Separators take no id, so the ids run on from 1 to 6 and "saw up" is 4 although it stands
    // fifth in the menu.
    build.box (p.lfoWave, p.lfoWaveFrame, param::LfoWave, 186, 385, 76, [] (KestrixBox& b) {
        b.addItem ("sine", 1);
        b.addItem ("triangle", 2);
        b.addItem ("square", 3);
        b.addSeparator();
        b.addItem ("saw up", 4);
        b.addItem ("saw down", 5);
        b.addSeparator();
        b.addItem ("s&h", 6);
    });

    build.button (p.vcaMode, param::VcaMode, Slot::leverSwitchOff, Slot::leverSwitchOn, 285, 287);
    build.rotary (p.velocity, param::Velocity, Slot::knobStandard, 292, 372, bubbleRaiseKnob);

    // Both envelopes' sliders share these four positions and lie on top of each other;
    // updateEnvelopeView shows one set.
    const std::array<int, 4> envX { 366, 420, 474, 528 };

    for (int set = 0; set < 2; ++set)
    {
        // Adding i relies on each envelope's four parameters having consecutive indices, in the
        // order envelopeSliders returns the sliders: i = 2 binds the third slider to the index two
        // past the attack. Inserting a parameter between them would bind the wrong one.
        const int first = set == 0 ? param::Env1Attack : param::Env2Attack;
        auto sliders = p.envelopeSliders (set);

        for (int i = 0; i < 4; ++i)
            build.slider (*sliders[(size_t) i], first + i, envX[(size_t) i], 308);
    }

    // Has to follow the loop, as placing made all eight sliders visible.
    updateEnvelopeView();

    build.button (p.glideLegato, param::GlideLegato, Slot::leverSwitchOff, Slot::leverSwitchOn, 595, 287);
    build.rotary (p.glide, param::Glide, Slot::knobStandard, 608, 372, bubbleRaiseKnob);

    build.button (p.arpeggiatorEnable, param::ArpeggiatorEnable, Slot::ivoryLampOff, Slot::ivoryLampOn, 677, 312);
    build.multiSwitch (p.arpeggiatorMode, param::ArpeggiatorMode, Slot::fourWaySwitch, 4, 731, 327, false, false);
    build.multiSwitch (p.arpeggiatorBarReset, param::ArpeggiatorBarReset, Slot::fourWaySwitch, 4, 819, 327, false, false);
    build.multiSwitch (p.arpeggiatorRange, param::ArpeggiatorRange, Slot::fourWaySwitch, 4, 890, 327, false, false);
    build.slider (p.arpeggiatorRate, param::ArpeggiatorRate, 948, 308);
    build.button (p.arpeggiatorSync, param::ArpeggiatorSync, Slot::smallButtonOff, Slot::smallButtonOn, 939, 283);
    build.button (p.arpeggiatorVelocity, param::ArpeggiatorVelocity, Slot::leverSwitchOff, Slot::leverSwitchOn, 1010, 338);
    build.multiSwitch (p.arpeggiatorNoteOrder, param::ArpeggiatorNoteOrder, Slot::threeWaySwitch, 3, 1072, 327, false, true);

    // The lower strip: the page tabs, always shown.
    build.actionButton (p.keysTab, Slot::pageTabOff, Slot::pageTabOn, 43, 448);
    build.actionButton (p.extraTab, Slot::pageTabOff, Slot::pageTabOn, 43, 504);
    build.actionButton (p.fxTab, Slot::pageTabOff, Slot::pageTabOn, 43, 560);

    // Page group A: the performance block (KEYS and EXTRA).
    build.button (p.hold, param::Hold, Slot::amberLampOff, Slot::amberLampOn, 78, 456);
    build.button (p.lfoTrigger, param::LfoTrigger, Slot::triggerButtonOff, Slot::triggerButtonOn, 148, 491);
    build.rotary (p.volume, param::Volume, Slot::knobLarge, 240, 471, bubbleRaiseKnob);
    build.rotary (p.bendDco, param::BendDco, Slot::knobStandard, 80, 558, bubbleRaiseKnob);
    build.rotary (p.bendVcf, param::BendVcf, Slot::knobStandard, 139, 558, bubbleRaiseKnob);
    build.wheel (p.pitchWheel, 192, 578);
    build.picture (p.pitchWheelCaption, Slot::wheelCaption, { 200, 569, 106, 15 });
    p.pitchTitle.setBounds (117, 546, 138, 17);
    build.place (p.pitchTitle);
    // Between the performance block and the keyboard or the EXTRA page's blocks; the FX page's
    // effect tiles start left of it, so it is not shown there.
    p.extraSeparator.setBounds (315, 446, 4, 162);
    build.place (p.extraSeparator);

    // Group membership ties a control to its page: apart from the keyboard, showPage shows and
    // hides by these lists, so a control left out would stay visible on every page.
    for (juce::Component* c : std::initializer_list<juce::Component*> { &p.hold, &p.lfoTrigger, &p.volume,
             &p.bendDco, &p.bendVcf, &p.pitchWheel, &p.pitchWheelCaption, &p.pitchTitle, &p.extraSeparator })
        pageGroupA.add (c);


    // Page group B (EXTRA): modulation block, VOICE CONTROL, CHORUS+.
    build.wheel (p.modWheel, 317, 578);
    build.picture (p.modWheelCaption, Slot::wheelCaption, { 325, 569, 106, 15 });
    build.rotary (p.modDco, param::ModDco, Slot::knobStandard, 447, 558, bubbleRaiseKnob);
    build.rotary (p.modVcf, param::ModVcf, Slot::knobStandard, 506, 558, bubbleRaiseKnob);
    p.modTitle.setBounds (378, 546, 138, 17);
    build.place (p.modTitle);
    build.multiSwitch (p.octave, param::Octave, Slot::horizontalSwitch, 3, 338, 478, true, false);
    build.rotary (p.tune, param::Tune, Slot::knobStandard, 447, 471, bubbleRaiseKnob);
    build.rotary (p.age, param::Age, Slot::knobStandard, 506, 471, bubbleRaiseKnob);

    build.section (p.voiceControlSection, "VOICE CONTROL", { 570, 448, 372, 165 }, 2, false);
    build.section (p.chorusPlusSection, "CHORUS+", { p.voiceControlSection.getRight(), 448, 206, 165 }, 2, true);
    build.button (p.monophonic, param::Monophonic, Slot::redLampOff, Slot::redLampOn, 580, 496);
    build.button (p.legato, param::Legato, Slot::leverSwitchOff, Slot::leverSwitchOn, 642, 521);
    build.box (p.voices, p.voicesFrame, param::Voices, 717, 535, 55,
               [] (KestrixBox& b) { addNumberItems (b, 6, 32); });
    build.box (p.unisonAmount, p.unisonAmountFrame, param::UnisonAmount, 797, 535, 55,
               [] (KestrixBox& b) { addNumberItems (b, 1, 6); });
    build.rotary (p.unisonFat, param::UnisonFat, Slot::knobStandard, 877, 526, bubbleRaiseKnob);
    build.rotary (p.chorusRate, param::ChorusRate, Slot::knobStandard, 960, 526, bubbleRaiseKnob);
    build.rotary (p.chorusNoise, param::ChorusNoise, Slot::knobStandard, 1019, 526, bubbleRaiseKnob);
    build.button (p.chorusModel, param::ChorusModel, Slot::leverSwitchOff, Slot::leverSwitchOn, 1084, 521);

    // voicesFrame and unisonAmountFrame are listed along with their boxes: they are separate
    // children of the window and would otherwise remain on the other pages.
    for (juce::Component* c : std::initializer_list<juce::Component*> {
             &p.modWheel, &p.modWheelCaption, &p.modDco, &p.modVcf, &p.modTitle, &p.octave, &p.tune, &p.age,
             &p.voiceControlSection, &p.chorusPlusSection, &p.monophonic, &p.legato, &p.voices, &p.voicesFrame,
             &p.unisonAmount, &p.unisonAmountFrame, &p.unisonFat, &p.chorusRate, &p.chorusNoise, &p.chorusModel })
        pageGroupB.add (c);

    // FX page: the master switch, the effect tiles' controls, the background and the routing
    // window carrying the tiles.
    build.actionButton (p.fxMasterSwitch, Slot::fxMasterOff, Slot::fxMasterOn, 117, 501);

    auto& rw = *routingWindow;
    // Controls given a tile become its children and take their coordinates from its corner. They
    // disappear with the routing window that carries the tiles, so none of them joins pageGroupFx.
    build.button (p.driveEnable, param::DriveEnable, Slot::effectEnableOff, Slot::effectEnableOn, 32, 24, &rw.drive);
    build.rotary (p.driveAmount, param::DriveAmount, Slot::driveKnob, 27, 52, 0, &rw.drive);
    build.rotary (p.driveTone, param::DriveTone, Slot::driveToneKnob, 95, 53, 0, &rw.drive);
    build.rotary (p.driveMix, param::DriveMix, Slot::driveKnob, 156, 52, 0, &rw.drive);
    build.button (p.echoEnable, param::EchoEnable, Slot::effectEnableOff, Slot::effectEnableOn, 32, 24, &rw.echo);
    build.rotary (p.echoRate, param::EchoRate, Slot::echoKnob, 28, 47, 0, &rw.echo);
    build.rotary (p.echoFeedback, param::EchoFeedback, Slot::echoKnob, 91, 47, 0, &rw.echo);
    build.rotary (p.echoMix, param::EchoMix, Slot::echoKnob, 154, 47, 0, &rw.echo);
    build.button (p.echoSync, param::EchoSync, Slot::smallButtonOff, Slot::smallButtonOn, 19, 48, &rw.echo);
    build.button (p.springEnable, param::SpringEnable, Slot::effectEnableOff, Slot::effectEnableOn, 32, 24, &rw.spring);
    build.rotary (p.springPreDelay, param::SpringPreDelay, Slot::springKnob, 38, 52, 0, &rw.spring);
    build.rotary (p.springTone, param::SpringTone, Slot::springKnob, 98, 52, 0, &rw.spring);
    build.rotary (p.springMix, param::SpringMix, Slot::springKnob, 158, 52, 0, &rw.spring);
    build.button (p.phaserEnable, param::PhaserEnable, Slot::effectEnableOff, Slot::effectEnableOn, 32, 24, &rw.phaser);
    build.rotary (p.phaserRate, param::PhaserRate, Slot::phaserKnob, 28, 47, 0, &rw.phaser);
    build.rotary (p.phaserFeedback, param::PhaserFeedback, Slot::phaserKnob, 91, 47, 0, &rw.phaser);
    build.rotary (p.phaserMix, param::PhaserMix, Slot::phaserKnob, 154, 47, 0, &rw.phaser);

    // The tile knobs get this in finishKnobs; finishButtons has no record of tiles, so the four
    // enable buttons are handled here.
    for (auto* enable : { &p.driveEnable, &p.echoEnable, &p.springEnable, &p.phaserEnable })
        enable->setMenuInGrandparent();

    // Added before the routing window, so the tiles lie over the picture; their 186 to 1105 across
    // falls within the picture's 180 to 1112.
    build.picture (p.fxBackground, Slot::fxPageBackground, { 180, 443, 932, 178 });
    rw.setBounds (186, 451, 919, 175);
    build.place (rw);
    pageGroupFx.add (&p.fxMasterSwitch);
    pageGroupFx.add (&p.fxBackground);
    pageGroupFx.add (&rw);

    // Common set-up of every control, then the Echo Rate's stepping after Echo Sync.
    build.finishKnobs();
    build.finishButtons();
    build.finishBoxes();
    updateSyncedStepping (true);

    // The master switch shows whether any effect is on.
    bool anyEffectOn = false;

    // getValue gives the normalised 0 to 1 value, so 0.5 splits off from on; a single effect at
    // 0.5 or above lights the switch.
    for (int index : { param::DriveEnable, param::PhaserEnable, param::EchoEnable, param::SpringEnable })
        anyEffectOn = anyEffectOn || processor->parameter (index)->getValue() >= 0.5f;

    p.fxMasterSwitch.setToggleState (anyEffectOn, juce::dontSendNotification);

    buildLabels();

    // The keyboard of the KEYS page.
    if (p.keyboard == nullptr)
        p.keyboard = std::make_unique<kestrix::KestrixMidiKeyboardComponent> (
            processor->keyboardState, juce::KeyboardComponentBase::horizontalKeyboard);

    auto& keys = *p.keyboard;
    // Added without being shown: showPage decides, so the keys do not appear when the window opens
    // on another page.
    addChildComponent (keys);
    keys.setKeyWidth (42.0f);
    keys.setScrollButtonWidth (14);
    // Of the last 178 pixels of height the keyboard takes 168, leaving 10 below it, and 43 remain
    // free on the right (360 - 317).
    keys.setBounds (317, windowHeight - 178, windowWidth - 360, 168);
    keys.setBlackNoteLengthProportion (0.6f);
    keys.setLowestVisibleKey (36);

    // Placing made the controls of all three pages visible; until this call they lie on top of
    // each other.
    showPage();
    startTimer (lockRestoreTimerId, lockRestoreMs);
}

void VelkPluginWindow::showPage()
{
    // A page number the host state holds but no tab shows opens the KEYS page.
    const int shown = processor->shownPage;
    // 0 to 2 pass; -1 or 3 gives 0. The processor's own value is not corrected here, so the stored
    // number stays as it was.
    const int page = juce::isPositiveAndBelow (shown, 3) ? shown : 0;

    // KEYS shows group A and the keyboard, EXTRA shows groups A and B, and FX shows its own group
    // alone. A control belongs in one group only, or a later loop would undo an earlier one.
    for (auto* c : pageGroupA)
        c->setVisible (page == 0 || page == 1);

    for (auto* c : pageGroupB)
        c->setVisible (page == 1);

    for (auto* c : pageGroupFx)
        c->setVisible (page == 2);

    if (panels.keyboard != nullptr)
        panels.keyboard->setVisible (page == 0);

    // The tabs follow the checked page number, not the stored one, so exactly one is lit. No
    // notification is sent, so lighting a tab does not count as a click on it.
    panels.keysTab.setToggleState (page == 0, juce::dontSendNotification);
    panels.extraTab.setToggleState (page == 1, juce::dontSendNotification);
    panels.fxTab.setToggleState (page == 2, juce::dontSendNotification);
}

void VelkPluginWindow::updateEnvelopeView()
{
    const int e = processor->shownEnvelope == 1 ? 1 : 0;

    // The hidden set stays bound to its parameters; only visibility changes, so switching back
    // needs no new set-up.
    for (int set = 0; set < 2; ++set)
        for (auto* s : panels.envelopeSliders (set))
            s->setVisible (set == e);

    panels.envSection.setTitle (e == 0 ? "ENV 1" : "ENV 2");
    panels.envSection.repaint();
    panels.envelopeSelector.pointsUp = e == 1;
    panels.envelopeSelector.repaint();
    // During a build this runs before that build has placed the glide, arpeggio, lower strip and
    // FX controls, so refreshIndicators cannot rely on them there.
    refreshIndicators (true);
}
