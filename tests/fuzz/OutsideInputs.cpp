/*
 * Hands arbitrary bytes to one of the product's readers of outside data, chosen by EntryPoint,
 * either through a file placed where that reader looks or straight from memory. feed does this and
 * reports whether the input was taken; clearConverted then removes what the importers wrote, and
 * writtenFiles lists the files under the root so that two listings can be compared. The processor,
 * MIDI-learn map and notifications live as long as the OutsideInputs object, so each input meets
 * the state that earlier ones left.
 */
#include "tests/fuzz/OutsideInputs.h"

#include "editor/PluginNotifications.h"
#include "editor/TextScrambler.h"
#include "processor/ArchivePresetReader.h"
#include "processor/ForeignPresetImport.h"
#include "processor/MakerFolders.h"
#include "processor/MidiLearnMap.h"
#include "processor/OutsideText.h"
#include "processor/PresetFiles.h"
#include "processor/ProcessorSettings.h"
#include "processor/SafeXml.h"
#include "processor/SettingsStore.h"
#include "processor/SoftubePresetReader.h"
#include "processor/StateDocument.h"
#include "processor/TalPresetReader.h"
#include "processor/VelkProcessor.h"

#include <algorithm>

namespace velk::test
{
namespace
{
juce::File importFolder (const juce::File& root) { return root.getChildFile ("fuzz-input/converted"); }

// Deletes only the files directly in the folder; subfolders and their contents stay.
void clearFolder (const juce::File& folder)
{
    for (const auto& file : folder.findChildFiles (juce::File::findFiles, false))
        file.deleteFile();
}
} // namespace

// The switch has no default, so compilers can warn when a new entry point lacks a name. The "?" is
// reached only by a value outside the listed ones.
const char* nameOf (EntryPoint entryPoint)
{
    switch (entryPoint)
    {
        case EntryPoint::hostState:      return "host state";
        case EntryPoint::presetFile:     return "preset file";
        case EntryPoint::clipboardText:  return "clipboard text";
        case EntryPoint::settingsStore:  return "settings store";
        case EntryPoint::midiLearnMap:   return "MIDI-learn map";
        case EntryPoint::talReader:      return "TAL reader";
        case EntryPoint::softubeReader:  return "Softube reader";
        case EntryPoint::archiveReader:  return "archive reader";
        case EntryPoint::importDispatch: return "import dispatch";
        case EntryPoint::newsCache:      return "news cache";
        case EntryPoint::newsReply:      return "news reply";
        case EntryPoint::textScrambler:  return "text scrambler";
    }

    return "?";
}

// The processor must stay declared before midiLearn, which is constructed with a reference to it:
// members are built in this order and destroyed in reverse.
struct OutsideInputs::Objects
{
    VelkProcessor processor;
    MidiLearnMap midiLearn { processor };
    kestrix::PluginNotifications notifications { "VELK" };

    Objects() { midiLearn.resizeToParameters(); }
};

OutsideInputs::OutsideInputs()
    : objects (std::make_unique<Objects>())
{
    importFolder (root()).createDirectory();
}

// Defined here because destroying the unique_ptr needs the complete Objects type.
OutsideInputs::~OutsideInputs() = default;

// Gives the path that feed writes to. Entry points that read from memory get an empty File, which
// feed takes as the sign to write nothing. For the import dispatch the name is only the stem
// "chosen", to which feed adds an extension.
juce::File OutsideInputs::inputFileOf (EntryPoint entryPoint) const
{
    const auto inputs = root().getChildFile ("fuzz-input");

    switch (entryPoint)
    {
        case EntryPoint::presetFile:     return inputs.getChildFile ("input.cvp");
        case EntryPoint::settingsStore:  return MakerFolders::productSettingsFile();
        case EntryPoint::midiLearnMap:   return MakerFolders::midiLearnFile();
        case EntryPoint::talReader:      return inputs.getChildFile ("input.pjunoxl");
        case EntryPoint::softubeReader:  return inputs.getChildFile ("input.softubepreset");
        case EntryPoint::archiveReader:  return inputs.getChildFile ("input.txt");
        case EntryPoint::importDispatch: return inputs.getChildFile ("chosen");
        case EntryPoint::newsCache:      return MakerFolders::notificationCacheFile();
        case EntryPoint::hostState:
        case EntryPoint::clipboardText:
        case EntryPoint::newsReply:
        case EntryPoint::textScrambler:  break;
    }

    return {};
}

// Returns true when the reader accepted the input; a refusal is an ordinary result, not an error.
bool OutsideInputs::feed (EntryPoint entryPoint, const std::uint8_t* data, size_t size)
{
    auto& o = *objects;
    auto file = inputFileOf (entryPoint);

    if (entryPoint == EntryPoint::importDispatch)
    {
        // The first byte picks the name the chosen file has, so every reader is reached.
        static const char* const extensions[] = { ".pjunoxl", ".softubepreset", ".txt", ".xml", ".json", "" };
        // A first byte of 7 gives 7 % 6 = 1, so the file becomes chosen.softubepreset. An empty
        // input uses index 0.
        const auto which = size > 0 ? (size_t) data[0] % std::size (extensions) : 0;
        file = file.withFileExtension (extensions[which]);
        // The choosing byte is not part of the file's contents. The pointer moves before size
        // shrinks because both lines test size.
        data += size > 0 ? 1 : 0;
        size -= size > 0 ? 1 : 0;
    }

    if (file != juce::File())
    {
        file.getParentDirectory().createDirectory();
        file.replaceWithData (data, size);
    }

    const auto target = importFolder (root());

    switch (entryPoint)
    {
        case EntryPoint::hostState:
        {
            // setStateInformation returns nothing, so acceptance is found by reading the same
            // bytes separately. Both calls take an int length, hence the cap at 2^30 bytes, which
            // fits.
            const auto taken = StateDocument::isStateDocument (StateDocument::readHostState (data, (int) std::min (size, (size_t) 1 << 30)).get());
            o.processor.setStateInformation (data, (int) std::min (size, (size_t) 1 << 30));
            return taken;
        }

        case EntryPoint::presetFile:
            return PresetFiles::loadPresetFile (o.processor, file);

        case EntryPoint::clipboardText:
            return PresetFiles::applyStateText (o.processor, OutsideText::decodeOrEmpty (data, size));

        case EntryPoint::settingsStore:
        {
            // The store is created after the input has been written. The loaded settings are
            // dropped, as only the loading is exercised; the result says whether the file parses
            // as XML.
            SettingsStore store;
            const auto settings = ProcessorSettings::load (store);
            juce::ignoreUnused (settings);
            return SafeXml::parseFile (file) != nullptr;
        }

        case EntryPoint::midiLearnMap:
            return o.midiLearn.load();

        case EntryPoint::talReader:
            return TalPresetReader::readTalPreset (file, target).existsAsFile();

        case EntryPoint::softubeReader:
            // The reader runs only on files that the format check accepts, and the input counts as
            // taken only if at least one preset came out.
            return SoftubePresetReader::isSoftubePreset (file)
                && ! SoftubePresetReader::readSoftubePresets (file, target).isEmpty();

        case EntryPoint::archiveReader:
            return ArchivePresetReader::isArchivePreset (file)
                && ArchivePresetReader::readArchivePreset (file, target).existsAsFile();

        case EntryPoint::importDispatch:
        {
            // The result is settled before the chosen file is deleted. Without the deletion, files
            // with the other extensions would pile up, since each input may use a different name.
            const auto taken = ForeignPresetImport::convertPresetFile (file, target).existsAsFile();
            file.deleteFile();
            return taken;
        }

        case EntryPoint::newsCache:
            o.notifications.checkForUpdate();
            return ! o.notifications.getItems().empty();

        case EntryPoint::newsReply:
        {
            juce::MemoryBlock reply (data, size);
            return o.notifications.acceptReply (reply);
        }

        case EntryPoint::textScrambler:
        {
            // Key, a zero byte, then the text; without a zero byte all of it is the text.
            const auto* zero = std::find (data, data + size, (std::uint8_t) 0);
            // The bytes "ab", zero, "cd" give the key "ab" and the text "cd". With no zero byte,
            // zero points at the end, so the key is decoded from the whole input as well.
            const auto key = OutsideText::decodeOrEmpty (data, (size_t) (zero - data));
            const auto text = zero == data + size ? OutsideText::decodeOrEmpty (data, size)
                                                  : OutsideText::decodeOrEmpty (zero + 1, (size_t) (data + size - zero - 1));
            juce::MemoryBlock block;
            // The decoded block is not looked at; only the apply call below decides the result.
            TextScrambler::decodeMemoryBlock (text, block);
            // An empty key, as from an input that starts with a zero byte, is replaced by "k".
            return TextScrambler (key.isEmpty() ? juce::String ("k") : key).apply (text).isNotEmpty();
        }
    }

    return false;
}

void OutsideInputs::clearConverted()
{
    clearFolder (importFolder (root()));
}

VelkProcessor& OutsideInputs::processor() { return objects->processor; }

juce::MemoryBlock OutsideInputs::processorState()
{
    juce::MemoryBlock state;
    objects->processor.getStateInformation (state);
    return state;
}

// The static object is built on the first call and kept for the whole process, so a finding may
// depend on earlier inputs. The outcome of feed is ignored, and 0 is what libFuzzer expects after
// a normally handled input.
int OutsideInputs::fuzzOne (EntryPoint entryPoint, const std::uint8_t* data, size_t size)
{
    static OutsideInputs inputs;
    inputs.feed (entryPoint, data, size);
    inputs.clearConverted();
    return 0;
}

// Each entry holds path, size and modification time, so a file rewritten at the same size can
// still show up. The input itself is left out; for the import dispatch that means chosen with
// whatever extension, in the input's folder. Converted presets are listed until clearConverted
// runs.
juce::StringArray OutsideInputs::writtenFiles (EntryPoint entryPoint) const
{
    juce::StringArray listing;
    const auto input = inputFileOf (entryPoint);

    for (const auto& file : root().findChildFiles (juce::File::findFiles, true))
        if (file != input && ! (entryPoint == EntryPoint::importDispatch && file.getParentDirectory() == input.getParentDirectory()
                                && file.getFileNameWithoutExtension() == input.getFileName()))
            listing.add (file.getRelativePathFrom (root()) + " " + juce::String (file.getSize()) + " "
                     + juce::String (file.getLastModificationTime().toMilliseconds()));

    // Folder searches promise no order, so sorting makes two listings comparable.
    listing.sort (false);
    return listing;
}
} // namespace velk::test
