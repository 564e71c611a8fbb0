#include "processor/SafeXml.h"

#include "processor/OutsideText.h"

#include <pugixml.hpp>

#include <algorithm>
#include <cstring>
#include <string_view>
#include <unordered_set>
#include <vector>

namespace velk
{
namespace
{
using Outcome = SafeXml::Outcome;

// The markup walk runs over the UTF-8 bytes with an explicit end, so no malformed text can
// take it past the buffer.
struct Cursor
{
    const char* p;
    const char* end;

    bool atEnd() const noexcept { return p >= end; }

    bool startsWith (const char* prefix) const noexcept
    {
        const auto length = std::strlen (prefix);
        return (size_t) (end - p) >= length && std::memcmp (p, prefix, length) == 0;
    }

    // Moves past the next occurrence of `terminator`; false when there is none.
    bool skipPast (const char* terminator) noexcept
    {
        const std::string_view rest (p, (size_t) (end - p));
        const auto found = rest.find (terminator);

        if (found == std::string_view::npos)
        {
            p = end;
            return false;
        }

        p += found + std::strlen (terminator);
        return true;
    }
};

bool isXmlCharacter (std::uint32_t c) noexcept
{
    return c == 0x9 || c == 0xA || c == 0xD || (c >= 0x20 && c <= 0xD7FF)
        || (c >= 0xE000 && c <= 0xFFFD) || (c >= 0x10000 && c <= 0x10FFFF);
}

int digitValue (char c, bool hex) noexcept
{
    if (c >= '0' && c <= '9')
        return c - '0';

    if (hex && c >= 'a' && c <= 'f')
        return c - 'a' + 10;

    if (hex && c >= 'A' && c <= 'F')
        return c - 'A' + 10;

    return -1;
}

// At a "&#": the reference must name an XML character and end with ';'. The digits are
// counted, so the value can't overflow.
bool isGoodCharacterReference (Cursor& c) noexcept
{
    c.p += 2;
    const bool hex = ! c.atEnd() && *c.p == 'x';

    if (hex)
        ++c.p;

    std::uint32_t value = 0;
    int digits = 0;

    for (; ! c.atEnd() && digitValue (*c.p, hex) >= 0; ++c.p)
    {
        if (++digits > 8)
            return false;

        value = value * (hex ? 16u : 10u) + (std::uint32_t) digitValue (*c.p, hex);
    }

    if (digits == 0 || c.atEnd() || *c.p != ';')
        return false;

    ++c.p;
    return isXmlCharacter (value);
}

// Walks the markup once: every "<!" must open a comment or a CDATA section, every character
// reference must name a character, the element depth (tracking quotes inside tags, so a quoted
// '>' or "/>" cannot fool the count) stays within the limit, and the text ends with every
// element, tag, comment and CDATA section closed. The parser checks the rest.
Outcome screenMarkup (const char* text, size_t numBytes)
{
    Cursor c { text, text + numBytes };
    int depth = 0;

    while (! c.atEnd())
    {
        if (c.startsWith ("&#"))
        {
            if (! isGoodCharacterReference (c))
                return Outcome::malformed;

            continue;
        }

        if (*c.p != '<')
        {
            ++c.p;
            continue;
        }

        if (c.startsWith ("<!--"))
        {
            c.p += 4;
            if (! c.skipPast ("-->"))
                return Outcome::malformed;
            continue;
        }

        if (c.startsWith ("<![CDATA["))
        {
            c.p += 9;
            if (! c.skipPast ("]]>"))
                return Outcome::malformed;
            continue;
        }

        if (c.startsWith ("<!"))
            return Outcome::declaration;

        if (c.startsWith ("<?"))
        {
            c.p += 2;
            if (! c.skipPast ("?>"))
                return Outcome::malformed;
            continue;
        }

        const bool closing = c.startsWith ("</");
        ++c.p;

        char quote = 0;
        char previous = 0;

        while (! c.atEnd())
        {
            const char ch = *c.p;

            if (quote != 0 && ch == '&' && c.startsWith ("&#"))
            {
                if (! isGoodCharacterReference (c))
                    return Outcome::malformed;

                previous = ';';
                continue;
            }

            if (quote != 0)
            {
                if (ch == quote)
                    quote = 0;
            }
            else if (ch == '"' || ch == '\'')
            {
                quote = ch;
            }
            else if (ch == '>')
            {
                break;
            }

            previous = ch;
            ++c.p;
        }

        if (c.atEnd())
            return Outcome::malformed;

        ++c.p; // the '>'

        if (closing)
            depth = juce::jmax (0, depth - 1);
        else if (previous != '/')
            if (++depth > SafeXml::maxDepth)
                return Outcome::tooDeep;
    }

    // A document cut off in the middle (a half-written file) must not pass as whole.
    return depth == 0 ? Outcome::parsed : Outcome::malformed;
}

bool isBlank (char c) noexcept { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

Outcome screenBytes (const char* text, size_t numBytes, size_t maxBytes)
{
    if (numBytes > maxBytes)
        return Outcome::tooLarge;

    if (std::all_of (text, text + numBytes, isBlank))
        return Outcome::empty;

    if (! OutsideText::isValidUtf8 (text, numBytes) || std::memchr (text, 0, numBytes) != nullptr)
        return Outcome::notText;

    return screenMarkup (text, numBytes);
}

// A string of the parsed document as the framework's string. The screen has let only valid
// UTF-8 and references to real characters through; checked again all the same, since a
// string that is not UTF-8 would make the framework read past its end.
bool toJuceString (const char* text, juce::String& result)
{
    const auto length = std::strlen (text);

    if (! OutsideText::isValidUtf8 (text, length))
        return false;

    result = juce::String::fromUTF8 (text, (int) length);
    return true;
}

class Converter
{
public:
    Outcome convert (const pugi::xml_node& sourceRoot, std::unique_ptr<juce::XmlElement>& result)
    {
        auto root = makeElement (sourceRoot);

        if (root == nullptr)
            return failure;

        // Depth first with an explicit stack: the parsed tree may be as deep as the screen lets
        // it be, and nothing here recurses. Children are taken last to first and put in front,
        // since adding at the end walks the whole list of children each time.
        struct Pending
        {
            pugi::xml_node source;
            juce::XmlElement* target;
            int depth;
        };

        std::vector<Pending> pending { { sourceRoot, root.get(), 1 } };

        while (! pending.empty())
        {
            const auto item = pending.back();
            pending.pop_back();

            for (auto child = item.source.last_child(); child; child = child.previous_sibling())
            {
                const bool isText = child.type() == pugi::node_pcdata || child.type() == pugi::node_cdata;

                if ((isText || child.type() == pugi::node_element) && ++elementsInAll > SafeXml::maxElements)
                    return Outcome::tooManyElements;

                if (child.type() == pugi::node_element)
                {
                    if (item.depth + 1 > SafeXml::maxDepth)
                        return Outcome::tooDeep;

                    auto element = makeElement (child);

                    if (element == nullptr)
                        return failure;

                    auto* raw = element.release();
                    item.target->prependChildElement (raw);
                    pending.push_back ({ child, raw, item.depth + 1 });
                }
                else if (isText)
                {
                    juce::String text;

                    if (! toJuceString (child.value(), text))
                        return Outcome::notText;

                    item.target->prependChildElement (juce::XmlElement::createTextElement (text));
                }
            }
        }

        result = std::move (root);
        return Outcome::parsed;
    }

private:
    std::unique_ptr<juce::XmlElement> makeElement (const pugi::xml_node& source)
    {
        juce::String tagName;

        if (! toJuceString (source.name(), tagName) || tagName.isEmpty())
        {
            failure = Outcome::malformed;
            return {};
        }

        auto element = std::make_unique<juce::XmlElement> (tagName);
        std::unordered_set<std::string_view> namesHere;
        int count = 0;

        for (auto attribute = source.first_attribute(); attribute; attribute = attribute.next_attribute())
        {
            const std::string_view name (attribute.name());

            if (++count > SafeXml::maxAttributesPerElement || ++attributesInAll > SafeXml::maxAttributes)
            {
                failure = Outcome::tooManyAttributes;
                return {};
            }

            // A name given twice: the first one counts, as it did with the framework's parser.
            if (! namesHere.insert (name).second)
                continue;

            if (allNames.insert (name).second && (int) allNames.size() > SafeXml::maxAttributeNames)
            {
                failure = Outcome::tooManyAttributes;
                return {};
            }

            juce::String nameText, value;

            if (! toJuceString (attribute.name(), nameText) || nameText.isEmpty() || ! toJuceString (attribute.value(), value))
            {
                failure = Outcome::notText;
                return {};
            }

            element->setAttribute (juce::Identifier (nameText), value);
        }

        return element;
    }

    std::unordered_set<std::string_view> allNames;   // views into the parsed document
    int attributesInAll = 0;
    int elementsInAll = 1;   // the root
    Outcome failure = Outcome::malformed;
};

void report (Outcome* outcome, Outcome value)
{
    if (outcome != nullptr)
        *outcome = value;
}

std::unique_ptr<juce::XmlElement> parseUtf8 (const char* text, size_t numBytes, Outcome* outcome, size_t maxBytes)
{
    const auto verdict = screenBytes (text, numBytes, maxBytes);

    if (verdict != Outcome::parsed)
    {
        report (outcome, verdict);
        return {};
    }

    // Entities beyond the five predefined ones are left as text; no DTD is read; comments,
    // processing instructions and the declaration are skipped. Line ends and white space in
    // attribute values stay as written, as the framework's parser kept them.
    constexpr unsigned int options = pugi::parse_cdata | pugi::parse_escapes;

    pugi::xml_document document;
    const auto parsed = document.load_buffer (text, numBytes, options, pugi::encoding_utf8);
    const auto root = document.document_element();

    if (! parsed || ! root)
    {
        report (outcome, Outcome::malformed);
        return {};
    }

    std::unique_ptr<juce::XmlElement> element;
    const auto converted = Converter().convert (root, element);
    report (outcome, converted);
    return converted == Outcome::parsed ? std::move (element) : nullptr;
}
} // namespace

SafeXml::Outcome SafeXml::screen (const juce::String& text, size_t maxBytes)
{
    return screenBytes (text.toRawUTF8(), text.getNumBytesAsUTF8(), maxBytes);
}

std::unique_ptr<juce::XmlElement> SafeXml::parse (const juce::String& text, Outcome* outcome, size_t maxBytes)
{
    return parseUtf8 (text.toRawUTF8(), text.getNumBytesAsUTF8(), outcome, maxBytes);
}

juce::String SafeXml::textFromBytes (const void* data, size_t numBytes)
{
    return OutsideText::decodeOrEmpty (data, numBytes);
}

std::unique_ptr<juce::XmlElement> SafeXml::parseBytes (const void* data, size_t numBytes, Outcome* outcome, size_t maxBytes)
{
    if (numBytes > maxBytes)
    {
        report (outcome, Outcome::tooLarge);
        return {};
    }

    const auto text = OutsideText::decode (data, numBytes);

    if (! text.has_value())
    {
        report (outcome, Outcome::notText);
        return {};
    }

    return parse (*text, outcome, maxBytes);
}

std::unique_ptr<juce::XmlElement> SafeXml::parseFile (const juce::File& file, Outcome* outcome, size_t maxBytes)
{
    if (! file.existsAsFile())
    {
        report (outcome, Outcome::unreadable);
        return {};
    }

    if (file.getSize() > (juce::int64) maxBytes)
    {
        report (outcome, Outcome::tooLarge);
        return {};
    }

    juce::FileInputStream stream (file);

    if (! stream.openedOk())
    {
        report (outcome, Outcome::unreadable);
        return {};
    }

    // The size may have changed since it was asked: never read past the cap.
    juce::MemoryBlock bytes;
    stream.readIntoMemoryBlock (bytes, (ssize_t) maxBytes + 1);

    return parseBytes (bytes.getData(), bytes.getSize(), outcome, maxBytes);
}
} // namespace velk
