/*
 * Checks how settings pass between a set of parameters and an XML element, both as plain text and
 * as a host blob. A round trip fills one HostedParameters, has StateDocument::create build the
 * element, sends it through text or blob and applies it to a fresh set. HookLog takes the
 * processor's place there, counting the callbacks that apply makes and keeping the effect orders.
 * Other tests build small elements with documentWith, so that one odd attribute can be followed to
 * the value it leaves.
 */
#include "processor/StateDocument.h"

#include "processor/KestrixParameterFactory.h"
#include "tests/support/BareAudioProcessor.h"

#include <gtest/gtest.h>

#include <vector>

namespace param = velk::param;
using velk::StateDocument;

namespace
{
// The 83 parameters on a bare framework processor, so gestures and host notifications run as
// they do in the product.
class HostedParameters : public velk::test::BareAudioProcessor
{
public:
    HostedParameters()
    {
        // The processor takes ownership of each parameter, hence release(). Rows must be added in
        // index order, because at() uses the position in the list as the table index. The lookup
        // runs when a parameter calls it, so it can also reach rows added later.
        for (const auto& row : velk::parameterTable)
            addParameter (velk::createParameter (row, {}, [this] (int i) { return lookUp (i); }).release());
    }

    juce::AudioProcessorParameter& at (int index) const { return *getParameters()[index]; }
    float value (int index) const { return at (index).getValue(); }
    void set (int index, float v) { at (index).setValueNotifyingHost (v); }


private:
    // Gives null for a row that is not added yet, which a parameter could ask for while the
    // constructor is still filling the list.
    const juce::AudioProcessorParameter* lookUp (int index) const
    {
        return index < getParameters().size() ? getParameters()[index] : nullptr;
    }
};

struct HookLog
{
    int stops = 0, echoClears = 0;
    std::vector<velk::EffectOrder> orders;
    // -1 lies outside the 0..1 range of parameter values, so a stop hook that never ran cannot
    // pass for a real reading.
    float volumeAtStop = -1.0f;

    // The hooks refer to this log and to target, so both must outlive them. Reading the volume
    // inside the stop hook makes the order of stopping and writing testable.
    StateDocument::ApplyHooks hooks (HostedParameters& target)
    {
        return { [this, &target] { ++stops; volumeAtStop = target.value (param::Volume); },
                 [this] (const velk::EffectOrder& o) { orders.push_back (o); },
                 [this] { ++echoClears; } };
    }
};

// A distinct, non-default value for every parameter.
void setDistinctValues (HostedParameters& p)
{
    // A choice row takes its index modulo the number of choices, divided by the last position, so
    // it lands on an exact step and needs at least two choices: index 10 with 4 choices gives 2 /
    // 3. The ramp for plain floats stays inside 0..1 only up to index 89; index 82 gives 0.013 +
    // 0.902 = 0.915.
    for (const auto& row : velk::parameterTable)
    {
        if (row.isChoice())
            p.set (row.index, (float) ((row.index % row.numChoices)) / (float) (row.numChoices - 1));
        else if (row.isBool())
            p.set (row.index, row.defaultValue >= 0.5f ? 0.0f : 1.0f);
        else
            p.set (row.index, 0.013f + 0.011f * (float) row.index);
    }
}

std::unique_ptr<juce::XmlElement> documentWith (std::initializer_list<std::pair<const char*, const char*>> attributes,
                                                const char* tag = StateDocument::tag)
{
    auto e = std::make_unique<juce::XmlElement> (tag);
    for (const auto& [name, text] : attributes)
        e->setAttribute (name, text);
    return e;
}
} // namespace

// A document written by one instance, through its text form, restores every parameter and
// the effect order in a fresh one.
TEST (StateDocument, RoundTripThroughText)
{
    HostedParameters source;
    setDistinctValues (source);
    const velk::EffectOrder order { 3, 1, 0, 2 };

    const auto written = StateDocument::create (source.getParameters(), order);
    ASSERT_NE (written, nullptr);
    EXPECT_EQ (written->getTagName(), "VELK_SETTINGS");

    // Attribute order: the parameters in index order, then the version and the four slots.
    const int n = written->getNumAttributes();
    // Asserted, because the loop below reads attributes by position.
    ASSERT_EQ (n, velk::parameterCount + 5);
    for (int i = 0; i < velk::parameterCount; ++i)
        EXPECT_EQ (written->getAttributeName (i), juce::String (velk::parameterTable[(size_t) i].identifier));
    EXPECT_EQ (written->getAttributeName (velk::parameterCount), "Version");
    EXPECT_EQ (written->getStringAttribute ("Version"), "1.1.0");
    EXPECT_EQ (written->getAttributeName (n - 1), "Module3");
    EXPECT_EQ (written->getStringAttribute ("Module0"), "3");

    // Choices by their text.
    EXPECT_EQ (written->getStringAttribute ("ArpeggiatorMode"),
               source.at (param::ArpeggiatorMode).getCurrentValueAsText());
    // The choice texts count up from "6" over 27 choices, so choice k reads 6 + k, and
    // setDistinctValues picked k as the index modulo 27.
    EXPECT_EQ (written->getStringAttribute ("Voices"), juce::String (6 + param::Voices % 27));

    const auto text = written->toString();
    const auto parsed = StateDocument::parseText (text);
    ASSERT_NE (parsed, nullptr);

    HostedParameters target;
    HookLog log;
    ASSERT_TRUE (StateDocument::apply (parsed.get(), target.getParameters(), false, {}, log.hooks (target)));

    // Equality without a tolerance: the text form has to carry enough digits to give back the very
    // same float.
    for (const auto& row : velk::parameterTable)
        EXPECT_EQ (target.value (row.index), source.value (row.index)) << row.name;

    EXPECT_EQ (log.stops, 1);
    EXPECT_EQ (log.echoClears, 1);
    ASSERT_EQ (log.orders.size(), 1u);
    EXPECT_EQ (log.orders[0], order);
    EXPECT_FLOAT_EQ (log.volumeAtStop, 0.5f); // voices stop before any value changes
}

TEST (StateDocument, ForeignRootTagsChangeNothing)
{
    const struct
    {
        const char* tag;
        bool accepted;
    } cases[] = { { "VELK_SETTINGS", true }, { "velk_settings", true }, { "Velk_Settings", true },
                  { "VELK_SETTING", false }, { "VELK_SETTINGSX", false }, { "tal", false } };

    for (const auto& c : cases)
    {
        HostedParameters target;
        target.set (param::Volume, 0.9f);
        HookLog log;

        // The document holds both a value and a slot, so a refused tag has something to leave
        // undone: the volume must stay at 0.9 and no hook may run, not even the one that stops the
        // voices.
        const auto document = documentWith ({ { "Volume", "0.1" }, { "Module0", "3" } }, c.tag);
        EXPECT_EQ (StateDocument::apply (document.get(), target.getParameters(), false, {}, log.hooks (target)), c.accepted) << c.tag;
        EXPECT_FLOAT_EQ (target.value (param::Volume), c.accepted ? 0.1f : 0.9f) << c.tag;
        EXPECT_EQ (log.stops, c.accepted ? 1 : 0) << c.tag;
        EXPECT_EQ (log.orders.size(), c.accepted ? 1u : 0u) << c.tag;
        EXPECT_EQ (log.echoClears, c.accepted ? 1 : 0) << c.tag;
    }

    HostedParameters target;
    EXPECT_FALSE (StateDocument::apply (nullptr, target.getParameters(), false, {}, {}));
}

// Attributes that are not numbers, not finite, out of range, empty or missing.
TEST (StateDocument, OddAttributeValues)
{
    const float none = -1.0f; // attribute left out

    // A number that is not finite gives the default, as a missing attribute does, while finite
    // numbers are clamped to 0..1. Choices are matched by their exact text, and position k of n
    // becomes k / (n - 1), so the second of four gives 1/3.
    const struct
    {
        int parameter;
        const char* text;
        float expected;
    } cases[] = {
        { param::VcfFrequency, "nan", 0.66f },  { param::VcfFrequency, "inf", 0.66f },
        { param::VcfFrequency, "-inf", 0.66f }, { param::VcfFrequency, "NaN", 0.66f },
        { param::VcfFrequency, "abc", 0.0f },   // the framework reads it as 0
        { param::VcfFrequency, "5", 1.0f },     { param::VcfFrequency, "-2", 0.0f },
        { param::VcfFrequency, nullptr, 0.66f }, // missing: the default
        { param::DcoSaw, "7", 1.0f },           { param::DcoSaw, "-3", 0.0f },
        { param::DcoSaw, "nan", 1.0f },         { param::DcoSaw, "0.4", 0.4f },
        { param::ArpeggiatorMode, "DOWN", 1.0f / 3.0f },
        { param::ArpeggiatorMode, "SIDEWAYS", 0.0f }, // not a choice: the first
        { param::ArpeggiatorMode, "up", 0.0f },       // other capitals: the first
        { param::ArpeggiatorMode, "", 1.0f },         // empty: the default "UP"
        { param::ArpeggiatorMode, nullptr, 1.0f },
        { param::Voices, "40", 0.0f },                // "6"
        { param::Voices, "32", 1.0f },
    };

    for (const auto& c : cases)
    {
        HostedParameters target;
        const auto id = velk::parameterTable[(size_t) c.parameter].identifier;
        // The case without an attribute relies on this too: apply must move the parameter to its
        // default, not leave it at 0.5.
        target.set (c.parameter, 0.5f); // something else than every expectation

        auto document = documentWith ({});
        if (c.text != nullptr)
            document->setAttribute (id, c.text);

        ASSERT_TRUE (StateDocument::apply (document.get(), target.getParameters(), false, {}, {}));
        EXPECT_FLOAT_EQ (target.value (c.parameter), c.expected) << id << " = \"" << (c.text ? c.text : "(none)") << "\"";
        (void) none;
    }
}

TEST (StateDocument, PresetsKeepBypassAndLockedParameters)
{
    HostedParameters source;
    setDistinctValues (source);
    source.set (param::Bypass, 0.0f);
    const auto document = StateDocument::create (source.getParameters(), { 1, 2, 3, 0 });

    for (const bool isPreset : { true, false })
    {
        HostedParameters target;
        target.set (param::VcfFrequency, 0.2f);
        target.set (param::Volume, 0.3f);
        HookLog log;

        // Locks go by display names: "VCF Frequency" has a space, which an XML attribute name
        // cannot contain.
        const auto locked = StateDocument::splitLockedParameters ("VCF Frequency|Volume");
        // The locked list is passed in both rounds but counts only when isPreset is true.
        // Otherwise bypass and the locked values come from the document as well. Tune and the
        // effect order are taken over in both rounds.
        StateDocument::apply (document.get(), target.getParameters(), isPreset, locked, log.hooks (target));

        EXPECT_EQ (target.value (param::Bypass), isPreset ? 1.0f : 0.0f);
        EXPECT_FLOAT_EQ (target.value (param::VcfFrequency), isPreset ? 0.2f : source.value (param::VcfFrequency));
        EXPECT_FLOAT_EQ (target.value (param::Volume), isPreset ? 0.3f : source.value (param::Volume));
        EXPECT_EQ (target.value (param::Tune), source.value (param::Tune));
        ASSERT_EQ (log.orders.size(), 1u);
        EXPECT_EQ (log.orders[0], (velk::EffectOrder { 1, 2, 3, 0 }));
    }
}

// The order reaches the processor whole, as read; a slot outside 0..3 runs nothing there.
TEST (StateDocument, EffectOrderSlots)
{
    // Each slot is read on its own and falls back to its own number. Fractions are cut off, so
    // "2.9" becomes 2, and a resulting duplicate such as 0, 2, 2, 3 is kept, not repaired into a
    // permutation.
    const struct
    {
        // An initializer_list does not own its elements; the arrays behind these live as long as
        // cases, so a list must not be kept beyond the test.
        std::initializer_list<std::pair<const char*, const char*>> attributes;
        velk::EffectOrder expected;
    } cases[] = {
        { {}, { 0, 1, 2, 3 } },
        { { { "Module0", "7" } }, { 7, 1, 2, 3 } },
        { { { "Module0", "3" }, { "Module3", "0" } }, { 3, 1, 2, 0 } },
        { { { "Module2", "-1" } }, { 0, 1, -1, 3 } },
        { { { "Module1", "2.9" } }, { 0, 2, 2, 3 } },
        { { { "Module1", "abc" } }, { 0, 0, 2, 3 } },              // the framework's reading: 0
        { { { "Module1", "99999999999" } }, { 0, 1, 2, 3 } },      // beyond any int: its own slot
        { { { "Module3", "nan" } }, { 0, 1, 2, 3 } },
    };

    for (const auto& c : cases)
    {
        const auto document = documentWith (c.attributes);
        EXPECT_EQ (StateDocument::readEffectOrder (*document), c.expected);
    }
}

TEST (StateDocument, HostStateRoundTrip)
{
    HostedParameters source;
    setDistinctValues (source);
    const auto document = StateDocument::create (source.getParameters(), { 2, 3, 0, 1 });

    // Envelope and page are not 0 because a missing attribute reads as 0, and the path holds
    // characters that XML has to escape.
    velk::HostStateExtras extras;
    extras.presetPath = "/home/user/presets/Bass <1> & \"more\".cvp";
    extras.lockedParametersText = "VCF Frequency|Volume";
    extras.shownEnvelope = 1;
    extras.shownPage = 2;

    juce::MemoryBlock blob;
    StateDocument::writeHostState (*document, extras, blob);

    // The framework reads the same blob: the form is the framework's own.
    ASSERT_NE (juce::AudioProcessor::getXmlFromBinary (blob.getData(), (int) blob.getSize()), nullptr);

    const auto restored = StateDocument::readHostState (blob.getData(), (int) blob.getSize());
    ASSERT_NE (restored, nullptr);
    const auto read = StateDocument::readHostStateExtras (*restored);
    EXPECT_EQ (read.presetPath, extras.presetPath);
    EXPECT_EQ (read.lockedParametersText, extras.lockedParametersText);
    // Only the text was filled in before writing; the list comes from splitting it on reading.
    EXPECT_EQ (read.lockedParameters, juce::StringArray ({ "VCF Frequency", "Volume" }));
    EXPECT_EQ (read.shownEnvelope, 1);
    EXPECT_EQ (read.shownPage, 2);

    HostedParameters target;
    HookLog log;
    ASSERT_TRUE (StateDocument::apply (restored.get(), target.getParameters(), false, {}, log.hooks (target)));
    for (const auto& row : velk::parameterTable)
        EXPECT_EQ (target.value (row.index), source.value (row.index)) << row.name;
    EXPECT_EQ (log.orders.at (0), (velk::EffectOrder { 2, 3, 0, 1 }));

    // Without the extras: empty texts and 0.
    const auto bare = StateDocument::readHostStateExtras (*document);
    // writeHostState was given this same element earlier, so empty extras here also show that it
    // leaves its input unchanged.
    EXPECT_EQ (bare.presetPath, "");
    EXPECT_TRUE (bare.lockedParameters.isEmpty());
    EXPECT_EQ (bare.shownEnvelope, 0);
    EXPECT_EQ (bare.shownPage, 0);
}

// An empty text gives an empty list, not a list with one empty name. In other texts empty pieces
// are kept, even after a trailing bar.
TEST (StateDocument, LockedParameterSplitting)
{
    EXPECT_TRUE (StateDocument::splitLockedParameters ("").isEmpty());
    EXPECT_EQ (StateDocument::splitLockedParameters ("Volume"), juce::StringArray ({ "Volume" }));
    EXPECT_EQ (StateDocument::splitLockedParameters ("a||b"), juce::StringArray ({ "a", "", "b" }));
    EXPECT_EQ (StateDocument::splitLockedParameters ("Tune|"), juce::StringArray ({ "Tune", "" }));
}

// Host data that does not unwrap to a document of ours, or that a safe parser refuses.
TEST (StateDocument, HostStateThatIsNoDocument)
{
    // Builds a blob by hand: two ints, the second being the text's length in bytes, then the UTF-8
    // text and a closing zero that the length does not count. declaredExtra raises the stated
    // length without adding data.
    const auto wrap = [] (const juce::String& text, int declaredExtra = 0)
    {
        juce::MemoryOutputStream out;
        out.writeInt (0x21324356);
        out.writeInt ((int) text.getNumBytesAsUTF8() + declaredExtra);
        out.write (text.toRawUTF8(), text.getNumBytesAsUTF8());
        out.writeByte (0);
        return out.getMemoryBlock();
    };

    // The first three fail on the wrapper, the others on the text inside it. The DOCTYPE case is
    // well-formed XML and is still refused, because it defines an entity.
    const juce::MemoryBlock cases[] = {
        {},
        juce::MemoryBlock ("12345678", 8),
        juce::MemoryBlock ("this is no host state at all", 28),
        wrap ("not xml"),
        wrap ("<VELK_SETTINGS Volume=\"0.5\" Tune=\"0."), // cut short
        wrap ("<!DOCTYPE x [<!ENTITY a \"aaaa\">]><VELK_SETTINGS Volume=\"&a;\"/>"),
        wrap (""),
    };

    for (const auto& data : cases)
        EXPECT_EQ (StateDocument::readHostState (data.getData(), (int) data.getSize()), nullptr) << "size " << data.getSize();

    // A declared length beyond the data reads what is there.
    const auto longer = wrap ("<VELK_SETTINGS Volume=\"0.25\"/>", 1000);
    // The text is 30 bytes, so the header claims 1030 while only 31 follow, and the reader has to
    // stop at the size it was given.
    const auto document = StateDocument::readHostState (longer.getData(), (int) longer.getSize());
    ASSERT_NE (document, nullptr);
    EXPECT_EQ (document->getStringAttribute ("Volume"), "0.25");
}

// States written before still read the same: what the writer makes, the reader takes back to an
// element that the writer turns into the very same bytes, whatever the texts hold.
TEST (StateDocument, WrittenStateReadsBackToTheSameBytes)
{
    HostedParameters source;
    setDistinctValues (source);
    const auto document = StateDocument::create (source.getParameters(), { 3, 1, 0, 2 });

    // XML turns raw tabs and line breaks in an attribute value into spaces, so they survive only
    // as character references. Text that already looks like an entity must be escaped again, or
    // "&#65;" would come back as "A".
    const juce::String awkward[] = {
        "/home/user/presets/Bass <1> & \"more\" 'quoted'.cvp",
        juce::String::fromUTF8 ("  C:\\Presets\\Caf\xC3\xA9 \xF0\x9F\x8E\xB9\tTab\r\nNew line  "),
        "&amp; &#65; ]]> <!-- -->",
        "",
    };

    for (const auto& text : awkward)
    {
        velk::HostStateExtras extras;
        extras.presetPath = text;
        extras.lockedParametersText = text + "|Volume";
        extras.shownEnvelope = 1;
        extras.shownPage = 2;

        juce::MemoryBlock written;
        StateDocument::writeHostState (*document, extras, written);

        const auto read = StateDocument::readHostState (written.getData(), (int) written.getSize());
        ASSERT_NE (read, nullptr) << text;
        const auto readExtras = StateDocument::readHostStateExtras (*read);
        EXPECT_EQ (readExtras.presetPath, text);

        juce::MemoryBlock rewritten;
        // The element read back already holds the extras of the first write. The second write must
        // replace them in place, since added or reordered attributes would change the bytes.
        StateDocument::writeHostState (*read, readExtras, rewritten);
        EXPECT_EQ (rewritten, written) << text;
    }
}
