/*
 * Exercises the conversion of foreign synthesizer presets, held as XML, JSON or archive text, into
 * VELK_SETTINGS documents saved as .cvp files. A test typically writes a small source file into a
 * temporary folder, hands it to one of the three readers or to ForeignPresetImport, and then
 * examines the returned file names and the attributes parsed back from disk. Value rules are also
 * tested without files, by feeding the mapping functions directly. The later tests cover the layer
 * above the readers: how a file's format is recognised, how folders are walked, where results are
 * placed and which message is reported.
 */
#include "processor/ArchivePresetReader.h"
#include "processor/ForeignPresetImport.h"
#include "processor/ParameterTable.h"
#include "processor/SoftubePresetReader.h"
#include "processor/TalPresetReader.h"
#include "tests/support/TemporaryDataRoot.h"

#include <gtest/gtest.h>

using namespace velk;

namespace
{
// GoogleTest builds a fresh fixture object for each test, so the paths below are set up anew every
// time. The tests share the two folders only within one test body, which is why several of them
// reuse names such as "A" or "P0" freely.
struct ImportFixture : ::testing::Test
{
    // Must stay the first member: members are initialised in declaration order, and both paths
    // below are derived from root.folder().
    test::TemporaryDataRoot root;
    juce::File source = root.folder().getChildFile ("foreign");
    // Nothing in the fixture creates this folder. The converters are handed a path that need not
    // exist yet, and the tests rely on them to make it.
    juce::File target = root.folder().getChildFile ("converted");

    void SetUp() override { source.createDirectory(); }

    juce::File write (const juce::String& relativePath, const juce::String& text)
    {
        auto file = source.getChildFile (relativePath);
        // The relative path may contain folders, as in "deep/one/a.pjunoxl", so the parents have
        // to exist before the text can be stored.
        file.getParentDirectory().createDirectory();
        // The explicit "\n" keeps the line ends as the test wrote them, where JUCE's default would
        // turn them into CR LF. EXPECT is used because an ASSERT macro returns without a value and
        // cannot stand in a function that returns a file.
        EXPECT_TRUE (file.replaceWithText (text, false, false, "\n"));
        return file;
    }

    // Gives a null pointer when the file cannot be read or is not well-formed XML, so a caller
    // should assert on the result before it dereferences it.
    static std::unique_ptr<juce::XmlElement> load (const juce::File& file)
    {
        return juce::parseXML (file);
    }
};

// Every value of a converted preset must be one the state reader can take as the Part's
// parameter means it: an attribute naming a parameter, a choice text of that choice, a number
// in 0..1 for every other parameter.
void expectUsableByTheStateReader (const juce::XmlElement& document)
{
    // A failing ASSERT leaves this helper only; the calling test carries on with its next
    // statement.
    ASSERT_EQ (document.getTagName(), "VELK_SETTINGS");

    for (int i = 0; i < document.getNumAttributes(); ++i)
    {
        const auto name = document.getAttributeName (i);
        const auto value = document.getAttributeValue (i);
        const int index = findParameterByIdentifier (name.toRawUTF8());
        // Has to come before the table access: a negative index cast to size_t would become a huge
        // one and read far outside parameterTable.
        ASSERT_GE (index, 0) << name << " names no parameter";

        const auto& row = parameterTable[(size_t) index];

        if (row.kind == ParameterClass::Choice)
        {
            juce::StringArray choices;
            for (int c = 0; c < row.numChoices; ++c)
                choices.add (row.choices[c]);
            // StringArray::contains compares case-sensitively unless told otherwise, so "Saw Up"
            // would not pass for "SAW UP".
            EXPECT_TRUE (choices.contains (value)) << name << " = \"" << value << "\" is no choice";
        }
        else
        {
            // The character check is needed beside the range checks, because getDoubleValue reads
            // text that is no number as 0, which lies inside 0..1. The letter e is allowed for
            // exponents such as 1e-05.
            EXPECT_TRUE (value.containsOnly ("0123456789.-e")) << name << " = \"" << value << "\" is no number";
            EXPECT_GE (value.getDoubleValue(), 0.0) << name;
            EXPECT_LE (value.getDoubleValue(), 1.0) << name;
        }
    }
}

// Wraps attributes and program elements in the smallest document the XML reader takes. Both
// arguments are pasted in as they are, so the caller supplies well-formed XML, quotes included.
juce::String tal (const juce::String& rootAttributes, const juce::String& programs)
{
    return "<?xml version=\"1.0\"?>\n<tal " + rootAttributes + "><programs>" + programs + "</programs></tal>\n";
}
} // namespace

//==============================================================================
TEST_F (ImportFixture, TalReaderPicksTheCurrentProgram)
{
    const juce::String programs = "<program programname=\"P0\"/><program programname=\"P1\"/>"
                                  "<program programname=\"P2\"/><program programname=\"P3\"/>";
    struct Case { const char* current; const char* expected; };

    // The index is rounded, with halves going up: "2.6" and "2.5" both give 3. An index outside
    // 0..3 is not clamped to the nearest program but falls back to the first, so "9" gives P0
    // rather than P3, and an empty value does the same.
    for (auto c : { Case { "2.6", "P3" }, Case { "-1", "P0" }, Case { "9", "P0" }, Case { "1", "P1" },
                    Case { "2.5", "P3" }, Case { "", "P0" } })
    {
        const auto file = write ("a.pjunoxl", tal ("curprogram=\"" + juce::String (c.current) + "\"", programs));
        // P0 and P3 are converted more than once into the same folder and must keep their plain
        // names, so a file that already exists does not lead to a numbered or otherwise altered
        // name.
        EXPECT_EQ (TalPresetReader::readTalPreset (file, target).getFileName(), juce::String (c.expected) + ".cvp")
            << "curprogram " << c.current;
    }
}

TEST_F (ImportFixture, TalReaderConvertsValuesToWhatOurParametersMean)
{
    // The program has no programname, so the output name comes from the root's presetName with the
    // "!" filtered out, not from the file name "Lead".
    const auto file = write ("Lead.pjunoxl",
        tal ("curprogram=\"0\" presetName=\"Bass 1!\"",
             "<program dcosawenabled=\"5\" dcopulseenabled=\"-3\" filterenvelopemode=\"1\" volume=\"0.25\""
             " lfowaveform=\"2\" lfotriggermode=\"0\" portamentomode=\"2\" dcopwmmode=\"2\""
             " octavetranspose=\"1\" adsrattack=\"0.3\" filtercutoff=\"0.7\"/>"));

    const auto written = TalPresetReader::readTalPreset (file, target);
    ASSERT_EQ (written.getFileName(), "Bass 1.cvp");

    auto doc = load (written);
    ASSERT_NE (doc, nullptr);
    expectUsableByTheStateReader (*doc);

    // Switches are reduced to on or off instead of being clamped by chance: "5" becomes 1.0 and
    // "-3" becomes 0.0.
    EXPECT_EQ (doc->getDoubleAttribute ("DCOSaw"), 1.0);
    EXPECT_EQ (doc->getDoubleAttribute ("DCOPulse"), 0.0);
    // The envelope mode has the opposite sense in the source, where 1 stands for our 0.0.
    EXPECT_EQ (doc->getDoubleAttribute ("VCFEnvelopeMode"), 0.0);
    EXPECT_EQ (doc->getDoubleAttribute ("VCALevel"), 0.75);
    // One source envelope feeds both of ours, hence the same 0.3 twice. Values such as 0.3 and 0.7
    // have no exact binary form and are compared with a tolerance, while 0.75 and 1.0 are exact.
    EXPECT_NEAR (doc->getDoubleAttribute ("ENV1Attack"), 0.3, 1e-6);
    EXPECT_NEAR (doc->getDoubleAttribute ("ENV2Attack"), 0.3, 1e-6);
    EXPECT_NEAR (doc->getDoubleAttribute ("VCFFrequency"), 0.7, 1e-6);
    EXPECT_EQ (doc->getStringAttribute ("LFOWave"), "SAW UP");
    EXPECT_EQ (doc->getStringAttribute ("LFOTriggerMode"), "AUTO");
    EXPECT_EQ (doc->getDoubleAttribute ("GlideLegato"), 1.0);
    EXPECT_EQ (doc->getStringAttribute ("DCOModulation"), "ENV1");
    EXPECT_EQ (doc->getStringAttribute ("Octave"), "UP");
    // The program gives no maxpoly, so this is the default voice count.
    EXPECT_EQ (doc->getStringAttribute ("Voices"), "6");
    // The source's transposition survives only as the Octave choice above; no second attribute for
    // it may be left in the document.
    EXPECT_FALSE (doc->hasAttribute ("OctaveTranspose"));
    EXPECT_FALSE (doc->hasAttribute ("Version"));
    EXPECT_FALSE (doc->hasAttribute ("Module0"));
}

TEST_F (ImportFixture, TalTextTablesMatchExactly)
{
    struct Case { const char* attribute; const char* value; const char* target; const char* expected; };
    // Keys are compared as text, not as numbers: "3" selects SQUARE, but "3.0" matches no entry
    // and takes the table's fallback SINE. In the same way "x" falls back to LFO and an empty
    // transposition to NORMAL, while "0" is a real entry meaning DOWN.
    for (auto c : { Case { "lfowaveform", "3", "LFOWave", "SQUARE" }, Case { "lfowaveform", "3.0", "LFOWave", "SINE" },
                    Case { "lfowaveform", "1", "LFOWave", "TRIANGLE" }, Case { "lfotriggermode", "2", "LFOTriggerMode", "MOD WHEEL" },
                    Case { "lfotriggermode", "1", "LFOTriggerMode", "AUTO" }, Case { "dcopwmmode", "1", "DCOModulation", "MANUAL" },
                    Case { "dcopwmmode", "x", "DCOModulation", "LFO" }, Case { "octavetranspose", "0", "Octave", "DOWN" },
                    Case { "octavetranspose", "", "Octave", "NORMAL" }, Case { "maxpoly", "12", "Voices", "12" } })
    {
        // The mapping works on a bare program element, so one attribute can be tested with
        // everything else missing and no file written.
        juce::XmlElement program ("program");
        program.setAttribute (c.attribute, c.value);
        auto doc = TalPresetReader::mapTalParameters (program);
        EXPECT_EQ (doc->getStringAttribute (c.target), c.expected) << c.attribute << "=" << c.value;
    }
}

TEST_F (ImportFixture, TalReaderRefusesWhatIsNoTalPreset)
{
    // A default-constructed File is the reader's sign of refusal. The four cases fail at
    // successive stages: wrong root tag, no programs element, a programs element without a
    // program, and a file that does not exist.
    EXPECT_EQ (TalPresetReader::readTalPreset (write ("x.pjunoxl", "<other/>"), target), juce::File());
    EXPECT_EQ (TalPresetReader::readTalPreset (write ("y.pjunoxl", "<tal/>"), target), juce::File());
    EXPECT_EQ (TalPresetReader::readTalPreset (write ("z.pjunoxl", tal ("", "")), target), juce::File());
    EXPECT_EQ (TalPresetReader::readTalPreset (source.getChildFile ("missing.pjunoxl"), target), juce::File());

    // A document type with entities is refused before the framework's parser sees it.
    const auto bomb = write ("bomb.pjunoxl", "<!DOCTYPE tal [<!ENTITY a \"aaaaaaaa\"><!ENTITY b \"&a;&a;&a;&a;\">]>"
                                             "<tal presetName=\"&b;\"><programs><program/></programs></tal>");
    // Apart from its document type this file has the tal, programs and program elements the reader
    // wants, so the refusal comes from the declaration and not from a missing element.
    EXPECT_EQ (TalPresetReader::readTalPreset (bomb, target), juce::File());

    // Upper-case tags are accepted; a name of nothing but symbols falls back.
    const auto upper = write ("***.pjunoxl", "<TAL><PROGRAMS><PROGRAM programname=\"***\"/></PROGRAMS></TAL>");
    // The program name and the file's own name both consist of asterisks, so filtering leaves
    // nothing of either and the fixed name is used.
    EXPECT_EQ (TalPresetReader::readTalPreset (upper, target).getFileName(), "Converted.cvp");
}

//==============================================================================
namespace
{
// Joins ready-made preset objects into a bank. The caller puts the commas between them, and an
// empty string gives an empty list.
juce::String softube (const juce::String& presets)
{
    return "{ \"AssetType\": \"SoftubePresetFile\", \"PresetList\": [" + presets + "] }";
}

// Each entry of the parameters text is a JSON list in which the value stands second and the
// parameter's name third; the text is inserted without escaping.
juce::String softubePreset (const juce::String& plugin, const juce::String& name, const juce::String& parameters)
{
    return "{ \"PluginName\": \"" + plugin + "\", \"PresetName\": \"" + name
         + "\", \"ParameterData\": { \"Parameters\": [" + parameters + "] } }";
}
} // namespace

TEST_F (ImportFixture, SoftubeReaderConvertsModel84PresetsOnly)
{
    // Four presets go in and two come out. The second belongs to another plug-in and the fourth
    // has no parameters, so both are skipped. The entry "[1]" is too short to hold a value and a
    // name and is passed over without spoiling its preset, and "lpf freq" shows that names match
    // in any case.
    const auto file = write ("bank.softubepreset",
        softube (softubePreset ("Softube Model 84", "Warm Pad", "[0, 0.5, \"CHORUS Mode\"], [0, 0.9, \"lpf freq\"], [1]")
                 + "," + softubePreset ("Another Synth", "Other", "[0, 1, \"DCO Sawtooth\"]")
                 + "," + softubePreset ("Model 84", "%%%", "[0, 0.7, \"CHORUS Mode\"], [0, 0.8, \"LPF Env Mode\"]")
                 + "," + softubePreset ("Model 84", "Empty", "")));

    ASSERT_TRUE (SoftubePresetReader::isSoftubePreset (file));
    const auto written = SoftubePresetReader::readSoftubePresets (file, target);
    ASSERT_EQ (written.size(), 2);
    EXPECT_EQ (written[0].getFileName(), "Warm Pad.cvp");
    // Nothing is left of "%%%" after filtering, so the preset takes the name of its file.
    EXPECT_EQ (written[1].getFileName(), "bank.cvp");

    auto pad = load (written[0]);
    expectUsableByTheStateReader (*pad);
    EXPECT_EQ (pad->getDoubleAttribute ("ChorusI"), 1.0);
    EXPECT_EQ (pad->getDoubleAttribute ("ChorusII"), 0.0);
    EXPECT_NEAR (pad->getDoubleAttribute ("VCFFrequency"), 0.9, 1e-9);
    // From here on the source gives no value, and the attributes hold the mapping's defaults.
    EXPECT_EQ (pad->getDoubleAttribute ("VCAMode"), 1.0);
    EXPECT_EQ (pad->getDoubleAttribute ("VCALevel"), 0.5);
    EXPECT_EQ (pad->getDoubleAttribute ("VCFEnvelopeMode"), 0.0);
    EXPECT_EQ (pad->getStringAttribute ("LFOTriggerMode"), "AUTO");
    EXPECT_EQ (pad->getStringAttribute ("Octave"), "NORMAL");

    auto second = load (written[1]);
    EXPECT_EQ (second->getDoubleAttribute ("ChorusII"), 1.0);
    EXPECT_EQ (second->getDoubleAttribute ("VCFEnvelopeMode"), 1.0);
}

TEST_F (ImportFixture, SoftubeThresholds)
{
    struct Case { double chorus; double one; double two; };
    // One source value drives two switches that are never on together in these cases: 0.2 leaves
    // both off, 0.33 and 0.5 turn on ChorusI, 0.66 and 0.7 turn on ChorusII. The values 0.33 and
    // 0.66 pin the lower edges of the two upper ranges.
    for (auto c : { Case { 0.2, 0, 0 }, Case { 0.5, 1, 0 }, Case { 0.7, 0, 1 }, Case { 0.66, 0, 1 }, Case { 0.33, 1, 0 } })
    {
        SoftubePresetReader::ParameterMap map;
        map.set ("CHORUS Mode", c.chorus);
        auto doc = SoftubePresetReader::mapSoftubeParameters (map);
        EXPECT_EQ (doc->getDoubleAttribute ("ChorusI"), c.one) << c.chorus;
        EXPECT_EQ (doc->getDoubleAttribute ("ChorusII"), c.two) << c.chorus;
    }

    struct PwmCase { double lfo, pwm; const char* expected; };
    // LFO is chosen when both amounts are large enough. With 0.3 and 0.04 the second is too small,
    // with 0.0 and 1.0 the first is, and both give MANUAL; 0.06 and 0.06 suffice.
    for (auto c : { PwmCase { 0.3, 0.04, "MANUAL" }, PwmCase { 0.06, 0.06, "LFO" }, PwmCase { 0.0, 1.0, "MANUAL" } })
    {
        SoftubePresetReader::ParameterMap map;
        map.set ("DCO LFO", c.lfo);
        map.set ("DCO PWM", c.pwm);
        EXPECT_EQ (SoftubePresetReader::mapSoftubeParameters (map)->getStringAttribute ("DCOModulation"), c.expected);
    }
}

TEST_F (ImportFixture, SoftubeFileNamesNeverLeaveTheTargetFolder)
{
    // The first preset name tries to climb out of the folder with "../". The second is empty, and
    // the file's own name before the extension is a single dot, so neither leaves a usable
    // character and the fixed name steps in.
    const auto file = write ("..softubepreset", softube (softubePreset ("Model 84", "../../evil", "[0, 1, \"DCO Sub\"]")
                                                        + "," + softubePreset ("Model 84", "", "[0, 1, \"DCO Sub\"]")));
    const auto written = SoftubePresetReader::readSoftubePresets (file, target);
    ASSERT_EQ (written.size(), 2);
    EXPECT_EQ (written[0].getFileName(), "evil.cvp");
    EXPECT_EQ (written[1].getFileName(), "Converted.cvp");

    for (const auto& f : written)
        EXPECT_EQ (f.getParentDirectory(), target);

    // Overlong names are cut to exactly the limit, so 500 letters do not produce a name that a
    // file system may refuse.
    EXPECT_EQ (ForeignPresetImport::filterPresetName (juce::String::repeatedString ("a", 500)).length(),
               ForeignPresetImport::maximumNameLength);
}

TEST_F (ImportFixture, SoftubeRecognitionNeedsExtensionMarkersAndAModel84Preset)
{
    // The cases below start from this accepted text and change one thing at a time, so each
    // refusal can be traced to a single condition.
    const auto good = softube (softubePreset ("Model 84", "A", "[0, 1, \"DCO Sub\"]"));
    EXPECT_TRUE (SoftubePresetReader::isSoftubePreset (write ("a.softubepreset", good)));
    EXPECT_TRUE (SoftubePresetReader::isSoftubePreset (write ("b.SOFTUBEPRESET", good)));
    EXPECT_FALSE (SoftubePresetReader::isSoftubePreset (write ("c.json", good)));
    EXPECT_FALSE (SoftubePresetReader::isSoftubePreset (write ("d.softubepreset", good.replace ("Model 84", "Model 85"))));
    EXPECT_FALSE (SoftubePresetReader::isSoftubePreset (write ("e.softubepreset", good.replace ("\"AssetType\"", "\"Kind\""))));
    // Dropping three characters removes the closing bracket and brace. All markers are still in
    // the text, so recognition needs JSON that parses, not just a search for words.
    EXPECT_FALSE (SoftubePresetReader::isSoftubePreset (write ("f.softubepreset", good.dropLastCharacters (3))));
}

//==============================================================================
TEST_F (ImportFixture, ArchivePairsAreWholeNamesWithFullNumbers)
{
    // The pairs sit among header numbers and unrelated words. A name that is not followed by a
    // number, such as JunoBad, is dropped, and scanning resumes so that the Octave pair after it
    // is still found.
    const auto pairs = ArchivePresetReader::parseArchivePairs (
        "22 serialization::archive 17 0 0 JunoDCO_SawOn 1 JunoVCF_Freq\t0.75 MonoKeyMode 2 Key_Foo -3.5"
        " JunoVCF_Res 1e-05 Env2_ADSR_Decay +0.4 JunoBad x Octave 2 JunoVCF_Res 0.5");

    EXPECT_EQ (pairs.text ("JunoDCO_SawOn"), "1");
    EXPECT_EQ (pairs.text ("JunoVCF_Freq"), "0.75");     // a tab separates name and number
    EXPECT_FALSE (pairs.contains ("KeyMode"));           // no name starts inside another
    EXPECT_FALSE (pairs.contains ("MonoKeyMode"));
    // Values are kept as the source's own text, sign included, which is why "+0.4" below is not
    // normalised to "0.4".
    EXPECT_EQ (pairs.text ("Key_Foo"), "-3.5");
    EXPECT_EQ (pairs.text ("junovcf_res"), "0.5");       // the later value wins, any case
    EXPECT_EQ (pairs.text ("Env2_ADSR_Decay"), "+0.4");
    EXPECT_EQ (pairs.text ("Octave"), "2");
    EXPECT_FALSE (pairs.contains ("JunoBad"));

    // Tested on its own because the pair in the long text is overwritten by a later one. A scan
    // that stopped at the e would give 1 here.
    EXPECT_DOUBLE_EQ (ArchivePresetReader::parseArchivePairs ("JunoVCF_Res 1e-05").get ("JunoVCF_Res", 0), 1e-05);
}

TEST_F (ImportFixture, ArchiveScannerSurvivesHugeIdentifiers)
{
    // A matcher that recursed once per character could run out of stack on a name of this length.
    // The whole name must be taken as one pair, and the archive header adds none.
    const auto text = "22 serialization::archive JunoDCO_" + juce::String::repeatedString ("x", 200000) + " 1";
    const auto pairs = ArchivePresetReader::parseArchivePairs (text);
    EXPECT_EQ (pairs.values.size(), 1u);
}

TEST_F (ImportFixture, ArchiveMapping)
{
    // The pair parser does not ask for the archive mark, so the cases can consist of bare pairs;
    // the mark is a matter for isArchivePreset.
    auto map = [] (const juce::String& text) { return ArchivePresetReader::mapArchiveParameters (
                                                   ArchivePresetReader::parseArchivePairs (text)); };

    auto basic = map ("JunoDCO_SawOn 1 JunoVCF_Freq 0.75");
    expectUsableByTheStateReader (*basic);
    EXPECT_EQ (basic->getDoubleAttribute ("DCOSaw"), 1.0);
    EXPECT_EQ (basic->getDoubleAttribute ("VCFFrequency"), 0.75);
    // No pair names this value or the two after it, so they show the defaults that complete a
    // sparse preset.
    EXPECT_EQ (basic->getDoubleAttribute ("DCOPulse"), 0.0);
    EXPECT_EQ (basic->getDoubleAttribute ("VCAMode"), 1.0);
    EXPECT_EQ (basic->getDoubleAttribute ("VCALevel"), 0.5);

    struct Case { const char* pairs; const char* attribute; const char* expected; };
    // Where two source names compete, the order in the text does not decide. HPF_Cutoff beats
    // HPF_DiscreteCutoff, and JunoLFO_MidiSync picks the synced rate 0.3 or the unsynced 0.8. The
    // plain ADSR_Attack still fills ENV2Attack when an Env2 name is present for the decay, so the
    // fallback works stage by stage. Expected values are compared as text, which also fixes how
    // numbers are written: a whole one reads "1.0".
    for (auto c : { Case { "JunoDCO_PWMMode 0.5", "DCOModulation", "LFO" }, Case { "JunoDCO_PWMMode 0.1", "DCOModulation", "MANUAL" },
                    Case { "JunoDCO_PWMMode 0.9", "DCOModulation", "ENV1" }, Case { "HPF_DiscreteCutoff 0.3", "Highpass", "0.3" },
                    Case { "HPF_DiscreteCutoff 0.3 HPF_Cutoff 0.6", "Highpass", "0.6" }, Case { "ADSR_Attack 0.2", "ENV2Attack", "0.2" },
                    Case { "ADSR_Attack 0.2 Env2_ADSR_Decay 0.4", "ENV2Attack", "0.2" },
                    Case { "ADSR_Attack 0.2 Env2_ADSR_Decay 0.4", "ENV2Decay", "0.4" },
                    Case { "JunoLFO_MidiSync 1 JunoLFO_RateSynced 0.3 JunoLFO_RateUnSynced 0.8", "LFORate", "0.3" },
                    Case { "JunoLFO_MidiSync 0 JunoLFO_RateSynced 0.3 JunoLFO_RateUnSynced 0.8", "LFORate", "0.8" },
                    Case { "JunoVCF_EnvPol 1", "VCFEnvelopeMode", "1.0" }, Case { "JunoDCO_LFOModAmount 0.2 JunoDCO_PWMManual 0.6", "DCOPWM", "0.6" } })
        EXPECT_EQ (map (c.pairs)->getStringAttribute (c.attribute), c.expected) << c.pairs;
}

TEST_F (ImportFixture, ArchiveReaderWritesPresetAndDumpByteForByte)
{
    // JunoVCF_Res appears twice and stands before JunoDCO_SawOn, so the dump below shows both how
    // repeats are merged and how the lines are ordered.
    const auto file = write ("My Patch!.txt", "22 serialization::archive 17 JunoVCF_Res 0.2 JunoDCO_SawOn 1 JunoVCF_Res 0.9\n");
    ASSERT_TRUE (ArchivePresetReader::isArchivePreset (file));

    const auto written = ArchivePresetReader::readArchivePreset (file, target);
    EXPECT_EQ (written.getFileName(), "My Patch.cvp");

    const auto dump = target.getChildFile ("My Patch_arturia_raw.txt");
    // The count is 2 because the repeated name is one entry with its later value 0.9. The DCO line
    // comes first although the source starts with VCF, so the order is not that of the source.
    EXPECT_EQ (dump.loadFileAsString(),
               "Source, " + file.getFullPathName() + "\r\nPreset, My Patch\r\nCount, 2\r\n\r\n"
               "JunoDCO_SawOn, 1\r\nJunoVCF_Res, 0.9\r\n");
}

TEST_F (ImportFixture, ArchiveRecognition)
{
    // Recognition needs the archive mark and at least one known parameter name; the next two cases
    // each lack one of them.
    EXPECT_TRUE (ArchivePresetReader::isArchivePreset (write ("a.bin", "22 serialization::archive 1 Juno6Chorus_ModeSwitch1 1")));
    EXPECT_FALSE (ArchivePresetReader::isArchivePreset (write ("b.bin", "22 serialization::archive 1 Other 1")));
    EXPECT_FALSE (ArchivePresetReader::isArchivePreset (write ("c.bin", "JunoDCO_SawOn 1")));
    // The mark must stand in the file's first bytes.
    EXPECT_FALSE (ArchivePresetReader::isArchivePreset (write ("d.bin", juce::String::repeatedString (" ", 5000)
                                                                         + "22 serialization::archive JunoDCO_SawOn 1")));
}

//==============================================================================
TEST_F (ImportFixture, SingleFilesAreRecognisedByContentFolderFilesByExtension)
{
    // The same text is used twice: as a single file it converts despite its .xml extension, and
    // inside a folder further down it must be left out.
    const auto talText = tal ("", "<program programname=\"FromXml\"/>");
    const auto xmlFile = write ("single.xml", talText);
    EXPECT_EQ (ForeignPresetImport::convertPresetFile (xmlFile, target).getFileName(), "FromXml.cvp");

    const auto archive = write ("archive.dat", "22 serialization::archive JunoDCO_SawOn 1");
    EXPECT_EQ (ForeignPresetImport::convertPresetFile (archive, target).getFileName(), "archive.cvp");

    // The JSON format is the exception to recognition by content: even a single file needs its own
    // extension.
    const auto jsonWrongExtension = write ("bank.json", softube (softubePreset ("Model 84", "J", "[0, 1, \"DCO Sub\"]")));
    EXPECT_EQ (ForeignPresetImport::convertPresetFile (jsonWrongExtension, target), juce::File());

    EXPECT_EQ (ForeignPresetImport::convertPresetFile (write ("nothing.txt", "hello"), target), juce::File());

    // In a folder the XML reader wants the ".pjunoxl" extension; archives go by content.
    const auto folderTarget = root.folder().getChildFile ("flat");
    write ("deep/one/a.pjunoxl", tal ("", "<program programname=\"A\"/>"));
    write ("deep/two/three/b.softubepreset", softube (softubePreset ("Model 84", "B", "[0, 1, \"DCO Sub\"]")));
    write ("deep/c.anything", "22 serialization::archive JunoVCF_Freq 0.5");
    // If the walk took this file, "FromXml.cvp" would turn up in the list compared at the end.
    write ("deep/d.xml", talText);
    const auto written = ForeignPresetImport::convertPresetFolder (source.getChildFile ("deep"), folderTarget);

    juce::StringArray names;
    for (const auto& f : written)
    {
        names.add (f.getFileName());
        // Sources lie up to three folders deep, yet the results all land directly in the target,
        // without rebuilding the source's folders.
        EXPECT_EQ (f.getParentDirectory(), folderTarget);
    }
    // Sorting makes the comparison independent of the order in which the walk meets the files.
    names.sort (true);
    EXPECT_EQ (names.joinIntoString (","), "A.cvp,B.cvp,c.cvp");
}

TEST_F (ImportFixture, FolderWalkEndsOnLinkCycles)
{
    write ("loop/a.pjunoxl", tal ("", "<program programname=\"A\"/>"));
    // The link lies inside the folder it points to, so "loop/back/back" and so on never ends for a
    // walk that simply follows links.
    const auto link = source.getChildFile ("loop/back");
    ASSERT_TRUE (source.getChildFile ("loop").createSymbolicLink (link, true));

    const auto written = ForeignPresetImport::convertPresetFolder (source.getChildFile ("loop"), target);
    // Besides ending, the walk must not convert the same preset a second time through the link.
    EXPECT_EQ (written.size(), 1);
}

TEST_F (ImportFixture, ImportCommandPlacesAndReports)
{
    write ("Bank/x.pjunoxl", tal ("", "<program programname=\"X\"/>"));
    // importChosen is given no target. It picks the place itself under importRoot, so the results
    // are checked there and not in the fixture's converted folder.
    auto folderOutcome = ForeignPresetImport::importChosen (source.getChildFile ("Bank"));
    ASSERT_EQ (folderOutcome.written.size(), 1);
    EXPECT_EQ (folderOutcome.written[0], ForeignPresetImport::importRoot().getChildFile ("Bank/X.cvp"));
    // The plural follows from a folder having been chosen, not from the count: only one preset was
    // written here.
    EXPECT_EQ (folderOutcome.message, "You can find the presets in the Imported Presets folder");

    // The sub-folder carries the chosen folder's own name, characters the preset names lose
    // included.
    write ("Pads-2 (old)/p.pjunoxl", tal ("", "<program programname=\"P\"/>"));
    const auto padsOutcome = ForeignPresetImport::importChosen (source.getChildFile ("Pads-2 (old)"));
    ASSERT_EQ (padsOutcome.written.size(), 1);
    EXPECT_EQ (padsOutcome.written[0], ForeignPresetImport::importRoot().getChildFile ("Pads-2 (old)/P.cvp"));

    auto fileOutcome = ForeignPresetImport::importChosen (write ("y.xml", tal ("", "<program programname=\"Y\"/>")));
    ASSERT_EQ (fileOutcome.written.size(), 1);
    // A single file goes straight into the import root, with no sub-folder around it.
    EXPECT_EQ (fileOutcome.written[0], ForeignPresetImport::importRoot().getChildFile ("Y.cvp"));
    EXPECT_EQ (fileOutcome.message, "You can find the preset in the Imported Presets folder");

    // An import that writes nothing reports an error, whether the chosen file is of no known
    // format or the chosen folder holds nothing to convert.
    EXPECT_EQ (ForeignPresetImport::importChosen (write ("z.txt", "nothing")).message, "Error!");
    write ("Empty/readme.txt", "nothing");
    EXPECT_EQ (ForeignPresetImport::importChosen (source.getChildFile ("Empty")).message, "Error!");
}

TEST_F (ImportFixture, ConvertedTextCarriesADeclarationAndCrLf)
{
    const auto file = write ("d.pjunoxl", tal ("", "<program programname=\"D\"/>"));
    const auto text = TalPresetReader::readTalPreset (file, target).loadFileAsString();
    EXPECT_TRUE (text.startsWith ("<?xml"));
    EXPECT_TRUE (text.contains ("\r\n"));
    // Once every CR LF pair is taken out no line feed may remain, which proves that the text does
    // not mix two kinds of line end.
    EXPECT_FALSE (text.replace ("\r\n", "").containsChar ('\n'));
    // The root tag has to appear within the first 4096 characters, so whatever is written ahead of
    // it must stay short.
    EXPECT_TRUE (text.substring (0, 4096).contains ("<VELK_SETTINGS"));
}

// A Softube file nested far deeper than any stack takes is no preset: refused on its own, and a
// folder walk goes on with the next file.
TEST_F (ImportFixture, DeeplyNestedJsonIsRefusedAndTheFolderWalkGoesOn)
{
    const auto good = softubePreset ("Softube Model 84", "Good", "[0, 0.9, \"LPF Freq\"]");
    // The brackets balance, so the text is valid JSON and its depth of 60000 is the one thing
    // against it. The good preset stands before the deep list, to show that a file is refused as a
    // whole and not converted up to the trouble.
    const auto deepList = juce::String::repeatedString ("[", 60000) + juce::String::repeatedString ("]", 60000);
    const auto deepText = "{ \"AssetType\": \"SoftubePresetFile\", \"PresetList\": [" + good + ", " + deepList + "] }";

    write ("Bank/a.pjunoxl", tal ("", "<program programname=\"First\"/>"));
    const auto deep = write ("Bank/b.softubepreset", deepText);
    write ("Bank/c.softubepreset", softube (softubePreset ("Softube Model 84", "Last", "[0, 0.5, \"LPF Res\"]")));

    EXPECT_FALSE (SoftubePresetReader::isSoftubePreset (deep));
    EXPECT_TRUE (SoftubePresetReader::readSoftubePresets (deep, target).isEmpty());
    EXPECT_EQ (ForeignPresetImport::convertPresetFile (deep, target), juce::File());
    // The folder may be missing or merely empty; either way, the refused conversions have left no
    // file behind.
    EXPECT_FALSE (target.exists() && target.getNumberOfChildFiles (juce::File::findFiles) > 0);

    juce::StringArray names;
    for (const auto& file : ForeignPresetImport::convertPresetFolder (source.getChildFile ("Bank"), target))
        names.add (file.getFileName());
    // No sorting here: the results must arrive in this order, with the files on both sides of the
    // refused one present. The extra parentheses keep the comma inside the braces from splitting
    // the macro's arguments.
    EXPECT_EQ (names, (juce::StringArray { "First.cvp", "Last.cvp" }));

    EXPECT_EQ (ForeignPresetImport::importChosen (deep).message, "Error!");
}

// Numbers from a foreign file that no double holds take the value's default.
TEST_F (ImportFixture, ForeignNumbersBeyondRangeTakeTheDefault)
{
    // Two kinds of excess are mixed: 1e99999999999 overflows a double and takes the default, while
    // the twenty-digit number fits in one and is limited to the top of the range, giving "1.0" for
    // the resonance.
    const auto softubeFile = write ("huge.softubepreset",
        softube (softubePreset ("Softube Model 84", "Huge", "[0, 1e99999999999, \"LPF Freq\"], [0, 99999999999999999999, \"LPF Res\"],"
                                                            " [0, 1e99999999999, \"VCA Level\"], [0, null, \"ENV Attack\"]")));
    const auto written = SoftubePresetReader::readSoftubePresets (softubeFile, target);
    ASSERT_EQ (written.size(), 1);
    auto document = load (written[0]);
    ASSERT_NE (document, nullptr);
    EXPECT_EQ (document->getStringAttribute ("VCFFrequency"), "0.0");
    EXPECT_EQ (document->getStringAttribute ("VCFResonance"), "1.0");
    EXPECT_EQ (document->getStringAttribute ("VCALevel"), "0.5");
    expectUsableByTheStateReader (*document);

    // The oversized curprogram must still lead to a program; converting such a value to an integer
    // unchecked would be undefined behaviour in C++.
    const auto talFile = write ("huge.pjunoxl", tal ("curprogram=\"1e99999999999\"",
                                                     "<program programname=\"T\" filtercutoff=\"1e99999999999\" octavetranspose=\"-1e400\"/>"));
    document = load (TalPresetReader::readTalPreset (talFile, target));
    ASSERT_NE (document, nullptr);
    EXPECT_EQ (document->getStringAttribute ("VCFFrequency"), "0.0");
    EXPECT_EQ (document->getStringAttribute ("Octave"), "NORMAL");

    const auto archiveFile = write ("huge.txt", "22 serialization::archive JunoVCF_Freq 1e99999999999 JunoVCF_Res 0.5");
    document = load (ArchivePresetReader::readArchivePreset (archiveFile, target));
    ASSERT_NE (document, nullptr);
    // The oversized frequency beside it must not disturb this ordinary value; the check of the
    // whole document then covers whatever the frequency became.
    EXPECT_EQ (document->getStringAttribute ("VCFResonance"), "0.5");
    expectUsableByTheStateReader (*document);
}
