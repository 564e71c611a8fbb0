/*
 * Converts a foreign text archive of name and number pairs into the program's own preset document.
 * Detection goes by content: an archive mark plus at least one known name prefix. The conversion
 * loads the whole text, scans it into a PairTable, maps the table onto the document's attributes,
 * then writes a plain listing of the pairs and the converted preset into the target folder. The
 * table is the only link between scanning and mapping, and its lookups ignore case. Names missing
 * from it take defaults, so a partial archive still converts.
 */
#include "processor/ArchivePresetReader.h"

#include "processor/ForeignPresetImport.h"
#include "processor/OutsideText.h"

#include <cmath>

namespace velk
{
namespace ArchivePresetReader
{
namespace
{
constexpr const char* archiveMark = "22 serialization::archive";

// Plain ASCII ranges, so the bytes of a multi-byte UTF-8 character count as separators and end a
// name.
bool isNameCharacter (char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
}

bool isDigit (char c) { return c >= '0' && c <= '9'; }

bool isBlank (char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v';
}

// Whether a whole identifier belongs to one of the archive's name families.
bool isPairName (const juce::String& name)
{
    // A bare prefix is no name: "Juno" alone fails, "JunoLFO_Man" passes. The prefix tests are
    // case-sensitive, unlike the table's lookups.
    auto hasTail = [&name] (int prefixLength) { return name.length() > prefixLength; };

    if (name.startsWith ("Juno"))
        return hasTail (4);

    if (name.startsWith ("Env"))
    {
        // At most one digit may stand between "Env" and the underscore, and something must follow
        // the underscore. "Env1_ADSR_Attack" passes with i at 4; "Env12_A" fails because name[4]
        // is '2', and "Env_" fails for its missing tail.
        int i = 3;
        if (i < name.length() && isDigit (name[i]))
            ++i;
        return i < name.length() && name[i] == '_' && name.length() > i + 1;
    }

    for (auto prefix : { "ADSR_", "HPF_", "Portamento_" })
        if (name.startsWith (prefix))
            return hasTail (juce::String (prefix).length());

    // These two families need no tail, so "Octave" by itself is accepted.
    return name.startsWith ("Octave") || name.startsWith ("Key");
}

// A number at `position`: [-+]?digits[.digits][(e|E)[-+]?digits]; its length, 0 when none.
int numberLength (const std::string& text, int position)
{
    const int length = (int) text.size();
    int i = position;

    if (i < length && (text[i] == '-' || text[i] == '+'))
        ++i;

    const int digitsStart = i;
    while (i < length && isDigit (text[i]))
        ++i;

    // Digits must come before a point, so ".5" and a lone sign are no numbers.
    if (i == digitsStart)
        return 0;

    // The point is taken only with a digit after it: "1." has length 1.
    if (i + 1 < length && text[i] == '.' && isDigit (text[i + 1]))
    {
        i += 2;
        while (i < length && isDigit (text[i]))
            ++i;
    }

    if (i + 1 < length && (text[i] == 'e' || text[i] == 'E'))
    {
        // The exponent is tried with a separate index and taken only once a digit is found. "2e-3"
        // gives 4, while "2e+" gives 1 and leaves the "e+" unread.
        int j = i + 1;
        if (j < length && (text[j] == '-' || text[j] == '+'))
            ++j;

        if (j < length && isDigit (text[j]))
        {
            while (j < length && isDigit (text[j]))
                ++j;
            i = j;
        }
    }

    return i - position;
}

// The first name with a non-empty text decides and later names are not looked at; the default
// serves when none has one.
double clampFirst (const PairTable& pairs, std::initializer_list<const char*> names, double defaultValue = 0.0)
{
    for (auto name : names)
        if (pairs.text (name).isNotEmpty())
            return ForeignPresetImport::clampUnit (pairs.get (name, defaultValue));

    return ForeignPresetImport::clampUnit (defaultValue);
}
} // namespace

void PairTable::set (const juce::String& name, const juce::String& value)
{
    // Spellings that differ only in case share one entry. The first spelling is kept for display,
    // while the latest value replaces earlier ones.
    auto& entry = values[name.toLowerCase()];

    if (entry.first.isEmpty())
        entry.first = name;

    entry.second = value;
}

bool PairTable::contains (const juce::String& name) const
{
    return values.find (name.toLowerCase()) != values.end();
}

// An absent name and an empty value look the same here; contains() tells them apart.
juce::String PairTable::text (const juce::String& name) const
{
    const auto found = values.find (name.toLowerCase());
    return found == values.end() ? juce::String() : found->second.second;
}

double PairTable::get (const juce::String& name, double defaultValue) const
{
    const auto t = text (name);

    if (t.isEmpty())
        return defaultValue;

    return OutsideText::readNumber (t, defaultValue);
}

bool isArchivePreset (const juce::File& file)
{
    // Tested on the file's start first, so that other files are turned away before the whole text
    // is loaded.
    if (! ForeignPresetImport::loadFileStart (file).contains (archiveMark))
        return false;

    const auto text = ForeignPresetImport::loadFileText (file);

    return text.contains (archiveMark)
        && (text.contains ("JunoDCO_") || text.contains ("JunoVCF_") || text.contains ("Juno6Chorus_"));
}

PairTable parseArchivePairs (const juce::String& archiveText)
{
    // Names and numbers are ASCII, so the scan runs over the UTF-8 bytes (a juce::String is
    // not indexable in constant time).
    const auto text = archiveText.toStdString();
    PairTable pairs;
    const int length = (int) text.size();
    int i = 0;

    while (i < length)
    {
        if (! isNameCharacter (text[i]))
        {
            ++i;
            continue;
        }

        // A whole identifier: a name never starts inside another one.
        const int nameStart = i;
        // Leaves i behind the identifier, so a rejected name is skipped whole. In "13
        // JunoDCO_SawOn 1" the "13" is read as an identifier and dropped.
        while (i < length && isNameCharacter (text[i]))
            ++i;

        const auto name = juce::String (text.substr ((size_t) nameStart, (size_t) (i - nameStart)));

        if (! isPairName (name))
            continue;

        int j = i;
        while (j < length && isBlank (text[j]))
            ++j;

        // At least one blank must separate name and number; "JunoDCO_SawOn=1" yields no pair.
        if (j == i)
            continue;

        // Without a number, i stays just behind the name, so the next word can still be a name:
        // "JunoA JunoB 0.5" stores only JunoB.
        if (const int n = numberLength (text, j))
        {
            pairs.set (name, juce::String (text.substr ((size_t) j, (size_t) n)));
            i = j + n;
        }
    }

    return pairs;
}

std::unique_ptr<juce::XmlElement> mapArchiveParameters (const PairTable& p)
{
    auto document = ForeignPresetImport::createConvertedDocument();
    auto set = [&document] (const char* target, double value) { document->setAttribute (target, value); };
    auto clamp = [&p] (const char* name, double defaultValue = 0.0)
    {
        return ForeignPresetImport::clampUnit (p.get (name, defaultValue));
    };

    set ("DCOSaw", clamp ("JunoDCO_SawOn"));
    set ("DCOPulse", clamp ("JunoDCO_SquareOn"));
    set ("DCOSuboscillator", clamp ("JunoDCO_SubOn"));
    set ("DCOSuboscillatorVolume", clamp ("JunoDCO_SubVol"));
    set ("DCONoise", clamp ("JunoDCO_NoiseVol"));
    // Two source amounts share one target, and the larger wins: 0.3 and 0.6 give 0.6.
    set ("DCOPWM", juce::jmax (clamp ("JunoDCO_LFOModAmount"), clamp ("JunoDCO_PWMManual")));

    // The range is cut into thirds: 0 gives MANUAL, 0.5 LFO and 1 ENV1. A missing mode counts as
    // 0.
    const auto pwmMode = p.get ("JunoDCO_PWMMode", 0.0);
    document->setAttribute ("DCOModulation", pwmMode < 0.33 ? "MANUAL" : (pwmMode < 0.66 ? "LFO" : "ENV1"));

    // The discrete cutoff is used only when HPF_Cutoff has no value, and is clamped like it.
    set ("Highpass", clamp ("HPF_Cutoff", p.get ("HPF_DiscreteCutoff", 0.0)));
    set ("VCFFrequency", clamp ("JunoVCF_Freq"));
    set ("VCFResonance", clamp ("JunoVCF_Res"));
    set ("VCFEnvelope", clamp ("JunoVCF_EnvAmt"));
    set ("VCFLFO", clamp ("JunoVCF_LFOAmt"));
    set ("VCFKeyboardTracking", clamp ("JunoVCF_KeyAmt"));
    set ("BendVCF", clamp ("JunoVCF_BendAmt"));
    set ("VCAMode", p.get ("JunoVCA_EnvMode", 1.0) > 0.5 ? 1.0 : 0.0);
    set ("VCALevel", 0.5);

    const auto attack = clampFirst (p, { "JunoADSR_Attack", "Env1_ADSR_Attack", "ADSR_Attack" });
    const auto decay = clampFirst (p, { "JunoADSR_Decay", "Env1_ADSR_Decay", "ADSR_Decay" });
    const auto sustain = clampFirst (p, { "JunoADSR_Sustain", "Env1_ADSR_Sustain", "ADSR_Sustain" });
    const auto release = clampFirst (p, { "JunoADSR_Release", "Env1_ADSR_Release", "ADSR_Release" });
    set ("ENV1Attack", attack);
    set ("ENV1Decay", decay);
    set ("ENV1Sustain", sustain);
    set ("ENV1Release", release);

    // One stage of the second envelope is enough to use it; its missing stages take the first
    // envelope's values. With only Env2_ADSR_Decay at 0.7 and an attack of 0.2, ENV2 gets attack
    // 0.2 and decay 0.7.
    const bool ownEnv2 = p.contains ("Env2_ADSR_Attack") || p.contains ("Env2_ADSR_Decay")
                      || p.contains ("Env2_ADSR_Sustain") || p.contains ("Env2_ADSR_Release");
    set ("ENV2Attack", ownEnv2 ? clamp ("Env2_ADSR_Attack", attack) : attack);
    set ("ENV2Decay", ownEnv2 ? clamp ("Env2_ADSR_Decay", decay) : decay);
    set ("ENV2Sustain", ownEnv2 ? clamp ("Env2_ADSR_Sustain", sustain) : sustain);
    set ("ENV2Release", ownEnv2 ? clamp ("Env2_ADSR_Release", release) : release);

    // An inverted filter envelope is our negative envelope mode; the switch takes a number.
    set ("VCFEnvelopeMode", p.get ("JunoVCF_EnvPol", 0.0) > 0.5 ? 1.0 : 0.0);

    if (p.get ("JunoLFO_MidiSync", 0.0) > 0.5)
        set ("LFORate", clamp ("JunoLFO_RateSynced"));
    else
        set ("LFORate", clamp ("JunoLFO_RateUnSynced", p.get ("JunoLFO_Man", 0.0)));

    // Fixed, whatever the archive holds.
    set ("LFODelay", 0.0);
    // The foreign LFO runs freely: our automatic mode.
    document->setAttribute ("LFOTriggerMode", "AUTO");
    document->setAttribute ("LFOWave", "SINE");
    set ("ChorusI", clamp ("Juno6Chorus_ModeSwitch1"));
    set ("ChorusII", clamp ("Juno6Chorus_ModeSwitch2"));
    set ("Glide", clamp ("Portamento_Time"));
    set ("GlideLegato", 0.0);
    set ("BendDCO", clamp ("JunoDCO_BendAmt"));
    set ("Velocity", 0.0);
    document->setAttribute ("Octave", "NORMAL");
    document->setAttribute ("Voices", "6");

    return document;
}

bool writeArchiveDump (const juce::File& targetFolder, const juce::String& outputName,
                       const PairTable& pairs, const juce::File& foreignFile)
{
    juce::StringArray names;

    for (const auto& entry : pairs.values)
        if (entry.second.first.trim().isNotEmpty())
            names.add (entry.second.first);

    // Sorted without regard to case, so the listing's order does not depend on spelling.
    names.sort (true);

    juce::String text;
    text << "Source, " << foreignFile.getFullPathName() << "\r\n"
         << "Preset, " << outputName << "\r\n"
         << "Count, " << names.size() << "\r\n"
         << "\r\n";

    for (const auto& name : names)
        text << name << ", " << pairs.text (name) << "\r\n";

    const auto dump = targetFolder.getChildFile (outputName + "_arturia_raw.txt");

    // getChildFile resolves separators and ".." in the name, so a result outside the target folder
    // is refused.
    if (dump.getParentDirectory() != targetFolder)
        return false;

    return dump.replaceWithText (text, false, false, "\r\n");
}

// Returns an empty File when the source is missing, has no text or holds no recognised pair. The
// archive mark is not tested here; that is isArchivePreset's part.
juce::File readArchivePreset (const juce::File& file, const juce::File& targetFolder)
{
    if (! file.existsAsFile())
        return {};

    const auto text = ForeignPresetImport::loadFileText (file);

    if (text.isEmpty())
        return {};

    const auto pairs = parseArchivePairs (text);

    if (pairs.isEmpty())
        return {};

    auto document = mapArchiveParameters (pairs);

    auto outputName = ForeignPresetImport::filterPresetName (file.getFileNameWithoutExtension());

    // The listing needs a usable name before the preset is written, so the fallback is applied
    // here too.
    if (outputName.isEmpty())
        outputName = ForeignPresetImport::fallbackName;

    if (! targetFolder.isDirectory())
        targetFolder.createDirectory();

    // The result is not used: the preset is written even if the listing fails.
    writeArchiveDump (targetFolder, outputName, pairs, file);

    return ForeignPresetImport::writeConvertedPreset (*document, outputName, ForeignPresetImport::fallbackName,
                                                      targetFolder);
}
} // namespace ArchivePresetReader
} // namespace velk
