// What explains and decorates the controls: the names above them, the number scales beside
// sliders and knobs, the captions of switch positions (most of them clickable, writing the
// parameter directly), section-title drawings, waveform icons, tick marks, and the click areas
// that enlarge some buttons. Made anew by every build, after the controls are placed.

#include "editor/PanelWidgets.h"
#include "editor/RoutingWindow.h"
#include "editor/VelkPluginWindow.h"
#include "processor/VelkProcessor.h"
#include "widgets/KestrixLookAndFeel.h"

namespace
{
using kestrix::KestrixBox;
using kestrix::KestrixButton;
using kestrix::KestrixKnob;
namespace param = velk::param;
using Group = juce::Array<juce::Component*>;
using Scale = VelkPluginWindow::ScaleIndicator;
using Switch = VelkPluginWindow::SwitchIndicator;

// Shared by the panel's name, scale, small and bold caption arrays; the tab, FX and tile captions
// are given their own colours when the looks are applied.
const juce::Colour panelText { 0xffc1c1c1 };

/** The scale texts set in the small size; longer ones (and the choices) in the larger. */
bool isShortScaleText (const juce::String& text)
{
    // Built once, on the first call. The match is on the whole text, so "10" and "+10" each need
    // their own entry, and a new scale text such as "20" would come out in the larger size until
    // it is added here.
    static const juce::StringArray shortTexts { "0", "5", "10", "+5", "-5", "+7", "-7",
                                                "12", "-10", "+10", "-12", "+12" };
    return shortTexts.contains (text);
}

/** Places the labels of one build; each array's look is given at the end (`finish`). */
class LabelBuild
{
public:
    // Dereferences the window's processor pointer straight away, so the processor must be set
    // before a build starts.
    explicit LabelBuild (VelkPluginWindow& w) : window (w), processor (*w.processor) {}

    // The array owns the new label; the returned reference and the pointer put in `group` are
    // valid until that array is cleared. `bounds` are in the coordinates of `parent`, or of the
    // window when no parent is given. The label has no font or colour yet: `style` sets those for
    // the whole array afterwards.
    KestrixLabel& add (juce::OwnedArray<KestrixLabel>& array, const juce::String& text,
                       juce::Rectangle<int> bounds, Group* group = nullptr,
                       juce::Component* parent = nullptr)
    {
        auto* label = array.add (new KestrixLabel ({}, text));
        label->setBounds (bounds);
        (parent != nullptr ? *parent : static_cast<juce::Component&> (window)).addAndMakeVisible (*label);

        // The group stores a bare pointer and does not keep the label alive, so it must not be
        // used after the owning array has been cleared.
        if (group != nullptr)
            group->add (label);

        return *label;
    }

    // Names go into an array that is later styled as centred, so the boxes built by the helpers
    // below are made wider than the control to leave room for long texts.
    KestrixLabel& name (const juce::String& text, juce::Rectangle<int> bounds, Group* group = nullptr)
    {
        return add (window.nameLabels, text, bounds, group);
    }

    // The box reaches 10 pixels past the control on both sides, which keeps the centred text over
    // the control's middle. Its lower edge falls 3 pixels inside the slider's top; the label lets
    // clicks through once styled, so the slider still gets the mouse there.
    void nameAboveSlider (const juce::Component& c, const juce::String& text)
    {
        name (text, { c.getX() - 10, c.getY() - 17, c.getWidth() + 20, 20 });
    }

    void nameAboveKnob (const juce::Component& c, const juce::String& text, Group* group = nullptr)
    {
        name (text, { c.getX() - 10, c.getY() - 21, c.getWidth() + 20, 20 }, group);
    }

    /** "0", "5", "10" on one side of a slider (bottom to top), entered as a scale indicator. */
    void sliderScale (const KestrixKnob& s, int parameterIndex, bool left, int envelopeSet = -1)
    {
        // The labels are pushed from the lowest number to the highest. `envelopeSet` stays -1 for
        // sliders that belong to neither envelope set.
        Scale indicator;
        indicator.parameterIndex = parameterIndex;
        indicator.envelopeSet = envelopeSet;
        const std::array<const char*, 3> texts { "0", "5", "10" };
        const std::array<int, 3> nudge { 0, 0, -1 };

        for (int i = 0; i < 3; ++i)
        {
            // Rows are 44 pixels apart, counted up from the slider's bottom. For a slider at y 100
            // and 130 high, "0" lands at 195, "5" at 151 and "10" at 106, the last one raised a
            // further pixel by the nudge.
            const int y = s.getY() + s.getHeight() - 35 - 44 * i + nudge[(size_t) i];
            // The side picks both the offset and the array, and the array decides the
            // justification: left labels are left-aligned and right labels right-aligned, so the
            // digits keep to the outer edge of the scale.
            const int x = left ? s.getX() - 6 : s.getX() + 38;
            indicator.labels.push_back (&add (left ? window.leftScaleLabels : window.rightScaleLabels,
                                              texts[(size_t) i], { x, y, 20, 24 }));
        }

        window.scaleIndicators.push_back (std::move (indicator));
    }

    /** A knob's minimum and maximum below its left and right edges. */
    void knobScale (const KestrixKnob& k, int parameterIndex, const juce::String& minimum,
                    const juce::String& maximum, Group* group, int maximumInset = 11)
    {
        // These two knobs have three-character texts at both ends ("-12", "+12", "-10", "+10") and
        // get boxes 24 pixels wide instead of 20. `maximumInset` has no effect for them.
        const bool wide = parameterIndex == param::ModDco || parameterIndex == param::ModVcf;
        const int y = k.getBottom() - 8;
        // Both variants end 15 pixels inside the knob's left edge; the wide one gains its extra
        // room by starting 4 pixels further out.
        const juce::Rectangle<int> low = wide ? juce::Rectangle<int> { k.getX() - 9, y, 24, 20 }
                                              : juce::Rectangle<int> { k.getX() - 5, y, 20, 20 };
        // With the default inset of 11 the box ends 9 pixels past the knob's right edge; an inset
        // of 10 moves it one pixel further right, matching where the wide box ends.
        const juce::Rectangle<int> high = wide ? juce::Rectangle<int> { k.getRight() - 14, y, 24, 20 }
                                               : juce::Rectangle<int> { k.getRight() - maximumInset, y, 20, 20 };
        Scale indicator;
        indicator.parameterIndex = parameterIndex;
        // The page is derived from the group pointer, so a knob on that page must be given exactly
        // `pageGroupB`, otherwise its indicator is not marked as belonging there.
        indicator.extraPageOnly = group == &window.pageGroupB;
        // The minimum goes in first and the maximum second, the same low-to-high order as in
        // `sliderScale`.
        indicator.labels.push_back (&add (window.leftScaleLabels, minimum, low, group));
        indicator.labels.push_back (&add (window.rightScaleLabels, maximum, high, group));
        window.scaleIndicators.push_back (std::move (indicator));
    }

    /** Makes a label or icon write `value` (normalised) to the parameter when clicked; the
        multi-position switches' captions inside a change gesture. */
    std::function<void()> writer (int parameterIndex, float value, bool gesture)
    {
        auto* target = processor.parameter (parameterIndex);
        // The parameter pointer is captured by value and nothing refers to this LabelBuild, so the
        // callback still works after the build object is gone. The parameter itself must exist and
        // must outlive the label or icon.
        return [target, value, gesture] {
            // The gesture brackets the write so that a host recording automation sees one complete
            // touch. Begin and end must stay paired, which is why both test the same captured
            // flag.
            if (gesture)
                target->beginChangeGesture();

            target->setValueNotifyingHost (value);

            if (gesture)
                target->endChangeGesture();
        };
    }

    /** The clickable choice captions to the right of a 4- or 3-position switch, top to bottom;
        the top one is the highest choice. */
    void switchChoices (const KestrixKnob& s, int parameterIndex, std::initializer_list<const char*> texts,
                        int width, bool gesture)
    {
        // Must be at least 2, since the value of a caption is found by dividing by `count - 1`.
        const int count = (int) texts.size();
        Switch indicator;
        indicator.parameterIndex = parameterIndex;
        // Tells the indicator how to read its label list: the captions are pushed from the top
        // down, so the first one stands for the highest value.
        indicator.order = Switch::topIsHighest;
        int i = 0;

        for (auto* text : texts)
        {
            // Four captions are spaced 17 pixels apart and use `width`; with any other count the
            // spacing is 22 and the width is fixed at 63, so `width` is ignored.
            const juce::Rectangle<int> bounds = count == 4
                ? juce::Rectangle<int> { s.getX() + 26, s.getY() + 1 + 17 * i, width, 24 }
                : juce::Rectangle<int> { s.getX() + 26, s.getY() + 5 + 22 * i, 63, 24 };
            auto& label = add (window.leftScaleLabels, text, bounds);
            // Spreads the captions evenly over the normalised range from the top down. Four
            // captions write 1, 2/3, 1/3 and 0; three write 1, 0.5 and 0. The texts must therefore
            // be listed from the highest choice to the lowest.
            label.onClick = writer (parameterIndex, 1.0f - (float) i / (float) (count - 1), gesture);
            indicator.labels.push_back (&label);
            ++i;
        }

        window.switchIndicators.push_back (std::move (indicator));
    }

    /** The two clickable captions of a two-state lever: off above, on below. */
    void leverChoices (const KestrixButton& b, int parameterIndex, const char* off, const char* on,
                       int width, Group* group = nullptr, int step = 24)
    {
        Switch indicator;
        indicator.parameterIndex = parameterIndex;
        // The reverse of `switchChoices`: the upper caption is the low value here, so the order
        // flag has to differ or the wrong caption would be taken for the current state.
        indicator.order = Switch::firstIsLowest;
        indicator.extraPageOnly = group == &window.pageGroupB;
        int i = 0;

        for (auto* text : { off, on })
        {
            auto& label = add (window.leftScaleLabels, text,
                               { b.getX() + 26, b.getY() + 5 + step * i, width, 24 }, group);
            // The loop index is itself the normalised value: 0 for the upper caption and 1 for the
            // lower one. The write is made without a change gesture.
            label.onClick = writer (parameterIndex, (float) i, false);
            indicator.labels.push_back (&label);
            ++i;
        }

        window.switchIndicators.push_back (std::move (indicator));
    }

    /** A switch's title on the second row's name line. */
    void switchTitle (const KestrixKnob& s, const juce::String& text, int dx, int extraWidth)
    {
        // The fixed y keeps the titles on one line whatever the height of their switches. As the
        // text is centred, it shifts right by `dx + extraWidth / 2`: with -9 and 40 that is 11
        // pixels from the switch's middle.
        name (text, { s.getX() + dx, 291, s.getWidth() + extraWidth, 20 });
    }

    /** A caption below an effect-tile knob, child of the tile. */
    void tileCaption (juce::OwnedArray<KestrixLabel>& array, const KestrixKnob& k, const juce::String& text,
                      int dy)
    {
        // The knob's position is relative to its tile, so the caption has to be a child of that
        // same tile for these coordinates to fit. A negative `dy` lets the box overlap the bottom
        // of the knob.
        add (array, text, { k.getX() - 10, k.getBottom() + dy, k.getWidth() + 20, 20 }, nullptr,
             k.getParentComponent());
    }

    // Places a component that the window's panels own, unlike `add`, which creates its component.
    // Being a template, it hands back the concrete type, so callers can go on to set members such
    // as `onClick`.
    template <typename Decoration>
    Decoration& decorate (Decoration& d, juce::Rectangle<int> bounds, Group* group = nullptr)
    {
        d.setBounds (bounds);
        window.addAndMakeVisible (d);

        if (group != nullptr)
            group->add (&d);

        return d;
    }

    WaveformIcon& icon (WaveformIcon& i, int shape, juce::Rectangle<int> bounds)
    {
        i.setShape (shape);
        // Clears what an earlier build may have left, since the icon object is kept between
        // builds.
        i.selected = false;
        return decorate (i, bounds);
    }

    /** A click area over a button that hands the mouse on to it. */
    void forwardingArea (kestrix::ClickArea& area, KestrixButton& b)
    {
        // Forwarding and `onClick` are alternatives here: this area passes the mouse to the button
        // and has no action of its own, so that a click is not handled twice.
        area.forwardTo = &b;
        area.onClick = nullptr;
        // The area runs from 15 pixels above the button to 3 above its bottom edge, inset 4 on the
        // left and 6 on the right. That covers the icons, which sit 13 pixels above their buttons
        // and are 10 high.
        decorate (area, { b.getX() + 4, b.getY() - 15, b.getWidth() - 10, b.getHeight() + 12 });
        // The area must lie above both the icon and the button to receive the mouse. The argument
        // false raises it without taking keyboard focus.
        area.toFront (false);
    }

    /** Gives every label of `array` its look. */
    static void style (juce::OwnedArray<KestrixLabel>& array, juce::Justification justification,
                       std::function<juce::Font (const juce::String&)> font, juce::Colour colour,
                       bool passesClicks)
    {
        // Works on what is in the array now, so it has to run after the last `add`; a label added
        // later would keep the default look.
        for (auto* label : array)
        {
            label->setJustificationType (justification);
            // The font is chosen from the label's own text, which lets one array mix sizes.
            label->setFont (font (label->getText()));
            label->setColour (juce::Label::textColourId, colour);

            // Clicks are switched off here but not switched on. An array holding captions with an
            // `onClick` must be styled with `passesClicks` false, or those captions stop
            // responding.
            if (passesClicks)
                label->setInterceptsMouseClicks (false, false);
        }
    }

    VelkPluginWindow& window;
    VelkProcessor& processor;
};

juce::Font product (float height, bool bold = false)
{
    return kestrix::KestrixLookAndFeel::productFont (height, bold);
}
} // namespace

// Draws one set of tick marks behind `count` sliders standing side by side, `slider` being the
// leftmost. The slider must already have its final bounds and be a direct child of the window.
void VelkPluginWindow::addSliderIncrements (kestrix::KestrixKnob& slider, int count)
{
    auto* ticks = sliderTicks.add (new SliderIncrements());
    // Assumes equal sliders with gaps of 2 pixels. For two sliders 40 wide the width is 2 * 42 + 9
    // = 93, which reaches 5 pixels past the first slider on the left and 6 past the second on the
    // right.
    ticks->setBounds (slider.getX() - 5, slider.getY(), count * (slider.getWidth() + 2) + 9, slider.getHeight());
    // The strip covers the gaps and edges around the sliders, so it lets the mouse through to
    // whatever lies below.
    ticks->setInterceptsMouseClicks (false, false);
    addAndMakeVisible (*ticks);

    // The ticks run across the gaps of `count` neighbouring sliders; every slider they cross
    // (both envelope sets at the ENV ticks) stays in front of them.
    for (auto* k : knobs)
        if (k->getParentComponent() == this && k->getBounds().intersects (ticks->getBounds()))
            k->toFront (false);

    slider.toFront (false);
}

// The ticks take the knob's exact bounds, which are relative to its parent, so this works for
// knobs placed directly on the window and not for those inside effect tiles.
void VelkPluginWindow::addKnobIncrements (kestrix::KestrixKnob& knob)
{
    auto* ticks = knobTicks.add (new KnobIncrements());
    ticks->numTicks = 11;
    // The arc from -225 to 45 degrees spans 270 degrees.
    ticks->startAngle = juce::degreesToRadians (-225.0f);
    ticks->endAngle = juce::degreesToRadians (45.0f);
    ticks->setBounds (knob.getBounds());
    addAndMakeVisible (*ticks);
    // The ticks were added last and would otherwise lie over the knob they share their bounds
    // with.
    knob.toFront (false);
}

// Positions are computed once from the controls' current bounds; nothing here follows a control
// that moves later, so a new layout needs another call. The order matters: labels come first, then
// decorations and ticks, then the click areas that must lie on top, and the looks last. The label
// arrays are emptied here, but indicator lists, tick arrays and page groups are only appended to,
// so they have to be empty on entry.
void VelkPluginWindow::buildLabels()
{
    for (auto* array : { &nameLabels, &leftScaleLabels, &rightScaleLabels, &smallCaptions, &boldCaptions,
                         &tabCaptions, &fxCaptions, &echoTileCaptions, &driveTileCaptions,
                         &phaserTileCaptions, &springTileCaptions })
        array->clear();

    auto& p = panels;
    LabelBuild b (*this);
    Group* groupA = &pageGroupA;
    Group* groupB = &pageGroupB;

    // DCO.
    b.nameAboveSlider (p.dcoLfo, "LFO");
    // Sliders standing in pairs get one scale on the outer side of each, the left one on its left
    // and the right one on its right, with the tick marks running between.
    b.sliderScale (p.dcoLfo, param::DcoLfo, true);
    b.nameAboveSlider (p.dcoPwm, "PWM");
    b.sliderScale (p.dcoPwm, param::DcoPwm, false);
    // From the top, the captions write 1 for LFO, 2/3 for MANUAL, 1/3 for ENV1 and 0 for ENV2.
    b.switchChoices (p.dcoModulation, param::DcoModulation, { "LFO", "MANUAL", "ENV1", "ENV2" }, 52, true);
    b.add (smallCaptions, "SUB", { p.dcoSuboscillator.getX(), p.dcoSuboscillator.getY() - 5,
                                   p.dcoSuboscillator.getWidth(), 16 });
    // Takes its x and width from the sub-oscillator button but its y from the octave control, so
    // it lines up with the "SUB" caption above.
    b.add (boldCaptions, "OCT", { p.dcoSuboscillator.getX(), p.dcoSuboscillatorOctave.getY() + 23,
                                  p.dcoSuboscillator.getWidth(), 16 });
    b.nameAboveSlider (p.dcoSuboscillatorVolume, "SUB OSC");
    b.sliderScale (p.dcoSuboscillatorVolume, param::DcoSuboscillatorVolume, true);
    b.nameAboveSlider (p.dcoNoise, "NOISE");
    b.sliderScale (p.dcoNoise, param::DcoNoise, false);

    // HPF and VCF.
    b.nameAboveSlider (p.highpass, "FREQ");
    // A slider that stands alone has a scale on both sides, which makes two indicators for the
    // same parameter.
    b.sliderScale (p.highpass, param::Highpass, true);
    b.sliderScale (p.highpass, param::Highpass, false);
    b.nameAboveSlider (p.vcfFrequency, "FREQ");
    b.sliderScale (p.vcfFrequency, param::VcfFrequency, true);
    b.nameAboveSlider (p.vcfResonance, "RES");
    b.sliderScale (p.vcfResonance, param::VcfResonance, false);
    b.leverChoices (p.vcfEnvelopeSource, param::VcfEnvelopeSource, "ENV1", "ENV2", 40);
    b.nameAboveSlider (p.vcfEnvelope, "ENV");
    b.sliderScale (p.vcfEnvelope, param::VcfEnvelope, true);
    b.nameAboveSlider (p.vcfLfo, "LFO");
    b.nameAboveSlider (p.vcfKeyboardTracking, "KYBD");
    b.nameAboveSlider (p.vcfVelocity, "VEL");
    b.sliderScale (p.vcfVelocity, param::VcfVelocity, false);

    // CHORUS.
    b.name ("I", { p.chorusI.getX(), p.chorusI.getY() - 11, p.chorusI.getWidth(), 16 });
    b.name ("II", { p.chorusII.getX(), p.chorusII.getY() - 11, p.chorusII.getWidth(), 16 });

    // LFO.
    b.nameAboveSlider (p.lfoRate, "RATE");
    b.sliderScale (p.lfoRate, param::LfoRate, true);
    // A two-line name needs a box twice as high, started further up so that it still ends near the
    // slider's top.
    b.name ("DELAY\nTIME", { p.lfoDelay.getX() - 10, p.lfoDelay.getY() - 32, p.lfoDelay.getWidth() + 20, 40 });
    b.sliderScale (p.lfoDelay, param::LfoDelay, false);
    b.switchTitle (p.lfoTriggerMode, "TRIG MODE", 0, 90);
    b.switchChoices (p.lfoTriggerMode, param::LfoTriggerMode, { "AUTO", "MANUAL", "MODWHEEL" }, 63, true);
    b.add (boldCaptions, "WAVE", { p.lfoWave.getX(), p.lfoWave.getY() + 24, p.lfoWave.getWidth(), 16 });

    // VCA.
    b.nameAboveKnob (p.velocity, "VEL");
    b.knobScale (p.velocity, param::Velocity, "0", "10", nullptr);

    // ENV: both sets share the names and the scale labels; each set has its own indicator.
    const std::array<const char*, 4> envNames { "A", "D", "S", "R" };

    for (int i = 0; i < 4; ++i)
        b.nameAboveSlider (*p.envelopeSliders (0)[(size_t) i], envNames[(size_t) i]);

    // Attack must be entered directly before release, with nothing in between: the block below
    // finds the two indicators by their place at the end of the list.
    b.sliderScale (p.env1Attack, param::Env1Attack, true, 0);
    b.sliderScale (p.env1Release, param::Env1Release, false, 0);
    {
        // The second set lights the same labels.
        Scale attack2 = scaleIndicators[scaleIndicators.size() - 2];
        // Both are copied by value before anything is pushed, since `push_back` may move the
        // vector's storage and leave a reference into it invalid. The copied label lists point to
        // the same labels, so no second set is created.
        Scale release2 = scaleIndicators.back();
        attack2.parameterIndex = param::Env2Attack;
        release2.parameterIndex = param::Env2Release;
        attack2.envelopeSet = release2.envelopeSet = 1;
        // -1 lies outside the normalised range of 0 to 1, so it cannot be mistaken for a real
        // value of the second set.
        attack2.shown = release2.shown = -1.0f;
        scaleIndicators.push_back (attack2);
        scaleIndicators.push_back (release2);
    }

    // GLIDE.
    b.leverChoices (p.glideLegato, param::GlideLegato, "ALWAYS", "LEGATO", 51);
    b.nameAboveKnob (p.glide, "GLIDE");
    b.knobScale (p.glide, param::Glide, "0", "10", nullptr);

    // ARPEGGIO.
    b.name ("ON/OFF", { p.arpeggiatorEnable.getX() - 10, p.arpeggiatorEnable.getY() - 21,
                        p.arpeggiatorEnable.getWidth() + 20, 20 });
    b.switchTitle (p.arpeggiatorMode, "MODE", -9, 40);
    // The arpeggiator's switches pass false and write without a change gesture, unlike the DCO
    // modulation and LFO trigger switches.
    b.switchChoices (p.arpeggiatorMode, param::ArpeggiatorMode, { "UP", "UP & DOWN", "DOWN", "RANDOM" }, 65, false);
    b.switchTitle (p.arpeggiatorRange, "RANGE", -14, 40);
    // The texts run from the highest value down, so "1" writes 1.0 and "4" writes 0.0.
    b.switchChoices (p.arpeggiatorRange, param::ArpeggiatorRange, { "1", "2", "3", "4" }, 40, false);
    b.switchTitle (p.arpeggiatorBarReset, "BAR RESET", -10, 40);
    b.switchChoices (p.arpeggiatorBarReset, param::ArpeggiatorBarReset, { "OFF", "1 BAR", "2 BARS", "4 BARS" }, 40, false);
    b.nameAboveSlider (p.arpeggiatorRate, "RATE");
    b.sliderScale (p.arpeggiatorRate, param::ArpeggiatorRate, true);
    b.sliderScale (p.arpeggiatorRate, param::ArpeggiatorRate, false);
    b.name ("VELOCITY", { p.arpeggiatorVelocity.getX() - 6, 291, p.arpeggiatorVelocity.getWidth() + 40, 20 });
    b.leverChoices (p.arpeggiatorVelocity, param::ArpeggiatorVelocity, "EACH", "LAST", 40, nullptr, 25);
    b.switchTitle (p.arpeggiatorNoteOrder, "ORDER", -12, 90);
    b.switchChoices (p.arpeggiatorNoteOrder, param::ArpeggiatorNoteOrder, { "PITCH", "PLAY", "CHORD" }, 63, false);

    // Page group A: the performance block.
    b.name ("HOLD", { p.hold.getX() - 10, p.hold.getY() - 11, p.hold.getWidth() + 20, 20 }, groupA);
    // The pointer is kept for use outside the build and is set anew each time, because clearing
    // `nameLabels` deletes the label it pointed to.
    lfoTrigCaption = &b.name ("LFO TRIG", { p.lfoTrigger.getX(), p.lfoTrigger.getY() - 21, p.lfoTrigger.getWidth(), 20 },
                              groupA);
    b.nameAboveKnob (p.volume, "VOLUME", groupA);
    b.knobScale (p.volume, param::Volume, "0", "10", groupA, 10);
    b.nameAboveKnob (p.bendDco, "DCO", groupA);
    b.knobScale (p.bendDco, param::BendDco, "0", "12", groupA);
    b.nameAboveKnob (p.bendVcf, "VCF", groupA);
    b.knobScale (p.bendVcf, param::BendVcf, "0", "10", groupA);
    b.name ("PITCH", { p.pitchWheel.getX(), p.pitchWheel.getY() - 17, p.pitchWheel.getWidth(), 20 }, groupA);

    // Page group B: modulation block, VOICE CONTROL, CHORUS+.
    b.name ("MOD", { p.modWheel.getX(), p.modWheel.getY() - 17, p.modWheel.getWidth(), 20 }, groupB);
    b.name ("OCTAVE\nTRANSPOSE", { p.octave.getX() + 1, p.octave.getY() - 35, p.octave.getWidth(), 40 }, groupB);
    {
        const auto& o = p.octave;
        // Built by hand because the three captions are spread around the control rather than
        // stacked beside it; the page flag that `leverChoices` derives from the group is therefore
        // set directly.
        Switch indicator;
        indicator.parameterIndex = param::Octave;
        indicator.order = Switch::firstIsLowest;
        indicator.extraPageOnly = true;
        const std::array<std::pair<const char*, juce::Rectangle<int>>, 3> captions { {
            { "DOWN", { o.getX() - 8, o.getY() + 39, 44, 16 } },
            { "NORMAL", { o.getX() + 1, o.getY() + 26, o.getWidth(), 16 } },
            { "UP", { o.getRight() - 23, o.getY() + 39, 22, 16 } },
        } };

        for (size_t i = 0; i < captions.size(); ++i)
        {
            auto& label = b.add (smallCaptions, captions[i].first, captions[i].second, groupB);
            // DOWN writes 0, NORMAL 0.5 and UP 1, which agrees with `firstIsLowest`; reordering
            // the captions would change what they write.
            label.onClick = b.writer (param::Octave, (float) i * 0.5f, false);
            indicator.labels.push_back (&label);
        }

        switchIndicators.push_back (std::move (indicator));
    }
    b.nameAboveKnob (p.tune, "TUNE", groupB);
    b.knobScale (p.tune, param::Tune, "-7", "+7", groupB);
    b.nameAboveKnob (p.age, "AGE", groupB);
    b.knobScale (p.age, param::Age, "0", "10", groupB, 10);
    b.nameAboveKnob (p.modDco, "DCO", groupB);
    b.knobScale (p.modDco, param::ModDco, "-12", "+12", groupB);
    b.nameAboveKnob (p.modVcf, "VCF", groupB);
    b.knobScale (p.modVcf, param::ModVcf, "-10", "+10", groupB);

    // The names of VOICE CONTROL and CHORUS+ share the line two pixels below MONO's top.
    const int extraNameY = p.monophonic.getY() + 2;
    b.name ("MONO", { p.monophonic.getX() - 10, p.monophonic.getY() - 11, p.monophonic.getWidth() + 20, 20 }, groupB);
    b.name ("LEGATO", { p.legato.getX() - 2, extraNameY, p.legato.getWidth() + 23, 20 }, groupB);
    b.leverChoices (p.legato, param::Legato, "OFF", "ON", 35, groupB);
    b.name ("POLYPHONY", { p.voices.getX() - 15, extraNameY, p.voices.getWidth() + 30, 20 }, groupB);
    b.add (boldCaptions, "MAX VOICES", { p.voices.getX() - 10, p.voices.getY() + 25, p.voices.getWidth() + 20, 16 }, groupB);
    b.name ("UNISON", { p.unisonAmount.getX() - 10, extraNameY, p.unisonAmount.getWidth() + 20, 20 }, groupB);
    b.add (boldCaptions, "AMOUNT", { p.unisonAmount.getX(), p.unisonAmount.getY() + 25, p.unisonAmount.getWidth(), 16 },
           groupB);
    b.name ("FAT", { p.unisonFat.getX() - 10, extraNameY, p.unisonFat.getWidth() + 20, 20 }, groupB);
    b.knobScale (p.unisonFat, param::UnisonFat, "0", "10", groupB);
    b.name ("MODEL", { p.chorusModel.getX() - 2, extraNameY, p.chorusModel.getWidth() + 23, 20 }, groupB);
    b.leverChoices (p.chorusModel, param::ChorusModel, "J6", "J60", 35, groupB);
    b.name ("RATE", { p.chorusRate.getX() - 10, extraNameY, p.chorusRate.getWidth() + 20, 20 }, groupB);
    b.knobScale (p.chorusRate, param::ChorusRate, "0", "10", groupB);
    b.name ("NOISE", { p.chorusNoise.getX() - 10, extraNameY, p.chorusNoise.getWidth() + 20, 20 }, groupB);
    b.knobScale (p.chorusNoise, param::ChorusNoise, "0", "10", groupB);

    // FX page: the master switch's captions.
    const auto& fx = p.fxMasterSwitch;
    fxOnCaption = &b.add (fxCaptions, "ON", { fx.getX() - 10, fx.getY() - 18, fx.getWidth() + 20, 20 }, &pageGroupFx);
    // The look given to this array at the end recognises this caption by its text, so renaming it
    // would also drop it to the lighter, smaller font.
    b.add (fxCaptions, "FX", { fx.getX() - 30, fx.getBottom() - 9, fx.getWidth() + 60, 40 }, &pageGroupFx);

    // Effect tiles.
    b.tileCaption (driveTileCaptions, p.driveAmount, "DRIVE", -4);
    b.tileCaption (driveTileCaptions, p.driveTone, "TONE", -4);
    b.tileCaption (driveTileCaptions, p.driveMix, "MIX", -4);
    b.tileCaption (echoTileCaptions, p.echoRate, "RATE", -2);
    b.tileCaption (echoTileCaptions, p.echoFeedback, "FEEDBACK", -2);
    b.tileCaption (echoTileCaptions, p.echoMix, "MIX", -2);
    b.tileCaption (phaserTileCaptions, p.phaserRate, "RATE", -2);
    b.tileCaption (phaserTileCaptions, p.phaserFeedback, "FEEDBACK", -2);
    b.tileCaption (phaserTileCaptions, p.phaserMix, "MIX", -2);
    // These captions stand 8 pixels clear of their knobs, whereas those of the other tiles overlap
    // the knob's bottom by 2 or 4 pixels.
    b.tileCaption (springTileCaptions, p.springPreDelay, "PREDELAY", 8);
    b.tileCaption (springTileCaptions, p.springTone, "TONE", 8);
    b.tileCaption (springTileCaptions, p.springMix, "MIX", 8);

    // Page tabs: captions turned a quarter to the left about their centres.
    const std::array<std::pair<const char*, KestrixButton*>, 3> tabs { {
        { "KEYS", &p.keysTab }, { "EXTRA", &p.extraTab }, { "FX", &p.fxTab } } };

    for (size_t i = 0; i < tabs.size(); ++i)
    {
        const auto& tab = *tabs[i].second;
        // The box is laid out flat and then turned. Its centre is at (tab x + 16, tab y + 27), so
        // after the quarter turn the 80 by 30 box covers 30 by 80 around that point: x + 1 to x +
        // 31 and y - 13 to y + 67.
        auto& label = b.add (tabCaptions, tabs[i].first, { tab.getX() - 24, tab.getY() + 12, 80, 30 });
        const auto centre = label.getBounds().toFloat().getCentre();
        // A component's transform works in its parent's coordinates, so the centre is taken from
        // `getBounds` and not from the label's local bounds.
        label.setTransform (juce::AffineTransform::rotation (-juce::MathConstants<float>::halfPi, centre.x, centre.y));
        // Indexed in the order of `tabs`: 0 for KEYS, 1 for EXTRA and 2 for FX.
        tabCaptionLabels[i] = &label;
    }

    // Decorations: waveform icons above the DCO's wave buttons.
    b.icon (p.pulseIcon, 0, { p.dcoPulse.getX() + 16, p.dcoPulse.getY() - 13, 18, 10 });
    b.icon (p.sawIcon, 1, { p.dcoSaw.getX() + 16, p.dcoSaw.getY() - 13, 17, 10 });
    b.icon (p.subIcon, 2, { p.dcoSuboscillator.getX() + 16, p.dcoSuboscillator.getY() - 13, 18, 10 });

    // The VCF envelope's polarity icons and the VCA's envelope / gate icons and captions write
    // their lever's parameter.
    {
        const auto& m = p.vcfEnvelopeMode;
        auto& upper = b.icon (p.vcfPositiveIcon, 3, { m.getX() + 30, m.getY() + 13, 18, 10 });
        auto& lower = b.icon (p.vcfNegativeIcon, 4, { m.getX() + 30, m.getY() + 35, 18, 10 });
        // As with the levers, the upper icon writes 0 and the lower one 1.
        upper.onClick = b.writer (param::VcfEnvelopeMode, 0.0f, false);
        lower.onClick = b.writer (param::VcfEnvelopeMode, 1.0f, false);
        IconIndicator indicator;
        indicator.parameterIndex = param::VcfEnvelopeMode;
        indicator.upper = &upper;
        indicator.lower = &lower;
        iconIndicators.push_back (indicator);
    }
    {
        const auto& m = p.vcaMode;
        auto& upper = b.icon (p.vcaEnvelopeIcon, 3, { m.getX() + 34, m.getY() + 2, 18, 10 });
        auto& lower = b.icon (p.vcaGateIcon, 5, { m.getX() + 34, m.getY() + 33, 18, 10 });
        auto& envCaption = b.add (smallCaptions, "ENV1", { upper.getX() - 7, upper.getY() + 11, upper.getWidth() + 16, 16 });
        auto& gateCaption = b.add (smallCaptions, "GATE", { lower.getX() - 8, lower.getY() + 11, lower.getWidth() + 16, 16 });
        // Icon and caption get copies of the same callback, so clicking either has the same
        // effect.
        upper.onClick = envCaption.onClick = b.writer (param::VcaMode, 0.0f, false);
        lower.onClick = gateCaption.onClick = b.writer (param::VcaMode, 1.0f, false);
        IconIndicator indicator;
        indicator.parameterIndex = param::VcaMode;
        indicator.upper = &upper;
        indicator.lower = &lower;
        indicator.upperCaption = &envCaption;
        indicator.lowerCaption = &gateCaption;
        indicator.everyForcedPass = true;
        iconIndicators.push_back (indicator);
    }

    // Section-title drawings.
    b.decorate (p.pwmTitle, { p.dcoPwm.getX() + 25, p.dcoPwm.getY() - 25, 144, 62 });
    // Some drawings use a fixed y instead of one taken from a control, so they do not move with
    // the controls if the rows are shifted.
    b.decorate (p.subOscTitle, { p.dcoSuboscillator.getX() + 24, 85, 65, 32 });
    b.decorate (p.envTitle, { p.vcfEnvelopeMode.getX() + 14, 85, 84, 130 });
    b.decorate (p.octaveTitle, { p.octave.getX() + 13, p.octave.getY() + 20, p.octave.getWidth() - 24, 23 }, groupB);
    b.decorate (p.monoLegatoTitle, { p.monophonic.getX() + 47, p.monophonic.getY() - 2, 32, 8 }, groupB);
    b.decorate (p.unisonLine, { p.unisonAmount.getX() + 55, 507, 34, 2 }, groupB);

    // Tick marks beside the sliders and around the knobs.
    addSliderIncrements (p.dcoLfo, 2);
    addSliderIncrements (p.dcoSuboscillatorVolume, 2);
    addSliderIncrements (p.vcfFrequency, 2);
    addSliderIncrements (p.lfoRate, 2);
    addSliderIncrements (p.highpass, 1);
    addSliderIncrements (p.arpeggiatorRate, 1);
    // The count covers the whole row, so these ticks run behind four sliders even though scales
    // stand only at the outer ones.
    addSliderIncrements (p.vcfEnvelope, 4);
    addSliderIncrements (p.env1Attack, 4);

    // These two knobs belong to no page group, so their ticks are not added to one either.
    for (auto* k : { &p.velocity, &p.glide })
        addKnobIncrements (*k);

    for (auto* k : { &p.volume, &p.bendDco, &p.bendVcf })
    {
        addKnobIncrements (*k);
        // The ticks must join the same group as their knob so that they are handled with that
        // page. `getLast` is the set just added by the call above.
        pageGroupA.add (knobTicks.getLast());
    }

    for (auto* k : { &p.tune, &p.age, &p.modDco, &p.modVcf, &p.unisonFat, &p.chorusRate, &p.chorusNoise })
    {
        addKnobIncrements (*k);
        pageGroupB.add (knobTicks.getLast());
    }

    // The ENV section's title bar and its triangle switch between the two envelope sets.
    auto toggleEnvelope = [this] {
        // Any stored value other than 1 counts as 0 before the flip, so the result is 0 or 1
        // whatever was there: 0 gives 1, 1 gives 0, and a stray 2 gives 1.
        processor->shownEnvelope = 1 - (processor->shownEnvelope == 1 ? 1 : 0);
        // Must follow the change of `shownEnvelope`, so that the view is updated with the new set
        // already stored.
        updateEnvelopeView();
    };
    // The opposite of `forwardingArea`: there is no button below to pass the mouse to, so the area
    // acts through its own `onClick`.
    p.envTitleClickArea.forwardTo = nullptr;
    p.envTitleClickArea.onClick = toggleEnvelope;
    b.decorate (p.envTitleClickArea, { 353, 250, 239, 25 });
    p.envelopeSelector.onClick = toggleEnvelope;
    b.decorate (p.envelopeSelector, { p.envSection.getX() + 142, p.envSection.getY() + 2, 16, 20 });

    // Click areas reaching above the lamp buttons, so the icon or caption above presses them.
    b.forwardingArea (p.pulseClickArea, p.dcoPulse);
    // These areas come after the tick marks, because adding ticks brings sliders and knobs to the
    // front.
    b.forwardingArea (p.sawClickArea, p.dcoSaw);
    b.forwardingArea (p.subClickArea, p.dcoSuboscillator);
    b.forwardingArea (p.chorusIClickArea, p.chorusI);
    b.forwardingArea (p.chorusIIClickArea, p.chorusII);

    // The arrays' looks.
    const auto scaleFont = [] (const juce::String& text) { return product (isShortScaleText (text) ? 9.5f : 11.5f); };
    const auto centred = juce::Justification::centred;
    // Names overlap the edges of their controls, so they let the mouse through.
    LabelBuild::style (nameLabels, centred, [] (const juce::String&) { return product (13.0f, true); }, panelText, true);
    // This array also holds the clickable switch and lever captions, so it has to keep receiving
    // clicks.
    LabelBuild::style (leftScaleLabels, juce::Justification::centredLeft, scaleFont, panelText, false);
    LabelBuild::style (rightScaleLabels, juce::Justification::centredRight, scaleFont, panelText, false);
    // Stays clickable for the octave captions and the VCA's ENV1 and GATE, which write their
    // parameters.
    LabelBuild::style (smallCaptions, centred, [] (const juce::String&) { return product (11.5f); }, panelText, false);
    LabelBuild::style (boldCaptions, centred, [] (const juce::String&) { return product (11.5f, true); }, panelText, false);
    LabelBuild::style (tabCaptions, centred, [] (const juce::String&) { return product (14.0f); },
                       juce::Colour (0xffd2d2d2), true);
    LabelBuild::style (fxCaptions, centred, [] (const juce::String& t) { return t == "FX" ? product (14.0f, true) : product (12.5f); },
                       juce::Colour (0xffa9afb2), true);
    const auto tileFont = [] (const juce::String&) { return product (12.5f, true); };
    // Tile captions overlap or adjoin their knobs and have no click action, so they let the mouse
    // through; only the text colour differs from tile to tile.
    LabelBuild::style (echoTileCaptions, centred, tileFont, juce::Colour (0xff9c9ea4), true);
    LabelBuild::style (driveTileCaptions, centred, tileFont, juce::Colour (0xff373636), true);
    LabelBuild::style (phaserTileCaptions, centred, tileFont, juce::Colour (0xffb8b8b8), true);
    LabelBuild::style (springTileCaptions, centred, tileFont, juce::Colour (0xff373636), true);
}
