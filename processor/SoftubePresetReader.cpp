/*
 * Turns a foreign JSON preset file into converted presets in the program's own settings format. A
 * separate check tells whether a file is accepted; the conversion parses the file again on its
 * own, so it doesn't depend on that check having run. It walks "PresetList", collects the
 * parameters of each matching preset as text in a ParameterMap, maps them to attributes and writes
 * one document per preset. Nothing is kept between calls. Unusable values are stored as empty text
 * and replaced by a default at lookup, so one bad entry doesn't cost the whole preset.
 */
#include "processor/SoftubePresetReader.h"

#include "processor/ForeignPresetImport.h"
#include "processor/OutsideText.h"
#include "processor/SafeJson.h"

#include <cmath>

namespace velk
{
namespace SoftubePresetReader
{
namespace
{
bool isModel84 (const juce::var& preset)
{
    return preset.getProperty ("PluginName", {}).toString().contains ("Model 84");
}

// A parameter's value as the number text the map keeps: a number as written, a text as it
// stands (read as a number later), anything else (null, a number too large to read) empty,
// so that the value takes its default.
juce::String valueText (const juce::var& value)
{
    if (value.isDouble() || value.isInt() || value.isInt64())
        return juce::String ((double) value);

    // A switch written as true or false has to become a number text, because get() reads the
    // stored text as a number.
    if (value.isBool())
        return (bool) value ? "1" : "0";

    if (value.isString())
        return value.toString();

    return {};
}

// The parser's result isn't tested here: whatever it leaves in parsed, the caller goes on only if
// that holds a "PresetList" array.
juce::var parseFile (const juce::File& file)
{
    const auto text = ForeignPresetImport::loadFileText (file);

    if (text.isEmpty())
        return {};

    juce::var parsed;
    SafeJson::parse (text, parsed);
    return parsed;
}
} // namespace

double ParameterMap::get (const juce::String& name, double defaultValue) const
{
    const auto found = values.find (name.toLowerCase());

    // Empty text is what valueText() leaves for a value it can't use, so it counts as a missing
    // entry.
    if (found == values.end() || found->second.isEmpty())
        return defaultValue;

    return OutsideText::readNumber (found->second, defaultValue);
}

// The key is lower-cased the same way in set(), setText() and get(); a name differing only in case
// replaces the earlier entry.
void ParameterMap::set (const juce::String& name, double value)
{
    values[name.toLowerCase()] = juce::String (value);
}

void ParameterMap::setText (const juce::String& name, const juce::String& valueText)
{
    values[name.toLowerCase()] = valueText;
}

bool isSoftubePreset (const juce::File& file)
{
    if (! file.hasFileExtension (".softubepreset"))
        return false;

    const auto text = ForeignPresetImport::loadFileText (file);

    // These text searches turn most unrelated files away before the costlier parse.
    if (text.isEmpty() || ! text.contains ("\"AssetType\"") || ! text.contains ("\"SoftubePresetFile\"")
        || ! text.contains ("\"PresetList\""))
        return false;

    juce::var parsed;

    if (! SafeJson::parse (text, parsed))
        return false;

    // One matching preset is enough, so the search stops at the first.
    if (auto* list = parsed.getProperty ("PresetList", {}).getArray())
        for (const auto& preset : *list)
            if (isModel84 (preset))
                return true;

    return false;
}

ParameterMap readSoftubeParameters (const juce::var& preset)
{
    ParameterMap map;
    const auto data = preset.getProperty ("ParameterData", {});

    // An entry is itself an array, with the value at index 1 and the name at index 2, so one with
    // fewer than three items is skipped. A value 0.4 named "LPF Freq" is kept as "0.4" under "lpf
    // freq"; if a name repeats, the last entry wins.
    if (auto* entries = data.getProperty ("Parameters", {}).getArray())
        for (const auto& entry : *entries)
            if (auto* items = entry.getArray())
                if (items->size() > 2)
                    map.setText ((*items)[2].toString(), valueText ((*items)[1]));

    return map;
}

std::unique_ptr<juce::XmlElement> mapSoftubeParameters (const ParameterMap& p)
{
    auto document = ForeignPresetImport::createConvertedDocument();

    auto clamp = [&p] (const char* name, double defaultValue = 0.0)
    {
        return ForeignPresetImport::clampUnit (p.get (name, defaultValue));
    };
    auto set = [&document] (const char* target, double value) { document->setAttribute (target, value); };

    set ("DCOSaw", clamp ("DCO Sawtooth"));
    set ("DCOPulse", clamp ("DCO Square"));
    // One foreign level feeds both the switch and the volume, so a level of 0 turns both down.
    set ("DCOSuboscillator", clamp ("DCO Sub"));
    set ("DCOSuboscillatorVolume", clamp ("DCO Sub"));
    set ("DCONoise", clamp ("DCO Noise"));
    set ("DCOPWM", clamp ("DCO PWM"));
    // The LFO is chosen only when both amounts are above 0.05: an LFO amount of 0.3 with a PWM
    // amount of 0.04 still gives "MANUAL".
    document->setAttribute ("DCOModulation",
                            clamp ("DCO LFO") > 0.05 && clamp ("DCO PWM") > 0.05 ? "LFO" : "MANUAL");
    set ("Highpass", clamp ("EQ Freq"));
    set ("VCFFrequency", clamp ("LPF Freq"));
    set ("VCFResonance", clamp ("LPF Res"));
    set ("VCFEnvelope", clamp ("LPF Env"));
    set ("VCFLFO", clamp ("LPF LFO"));
    set ("VCFKeyboardTracking", clamp ("LPF Track"));
    // A missing mode counts as 1, unlike most values here, which default to 0.
    set ("VCAMode", p.get ("VCA Mode", 1.0) > 0.5 ? 1.0 : 0.0);
    set ("VCALevel", clamp ("VCA Level", 0.5));
    set ("ENV1Attack", clamp ("ENV Attack"));
    set ("ENV1Decay", clamp ("ENV Decay"));
    set ("ENV1Sustain", clamp ("ENV Sustain"));
    set ("ENV1Release", clamp ("ENV Release"));
    // The source has one set of envelope values, so the second envelope repeats the first.
    set ("ENV2Attack", clamp ("ENV Attack"));
    set ("ENV2Decay", clamp ("ENV Decay"));
    set ("ENV2Sustain", clamp ("ENV Sustain"));
    set ("ENV2Release", clamp ("ENV Release"));

    // An inverted envelope is our negative envelope mode; the switch takes a number.
    set ("VCFEnvelopeMode", p.get ("LPF Env Mode", 0.0) > 0.5 ? 1.0 : 0.0);

    set ("LFORate", clamp ("LFO Rate"));
    set ("LFODelay", clamp ("LFO Delay"));
    document->setAttribute ("LFOWave", "TRIANGLE");
    // The foreign LFO runs freely: our automatic mode.
    document->setAttribute ("LFOTriggerMode", "AUTO");

    // One number selects the chorus, and at most one switch comes on: 0.2 gives none, 0.5 gives
    // ChorusI, 0.66 and above gives ChorusII.
    const auto chorusMode = p.get ("CHORUS Mode", 0.0);
    set ("ChorusI", chorusMode >= 0.33 && chorusMode < 0.66 ? 1.0 : 0.0);
    set ("ChorusII", chorusMode >= 0.66 ? 1.0 : 0.0);
    set ("Glide", clamp ("GLIDE Time"));
    set ("GlideLegato", 0.0);
    set ("BendDCO", clamp ("PITCH DCO"));
    set ("BendVCF", clamp ("PITCH LPF"));
    set ("Velocity", clamp ("VELOCITY Amp"));
    set ("VCFVelocity", clamp ("VELOCITY Filter"));
    document->setAttribute ("Octave", "NORMAL");
    document->setAttribute ("Voices", "6");

    return document;
}

juce::Array<juce::File> readSoftubePresets (const juce::File& file, const juce::File& targetFolder)
{
    juce::Array<juce::File> written;

    if (! file.existsAsFile())
        return written;

    const auto parsed = parseFile (file);
    // The array is shared by reference count with parsed, which must therefore stay alive for as
    // long as list is used.
    auto* list = parsed.getProperty ("PresetList", {}).getArray();

    if (list == nullptr || list->isEmpty())
        return written;

    // Done only once a filled list is known, so a file without presets leaves no folder behind.
    targetFolder.createDirectory();

    for (const auto& preset : *list)
    {
        if (! isModel84 (preset))
            continue;

        const auto parameters = readSoftubeParameters (preset);

        // Without a single parameter the result would be a preset made of defaults only, so none
        // is written.
        if (parameters.isEmpty())
            continue;

        auto document = mapSoftubeParameters (parameters);
        const auto result = ForeignPresetImport::writeConvertedPreset (*document,
                                                                       preset.getProperty ("PresetName", {}).toString(),
                                                                       file.getFileNameWithoutExtension(),
                                                                       targetFolder);

        // An empty File means nothing was written; leaving it out keeps the returned array to real
        // files.
        if (result != juce::File())
            written.add (result);
    }

    return written;
}
} // namespace SoftubePresetReader
} // namespace velk
