/*
 * Tests saving, loading, importing and pasting the processor state as preset text. Most tests set
 * up one processor, pass its state through a file or a string, and compare the parameters of a
 * second one. Loading a file respects locked parameters and leaves bypass alone, while applying
 * state text or pasting restores both. Refused input must leave the parameter values and preset
 * path as they were. Files go under a temporary root that each test gets anew from the fixture.
 */
#include "processor/ForeignPresetImport.h"
#include "processor/PresetFiles.h"
#include "processor/VelkProcessor.h"
#include "tests/support/TemporaryDataRoot.h"

#include <gtest/gtest.h>

#include <cstdlib>

using namespace velk;

namespace
{
struct PresetFixture : ::testing::Test
{
    // Must stay declared before the preset folder, whose initialiser calls it; members are built
    // in declaration order.
    test::TemporaryDataRoot root;
    juce::File folder = root.folder().getChildFile ("presets");

    // Gives each parameter a normalised value from 0 up to, but not including, 1. The caller
    // passes the generator, so a fixed seed repeats the same state on every run.
    static void setAll (VelkProcessor& p, juce::Random& random)
    {
        for (int i = 0; i < parameterCount; ++i)
            p.parameter (i)->setValueNotifyingHost (random.nextFloat());
    }

    static std::array<float, parameterCount> values (const VelkProcessor& p)
    {
        std::array<float, parameterCount> v {};
        for (int i = 0; i < parameterCount; ++i)
            v[(size_t) i] = p.parameter (i)->getValue();
        return v;
    }
};
} // namespace

TEST_F (PresetFixture, SaveThenLoadRestoresEveryParameterButBypassAndTheEffectOrder)
{
    VelkProcessor saved;
    juce::Random random (7);
    setAll (saved, random);
    // Differs from the plain 0, 1, 2, 3 order, so a load that merely reset the order would be
    // caught at the end.
    saved.effectOrder.store ({ 3, 1, 0, 2 });
    const auto pathBefore = saved.presetPath;

    // Nothing here creates these two subfolders, so the save has to make the parent folders
    // itself.
    const auto file = folder.getChildFile ("new/sub/Lead.cvp");
    ASSERT_EQ (PresetFiles::savePresetFile (saved, file), "");
    ASSERT_TRUE (file.existsAsFile());
    EXPECT_TRUE (PresetFiles::hasMarker (file, PresetFiles::loadMarker()));
    EXPECT_TRUE (PresetFiles::hasMarker (file, PresetFiles::saveMarker()));
    EXPECT_EQ (saved.presetPath, pathBefore);   // the save dialog sets it, not the save itself

    VelkProcessor loaded;
    // Read before the load, because the file holds the random bypass value of the other processor
    // and the load must not take it over.
    const auto bypassBefore = loaded.parameter (param::Bypass)->getValue();
    ASSERT_TRUE (PresetFiles::loadPresetFile (loaded, file));
    EXPECT_EQ (loaded.presetPath, file.getFullPathName());

    const auto expected = values (saved);
    const auto got = values (loaded);

    for (int i = 0; i < parameterCount; ++i)
    {
        // Bypass was never touched, so it must match exactly. The other values went through text
        // and back, hence the small tolerance.
        if (i == param::Bypass)
            EXPECT_EQ (got[(size_t) i], bypassBefore);
        else
            EXPECT_NEAR (got[(size_t) i], expected[(size_t) i], 1e-6f) << parameterTable[(size_t) i].name;
    }

    // The extra parentheses keep the commas inside the braces from being read as separate macro
    // arguments.
    EXPECT_EQ (loaded.effectOrder.load(), (AtomicEffectOrder::Slots { 3, 1, 0, 2 }));
}

TEST_F (PresetFixture, LoadingKeepsLockedParametersWhilePastingOverridesThem)
{
    VelkProcessor source;
    source.parameter (param::VcfFrequency)->setValueNotifyingHost (0.9f);
    source.parameter (param::Volume)->setValueNotifyingHost (0.8f);
    // A fresh processor has bypass at 1, so 0 makes it visible whether a path carries this
    // parameter across: the file load below leaves 1, the applied text gives 0.
    source.parameter (param::Bypass)->setValueNotifyingHost (0.0f);
    const auto file = folder.getChildFile ("Locked.cvp");
    ASSERT_EQ (PresetFiles::savePresetFile (source, file), "");
    auto document = source.createStateXml();
    const auto text = PresetFiles::documentText (*document);

    VelkProcessor target;
    target.parameter (param::VcfFrequency)->setValueNotifyingHost (0.2f);
    // Locks are listed by parameter name, with its spaces, and not by identifier.
    target.lockedParameters = juce::StringArray { "VCF Frequency" };

    ASSERT_TRUE (PresetFiles::loadPresetFile (target, file));
    EXPECT_FLOAT_EQ (target.parameter (param::VcfFrequency)->getValue(), 0.2f);
    // An unlocked parameter proves that the file was really applied and that the lock held back
    // only its own value.
    EXPECT_NEAR (target.parameter (param::Volume)->getValue(), 0.8f, 1e-6f);
    EXPECT_EQ (target.parameter (param::Bypass)->getValue(), 1.0f);

    ASSERT_TRUE (PresetFiles::applyStateText (target, text));
    EXPECT_NEAR (target.parameter (param::VcfFrequency)->getValue(), 0.9f, 1e-6f);
    EXPECT_EQ (target.parameter (param::Bypass)->getValue(), 0.0f);
}

TEST_F (PresetFixture, ForeignOrBrokenFilesChangeNothing)
{
    VelkProcessor p;
    p.parameter (param::VcfResonance)->setValueNotifyingHost (0.3f);
    auto good = p.createStateXml();
    // The stored 0.9 differs from the live 0.3, so a case that is refused only after some values
    // were applied would show. The attribute key is the identifier, without a space.
    good->setAttribute ("VCFResonance", 0.9);
    const auto goodText = PresetFiles::documentText (*good);

    struct Case { const char* name; juce::String text; };
    // The long comment in the third case pushes the settings element past the first 4096 bytes;
    // the old XML declaration is cut off because one may stand only at the very start. The fourth
    // case is cut in half and so is no longer well-formed. The last has its settings tag renamed.
    const Case cases[] = {
        { "empty", "" },
        { "no marker", "<OTHER_SETTINGS VCFResonance=\"0.9\"/>" },
        { "marker after 4096 bytes", "<?xml version=\"1.0\"?>\n<!--" + juce::String::repeatedString ("x", 5000) + "-->\n"
                                         + goodText.fromFirstOccurrenceOf ("?>", false, false) },
        { "marker but broken", goodText.substring (0, goodText.length() / 2) },
        { "other product", goodText.replace ("VELK_SETTINGS", "VELX_SETTINGS") + "<!-- VELK_SE -->" },
    };

    for (const auto& c : cases)
    {
        const auto file = folder.getChildFile (juce::String (c.name) + ".cvp");
        // JUCE does not create parent folders when it writes text to a file, so the folder must
        // exist first.
        file.getParentDirectory().createDirectory();
        file.replaceWithText (c.text);
        // Set again for each case, so that a path changed by one case cannot affect the next.
        p.presetPath = "before";

        EXPECT_FALSE (PresetFiles::loadPresetFile (p, file)) << c.name;
        EXPECT_FLOAT_EQ (p.parameter (param::VcfResonance)->getValue(), 0.3f) << c.name;
        EXPECT_EQ (p.presetPath, "before") << c.name;
    }

    EXPECT_FALSE (PresetFiles::loadPresetFile (p, folder.getChildFile ("missing.cvp")));
    EXPECT_FALSE (PresetFiles::applyStateText (p, "not xml at all"));
    EXPECT_FLOAT_EQ (p.parameter (param::VcfResonance)->getValue(), 0.3f);
}

TEST_F (PresetFixture, AFailedSaveIsReportedAndLeavesNoFileBehind)
{
    VelkProcessor p;
    // A plain file stands where the preset's parent folder would have to be, so neither that
    // folder nor the preset can be created.
    const auto blocker = folder.getChildFile ("not-a-folder");
    blocker.getParentDirectory().createDirectory();
    ASSERT_TRUE (blocker.replaceWithText ("plain file"));

    const auto file = blocker.getChildFile ("Preset.cvp");
    EXPECT_EQ (PresetFiles::savePresetFile (p, file), "The preset was not saved");
    EXPECT_FALSE (file.exists());

    // Saving over an existing preset replaces it.
    const auto existing = folder.getChildFile ("Existing.cvp");
    // The old text does not contain the marker, so finding it afterwards shows that the content
    // was replaced.
    existing.replaceWithText ("old");
    EXPECT_EQ (PresetFiles::savePresetFile (p, existing), "");
    EXPECT_TRUE (PresetFiles::hasMarker (existing, PresetFiles::saveMarker()));
}

TEST_F (PresetFixture, TextFormIsTheFrameworkDefault)
{
    VelkProcessor p;
    const auto file = folder.getChildFile ("Form.cvp");
    ASSERT_EQ (PresetFiles::savePresetFile (p, file), "");
    const auto text = file.loadFileAsString();
    EXPECT_TRUE (text.startsWith ("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n"));
    // Once each CR LF pair is removed, a remaining line feed would have been a bare one, so this
    // rules out mixed line endings.
    EXPECT_FALSE (text.replace ("\r\n", "").containsChar ('\n'));

    for (auto line : juce::StringArray::fromLines (text))
        EXPECT_LE (line.length(), 120) << line;
}

TEST_F (PresetFixture, ConvertedPresetsLoadIntoTheProcessorAsTheyMean)
{
    const auto source = root.folder().getChildFile ("foreign");
    source.createDirectory();
    const auto target = ForeignPresetImport::importRoot();

    // Each source stores its modes in its own way. A negative envelope is 0 in this file but 1 in
    // the other two, and ENV1 is 2 here but 0.8 in the second, so a conversion rule cannot be
    // shared between formats unchecked.
    const auto talFile = source.getChildFile ("bass.pjunoxl");
    talFile.replaceWithText ("<tal curprogram=\"0\"><programs><program programname=\"Tal Bass\" lfowaveform=\"2\""
                             " lfotriggermode=\"0\" portamentomode=\"2\" filterenvelopemode=\"0\" octavetranspose=\"0.5\""
                             " dcopwmmode=\"2\" maxpoly=\"8\" filtercutoff=\"0.25\"/></programs></tal>");
    const auto archiveFile = source.getChildFile ("arch.txt");
    archiveFile.replaceWithText ("22 serialization::archive 17 JunoDCO_SawOn 1 JunoVCF_Freq 0.4 JunoVCF_EnvPol 1"
                                 " JunoDCO_PWMMode 0.8");
    const auto softubeFile = source.getChildFile ("s.softubepreset");
    softubeFile.replaceWithText ("{ \"AssetType\": \"SoftubePresetFile\", \"PresetList\": [ { \"PluginName\": \"Model 84\","
                                 " \"PresetName\": \"Soft\", \"ParameterData\": { \"Parameters\": [ [0, 0.6, \"LPF Freq\"],"
                                 " [0, 1, \"LPF Env Mode\"] ] } } ] }");

    struct Expectation { int index; juce::String text; };
    struct Case { juce::File file; std::vector<Expectation> expected; };
    // Some expected texts have no matching entry in the source. The second and third files give no
    // trigger mode or octave, yet must load as AUTO and NORMAL, although the table defaults are
    // MOD WHEEL and DOWN. Likewise the third must give TRIANGLE, not the default SINE.
    const Case cases[] = {
        { talFile, { { param::LfoWave, "SAW UP" }, { param::LfoTriggerMode, "AUTO" }, { param::GlideLegato, "LEGATO" },
                     { param::VcfEnvelopeMode, "NEGATIVE" }, { param::Octave, "NORMAL" }, { param::DcoModulation, "ENV1" },
                     { param::Voices, "8" } } },
        { archiveFile, { { param::VcfEnvelopeMode, "NEGATIVE" }, { param::DcoModulation, "ENV1" },
                         { param::LfoTriggerMode, "AUTO" }, { param::Octave, "NORMAL" } } },
        { softubeFile, { { param::VcfEnvelopeMode, "NEGATIVE" }, { param::LfoWave, "TRIANGLE" },
                         { param::LfoTriggerMode, "AUTO" }, { param::Octave, "NORMAL" } } },
    };

    for (const auto& c : cases)
    {
        const auto converted = ForeignPresetImport::convertPresetFile (c.file, target);
        ASSERT_TRUE (converted.existsAsFile()) << c.file.getFileName();
        EXPECT_TRUE (PresetFiles::hasMarker (converted, PresetFiles::loadMarker()));
        EXPECT_TRUE (PresetFiles::hasMarker (converted, PresetFiles::saveMarker()));

        VelkProcessor p;
        // None of the sources carries an effect order, so starting from the reverse shows that the
        // load sets 0, 1, 2, 3 itself instead of keeping what was there.
        p.effectOrder.store ({ 3, 2, 1, 0 });
        ASSERT_TRUE (PresetFiles::loadPresetFile (p, converted)) << c.file.getFileName();

        // Compares the displayed text, which checks the meaning of a mode and not just its stored
        // number.
        for (const auto& e : c.expected)
            EXPECT_EQ (p.parameter (e.index)->getCurrentValueAsText(), e.text)
                << c.file.getFileName() << ": " << parameterTable[(size_t) e.index].name;

        EXPECT_EQ (p.effectOrder.load(), (AtomicEffectOrder::Slots { 0, 1, 2, 3 }));
    }
}

TEST_F (PresetFixture, ClipboardCarriesTheWholeState)
{
    if (std::getenv ("DISPLAY") == nullptr)
        GTEST_SKIP() << "the system clipboard needs an X display";

    // Starts JUCE's message handling for the clipboard. Being declared first, it is destroyed
    // last, after both processors.
    juce::ScopedJuceInitialiser_GUI gui;
    VelkProcessor source;
    source.parameter (param::Tune)->setValueNotifyingHost (0.75f);
    source.parameter (param::Bypass)->setValueNotifyingHost (0.0f);
    PresetFiles::copyStateToClipboard (source);

    VelkProcessor target;
    // Tune is locked and bypass differs from its starting value of 1, so the checks below fail if
    // a paste follows the rules for file loads.
    target.lockedParameters = juce::StringArray { "Tune" };
    ASSERT_TRUE (PresetFiles::pasteStateFromClipboard (target));
    EXPECT_NEAR (target.parameter (param::Tune)->getValue(), 0.75f, 1e-6f);
    EXPECT_EQ (target.parameter (param::Bypass)->getValue(), 0.0f);
}
