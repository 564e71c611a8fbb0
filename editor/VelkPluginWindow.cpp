/*
 * Builds the plug-in's panel and keeps it in step with the processor. A refresh timer pulls
 * parameter values into the controls and their lit captions, while clicks and drags go the other
 * way through the listener callbacks, which write to the parameters or straight to the engine.
 * Both directions rely on the shared lists of knobs, buttons and boxes; buildTopBar() empties
 * them, so it has to run before buildPanels(). Caches of the last shown values limit repainting,
 * and clearBuild() resets them for a rebuild. Dialog and menu answers arrive later and check that
 * the window still exists.
 */
#include "editor/VelkPluginWindow.h"

#include "editor/EncipheredTexts.h"
#include "editor/PanelWidgets.h"
#include "editor/AboutWindow.h"
#include "editor/NotificationWindow.h"
#include "editor/RoutingWindow.h"
#include "editor/VelkEditor.h"
#include "processor/PresetFiles.h"
#include "processor/VelkProcessor.h"
#include "widgets/EmbeddedPictures.h"

#include <cmath>

using kestrix::KestrixBox;
using kestrix::KestrixButton;
using kestrix::KestrixKnob;

namespace
{
constexpr int loadingDotsMs = 350;
constexpr int bubbleCloseMs = 100;
constexpr int logoMenuItemHeight = 24;
constexpr juce::uint32 topBarDrawingColour = 0xffd2d2d2;
constexpr juce::uint32 menuIconColour = 0xff202020;

// The parameter's position in the processor's list, or -1 when it is none of its parameters.
int indexOf (const VelkProcessor& processor, const juce::AudioProcessorParameter* parameter)
{
    if (parameter == nullptr)
        return -1;

    // The index alone proves nothing, since a parameter of another owner can carry the same
    // number. Comparing the pointer with the processor's own entry at that index settles it.
    const int index = parameter->getParameterIndex();
    return index >= 0 && index < velk::parameterCount && processor.parameter (index) == parameter ? index : -1;
}

// Reads a switch from its normalised value: 0.5 and above is on, and a null parameter counts as
// off.
bool isOn (const juce::RangedAudioParameter* parameter)
{
    return parameter != nullptr && parameter->getValue() >= 0.5f;
}

// Brackets a single write in a begin and end gesture, so the host sees one complete edit. Clicks
// and menu choices use it; a knob drag opens and closes its gesture in sliderDragStarted() and
// sliderDragEnded() instead.
void writeWithGesture (juce::RangedAudioParameter& parameter, float value)
{
    parameter.beginChangeGesture();
    parameter.setValueNotifyingHost (value);
    parameter.endChangeGesture();
}

// Blends from the unlit to the lit colour. The clamp matters because updateIndicator() passes
// negative amounts for captions far from the current value, and those have to come out fully
// unlit.
juce::Colour indicatorColour (float amount)
{
    return juce::Colour (VelkPluginWindow::unlitColour)
        .interpolatedWith (juce::Colour (VelkPluginWindow::litColour), juce::jlimit (0.0f, 1.0f, amount));
}

void light (KestrixLabel* label, bool lit)
{
    if (label != nullptr)
        label->setColour (juce::Label::textColourId,
                          juce::Colour (lit ? VelkPluginWindow::litColour : VelkPluginWindow::unlitColour));
}

// One link of the logo menu. The order of the table below is the order of the items in the menu.
struct LogoLink
{
    const char* text;
    kestrix::VectorPicture icon;
    const char* address;
};

const std::array<LogoLink, 5> serviceLinks { {
    { "Join our Discord server", kestrix::VectorPicture::chatIcon, "https://discord.gg/corvessa" },
    { "Follow us on Instagram", kestrix::VectorPicture::cameraIcon, "https://www.instagram.com/corvessa.audio" },
    { "Follow us on Bluesky", kestrix::VectorPicture::skyIcon, "https://bsky.app/profile/corvessa.audio" },
    { "Follow us on Facebook", kestrix::VectorPicture::communityIcon, "https://www.facebook.com/corvessa.audio" },
    { "Watch us on Youtube", kestrix::VectorPicture::videoIcon, "https://www.youtube.com/@corvessa" },
} };
constexpr const char* makerHomeText = "www.corvessa.com";
constexpr const char* makerHomeAddress = "https://www.corvessa.com";
} // namespace

//==============================================================================================
VelkPluginWindow::VelkPluginWindow (VelkProcessor& processorToUse, VelkEditor& editorToUse)
    : processor (&processorToUse),
      editor (&editorToUse),
      random (juce::Random().nextInt64()),
      loadingOverlay (std::make_unique<kestrix::LoadingOverlay>()),
      texture (0.03f),
      panelStorage (std::make_unique<PanelWidgets>()),
      panels (*panelStorage),
      platform (velk::PlatformServices::createSystemServices())
{
    // Both overlays are cached as images, so repainting what lies beneath doesn't redraw them. A
    // change in their own look needs an explicit repaint(), as refreshControls() does for the
    // grain.
    for (juce::Component* overlay : { (juce::Component*) loadingOverlay.get(), (juce::Component*) &texture })
        overlay->setBufferedToImage (true);

    // The grain lies over the controls below the top bar and would otherwise take their mouse
    // clicks.
    texture.setInterceptsMouseClicks (false, false);

    setLookAndFeel (processor->lookAndFeel.get());

    // Renderer and multisampling have to be set before the context is attached, which the stored
    // setting a few lines down may do at once.
    openGLContext.setRenderer (this);
    openGLContext.setMultisamplingEnabled (true);
    settings.loadMakerSettings();

    if (settings.getMakerBool ("CV-AccelerateGUI", false))
        setAcceleratedDrawing (true);

    // The size comes before the build, because buildTopBar() works out positions from getWidth()
    // and getLocalBounds().
    setSize (windowWidth, windowHeight);
    setOpaque (true);

    // These windows have to exist before buildTopBar(), which sets the badge's amount and anchors
    // the notification window.
    routingWindow = std::make_unique<RoutingWindow> (*processor);
    aboutWindow = std::make_unique<AboutWindow>();
    notificationWindow = std::make_unique<kestrix::NotificationWindow>();
    notificationBadge = std::make_unique<kestrix::KestrixTopNotificationAmount>();
    {
        // The link opener is held by the notification window and runs later, so it goes through a
        // safe pointer. It looks up platform at that moment and therefore uses a service set after
        // construction.
        juce::Component::SafePointer<VelkPluginWindow> safeThis (this);
        notificationWindow->setLinkOpener ([safeThis] (const juce::URL& address) {
            if (safeThis != nullptr)
                safeThis->platform->openInBrowser (address);
        });
    }

    loadTopBarImages();
    buildTopBar();
    buildPanels();

    // Added after the controls, so the grain is drawn on top of them. The overlays added further
    // down go above the grain in turn.
    addAndMakeVisible (texture);
    texture.setBounds (0, topBarHeight, windowWidth, windowHeight - topBarHeight);

    buildSettingsMenu();
    logoMenu.setLookAndFeel (processor->lookAndFeel.get());
    settingsMenu.setLookAndFeel (processor->lookAndFeel.get());

    // Started once the windows and panels are built, because each tick of refreshControls()
    // dereferences them without a null check.
    startTimer (refreshTimerId, processor->uiRefreshInterval);

    for (juce::Component* overlay : { (juce::Component*) aboutWindow.get(), (juce::Component*) notificationWindow.get(),
                                      (juce::Component*) loadingOverlay.get() })
    {
        // Added without being made visible: these overlays cover the whole window and stay hidden
        // until they are called for.
        addChildComponent (*overlay);
        overlay->setBounds (getLocalBounds());
    }

    // A reopened editor shows what the map holds now, whether or not the map has changed since.
    refreshMidiLearnDisplay (true);
}

VelkPluginWindow::~VelkPluginWindow()
{
    // The look-and-feel belongs to the processor, so the window and both menus let go of it before
    // they are destroyed.
    setLookAndFeel (nullptr);
    logoMenu.setLookAndFeel (nullptr);
    settingsMenu.setLookAndFeel (nullptr);
    // Detaching ends the OpenGL rendering of this window before its child components are taken
    // apart. The timers stop next, so no refresh can reach a half-destroyed panel.
    openGLContext.detach();
    stopTimer (refreshTimerId);
    stopTimer (lockRestoreTimerId);

    // Labels first, then decorations, widgets and overlays.
    clearBuild();
    // The reference panels points into this storage, so nothing may use it from here on. The lists
    // holding raw pointers to controls have just been emptied.
    panelStorage.reset();
    routingWindow.reset();
    notificationWindow.reset();
    aboutWindow.reset();
    loadingOverlay.reset();
}

void VelkPluginWindow::paint (juce::Graphics& g)
{
    // The window is declared opaque, so its whole area has to be painted; a gap would show
    // leftover pixels.
    g.fillAll (juce::Colour (fillColour));
}

// Replaces the system dialogs and browser calls with another implementation and takes ownership of
// it. Null is ignored, which keeps the existing services in place, so the callers of platform need
// no null check.
void VelkPluginWindow::setPlatformServices (std::unique_ptr<velk::PlatformServices> services)
{
    if (services != nullptr)
        platform = std::move (services);
}

void VelkPluginWindow::setAcceleratedDrawing (bool on)
{
    // Always this window: the constructor and the settings menu attach the same component.
    if (on)
    {
        // Skips the attach when the context already draws this window, so switching on twice
        // doesn't set up the context again.
        if (openGLContext.getTargetComponent() != this)
            openGLContext.attachTo (*this);
    }
    else
    {
        openGLContext.detach();
    }
}

//==============================================================================================
// Top bar

void VelkPluginWindow::loadTopBarImages()
{
    using kestrix::TopBarButton;
    // The positions here are the picture numbers used in buildTopBar(): 0 to 6 go to placeAction()
    // and 7 to the bypass button. Reordering this array means changing those numbers too.
    constexpr std::array<TopBarButton, 8> order { TopBarButton::previousPreset, TopBarButton::nextPreset,
                                                  TopBarButton::savePreset, TopBarButton::deletePreset,
                                                  TopBarButton::randomizer, TopBarButton::notifications,
                                                  TopBarButton::options, TopBarButton::bypass };

    for (size_t i = 0; i < order.size(); ++i)
    {
        topBarNormal[i] = kestrix::EmbeddedPictures::getTopBarImage (order[i], false);
        topBarDown[i] = kestrix::EmbeddedPictures::getTopBarImage (order[i], true);
    }
}

// Empties what one build has registered, so that the next can start afresh. It also runs in the
// destructor, before the panel widgets go.
void VelkPluginWindow::clearBuild()
{
    knobs.clear();
    buttons.clear();
    boxes.clear();
    pageGroupA.clear();
    pageGroupB.clear();
    pageGroupFx.clear();

    // The indicators and captions hold plain pointers to labels. They are dropped before the label
    // arrays below are cleared, so no pointer outlives its label.
    scaleIndicators.clear();
    switchIndicators.clear();
    iconIndicators.clear();
    lfoTrigCaption = nullptr;
    tabCaptionLabels = {};
    fxOnCaption = nullptr;
    // Values that no real state can have: switches are cached as 0 or 1, pages as 0 to 2, and Age
    // lies in 0 to 1. The next refresh therefore finds a difference and redraws even without the
    // force flag.
    lastLfoTrigger = lastPage = lastFxMaster = -1;
    lastEchoSync = lastLfoSync = lastArpSync = -1;
    lastAge = -1.0f;

    for (auto* array : { &nameLabels, &leftScaleLabels, &rightScaleLabels, &smallCaptions, &boldCaptions,
                         &tabCaptions, &fxCaptions, &echoTileCaptions, &driveTileCaptions,
                         &phaserTileCaptions, &springTileCaptions })
        array->clear();

    sliderTicks.clear();
    knobTicks.clear();
    buildDecorations.clear();
}

// Runs at construction and again after each picture reload. The buttons and panels are members and
// get configured anew, while the two drawings are created afresh.
void VelkPluginWindow::buildTopBar()
{
    clearBuild();

    addAndMakeVisible (background);
    // Fetched from the shared store on every build, which is how a rebuild after a brightness or
    // contrast change picks up the new picture.
    background.setImage (processor->sharedData->getImage (SharedData::background));
    background.setBounds (getLocalBounds());
    background.setInterceptsMouseClicks (false, false);
    background.toBack();

    logo = kestrix::EmbeddedPictures::createDrawable (kestrix::VectorPicture::productLogo,
                                                      juce::Colour (topBarDrawingColour));
    wordMark = kestrix::EmbeddedPictures::createDrawable (kestrix::VectorPicture::wordMark,
                                                          juce::Colour (topBarDrawingColour));
    int wordMarkWidth = 0;

    if (logo != nullptr)
    {
        addAndMakeVisible (*logo);
        logo->setInterceptsMouseClicks (false, false);
        logo->setTransformToFit ({ 7.0f, 5.0f, 35.0f, 35.0f }, juce::RectanglePlacement::centred);
    }

    if (wordMark != nullptr)
    {
        // Its own extent in drawing units, before the fitting transform.
        wordMarkWidth = (int) wordMark->getDrawableBounds().getWidth();
        addAndMakeVisible (*wordMark);
        wordMark->setInterceptsMouseClicks (false, false);
        wordMark->setTransformToFit ({ 44.0f, 16.0f, 80.0f, 15.0f },
                                     juce::RectanglePlacement::xLeft | juce::RectanglePlacement::yMid);
    }

    addAndMakeVisible (logoButton);
    // Covers the logo and the word mark with one click area. The drawings refuse clicks
    // themselves, and without a word mark the width falls back to 35.
    logoButton.setBounds (0, 0, wordMarkWidth + 35, 46);
    logoButton.setMouseCursor (juce::MouseCursor::PointingHandCursor);
    logoButton.setName ("Logo");
    // A rebuild registers the same listener again; JUCE's listener lists keep one entry per
    // listener, so a click still arrives once.
    logoButton.addListener (this);

    // With the window 1200 wide this gives (1200 - 322) / 2 - 1 = 438, and the arrows further down
    // start two pixels to the right, at 440.
    const int presetPanelX = (getWidth() - 322) / 2 - 1;
    addAndMakeVisible (presetPanel);
    presetPanel.setBounds (presetPanelX, 8, 322, 29);

    for (auto* panel : { &presetPanel, &rightPanel })
    {
        panel->fillColour = juce::Colour (0xff232323);
        panel->edgeColour = juce::Colour (0xff0a0a0b);
        panel->lowerEdgeColour = juce::Colour (0xff333535).withAlpha (0.7f);
        panel->repaint();
    }

    // Buttons go into the window before their set-up, so every build puts their padlock in the
    // same place.
    auto placeAction = [this] (KestrixButton& button, size_t picture, int x, int y, const char* name) {
        addAndMakeVisible (button);
        button.setupAction (topBarNormal[picture], topBarDown[picture], x, y, this);
        button.setImageScale (2);
        button.setName (name);
    };

    const int arrowX = (getWidth() - 322) / 2 + 1;
    placeAction (previousPresetButton, 0, arrowX, 9, "Prev Preset");
    placeAction (nextPresetButton, 1, arrowX, 23, "Next Preset");

    addAndMakeVisible (presetSelector);
    // The row is chained from left to right: the selector starts where the next-preset arrow ends,
    // and the three buttons after it are placed from the selector's right edge. Each has to be set
    // up before its neighbour.
    presetSelector.setBounds (nextPresetButton.getRight(), 9, 202, 25);
    presetSelector.addChangeListener (this);
    presetSelector.setName ("Preset Box");
    presetSelector.setMenuLookAndFeel (processor->lookAndFeel.get());
    // The path is kept in the processor, so a newly opened or rebuilt window takes up the preset
    // that was current before.
    presetSelector.selectPath (processor->presetPath, false, true);

    placeAction (savePresetButton, 2, presetSelector.getRight() + 1, 9, "Save Preset");
    placeAction (deletePresetButton, 3, presetSelector.getRight() + 33, 9, "Delete Preset");
    placeAction (randomizerButton, 4, presetSelector.getRight() + 65, 9, "Randomizer");

    addAndMakeVisible (rightPanel);
    rightPanel.setBounds (1100, 8, 92, 29);

    placeAction (notificationsButton, 5, 1105, 12, "Notifications");

    addAndMakeVisible (*notificationBadge);
    notificationBadge->setBounds (notificationsButton.getX() + 12, notificationsButton.getY() - 3, 10, 20);
    // The processor may have no notifications object; the badge then gets an amount of 0.
    notificationBadge->setAmount (processor->notifications != nullptr ? processor->notifications->getUnseen() : 0);
    notificationWindow->setAnchor (notificationsButton.getX() + 19, notificationsButton.getY() + 3);
    notificationWindow->resized();
    placeAction (optionsButton, 6, 1135, 12, "Options");

    auto* bypass = processor->parameter (velk::param::Bypass);
    addAndMakeVisible (bypassButton);
    bypassButton.setup (bypass, topBarNormal[7], topBarDown[7], 1165, 12);
    bypassButton.setImageScale (2);
    bypassButton.setName ("Bypass");
    bypassButton.addListener (this);
    // Being in this list lets the bypass follow its parameter in refreshControls() and take part
    // in MIDI learn like the panel's buttons. It has to be added after clearBuild(), which empties
    // the list.
    buttons.add (&bypassButton);
    // Never lockable, always counted as locked: presets and the randomizer leave the power alone.
    bypassButton.lockEnabled = false;
    bypassButton.lockIcon.setVisible (false);
    bypassButton.locked = true;

    buildLogoMenu();
}

void VelkPluginWindow::buildLogoMenu()
{
    // Every top-bar build ends up here, so the old items are cleared first or the links would
    // appear twice.
    logoMenu.clear();

    auto addLink = [this] (const juce::String& text, kestrix::VectorPicture icon, const juce::String& address) {
        juce::PopupMenu::Item item (text);
        item.image = kestrix::EmbeddedPictures::createDrawable (icon, juce::Colour (menuIconColour));
        // The action belongs to a menu item and runs when the item is chosen, possibly after the
        // window has closed. The address is copied into it, since the references passed to addLink
        // end with the call.
        juce::Component::SafePointer<VelkPluginWindow> safeThis (this);
        item.action = [safeThis, address] {
            if (safeThis != nullptr)
                safeThis->platform->openInBrowser (juce::URL (address));
        };
        logoMenu.addItem (std::move (item));
    };

    addLink (makerHomeText, kestrix::VectorPicture::productLogo, makerHomeAddress);
    logoMenu.addSeparator();

    for (const auto& link : serviceLinks)
        addLink (link.text, link.icon, link.address);
}

void VelkPluginWindow::showLogoMenu()
{
    // Returns at once. The chosen item's own action opens the link later, so no result is handled
    // here.
    logoMenu.showMenuAsync (juce::PopupMenu::Options()
                                .withTargetComponent (&logoButton)
                                .withStandardItemHeight (logoMenuItemHeight));
}

//==============================================================================================
// Refresh

void VelkPluginWindow::timerCallback (int timerId)
{
    // The refresh timer repeats for as long as the window lives, whereas the lock timer does its
    // work once and is stopped by restoreLocks().
    if (timerId == refreshTimerId)
        refreshControls();
    else if (timerId == lockRestoreTimerId)
        restoreLocks();
}

// The pull side of the panel: one pass per timer tick copies the processor's state into the
// controls. Changes from the host, from MIDI or from a loaded preset reach the screen this way,
// without a listener on each parameter.
void VelkPluginWindow::refreshControls()
{
    for (auto* knob : knobs)
        knob->updateFromParameter();

    for (auto* button : buttons)
        button->updateFromParameter();

    for (auto* box : boxes)
        box->updateFromParameter();

    processor->keyboard.showBlockNotes();

    refreshIndicators (false);

    auto showWheel = [] (KestrixKnob& wheel, float value) {
        // Sent without notification, because a notification would run sliderValueChanged() and
        // write the value straight back to the engine. The text is left alone during a drag.
        wheel.setValue (value, juce::dontSendNotification);

        if (! wheel.dragging)
            wheel.updateValueText();
    };

    const int page = processor->shownPage;

    // Pitch bend runs from -1 to 1 in the engine and from 0 to 1 on the wheel, so a bend of 0
    // shows as 0.5. sliderValueChanged() holds the inverse. The modulation wheel below needs no
    // conversion.
    if (page == 0 || page == 1)
        showWheel (panels.pitchWheel, (processor->engine.pitchBend + 1.0f) * 0.5f);

    if (page == 1)
        showWheel (panels.modWheel, processor->engine.modWheel);

    if (page == 2)
    {
        // The master switch has no stored state of its own here: it shows on as soon as one of the
        // four effects is on. Setting it with a notification would count as a click and run
        // toggleAllEffects().
        bool anyOn = false;

        for (int index : { velk::param::DriveEnable, velk::param::PhaserEnable, velk::param::EchoEnable,
                           velk::param::SpringEnable })
            anyOn = anyOn || isOn (processor->parameter (index));

        panels.fxMasterSwitch.setToggleState (anyOn, juce::dontSendNotification);
    }

    updateSyncedStepping (false);

    routingWindow->syncFromProcessor();
    routingWindow->updateDisabledLayers();

    // The layer that marks a tile as disabled shows while its effect is off. A tile without an
    // enable parameter keeps its layer as it is.
    for (auto* tile : { &routingWindow->echo, &routingWindow->drive, &routingWindow->phaser, &routingWindow->spring })
        if (tile->enableParameter != nullptr)
            tile->disabledLayer.setVisible (tile->enableParameter->getValue() < 0.5f);

    const float age = processor->parameter (velk::param::Age)->getValue();

    // The grain is an image cache, so it is redrawn only when Age has moved. Age 0 gives a density
    // of 0.005, 0.4 gives 0.047 and 1 gives 0.11.
    if (age != lastAge)
    {
        lastAge = age;
        texture.setDensity (juce::jlimit (0.0f, 1.0f, age * 0.105f + 0.005f));
        texture.repaint();
    }

    refreshMidiLearnDisplay (false);

    // Tied to the window's visibility rather than to the click, so the button also goes dark when
    // the notification window closes by itself.
    notificationsButton.setToggleState (notificationWindow->isVisible(), juce::dontSendNotification);
}

// Gives the rate knobs the step size that fits their sync switches. A forced call sets the steps
// even when the switches haven't changed, which a freshly built knob needs.
void VelkPluginWindow::updateSyncedStepping (bool force)
{
    // Continuous when off: one step per parameter step (none for a continuous parameter).
    auto applyStepping = [] (KestrixKnob& knob, bool synced, int divisions) {
        // N divisions leave N - 1 gaps between 0 and 1, so 24 positions are 1/23 apart. Taking
        // 1/24 would place the last division short of 1.
        if (auto* parameter = knob.getParameter())
            knob.setValueRange (0.0, 1.0, synced ? 1.0 / (divisions - 1) : 1.0 / parameter->getNumSteps());
    };

    // The cache keeps the range from being set again on each tick. It has a second reader:
    // sliderValueChanged() uses lastLfoSync and lastArpSync to decide how a knob position becomes
    // a parameter value.
    auto follow = [&] (int syncIndex, int& cache, KestrixKnob& knob, int divisions) {
        const int on = isOn (processor->parameter (syncIndex)) ? 1 : 0;

        if (force || on != cache)
        {
            cache = on;
            applyStepping (knob, on == 1, divisions);
        }
    };

    // The echo follows while the FX page is shown, or when the panels are built.
    if (force || processor->shownPage == 2)
        follow (velk::param::EchoSync, lastEchoSync, panels.echoRate, echoSyncedDivisions);

    follow (velk::param::LfoSync, lastLfoSync, panels.lfoRate, syncedRateDivisions);
    follow (velk::param::ArpeggiatorSync, lastArpSync, panels.arpeggiatorRate, syncedRateDivisions);
}

// Copies the controller assignments from the map to the controls and rebuilds their menus. It runs
// on each tick but goes past the first test only after a change or when forced.
void VelkPluginWindow::refreshMidiLearnDisplay (bool force)
{
    auto& map = processor->midiLearn;

    // Reading and clearing the flag is one atomic step, so a change made on another thread in
    // between isn't lost. The exchange stands first in the condition so that a forced call clears
    // the flag as well.
    if (! map.mapChanged.exchange (false) && ! force)
        return;

    auto mirror = [this, &map] (auto& control) {
        const int index = indexOf (*processor, control.getParameter());

        if (index < 0)
            return;

        const int cc = map.getControllerOf (index);

        // The learn state is touched only when the controller number differs. A control that is
        // still waiting for its controller therefore stays in that state when the map changes for
        // another one.
        if (cc != control.learnedCc)
        {
            control.learnedCc = cc;
            control.learnState = cc < 0 ? kestrix::learnIdle : kestrix::learnLearned;
        }

        control.buildPopupMenu();
    };

    for (auto* knob : knobs)
        mirror (*knob);

    for (auto* button : buttons)
        mirror (*button);

    for (auto* box : boxes)
        mirror (*box);
}

void VelkPluginWindow::restoreLocks()
{
    const auto locked = processor->lockedParameters.get();   // a copy: the host's thread may replace it
    auto isListed = [&locked] (const juce::RangedAudioParameter* parameter) {
        // Names are cut at 50 characters here and in storeLockedParameters(). The two limits have
        // to stay equal, or a longer name would no longer be found in the list.
        return parameter != nullptr && locked.contains (parameter->getName (50));
    };

    for (auto* knob : knobs)
        if (isListed (knob->getParameter()))
            knob->setLocked (true);

    for (auto* button : buttons)
        if (isListed (button->getParameter()))
            button->setLocked (true);

    for (auto* box : boxes)
        if (isListed (box->getParameter()))
            box->setLocked (true);

    showPage();
    stopTimer (lockRestoreTimerId);
}

// Fades a group of captions between lit and unlit according to a normalised value. Returns false,
// with nothing touched, when the value equals the cached one and no refresh is forced.
bool VelkPluginWindow::updateIndicator (const std::vector<KestrixLabel*>& labels, float v, float& cache,
                                        bool force, int count)
{
    if (! force && v == cache)
        return false;

    cache = v;

    for (int i = 0; i < count && i < (int) labels.size(); ++i)
    {
        float amount = 0.0f;

        // Three captions stand for 0, 0.5 and 1, and each fades out over half the range. At v =
        // 0.25 the amounts are 0.5, 0.5 and -0.5, so the first two are half lit and the third is
        // dark. In the two-caption case the same v gives 0.5 and -0.5, and at 0.5 both are dark.
        if (count == 3)
            amount = 1.0f - std::abs (v - (float) i / 2.0f) * 2.0f;
        else
            amount = i == 0 ? 1.0f - std::abs (2.0f * v) : 1.0f - std::abs (2.0f * v - 2.0f);

        if (auto* label = labels[(size_t) i])
            label->setColour (juce::Label::textColourId, indicatorColour (amount));
    }

    return true;
}

// Lights the captions and icons that belong to the current values. A group that isn't on show is
// skipped without touching its cache, so a change made meanwhile is still noticed when its page or
// envelope comes back.
void VelkPluginWindow::refreshIndicators (bool force)
{
    const int page = processor->shownPage;
    const int envelope = processor->shownEnvelope;

    for (auto& scale : scaleIndicators)
    {
        if (scale.extraPageOnly && page != 1)
            continue;

        // A negative envelopeSet means the scale isn't tied to an envelope and is refreshed
        // whichever one is shown.
        if (scale.envelopeSet >= 0 && scale.envelopeSet != envelope)
            continue;

        const float v = processor->parameter (scale.parameterIndex)->getValue();
        updateIndicator (scale.labels, v, scale.shown, force, (int) scale.labels.size());
    }

    for (auto& group : switchIndicators)
    {
        if (group.extraPageOnly && page != 1)
            continue;

        auto* parameter = processor->parameter (group.parameterIndex);
        // Converted back to the parameter's own range and rounded, which turns the normalised
        // value into a whole position such as 0, 1 or 2.
        const int k = juce::roundToInt (parameter->convertFrom0to1 (parameter->getValue()));

        if (! force && k == group.shown)
            continue;

        group.shown = k;
        const int count = (int) group.labels.size();

        // Captions are stored from top to bottom. When the top one is the highest, the index is
        // mirrored: with three captions and k = 2, the caption at i = 0 lights up.
        for (int i = 0; i < count; ++i)
            light (group.labels[(size_t) i],
                   group.order == SwitchIndicator::topIsHighest ? count - 1 - i == k : i == k);
    }

    for (auto& icons : iconIndicators)
    {
        const int lower = isOn (processor->parameter (icons.parameterIndex)) ? 1 : 0;

        if (! force && lower == icons.shown)
            continue;

        icons.shown = lower;

        for (auto* icon : { icons.upper, icons.lower })
            if (icon != nullptr)
            {
                // Selects exactly one of the pair: the lower icon when the parameter is on, the
                // upper one when it is off. Both sides of the comparison are true or both false
                // for the icon to be selected.
                icon->selected = (icon == icons.lower) == (lower == 1);
                icon->repaint();
            }

        light (icons.upperCaption, lower == 0);
        light (icons.lowerCaption, lower == 1);
    }

    const int trigger = isOn (processor->parameter (velk::param::LfoTrigger)) ? 1 : 0;

    if (force || trigger != lastLfoTrigger)
    {
        lastLfoTrigger = trigger;
        light (lfoTrigCaption, trigger == 1);
    }

    if (force || page != lastPage)
    {
        lastPage = page;

        for (int i = 0; i < 3; ++i)
            light (tabCaptionLabels[(size_t) i], i == page);
    }

    // The effects caption follows the master switch, which refreshControls() updates only while
    // this page is shown.
    if (page == 2)
    {
        const int master = panels.fxMasterSwitch.getToggleState() ? 1 : 0;

        if (force || master != lastFxMaster)
        {
            lastFxMaster = master;
            light (fxOnCaption, master == 1);
        }
    }
}

// Rebuilds the panel after the brightness or contrast has changed. The overlay goes up first and
// comes down at the end of the callback, because the pictures may not be ready when this method
// returns.
void VelkPluginWindow::reloadInterface()
{
    loadingOverlay->setVisible (true);
    loadingOverlay->toFront (false);
    loadingOverlay->startTimer (loadingDotsMs);

    // The store calls back on the message thread, and not at all once this window is gone.
    processor->sharedData->setBrightnessContrast (processor->brightness, processor->contrast, *this, [this] {
        const juce::MessageManagerLock lock;
        // The top bar comes first, since it clears the control lists that both builds share. The
        // other way round, the panels' controls would be dropped from refreshing, locking and MIDI
        // learn.
        buildTopBar();
        buildPanels();

        // The new labels went on top; the grain and the overlays go back above them.
        for (juce::Component* c : { (juce::Component*) &texture, (juce::Component*) aboutWindow.get(),
                                    (juce::Component*) notificationWindow.get(), (juce::Component*) loadingOverlay.get() })
            c->toFront (false);

        loadingOverlay->stopTimer();
        loadingOverlay->setVisible (false);
    });
}

//==============================================================================================
// Control callbacks

void VelkPluginWindow::sliderValueChanged (juce::Slider* slider)
{
    // The two wheels write directly to the engine instead of to a parameter. The pitch wheel's 0
    // to 1 becomes -1 to 1, so 0.75 gives a bend of 0.5.
    if (slider == &panels.pitchWheel)
    {
        processor->engine.pitchBend = (float) slider->getValue() * 2.0f - 1.0f;
        return;
    }

    if (slider == &panels.modWheel)
    {
        processor->engine.modWheel = (float) slider->getValue();
        return;
    }

    auto* knob = dynamic_cast<KestrixKnob*> (slider);

    if (knob == nullptr || knob->getParameter() == nullptr)
        return;

    // The cached switch states are used on purpose of consistency: they describe the stepping the
    // knob has at this moment, as set by updateSyncedStepping().
    const bool synced = (knob == &panels.lfoRate && lastLfoSync == 1)
                     || (knob == &panels.arpeggiatorRate && lastArpSync == 1);

    knob->getParameter()->setValueNotifyingHost (synced ? syncedPositionValue (slider->getValue())
                                                        : (float) slider->getValue());
}

float VelkPluginWindow::syncedPositionValue (double sliderValue)
{
    // The engine keeps the integer part of value x 23; position k's float must not land a hair
    // below k (7/23 and 14/23 do), or that division could never be played.
    constexpr int lastPosition = syncedRateDivisions - 1;
    // The nearest division is found first, so a slightly inexact slider value still hits its
    // position: 0.3 x 23 = 6.9 becomes k = 7.
    const int k = juce::jlimit (0, lastPosition, juce::roundToInt (sliderValue * lastPosition));
    float value = (float) k / (float) lastPosition;

    // Moves up one representable float at a time until the truncated product reaches k. For 7/23
    // the product falls just under 7 and would truncate to 6; the bound at 1 ends the loop at the
    // top of the range.
    while (std::trunc (value * (float) lastPosition) < (float) k && value < 1.0f)
        value = std::nextafter (value, 2.0f);

    return juce::jmin (value, 1.0f);
}

// Opens the gesture that sliderDragEnded() closes. The values sent by sliderValueChanged() in
// between then belong to one edit for the host.
void VelkPluginWindow::sliderDragStarted (juce::Slider* slider)
{
    if (auto* knob = dynamic_cast<KestrixKnob*> (slider))
        if (auto* parameter = knob->getParameter())
            parameter->beginChangeGesture();
}

void VelkPluginWindow::sliderDragEnded (juce::Slider* slider)
{
    // Letting go centres the bend in the engine. The wheel itself isn't moved here; the next
    // refresh on a page that shows it brings it back to 0.5. The modulation wheel stays where it
    // was left.
    if (slider == &panels.pitchWheel)
    {
        processor->engine.pitchBend = 0.0f;
        return;
    }

    if (auto* knob = dynamic_cast<KestrixKnob*> (slider))
        if (auto* parameter = knob->getParameter())
            parameter->endChangeGesture();
}

// Sorts clicks by the button's identity. Action buttons and page tabs return early, and what
// remains is treated as a switch with a parameter.
void VelkPluginWindow::buttonClicked (juce::Button* button)
{
    if (button == &logoButton)                  { showLogoMenu(); return; }
    if (button == &previousPresetButton)        { previousPreset(); return; }
    if (button == &nextPresetButton)            { nextPreset(); return; }
    if (button == &savePresetButton)            { savePresetAs(); return; }
    if (button == &deletePresetButton)          { confirmDeletePreset(); return; }
    if (button == &randomizerButton)            { onRandomizeClicked(); return; }
    if (button == &notificationsButton)         { showNotifications(); return; }
    if (button == &optionsButton)               { showSettingsMenu(); return; }
    if (button == &panels.fxMasterSwitch)       { toggleAllEffects(); return; }

    // A tab's position in this array is its page number, the same numbering that the page tests
    // and tabCaptionLabels use.
    const std::array<KestrixButton*, 3> tabs { &panels.keysTab, &panels.extraTab, &panels.fxTab };

    for (int page = 0; page < 3; ++page)
        if (button == tabs[(size_t) page])
        {
            processor->shownPage = page;
            showPage();
            return;
        }

    if (button == &panels.lfoTrigger && processor->lfoTriggerMomentary)
        return; // the button writes its parameter itself while it is momentary

    // Requested on switching the bypass either way. The code then carries on, because the bypass
    // parameter still has to be written below.
    if (button == &bypassButton)
        processor->allNotesOffRequested = true;

    if (auto* kestrixButton = dynamic_cast<KestrixButton*> (button))
        if (auto* parameter = kestrixButton->getParameter())
            writeWithGesture (*parameter, button->getToggleState() ? 1.0f : 0.0f);
}

void VelkPluginWindow::comboBoxChanged (juce::ComboBox* comboBox)
{
    auto* box = dynamic_cast<KestrixBox*> (comboBox);

    if (box != nullptr && box->getParameter() != nullptr)
    {
        // JUCE uses id 0 for a box with nothing selected, which corresponds to no parameter value,
        // so nothing is written.
        if (box->getSelectedId() == 0)
            return;

        writeWithGesture (*box->getParameter(), box->getSelectedNormalisedValue());
    }

    for (auto* each : boxes)
        each->updateFromParameter();
}

void VelkPluginWindow::changeListenerCallback (juce::ChangeBroadcaster* source)
{
    if (source != &presetSelector)
        return;

    PresetFiles::loadPresetFile (*processor, juce::File (presetSelector.getCurrentPath()));

    // Shows the loaded values at once instead of waiting for the next tick. The boxes aren't
    // updated here and follow with the regular refresh.
    for (auto* knob : knobs)
        knob->updateFromParameter();

    if (routingWindow != nullptr)
        routingWindow->syncFromProcessor();

    for (auto* button : buttons)
        button->updateFromParameter();
}

void VelkPluginWindow::mouseDown (const juce::MouseEvent&)
{
    // Open value bubbles close shortly after a click elsewhere.
    for (auto* knob : knobs)
    {
        if (knob->valueBubble != nullptr)
            knob->valueBubble->startTimer (bubbleCloseMs);

        if (knob->popupDisplay != nullptr)
            knob->popupDisplay->startTimer (bubbleCloseMs);
    }
}

// The messages say what was asked but not by which control. The handler finds the control by the
// state it has set on itself, learnState or removeRequested, so a control must set that before it
// sends its message.
void VelkPluginWindow::actionListenerCallback (const juce::String& message)
{
    namespace messages = kestrix::ActionMessages;

    if (message == messages::lockParameterUpdate)
    {
        storeLockedParameters();
    }
    else if (message == messages::lockParameterAll)
    {
        lockAll (true);
    }
    else if (message == messages::unlockParameterAll)
    {
        lockAll (false);
    }
    else if (message == messages::midiLearning)
    {
        // Returns true for the first control found in the learning state, which ends the search
        // through all three lists, so one parameter learns at a time.
        auto startLearning = [this] (auto& control) {
            if (control.learnState != kestrix::learnLearning)
                return false;

            // Handed over with an atomic exchange, as the value is shared through the processor.
            // Cancelling puts MidiLearnMap::none in the same place.
            processor->midiLearn.learningParameter.exchange (indexOf (*processor, control.getParameter()));
            return true;
        };

        for (auto* knob : knobs)
            if (startLearning (*knob))
                return;

        for (auto* button : buttons)
            if (startLearning (*button))
                return;

        for (auto* box : boxes)
            if (startLearning (*box))
                return;
    }
    else if (message == messages::midiLearnCancel)
    {
        processor->midiLearn.learningParameter.exchange (MidiLearnMap::none);
    }
    else if (message == messages::removeMidiLearned)
    {
        // Unlike learning, removal goes through all the lists and handles each flagged control.
        // Clearing the flag keeps the next removal message from acting on this control again.
        auto remove = [this] (auto& control) {
            if (! control.removeRequested)
                return;

            if (auto* parameter = control.getParameter())
                processor->midiLearn.removeMidiLearn (parameter);

            control.removeRequested = false;
            control.learnedCc = -1;
        };

        for (auto* knob : knobs)
            remove (*knob);

        for (auto* button : buttons)
            remove (*button);

        for (auto* box : boxes)
            remove (*box);
    }
}

void VelkPluginWindow::lockAll (bool lock)
{
    for (auto* knob : knobs)
        knob->setLocked (lock);

    for (auto* button : buttons)
    {
        // A button without the lock feature stays locked either way.
        button->locked = lock || ! button->lockEnabled;

        if (button->lockEnabled)
        {
            button->lockIcon.setVisible (lock);

            if (lock)
                button->lockIcon.toFront (false);

            button->repaint();
        }
    }

    for (auto* box : boxes)
        box->setLocked (lock);

    // Stored after the last control has its new state, so the saved list describes the complete
    // set.
    storeLockedParameters();
}

// Collects the names of the locked controls from scratch, so a control that was unlocked drops
// out. The bypass button is in the list as well, because buildTopBar() marks it as locked.
void VelkPluginWindow::storeLockedParameters()
{
    juce::StringArray names;

    auto add = [&names] (const auto& control) {
        if (control.locked && control.getParameter() != nullptr)
            names.add (control.getParameter()->getName (50));
    };

    for (auto* knob : knobs)
        add (*knob);

    for (auto* button : buttons)
        add (*button);

    for (auto* box : boxes)
        add (*box);

    // Kept in two forms: the array is what restoreLocks() searches, and the text joins the same
    // names with a bar, as in A|B.
    processor->lockedParameters = names;
    processor->lockedParametersText = names.joinIntoString ("|");
}

//==============================================================================================
// Randomizer and effects master switch

KestrixKnob* VelkPluginWindow::findKnob (int parameterIndex) const
{
    // Returns the first knob attached to the parameter, or null when no knob has it. The index
    // must be a real one: indexOf() gives -1 for a knob without a parameter, so a search for -1
    // would match such a knob.
    for (auto* knob : knobs)
        if (indexOf (*processor, knob->getParameter()) == parameterIndex)
            return knob;

    return nullptr;
}

KestrixButton* VelkPluginWindow::findButton (int parameterIndex) const
{
    for (auto* button : buttons)
        if (indexOf (*processor, button->getParameter()) == parameterIndex)
            return button;

    return nullptr;
}

void VelkPluginWindow::onRandomizeClicked()
{
    randomizePatch();
}

// Gives the unlocked controls random values in several passes. A broad pass over the knobs comes
// first, then narrower ranges overwrite the knobs that need them, so the order of the passes
// decides the result.
void VelkPluginWindow::randomizePatch()
{
    using namespace velk::param;

    auto setKnob = [] (KestrixKnob& knob, double value) {
        // A stepped knob (a switch, a synced rate) shows and writes its nearest position.
        knob.setValue (value, juce::sendNotificationSync);

        if (! knob.dragging)
            knob.updateValueText();
    };

    // Gives null both for a missing knob and for a locked one, so a single test in the passes
    // below respects the locks.
    auto unlockedKnob = [this] (int index) -> KestrixKnob* {
        auto* knob = findKnob (index);
        return knob != nullptr && ! knob->locked ? knob : nullptr;
    };

    for (auto* knob : knobs)
    {
        const int index = indexOf (*processor, knob->getParameter());

        // The three arpeggiator choices get whole positions further down, while Tune isn't
        // randomised at all.
        if (knob->locked || index == ArpeggiatorMode || index == ArpeggiatorRange
            || index == ArpeggiatorBarReset || index == Tune)
            continue;

        // Cut down to hundredths: 0.4567 becomes 0.45. Since nextFloat() stays below 1, the values
        // run from 0.00 to 0.99.
        setKnob (*knob, std::floor (random.nextFloat() * 100.0f) / 100.0);
    }

    // Replaces the broad value with one in the middle third, from 0.33 up to 0.66.
    if (auto* knob = unlockedKnob (DcoLfo))
        setKnob (*knob, random.nextFloat() * 0.33f + 0.33f);

    for (int index : { ArpeggiatorMode, ArpeggiatorRange, ArpeggiatorBarReset })
        if (unlockedKnob (index) != nullptr)
        {
            // Written as the parameter's own value: no gesture, no automation for the host.
            auto* parameter = processor->parameter (index);
            // The lower bound of 1 is needed because nextInt() takes a positive limit. The result
            // runs from 0 to choices - 1, which convertTo0to1() then turns into the normalised
            // value.
            const int choices = juce::jmax (1, parameter->getNumSteps());
            const int choice = random.nextInt (choices);
            parameter->setValue (parameter->convertTo0to1 ((float) choice));
        }

    if (auto* knob = unlockedKnob (Age))
    {
        // Multiplying two draws favours small values: the result stays below 0.75 and averages
        // about 0.19. The first draw has its own statement, because C++ doesn't fix which of two
        // calls in one expression runs first.
        const float r = random.nextFloat();
        setKnob (*knob, r * random.nextFloat() * 0.75f);
    }

    if (auto* knob = unlockedKnob (ChorusNoise))
    {
        // The same product with a lower ceiling: below 0.25, and about 0.06 on average.
        const float r = random.nextFloat();
        setKnob (*knob, r * random.nextFloat() * 0.25f);
    }

    // Keeps the echo mix, echo feedback and spring mix below 0.5. It runs before and after the
    // buttons are randomised, and the values of the second run are the ones that remain.
    auto narrowEffectMixes = [&] {
        for (int index : { EchoMix, EchoFeedback, SpringMix })
            if (auto* knob = unlockedKnob (index))
                setKnob (*knob, random.nextFloat() * 0.5f);
    };

    narrowEffectMixes();

    for (auto* button : buttons)
    {
        // The bypass is passed over here because it is permanently marked as locked. Hold is
        // skipped by its index, whether locked or not.
        if (button->locked || indexOf (*processor, button->getParameter()) == Hold)
            continue;

        button->setToggleState (random.nextBool(), juce::sendNotificationSync);
    }

    narrowEffectMixes();

    for (int index : { EchoEnable, DriveEnable, PhaserEnable, SpringEnable })
    {
        auto* button = findButton (index);

        if (button == nullptr || button->locked)
            continue;

        // Two draws have to succeed, so one effect in four gets a new random state. Half of those
        // land on the state they already had, which leaves a change in one case out of eight.
        if (random.nextBool() && random.nextBool())
            button->setToggleState (random.nextBool(), juce::sendNotificationSync);
    }
}

// Switches the four effects off together and later brings back the same combination. The click has
// already flipped the master switch, so its toggle state is the wanted one.
void VelkPluginWindow::toggleAllEffects()
{
    using namespace velk::param;
    // The processor keeps them in this order: drive, phaser, echo, spring.
    constexpr std::array<int, 4> enables { DriveEnable, PhaserEnable, EchoEnable, SpringEnable };
    auto& saved = processor->savedEffectEnables;

    if (! panels.fxMasterSwitch.getToggleState())
    {
        // The states have to be saved before the next loop sets them to 0. With drive and echo on,
        // saved becomes true, false, true, false, and switching on again restores just those two.
        for (size_t i = 0; i < enables.size(); ++i)
            saved[i] = isOn (processor->parameter (enables[i]));

        for (int index : enables)
            processor->parameter (index)->setValueNotifyingHost (0.0f);

        return;
    }

    // With nothing saved there is no combination to bring back, so all four effects are switched
    // on and remembered as on.
    const bool anySaved = std::any_of (saved.begin(), saved.end(), [] (bool b) { return b; });

    for (size_t i = 0; i < enables.size(); ++i)
        processor->parameter (enables[i])->setValueNotifyingHost (! anySaved || saved[i] ? 1.0f : 0.0f);

    if (! anySaved)
        saved.fill (true);
}

//==============================================================================================
// Preset dialogs

bool VelkPluginWindow::isDeletablePreset (const juce::String& path) const
{
    // Checked before a juce::File is made from the path, because that constructor expects an
    // absolute path.
    if (path.isEmpty() || ! juce::File::isAbsolutePath (path))
        return false;

    const juce::File file (path);
    const auto folder = presetSelector.settings.getPresetsFolder();

    // Only an existing .cvp file inside the presets folder qualifies, so a path pointing elsewhere
    // can't be deleted from here. The test runs before the question and again before the deletion.
    return file.hasFileExtension ("cvp") && file.existsAsFile() && file.isAChildOf (folder);
}

void VelkPluginWindow::savePresetAs()
{
    // The current preset's file is the dialog's suggestion; without an absolute path the dialog
    // gets an empty file instead.
    const auto current = presetSelector.getCurrentPath();
    juce::Component::SafePointer<VelkPluginWindow> safeThis (this);

    platform->chooseFileToSave (EncipheredTexts::get (EncipheredText::presetSaveTitle),
                                current.isNotEmpty() && juce::File::isAbsolutePath (current) ? juce::File (current)
                                                                                            : juce::File(),
                                EncipheredTexts::get (EncipheredText::presetFilePattern),
                                [safeThis] (const juce::File& chosen) {
                                    if (safeThis != nullptr)
                                        safeThis->onSaveChooserResult (chosen);
                                });
}

void VelkPluginWindow::onSaveChooserResult (const juce::File& chosen)
{
    // An empty path means that no file was chosen, and nothing is saved.
    if (chosen.getFullPathName().isEmpty())
        return;

    // Linux dialogs add no extension; without one the preset would never show in the selector.
    if (chosen.hasFileExtension ("cvp"))
    {
        savePresetTo (chosen);
        return;
    }

    // The extension is appended to the full name instead of replacing its last part: Bass.v2
    // becomes Bass.v2.cvp, not Bass.cvp.
    const auto withExtension = chosen.getSiblingFile (chosen.getFileName() + ".cvp");

    if (! withExtension.exists())
    {
        savePresetTo (withExtension);
        return;
    }

    // The dialog asked about the name as typed; the file we write is another one.
    juce::Component::SafePointer<VelkPluginWindow> safeThis (this);
    platform->askOkCancel (EncipheredTexts::get (EncipheredText::presetSaveTitle),
                           EncipheredTexts::get (EncipheredText::presetOverwriteQuestion)
                               + withExtension.getFileNameWithoutExtension() + "?",
                           [safeThis, withExtension] (bool ok) {
                               if (ok && safeThis != nullptr)
                                   safeThis->savePresetTo (withExtension);
                           });
}

void VelkPluginWindow::savePresetTo (const juce::File& file)
{
    // The result is an error text, and empty means success. On failure the method stops before the
    // selector and the stored path are changed, so the earlier preset stays current.
    const auto error = PresetFiles::savePresetFile (*processor, file);

    if (error.isNotEmpty())
    {
        platform->showMessage (EncipheredTexts::get (EncipheredText::presetSaveFailure), error);
        return;
    }

    presetSelector.selectPath (file.getFullPathName(), false, true);
    processor->presetPath = file.getFullPathName();
}

void VelkPluginWindow::confirmDeletePreset()
{
    // The preset named in the question is the one deleted, whatever is current at the answer.
    const auto asked = presetSelector.getCurrentPath();

    if (! isDeletablePreset (asked))
        return;

    juce::Component::SafePointer<VelkPluginWindow> safeThis (this);
    platform->askOkCancel (EncipheredTexts::get (EncipheredText::presetDeleteTitle),
                           EncipheredTexts::get (EncipheredText::presetDeleteQuestion)
                               + juce::File (asked).getFileNameWithoutExtension() + "?",
                           [safeThis, asked] (bool ok) {
                               if (safeThis != nullptr)
                                   safeThis->deleteCurrentPreset (ok, asked);
                           });
}

void VelkPluginWindow::deleteCurrentPreset (bool ok, const juce::String& asked)
{
    if (! ok)
        return;

    // Tested again because the file may have been moved or removed while the question was open.
    if (isDeletablePreset (asked))
        juce::File (asked).deleteFile();

    // Runs after a confirmed answer whether or not a file was deleted, so the menu matches what is
    // in the folder now.
    presetSelector.buildPresetMenu (true);
}

void VelkPluginWindow::nextPreset()
{
    presetSelector.selectNext();
}

void VelkPluginWindow::previousPreset()
{
    // Steps back one entry and wraps round below 1: with an itemCount of 5, entry 3 leads to 2 and
    // entry 1 leads to 4.
    int index = presetSelector.currentIndex - 1;

    if (index < 1)
        index = presetSelector.itemCount - 1;

    presetSelector.itemChosen (index);
}
