#pragma once

#include <juce_core/juce_core.h>

#include <memory>

// The one way the product parses XML that comes from outside: preset files, clipboard text,
// imported files, host state, settings files and the notification cache.
//
// The framework's parser expands entities of an internal DTD without any limit (a few hundred
// bytes of nested entities hang it), and when it is given a file it follows a DOCTYPE to other
// files on disk. This helper refuses any document that carries a DTD or an entity declaration
// ("<!" anywhere other than a comment or CDATA opener), refuses text over a size cap and
// elements nested deeper than the parser's recursion can take, and only ever hands the
// framework text, never a file, so nothing else is read.
//
// Threads: any thread but the audio thread (it allocates).
namespace velk
{
struct SafeXml
{
    enum class Outcome
    {
        parsed,
        empty,          // no text (or only white space)
        tooLarge,       // over the size cap; a file over it is not even read
        declaration,    // a DOCTYPE, ENTITY or other markup declaration
        tooDeep,        // elements nested deeper than maxDepth
        malformed,      // the framework's parser gave no element
        unreadable      // the file does not exist or could not be read
    };

    static constexpr size_t defaultMaxBytes = 8u * 1024u * 1024u;
    static constexpr int maxDepth = 256;

    /** Parses `text` (as held in a juce::String, i.e. after any byte-order mark is gone) and
        returns its root element, or nullptr with the reason in `outcome`. */
    static std::unique_ptr<juce::XmlElement> parse (const juce::String& text,
                                                    Outcome* outcome = nullptr,
                                                    size_t maxBytes = defaultMaxBytes);

    /** Reads `file` (UTF-8 or UTF-16 with a byte-order mark) as text and parses it as above.
        A file larger than `maxBytes` is refused before it is read. */
    static std::unique_ptr<juce::XmlElement> parseFile (const juce::File& file,
                                                        Outcome* outcome = nullptr,
                                                        size_t maxBytes = defaultMaxBytes);

    /** Decodes raw bytes the way parseFile does (byte-order marks, else UTF-8). */
    static juce::String textFromBytes (const void* data, size_t numBytes);

    /** The check alone: parsed when the text may be handed to the framework's parser. */
    static Outcome screen (const juce::String& text, size_t maxBytes = defaultMaxBytes);
};
} // namespace velk
