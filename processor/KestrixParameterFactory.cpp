/*
 * Turns one row of the parameter table into a switch, choice or float object, and passes two later
 * operations on to the right class by dynamic cast. A float takes its range and texts from a
 * conversion tied to the row's index or, failing that, from its unit type and range limits. The
 * index-bound conversion can depend on a second parameter, which is looked up at the time of use
 * because it may not exist yet.
 */
#include "processor/KestrixParameterFactory.h"

#include "processor/ValueTexts.h"

namespace velk
{
std::unique_ptr<juce::RangedAudioParameter> createParameter (const ParameterRow& row,
                                                             ParameterChangeCallback onChange,
                                                             ParameterLookup lookup)
{
    const juce::ParameterID id { juce::String (row.identifier), row.versionHint };
    const juce::String name (row.name);

    switch (row.kind)
    {
        case ParameterClass::Bool:
            return std::make_unique<KestrixParameterBool> (id, name, row.defaultValue >= 0.5f, std::move (onChange),
                                                           juce::String (row.offLabel), juce::String (row.onLabel));

        case ParameterClass::Choice:
        {
            juce::StringArray choices;
            for (int i = 0; i < row.numChoices; ++i)
                choices.add (row.choices[i]);
            // defaultValue is a 0..1 position here, not an index: 0.5 with three choices selects
            // index 1 (0.5 x 2).
            return std::make_unique<KestrixParameterChoice> (id, name, choices, row.defaultValue, std::move (onChange));
        }

        case ParameterClass::Float:
        default:
            break;
    }

    if (row.unitType == ownTextConversion || valuetexts::hasOwnConversion (row.index))
    {
        SwitchReader companion;
        const int companionIndex = valuetexts::companionSwitch (row.index);

        // Without a companion index or a lookup, the reader passed on stays an empty function.
        if (companionIndex >= 0 && lookup)
        {
            // The lambda holds its own copy of lookup and may be called after this function
            // returns, so whatever lookup refers to must live as long as the parameter. nullopt
            // tells a companion that does not exist yet from one that is off.
            companion = [lookup, companionIndex]() -> std::optional<bool>
            {
                if (auto* p = lookup (companionIndex))
                    return p->getValue() >= 0.5f;
                return std::nullopt;
            };
        }

        auto conversion = valuetexts::forParameter (row.index, std::move (companion));
        return std::make_unique<KestrixParameterFloat> (id, name, row.defaultValue, std::move (conversion.range),
                                                        std::move (conversion.valueToText),
                                                        std::move (conversion.textToValue), std::move (onChange));
    }

    return std::make_unique<KestrixParameterFloat> (id, name, row.defaultValue, std::move (onChange),
                                                    row.unitType, row.rangeStart, row.rangeEnd);
}

void retuneSmoothers (juce::AudioProcessorParameter& parameter, double sampleRate) noexcept
{
    if (auto* f = dynamic_cast<KestrixParameterFloat*> (&parameter))
        f->retuneSmoothers (sampleRate);
    else if (auto* b = dynamic_cast<KestrixParameterBool*> (&parameter))
        b->retuneSmoothers (sampleRate);
}

void makeCurrentValueDefault (juce::AudioProcessorParameter& parameter) noexcept
{
    // A parameter of another class is left unchanged.
    if (auto* f = dynamic_cast<KestrixParameterFloat*> (&parameter))
        f->makeCurrentValueDefault();
    else if (auto* b = dynamic_cast<KestrixParameterBool*> (&parameter))
        b->makeCurrentValueDefault();
    else if (auto* c = dynamic_cast<KestrixParameterChoice*> (&parameter))
        c->makeCurrentValueDefault();
}
} // namespace velk
