/*
 * Converts presets from other formats into files below the import root. importChosen sends a
 * folder through convertPresetFolder, which gathers files recursively and picks a reader for each,
 * and a single file through convertPresetFile. The other functions load size-limited text, filter
 * names and write the converted document. File and text functions report failure by an empty File
 * or String rather than by an exception of their own.
 */
#include "processor/ForeignPresetImport.h"

#include "processor/ArchivePresetReader.h"
#include "processor/MakerFolders.h"
#include "processor/OutsideText.h"
#include "processor/SafeXml.h"
#include "processor/SoftubePresetReader.h"
#include "processor/TalPresetReader.h"

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <set>

namespace velk
{
namespace ForeignPresetImport
{
namespace
{
// The folder's real path with every link resolved, so two routes to one folder compare equal.
juce::String realPathOf (const juce::File& folder)
{
   #if JUCE_WINDOWS
    // Only the folder itself is resolved if it is a link. Lower case makes paths that differ just
    // in case compare equal.
    const auto real = folder.isSymbolicLink() ? folder.getLinkedTarget() : folder;
    return real.getFullPathName().toLowerCase();
   #else
    // With a null second argument realpath allocates the result, which must be released with free
    // once it has been decoded. It returns null on failure, and the plain path then serves as the
    // key.
    if (char* resolved = ::realpath (folder.getFullPathName().toRawUTF8(), nullptr))
    {
        // A file name on disk may hold any bytes: text only when they are UTF-8.
        const auto path = OutsideText::decode (resolved, std::strlen (resolved));
        std::free (resolved);
        return path.value_or (folder.getFullPathName());
    }

    return folder.getFullPathName();
   #endif
}

// Walks depth first and appends to files. The first call passes depth 0, and a folder exactly at
// maximumFolderDepth is still read.
void collectFiles (const juce::File& folder, std::set<juce::String>& visitedFolders,
                   juce::Array<juce::File>& files, int depth)
{
    // A link may lead back up the tree: every real folder is entered once.
    if (depth > maximumFolderDepth || ! visitedFolders.insert (realPathOf (folder)).second)
        return;

    auto children = folder.findChildFiles (juce::File::findFilesAndDirectories, false, "*",
                                           juce::File::FollowSymlinks::yes);
    // The order in which a directory lists its entries is not fixed; sorting makes the conversion
    // order repeatable.
    children.sort();

    for (const auto& child : children)
    {
        if (child.isDirectory())
            collectFiles (child, visitedFolders, files, depth + 1);
        else if (child.existsAsFile())
            files.add (child);
    }
}
} // namespace

juce::File importRoot()
{
    return MakerFolders::presetsFolder().getChildFile (importFolderName);
}

double clampUnit (double value)
{
    // Infinities also become 0, so positive infinity does not end up at 1.
    if (! std::isfinite (value))
        return 0.0;

    return juce::jlimit (0.0, 1.0, value);
}

std::unique_ptr<juce::XmlElement> createConvertedDocument()
{
    return std::make_unique<juce::XmlElement> ("VELK_SETTINGS");
}

juce::String loadFileText (const juce::File& file)
{
    // The size is checked before loading, so an oversized file never reaches memory.
    if (! file.existsAsFile() || file.getSize() > maximumFileBytes)
        return {};

    juce::MemoryBlock bytes;

    if (! file.loadFileAsData (bytes))
        return {};

    return OutsideText::decodeOrEmpty (bytes.getData(), bytes.getSize());
}

juce::String loadFileStart (const juce::File& file)
{
    juce::FileInputStream stream (file);

    if (! stream.openedOk())
        return {};

    juce::HeapBlock<char> buffer (sniffBytes);
    const auto got = stream.read (buffer.get(), sniffBytes);

    // Covers both an empty file and a failed read.
    if (got <= 0)
        return {};

    // The read may stop in the middle of a multi-byte UTF-8 character, so a cut ending has to be
    // accepted here.
    return OutsideText::decodeOrEmpty (buffer.get(), (size_t) got, OutsideText::Ending::mayBeCut);
}

juce::String filterPresetName (const juce::String& name)
{
    // Other characters are dropped, not replaced: "Bass/Lead 1" becomes "BassLead 1". Dots and
    // path separators therefore cannot survive.
    const auto kept = name.retainCharacters ("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789 _");
    // Trimming comes after the cut, because the cut can leave a space at the end.
    return kept.substring (0, maximumNameLength).trim();
}

juce::String presetXmlToText (const juce::XmlElement& document)
{
    auto text = document.toString();

    // The declaration is added only when the text lacks one, since a second would make the XML
    // malformed.
    if (! text.trimStart().startsWith ("<?xml"))
        text = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n\n" + text;

    return text;
}

juce::File writeConvertedPreset (const juce::XmlElement& document, const juce::String& name,
                                 const juce::String& fallback, const juce::File& targetFolder)
{
    auto outputName = filterPresetName (name);

    // Filtering can leave nothing, for instance from a name without Latin letters or digits, so
    // the fallback goes through the same filter before the fixed name is used.
    if (outputName.isEmpty())
        outputName = filterPresetName (fallback);

    if (outputName.isEmpty())
        outputName = fallbackName;

    if (! targetFolder.isDirectory() && ! targetFolder.createDirectory())
        return {};

    const auto file = targetFolder.getChildFile (outputName).withFileExtension (".cvp");

    // Only a direct child of the target folder is written.
    if (file.getParentDirectory() != targetFolder)
        return {};

    // A file of the same name is replaced. The two false arguments select UTF-8 without a byte
    // order mark, and line ends are CR LF on each platform.
    if (! file.replaceWithText (presetXmlToText (document), false, false, "\r\n"))
        return {};

    return file;
}

juce::Array<juce::File> convertPresetFolder (const juce::File& folder, const juce::File& targetFolder)
{
    juce::Array<juce::File> written;

    if (! folder.isDirectory())
        return written;

    juce::Array<juce::File> files;
    std::set<juce::String> visited;
    collectFiles (folder, visited, files, 0);

    for (const auto& file : files)
    {
        // The first matching branch settles the file: if the TAL reader yields nothing, no other
        // reader is tried.
        if (file.hasFileExtension (".pjunoxl"))
        {
            const auto result = TalPresetReader::readTalPreset (file, targetFolder);

            if (result.existsAsFile())
                written.add (result);
        }
        else if (ArchivePresetReader::isArchivePreset (file))
        {
            const auto result = ArchivePresetReader::readArchivePreset (file, targetFolder);

            if (result.existsAsFile())
                written.add (result);
        }
        else if (SoftubePresetReader::isSoftubePreset (file))
        {
            for (const auto& result : SoftubePresetReader::readSoftubePresets (file, targetFolder))
                if (result.existsAsFile())
                    written.add (result);
        }
    }

    return written;
}

ImportOutcome importChosen (const juce::File& chosen)
{
    ImportOutcome outcome;

    if (chosen.isDirectory())
    {
        // Named after the chosen folder as the user sees it; a file name holds no separator,
        // so only a name that is no real folder name (a root, "." or "..") needs the fallback.
        const auto root = importRoot();
        auto name = chosen.getFileName();

        if (name.isEmpty() || name == "." || name == "..")
            name = fallbackName;

        auto target = root.getChildFile (name);

        // A name that does not resolve to a direct child of the import root is swapped for the
        // fallback folder.
        if (target.getParentDirectory() != root)
            target = root.getChildFile (fallbackName);

        target.createDirectory();
        outcome.written = convertPresetFolder (chosen, target);
        // An empty result gives the error text too, so a folder without any recognised preset
        // reports "Error!".
        outcome.message = outcome.written.isEmpty() ? "Error!"
                                                    : "You can find the presets in the Imported Presets folder";
    }
    else if (chosen.existsAsFile())
    {
        const auto root = importRoot();
        root.createDirectory();
        const auto result = convertPresetFile (chosen, root);

        if (result.existsAsFile())
            outcome.written.add (result);

        outcome.message = result.existsAsFile() ? "You can find the preset in the Imported Presets folder"
                                                : "Error!";
    }

    return outcome;
}

juce::File convertPresetFile (const juce::File& file, const juce::File& targetFolder)
{
    if (! file.existsAsFile())
        return {};

    // A single file is judged by isTalDocument, whereas the folder pass goes by the extension.
    if (TalPresetReader::isTalDocument (file))
        return TalPresetReader::readTalPreset (file, targetFolder);

    if (ArchivePresetReader::isArchivePreset (file))
        return ArchivePresetReader::readArchivePreset (file, targetFolder);

    // The reader finishes before the loop starts, so the loop only picks which result to report:
    // the first that exists on disk.
    if (SoftubePresetReader::isSoftubePreset (file))
        for (const auto& result : SoftubePresetReader::readSoftubePresets (file, targetFolder))
            if (result.existsAsFile())
                return result;

    return {};
}
} // namespace ForeignPresetImport
} // namespace velk
