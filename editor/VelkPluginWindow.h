#pragma once

#include "editor/PlatformServices.h"
#include "processor/SettingsStore.h"
#include "widgets/KestrixBox.h"
#include "widgets/KestrixButton.h"
#include "widgets/KestrixKnob.h"
#include "widgets/KestrixLabel.h"
#include "widgets/Overlays.h"
#include "widgets/RoundedBox.h"
#include "widgets/ComboboxSubmenu.h"
#include "widgets/ScaleTicks.h"
#include "widgets/SectionBox.h"
#include "widgets/ShapeIcons.h"

#include <juce_gui_basics/juce_gui_basics.h>
#include <juce_opengl/juce_opengl.h>

#include <array>
#include <memory>
#include <vector>

class VelkProcessor;
class VelkEditor;
struct PanelWidgets;
class RoutingWindow;
class AboutWindow;
namespace kestrix
{
class NotificationWindow;
class KestrixTopNotificationAmount;
}

/** The main component of the editor: 1200 x 625 logical pixels, scaled as a whole by
    VelkEditor. It owns every widget (the panel widgets in `panels`), builds the top bar and the
    three pages, listens to every control, polls the processor every refresh interval (it never
    listens to parameters), runs the randomizer, the effects master switch and the preset
    dialogs, and overlays the about window, the notification window and a loading veil.

    Who builds what:
    - this file's VelkPluginWindow.cpp: construction, top bar, logo menu, timers and refresh,
      indicators, reload, listener callbacks, locks and MIDI learn, randomizer, master switch,
      preset dialogs, accelerated drawing;
    - PanelBuilder.cpp / PanelLabels.cpp: buildPanels, showPage, updateEnvelopeView,
      buildLabels and the tick helpers; they fill the widget lists and the indicator groups;
    - SettingsMenu.cpp and the windows' files: buildSettingsMenu, showSettingsMenu,
      showNotifications, importPresets.

    Threads: message thread only. The reload's completion runs there too. */
class VelkPluginWindow : public juce::Component,
                         public juce::MultiTimer,
                         public juce::Slider::Listener,
                         public juce::Button::Listener,
                         public juce::ComboBox::Listener,
                         public juce::ChangeListener,
                         public juce::ActionListener,
                         public juce::OpenGLRenderer
{
public:
    VelkPluginWindow (VelkProcessor& processor, VelkEditor& editor);
    ~VelkPluginWindow() override;

    static constexpr int windowWidth = 1200;
    static constexpr int windowHeight = 625;
    static constexpr int topBarHeight = 45;
    static constexpr int refreshTimerId = 0;
    static constexpr int lockRestoreTimerId = 1;
    static constexpr int lockRestoreMs = 1000;
    static constexpr juce::uint32 fillColour = 0xff2c2c2d;
    static constexpr juce::uint32 unlitColour = 0xffc1c1c1;
    static constexpr juce::uint32 litColour = 0xffffac5c;
    // Tempo-synced stepping of the LFO and arpeggiator rates: one position per division, so
    // every division is reachable; the echo's synced rate has its own division count.
    static constexpr int syncedRateDivisions = 24;
    static constexpr int echoSyncedDivisions = 21;

    //==========================================================================================
    // Top bar (VelkPluginWindow.cpp)
    void loadTopBarImages();
    void buildTopBar();
    void buildLogoMenu();
    void showLogoMenu();

    // Panels (PanelBuilder.cpp, PanelLabels.cpp)
    void buildPanels();
    void buildLabels();
    void showPage();
    void updateEnvelopeView();
    void addSliderIncrements (kestrix::KestrixKnob& slider, int count);
    void addKnobIncrements (kestrix::KestrixKnob& knob);

    // Refresh, indicators, reload (VelkPluginWindow.cpp)
    void timerCallback (int timerId) override;
    void refreshControls();
    void refreshIndicators (bool force);
    /** Colours `labels` after v: count 3 for a slider scale (bottom to top), 2 for a knob's
        minimum and maximum. Returns whether it repainted (v differed from the cache). */
    static bool updateIndicator (const std::vector<KestrixLabel*>& labels, float v, float& cache,
                                 bool force, int count);
    /** Sets the Echo, LFO and Arpeggiator Rate knobs' stepping after their sync switches; only
        switches that changed since the last call (all with force). */
    void updateSyncedStepping (bool force);
    void restoreLocks();
    /** The parameter value of a synced rate position: the float nearest the slider's position
        that the engine's cut reads as that division. */
    static float syncedPositionValue (double sliderValue);
    void refreshMidiLearnDisplay (bool force);
    void reloadInterface();

    // Settings menu and windows (SettingsMenu.cpp and the windows' files)
    void buildSettingsMenu();
    void showSettingsMenu();
    void showNotifications();
    void importPresets();
    /** Attaches the OpenGL context to this window, or detaches it: at construction and from the
        settings menu alike. */
    void setAcceleratedDrawing (bool on);

    // Listener callbacks, locks and MIDI learn (VelkPluginWindow.cpp)
    void sliderValueChanged (juce::Slider*) override;
    void sliderDragStarted (juce::Slider*) override;
    void sliderDragEnded (juce::Slider*) override;
    void buttonClicked (juce::Button*) override;
    void comboBoxChanged (juce::ComboBox*) override;
    void changeListenerCallback (juce::ChangeBroadcaster*) override;
    void actionListenerCallback (const juce::String& message) override;
    void mouseDown (const juce::MouseEvent&) override;
    void storeLockedParameters();
    void lockAll (bool lock);

    // Randomizer and effects master switch
    void onRandomizeClicked();
    void randomizePatch();
    void toggleAllEffects();

    // Preset dialogs
    void savePresetAs();
    void onSaveChooserResult (const juce::File& chosen);
    void confirmDeletePreset();
    /** `ok` the answer, `asked` the preset named in the question. */
    void deleteCurrentPreset (bool ok, const juce::String& asked);
    void nextPreset();
    void previousPreset();

    void paint (juce::Graphics&) override;
    void newOpenGLContextCreated() override {}
    void renderOpenGL() override {}
    void openGLContextClosing() override {}

    /** Replaces the desktop services (tests put a recording stand-in here). */
    void setPlatformServices (std::unique_ptr<velk::PlatformServices> services);
    velk::PlatformServices& getPlatformServices() { return *platform; }

    //==========================================================================================
    // Indicator groups, filled by buildLabels and walked by refreshIndicators.

    /** A slider's "0", "5", "10" (bottom to top) or a knob's minimum and maximum. */
    struct ScaleIndicator
    {
        int parameterIndex = -1;
        std::vector<KestrixLabel*> labels; // 3: slider scale; 2: knob minimum, maximum
        int envelopeSet = -1;              // 0 or 1: lit only while that ENV set is shown
        bool extraPageOnly = false;
        float shown = -1.0f;
    };

    /** One lit caption among a switch's position captions. */
    struct SwitchIndicator
    {
        enum Order
        {
            topIsHighest, // caption i (top to bottom) lit when count - 1 - i == k
            firstIsLowest // caption i lit when i == k
        };
        int parameterIndex = -1;
        std::vector<KestrixLabel*> labels;
        Order order = topIsHighest;
        bool extraPageOnly = false;
        int shown = -1;
    };

    /** Two icons (and maybe captions) of a two-state switch: upper selected below 0.5. */
    struct IconIndicator
    {
        int parameterIndex = -1;
        WaveformIcon* upper = nullptr;
        WaveformIcon* lower = nullptr;
        KestrixLabel* upperCaption = nullptr; // "ENV1" of VCA Mode
        KestrixLabel* lowerCaption = nullptr; // "GATE"
        bool everyForcedPass = false;         // redone on a forced pass (every group is)
        int shown = -1;
    };

    std::vector<ScaleIndicator> scaleIndicators;
    std::vector<SwitchIndicator> switchIndicators;
    std::vector<IconIndicator> iconIndicators;
    KestrixLabel* lfoTrigCaption = nullptr;
    std::array<KestrixLabel*, 3> tabCaptionLabels {}; // KEYS, EXTRA, FX
    KestrixLabel* fxOnCaption = nullptr;
    int lastLfoTrigger = -1, lastPage = -1, lastFxMaster = -1;

    //==========================================================================================
    VelkProcessor* processor;
    VelkEditor* editor;
    SettingsStore settings;
    juce::OpenGLContext openGLContext;
    juce::Random random;
    std::unique_ptr<kestrix::LoadingOverlay> loadingOverlay;
    std::unique_ptr<AboutWindow> aboutWindow;
    std::unique_ptr<kestrix::NotificationWindow> notificationWindow;
    juce::TooltipWindow tooltipWindow { nullptr, 700 };
    juce::ImageComponent background { "background" };
    TextureOverlay texture;

    // Top bar: previous, next, save, delete, randomizer, notifications, options, bypass.
    std::array<juce::Image, 8> topBarNormal, topBarDown;
    std::unique_ptr<juce::Drawable> logo, wordMark;
    juce::PopupMenu logoMenu, settingsMenu;
    kestrix::KestrixTopBox presetPanel, rightPanel;
    std::unique_ptr<kestrix::KestrixTopNotificationAmount> notificationBadge;
    kestrix::ComboboxSubmenu presetSelector;
    kestrix::KestrixButton logoButton, previousPresetButton, nextPresetButton, savePresetButton,
        deletePresetButton, randomizerButton, notificationsButton, optionsButton, bypassButton;

    // The panel widgets of the three pages. Held through a pointer so this header needs only
    // the struct's name; `panels` reads as the plain member.
    std::unique_ptr<PanelWidgets> panelStorage;
    PanelWidgets& panels;
    std::unique_ptr<RoutingWindow> routingWindow;

    // Widget lists: knobs and buttons bound to parameters (the Bypass button among them),
    // boxes, and the page groups (A on KEYS and EXTRA, B on EXTRA, FX on FX).
    juce::Array<kestrix::KestrixKnob*> knobs;
    juce::Array<kestrix::KestrixButton*> buttons;
    juce::Array<kestrix::KestrixBox*> boxes;
    juce::Array<juce::Component*> pageGroupA, pageGroupB, pageGroupFx;

    // Label arrays, one per look, emptied and refilled by every build.
    juce::OwnedArray<KestrixLabel> nameLabels, leftScaleLabels, rightScaleLabels, smallCaptions,
        boldCaptions, tabCaptions, fxCaptions, echoTileCaptions, driveTileCaptions,
        phaserTileCaptions, springTileCaptions;
    // Decorations made during a build; the top bar's build deletes them.
    juce::OwnedArray<SliderIncrements> sliderTicks;
    juce::OwnedArray<KnobIncrements> knobTicks;
    juce::OwnedArray<juce::Component> buildDecorations;

    // Caches of the refresh (-1: the next pass updates).
    int lastEchoSync = -1, lastLfoSync = -1, lastArpSync = -1;
    float lastAge = -1.0f;

    kestrix::KestrixKnob* findKnob (int parameterIndex) const;
    kestrix::KestrixButton* findButton (int parameterIndex) const;
    /** A preset file the delete command may remove: an existing ".cvp" file below the presets
        folder. */
    bool isDeletablePreset (const juce::String& path) const;

private:
    void clearBuild();
    void savePresetTo (const juce::File& file);
    std::unique_ptr<velk::PlatformServices> platform;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (VelkPluginWindow)
};
