#pragma once

#include <juce_core/juce_core.h>

class VelkProcessor;

// Preset files (".cvp": the state document as XML text) and the clipboard, which moves the same
// document as text.
//
// A file counts as one of our presets only when its first 4096 bytes hold the load marker; a
// file just saved must hold the save marker there. Every state document and every converted
// preset starts with its root element, so both markers stand near its top.
//
// Threads: message thread.
namespace PresetFiles
{
constexpr int markerWindowBytes = 4096;

juce::String loadMarker();
juce::String saveMarker();

/** The state document's text in the framework's default XML form (declaration, lines wrapped
    at 60 columns, "\r\n" line ends). */
juce::String documentText (const juce::XmlElement& document);

/** Whether the file's first 4096 bytes hold `marker`. */
bool hasMarker (const juce::File& file, const juce::String& marker);

/** Loads a preset: "Bypass" and the locked parameters keep their values. The processor's
    presetPath names the file afterwards, but only when it was loaded. Returns whether it was. */
bool loadPresetFile (VelkProcessor& processor, const juce::File& file);

/** Writes the current state as a preset. Returns the empty text on success, otherwise the
    message to show. A save counts only when the write succeeded and the file reads back with
    the save marker; a failed save leaves no empty file behind. */
juce::String savePresetFile (VelkProcessor& processor, const juce::File& file);

void copyStateToClipboard (VelkProcessor& processor);

/** Applies the clipboard's state document with "Bypass" and the locked parameters; text that
    is no state document changes nothing. Returns whether it was applied. */
bool pasteStateFromClipboard (VelkProcessor& processor);

/** Applies a state document given as text, as the clipboard paste does. */
bool applyStateText (VelkProcessor& processor, const juce::String& text);
} // namespace PresetFiles
