#pragma once

#include <juce_core/juce_core.h>

// The one way the product parses JSON that comes from outside (the Softube preset files).
//
// The framework's JSON parser recurses once per nesting level (some ten thousand brackets
// overflow a plug-in thread's stack) and reads numbers into plain ints, which overflow. Outside
// text is parsed by nlohmann's JSON parser (iterative, strict, checks the UTF-8 of its strings
// and is fuzzed by its makers) through its event interface, which builds the framework's var
// directly, the model the preset readers work with.
//
// Limits: nesting deeper than maxDepth, more members in one object than
// maxMembersPerObject, or more distinct member names than maxMemberNames (each is kept in the
// framework's global name pool and looked up along a list when added) refuse the text. A number
// too large for a double is read as null, so the value it stood for takes its default.
//
// Threads: any thread but the audio thread (it allocates).
namespace velk
{
namespace SafeJson
{
constexpr int maxDepth = 256;
constexpr int maxMembersPerObject = 1024;
constexpr int maxMemberNames = 4096;

/** Parses `text` as one JSON value; false (and `result` void) when it is no JSON text or over
    a limit. */
bool parse (const juce::String& text, juce::var& result);
} // namespace SafeJson
} // namespace velk
