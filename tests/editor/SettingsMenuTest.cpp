#include "editor/SettingsMenu.h"
#include "editor/WindowTexts.h"
#include "processor/SettingsStore.h"
#include "standalone/StandaloneHost.h"
#include "tests/editor/EditorWindowsTestSupport.h"

namespace juce
{
// Lets a failed comparison print the entries in one readable line. It sits in namespace juce
// because GoogleTest finds PrintTo by looking in the namespace of the argument's type.
inline void PrintTo (const StringArray& lines, std::ostream* os) { *os << lines.joinIntoString (" | "); }
} // namespace juce

namespace
{
// Stands in for the main window: records what the menu asks of it.
struct RecordingTarget final : SettingsMenuTarget
{
    // Keeps a reference, so the processor must outlive the target.
    explicit RecordingTarget (VelkProcessor& p) : processor (p) {}

    VelkProcessor& getMenuProcessor() override { return processor; }
    SettingsStore& getMenuSettings() override { return settings; }
    // Dereferences the window, so a menu has to be built while the window still exists.
    juce::Component& getLifetimeComponent() override { return *window; }
    void applyLeftHandedMouse (bool on) override { calls.add ("leftHanded " + juce::String ((int) on)); }
    void applyLfoTriggerMomentary (bool on) override { calls.add ("momentary " + juce::String ((int) on)); }
    void applyAcceleratedDrawing (bool on) override { calls.add ("accelerated " + juce::String ((int) on)); }
    void reloadSkin() override { calls.add ("reload"); }
    void resizeEditor (int w, int h) override { calls.add ("size " + juce::String (w) + "x" + juce::String (h)); }
    void startPresetImport() override { calls.add ("import"); }
    void showAboutBox() override { calls.add ("about"); }
    void openWebPage (const juce::URL& u) override { calls.add ("web " + u.toString (true)); }

    VelkProcessor& processor;
    SettingsStore settings;
    // Held by pointer so that a test can destroy the window while the target itself lives on.
    std::unique_ptr<juce::Component> window = std::make_unique<juce::Component>();
    juce::StringArray calls;
};

// Plays the standalone program's host for one processor. The menu is not handed this object by the
// tests; it only has to be alive while a menu is built and used.
struct FakeHost final : kestrix::StandaloneHost
{
    explicit FakeHost (const juce::AudioProcessor& p) : runs (&p) {}
    void showAudioSettingsDialog() override { calls.add ("audio settings"); }
    int getMidiChannel() const override { return channel; }
    void setMidiChannel (int c) override { channel = c; calls.add ("channel " + juce::String (c)); }
    // Compares addresses, so a second processor with equal settings is still a different one.
    bool isRunning (const juce::AudioProcessor& p) const noexcept override { return &p == runs; }

    const juce::AudioProcessor* runs;
    // -1 means all channels: choosing "All" sets this value, and the entry is ticked while it is
    // set.
    int channel = -1;
    juce::StringArray calls;
};

juce::String text (WindowText t) { return WindowTexts::get (t); }

// One line per entry: "---" for a separator, "name >" for a submenu, "[x] name" when ticked.
juce::StringArray describe (const juce::PopupMenu& menu)
{
    juce::StringArray lines;
    juce::PopupMenu::MenuItemIterator it (menu);

    while (it.next())
    {
        const auto& item = it.getItem();

        // Separators are told apart first because they have no text of their own to list.
        if (item.isSeparator)
            lines.add ("---");
        else
            lines.add ((item.isTicked ? "[x] " : "") + item.text + (item.subMenu != nullptr ? " >" : ""));
    }

    return lines;
}

// The item reached by a path of texts ("Skin", "Brightness", "+10%").
juce::PopupMenu::Item* find (juce::PopupMenu& menu, juce::StringArray path)
{
    // The result points into the menu passed in, so the caller must keep that menu alive while
    // using it.
    juce::PopupMenu::MenuItemIterator it (menu);

    while (it.next())
    {
        auto& item = it.getItem();

        if (item.text != path[0])
            continue;

        // With three texts, the first two calls each match one and go a level down; the third call
        // has one text left and returns its item.
        if (path.size() == 1)
            return &item;

        // The path is this call's own copy, so shortening it leaves the caller's list whole.
        path.remove (0);
        // The first entry with a matching text decides: if it has no submenu the search ends with
        // null, and later entries of the same text are not tried.
        return item.subMenu != nullptr ? find (*item.subMenu, path) : nullptr;
    }

    return nullptr;
}

// Fixture for the menu tests. It adds the recording target to the processor of the base class, and
// helpers that build a menu, read a level of it or click an entry.
class SettingsMenuTest : public velk::test::WindowsTest
{
protected:
    juce::PopupMenu build() { return SettingsMenu::build (target); }

    juce::StringArray describeAt (juce::StringArray path)
    {
        auto menu = build();
        auto* item = find (menu, path);
        // A wrong path gives the word "missing" and not an empty list, so it can't pass for a
        // submenu without entries.
        return item != nullptr && item->subMenu != nullptr ? describe (*item->subMenu) : juce::StringArray { "missing" };
    }

    void choose (juce::StringArray path)
    {
        auto menu = build();
        auto* item = find (menu, path);
        // A fatal assertion leaves this helper but not the calling test, which goes on and may
        // report follow-up failures. It also keeps a null item from being dereferenced below.
        ASSERT_NE (item, nullptr) << path.joinIntoString (" / ");
        ASSERT_TRUE (item->action != nullptr);
        // Runs while the local menu, which owns the item, is still alive.
        item->action();
    }

    // The product settings as a processor made now reads them.
    std::unique_ptr<VelkProcessor> reread() { return std::make_unique<VelkProcessor>(); }

    // Reads through a store of its own, so it sees what was saved and not what the target holds in
    // memory. Callers pass the opposite of the value they expect as fallback; a key that was not
    // saved then fails the check.
    bool makerSwitch (const char* key, bool fallback)
    {
        SettingsStore store;
        store.loadMakerSettings();
        return store.getMakerBool (key, fallback);
    }

    // Initialised during construction, before SetUp runs, so the base class must have made the
    // processor by then.
    std::shared_ptr<RecordingTarget> target = std::make_shared<RecordingTarget> (*processor);
};

const juce::StringArray sizeTexts { text (WindowText::sizeSmall), text (WindowText::sizeNormal), text (WindowText::sizeLarge) };
} // namespace

TEST_F (SettingsMenuTest, StructureInThePlugInAndInTheStandaloneProgram)
{
    // These two values are set here so that the expected ticks don't depend on defaults: the first
    // entry is listed without a tick, soft clip with one.
    processor->parameter (velk::param::DcoLfoExtended)->setValueNotifyingHost (0.0f);
    processor->softClip = true;
    const juce::StringArray pluginMenu {
        "Global Settings >", "---", text (WindowText::dcoLfoExtended), "---", text (WindowText::importPresets),
        text (WindowText::presetClipboard) + " >", "---", text (WindowText::notifications),
        text (WindowText::leftHandedMouse), "---", text (WindowText::acceleratedDrawing), text (WindowText::skin) + " >",
        text (WindowText::windowSize) + " >", "---", text (WindowText::webItem), text (WindowText::aboutItem),
    };

    // Notifications are off in the test's maker settings.
    EXPECT_EQ (describe (build()), pluginMenu);
    // Needs a name: find takes a reference it can change, and the item it returns lives inside
    // this menu.
    auto menu = build();
    ASSERT_NE (find (menu, { "Global Settings" }), nullptr);
    EXPECT_NE (find (menu, { "Global Settings" })->image, nullptr) << "the submenu carries its icon";
    EXPECT_EQ (describeAt ({ "Global Settings" }),
               (juce::StringArray { "Background Noise >", text (WindowText::lfoTriggerMomentary),
                                    text (WindowText::velocityToVcfEnvelope), "[x] " + text (WindowText::softClip), "---" }));
    EXPECT_EQ (describeAt ({ "Global Settings", "Background Noise" }), (juce::StringArray { "0", "---", "[x] 1", "3", "6" }));
    EXPECT_EQ (describeAt ({ text (WindowText::presetClipboard) }),
               (juce::StringArray { text (WindowText::copyPreset), text (WindowText::pastePreset) }));

    // A host registered for another processor is not ours: still the plug-in menu.
    {
        // isRunning answers true for this processor, so a willing host alone doesn't bring the
        // extra entries; the processor must also be of the standalone type, as below. The block
        // ends this host's life before the next one is made.
        FakeHost other (*processor);
        EXPECT_EQ (describe (build()), pluginMenu) << "a plug-in processor never finds the program's host";
    }

    // The standalone program: audio settings and the MIDI channel after the global settings.
    juce::AudioProcessor::setTypeOfNextNewPlugin (juce::AudioProcessor::wrapperType_Standalone);
    auto standalone = std::make_unique<VelkProcessor>();
    // Put back at once, because the type stays in force for processors made later, while the one
    // just made keeps its own.
    juce::AudioProcessor::setTypeOfNextNewPlugin (juce::AudioProcessor::wrapperType_Undefined);
    ASSERT_EQ (standalone->wrapperType, juce::AudioProcessor::wrapperType_Standalone);

    FakeHost host (*standalone);
    host.channel = 5;
    target = std::make_shared<RecordingTarget> (*standalone);
    auto expected = pluginMenu;
    // Rising positions keep the three new lines in order after the first separator; the entry that
    // was at 2 ends up at 5.
    expected.insert (2, text (WindowText::audioMidiSettings));
    expected.insert (3, text (WindowText::midiChannel) + " >");
    expected.insert (4, "---");
    EXPECT_EQ (describe (build()), expected);

    juce::StringArray channels { "All", "---" };
    for (int c = 1; c <= 16; ++c)
        channels.add ((c == 5 ? "[x] " : "") + juce::String (c));
    EXPECT_EQ (describeAt ({ text (WindowText::midiChannel) }), channels);

    choose ({ text (WindowText::midiChannel), "All" });
    choose ({ text (WindowText::audioMidiSettings) });
    EXPECT_EQ (host.calls, (juce::StringArray { "channel -1", "audio settings" }));
    EXPECT_TRUE (describeAt ({ text (WindowText::midiChannel) }).contains ("[x] All"));
    // The target refers to the local standalone processor, which goes at the end of this test,
    // before the fixture's members do.
    target.reset();
}

TEST_F (SettingsMenuTest, TicksFollowWindowSizeBrightnessAndContrast)
{
    // ticked is the position of the ticked entry, or -1 for none.
    struct SizeCase { double scale; int ticked; };
    // The values sit on both sides of each limit: 0.5 up to below 0.99 ticks the first entry, 0.99
    // to 1.01 the second, above 1.01 to 2.0 the third, and sizes outside tick nothing.
    const SizeCase sizes[] = { { 0.49, -1 }, { 0.5, 0 }, { 0.6, 0 }, { 0.989, 0 }, { 0.99, 1 }, { 1.0, 1 },
                               { 1.01, 1 }, { 1.011, 2 }, { 1.8, 2 }, { 2.0, 2 }, { 2.01, -1 } };

    for (const auto& c : sizes)
    {
        processor->windowSize = c.scale;
        const auto lines = describeAt ({ text (WindowText::windowSize) });
        ASSERT_EQ (lines.size(), 3);
        for (int i = 0; i < 3; ++i)
            EXPECT_EQ (lines[i].startsWith ("[x] "), i == c.ticked) << c.scale << " item " << i;
    }

    struct SkinCase { float brightness, contrast; const char* brightTick; const char* contrastTick; };
    // A null tick means that no level matches. 0.12 lies between two levels, and 0.1000001 shows
    // that even a tiny distance from 0.1 is not rounded to "+10%".
    const SkinCase skins[] = { { 0.0f, 0.0f, "0%", "0%" },      { 0.05f, -0.3f, "+5%", "-30%" },
                               { 0.12f, 0.3f, nullptr, "+30%" }, { -0.25f, 0.1f, "-25%", "+10%" },
                               { 0.1000001f, 0.0f, nullptr, "0%" } };

    for (const auto& c : skins)
    {
        processor->brightness = c.brightness;
        processor->contrast = c.contrast;

        for (const bool brightness : { true, false })
        {
            const auto lines = describeAt ({ text (WindowText::skin), text (brightness ? WindowText::brightness : WindowText::contrast) });
            // Thirteen levels at 0 to 12, then the separator at 13 and the reset entry at 14.
            ASSERT_EQ (lines.size(), 15);
            EXPECT_EQ (lines[13], "---");
            EXPECT_EQ (lines[14], text (WindowText::reset));
            const char* tick = brightness ? c.brightTick : c.contrastTick;
            // Collects all ticked lines, so a second tick fails as surely as a missing one. The
            // mark "[x] " is four characters long.
            juce::StringArray ticked;
            for (const auto& line : lines)
                if (line.startsWith ("[x] "))
                    ticked.add (line.substring (4));
            EXPECT_EQ (ticked, tick != nullptr ? juce::StringArray { tick } : juce::StringArray()) << c.brightness << " / " << c.contrast;
        }
    }
}

TEST_F (SettingsMenuTest, GlobalSettingsActionsChangeAndSaveTheSettings)
{
    processor->backgroundNoise = 2;
    EXPECT_EQ (describeAt ({ "Global Settings", "Background Noise" }), (juce::StringArray { "0", "---", "1", "3", "6" }))
        << "a level between the items ticks none";

    // Starting from 2, each choice changes the level, so an action that did nothing would be
    // noticed.
    for (int level : { 0, 1, 3, 6 })
    {
        choose ({ "Global Settings", "Background Noise", juce::String (level) });
        EXPECT_EQ (processor->backgroundNoise.load(), level);
        EXPECT_EQ (reread()->backgroundNoise.load(), level) << "saved";
    }

    choose ({ "Global Settings", text (WindowText::lfoTriggerMomentary) });
    EXPECT_TRUE (processor->lfoTriggerMomentary);
    EXPECT_TRUE (target->calls.contains ("momentary 1"));

    choose ({ "Global Settings", text (WindowText::velocityToVcfEnvelope) });
    EXPECT_TRUE (processor->velocityToVcfEnvelope);
    EXPECT_TRUE (processor->engine.velocityToEnvelope.load()) << "the voices follow at once";

    // The starting value is not set by this test, so it is remembered and the click only has to
    // reverse it.
    const bool softClip = processor->softClip.load();
    choose ({ "Global Settings", text (WindowText::softClip) });
    EXPECT_NE (processor->softClip.load(), softClip);

    const auto saved = reread();
    EXPECT_TRUE (saved->lfoTriggerMomentary);
    EXPECT_TRUE (saved->velocityToVcfEnvelope);
    EXPECT_NE (saved->softClip.load(), softClip);
    EXPECT_TRUE (describeAt ({ "Global Settings" }).contains ("[x] " + text (WindowText::lfoTriggerMomentary)));
}

TEST_F (SettingsMenuTest, MainMenuActionsReachProcessorSettingsAndWindow)
{
    auto& extended = *processor->parameter (velk::param::DcoLfoExtended);
    // A value between the ends counts as on at 0.6: the first click goes to 0, the second to 1.
    extended.setValueNotifyingHost (0.6f);
    choose ({ text (WindowText::dcoLfoExtended) });
    EXPECT_EQ (extended.getValue(), 0.0f);
    choose ({ text (WindowText::dcoLfoExtended) });
    EXPECT_EQ (extended.getValue(), 1.0f);
    EXPECT_TRUE (describe (build()).contains ("[x] " + text (WindowText::dcoLfoExtended)));

    // Notifications: the maker-wide switch, the opposite of what the build read.
    EXPECT_FALSE (makerSwitch ("CV-pn1", true));
    choose ({ text (WindowText::notifications) });
    EXPECT_TRUE (makerSwitch ("CV-pn1", false));
    EXPECT_TRUE (describe (build()).contains ("[x] " + text (WindowText::notifications)));
    {
        // Built while notifications are on, so its click writes off. An action that read the
        // stored 0 again would write on, and the check below would fail.
        auto menu = build();
        SettingsStore elsewhere; // switched off elsewhere after this build...
        elsewhere.loadMakerSettings();
        elsewhere.setMakerInt ("CV-pn1", 0);
        elsewhere.saveMakerSettings();
        find (menu, { text (WindowText::notifications) })->action();
        EXPECT_FALSE (makerSwitch ("CV-pn1", true)) << "...the click writes the opposite of what the build showed";
    }

    choose ({ text (WindowText::leftHandedMouse) });
    EXPECT_TRUE (processor->leftHandedMouse);
    EXPECT_TRUE (makerSwitch ("CV-LHMouse", false));
    EXPECT_TRUE (reread()->leftHandedMouse) << "the next processor reads it";

    choose ({ text (WindowText::acceleratedDrawing) });
    EXPECT_TRUE (processor->accelerateGui);
    EXPECT_TRUE (makerSwitch ("CV-AccelerateGUI", false));
    choose ({ text (WindowText::acceleratedDrawing) });
    EXPECT_FALSE (makerSwitch ("CV-AccelerateGUI", true));

    choose ({ text (WindowText::skin), text (WindowText::brightness), "+10%" });
    choose ({ text (WindowText::skin), text (WindowText::contrast), "-30%" });
    EXPECT_EQ (processor->brightness, 0.1f);
    EXPECT_EQ (processor->contrast, -0.3f);
    EXPECT_EQ (reread()->contrast, -0.3f);
    // Reset is chosen in the contrast submenu, yet brightness goes back from 0.1 to 0 as well.
    choose ({ text (WindowText::skin), text (WindowText::contrast), text (WindowText::reset) });
    EXPECT_EQ (processor->brightness, 0.0f);
    EXPECT_EQ (processor->contrast, 0.0f);

    // Ends on the normal size, so the scale checked below is 1.0.
    for (int i : { 0, 2, 1 })
        choose ({ text (WindowText::windowSize), sizeTexts[i] });
    EXPECT_EQ (processor->windowSize, 1.0);

    choose ({ text (WindowText::importPresets) });
    choose ({ text (WindowText::webItem) });
    choose ({ text (WindowText::aboutItem) });

    // The whole list in click order. The size lines fit 1200x625 with fractions dropped: 0.75 of
    // 625 is 468.75, giving 468, and 1.25 of it is 781.25, giving 781. The dcoLfoExtended and
    // notifications clicks leave no line, as they ask nothing of the window.
    EXPECT_EQ (target->calls,
               (juce::StringArray { "leftHanded 1", "accelerated 1", "accelerated 0", "reload", "reload", "reload",
                                    "size 900x468", "size 1500x781", "size 1200x625", "import",
                                    "web " + SettingsMenu::webAddress().toString (true), "about" }));
    EXPECT_TRUE (SettingsMenu::webAddress().toString (false).startsWith ("https://"));
}

TEST_F (SettingsMenuTest, ClipboardCopiesAndPastesTheSound)
{
    auto& cutoff = *processor->parameter (velk::param::VcfFrequency);
    cutoff.setValueNotifyingHost (0.25f);
    choose ({ text (WindowText::presetClipboard), text (WindowText::copyPreset) });
    // Moved away after copying, so the paste has to bring 0.25 back.
    cutoff.setValueNotifyingHost (0.75f);
    choose ({ text (WindowText::presetClipboard), text (WindowText::pastePreset) });
    EXPECT_NEAR (cutoff.getValue(), 0.25f, 1.0e-6f);
}

TEST_F (SettingsMenuTest, ActionsOfAMenuWhoseWindowWentDoNothing)
{
    auto menu = build();
    // The window goes after the build, while target and processor stay alive, so the actions are
    // stopped by the lost window alone.
    target->window.reset();
    find (menu, { text (WindowText::aboutItem) })->action();
    find (menu, { text (WindowText::leftHandedMouse) })->action();
    EXPECT_TRUE (target->calls.isEmpty());
    EXPECT_FALSE (processor->leftHandedMouse);
}
