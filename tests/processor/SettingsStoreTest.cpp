/*
 * Drives SettingsStore through its cycle of load, get, set and save on two XML files, one for the
 * product and one for the maker, and inspects the files on disk. The first get loads a file if
 * nothing has been loaded yet, setters change only memory, and a save writes the whole element
 * back. Later changes on disk are seen only after an explicit load, which replaces what memory
 * holds, so a load belongs before the set and not between set and save. Each test sets up a
 * TemporaryDataRoot before its first store, so that the files land in that folder.
 */
#include "processor/SettingsStore.h"

#include "tests/support/TemporaryDataRoot.h"

#include <gtest/gtest.h>

#include <cstring>

namespace
{
const char* const declaration = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>";

// Builds the path without asking the store, so a test can place a file before any store exists and
// notices if the store uses another folder. It creates nothing.
juce::File settingsFile (const velk::test::TemporaryDataRoot& root, const char* name)
{
    return root.folder().getChildFile ("Corvessa/Settings").getChildFile (name);
}

// Creates the folder first, since no store may have done so yet. The text is written as UTF-8
// without a byte-order mark and with its line ends left alone, so the file holds just what the
// test gives.
void writeFile (const juce::File& file, const juce::String& text)
{
    file.getParentDirectory().createDirectory();
    ASSERT_TRUE (file.replaceWithText (text, false, false, nullptr));
}

// Keeps the order in which the element holds its attributes, which is what the sorting tests
// compare.
juce::StringArray attributeNames (const juce::XmlElement& element)
{
    juce::StringArray names;

    for (int i = 0; i < element.getNumAttributes(); ++i)
        names.add (element.getAttributeName (i));

    return names;
}

// The attribute names in the order they stand in the file's text.
juce::String namesInFileOrder (const juce::File& file)
{
    // Parses with the framework instead of a store, because a store sorts on loading and would
    // hide the order in the file. A file that does not parse gives a marker text, so the
    // comparison fails readably instead of using a null pointer.
    auto element = juce::parseXML (file.loadFileAsString());
    return element != nullptr ? attributeNames (*element).joinIntoString (",") : juce::String ("<unparsed>");
}
} // namespace

TEST (SettingsStore, FirstRunCreatesFoldersAndEmptyFilesThenWritesTheDocument)
{
    velk::test::TemporaryDataRoot root;
    ASSERT_TRUE (root.folder().getChildFile ("Corvessa").deleteRecursively());  // a clean machine

    SettingsStore store;
    EXPECT_EQ (store.productName, "VELK");
    EXPECT_EQ (store.makerName, "Corvessa");
    EXPECT_FALSE (root.folder().getChildFile ("Corvessa").exists()) << "construction touches no file";

    // The file does not exist yet, so the fallback of -1 comes back, and the load leaves an empty
    // file behind.
    EXPECT_EQ (store.getProductInt ("MIDIchannel", -1), -1);  // first use loads
    const auto productFile = settingsFile (root, "VELK.cvs");
    ASSERT_TRUE (productFile.existsAsFile());
    EXPECT_EQ (productFile.getSize(), 0);
    EXPECT_FALSE (settingsFile (root, "Corvessa.cvs").exists()) << "the maker file is not touched";

    // Asking for the folder is enough to create it.
    store.getNewsFolder();
    EXPECT_TRUE (root.folder().getChildFile ("Corvessa/Temp/News").isDirectory());

    store.setProductInt ("MIDIchannel", 3);
    store.setProductDouble ("WindowSize", 1.25);
    EXPECT_EQ (productFile.getSize(), 0) << "setters change only memory";
    ASSERT_TRUE (store.saveProductSettings());

    const auto text = productFile.loadFileAsString();
    EXPECT_TRUE (text.startsWith (juce::String (declaration) + "\r\n\r\n<VELK_GLOBAL_SETTINGS ")) << text;
    EXPECT_TRUE (text.endsWith ("/>\r\n")) << text;
    EXPECT_EQ (namesInFileOrder (productFile), "MIDIchannel,WindowSize");
}

TEST (SettingsStore, TextFormatUsesCrlfAndWrapsAtSixtyColumns)
{
    velk::test::TemporaryDataRoot root;
    SettingsStore store;

    // Key00="0" with the space before it takes 10 characters. Six of them reach exactly 60, which
    // does not pass the limit, so the line takes a seventh and ends at 70.
    for (int i = 0; i < 20; ++i)
        store.setProductInt ("Key" + juce::String (i).paddedLeft ('0', 2), i);

    ASSERT_TRUE (store.saveProductSettings());
    const auto text = store.getProductSettingsFile().loadFileAsString();

    // With every CRLF pair removed, a CR or LF still found must have stood alone.
    EXPECT_FALSE (text.replace ("\r\n", "").containsAnyOf ("\r\n")) << "every line ends in CRLF";

    juce::StringArray lines;
    // Starts after the tag name, because the width counts attributes only. Splitting at LF leaves
    // a CR on each line, trimmed below.
    lines.addTokens (text.fromFirstOccurrenceOf ("<VELK_GLOBAL_SETTINGS", false, false), "\n", {});
    lines.removeEmptyStrings();
    ASSERT_GT (lines.size(), 2) << "twenty attributes do not fit one line";

    // A line takes attributes until they pass 60 characters; the next one starts a new line.
    for (int i = 0; i < lines.size(); ++i)
    {
        // Strips the CR, the closing "/>" of the last line and the indentation, leaving just the
        // attributes with single spaces between them.
        const auto attributes = lines[i].trimCharactersAtEnd ("\r").trimCharactersAtEnd ("/>").trimStart();
        const auto beforeLast = attributes.substring (0, attributes.lastIndexOfChar (' '));
        // The added 1 is the space before the line's first attribute, which was trimmed off.
        // Without its last attribute the line must not have passed the limit, or that attribute
        // would stand on the next line.
        EXPECT_LE (beforeLast.length() + 1, 60) << lines[i];

        // The last line is left out because it ends where the attributes run out, however short it
        // is.
        if (i + 1 < lines.size())
            EXPECT_GT (attributes.length() + 1, 60) << lines[i];
    }
}

TEST (SettingsStore, AttributesAreSortedWithoutCaseAndChildrenDropped)
{
    velk::test::TemporaryDataRoot root;
    const auto productFile = settingsFile (root, "VELK.cvs");
    writeFile (productFile, "<VELK_GLOBAL_SETTINGS b=\"2\" A=\"1\" c=\"3\"><child x=\"1\"/></VELK_GLOBAL_SETTINGS>");

    SettingsStore store;
    EXPECT_EQ (attributeNames (store.getProductElement()).joinIntoString (","), "A,b,c");
    EXPECT_EQ (store.getProductElement().getNumChildElements(), 0);

    store.setProductInt ("Aa", 9);  // a key added after loading stands last until the next load
    ASSERT_TRUE (store.saveProductSettings());
    // Saving writes the order held in memory and does not sort; the sorting belongs to the load.
    EXPECT_EQ (namesInFileOrder (productFile), "A,b,c,Aa");
    EXPECT_FALSE (productFile.loadFileAsString().contains ("child"));

    // The same key moves from last place to its sorted place once the file is read again.
    store.loadProductSettings();
    EXPECT_EQ (attributeNames (store.getProductElement()).joinIntoString (","), "A,Aa,b,c");
}

TEST (SettingsStore, ForeignRootTagIsKept)
{
    velk::test::TemporaryDataRoot root;
    const auto productFile = settingsFile (root, "VELK.cvs");
    writeFile (productFile, "<SOMETHING_ELSE WindowSize=\"1.5\"/>");

    SettingsStore store;
    // Values are looked up by attribute name whatever the root tag is called, and the save below
    // must not rename that tag.
    EXPECT_DOUBLE_EQ (store.getProductDouble ("WindowSize", 1.0), 1.5);
    ASSERT_TRUE (store.saveProductSettings());
    EXPECT_TRUE (productFile.loadFileAsString().contains ("<SOMETHING_ELSE WindowSize=\"1.5\"/>"));
}

TEST (SettingsStore, LoadsLazilyAndRereadsOnlyWhenAsked)
{
    velk::test::TemporaryDataRoot root;
    const auto productFile = settingsFile (root, "VELK.cvs");
    writeFile (productFile, "<VELK_GLOBAL_SETTINGS GainBoost=\"1\"/>");

    SettingsStore store;
    // The file changes between construction and first use. Reading 2 instead of 1 shows that the
    // constructor did not read it.
    writeFile (productFile, "<VELK_GLOBAL_SETTINGS GainBoost=\"2\"/>");
    EXPECT_EQ (store.getProductInt ("GainBoost", 0), 2) << "nothing is read before first use";

    writeFile (productFile, "<VELK_GLOBAL_SETTINGS GainBoost=\"3\"/>");
    EXPECT_EQ (store.getProductInt ("GainBoost", 0), 2) << "held until re-read";
    store.loadProductSettings();
    EXPECT_EQ (store.getProductInt ("GainBoost", 0), 3);
}

TEST (SettingsStore, ReReadBeforeSetKeepsOtherInstancesKeys)
{
    velk::test::TemporaryDataRoot root;
    writeFile (settingsFile (root, "Corvessa.cvs"), "<CORVESSA_GLOBAL_SETTINGS OtherProduct-Key=\"7\"/>");
    // The two stores stand for two running instances. Both load before either one writes, so each
    // starts with the same view of the file.
    SettingsStore first, second;

    first.loadMakerSettings();
    second.loadMakerSettings();

    first.loadMakerSettings();
    first.setMakerInt ("CV-LHMouse", 1);
    first.saveMakerSettings();

    // Without this load the second store would save its older view and wipe out the key the first
    // one has just written.
    second.loadMakerSettings();
    second.setMakerInt ("CV-AccelerateGUI", 1);
    second.saveMakerSettings();

    // A fresh store has nothing in memory, so what it returns can only come from the file.
    SettingsStore reader;
    EXPECT_TRUE (reader.getMakerBool ("CV-LHMouse", false));
    EXPECT_TRUE (reader.getMakerBool ("CV-AccelerateGUI", false));
    EXPECT_EQ (reader.getMakerElement().getIntAttribute ("OtherProduct-Key"), 7) << "keys of the file kept";
    EXPECT_EQ (reader.getMakerElement().getTagName(), "CORVESSA_GLOBAL_SETTINGS");
}

TEST (SettingsStore, ValueConversions)
{
    velk::test::TemporaryDataRoot root;
    writeFile (settingsFile (root, "VELK.cvs"),
               "<VELK_GLOBAL_SETTINGS Text=\"abc\" Nan=\"nan\" Inf=\"inf\" MinusInf=\"-inf\" Half=\"0.5\""
               " Yes=\"true\" One=\"1\" No=\"0\" Word=\"maybe\"/>");

    SettingsStore store;
    // The fallback is for missing attributes; "abc" is present and converts to 0, so the 7 is not
    // used.
    EXPECT_EQ (store.getProductInt ("Text", 7), 0) << "a present attribute that is no number reads as 0";
    EXPECT_EQ (store.getProductInt ("Missing", 7), 7);
    // Values that are not finite are the exception: the attribute is present, yet the fallback
    // comes back, so no NaN or infinity reaches the caller.
    EXPECT_DOUBLE_EQ (store.getProductDouble ("Nan", 1.0), 1.0);
    EXPECT_DOUBLE_EQ (store.getProductDouble ("Inf", 1.0), 1.0);
    EXPECT_DOUBLE_EQ (store.getProductDouble ("MinusInf", 1.0), 1.0);
    EXPECT_DOUBLE_EQ (store.getProductDouble ("Half", 1.0), 0.5);
    EXPECT_TRUE (store.getProductBool ("Yes"));
    EXPECT_TRUE (store.getProductBool ("One"));
    EXPECT_FALSE (store.getProductBool ("No"));
    // A word that is neither a number nor "true" counts as false, as does a missing attribute when
    // no fallback is given.
    EXPECT_FALSE (store.getProductBool ("Word"));
    EXPECT_FALSE (store.getProductBool ("Missing"));

    store.setProductDouble ("Written", 0.1);
    // Read back from memory without a save in between.
    EXPECT_DOUBLE_EQ (store.getProductDouble ("Written", 0.0), 0.1);
}

// A load that cannot read the file yields an empty element, and a save would then destroy the
// user's text. The store therefore puts the old content in a sibling file ending in ".unreadable"
// during the save, before it writes the new one.
TEST (SettingsStore, UnreadableFileIsKeptBeforeItIsOverwritten)
{
    struct Case
    {
        const char* label;
        const char* content;
    };

    // The second case is well-formed XML and is refused only for its DTD; it has to be kept just
    // like broken text.
    const Case cases[] = {
        { "malformed", "<CORVESSA_GLOBAL_SETTINGS CV-LHMouse=\"1\" Other=\"x\"><broken></CORVESSA_GLOBAL_SETTINGS>" },
        { "refused DTD", "<!DOCTYPE r [<!ENTITY a \"b\">]><CORVESSA_GLOBAL_SETTINGS CV-LHMouse=\"&a;\"/>" },
        { "not XML", "CV-LHMouse=1" },
    };

    for (const auto& c : cases)
    {
        // Each case gets its own root, so the file count below is not raised by copies from the
        // case before.
        velk::test::TemporaryDataRoot root;
        const auto makerFile = settingsFile (root, "Corvessa.cvs");
        writeFile (makerFile, c.content);

        SettingsStore store;
        store.loadMakerSettings();
        // The failed load reports no error here; it shows only as an element without attributes.
        EXPECT_EQ (store.getMakerElement().getNumAttributes(), 0) << c.label;
        EXPECT_EQ (makerFile.loadFileAsString(), c.content) << c.label << ": untouched until the save";

        store.setMakerInt ("CV-AccelerateGUI", 1);
        store.saveMakerSettings();

        const auto copy = makerFile.getSiblingFile ("Corvessa.cvs.unreadable");
        ASSERT_TRUE (copy.existsAsFile()) << c.label;
        EXPECT_EQ (copy.loadFileAsString(), c.content) << c.label;
        EXPECT_TRUE (makerFile.loadFileAsString().contains ("CV-AccelerateGUI=\"1\"")) << c.label;

        // The next save of the now readable file makes no further copy.
        store.saveMakerSettings();
        EXPECT_FALSE (makerFile.getSiblingFile ("Corvessa.cvs (2).unreadable").exists()) << c.label;
        // Two files are the settings file and its one copy. Counting them also catches an extra
        // copy under a name the line above does not expect.
        EXPECT_EQ (makerFile.getParentDirectory().getNumberOfChildFiles (juce::File::findFiles), 2) << c.label;
    }

    // A second unreadable file later does not replace the first copy.
    velk::test::TemporaryDataRoot root;
    const auto productFile = settingsFile (root, "VELK.cvs");
    // One store goes through both rounds, so the save after the first copy must not stop it from
    // noticing the second unreadable file.
    SettingsStore store;

    writeFile (productFile, "first <");
    store.loadProductSettings();
    ASSERT_TRUE (store.saveProductSettings());

    writeFile (productFile, "second <");
    store.loadProductSettings();
    ASSERT_TRUE (store.saveProductSettings());

    juce::StringArray copies;
    // The pattern finds the copies whatever number the second one got in its name.
    for (const auto& entry : juce::RangedDirectoryIterator (productFile.getParentDirectory(), false, "VELK.cvs*.unreadable"))
        copies.add (entry.getFile().loadFileAsString());
    // Directory order is not fixed, so the contents are sorted before they are compared.
    copies.sort (false);
    EXPECT_EQ (copies.joinIntoString ("|"), "first <|second <");
}

TEST (SettingsStore, EmptyFileNeedsNoCopy)
{
    velk::test::TemporaryDataRoot root;
    SettingsStore store;
    // An empty file gives no element either, but it holds nothing worth keeping and must not be
    // treated as unreadable.
    store.loadProductSettings();  // creates the empty file
    store.setProductInt ("GainBoost", 1);
    ASSERT_TRUE (store.saveProductSettings());
    EXPECT_FALSE (store.getProductSettingsFile().getSiblingFile ("VELK.cvs.unreadable").exists());
}

TEST (SettingsStore, FailedSaveReportsFalseAndKeepsValues)
{
    velk::test::TemporaryDataRoot root;
    SettingsStore store;
    store.setProductInt ("GainBoost", 4);

    // A folder where the file should be: nothing can be written there.
    const auto productFile = store.getProductSettingsFile();
    ASSERT_TRUE (productFile.deleteFile());
    // Creating the inner file also creates its parents, so VELK.cvs becomes a folder. Having
    // content, it cannot simply be deleted or replaced by a file.
    ASSERT_TRUE (productFile.getChildFile ("inside").create());

    EXPECT_FALSE (store.saveProductSettings());
    // The value stays in memory after the failure, so a later save can still write it.
    EXPECT_EQ (store.getProductInt ("GainBoost", 0), 4);
}

// A settings file the product wrote before reads back and saves to the very same bytes.
TEST (SettingsStore, SavedFileReadsBackToTheSameBytes)
{
    velk::test::TemporaryDataRoot root;
    // Declared outside the block so that the bytes outlive the store that wrote them.
    juce::MemoryBlock first;

    {
        SettingsStore store;
        // The keys are set out of alphabetical order on purpose: WindowSize comes first here and
        // moves to the end after a load.
        store.setProductDouble ("WindowSize", 1.25);
        store.setProductInt ("MIDIchannel", 3);
        store.setProductDouble ("Brightness", -0.1);
        for (int i = 0; i < 12; ++i)
            store.setProductInt ("Key" + juce::String (i), i * 1000);
        ASSERT_TRUE (store.saveProductSettings());
        ASSERT_TRUE (store.getProductSettingsFile().loadFileAsData (first));
    }

    // A load sorts the keys; from then on every load and save gives the same bytes.
    const auto loadAndSave = []
    {
        // A new store on each call, so the values must come through the file and not from memory
        // left by the call before.
        SettingsStore store;
        store.loadProductSettings();
        EXPECT_EQ (store.getProductDouble ("WindowSize", 0.0), 1.25);
        EXPECT_EQ (store.getProductInt ("MIDIchannel", 0), 3);
        // Only non-fatal checks work here, since the lambda returns a value.
        EXPECT_TRUE (store.saveProductSettings());
        juce::MemoryBlock bytes;
        EXPECT_TRUE (store.getProductSettingsFile().loadFileAsData (bytes));
        return bytes;
    };

    const auto sorted = loadAndSave();
    // The first pass may reorder the keys, so the second pass is compared with the first and not
    // with the original file.
    EXPECT_EQ (loadAndSave().toString(), sorted.toString());
    // Sorting only moves attributes about, so the size stays the same as long as they wrap into
    // the same number of lines.
    EXPECT_EQ (sorted.getSize(), first.getSize());
    SettingsStore again;

    // A file in that form written by hand, odd texts included, survives a load and save unchanged.
    const char* const handWritten =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n\r\n"
        "<VELK_GLOBAL_SETTINGS Brightness=\"0.1\" Label=\"a &amp; b &lt;c&gt; &quot;d&quot; 'e'\"\r\n"
        "                      MIDIchannel=\"-1\" Path=\"Caf&#233;&#13;&#10;x\" WindowSize=\"2.0\"/>\r\n";
    // This store only supplies the path; it loads nothing.
    const auto file = again.getProductSettingsFile();
    // Written as raw bytes so that no line end or character is converted on the way.
    ASSERT_TRUE (file.replaceWithData (handWritten, std::strlen (handWritten)));

    SettingsStore third;
    third.loadProductSettings();
    ASSERT_TRUE (third.saveProductSettings());
    // The keys already stand in sorted order and wrap as the store wraps them, so nothing may
    // move. The escapes must come back in the same form, such as &#233; for the accented letter
    // and &#13;&#10; for the line break, while the apostrophes stay plain. "2.0" must stay as text
    // and not shrink to "2".
    EXPECT_EQ (file.loadFileAsString(), juce::String::fromUTF8 (handWritten));
}
