/*
 * Reads a foreign XML bank and converts one of its programs into a preset of the program's own
 * format. The check and the conversion share one parsing function, so they agree on what counts as
 * such a file. The conversion picks the current program, maps its attributes to a new document,
 * finds a name and hands both on for writing. Numbers are limited to 0..1, while choices go
 * through small text tables. Damaged or missing details lead to a default, and only a file without
 * any program gives an empty result.
 */
#include "processor/TalPresetReader.h"

#include "processor/ForeignPresetImport.h"
#include "processor/OutsideText.h"
#include "processor/SafeXml.h"

#include <cmath>

namespace velk
{
namespace TalPresetReader
{
namespace
{
std::unique_ptr<juce::XmlElement> parseTal (const juce::File& file)
{
    if (! file.existsAsFile())
        return {};

    // The size limit is passed to the parser, so an oversized file is refused there and ends as
    // null like any other unreadable one.
    auto root = SafeXml::parseFile (file, nullptr, (size_t) ForeignPresetImport::maximumFileBytes);

    if (root == nullptr || ! root->getTagName().equalsIgnoreCase ("tal"))
        return {};

    return root;
}

// A foreign text compared exactly with "0", "1", "2", "3"; anything else counts as the first.
int tableIndex (const juce::XmlElement& program, const char* attribute, int entries)
{
    // The result is an index from 0 to entries - 1, so entries must not exceed the length of the
    // table the caller indexes with it. With 3 entries "2" gives 2, while "3", "2.0" and a missing
    // attribute give 0.
    auto text = program.getStringAttribute (attribute);

    if (text.isEmpty())
        text = "0";

    for (int i = 0; i < entries; ++i)
        if (text == juce::String (i))
            return i;

    return 0;
}

// The octave as the "Octave" choice; the foreign value is 0..1 with 0.5 for no transposition.
juce::String octaveChoice (const juce::String& text)
{
    const auto value = text.isEmpty() ? 0.5 : OutsideText::readNumber (text, 0.5);

    // The limits themselves belong to the middle: 0.25 and 0.75 give "NORMAL", 0.2 gives "DOWN"
    // and 0.8 gives "UP".
    return value < 0.25 ? "DOWN" : (value > 0.75 ? "UP" : "NORMAL");
}
} // namespace

// Parses the whole file just for the answer; readTalPreset() repeats the parse, so it can be
// called without this check.
bool isTalDocument (const juce::File& file)
{
    return parseTal (file) != nullptr;
}

std::unique_ptr<juce::XmlElement> mapTalParameters (const juce::XmlElement& program)
{
    auto document = ForeignPresetImport::createConvertedDocument();

    // A missing attribute counts as 0. The number is rounded to float precision before it is
    // limited.
    auto clamp = [&program] (const char* source)
    {
        return ForeignPresetImport::clampUnit ((double) (float) OutsideText::readNumber (program.getStringAttribute (source), 0.0));
    };
    auto set = [&document] (const char* target, double value) { document->setAttribute (target, value); };

    set ("DCOSaw", clamp ("dcosawenabled"));
    set ("DCOPulse", clamp ("dcopulseenabled"));
    set ("DCOPWM", clamp ("dcopwmvalue"));
    set ("DCOLFO", clamp ("dcolfovalue"));
    set ("DCONoise", clamp ("dconoisevolume"));
    set ("DCOSuboscillator", clamp ("dcosuboscenabled"));
    set ("DCOSuboscillatorVolume", clamp ("dcosuboscvolume"));
    set ("Highpass", clamp ("hpfvalue"));
    set ("VCFFrequency", clamp ("filtercutoff"));
    set ("VCFResonance", clamp ("filterresonance"));
    set ("VCFEnvelope", clamp ("filterenvelopevalue"));
    // The direction is reversed between the two formats: a foreign 0 becomes 1, and a missing
    // attribute therefore also ends as 1.
    set ("VCFEnvelopeMode", 1.0 - clamp ("filterenvelopemode"));
    set ("VCFLFO", clamp ("filtermodulationvalue"));
    set ("VCFKeyboardTracking", clamp ("filterkeyboardvalue"));
    set ("VCFVelocity", clamp ("controlvelocityenvelope"));
    set ("VCAMode", clamp ("vcamode"));
    // Reversed as well: 0.25 becomes 0.75.
    set ("VCALevel", 1.0 - clamp ("volume"));
    set ("ENV1Attack", clamp ("adsrattack"));
    set ("ENV1Decay", clamp ("adsrdecay"));
    set ("ENV1Sustain", clamp ("adsrsustain"));
    set ("ENV1Release", clamp ("adsrrelease"));
    // The same four source values fill both envelopes.
    set ("ENV2Attack", clamp ("adsrattack"));
    set ("ENV2Decay", clamp ("adsrdecay"));
    set ("ENV2Sustain", clamp ("adsrsustain"));
    set ("ENV2Release", clamp ("adsrrelease"));
    set ("LFORate", clamp ("lforate"));
    set ("LFODelay", clamp ("lfodelaytime"));

    // The foreign LFO knows four waves; ours has a rising saw where it has a saw.
    static const char* const waves[] = { "SINE", "TRIANGLE", "SAW UP", "SQUARE" };
    document->setAttribute ("LFOWave", waves[tableIndex (program, "lfowaveform", 4)]);

    // Free-running and key-triggered LFOs both run on their own: our automatic mode. Only the
    // foreign mod-wheel mode leaves the depth to the wheel.
    static const char* const triggers[] = { "AUTO", "AUTO", "MOD WHEEL" };
    document->setAttribute ("LFOTriggerMode", triggers[tableIndex (program, "lfotriggermode", 3)]);

    set ("ChorusI", clamp ("chorus1enable"));
    set ("ChorusII", clamp ("chorus2enable"));
    set ("Glide", clamp ("portamentointensity"));

    // Glide off, always, legato: the glide amount says whether it glides; the switch is on
    // only for legato.
    set ("GlideLegato", tableIndex (program, "portamentomode", 3) == 2 ? 1.0 : 0.0);

    set ("BendDCO", clamp ("controlbenderdco"));
    set ("BendVCF", clamp ("controlbenderfilter"));
    set ("Velocity", clamp ("controlvelocityvolume"));

    document->setAttribute ("Octave", octaveChoice (program.getStringAttribute ("octavetranspose")));

    auto voices = program.getStringAttribute ("maxpoly");
    // The text is passed on as it stands; "6" stands in only when it is missing or empty.
    document->setAttribute ("Voices", voices.isEmpty() ? juce::String ("6") : voices);

    // The order of this table is the foreign numbering, so a missing mode selects "LFO".
    static const char* const pwmSources[] = { "LFO", "MANUAL", "ENV1" };
    document->setAttribute ("DCOModulation", pwmSources[tableIndex (program, "dcopwmmode", 3)]);

    return document;
}

juce::File readTalPreset (const juce::File& file, const juce::File& targetFolder)
{
    auto root = parseTal (file);

    if (root == nullptr)
        return {};

    const auto wanted = std::round (OutsideText::readNumber (root->getStringAttribute ("curprogram"), 0.0));
    // The number is capped while it is still a double, because converting one beyond the int range
    // is undefined. 2.6 was rounded to 3 above; negative and non-finite numbers select program 0.
    const int current = std::isfinite (wanted) && wanted > 0.0 ? (int) juce::jmin (wanted, 1.0e6) : 0;

    // This and the pointers below refer to elements owned by root, which must live until the
    // document has been mapped and named.
    const juce::XmlElement* programs = nullptr;

    for (auto* child : root->getChildIterator())
        if (child->getTagName().equalsIgnoreCase ("programs"))
        {
            programs = child;
            break;
        }

    if (programs == nullptr)
        return {};

    const juce::XmlElement* chosen = nullptr;
    const juce::XmlElement* first = nullptr;
    int index = 0;

    for (auto* child : programs->getChildIterator())
    {
        if (! child->getTagName().equalsIgnoreCase ("program"))
            continue;

        if (first == nullptr)
            first = child;

        // Only "program" elements are counted, from 0, so other elements in between don't shift
        // the selection.
        if (index++ == current)
        {
            chosen = child;
            break;
        }
    }

    // A current number past the end falls back to the first program: with 3 programs, 7 selects
    // program 0.
    if (chosen == nullptr)
        chosen = first;

    if (chosen == nullptr)
        return {};

    auto document = mapTalParameters (*chosen);

    // The name comes from the program, then from the root, then from the file name; the first one
    // that isn't empty is used.
    auto name = chosen->getStringAttribute ("programname");

    if (name.isEmpty())
        name = root->getStringAttribute ("presetName");

    if (name.isEmpty())
        name = file.getFileNameWithoutExtension();

    return ForeignPresetImport::writeConvertedPreset (*document, name, ForeignPresetImport::fallbackName, targetFolder);
}
} // namespace TalPresetReader
} // namespace velk
