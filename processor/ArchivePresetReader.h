#pragma once

#include <juce_core/juce_core.h>

#include <map>
#include <memory>
#include <vector>

// Presets kept in text archives (a serialised archive marked "22 serialization::archive" whose
// entries are name-number pairs with "Juno"-prefixed names). Each file becomes one converted
// preset, with a plain-text dump of every pair found written next to it.
namespace velk
{
namespace ArchivePresetReader
{
/** Name (compared without regard to case) to number text; the later of two equal names wins.
    The order in which names were first found is kept for the dump. */
struct PairTable
{
    void set (const juce::String& name, const juce::String& value);
    bool contains (const juce::String& name) const;
    juce::String text (const juce::String& name) const;
    double get (const juce::String& name, double defaultValue) const;
    bool isEmpty() const { return values.empty(); }

    std::map<juce::String, std::pair<juce::String, juce::String>> values;  // lower-case name -> (name as first found, value)
};

/** The file is a text archive this reader understands. Its start must carry the archive mark,
    so large unrelated files are never read whole. */
bool isArchivePreset (const juce::File& file);

/** Every name-number pair of the text, left to right. A name is a whole identifier (letters,
    digits, underscore) of one of the archive's families (Juno..., Env_..., Env1_..., ADSR_...,
    HPF_..., Portamento_..., Octave..., Key...), followed by white space and a number, which may
    carry a sign, a fraction and an exponent. */
PairTable parseArchivePairs (const juce::String& text);

std::unique_ptr<juce::XmlElement> mapArchiveParameters (const PairTable& pairs);

/** Writes "<outputName>_arturia_raw.txt" into the target folder; true when written. */
bool writeArchiveDump (const juce::File& targetFolder, const juce::String& outputName,
                       const PairTable& pairs, const juce::File& foreignFile);

juce::File readArchivePreset (const juce::File& file, const juce::File& targetFolder);
} // namespace ArchivePresetReader
} // namespace velk
