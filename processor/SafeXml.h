#pragma once

#include <juce_core/juce_core.h>

#include <memory>

// The one way the product parses XML that comes from outside: preset files, clipboard text,
// imported files, host state, settings files and the notification cache.
//
// The framework's own parser is not made for hostile text: it expands the entities of an
// internal DTD without limit, follows a DOCTYPE to other files, recurses once per nesting
// level, loops forever on some processing instructions and reads past the end of some cut-off
// references. Outside text is therefore parsed by pugixml (a non-recursive parser that never
// processes a DTD and is fuzzed by its makers), and the result is converted into the
// framework's XmlElement, the model the rest of the product works with. The framework's writer
// still writes every file, so what the product wrote before reads back the same.
//
// Limits on top of the parser's own checks: text over a size cap; text that is not UTF-8
// (or UTF-16 with a byte-order mark, for files); any DTD or entity declaration ("<!" anywhere
// other than a comment or CDATA opener); a character reference to no XML character; elements
// nested deeper than maxDepth (the framework's XmlElement frees and writes its children
// recursively); more attributes on one element than maxAttributesPerElement, more than
// maxAttributes in all, or more distinct attribute names than maxAttributeNames (the framework
// looks an attribute up along a list for each one it adds, and keeps every name in one global
// pool); more than maxElements elements (each is an allocation or more, a text element holds an
// attribute); a document cut short. Within these limits the largest document converts in a
// small fraction of a second.
// Entity references other than the five predefined ones and numeric references are left as
// text; nothing is ever looked up elsewhere.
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
        malformed,      // not well-formed XML, or cut short
        unreadable,     // the file does not exist or could not be read
        notText,        // bytes that are no valid UTF-8 (or UTF-16 with a byte-order mark)
        tooManyAttributes, // over maxAttributesPerElement on one element, maxAttributes or maxAttributeNames in all
        tooManyElements   // over maxElements, text elements included
    };

    static constexpr size_t defaultMaxBytes = 8u * 1024u * 1024u;
    static constexpr int maxDepth = 256;
    static constexpr int maxAttributesPerElement = 1024;
    static constexpr int maxAttributeNames = 4096;
    static constexpr int maxAttributes = 65536;
    static constexpr int maxElements = 65536;   // text elements included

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

    /** Parses raw bytes from outside: decoded by OutsideText::decode, then as parse(). */
    static std::unique_ptr<juce::XmlElement> parseBytes (const void* data, size_t numBytes,
                                                         Outcome* outcome = nullptr,
                                                         size_t maxBytes = defaultMaxBytes);

    /** Raw bytes as text, through OutsideText::decode (byte-order marks, else UTF-8); empty
        when they are no text. */
    static juce::String textFromBytes (const void* data, size_t numBytes);

    /** The markup check alone (size, declarations, character references, depth, whole
        document); parsed when the text may be handed to the parser. */
    static Outcome screen (const juce::String& text, size_t maxBytes = defaultMaxBytes);
};
} // namespace velk
