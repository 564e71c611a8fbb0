#pragma once

#include <juce_core/juce_core.h>

#include <memory>

// Converting other synthesizers' presets into our own ".cvp" presets. Three formats are
// understood, each by its own reader (TalPresetReader, SoftubePresetReader,
// ArchivePresetReader); this file holds the dispatch and the rules all three share for naming
// and writing a converted preset.
//
// Foreign files are outside input: they are recognised by extension and their first bytes
// before they are read, read with a size cap, parsed through SafeXml, and every output name is
// filtered so that nothing is ever written outside the target folder.
//
// Threads: message thread (file I/O).
namespace velk
{
namespace ForeignPresetImport
{
constexpr const char* importFolderName = "Imported Presets";
constexpr const char* fallbackName = "Converted";
constexpr int maximumNameLength = 64;
constexpr juce::int64 maximumFileBytes = 4 * 1024 * 1024;
constexpr int sniffBytes = 4096;
constexpr int maximumFolderDepth = 32;

/** The import root: the presets folder + "Imported Presets" (not created). */
juce::File importRoot();

/** Converts every recognised file below `folder` (links followed, but never in a cycle) into
    `targetFolder`, flat. Returns the files written, a name written twice listed twice. */
juce::Array<juce::File> convertPresetFolder (const juce::File& folder, const juce::File& targetFolder);

struct ImportOutcome
{
    juce::Array<juce::File> written;
    juce::String message;   // what the import command shows; empty when nothing was chosen
};

/** The import command's work for the item the user chose: a folder F is converted into the
    import root's sub-folder named after F, a single file straight into the import root. */
ImportOutcome importChosen (const juce::File& chosen);

/** Converts one chosen file, recognised by its content first: XML with root "tal" (any
    extension), then a text archive, then a Softube preset (its first converted preset). */
juce::File convertPresetFile (const juce::File& file, const juce::File& targetFolder);

/** The text of a converted preset: the framework's default XML text form, with an XML
    declaration in front when the element's text lacks one. */
juce::String presetXmlToText (const juce::XmlElement& document);

/** The file's whole content as UTF-8 text; empty when it can't be read or is larger than the cap. */
juce::String loadFileText (const juce::File& file);

/** Up to `sniffBytes` bytes from the start of the file, as text. */
juce::String loadFileStart (const juce::File& file);

/** `name` with every character other than letters, digits, blank and underscore removed,
    trimmed and capped; empty when nothing remains. */
juce::String filterPresetName (const juce::String& name);

/** Writes one converted preset named `name` (already filtered, or filtered here; `fallback`
    when nothing remains) into `targetFolder`, replacing a file of that name. Returns the file,
    or an empty File when it was not written. The file is checked to lie directly in the target
    folder before anything is written. */
juce::File writeConvertedPreset (const juce::XmlElement& document, const juce::String& name,
                                 const juce::String& fallback, const juce::File& targetFolder);

/** The value written for a number clamped to 0..1: the number form the state reader takes. */
double clampUnit (double value);

/** A new, empty "VELK_SETTINGS" element. */
std::unique_ptr<juce::XmlElement> createConvertedDocument();
} // namespace ForeignPresetImport
} // namespace velk
