#include "tests/editor/EditorWindowTestSupport.h"

#include "editor/PanelWidgets.h"
#include "editor/AboutWindow.h"
#include "editor/RoutingWindow.h"
#include "processor/MakerFolders.h"

#include <set>

namespace velk::test
{
namespace
{
using PluginWindow = EditorTest;

// The events of one gesture around `values` writes of parameter `index`.
juce::StringArray gestureOf (int index, int values = 1)
{
    juce::StringArray events { "begin " + juce::String (index) };
    for (int i = 0; i < values; ++i)
        events.add ("value " + juce::String (index));
    events.add ("end " + juce::String (index));
    return events;
}
namespace p = velk::param;

// The top bar's controls sit where the layout puts them at width 1200.
TEST_F (PluginWindow, TopBarLayout)
{
    auto& w = window();
    struct Case
    {
        juce::Component* component;
        juce::Rectangle<int> bounds;
    };

    for (auto c : { Case { &w.presetPanel, { 438, 8, 322, 29 } }, Case { &w.previousPresetButton, { 440, 9, 21, 12 } },
                    Case { &w.nextPresetButton, { 440, 23, 21, 12 } }, Case { &w.presetSelector, { 461, 9, 202, 25 } },
                    Case { &w.savePresetButton, { 664, 9, 31, 25 } }, Case { &w.deletePresetButton, { 696, 9, 31, 25 } },
                    Case { &w.randomizerButton, { 728, 9, 31, 25 } }, Case { &w.rightPanel, { 1100, 8, 92, 29 } },
                    Case { &w.notificationsButton, { 1105, 12, 20, 20 } }, Case { &w.optionsButton, { 1135, 12, 20, 20 } },
                    Case { &w.bypassButton, { 1165, 12, 20, 20 } } })
        EXPECT_EQ (c.component->getBounds(), c.bounds) << c.component->getName();

    // The logo button covers the logo and the word mark.
    ASSERT_NE (w.wordMark, nullptr);
    EXPECT_TRUE (w.logoButton.getBounds().contains (w.wordMark->getBoundsInParent()));
    EXPECT_TRUE (w.logoButton.getBounds().contains (w.logo->getBoundsInParent()));
    EXPECT_EQ (w.logoButton.getHeight(), 46);
    EXPECT_EQ (w.texture.getBounds(), juce::Rectangle<int> (0, 45, 1200, 580));
    EXPECT_EQ (w.buttons.getFirst(), &w.bypassButton);
}

// Bypass: toggles the power parameter inside a gesture, asks for All-Notes-Off, can't be locked
// and is always named in the locked list.
TEST_F (PluginWindow, BypassClickWritesThePowerAndStopsTheNotes)
{
    GestureRecorder gestures (*processor);
    auto& bypass = window().bypassButton;
    ASSERT_TRUE (bypass.getToggleState());
    processor->allNotesOffRequested = false;

    bypass.mouseDown (mouseEventOn (bypass, { 5.0f, 5.0f }, juce::ModifierKeys::leftButtonModifier));
    bypass.mouseUp (mouseEventOn (bypass, { 5.0f, 5.0f }, juce::ModifierKeys()));

    EXPECT_LT (parameter (p::Bypass).getValue(), 0.5f);
    EXPECT_TRUE (processor->allNotesOffRequested.load());
    EXPECT_EQ (gestures.events, gestureOf (p::Bypass));
    EXPECT_FALSE (bypass.lockEnabled);
    EXPECT_TRUE (bypass.locked);
}

// Every logo-menu item opens its address through the desktop's browser.
TEST_F (PluginWindow, LogoMenuOpensTheMakersPages)
{
    juce::StringArray texts;

    for (juce::PopupMenu::MenuItemIterator it (window().logoMenu); it.next();)
    {
        auto& item = it.getItem();

        if (item.isSeparator)
            continue;

        texts.add (item.text);
        EXPECT_NE (item.image, nullptr) << item.text;
        ASSERT_TRUE (item.action != nullptr) << item.text;
        item.action();
    }

    EXPECT_EQ (texts, juce::StringArray ({ "www.corvessa.com", "Join our Discord server", "Follow us on Instagram",
                                           "Follow us on Bluesky", "Follow us on Facebook", "Watch us on Youtube" }));
    ASSERT_EQ (services->calls.size(), 6);

    for (auto& call : services->calls)
        EXPECT_TRUE (call.startsWith ("browser https://")) << call;
}

// The OpenGL context goes on the window itself, at construction and from the menu's toggle.
TEST_F (PluginWindow, AcceleratedDrawingAttachesToTheWindowBothWays)
{
    EXPECT_EQ (window().openGLContext.getTargetComponent(), nullptr);

    window().settings.loadMakerSettings();
    window().settings.setMakerInt ("CV-AccelerateGUI", 1);
    window().settings.saveMakerSettings();
    reopenEditor();
    EXPECT_EQ (window().openGLContext.getTargetComponent(), &window());

    window().setAcceleratedDrawing (false);
    EXPECT_EQ (window().openGLContext.getTargetComponent(), nullptr);
    window().setAcceleratedDrawing (true);
    EXPECT_EQ (window().openGLContext.getTargetComponent(), &window());
}

// Drag, button and box each write their parameter inside one gesture; a box without a selection
// writes nothing.
TEST_F (PluginWindow, ControlsWriteInsideGestures)
{
    auto& w = window();
    auto& panels = w.panels;
    GestureRecorder gestures (*processor);

    w.sliderDragStarted (&panels.vcfFrequency);
    panels.vcfFrequency.setValue (0.25, juce::sendNotificationSync);
    panels.vcfFrequency.setValue (0.75, juce::sendNotificationSync);
    w.sliderDragEnded (&panels.vcfFrequency);
    EXPECT_EQ (gestures.events, gestureOf (p::VcfFrequency, 2));
    EXPECT_FLOAT_EQ (parameter (p::VcfFrequency).getValue(), 0.75f);

    gestures.events.clear();
    panels.dcoSaw.setToggleState (! panels.dcoSaw.getToggleState(), juce::sendNotificationSync);
    EXPECT_EQ (gestures.events, gestureOf (p::DcoSaw));

    gestures.events.clear();
    panels.voices.setSelectedId (5, juce::sendNotificationSync);
    EXPECT_EQ (gestures.events, gestureOf (p::Voices));
    EXPECT_EQ (processor->choiceParameter (p::Voices)->getIndex(), 4);

    gestures.events.clear();
    panels.voices.setSelectedId (0, juce::dontSendNotification);
    w.comboBoxChanged (&panels.voices);
    EXPECT_TRUE (gestures.events.isEmpty());

    // A momentary LFO Trigger writes its parameter itself; the window's listener stays out.
    processor->lfoTriggerMomentary = true;
    panels.lfoTrigger.setToggleState (true, juce::dontSendNotification);
    w.buttonClicked (&panels.lfoTrigger);
    EXPECT_TRUE (gestures.events.isEmpty());
    processor->lfoTriggerMomentary = false;
    w.buttonClicked (&panels.lfoTrigger);
    EXPECT_EQ (gestures.events, gestureOf (p::LfoTrigger));
    gestures.events.clear();

    // The wheels drive the engine, not a parameter; releasing the pitch wheel centres the bend
    // and the refresh brings the wheel back to the middle.
    panels.pitchWheel.setValue (1.0, juce::sendNotificationSync);
    EXPECT_FLOAT_EQ (processor->engine.pitchBend.load(), 1.0f);
    w.sliderDragEnded (&panels.pitchWheel);
    EXPECT_FLOAT_EQ (processor->engine.pitchBend.load(), 0.0f);
    w.refreshControls();
    EXPECT_DOUBLE_EQ (panels.pitchWheel.getValue(), 0.5);
    panels.modWheel.setValue (0.4, juce::sendNotificationSync);
    EXPECT_FLOAT_EQ (processor->engine.modWheel.load(), 0.4f);
    EXPECT_TRUE (gestures.events.isEmpty());
}

// The refresh brings controls, wheels and indicators in line with whatever changed the values.
TEST_F (PluginWindow, RefreshFollowsParameterChanges)
{
    auto& w = window();
    parameter (p::VcfFrequency).setValueNotifyingHost (1.0f);
    processor->engine.pitchBend = -1.0f;
    parameter (p::Age).setValueNotifyingHost (1.0f);
    w.refreshControls();

    EXPECT_DOUBLE_EQ (w.panels.vcfFrequency.getValue(), 1.0);
    EXPECT_DOUBLE_EQ (w.panels.pitchWheel.getValue(), 0.0);
    EXPECT_NEAR (w.texture.density, 0.11f, 1e-6f);

    // The "10" of VCF Frequency's scale is lit, "0" and "5" are not.
    const VelkPluginWindow::ScaleIndicator* scale = nullptr;

    for (auto& each : w.scaleIndicators)
        if (each.parameterIndex == p::VcfFrequency)
            scale = &each;

    ASSERT_NE (scale, nullptr);
    ASSERT_EQ (scale->labels.size(), 3u);
    EXPECT_EQ (scale->labels[2]->findColour (juce::Label::textColourId), juce::Colour (VelkPluginWindow::litColour));
    EXPECT_EQ (scale->labels[0]->findColour (juce::Label::textColourId), juce::Colour (VelkPluginWindow::unlitColour));
    EXPECT_EQ (scale->labels[1]->findColour (juce::Label::textColourId), juce::Colour (VelkPluginWindow::unlitColour));
}

// Synced, the LFO and arpeggiator rates step through every one of the 24 divisions and the
// echo's rate through its 21; unsynced they are continuous again at the next tick.
TEST_F (PluginWindow, SyncedRatesReachEveryDivision)
{
    auto& w = window();
    parameter (p::LfoSync).setValueNotifyingHost (1.0f);
    parameter (p::ArpeggiatorSync).setValueNotifyingHost (1.0f);
    parameter (p::EchoSync).setValueNotifyingHost (1.0f);
    processor->shownPage = 2;
    w.refreshControls();

    struct Case
    {
        kestrix::KestrixKnob* knob;
        int row;
        int positions;
    };

    processor->prepareToPlay (44100.0, 64);
    juce::AudioBuffer<float> buffer (2, 64);
    juce::MidiBuffer midi;

    for (auto c : { Case { &w.panels.lfoRate, EngineParameter::LFOSTEP, 24 }, Case { &w.panels.arpeggiatorRate, EngineParameter::ARPSTEP, 24 } })
    {
        std::set<int> reached;

        for (int i = 0; i <= 200; ++i)
        {
            c.knob->setValue (i / 200.0, juce::sendNotificationSync);
            processor->processBlock (buffer, midi);
            reached.insert (processor->engine.getStep (c.row));
        }

        EXPECT_EQ ((int) reached.size(), c.positions) << c.row;
        EXPECT_EQ (*reached.begin(), 0);
        EXPECT_EQ (*reached.rbegin(), c.positions - 1);
    }

    std::set<int> echoNotes;

    for (int i = 0; i <= 200; ++i)
    {
        w.panels.echoRate.setValue (i / 200.0, juce::sendNotificationSync);
        processor->echo.setTiming (parameter (p::EchoRate).getValue(), true);
        echoNotes.insert (processor->echo.getNoteIndex());
    }

    EXPECT_EQ (echoNotes.size(), 21u);

    parameter (p::LfoSync).setValueNotifyingHost (0.0f);
    w.refreshControls();
    w.panels.lfoRate.setValue (0.123456, juce::sendNotificationSync);
    EXPECT_NEAR (parameter (p::LfoRate).getValue(), 0.123456f, 1e-6f);
}

// "Lock All" locks every lockable control; "Unlock All" leaves only Bypass in the list.
TEST_F (PluginWindow, LockAllAndUnlockAll)
{
    auto& w = window();
    w.actionListenerCallback ("LockParameterAll");

    for (auto* knob : w.knobs)
        EXPECT_TRUE (knob->locked || ! knob->lockEnabled) << knob->getName();

    EXPECT_TRUE (processor->lockedParameters.get().contains ("VCF Frequency"));
    EXPECT_TRUE (processor->lockedParameters.get().contains ("Voices"));
    EXPECT_TRUE (processor->lockedParameters.get().contains ("Bypass"));
    EXPECT_EQ (processor->lockedParametersText, processor->lockedParameters.get().joinIntoString ("|"));

    w.actionListenerCallback ("unLockParameterAll");
    EXPECT_EQ (processor->lockedParameters, juce::StringArray ({ "Bypass" }));
    EXPECT_EQ (processor->lockedParametersText, "Bypass");

    // Other texts change nothing.
    w.actionListenerCallback ("lockParameterAll");
    EXPECT_EQ (processor->lockedParameters, juce::StringArray ({ "Bypass" }));
}

// Locks stored in the processor come back on the controls one second after the build.
TEST_F (PluginWindow, StoredLocksComeBackAfterTheBuild)
{
    processor->lockedParameters = juce::StringArray ({ "VCF Resonance", "DCO Saw", "LFO Wave", "Bypass" });
    reopenEditor();
    auto& panels = window().panels;
    ASSERT_TRUE (pumpMessagesUntil ([&] { return ! window().isTimerRunning (VelkPluginWindow::lockRestoreTimerId); }, 2500));

    EXPECT_TRUE (panels.vcfResonance.locked);
    EXPECT_TRUE (panels.dcoSaw.locked);
    EXPECT_TRUE (panels.dcoSaw.lockIcon.isVisible());
    EXPECT_TRUE (panels.lfoWave.locked);
    EXPECT_FALSE (panels.vcfFrequency.locked);
}

// Learning, cancelling and removing go through the map; a reopened editor shows the map's ties
// even after the map's change flag was cleared.
TEST_F (PluginWindow, MidiLearnMessagesChangeTheMap)
{
    auto& w = window();
    auto& map = processor->midiLearn;
    auto& cutoff = w.panels.vcfFrequency;

    cutoff.learnState = kestrix::learnLearning;
    w.actionListenerCallback ("midiLearning");
    EXPECT_EQ (map.learningParameter.load(), (int) p::VcfFrequency);

    w.actionListenerCallback ("midiLearnCancel");
    EXPECT_EQ (map.learningParameter.load(), MidiLearnMap::none);
    w.actionListenerCallback ("midiLearnCancel");
    EXPECT_EQ (map.learningParameter.load(), MidiLearnMap::none);

    map.learningParameter = p::VcfFrequency;
    map.handleController (74, 64);
    ASSERT_EQ (map.getControllerOf (p::VcfFrequency), 74);
    map.mapChanged = false;

    reopenEditor();
    auto& reopened = window().panels.vcfFrequency;
    EXPECT_EQ (reopened.learnedCc, 74);
    EXPECT_EQ (reopened.learnState, kestrix::learnLearned);

    reopened.removeRequested = true;
    window().actionListenerCallback ("removeMidiLearned");
    EXPECT_EQ (map.getControllerOf (p::VcfFrequency), MidiLearnMap::none);
    EXPECT_EQ (reopened.learnedCc, -1);
    EXPECT_FALSE (reopened.removeRequested);
}

// The master switch: off stores and clears, on restores; on with nothing stored turns all on.
TEST_F (PluginWindow, EffectsMasterSwitch)
{
    auto& w = window();
    auto& master = w.panels.fxMasterSwitch;
    const std::array<int, 4> enables { p::DriveEnable, p::PhaserEnable, p::EchoEnable, p::SpringEnable };
    auto state = [&] {
        juce::String s;
        for (int index : enables)
            s << (parameter (index).getValue() >= 0.5f ? "1" : "0");
        return s;
    };
    auto setState = [&] (const char* bits) {
        for (size_t i = 0; i < 4; ++i)
            parameter (enables[i]).setValueNotifyingHost (bits[i] == '1' ? 1.0f : 0.0f);
    };

    setState ("1010");
    master.setToggleState (false, juce::dontSendNotification);
    w.toggleAllEffects();
    EXPECT_EQ (state(), "0000");
    EXPECT_EQ (processor->savedEffectEnables, (std::array<bool, 4> { true, false, true, false }));

    master.setToggleState (true, juce::dontSendNotification);
    w.toggleAllEffects();
    EXPECT_EQ (state(), "1010");

    processor->savedEffectEnables = {};
    setState ("0000");
    w.toggleAllEffects();
    EXPECT_EQ (state(), "1111");
    EXPECT_EQ (processor->savedEffectEnables, (std::array<bool, 4> { true, true, true, true }));

    // One effect switched on by hand while off: the switch shows on at the next tick.
    setState ("0000");
    processor->shownPage = 2;
    w.refreshControls();
    EXPECT_FALSE (master.getToggleState());
    parameter (p::PhaserEnable).setValueNotifyingHost (1.0f);
    w.refreshControls();
    EXPECT_TRUE (master.getToggleState());
}
} // namespace
} // namespace velk::test

namespace velk::test
{
namespace
{
// A brightness change rebuilds the interface from the re-rendered pictures behind the loading
// veil: the veil goes away, the background shows the new picture, nothing is built twice.
TEST_F (PluginWindow, ReloadRebuildsFromTheNewPictures)
{
    auto& w = window();
    const int children = w.getNumChildComponents();
    const auto labels = w.nameLabels.size();
    const auto oldPixel = w.background.getImage().getPixelAt (600, 300);

    processor->brightness = 0.3f;
    w.reloadInterface();
    EXPECT_TRUE (w.loadingOverlay->isVisible());
    ASSERT_TRUE (pumpMessagesUntil ([&] { return ! w.loadingOverlay->isVisible(); }, 10000));

    EXPECT_EQ (w.getNumChildComponents(), children);
    EXPECT_EQ (w.nameLabels.size(), labels);
    EXPECT_GT (w.background.getImage().getPixelAt (600, 300).getBrightness(), oldPixel.getBrightness());
    EXPECT_FALSE (w.loadingOverlay->isTimerRunning());

    // The grain and the overlays stay above the rebuilt panels.
    const int textureAt = w.getIndexOfChildComponent (&w.texture);
    EXPECT_GT (textureAt, w.getIndexOfChildComponent (w.nameLabels.getLast()));
    EXPECT_GT (w.getIndexOfChildComponent (w.aboutWindow.get()), textureAt);
    EXPECT_GT (w.getIndexOfChildComponent (w.loadingOverlay.get()), textureAt);

    processor->brightness = 0.0f;
    processor->sharedData->setBrightnessContrast (0.0f, 0.0f, {});
}
} // namespace
} // namespace velk::test

namespace velk::test
{
namespace
{
// Each tile is dimmed exactly while its effect is off.
TEST_F (PluginWindow, TilesDimWhileTheirEffectIsOff)
{
    auto& w = window();
    auto& rw = *w.routingWindow;
    struct Case
    {
        Module* tile;
        int enable;
    };

    for (auto c : { Case { &rw.echo, p::EchoEnable }, Case { &rw.drive, p::DriveEnable },
                    Case { &rw.phaser, p::PhaserEnable }, Case { &rw.spring, p::SpringEnable } })
    {
        for (float value : { 0.0f, 1.0f })
        {
            parameter (c.enable).setValueNotifyingHost (value);
            w.refreshControls();
            EXPECT_EQ (c.tile->disabledLayer.isVisible(), value < 0.5f) << c.tile->name;
        }
    }
}
} // namespace
} // namespace velk::test
