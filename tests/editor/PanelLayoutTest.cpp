// The instrument's face: where every control, box, frame and decoration sits on each page, that
// each parameter has exactly one control, which page shows what, the clickable captions and
// icons, the click areas over the lamp buttons, the envelope view, the switches' frames and the
// labels surviving a rebuild. With VELK_PANEL_SHOTS set to a folder, each page is also rendered
// at 100 % and 200 % into it for a visual check.

#include "editor/PanelWidgets.h"
#include "editor/RoutingWindow.h"
#include "editor/VelkEditor.h"
#include "editor/VelkPluginWindow.h"
#include "processor/VelkProcessor.h"

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <set>

namespace
{
namespace param = velk::param;
using kestrix::KestrixButton;
using kestrix::KestrixKnob;

// Builds a stationary event: `position`, in the coordinates of `c`, is both the current and the
// mouse-down point, both times are the same, the click count is one and nothing was dragged. A
// handler that compares press and release therefore sees a plain click.
juce::MouseEvent mouseAt (juce::Component& c, juce::Point<float> position, juce::ModifierKeys mods)
{
    const auto now = juce::Time::getCurrentTime();
    return { juce::Desktop::getInstance().getMainMouseSource(), position, mods, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f,
             &c, &c, now, position, now, 1, false };
}

/** Presses and releases the left (or given) button at the centre of `c`, as the framework would
    deliver it to the topmost component there. */
void clickCentre (juce::Component& c, int button = juce::ModifierKeys::leftButtonModifier)
{
    // The handlers are called directly, so neither visibility nor what lies on top is consulted. A
    // test that cares whether the component can be reached has to check that itself.
    const auto centre = c.getLocalBounds().toFloat().getCentre();
    c.mouseDown (mouseAt (c, centre, juce::ModifierKeys (button)));
    // The release carries no button flags and lands on the same point as the press, so it ends
    // inside the component.
    c.mouseUp (mouseAt (c, centre, juce::ModifierKeys()));
}

/** Records begin/end gestures of one parameter. */
struct GestureRecorder : public juce::AudioProcessorParameter::Listener
{
    // Listens from construction to destruction, so the parameter must outlive the recorder and
    // only events in that span are kept.
    explicit GestureRecorder (juce::AudioProcessorParameter& p) : parameter (p) { parameter.addListener (this); }
    ~GestureRecorder() override { parameter.removeListener (this); }
    // Value changes are not recorded, but the listener interface declares this method pure
    // virtual, so it needs a body.
    void parameterValueChanged (int, float) override {}
    void parameterGestureChanged (int, bool starting) override { events.add (starting ? "begin" : "end"); }
    juce::AudioProcessorParameter& parameter;
    // Events in order of arrival; one complete gesture reads "begin", "end".
    juce::StringArray events;
};

// Gives each test its own processor and a freshly opened editor, plus helpers that reach the live
// window. Tests that reopen the editor replace the member, and the helpers then follow the new
// one.
class PanelTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The processor has to exist first because the editor is constructed with a reference to
        // it.
        processor = std::make_unique<VelkProcessor>();
        editor = std::make_unique<VelkEditor> (*processor);
        // A fatal failure here keeps the test body from running, so the bodies can dereference the
        // window without asking again.
        ASSERT_NE (editor->getWindow(), nullptr);
    }

    void TearDown() override
    {
        // Reverse of the construction order: the editor refers to the processor and has to go
        // first.
        editor.reset();
        processor.reset();
    }

    VelkPluginWindow& window() { return *editor->getWindow(); }
    // Resolved through the current editor on each call. A reference kept from an earlier call
    // dangles once a test resets the editor, so it must be fetched again after that.
    PanelWidgets& panels() { return window().panels; }
    juce::RangedAudioParameter& parameter (int index) { return *processor->parameter (index); }

    // Sets the page directly instead of clicking a tab, then has the window apply it. The number
    // is passed on unchecked, which lets a test try a page that does not exist.
    void showPage (int page)
    {
        processor->shownPage = page;
        window().showPage();
    }

    /** Visible with every parent up to the window (which is not on the desktop in a test). */
    bool shownInWindow (const juce::Component& c)
    {
        // A component's own flag says nothing about its parents, so a caption in an effect tile is
        // shown only if the tile and the routing window are visible too. The walk stops before the
        // window, whose own flag is not asked.
        for (auto* up = &c; up != nullptr && up != &window(); up = up->getParentComponent())
            if (! up->isVisible())
                return false;

        return true;
    }

    /** Every label of the window's label arrays. */
    std::vector<KestrixLabel*> allLabels()
    {
        auto& w = window();
        std::vector<KestrixLabel*> result;

        // Label arrays are listed by hand. A new array has to be added here, or its labels escape
        // the search, the duplicate count and the overlap check.
        for (auto* array : { &w.nameLabels, &w.leftScaleLabels, &w.rightScaleLabels, &w.smallCaptions,
                             &w.boldCaptions, &w.tabCaptions, &w.fxCaptions, &w.echoTileCaptions,
                             &w.driveTileCaptions, &w.phaserTileCaptions, &w.springTileCaptions })
            for (auto* label : *array)
                result.push_back (label);

        return result;
    }

    /** The label showing `text` nearest to `anchor` (both measured in window coordinates). */
    KestrixLabel* labelNear (const juce::String& text, juce::Component& anchor)
    {
        // Many captions repeat, such as "MANUAL" or "OFF", so the text alone does not identify a
        // label and the distance to the anchor decides. Hidden labels are considered as well; the
        // result is null when no label has the text.
        auto& w = window();
        // Bounds are relative to the parent, so the conversion starts from the parent. Without it
        // a knob in an effect tile would be compared in tile coordinates with labels of the
        // window.
        const auto centre = w.getLocalArea (anchor.getParentComponent(), anchor.getBounds()).getCentre();
        KestrixLabel* best = nullptr;
        // Starts at the largest value so that the first matching label is accepted whatever its
        // distance.
        int bestDistance = std::numeric_limits<int>::max();

        for (auto* label : allLabels())
        {
            // The whole text must match, so "LEGATO" does not find a longer caption containing
            // that word.
            if (label->getText() != text)
                continue;

            // Centre-to-centre distance, cut to whole pixels; two labels less than a pixel apart
            // in distance can therefore tie.
            const int d = (int) w.getLocalArea (label->getParentComponent(), label->getBounds())
                              .getCentre().getDistanceFrom (centre);

            // The strict comparison lets the earlier label win a tie, in the order in which
            // allLabels lists the arrays.
            if (d < bestDistance)
            {
                bestDistance = d;
                best = label;
            }
        }

        return best;
    }

    // Declared before the processor and the editor so that it is constructed before them and
    // destroyed after them: both need the framework running for their whole life.
    juce::ScopedJuceInitialiser_GUI framework;
    std::unique_ptr<VelkProcessor> processor;
    std::unique_ptr<VelkEditor> editor;
};

//==============================================================================================
// Where everything sits.

using Pick = std::function<juce::Component& (PanelWidgets&)>;
// The explicit return type makes the lambda hand out a reference to the live component; without it
// the deduced type would be a value. Nothing is captured, so the same entry works for whichever
// editor is open when it is called.
#define PANEL_PART(member) [] (PanelWidgets& p) -> juce::Component& { return p.member; }

// Names the component that is expected to be the control's parent, and with it the coordinate
// system of the bounds in a table row.
enum class Host
{
    window,
    drive,
    echo,
    spring,
    phaser
};

// Marks a knob whose bubbleMode must be 4 instead of 2. The value only has to differ from real
// offsets, which lie between -167 and -70 in the table.
constexpr int noBubble = 1000;

// One expected position. The bounds are relative to the host, so the same numbers can appear under
// several tiles without meaning the same place.
struct Placement
{
    const char* what;
    // A function and not a pointer, because the table outlives each test's editor and the
    // component must be looked up anew.
    Pick pick;
    juce::Rectangle<int> bounds;
    Host host = Host::window;
    // Zero, the default, leaves the bubble unchecked, as for buttons, boxes, wheels and
    // decorations.
    int bubbleDy = 0; // knobs only: the bubble's vertical offset, or noBubble
};

// Built on the first call and shared by later ones; it holds no pointers into an editor, so it
// stays valid between tests.
const std::vector<Placement>& placements()
{
    // The numbers depend on one another. The top sections adjoin: DCO starts at 52 and is 468
    // wide, so HPF starts at 520, and the row ends at 1026 + 122 = 1148, as do the two rows below.
    // A frame sits one pixel right of and below its box and is one pixel shorter, so both end on
    // the same line. ENV1 and ENV2 sliders share their places because only one set is shown at a
    // time.
    static const std::vector<Placement> table {
        // Section boxes.
        { "DCO", PANEL_PART (dcoSection), { 52, 54, 468, 190 } },
        { "HPF", PANEL_PART (hpfSection), { 520, 54, 77, 190 } },
        { "VCF", PANEL_PART (vcfSection), { 597, 54, 429, 190 } },
        { "CHORUS", PANEL_PART (chorusSection), { 1026, 54, 122, 190 } },
        { "LFO", PANEL_PART (lfoSection), { 52, 250, 224, 190 } },
        { "VCA", PANEL_PART (vcaSection), { 276, 250, 77, 190 } },
        { "ENV", PANEL_PART (envSection), { 353, 250, 239, 190 } },
        { "GLIDE", PANEL_PART (glideSection), { 592, 250, 77, 190 } },
        { "ARPEGGIO", PANEL_PART (arpeggioSection), { 669, 250, 479, 190 } },
        { "VOICE CONTROL", PANEL_PART (voiceControlSection), { 570, 448, 372, 165 } },
        { "CHORUS+", PANEL_PART (chorusPlusSection), { 942, 448, 206, 165 } },

        // Upper rows.
        { "DCO LFO", PANEL_PART (dcoLfo), { 65, 110, 52, 120 }, Host::window, -164 },
        { "DCO PWM", PANEL_PART (dcoPwm), { 119, 110, 52, 120 }, Host::window, -164 },
        { "DCO Modulation", PANEL_PART (dcoModulation), { 183, 128, 29, 80 }, Host::window, noBubble },
        { "DCO Pulse", PANEL_PART (dcoPulse), { 262, 113, 50, 83 } },
        { "DCO Saw", PANEL_PART (dcoSaw), { 301, 113, 50, 83 } },
        { "DCO Suboscillator", PANEL_PART (dcoSuboscillator), { 340, 113, 50, 83 } },
        { "DCO Suboscillator Octave", PANEL_PART (dcoSuboscillatorOctave), { 346, 192, 36, 22 } },
        { "octave frame", PANEL_PART (dcoSuboscillatorOctaveFrame), { 347, 193, 36, 21 } },
        { "DCO Suboscillator Volume", PANEL_PART (dcoSuboscillatorVolume), { 402, 110, 52, 120 }, Host::window, -164 },
        { "DCO Noise", PANEL_PART (dcoNoise), { 456, 110, 52, 120 }, Host::window, -164 },
        { "Highpass", PANEL_PART (highpass), { 533, 110, 52, 120 }, Host::window, -164 },
        { "VCF Frequency", PANEL_PART (vcfFrequency), { 610, 110, 52, 120 }, Host::window, -164 },
        { "VCF Resonance", PANEL_PART (vcfResonance), { 664, 110, 52, 120 }, Host::window, -164 },
        { "VCF Envelope Mode", PANEL_PART (vcfEnvelopeMode), { 729, 107, 29, 60 } },
        { "VCF Envelope Source", PANEL_PART (vcfEnvelopeSource), { 729, 166, 29, 60 } },
        { "VCF Envelope", PANEL_PART (vcfEnvelope), { 800, 110, 52, 120 }, Host::window, -164 },
        { "VCF LFO", PANEL_PART (vcfLfo), { 854, 110, 52, 120 }, Host::window, -164 },
        { "VCF Keyboard Tracking", PANEL_PART (vcfKeyboardTracking), { 908, 110, 52, 120 }, Host::window, -164 },
        { "VCF Velocity", PANEL_PART (vcfVelocity), { 962, 110, 52, 120 }, Host::window, -167 },
        { "Chorus I", PANEL_PART (chorusI), { 1042, 113, 50, 83 } },
        { "Chorus II", PANEL_PART (chorusII), { 1081, 113, 50, 83 } },
        { "LFO Rate", PANEL_PART (lfoRate), { 65, 308, 52, 120 }, Host::window, -164 },
        { "LFO Sync", PANEL_PART (lfoSync), { 56, 283, 20, 20 } },
        { "LFO Delay", PANEL_PART (lfoDelay), { 119, 308, 52, 120 }, Host::window, -164 },
        { "LFO Trigger Mode", PANEL_PART (lfoTriggerMode), { 182, 305, 29, 80 }, Host::window, noBubble },
        { "LFO Wave", PANEL_PART (lfoWave), { 186, 385, 76, 22 } },
        { "wave frame", PANEL_PART (lfoWaveFrame), { 187, 386, 76, 21 } },
        { "VCA Mode", PANEL_PART (vcaMode), { 285, 287, 29, 60 } },
        { "Velocity", PANEL_PART (velocity), { 292, 372, 47, 47 }, Host::window, -94 },
        { "ENV1 Attack", PANEL_PART (env1Attack), { 366, 308, 52, 120 }, Host::window, -164 },
        { "ENV1 Decay", PANEL_PART (env1Decay), { 420, 308, 52, 120 }, Host::window, -164 },
        { "ENV1 Sustain", PANEL_PART (env1Sustain), { 474, 308, 52, 120 }, Host::window, -164 },
        { "ENV1 Release", PANEL_PART (env1Release), { 528, 308, 52, 120 }, Host::window, -164 },
        { "ENV2 Attack", PANEL_PART (env2Attack), { 366, 308, 52, 120 }, Host::window, -164 },
        { "ENV2 Decay", PANEL_PART (env2Decay), { 420, 308, 52, 120 }, Host::window, -164 },
        { "ENV2 Sustain", PANEL_PART (env2Sustain), { 474, 308, 52, 120 }, Host::window, -164 },
        { "ENV2 Release", PANEL_PART (env2Release), { 528, 308, 52, 120 }, Host::window, -164 },
        { "Glide Legato", PANEL_PART (glideLegato), { 595, 287, 29, 60 } },
        { "Glide", PANEL_PART (glide), { 608, 372, 47, 47 }, Host::window, -94 },
        { "Arpeggiator Enable", PANEL_PART (arpeggiatorEnable), { 677, 312, 50, 83 } },
        { "Arpeggiator Mode", PANEL_PART (arpeggiatorMode), { 731, 327, 29, 80 }, Host::window, noBubble },
        { "Arpeggiator Bar Reset", PANEL_PART (arpeggiatorBarReset), { 819, 327, 29, 80 }, Host::window, noBubble },
        { "Arpeggiator Range", PANEL_PART (arpeggiatorRange), { 890, 327, 29, 80 }, Host::window, noBubble },
        { "Arpeggiator Rate", PANEL_PART (arpeggiatorRate), { 948, 308, 52, 120 }, Host::window, -164 },
        { "Arpeggiator Sync", PANEL_PART (arpeggiatorSync), { 939, 283, 20, 20 } },
        { "Arpeggiator Velocity", PANEL_PART (arpeggiatorVelocity), { 1010, 338, 29, 60 } },
        { "Arpeggiator Note Order", PANEL_PART (arpeggiatorNoteOrder), { 1072, 327, 29, 80 }, Host::window, -124 },

        // Lower strip.
        { "KEYS tab", PANEL_PART (keysTab), { 43, 448, 33, 56 } },
        { "EXTRA tab", PANEL_PART (extraTab), { 43, 504, 33, 56 } },
        { "FX tab", PANEL_PART (fxTab), { 43, 560, 33, 56 } },
        { "Hold", PANEL_PART (hold), { 78, 456, 50, 83 } },
        { "LFO Trigger", PANEL_PART (lfoTrigger), { 148, 491, 66, 38 } },
        { "Volume", PANEL_PART (volume), { 240, 471, 55, 55 }, Host::window, -102 },
        { "Bend DCO", PANEL_PART (bendDco), { 80, 558, 47, 47 }, Host::window, -94 },
        { "Bend VCF", PANEL_PART (bendVcf), { 139, 558, 47, 47 }, Host::window, -94 },
        { "pitch wheel", PANEL_PART (pitchWheel), { 192, 578, 123, 31 } },
        { "pitch caption", PANEL_PART (pitchWheelCaption), { 200, 569, 106, 15 } },
        { "PITCHT", PANEL_PART (pitchTitle), { 117, 546, 138, 17 } },
        { "mod wheel", PANEL_PART (modWheel), { 317, 578, 123, 31 } },
        { "mod caption", PANEL_PART (modWheelCaption), { 325, 569, 106, 15 } },
        { "Mod DCO", PANEL_PART (modDco), { 447, 558, 47, 47 }, Host::window, -94 },
        { "Mod VCF", PANEL_PART (modVcf), { 506, 558, 47, 47 }, Host::window, -94 },
        { "MODT", PANEL_PART (modTitle), { 378, 546, 138, 17 } },
        { "Octave", PANEL_PART (octave), { 338, 478, 80, 29 }, Host::window, noBubble },
        { "Tune", PANEL_PART (tune), { 447, 471, 47, 47 }, Host::window, -94 },
        { "Age", PANEL_PART (age), { 506, 471, 47, 47 }, Host::window, -94 },
        { "Monophonic", PANEL_PART (monophonic), { 580, 496, 50, 83 } },
        { "Legato", PANEL_PART (legato), { 642, 521, 29, 60 } },
        { "Voices", PANEL_PART (voices), { 717, 535, 55, 22 } },
        { "voices frame", PANEL_PART (voicesFrame), { 718, 536, 55, 21 } },
        { "Unison Amount", PANEL_PART (unisonAmount), { 797, 535, 55, 22 } },
        { "unison frame", PANEL_PART (unisonAmountFrame), { 798, 536, 55, 21 } },
        { "Unison Fat", PANEL_PART (unisonFat), { 877, 526, 47, 47 }, Host::window, -94 },
        { "Chorus Rate", PANEL_PART (chorusRate), { 960, 526, 47, 47 }, Host::window, -94 },
        { "Chorus Noise", PANEL_PART (chorusNoise), { 1019, 526, 47, 47 }, Host::window, -94 },
        { "Chorus Model", PANEL_PART (chorusModel), { 1084, 521, 29, 60 } },
        { "FX master switch", PANEL_PART (fxMasterSwitch), { 117, 501, 27, 64 } },
        { "FX background", PANEL_PART (fxBackground), { 180, 443, 932, 178 } },

        // Effect tiles, in tile coordinates.
        { "Drive Enable", PANEL_PART (driveEnable), { 32, 24, 35, 25 }, Host::drive },
        { "Drive Amount", PANEL_PART (driveAmount), { 27, 52, 60, 64 }, Host::drive, -90 },
        { "Drive Tone", PANEL_PART (driveTone), { 95, 53, 53, 52 }, Host::drive, -78 },
        { "Drive Mix", PANEL_PART (driveMix), { 156, 52, 60, 64 }, Host::drive, -90 },
        { "Echo Enable", PANEL_PART (echoEnable), { 32, 24, 35, 25 }, Host::echo },
        { "Echo Rate", PANEL_PART (echoRate), { 28, 47, 59, 59 }, Host::echo, -85 },
        { "Echo Feedback", PANEL_PART (echoFeedback), { 91, 47, 59, 59 }, Host::echo, -85 },
        { "Echo Mix", PANEL_PART (echoMix), { 154, 47, 59, 59 }, Host::echo, -85 },
        { "Echo Sync", PANEL_PART (echoSync), { 19, 48, 20, 20 }, Host::echo },
        { "Spring Enable", PANEL_PART (springEnable), { 32, 24, 35, 25 }, Host::spring },
        { "Spring PreDelay", PANEL_PART (springPreDelay), { 38, 52, 45, 44 }, Host::spring, -70 },
        { "Spring Tone", PANEL_PART (springTone), { 98, 52, 45, 44 }, Host::spring, -70 },
        { "Spring Mix", PANEL_PART (springMix), { 158, 52, 45, 44 }, Host::spring, -70 },
        { "Phaser Enable", PANEL_PART (phaserEnable), { 32, 24, 35, 25 }, Host::phaser },
        { "Phaser Rate", PANEL_PART (phaserRate), { 28, 47, 60, 59 }, Host::phaser, -85 },
        { "Phaser Feedback", PANEL_PART (phaserFeedback), { 91, 47, 60, 59 }, Host::phaser, -85 },
        { "Phaser Mix", PANEL_PART (phaserMix), { 154, 47, 60, 59 }, Host::phaser, -85 },

        // Decorations and click areas.
        { "pulse icon", PANEL_PART (pulseIcon), { 278, 100, 18, 10 } },
        { "saw icon", PANEL_PART (sawIcon), { 317, 100, 17, 10 } },
        { "sub icon", PANEL_PART (subIcon), { 356, 100, 18, 10 } },
        { "VCF positive icon", PANEL_PART (vcfPositiveIcon), { 759, 120, 18, 10 } },
        { "VCF negative icon", PANEL_PART (vcfNegativeIcon), { 759, 142, 18, 10 } },
        { "VCA envelope icon", PANEL_PART (vcaEnvelopeIcon), { 319, 289, 18, 10 } },
        { "VCA gate icon", PANEL_PART (vcaGateIcon), { 319, 320, 18, 10 } },
        { "PWMT", PANEL_PART (pwmTitle), { 144, 85, 144, 62 } },
        { "SUBOSCT", PANEL_PART (subOscTitle), { 364, 85, 65, 32 } },
        { "ENVT", PANEL_PART (envTitle), { 743, 85, 84, 130 } },
        { "selector triangle", PANEL_PART (envelopeSelector), { 495, 252, 16, 20 } },
        { "OCTAVET", PANEL_PART (octaveTitle), { 351, 498, 56, 23 } },
        { "MONOLEGATOT", PANEL_PART (monoLegatoTitle), { 627, 494, 32, 8 } },
        { "HORIZONTALT", PANEL_PART (unisonLine), { 852, 507, 34, 2 } },
        { "ExtraSeparator", PANEL_PART (extraSeparator), { 315, 446, 4, 162 } },
        { "pulse click area", PANEL_PART (pulseClickArea), { 266, 98, 40, 95 } },
        { "saw click area", PANEL_PART (sawClickArea), { 305, 98, 40, 95 } },
        { "sub click area", PANEL_PART (subClickArea), { 344, 98, 40, 95 } },
        { "chorus I click area", PANEL_PART (chorusIClickArea), { 1046, 98, 40, 95 } },
        { "chorus II click area", PANEL_PART (chorusIIClickArea), { 1085, 98, 40, 95 } },
        { "ENV title click area", PANEL_PART (envTitleClickArea), { 353, 250, 239, 25 } },
    };
    return table;
}

// Turns the table's host into the live component of the given window. It is resolved per call,
// since the routing window belongs to the window that is open.
juce::Component* hostOf (VelkPluginWindow& w, Host host)
{
    // There is no default branch, so a compiler that warns about unhandled enumerators can point
    // here when a host is added. The window case leaves the switch and takes the return below.
    switch (host)
    {
        case Host::drive: return &w.routingWindow->drive;
        case Host::echo: return &w.routingWindow->echo;
        case Host::spring: return &w.routingWindow->spring;
        case Host::phaser: return &w.routingWindow->phaser;
        case Host::window: break;
    }

    return &w;
}

// Walks the placement table over the live window twice, before and after a rebuild, and compares
// parent and bounds of each row. Moving a control on the panel means changing its row in the table
// too.
TEST_F (PanelTest, EveryControlSectionAndDecorationSitsWhereThePanelPlacesIt)
{
    // A rebuild (the interface reload) must place the same objects the same way.
    for (int build = 0; build < 2; ++build)
    {
        // Together with the row's name below, this puts the pass and the control into each failure
        // message; otherwise a failure in the loop would show only numbers.
        SCOPED_TRACE ("build " + std::to_string (build));

        for (const auto& row : placements())
        {
            SCOPED_TRACE (row.what);
            auto& c = row.pick (panels());
            // The parent is compared by identity because the bounds mean nothing without it: { 32,
            // 24, 35, 25 } is the enable button's place in all four tiles.
            EXPECT_EQ (c.getParentComponent(), hostOf (window(), row.host));
            EXPECT_EQ (c.getBounds(), row.bounds);

            // Rows that are not knobs give null here and skip the bubble checks, as do knobs whose
            // row leaves the offset at zero.
            if (auto* knob = dynamic_cast<KestrixKnob*> (&c); knob != nullptr && row.bubbleDy != 0)
            {
                if (row.bubbleDy == noBubble)
                {
                    EXPECT_EQ (knob->bubbleMode, 4);
                }
                else
                {
                    EXPECT_EQ (knob->bubbleMode, 2);
                    // The cast drops any fraction, so only whole pixels of the offset are
                    // compared.
                    EXPECT_EQ ((int) knob->bubbleOffset.y, row.bubbleDy);
                    // The bubble must hang in the same component as its knob: for a tile knob that
                    // is the tile, not the window.
                    EXPECT_EQ (knob->bubbleParent.getComponent(), hostOf (window(), row.host));
                }
            }
        }

        // The keyboard is held through a pointer, so PANEL_PART, which returns a member by
        // reference, does not fit it. The fatal check protects the dereferences that follow.
        ASSERT_NE (panels().keyboard, nullptr);
        EXPECT_EQ (panels().keyboard->getBounds(), juce::Rectangle<int> (317, 447, 840, 168));
        EXPECT_EQ (panels().keyboard->getLowestVisibleKey(), 36);
        // With 42 pixels to a white key, the 840 pixel width holds exactly 20 of them, counted up
        // from key 36.
        EXPECT_EQ ((int) panels().keyboard->getKeyWidth(), 42);
        EXPECT_EQ (window().routingWindow->getBounds(), juce::Rectangle<int> (186, 451, 919, 175));

        // Rebuilds in place: the window and the processor stay, and the next pass checks the
        // outcome. The other rebuild tests use the same two calls in the same order.
        window().buildTopBar();
        window().buildPanels();
    }
}

// Counts the controls bound to each parameter over the window's three control lists. A forgotten
// control gives 0 and a doubled one gives 2, and both fail.
TEST_F (PanelTest, EveryParameterButVcaLevelAndTheExtendedLfoHasExactlyOneControl)
{
    auto& w = window();
    // Keyed by the parameter object itself. Reading a missing key yields zero, which is how a
    // parameter without a control shows up below.
    std::map<const juce::AudioProcessorParameter*, int> controls;

    for (auto* k : w.knobs)
        ++controls[k->getParameter()];

    for (auto* b : w.buttons)
        ++controls[b->parameter];

    // The cast brings the pointer to the map's key type, so a box is counted under the same key as
    // a knob or button for that parameter would be.
    for (auto* b : w.boxes)
        ++controls[(const juce::AudioProcessorParameter*) b->parameter];

    // Uses count because indexing with null would itself insert the entry being looked for.
    EXPECT_EQ (controls.count (nullptr), 0u) << "an unbound control in the parameter lists";

    for (int i = 0; i < velk::parameterCount; ++i)
    {
        // These two parameters must have no control at all, so giving one of them a control on the
        // panel fails the test until it is taken out of this exception.
        const bool leftOut = i == param::VcaLevel || i == param::DcoLfoExtended;
        EXPECT_EQ (controls[processor->parameter (i)], leftOut ? 0 : 1) << velk::parameterTable[(size_t) i].name;
    }

    // The wheels, the tabs and the master switch stay out of locks, learn and the randomizer.
    auto& p = panels();
    // The lists hold what takes part in parameter handling, so being absent from them is what
    // keeps the wheels out.
    EXPECT_FALSE (w.knobs.contains (&p.pitchWheel));
    EXPECT_FALSE (w.knobs.contains (&p.modWheel));

    // Absence from the list is not enough for these buttons: each one carries its own lock and
    // learn flags, which have to be off as well.
    for (auto* b : { &p.keysTab, &p.extraTab, &p.fxTab, &p.fxMasterSwitch })
    {
        EXPECT_FALSE (w.buttons.contains (b));
        EXPECT_FALSE (b->lockEnabled);
        EXPECT_FALSE (b->midiLearnEnabled);
    }

    for (auto* k : w.knobs)
        EXPECT_TRUE (k->midiLearnEnabled) << k->getParameter()->getName (64);

    // The effect tiles are too small for a control's menu: it opens in the routing window.
    for (auto* k : { &p.driveAmount, &p.echoRate, &p.springMix, &p.phaserFeedback })
        EXPECT_TRUE (k->menuInGrandparent) << k->getParameter()->getName (64);

    // Same rule for the enable button of each tile.
    for (auto* b : { &p.driveEnable, &p.echoEnable, &p.springEnable, &p.phaserEnable })
        EXPECT_TRUE (b->menuInGrandparent) << b->parameter->getName (64);

    // The counter-check: controls placed directly in the window do not redirect their menu.
    EXPECT_FALSE (p.vcfFrequency.menuInGrandparent);
    EXPECT_FALSE (p.chorusI.menuInGrandparent);
}

//==============================================================================================
// Pages and the envelope view.

TEST_F (PanelTest, EachPageShowsItsOwnBlocks)
{
    // One component and the pages on which it must be visible; its entries stand for whole blocks,
    // not for the full panel.
    struct Expect
    {
        const char* what;
        // Called again after each page change. The label entries can return null, so the loop
        // checks the pointer before using it.
        std::function<juce::Component*()> pick;
        // Indexed by the page number, so { true, false, false } means page 0 only.
        std::array<bool, 3> shownOn; // KEYS, EXTRA, FX
    };
    auto& p = panels();
    auto& w = window();
    // The lambdas capture `p` and `w` by reference, which holds because the editor stays open
    // throughout this test. The Volume ticks are picked by index, so that row depends on the order
    // in which the window fills knobTicks.
    const std::vector<Expect> table {
        { "Hold", [&] { return &p.hold; }, { true, true, false } },
        { "Volume ticks", [&] { return (juce::Component*) w.knobTicks[2]; }, { true, true, false } },
        { "HOLD label", [&] { return (juce::Component*) labelNear ("HOLD", p.hold); }, { true, true, false } },
        { "pitch wheel", [&] { return &p.pitchWheel; }, { true, true, false } },
        { "keyboard", [&] { return p.keyboard.get(); }, { true, false, false } },
        { "mod wheel", [&] { return &p.modWheel; }, { false, true, false } },
        { "VOICE CONTROL", [&] { return &p.voiceControlSection; }, { false, true, false } },
        { "MONO label", [&] { return (juce::Component*) labelNear ("MONO", p.monophonic); }, { false, true, false } },
        { "Legato OFF caption", [&] { return (juce::Component*) labelNear ("OFF", p.legato); }, { false, true, false } },
        { "Voices box", [&] { return &p.voices; }, { false, true, false } },
        { "routing window", [&] { return (juce::Component*) w.routingWindow.get(); }, { false, false, true } },
        { "FX background", [&] { return &p.fxBackground; }, { false, false, true } },
        { "FX master switch", [&] { return &p.fxMasterSwitch; }, { false, false, true } },
        { "FX caption ON", [&] { return (juce::Component*) w.fxOnCaption; }, { false, false, true } },
        // It separates the performance block from the keyboard and the EXTRA blocks; on the FX
        // page it would cut across the first effect tile.
        { "ExtraSeparator", [&] { return &p.extraSeparator; }, { true, true, false } },
        { "upper-row slider", [&] { return &p.vcfFrequency; }, { true, true, true } },
        { "tabs", [&] { return &p.fxTab; }, { true, true, true } },
    };

    // Pages 0 and 2 are visited twice, coming from different pages: 0 follows 2 and then 1, and 2
    // follows the freshly opened editor and then 0. A block that one page forgets to hide or
    // restore shows up on the next.
    for (int page : { 2, 0, 1, 0, 2 })
    {
        showPage (page);

        for (const auto& row : table)
        {
            auto* c = row.pick();
            ASSERT_NE (c, nullptr) << row.what;
            // Looks at the component's own flag, not its parents', because switching pages has to
            // set it on the component itself.
            EXPECT_EQ (c->isVisible(), row.shownOn[(size_t) page]) << row.what << " on page " << page;
        }

        // Together these demand that exactly the current page's tab is lit.
        EXPECT_EQ (p.keysTab.getToggleState(), page == 0);
        EXPECT_EQ (p.extraTab.getToggleState(), page == 1);
        EXPECT_EQ (p.fxTab.getToggleState(), page == 2);
    }
}

// Goes through the tabs' mouse handling, unlike showPage, and so covers the way from the click to
// the processor's field and back to the visible blocks.
TEST_F (PanelTest, TheTabsChooseThePageAndTheProcessorKeepsIt)
{
    auto& p = panels();
    clickCentre (p.fxTab);
    EXPECT_EQ (processor->shownPage, 2);
    EXPECT_TRUE (window().routingWindow->isVisible());
    EXPECT_FALSE (p.hold.isVisible());

    clickCentre (p.extraTab);
    EXPECT_EQ (processor->shownPage, 1);
    EXPECT_TRUE (p.modWheel.isVisible());
    EXPECT_TRUE (p.extraTab.getToggleState());
    EXPECT_FALSE (p.fxTab.getToggleState());

    // A reopened editor shows the page the processor kept.
    editor.reset();
    // `p` refers to widgets of the editor just closed, so the checks below fetch the panels again.
    editor = std::make_unique<VelkEditor> (*processor);
    // Page 1 was the last one chosen: the mod wheel is visible there and the keyboard is not.
    EXPECT_TRUE (panels().modWheel.isVisible());
    EXPECT_FALSE (panels().keyboard->isVisible());
}

// Valid pages are 0 to 2; 7 stands for a number outside that range. What is shown must then be the
// complete KEYS page, with its tab lit, and not a panel with blocks missing.
TEST_F (PanelTest, AStoredPageOutsideTheThreeShowsKeys)
{
    showPage (7);
    EXPECT_TRUE (panels().keyboard->isVisible());
    EXPECT_TRUE (panels().keysTab.getToggleState());
    EXPECT_FALSE (window().routingWindow->isVisible());
}

// The title's click area and the triangle must act on the same state: one click on the first goes
// to ENV 2 and one click on the second comes back.
TEST_F (PanelTest, TheEnvelopeTitleAndTriangleSwitchBetweenTheTwoSetsOfFourSliders)
{
    auto& p = panels();
    // Asks for the panels each time: the last step opens a new editor.
    auto shownSet = [this] {
        // Counts the visible sliders of each set instead of testing one, so a half-finished switch
        // is noticed.
        int shown1 = 0, shown2 = 0;

        for (auto* s : panels().envelopeSliders (0))
            shown1 += s->isVisible() ? 1 : 0;

        for (auto* s : panels().envelopeSliders (1))
            shown2 += s->isVisible() ? 1 : 0;

        // Four visible sliders in total rule out both sets being shown at once, or neither.
        EXPECT_EQ (shown1 + shown2, 4);
        // Gives the index of the set shown completely, or -1 for a mixture. Two sliders from each
        // set would pass the sum above, but come back as -1 and fail at the caller.
        return shown2 == 4 ? 1 : (shown1 == 4 ? 0 : -1);
    };

    // The clicks below toggle, so the expected results hold only if the start is ENV 1.
    ASSERT_EQ (processor->shownEnvelope, 0);
    EXPECT_EQ (shownSet(), 0);
    EXPECT_EQ (p.envSection.title, "ENV 1");

    clickCentre (p.envTitleClickArea);
    EXPECT_EQ (processor->shownEnvelope, 1);
    EXPECT_EQ (shownSet(), 1);
    EXPECT_EQ (p.envSection.title, "ENV 2");
    // The triangle's direction follows the set: up for ENV 2, down for ENV 1.
    EXPECT_TRUE (p.envelopeSelector.pointsUp);

    clickCentre (p.envelopeSelector);
    EXPECT_EQ (processor->shownEnvelope, 0);
    EXPECT_EQ (shownSet(), 0);
    EXPECT_EQ (p.envSection.title, "ENV 1");
    EXPECT_FALSE (p.envelopeSelector.pointsUp);

    // A reopened editor shows the set the processor remembers.
    processor->shownEnvelope = 1;
    // The field was written while the old editor was open and nothing told that editor, so the
    // checks below concern what a new editor reads on opening.
    editor.reset();
    editor = std::make_unique<VelkEditor> (*processor);
    EXPECT_EQ (shownSet(), 1);
    // Fetches the panels anew because `p` died with the previous editor.
    EXPECT_EQ (panels().envSection.title, "ENV 2");
}

// Covers state that has no parameter of its own: the wheels' position and the master switch, which
// has to be worked out from the four enable parameters whenever the panel is built.
TEST_F (PanelTest, WheelsStartCentredAndTheMasterSwitchFollowsTheEffectsAfterARebuild)
{
    auto& p = panels();
    EXPECT_DOUBLE_EQ (p.pitchWheel.getValue(), 0.5);
    EXPECT_DOUBLE_EQ (p.modWheel.getValue(), 0.5);

    // With all four effects off, the switch has only one correct position, which the next steps
    // contradict on purpose.
    for (int index : { param::DriveEnable, param::PhaserEnable, param::EchoEnable, param::SpringEnable })
        parameter (index).setValueNotifyingHost (0.0f);

    showPage (2);
    // Set without notification, so the effects stay off while the switch shows on. The rebuild has
    // to correct it; a rebuild that left the switch alone would fail the next check.
    p.fxMasterSwitch.setToggleState (true, juce::dontSendNotification);
    window().buildTopBar();
    window().buildPanels();
    EXPECT_FALSE (p.fxMasterSwitch.getToggleState());

    // One effect out of four is enough to turn the switch on.
    parameter (param::SpringEnable).setValueNotifyingHost (1.0f);
    window().buildTopBar();
    window().buildPanels();
    EXPECT_TRUE (p.fxMasterSwitch.getToggleState());
    // Still centred after two rebuilds. `p` may be used here because a rebuild, unlike reopening
    // the editor, keeps the widget objects.
    EXPECT_DOUBLE_EQ (p.pitchWheel.getValue(), 0.5);
    EXPECT_EQ (p.pitchWheel.getBounds(), juce::Rectangle<int> (192, 578, 123, 31));
}

TEST_F (PanelTest, ALockedParameterIsLockedOnItsControlRightAfterOpening)
{
    // Locks are stored by parameter name. The four names cover a slider, a lamp button, a box and
    // a knob in an effect tile, and they are set before the editor opens so that opening has to
    // apply them.
    processor->lockedParameters = juce::StringArray { "VCF Frequency", "Chorus I", "Voices", "Echo Mix" };
    editor.reset();
    editor = std::make_unique<VelkEditor> (*processor);
    auto& p = panels();
    EXPECT_TRUE (p.vcfFrequency.locked);
    EXPECT_TRUE (p.chorusI.locked);
    EXPECT_TRUE (p.voices.locked);
    EXPECT_TRUE (p.echoMix.locked);
    // Unlisted neighbours must stay free. "Chorus I" is the beginning of "Chorus II", so matching
    // by prefix would lock both and fail here.
    EXPECT_FALSE (p.vcfResonance.locked);
    EXPECT_FALSE (p.chorusII.locked);
}

//==============================================================================================
// Clickable captions and icons.

TEST_F (PanelTest, ClickableCaptionsAndIconsWriteTheirParameter)
{
    // One clickable caption or icon, with the parameter value a click on it must leave behind.
    struct Row
    {
        const char* text; // empty: an icon
        // The control whose nearest caption is meant; for an icon it is the click target itself.
        std::function<juce::Component&(PanelWidgets&)> anchor;
        int index;
        float value;
        // Whether the click must be wrapped in a begin/end gesture; the check is exact in both
        // directions.
        bool gesture;
        // The page to show first; rows whose control is on EXTRA give 1.
        int page = 0;
    };
    // Values are normalised. Four choices lie a third apart, so the DCO modulation captions give
    // 1, 2/3, 1/3 and 0, and three choices lie at 1, 0.5 and 0. Only the captions of DcoModulation
    // and LfoTriggerMode expect a gesture. The VCA mode captions are searched from their icons,
    // not from the switch.
    const std::vector<Row> table {
        { "LFO", PANEL_PART (dcoModulation), param::DcoModulation, 1.0f, true },
        { "MANUAL", PANEL_PART (dcoModulation), param::DcoModulation, 2.0f / 3.0f, true },
        { "ENV1", PANEL_PART (dcoModulation), param::DcoModulation, 1.0f / 3.0f, true },
        { "ENV2", PANEL_PART (dcoModulation), param::DcoModulation, 0.0f, true },
        { "AUTO", PANEL_PART (lfoTriggerMode), param::LfoTriggerMode, 1.0f, true },
        { "MANUAL", PANEL_PART (lfoTriggerMode), param::LfoTriggerMode, 0.5f, true },
        { "MODWHEEL", PANEL_PART (lfoTriggerMode), param::LfoTriggerMode, 0.0f, true },
        { "UP", PANEL_PART (arpeggiatorMode), param::ArpeggiatorMode, 1.0f, false },
        { "UP & DOWN", PANEL_PART (arpeggiatorMode), param::ArpeggiatorMode, 2.0f / 3.0f, false },
        { "DOWN", PANEL_PART (arpeggiatorMode), param::ArpeggiatorMode, 1.0f / 3.0f, false },
        { "RANDOM", PANEL_PART (arpeggiatorMode), param::ArpeggiatorMode, 0.0f, false },
        { "1", PANEL_PART (arpeggiatorRange), param::ArpeggiatorRange, 1.0f, false },
        { "3", PANEL_PART (arpeggiatorRange), param::ArpeggiatorRange, 1.0f / 3.0f, false },
        { "4", PANEL_PART (arpeggiatorRange), param::ArpeggiatorRange, 0.0f, false },
        { "OFF", PANEL_PART (arpeggiatorBarReset), param::ArpeggiatorBarReset, 1.0f, false },
        { "2 BARS", PANEL_PART (arpeggiatorBarReset), param::ArpeggiatorBarReset, 1.0f / 3.0f, false },
        { "4 BARS", PANEL_PART (arpeggiatorBarReset), param::ArpeggiatorBarReset, 0.0f, false },
        { "PITCH", PANEL_PART (arpeggiatorNoteOrder), param::ArpeggiatorNoteOrder, 1.0f, false },
        { "PLAY", PANEL_PART (arpeggiatorNoteOrder), param::ArpeggiatorNoteOrder, 0.5f, false },
        { "CHORD", PANEL_PART (arpeggiatorNoteOrder), param::ArpeggiatorNoteOrder, 0.0f, false },
        { "ENV1", PANEL_PART (vcfEnvelopeSource), param::VcfEnvelopeSource, 0.0f, false },
        { "ENV2", PANEL_PART (vcfEnvelopeSource), param::VcfEnvelopeSource, 1.0f, false },
        { "ALWAYS", PANEL_PART (glideLegato), param::GlideLegato, 0.0f, false },
        { "LEGATO", PANEL_PART (glideLegato), param::GlideLegato, 1.0f, false },
        { "EACH", PANEL_PART (arpeggiatorVelocity), param::ArpeggiatorVelocity, 0.0f, false },
        { "LAST", PANEL_PART (arpeggiatorVelocity), param::ArpeggiatorVelocity, 1.0f, false },
        { "ENV1", PANEL_PART (vcaEnvelopeIcon), param::VcaMode, 0.0f, false },
        { "GATE", PANEL_PART (vcaGateIcon), param::VcaMode, 1.0f, false },
        { "OFF", PANEL_PART (legato), param::Legato, 0.0f, false, 1 },
        { "ON", PANEL_PART (legato), param::Legato, 1.0f, false, 1 },
        { "J6", PANEL_PART (chorusModel), param::ChorusModel, 0.0f, false, 1 },
        { "J60", PANEL_PART (chorusModel), param::ChorusModel, 1.0f, false, 1 },
        { "DOWN", PANEL_PART (octave), param::Octave, 0.0f, false, 1 },
        { "NORMAL", PANEL_PART (octave), param::Octave, 0.5f, false, 1 },
        { "UP", PANEL_PART (octave), param::Octave, 1.0f, false, 1 },
        { "", PANEL_PART (vcfPositiveIcon), param::VcfEnvelopeMode, 0.0f, false },
        { "", PANEL_PART (vcfNegativeIcon), param::VcfEnvelopeMode, 1.0f, false },
        { "", PANEL_PART (vcaEnvelopeIcon), param::VcaMode, 0.0f, false },
        { "", PANEL_PART (vcaGateIcon), param::VcaMode, 1.0f, false },
    };

    for (const auto& row : table)
    {
        SCOPED_TRACE (std::string (row.text) + " -> " + velk::parameterTable[(size_t) row.index].name);
        // The page has to be shown before the caption is looked at, because the visibility check
        // below depends on it.
        showPage (row.page);
        auto& anchor = row.anchor (panels());
        juce::Component* target = &anchor;

        // An empty text leaves the anchor as the target, which is how the icon rows work.
        if (*row.text != 0)
        {
            auto* label = labelNear (row.text, anchor);
            ASSERT_NE (label, nullptr);
            // labelNear also finds hidden labels, and the simulated click would reach one, so
            // visibility is demanded separately.
            EXPECT_TRUE (shownInWindow (*label));
            target = label;
        }

        auto& p = parameter (row.index);
        // Starts from a value the click must change: above one half from 0, otherwise from 1. For
        // 2/3 that is 0, for 1/3 it is 1, and exactly 0.5 also starts from 1, so a click without
        // effect cannot pass.
        p.setValueNotifyingHost (row.value > 0.5f ? 0.0f : 1.0f);
        // Created after the start value is set, so the list holds only what the click causes. It
        // stops listening at the end of the row.
        GestureRecorder gestures (p);
        clickCentre (*target);
        // The tolerance allows for thirds, which a float cannot hold exactly.
        EXPECT_NEAR (p.getValue(), row.value, 1.0e-4f);
        // Without an expected gesture the list must be empty, so an unexpected begin or end fails
        // as well.
        const juce::StringArray expected = row.gesture ? juce::StringArray ("begin", "end") : juce::StringArray();
        EXPECT_EQ (gestures.events, expected);
    }
}

//==============================================================================================
// Click areas over the lamp buttons.

TEST_F (PanelTest, ClickAreasHandTheRealMouseEventToTheButtonBelow)
{
    // The click areas cover the buttons, so the buttons depend on getting the event passed on with
    // its modifiers intact; the right-button cases below fail if only a plain click is forwarded.
    auto& p = panels();
    auto& saw = parameter (param::DcoSaw);

    // A press on the icon 15 pixels above the button lands on the click area and presses it.
    saw.setValueNotifyingHost (0.0f);
    // Brings the button in line with the parameter at once, so the test does not depend on when a
    // change notification arrives.
    p.dcoSaw.updateFromParameter();
    ASSERT_FALSE (p.dcoSaw.getToggleState());
    auto& area = p.sawClickArea;
    // In the area's own coordinates this is (20, 2), which is y = 98 + 2 = 100 in the window,
    // while the button begins at 113.
    const juce::Point<float> aboveButton ((float) area.getWidth() / 2.0f, 2.0f);
    // Confirms that the point really lies above the button, so the test stops if the layout
    // changes and the press would no longer prove anything.
    ASSERT_LT (area.getY() + 2, p.dcoSaw.getY());
    // The centre of the area also lies within the button's bounds, so this shows that the area is
    // in front and receives the press.
    EXPECT_EQ (window().getComponentAt (area.getBounds().getCentre()), &area);
    area.mouseDown (mouseAt (area, aboveButton, juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier)));
    area.mouseUp (mouseAt (area, aboveButton, juce::ModifierKeys()));
    EXPECT_TRUE (p.dcoSaw.getToggleState());

    // With a left-handed mouse the right button presses it ...
    p.dcoPulse.setLeftHandedMouse (true);
    // Only a change is checked, so it does not matter whether the pulse button starts on or off.
    const bool pulseBefore = p.dcoPulse.getToggleState();
    clickCentre (p.pulseClickArea, juce::ModifierKeys::rightButtonModifier);
    EXPECT_NE (p.dcoPulse.getToggleState(), pulseBefore);

    // ... and otherwise the right button opens the button's menu and leaves its state alone.
    const bool before = p.dcoSaw.getToggleState();
    // The same right-click as before, now on a button whose left-handed setting was not touched.
    // The setting made on the pulse button must not carry over.
    clickCentre (area, juce::ModifierKeys::rightButtonModifier);
    EXPECT_EQ (p.dcoSaw.getToggleState(), before);
    EXPECT_GT (p.dcoSaw.popupMenu.getNumItems(), 0) << "the menu was built for the right-click";
    // Closes the menu opened by the right-click so that it does not stay active beyond this test.
    juce::PopupMenu::dismissAllActiveMenus();
}

//==============================================================================================
// Switches and levers show the frame their value says.

TEST_F (PanelTest, SwitchesShowTheFrameOfTheirChoice)
{
    auto& p = panels();

    // The multi-position switches: each is bound to a choice parameter and has to show one picture
    // per choice.
    for (auto* s : { &p.dcoModulation, &p.lfoTriggerMode, &p.arpeggiatorMode, &p.arpeggiatorBarReset,
                     &p.arpeggiatorRange, &p.arpeggiatorNoteOrder, &p.octave })
    {
        // The knob hands out a general parameter, and the list of choices is only reachable
        // through the choice type. The fatal check also catches a switch bound to another kind of
        // parameter.
        auto* choice = dynamic_cast<KestrixParameterChoice*> (s->getParameter());
        ASSERT_NE (choice, nullptr);
        const int count = choice->choices.size();
        // With fewer frames than choices some settings would look alike; with more, a frame could
        // never be reached.
        EXPECT_EQ (s->frameCount, count);

        for (int k = 0; k < count; ++k)
        {
            // Converts the choice number to the normalised range: with four choices, number 2
            // becomes 2/3. The frame shown must come back as that same number, which ties the
            // order of the frames to the order of the choices.
            choice->setValueNotifyingHost (choice->convertTo0to1 ((float) k));
            s->updateFromParameter();
            EXPECT_EQ (s->getCurrentFrame(), k) << s->getParameter()->getName (64) << " choice " << k;
        }
    }

    // The two-position switches are buttons, so their state is read from the toggle instead of a
    // frame number.
    for (auto* b : { &p.vcfEnvelopeMode, &p.vcfEnvelopeSource, &p.vcaMode, &p.glideLegato, &p.arpeggiatorVelocity,
                     &p.legato, &p.chorusModel })
    {
        // On first, then off, so that both directions are seen even if a switch starts in one of
        // the two states.
        for (float v : { 1.0f, 0.0f })
        {
            b->parameter->setValueNotifyingHost (v);
            b->updateFromParameter();
            EXPECT_EQ (b->getToggleState(), v > 0.5f) << b->parameter->getName (64);
        }
    }
}

//==============================================================================================
// Labels.

TEST_F (PanelTest, LabelsStandWhereTheirControlsNeedThemAndExistOnceAfterARebuild)
{
    // Checks the labels in three steps: the scale numbers beside the sliders, the presence and
    // number of captions, and the same set again after rebuilds.
    auto& p = panels();
    auto& w = window();

    // Scale sides: "10" on the left and/or on the right of each slider.
    struct Side
    {
        // The two flags say on which sides of this slider a "10" must stand; both false means that
        // it has none of its own.
        KestrixKnob* slider;
        bool left, right;
    };

    for (const auto& s : { Side { &p.highpass, true, true }, Side { &p.arpeggiatorRate, true, true },
                           Side { &p.dcoPwm, false, true }, Side { &p.dcoNoise, false, true },
                           Side { &p.vcfResonance, false, true }, Side { &p.vcfVelocity, false, true },
                           Side { &p.lfoDelay, false, true }, Side { &p.dcoLfo, true, false },
                           Side { &p.vcfLfo, false, false }, Side { &p.vcfKeyboardTracking, false, false } })
    {
        bool onLeft = false, onRight = false;

        for (auto* label : allLabels())
        {
            // Keeps only the "10" labels whose box meets the slider's height. Both positions are
            // parent coordinates, which suits these sliders because they sit directly in the
            // window.
            if (label->getText() != "10" || label->getBottom() < s.slider->getY() || label->getY() > s.slider->getBottom())
                continue;

            // For the Highpass slider at x = 533, 52 wide, a left label must start at 523 or later
            // and end by 553.
            onLeft = onLeft || (label->getRight() <= s.slider->getX() + 20 && label->getX() >= s.slider->getX() - 10);
            // A right label must start between 563 and 585 for the same slider; what falls between
            // the two zones counts for neither side.
            onRight = onRight || (label->getX() >= s.slider->getX() + 30 && label->getX() <= s.slider->getRight());
        }

        EXPECT_EQ (onLeft, s.left) << s.slider->getParameter()->getName (64);
        EXPECT_EQ (onRight, s.right) << s.slider->getParameter()->getName (64);
    }

    // Every control name and caption is there.
    std::multiset<juce::String> texts;

    // A multiset keeps repeated texts, which the exact counts and the comparison after the rebuild
    // rely on.
    for (auto* label : allLabels())
        texts.insert (label->getText());

    // These texts must occur at least once; captions whose exact number matters are counted
    // separately below.
    for (const char* text : { "PWM", "SUB", "OCT", "SUB OSC", "NOISE", "RES", "ENV", "KYBD", "I", "II", "RATE",
                              "DELAY\nTIME", "TRIG MODE", "WAVE", "A", "D", "S", "R", "GLIDE", "ON/OFF", "MODE",
                              "RANGE", "BAR RESET", "VELOCITY", "ORDER", "HOLD", "LFO TRIG", "VOLUME", "PITCH",
                              "MOD", "OCTAVE\nTRANSPOSE", "TUNE", "AGE", "MONO", "LEGATO", "POLYPHONY", "MAX VOICES",
                              "UNISON", "AMOUNT", "FAT", "MODEL", "KEYS", "EXTRA", "FX", "ON", "DRIVE", "TONE",
                              "FEEDBACK", "PREDELAY", "MIX", "GATE", "1 BAR", "-7", "+7", "-12", "+12", "-10", "+10" })
        EXPECT_GT (texts.count (text), 0u) << text;

    EXPECT_EQ (texts.count ("FREQ"), 2u);
    // One for the mix knob of each of the four effect tiles; the two FEEDBACK captions belong in
    // the same way to echo and phaser.
    EXPECT_EQ (texts.count ("MIX"), 4u);
    EXPECT_EQ (texts.count ("FEEDBACK"), 2u);

    // The tile captions are children of their tiles.
    EXPECT_EQ (labelNear ("PREDELAY", p.springPreDelay)->getParentComponent(), &w.routingWindow->spring);
    EXPECT_EQ (labelNear ("DRIVE", p.driveAmount)->getParentComponent(), &w.routingWindow->drive);

    // A rebuild empties the arrays before refilling them, and leaves no orphan behind.
    // (The first rebuild may move padlocks made before their control had a parent into the
    // window; from then on the window's children stay the same.)
    const auto before = allLabels().size();
    // Builds on top of the existing panel without closing the editor, the case in which old labels
    // could be left next to new ones.
    w.buildTopBar();
    w.buildPanels();
    EXPECT_EQ (allLabels().size(), before);
    // Taken only after the first rebuild, so the second one is measured against a settled number
    // of children.
    const int childrenBefore = w.getNumChildComponents();
    w.buildTopBar();
    w.buildPanels();
    EXPECT_EQ (allLabels().size(), before);
    // The arrays alone would not reveal a label that was dropped from them but still hangs in the
    // window; the child count does.
    EXPECT_EQ (w.getNumChildComponents(), childrenBefore);

    std::multiset<juce::String> after;

    for (auto* label : allLabels())
        after.insert (label->getText());

    // Equal size is not enough: one caption lost and another doubled would leave the number
    // unchanged, but not the texts.
    EXPECT_EQ (after, texts);
}

// Checks each page by itself, since captions of different pages may share a place when they are
// not shown together.
TEST_F (PanelTest, NoTwoVisibleLabelsOfAPageOverlap)
{
    for (int page : { 0, 1, 2 })
    {
        showPage (page);
        // Pairs each visible label with its box in window coordinates, so that captions inside the
        // effect tiles can be compared with those of the window.
        std::vector<std::pair<KestrixLabel*, juce::Rectangle<int>>> shown;

        for (auto* label : allLabels())
            if (shownInWindow (*label))
                shown.emplace_back (label, window().getLocalArea (label->getParentComponent(),
                                                                   label->getBoundsInParent()));

        for (size_t i = 0; i < shown.size(); ++i)
        {
            // Starting at i + 1 compares each pair once and keeps a label from being compared with
            // itself.
            for (size_t j = i + 1; j < shown.size(); ++j)
            {
                // Compare the space the texts take, not the labels' generous boxes.
                auto ink = [] (const std::pair<KestrixLabel*, juce::Rectangle<int>>& l) {
                    // Measured with the label's own font, since the captions need not share a
                    // size.
                    const auto font = l.first->getFont();
                    const auto lines = juce::StringArray::fromLines (l.first->getText());
                    float width = 0.0f;

                    // The widest line decides, so "DELAY\nTIME" is as wide as its longer line and
                    // two font heights tall.
                    for (auto& line : lines)
                        width = juce::jmax (width, font.getStringWidthFloat (line));

                    const float height = font.getHeight() * (float) lines.size();
                    // The text's rectangle is placed in the middle of the label's box, so the
                    // estimate holds for text that is centred there.
                    return l.second.toFloat().withSizeKeepingCentre (width, height);
                };
                const auto a = ink (shown[i]), b = ink (shown[j]);
                // Each rectangle loses half a pixel on every side, so texts that touch or overlap
                // by less than one pixel pass: an overlap of 0.8 becomes a gap of 0.2.
                EXPECT_FALSE (a.reduced (0.5f).intersects (b.reduced (0.5f)))
                    << "page " << page << ": \"" << shown[i].first->getText() << "\" and \""
                    << shown[j].first->getText() << "\"";
            }
        }
    }
}

//==============================================================================================
// Screenshots for a person to look at.

TEST_F (PanelTest, RendersEachPageForAVisualCheckWhenAskedTo)
{
    const auto folder = juce::SystemStats::getEnvironmentVariable ("VELK_PANEL_SHOTS", {});

    // Skipping ends the test here and reports it as skipped, so an ordinary run writes no files.
    if (folder.isEmpty())
        GTEST_SKIP() << "VELK_PANEL_SHOTS not set";

    // The variable must hold an absolute path, which is what juce::File expects.
    const juce::File out (folder);
    // Succeeds as well when the folder already exists, so repeated runs can use the same one.
    ASSERT_TRUE (out.createDirectory());
    processor->lockedParameters = juce::StringArray();

    for (int page : { 0, 1, 2 })
    {
        showPage (page);
        window().refreshIndicators (true);

        for (float scale : { 1.0f, 2.0f })
        {
            // Draws the component into an image, which works although the window is not on the
            // desktop. At scale 2 the picture has twice the width and height.
            auto image = window().createComponentSnapshot (window().getLocalBounds(), true, scale);
            // Page number and percentage form the name, so page 1 at scale 2 becomes
            // page-1-200.png and the six pictures do not overwrite one another.
            const auto file = out.getChildFile ("page-" + juce::String (page) + "-" + juce::String ((int) (scale * 100)) + ".png");
            // juce::FileOutputStream appends to an existing file, so a picture from an earlier run
            // has to be removed first.
            file.deleteFile();
            juce::FileOutputStream stream (file);
            // Stops at a file that cannot be opened for writing instead of going on without a
            // picture.
            ASSERT_TRUE (stream.openedOk());
            juce::PNGImageFormat().writeImageToStream (image, stream);
        }
    }
}
} // namespace
