/*
 * Converts between the processor's parameters and an XML element that serves as preset, clipboard
 * text and host state. Saving goes from create() to writeHostState(), which adds the extras and
 * the binary wrapping; loading goes from readHostState() or parseText() to apply(), which sets
 * each parameter through valueFor(). The readers accept any well-formed XML, so the tag is tested
 * only in apply(). The functions keep no state of their own; voices, effect order and echo are
 * reached through the caller's hooks.
 */
#include "processor/StateDocument.h"

#include "processor/KestrixParameterChoice.h"
#include "processor/OutsideText.h"
#include "processor/SafeXml.h"

#include <cmath>
#include <limits>

namespace velk
{
namespace
{
constexpr const char* bypassIdentifier = "Bypass";
constexpr std::uint32_t binaryXmlMagic = 0x21324356; // the framework's marker of wrapped XML

// Gives an empty text for a parameter without an identifier. create() then leaves it out, and
// valueFor() has no attribute to find for it.
juce::String identifierOf (const juce::AudioProcessorParameter& parameter)
{
    if (auto* withId = dynamic_cast<const juce::AudioProcessorParameterWithID*> (&parameter))
        return withId->getParameterID();

    return {};
}

juce::String moduleAttribute (int slot)
{
    return "Module" + juce::String (slot);
}

// An integer attribute read without overflow: a missing attribute and numbers outside the int
// range give fallback; a text with no number reads as 0, as it always has.
int integerAttribute (const juce::XmlElement& e, const juce::String& name, int fallback)
{
    if (! e.hasAttribute (name))
        return fallback;

    return OutsideText::readInteger (e.getStringAttribute (name), fallback);
}
} // namespace

std::unique_ptr<juce::XmlElement> StateDocument::create (const juce::Array<juce::AudioProcessorParameter*>& parameters,
                                                         const EffectOrder& effectOrder)
{
    auto document = std::make_unique<juce::XmlElement> (tag);

    for (auto* parameter : parameters)
    {
        const auto id = identifierOf (*parameter);

        if (id.isEmpty())
            continue;

        // A choice is stored by its text, so its meaning doesn't hang on its position in the list;
        // other parameters are stored as their normalised number.
        if (auto* choice = dynamic_cast<const KestrixParameterChoice*> (parameter))
            document->setAttribute (id, choice->getCurrentChoiceText());
        else
            document->setAttribute (id, (double) parameter->getValue());
    }

    document->setAttribute ("Version", version);

    for (int slot = 0; slot < 4; ++slot)
        document->setAttribute (moduleAttribute (slot), effectOrder[(size_t) slot]);

    return document;
}

bool StateDocument::isStateDocument (const juce::XmlElement* document) noexcept
{
    return document != nullptr && document->getTagName().equalsIgnoreCase (tag);
}

// Works out a value without touching the parameter, so the caller decides whether and how to set
// it. Examples: "0.4" gives 0.4, "1.7" gives 1, and a missing attribute gives the default.
float StateDocument::valueFor (const juce::XmlElement& document, const juce::AudioProcessorParameter& parameter)
{
    const auto id = identifierOf (parameter);
    const float fallback = parameter.getDefaultValue();
    float value = fallback;

    if (dynamic_cast<const KestrixParameterChoice*> (&parameter) != nullptr)
    {
        // A missing attribute also reads as empty text, so both cases take the default here.
        const auto text = document.getStringAttribute (id);
        value = text.isEmpty() ? fallback : parameter.getValueForText (text);
    }
    else if (id.isNotEmpty() && document.hasAttribute (id))
    {
        value = (float) OutsideText::readNumber (document.getStringAttribute (id), fallback);
    }

    // This has to come before the limit below: comparisons with NaN are false, so jlimit would let
    // it through.
    if (! std::isfinite (value))
        value = fallback;

    // A state from elsewhere may hold anything; a switch keeps its value as set, so it must be
    // limited here before its smoother scales an effect's output by it.
    return juce::jlimit (0.0f, 1.0f, value);
}

EffectOrder StateDocument::readEffectOrder (const juce::XmlElement& document)
{
    EffectOrder order {};

    // With no slot attributes at all the result is 0, 1, 2, 3. Numbers aren't checked against the
    // known effects or for duplicates.
    for (int slot = 0; slot < 4; ++slot)
        order[(size_t) slot] = integerAttribute (document, moduleAttribute (slot), slot);

    return order;
}

bool StateDocument::apply (const juce::XmlElement* document,
                           const juce::Array<juce::AudioProcessorParameter*>& parameters,
                           bool isPreset, const juce::StringArray& lockedParameters,
                           const ApplyHooks& hooks)
{
    // Tested before the first hook, so a rejected document leaves sound and parameters as they
    // were.
    if (! isStateDocument (document))
        return false;

    if (hooks.stopVoices)
        hooks.stopVoices();

    for (auto* parameter : parameters)
    {
        // Only presets spare the bypass and the locked parameters; a host state restores them too.
        if (isPreset)
        {
            if (identifierOf (*parameter) == bypassIdentifier)
                continue;

            // Locks are held by display name, not by identifier, and are compared with regard to
            // case.
            if (lockedParameters.contains (parameter->getName (1024), false))
                continue;
        }

        // A parameter the document doesn't mention is set to its default rather than left alone,
        // so the result doesn't depend on what was loaded before.
        const float value = valueFor (*document, *parameter);

        // A gesture needs the parameter to belong to a processor; a lone parameter is just set.
        const bool attached = parameter->getParameterIndex() >= 0;

        if (attached)
            parameter->beginChangeGesture();

        parameter->setValueNotifyingHost (value);

        if (attached)
            parameter->endChangeGesture();
    }

    if (hooks.setEffectOrder)
        hooks.setEffectOrder (readEffectOrder (*document));

    if (hooks.clearEcho)
        hooks.clearEcho();

    return true;
}

void StateDocument::writeHostState (const juce::XmlElement& stateDocument, const HostStateExtras& extras,
                                    juce::MemoryBlock& destination)
{
    // The extras go into a copy, so the caller's document stays free of them.
    juce::XmlElement hostState (stateDocument);
    hostState.setAttribute ("Preset", extras.presetPath);
    hostState.setAttribute ("ParameterLock", extras.lockedParametersText);
    hostState.setAttribute ("Envelope", extras.shownEnvelope);
    hostState.setAttribute ("Page", extras.shownPage);

    juce::AudioProcessor::copyXmlToBinary (hostState, destination);
}

std::unique_ptr<juce::XmlElement> StateDocument::readHostState (const void* data, int sizeInBytes)
{
    // The wrapping starts with 8 bytes, a 4-byte marker and a 4-byte length, so a block of that
    // size or less has no text.
    if (data == nullptr || sizeInBytes <= 8)
        return {};

    if (juce::ByteOrder::littleEndianInt (data) != binaryXmlMagic)
        return {};

    const auto declaredLength = juce::ByteOrder::littleEndianInt (juce::addBytesToPointer (data, 4));
    const auto available = (std::uint32_t) (sizeInBytes - 8);
    // The stored length is outside input and mustn't lead past the block: 100 bytes that declare
    // 500 are read as 92.
    const auto length = juce::jmin (declaredLength, available);

    if (length == 0)
        return {};

    return SafeXml::parseBytes (static_cast<const char*> (data) + 8, length);
}

HostStateExtras StateDocument::readHostStateExtras (const juce::XmlElement& document)
{
    HostStateExtras extras;
    extras.presetPath = document.getStringAttribute ("Preset");
    extras.lockedParametersText = document.getStringAttribute ("ParameterLock");
    extras.lockedParameters = splitLockedParameters (extras.lockedParametersText);
    extras.shownEnvelope = integerAttribute (document, "Envelope", 0);
    extras.shownPage = integerAttribute (document, "Page", 0);
    return extras;
}

// Empty parts are kept: "A||B" gives "A", an empty name and "B", and "A|" ends with an empty name.
juce::StringArray StateDocument::splitLockedParameters (const juce::String& text)
{
    juce::StringArray names;

    if (text.isEmpty())
        return names;

    int start = 0;

    for (;;)
    {
        const int bar = text.indexOfChar (start, '|');

        if (bar < 0)
        {
            names.add (text.substring (start));
            break;
        }

        names.add (text.substring (start, bar));
        // Moving past the bar makes every round start further on, which is what ends the loop.
        start = bar + 1;
    }

    return names;
}

std::unique_ptr<juce::XmlElement> StateDocument::parseText (const juce::String& text)
{
    return SafeXml::parse (text);
}
} // namespace velk
