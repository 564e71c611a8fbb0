#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <array>
#include <functional>
#include <memory>

// The state document: one "VELK_SETTINGS" element with one attribute per parameter (index
// order, named by identifier), "Version" and the effect order "Module0".."Module3". The same
// element is a preset file's content and the clipboard text; the host state adds "Preset",
// "ParameterLock", "Envelope" and "Page" and wraps it in the framework's binary XML form.
//
// Threads: whichever thread asks (message thread for presets and the clipboard, the host's
// thread for the host state). Parameter values are read and set through the parameters'
// atomic values; the processor's hooks decide how voice resets and the effect order reach the
// audio thread.
namespace velk
{
// Slot -> EffectId (0 echo, 1 drive, 2 phaser, 3 spring). Other numbers are kept as read:
// such a slot runs no effect.
using EffectOrder = std::array<int, 4>;

struct HostStateExtras
{
    juce::String presetPath;           // "Preset"
    juce::String lockedParametersText; // "ParameterLock": display names joined with "|"
    juce::StringArray lockedParameters; // the same, split at every "|"
    int shownEnvelope = 0;             // "Envelope"
    int shownPage = 0;                 // "Page"
};

class StateDocument
{
public:
    static constexpr const char* tag = "VELK_SETTINGS";
    static constexpr const char* version = "1.1.0";

    // What applying a document does beside setting parameter values; each may be empty.
    struct ApplyHooks
    {
        std::function<void()> stopVoices;                      // before any value is set
        std::function<void (const EffectOrder&)> setEffectOrder; // the whole order at once
        std::function<void()> clearEcho;                       // last
    };

    /** A new document of the parameters' values (choices by text, others by getValue) and
        the effect order. */
    static std::unique_ptr<juce::XmlElement> create (const juce::Array<juce::AudioProcessorParameter*>& parameters,
                                                     const EffectOrder& effectOrder);

    /** Whether the element is a state document: its tag equals "VELK_SETTINGS" ignoring case. */
    static bool isStateDocument (const juce::XmlElement* document) noexcept;

    /** Applies a document: nothing at all unless isStateDocument. Otherwise stopVoices, then
        every parameter in index order (with isPreset, "Bypass" and the parameters named in
        lockedParameters keep their values) inside a change gesture, then setEffectOrder with
        the whole order, then clearEcho. Returns whether the document was applied. */
    static bool apply (const juce::XmlElement* document,
                       const juce::Array<juce::AudioProcessorParameter*>& parameters,
                       bool isPreset, const juce::StringArray& lockedParameters,
                       const ApplyHooks& hooks);

    /** The value a document gives one parameter: the attribute, the parameter's default when
        missing (or empty, for choices), and the default for values that are not finite.
        Switch and float values are limited to 0..1. */
    static float valueFor (const juce::XmlElement& document, const juce::AudioProcessorParameter& parameter);

    /** "Module0".."Module3"; a missing slot takes its own number. */
    static EffectOrder readEffectOrder (const juce::XmlElement& document);

    /** Host state: the document with the four extras, in the framework's binary XML form. */
    static void writeHostState (const juce::XmlElement& stateDocument, const HostStateExtras& extras,
                                juce::MemoryBlock& destination);

    /** Unwraps the framework's binary XML form and parses it as outside input (no DTD, no
        entities); null when the data holds no XML document. The tag is not checked. */
    static std::unique_ptr<juce::XmlElement> readHostState (const void* data, int sizeInBytes);

    /** The four extras of a host-state document (0 and empty when missing). */
    static HostStateExtras readHostStateExtras (const juce::XmlElement& document);

    /** "ParameterLock" splitting: at every "|", no quoting; empty text gives an empty list. */
    static juce::StringArray splitLockedParameters (const juce::String& text);

    /** Parses outside text (preset file, clipboard) safely; null when it is no XML document. */
    static std::unique_ptr<juce::XmlElement> parseText (const juce::String& text);
};
} // namespace velk
