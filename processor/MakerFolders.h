#pragma once

#include <juce_core/juce_core.h>

// The maker's folder tree, shared by every product of the maker and by every instance of this
// one: settings, presets, the MIDI-learn map and the notification cache all live below one
// root.
//
//   root                        dataRoot(): VELK_DATA_ROOT, else the platform's folder
//   root/Corvessa               base folder
//   root/Corvessa/Settings      settings folder: Corvessa.cvs, VELK.cvs, VELK.cml
//   root/Corvessa/Temp          temp folder
//   root/Corvessa/Temp/News     news folder: VELK.cvn
//   root/Corvessa/Presets/VELK  presets folder
//
// On Windows the root is the shell's common documents folder. On Linux the framework maps that
// location to /opt, which users cannot write, so the root is the per-user data folder (the XDG
// data home, ~/.local/share when unset). The environment variable VELK_DATA_ROOT replaces the
// root everywhere, so tests and users can point every file the product writes elsewhere.
//
// Threads: any thread may call these, but every folder getter may create folders on disk, so
// the audio thread never does; it uses paths resolved beforehand.
namespace velk
{
struct MakerFolders
{
    static constexpr const char* rootVariable = "VELK_DATA_ROOT";
    static constexpr const char* makerName = "Corvessa";
    static constexpr const char* productName = "VELK";

    /** The folder everything lives under. Never empty and always absolute: a relative
        VELK_DATA_ROOT is taken from the current working directory, an empty one is ignored,
        and missing home variables fall back to the account's home, then the temp folder.
        Creates nothing. */
    static juce::File dataRoot();

    /** Follows a symbolic link to its target, then creates the folder (and its parents) when
        nothing exists at the path. Returns the folder to use; a failed creation is silent and
        later file operations in it fail on their own. */
    static juce::File ensureFolderExists (const juce::File& folder);

    // Each of these is built from a fresh dataRoot() and ensured on the way down.
    static juce::File baseFolder();
    static juce::File settingsFolder();
    static juce::File tempFolder();
    static juce::File newsFolder();
    static juce::File presetsFolder();

    // Files: the folders on the way are ensured, the file itself is not created.
    static juce::File makerSettingsFile();       // settings folder/Corvessa.cvs
    static juce::File productSettingsFile();     // settings folder/VELK.cvs
    static juce::File midiLearnFile();           // settings folder/VELK.cml
    static juce::File notificationCacheFile();   // news folder/VELK.cvn
};
} // namespace velk
