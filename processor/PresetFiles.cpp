/*
 * Carries the processor's state document to and from preset files and the clipboard. Loading
 * passes the marker check, the XML parser and applyStateXml in that order and stops at the first
 * failure, so presetPath is set last. Saving creates the document before it touches the disk, then
 * reads the file back to confirm it.
 */
#include "processor/PresetFiles.h"

#include "editor/EncipheredTexts.h"
#include "processor/OutsideText.h"
#include "processor/SafeXml.h"
#include "processor/VelkProcessor.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace PresetFiles
{
namespace
{
juce::String fileStart (const juce::File& file)
{
    if (! file.existsAsFile() || file.getSize() <= 0)
        return {};

    juce::FileInputStream stream (file);

    if (! stream.openedOk())
        return {};

    // The buffer isn't zero-terminated, so the loop below is bounded by the number of bytes read.
    char buffer[markerWindowBytes];
    const auto got = stream.read (buffer, markerWindowBytes);

    if (got <= 0)
        return {};

    // Text up to the first zero byte.
    int length = 0;
    while (length < got && buffer[length] != 0)
        ++length;

    // The window may end inside a character: that last character is left out.
    return velk::OutsideText::decodeOrEmpty (buffer, (size_t) length, velk::OutsideText::Ending::mayBeCut);
}
} // namespace

juce::String loadMarker() { return EncipheredTexts::get (EncipheredText::presetLoadMarker); }
juce::String saveMarker() { return EncipheredTexts::get (EncipheredText::presetSaveMarker); }

juce::String documentText (const juce::XmlElement& document)
{
    return document.toString();
}

bool hasMarker (const juce::File& file, const juce::String& marker)
{
    return fileStart (file).contains (marker);
}

bool loadPresetFile (VelkProcessor& processor, const juce::File& file)
{
    // Checked before parsing, so a file without the marker costs one short read.
    if (! hasMarker (file, loadMarker()))
        return false;

    auto document = velk::SafeXml::parseFile (file);

    if (document == nullptr || ! processor.applyStateXml (document.get(), true))
        return false;

    processor.presetPath = file.getFullPathName();
    return true;
}

juce::String savePresetFile (VelkProcessor& processor, const juce::File& file)
{
    const auto failure = EncipheredTexts::get (EncipheredText::presetSaveFailure);
    auto document = processor.createStateXml();

    if (document == nullptr)
        return failure;

    // Must be taken before create(), which would make the answer true for a new file too.
    const bool existedBefore = file.existsAsFile();

    if (! existedBefore && ! file.create())
        return failure;

    // The framework writes through a temporary file and replaces the target only on success,
    // so an older preset of that name survives a failed write untouched.
    const bool written = document->writeTo (file);

    if (written && hasMarker (file, saveMarker()))
        return {};

    // Removes only the empty file that create() made above. A file that was there before stays,
    // and so does a new one that has content but failed the marker check.
    if (! existedBefore && file.existsAsFile() && file.getSize() == 0)
        file.deleteFile();

    return failure;
}

void copyStateToClipboard (VelkProcessor& processor)
{
    if (auto document = processor.createStateXml())
        juce::SystemClipboard::copyTextToClipboard (documentText (*document));
}

// Passes false where loadPresetFile passes true, and leaves presetPath alone.
bool applyStateText (VelkProcessor& processor, const juce::String& text)
{
    auto document = velk::SafeXml::parse (text);
    return document != nullptr && processor.applyStateXml (document.get(), false);
}

bool pasteStateFromClipboard (VelkProcessor& processor)
{
    return applyStateText (processor, juce::SystemClipboard::getTextFromClipboard());
}
} // namespace PresetFiles
