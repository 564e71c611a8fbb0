#pragma once

#include <juce_core/juce_core.h>

#include <memory>

// Presets of the XML format whose root element is "tal" (files ".pjunoxl"): the program marked
// current becomes one converted preset.
//
// Values reach our parameters in the forms the state reader takes: switches and continuous
// values as numbers 0..1, choices as one of their own choice texts, the octave as the
// "Octave" choice.
namespace velk
{
namespace TalPresetReader
{
/** True when the file parses (safely) as XML with the root "tal", ignoring case. */
bool isTalDocument (const juce::File& file);

/** Converts the current program into `targetFolder`; the written file, or an empty File. */
juce::File readTalPreset (const juce::File& file, const juce::File& targetFolder);

/** A new "VELK_SETTINGS" element from one "program" element. */
std::unique_ptr<juce::XmlElement> mapTalParameters (const juce::XmlElement& program);
} // namespace TalPresetReader
} // namespace velk
