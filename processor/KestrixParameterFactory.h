#pragma once

#include "processor/KestrixParameterBool.h"
#include "processor/KestrixParameterChoice.h"
#include "processor/KestrixParameterFloat.h"
#include "processor/ParameterTable.h"

#include <functional>
#include <memory>

// Makes the product's parameter objects from the rows of the parameter table, and the few
// operations the processor applies to every parameter whatever its class.
//
// Threads: message thread (construction, start-up preset), prepare step for retuneSmoothers.
namespace velk
{
// A parameter already made, by parameter index; null while it does not exist yet. The own value
// texts consult their companion switch through it.
using ParameterLookup = std::function<const juce::AudioProcessorParameter* (int parameterIndex)>;

// The parameter of one row: its identifier and version hint, class, default, range and texts,
// with onChange as change callback. Creating a float calls onChange (twice) as it starts.
std::unique_ptr<juce::RangedAudioParameter> createParameter (const ParameterRow& row,
                                                             ParameterChangeCallback onChange,
                                                             ParameterLookup lookup);

// Floats retune both smoothers, switches their one; choices have none.
void retuneSmoothers (juce::AudioProcessorParameter& parameter, double sampleRate) noexcept;

// The current value becomes the parameter's default (start-up preset).
void makeCurrentValueDefault (juce::AudioProcessorParameter& parameter) noexcept;
} // namespace velk
