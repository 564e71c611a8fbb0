#pragma once

#include <juce_core/juce_core.h>

/** The editor windows' own texts (menu items, the about box, the notification placeholders,
    the import dialogs), each stored scrambled with the same scrambler as EncipheredTexts and
    assembled when needed. */
enum class WindowText
{
    audioMidiSettings,
    midiChannel,
    dcoLfoExtended,
    importPresets,
    presetClipboard,
    copyPreset,
    pastePreset,
    notifications,
    leftHandedMouse,
    acceleratedDrawing,
    skin,
    brightness,
    contrast,
    reset,
    windowSize,
    sizeSmall,
    sizeNormal,
    sizeLarge,
    webItem,
    webAddress,
    aboutItem,
    lfoTriggerMomentary,
    velocityToVcfEnvelope,
    softClip,
    placeholderId,
    downloadMarker,
    nothingNewTitle,
    nothingNewText,
    switchedOffTitle,
    switchedOffText,
    versionLead,
    versionMiddle,
    versionTag,
    heading1,
    text1,
    heading2,
    text2,
    heading3,
    text3,
    heading4,
    text4,
    bubble1,
    bubble2,
    bubble3,
    bubble4,
    bubble5,
    importTitle,
    importPatterns,
    importedFolderTitle,
    importedFileTitle,
    folderFailedTitle,
    fileFailedTitle,
};

namespace WindowTexts
{
/** The plain text of one entry. */
juce::String get (WindowText which);
} // namespace WindowTexts
