#pragma once

#include "processor/SettingsStore.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace kestrix
{
/** The preset box of the top bar: a label with the current preset's name and, on a click, a
    menu that mirrors the presets folder tree (one submenu per folder, one item per ".cvp" file,
    then "Open presets folder"). Item id k is the preset paths[k - 1]; every choice is told to the
    editor by a change message, and the editor loads the file.

    Item ids follow a depth-first walk: at every level first the subfolders in natural order with
    everything inside them, then the level's own files. Links to folders are followed; a link
    back into a folder already being walked, or a tree deeper than maxFolderDepth, is not.

    Threads: message thread only; folders are scanned when the menu is built. */
class ComboboxSubmenu : public juce::Component,
                        public juce::ChangeBroadcaster,
                        public juce::Timer
{
public:
    ComboboxSubmenu();
    ~ComboboxSubmenu() override;

    void buildPresetMenu (bool deferred);
    void itemChosen (int itemId);
    void selectNext();
    void selectPath (const juce::String& path, bool displayOnly, bool rebuildMenu);
    juce::String getCurrentPath() const;
    void setMenuLookAndFeel (juce::LookAndFeel* lookAndFeel);

    void mouseDown (const juce::MouseEvent&) override;
    void lookAndFeelChanged() override;
    void resized() override;
    void timerCallback() override;

    static constexpr int openFolderItemId = 99999;
    static constexpr int maxFolderDepth = 16;

    bool menuBuilt = false;
    juce::Label nameLabel;
    juce::PopupMenu presetMenu;
    juce::StringArray paths;
    int itemCount = 0;
    int currentIndex = 0;
    SettingsStore settings;

private:
    void addPresetFolder (juce::PopupMenu& menu, const juce::File& folder, juce::StringArray& walked);
    void addPresetFiles (juce::PopupMenu& menu, const juce::File& folder);

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ComboboxSubmenu)
};
} // namespace kestrix
