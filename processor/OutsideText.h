#pragma once

#include <juce_core/juce_core.h>

#include <cstddef>
#include <optional>

// Bytes and numbers that come from outside the product: host state, preset files, imported
// files, settings files, the MIDI-learn map, the news cache and the server's reply.
//
// Every byte from outside becomes text only through decode(), which checks the encoding
// first: the framework's own UTF-8 reader trusts its input, and a stray lead byte near the end
// of a buffer makes it read past that end. Every number from outside is read by readNumber()
// or readInteger(), which can't overflow (the framework's number readers accumulate digits
// and exponents in plain ints).
//
// Threads: any thread but the audio thread (decode allocates).
namespace velk
{
namespace OutsideText
{
enum class Ending
{
    whole,      // the bytes are all there is: a sequence cut short at the end is invalid
    mayBeCut    // the bytes are the start of something longer: a sequence cut at the end is dropped
};

/** True when every byte is part of a well-formed UTF-8 sequence: no stray continuation byte,
    no overlong form, no surrogate, nothing above U+10FFFF. A zero byte counts as valid. */
bool isValidUtf8 (const char* data, size_t numBytes) noexcept;

/** The bytes as text, or nothing when they are not text. A UTF-8 byte-order mark is skipped;
    a UTF-16 byte-order mark (either order) decodes UTF-16, its surrogates paired. Without a
    mark the bytes must be UTF-8. The text ends at the first zero character. */
std::optional<juce::String> decode (const void* data, size_t numBytes, Ending ending = Ending::whole);

/** decode(), with text that is not valid given as the empty string (for callers that treat an
    empty text as nothing to read). */
juce::String decodeOrEmpty (const void* data, size_t numBytes, Ending ending = Ending::whole);

/** A decimal number at the start of `text` (after white space): sign, digits, point, digits,
    exponent, the way the framework reads one. A text with no number reads as 0; a number that
    is not finite or lies outside the range of a double gives `fallback`. */
double readNumber (const juce::String& text, double fallback) noexcept;

/** readNumber(), truncated towards zero; `fallback` also when the number lies outside the
    range of an int. */
int readInteger (const juce::String& text, int fallback) noexcept;
} // namespace OutsideText
} // namespace velk
