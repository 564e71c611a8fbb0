/*
 * Builds the settings popup from the current state of the processor and the settings store, with
 * one action per item. Ticks are worked out while building, so the menu is a snapshot; the actions
 * run later, through the Actions wrapper, which drops them once the window is gone. Most actions
 * change the processor's value, save it and then pass it on to the window or engine. The
 * maker-wide switches go through the target's settings store instead, as load, change, save.
 */
#include "editor/SettingsMenu.h"

#include "editor/WindowTexts.h"
#include "processor/PresetFiles.h"
#include "processor/SettingsStore.h"
#include "processor/VelkProcessor.h"
#include "standalone/StandaloneHost.h"
#include "widgets/EmbeddedPictures.h"

#include <cmath>

namespace SettingsMenu
{
namespace
{
constexpr int backgroundLevels[] = { 0, 1, 3, 6 };
// Parallel to windowSizeTexts and to the results of windowSizeChoice: index i means the same size
// in all three, and build loops over exactly three entries.
constexpr double windowScales[] = { 0.75, 1.0, 1.25 };
constexpr WindowText windowSizeTexts[] = { WindowText::sizeSmall, WindowText::sizeNormal, WindowText::sizeLarge };

// Each key serves both the read that sets the tick and the write in the action, so the two cannot
// drift apart. Changing a key's text would leave values saved under the old one unread.
const juce::String notificationsKey { "CV-pn1" };
const juce::String leftHandedKey { "CV-LHMouse" };
const juce::String acceleratedKey { "CV-AccelerateGUI" };

/** Wraps an action so it runs only while the target's window lives. */
class Actions
{
public:
    // alive is initialised from the member target, because t is empty after the move. This relies
    // on target being declared before alive.
    explicit Actions (std::shared_ptr<SettingsMenuTarget> t)
        : target (std::move (t)), alive (&target->getLifetimeComponent())
    {
    }

    // The returned function carries its own copies of the pointer and the guard, so it may outlive
    // this object, which is a local in build.
    std::function<void()> operator() (std::function<void (SettingsMenuTarget&, VelkProcessor&)> action) const
    {
        return [t = target, guard = alive, action = std::move (action)]
        {
            // Sharing the target keeps only the target itself alive, not the window it may refer
            // to. The SafePointer turns null when the component is deleted, and the action is then
            // skipped before it touches the window or the processor.
            if (guard != nullptr)
                action (*t, t->getMenuProcessor());
        };
    }

private:
    std::shared_ptr<SettingsMenuTarget> target;
    juce::Component::SafePointer<juce::Component> alive;
};

juce::String skinStepText (int index)
{
    // Rounded, not truncated, because a float step times 100 may land just below the whole number.
    // Step 0 reads "-30%", step 6 "0%" and step 7 "+5%"; the minus sign comes from the number
    // itself.
    const int percent = (int) std::lround (skinStep (index) * 100.0f);
    return (percent > 0 ? "+" : "") + juce::String (percent) + "%";
}

juce::PopupMenu buildGlobalSettings (const Actions& act, VelkProcessor& p)
{
    juce::PopupMenu noise;

    for (int level : backgroundLevels)
    {
        // The level is captured by value, as the loop variable is gone when the item is chosen. A
        // stored level that is not in the table ticks no row.
        noise.addItem (juce::String (level), true, p.backgroundNoise.load() == level,
                       act ([level] (SettingsMenuTarget&, VelkProcessor& q)
                            {
                                q.backgroundNoise.store (level);
                                q.saveSettings();
                            }));

        if (level == 0)
            noise.addSeparator();
    }

    juce::PopupMenu menu;
    menu.addSubMenu ("Background Noise", noise);
    // The toggles in this menu flip the value found at the click, not the one ticked at build
    // time. The button is told last, with the value already changed.
    menu.addItem (WindowTexts::get (WindowText::lfoTriggerMomentary), true, p.lfoTriggerMomentary,
                  act ([] (SettingsMenuTarget& t, VelkProcessor& q)
                       {
                           q.lfoTriggerMomentary = ! q.lfoTriggerMomentary;
                           q.saveSettings();
                           t.applyLfoTriggerMomentary (q.lfoTriggerMomentary);
                       }));
    menu.addItem (WindowTexts::get (WindowText::velocityToVcfEnvelope), true, p.velocityToVcfEnvelope,
                  act ([] (SettingsMenuTarget&, VelkProcessor& q)
                       {
                           q.velocityToVcfEnvelope = ! q.velocityToVcfEnvelope;
                           q.saveSettings();
                           // The engine keeps its own atomic copy of this switch, so changing the
                           // processor's setting alone would not reach it.
                           q.engine.velocityToEnvelope.store (q.velocityToVcfEnvelope);
                       }));
    menu.addItem (WindowTexts::get (WindowText::softClip), true, p.softClip.load(),
                  act ([] (SettingsMenuTarget&, VelkProcessor& q)
                       {
                           q.softClip.store (! q.softClip.load());
                           q.saveSettings();
                       }));
    menu.addSeparator();
    return menu;
}

// One builder for both submenus: brightness selects the processor value an item writes, and
// current must be that same value for the tick to be right.
juce::PopupMenu buildSkinSteps (const Actions& act, float current, bool brightness)
{
    juce::PopupMenu menu;

    for (int i = 0; i < skinStepCount; ++i)
    {
        const float value = skinStep (i);
        // Exact float comparison works for values that came from skinStep; a value between two
        // steps ticks nothing. The new value is stored before reloadSkin, which renders from the
        // processor's values.
        menu.addItem (skinStepText (i), true, value == current,
                      act ([value, brightness] (SettingsMenuTarget& t, VelkProcessor& q)
                           {
                               (brightness ? q.brightness : q.contrast) = value;
                               q.saveSettings();
                               t.reloadSkin();
                           }));
    }

    menu.addSeparator();
    // Clears brightness and contrast together, whichever of the two submenus it is chosen from.
    menu.addItem (WindowTexts::get (WindowText::reset),
                  act ([] (SettingsMenuTarget& t, VelkProcessor& q)
                       {
                           q.brightness = 0.0f;
                           q.contrast = 0.0f;
                           q.saveSettings();
                           t.reloadSkin();
                       }));
    return menu;
}
} // namespace

// An index outside the table gives the nearest end: -1 yields -0.3 and 13 yields 0.3. Step 6 is
// exactly 0.0f, the value the reset item writes, so the middle row is ticked after a reset.
float skinStep (int index) noexcept
{
    static constexpr float steps[skinStepCount] = { -0.3f, -0.25f, -0.2f, -0.15f, -0.1f, -0.05f, 0.0f,
                                                    0.05f, 0.1f,   0.15f,  0.2f,  0.25f,  0.3f };
    return steps[juce::jlimit (0, skinStepCount - 1, index)];
}

// The ranges are wider than the three offered scales, so a size near one of them still ticks an
// item: 0.8 counts as small, 0.995 as normal, 1.5 as large. Below 0.5, above 2.0 or for NaN the
// result is -1, and no item is ticked.
int windowSizeChoice (double s) noexcept
{
    if (s >= 0.5 && s < 0.99)
        return 0;
    if (s >= 0.99 && s <= 1.01)
        return 1;
    if (s > 1.01 && s <= 2.0)
        return 2;
    return -1;
}

// The casts cut off the fraction: 0.75 gives 900 x 468 (from 468.75) and 1.25 gives 1500 x 781
// (from 781.25).
juce::Point<int> editorSizeFor (double scale) noexcept
{
    return { (int) (scale * 1200.0), (int) (scale * 625.0) };
}

juce::URL webAddress()
{
    return juce::URL (WindowTexts::get (WindowText::webAddress));
}

// Requires a non-null target. Apart from reading state it also writes one value, accelerateGui,
// back to the processor.
juce::PopupMenu build (std::shared_ptr<SettingsMenuTarget> shared)
{
    auto& target = *shared;
    auto& p = target.getMenuProcessor();
    auto& settings = target.getMenuSettings();
    const Actions act (shared);
    juce::PopupMenu menu;

    // 1, 2: the global settings, with their icon in the window's label colour.
    const auto ink = target.getLifetimeComponent().findColour (juce::Label::textColourId);
    menu.addSubMenu ("Global Settings", buildGlobalSettings (act, p), true,
                     kestrix::EmbeddedPictures::createDrawable (kestrix::VectorPicture::settingsIcon, ink));
    menu.addSeparator();

    // 3 to 5: the standalone program's audio settings and MIDI channel.
    if (auto* host = kestrix::StandaloneHost::find (p))
    {
        // The action looks the host up again instead of capturing the pointer found here, so it
        // does nothing if there is no host by then.
        menu.addItem (WindowTexts::get (WindowText::audioMidiSettings),
                      act ([] (SettingsMenuTarget&, VelkProcessor& q)
                           {
                               if (auto* h = kestrix::StandaloneHost::find (q))
                                   h->showAudioSettingsDialog();
                           }));

        // The host stores the channel and saves the settings itself.
        auto setChannel = [&act] (int channel)
        {
            // act is captured by reference only for use during build; the function it returns
            // holds copies of the target and the channel.
            return act ([channel] (SettingsMenuTarget&, VelkProcessor& q)
                        {
                            if (auto* h = kestrix::StandaloneHost::find (q))
                                h->setMidiChannel (channel);
                        });
        };

        // -1 stands for all channels; single channels are counted from 1 to 16, in the labels as
        // well as in the value passed to the host.
        const int current = host->getMidiChannel();
        juce::PopupMenu channels;
        channels.addItem ("All", true, current == -1, setChannel (-1));
        channels.addSeparator();

        for (int c = 1; c <= 16; ++c)
            channels.addItem (juce::String (c), true, current == c, setChannel (c));

        menu.addSubMenu (WindowTexts::get (WindowText::midiChannel), channels);
        menu.addSeparator();
    }

    // 6, 7: the DCO LFO extension.
    if (auto* extended = p.parameter (velk::param::DcoLfoExtended))
    {
        // This is a plugin parameter with a normalised value, so 0.5 divides off from on. It is
        // changed through setValueNotifyingHost so that the host learns of it, and no settings are
        // saved. The item exists only if the parameter was found, which the action relies on.
        menu.addItem (WindowTexts::get (WindowText::dcoLfoExtended), true, extended->getValue() >= 0.5f,
                      act ([] (SettingsMenuTarget&, VelkProcessor& q)
                           {
                               auto* param = q.parameter (velk::param::DcoLfoExtended);
                               param->setValueNotifyingHost (param->getValue() >= 0.5f ? 0.0f : 1.0f);
                           }));
        menu.addSeparator();
    }

    // 8 to 10: import and the preset clipboard.
    menu.addItem (WindowTexts::get (WindowText::importPresets),
                  act ([] (SettingsMenuTarget& t, VelkProcessor&) { t.startPresetImport(); }));
    juce::PopupMenu clipboard;
    clipboard.addItem (WindowTexts::get (WindowText::copyPreset),
                       act ([] (SettingsMenuTarget&, VelkProcessor& q) { PresetFiles::copyStateToClipboard (q); }));
    clipboard.addItem (WindowTexts::get (WindowText::pastePreset),
                       act ([] (SettingsMenuTarget&, VelkProcessor& q) { PresetFiles::pasteStateFromClipboard (q); }));
    menu.addSubMenu (WindowTexts::get (WindowText::presetClipboard), clipboard);
    menu.addSeparator();

    // 11, 12: notifications and the left-handed mouse (maker-wide switches).
    settings.loadMakerSettings();
    // The action writes the opposite of this captured value, so it reverses what the menu showed,
    // even if the stored switch has changed in the meantime.
    const bool notificationsOn = settings.getMakerBool (notificationsKey, true);
    menu.addItem (WindowTexts::get (WindowText::notifications), true, notificationsOn,
                  act ([notificationsOn] (SettingsMenuTarget& t, VelkProcessor&)
                       {
                           auto& s = t.getMenuSettings();
                           s.loadMakerSettings();
                           s.setMakerInt (notificationsKey, notificationsOn ? 0 : 1);
                           s.saveMakerSettings();
                       }));
    // The tick comes from the processor's flag, not from the store loaded above. The action
    // changes the flag first, then stores it and passes it to the window's controls.
    menu.addItem (WindowTexts::get (WindowText::leftHandedMouse), true, p.leftHandedMouse,
                  act ([] (SettingsMenuTarget& t, VelkProcessor& q)
                       {
                           auto& s = t.getMenuSettings();
                           s.loadMakerSettings();
                           q.leftHandedMouse = ! q.leftHandedMouse;
                           s.setMakerInt (leftHandedKey, q.leftHandedMouse ? 1 : 0);
                           s.saveMakerSettings();
                           t.applyLeftHandedMouse (q.leftHandedMouse);
                       }));
    menu.addSeparator();

    // 14: accelerated drawing, as the maker settings hold it.
    p.accelerateGui = settings.getMakerBool (acceleratedKey, false);
    menu.addItem (WindowTexts::get (WindowText::acceleratedDrawing), true, p.accelerateGui,
                  act ([] (SettingsMenuTarget& t, VelkProcessor& q)
                       {
                           q.accelerateGui = ! q.accelerateGui;
                           auto& s = t.getMenuSettings();
                           s.loadMakerSettings();
                           s.setMakerInt (acceleratedKey, q.accelerateGui ? 1 : 0);
                           s.saveMakerSettings();
                           t.applyAcceleratedDrawing (q.accelerateGui);
                       }));

    // 15: skin brightness and contrast.
    juce::PopupMenu skin;
    skin.addSubMenu (WindowTexts::get (WindowText::brightness), buildSkinSteps (act, p.brightness, true));
    skin.addSubMenu (WindowTexts::get (WindowText::contrast), buildSkinSteps (act, p.contrast, false));
    menu.addSubMenu (WindowTexts::get (WindowText::skin), skin);

    // 16: window size.
    juce::PopupMenu sizes;
    // Worked out once for all three items; -1 matches no index, so an unusual size shows no tick.
    const int sizeChoice = windowSizeChoice (p.windowSize);

    for (int i = 0; i < 3; ++i)
    {
        const double scale = windowScales[i];
        sizes.addItem (WindowTexts::get (windowSizeTexts[i]), true, sizeChoice == i,
                       act ([scale] (SettingsMenuTarget& t, VelkProcessor& q)
                            {
                                // The scale is set before the resize and saved after it, so the
                                // settings are written once the editor has taken its new size.
                                q.windowSize = scale;
                                const auto size = editorSizeFor (scale);
                                t.resizeEditor (size.x, size.y);
                                q.saveSettings();
                            }));
    }

    menu.addSubMenu (WindowTexts::get (WindowText::windowSize), sizes);
    menu.addSeparator();

    // 18, 19: web page and about box.
    menu.addItem (WindowTexts::get (WindowText::webItem),
                  act ([] (SettingsMenuTarget& t, VelkProcessor&) { t.openWebPage (webAddress()); }));
    menu.addItem (WindowTexts::get (WindowText::aboutItem),
                  act ([] (SettingsMenuTarget& t, VelkProcessor&) { t.showAboutBox(); }));
    return menu;
}
} // namespace SettingsMenu
