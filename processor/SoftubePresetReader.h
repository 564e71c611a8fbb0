#pragma once

#include <juce_core/juce_core.h>

#include <map>
#include <memory>

// Softube preset files (".softubepreset", JSON): every preset in the file that belongs to the
// plug-in "Model 84" becomes one converted preset.
namespace velk
{
namespace SoftubePresetReader
{
/** Parameter name (compared without regard to case) to value. */
struct ParameterMap
{
    double get (const juce::String& name, double defaultValue) const;
    void set (const juce::String& name, double value);
    void setText (const juce::String& name, const juce::String& valueText);   // read as a number by get()
    bool isEmpty() const { return values.empty(); }

    std::map<juce::String, juce::String> values;   // keyed by the lower-case name
};

/** True when the file is a Softube preset file with at least one "Model 84" preset. */
bool isSoftubePreset (const juce::File& file);

/** Converts every "Model 84" preset of the file into `targetFolder`; the files written. */
juce::Array<juce::File> readSoftubePresets (const juce::File& file, const juce::File& targetFolder);

ParameterMap readSoftubeParameters (const juce::var& preset);

std::unique_ptr<juce::XmlElement> mapSoftubeParameters (const ParameterMap& parameters);
} // namespace SoftubePresetReader
} // namespace velk
