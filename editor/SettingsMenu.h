#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

class VelkProcessor;
class SettingsStore;

/** What the settings menu works on: the main window in the product, a small stand-in in tests.
    Every item's action is a function object holding the target; the component named by
    getLifetimeComponent guards them, so an action chosen after the window went does nothing. */
class SettingsMenuTarget
{
public:
    virtual ~SettingsMenuTarget() = default;

    virtual VelkProcessor& getMenuProcessor() = 0;
    /** The window's own settings store (the maker-wide switches live in it). */
    virtual SettingsStore& getMenuSettings() = 0;
    virtual juce::Component& getLifetimeComponent() = 0;

    /** Passes the left-handed mouse to every knob and button of the window. */
    virtual void applyLeftHandedMouse (bool leftHanded) = 0;
    /** Sets the momentary mode of the button bound to "LFO Trigger". */
    virtual void applyLfoTriggerMomentary (bool momentary) = 0;
    virtual void applyAcceleratedDrawing (bool on) = 0;
    /** Re-renders the skin with the processor's brightness and contrast. */
    virtual void reloadSkin() = 0;
    /** Resizes the editor to `width` x `height`, keeping its position. */
    virtual void resizeEditor (int width, int height) = 0;
    virtual void startPresetImport() = 0;
    virtual void showAboutBox() = 0;
    virtual void openWebPage (const juce::URL& address) = 0;
};

/** The window's settings menu: global settings, the standalone program's audio settings and
    MIDI channel, the DCO LFO extension, preset import and clipboard, notifications, left-handed
    mouse, accelerated drawing, skin brightness and contrast, window size, web page and about.
    Rebuilt before every showing so the ticks show the current values.

    Threads: message thread only. */
namespace SettingsMenu
{
/** Every action holds a share of the target, so the target lives as long as the menu. */
juce::PopupMenu build (std::shared_ptr<SettingsMenuTarget> target);

/** The brightness and contrast steps, -0.3 to +0.3 by 0.05. */
constexpr int skinStepCount = 13;
float skinStep (int index) noexcept;

/** The window size item (0 = 0.75, 1 = 1.0, 2 = 1.25) a stored scale ticks, or -1. */
int windowSizeChoice (double scale) noexcept;

/** The editor's size for a scale: truncate (scale x 1200) x truncate (scale x 625). */
juce::Point<int> editorSizeFor (double scale) noexcept;

/** The web page the menu's web item opens. */
juce::URL webAddress();
} // namespace SettingsMenu
