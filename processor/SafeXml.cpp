#include "processor/SafeXml.h"

namespace velk
{
namespace
{
using Outcome = SafeXml::Outcome;

bool startsWith (juce::String::CharPointerType p, const char* prefix)
{
    for (; *prefix != 0; ++prefix, ++p)
        if (*p != (juce::juce_wchar) (unsigned char) *prefix)
            return false;

    return true;
}

// Moves p past the next occurrence of `terminator`; false when there is none.
bool skipPast (juce::String::CharPointerType& p, const char* terminator)
{
    for (; ! p.isEmpty(); ++p)
    {
        if (startsWith (p, terminator))
        {
            p += (int) std::strlen (terminator);
            return true;
        }
    }

    return false;
}

// Walks the markup once: every "<!" must open a comment or a CDATA section, and the element
// depth (tracking quotes inside tags, so a quoted '>' or "/>" cannot fool the count) stays
// within the limit, and the text ends with every element, tag, comment and CDATA section
// closed. Other malformations are left to the framework's parser to reject.
Outcome screenMarkup (const juce::String& text)
{
    auto p = text.getCharPointer();
    int depth = 0;

    while (! p.isEmpty())
    {
        if (*p != '<')
        {
            ++p;
            continue;
        }

        if (startsWith (p, "<!--"))
        {
            p += 4;
            if (! skipPast (p, "-->"))
                return Outcome::malformed;
            continue;
        }

        if (startsWith (p, "<![CDATA["))
        {
            p += 9;
            if (! skipPast (p, "]]>"))
                return Outcome::malformed;
            continue;
        }

        if (startsWith (p, "<!"))
            return Outcome::declaration;

        if (startsWith (p, "<?"))
        {
            p += 2;
            if (! skipPast (p, "?>"))
                return Outcome::malformed;
            continue;
        }

        const bool closing = startsWith (p, "</");
        ++p;

        juce::juce_wchar quote = 0;
        juce::juce_wchar previous = 0;

        for (; ! p.isEmpty(); ++p)
        {
            auto c = *p;

            if (quote != 0)
            {
                if (c == quote)
                    quote = 0;
            }
            else if (c == '"' || c == '\'')
            {
                quote = c;
            }
            else if (c == '>')
            {
                break;
            }

            previous = c;
        }

        if (p.isEmpty())
            return Outcome::malformed;

        ++p; // the '>'

        if (closing)
            depth = juce::jmax (0, depth - 1);
        else if (previous != '/')
            if (++depth > SafeXml::maxDepth)
                return Outcome::tooDeep;
    }

    // The framework's parser accepts a document cut off in the middle (a half-written file)
    // and returns what it got so far; outside input must be whole.
    return depth == 0 ? Outcome::parsed : Outcome::malformed;
}

void report (Outcome* outcome, Outcome value)
{
    if (outcome != nullptr)
        *outcome = value;
}
} // namespace

SafeXml::Outcome SafeXml::screen (const juce::String& text, size_t maxBytes)
{
    if (text.getNumBytesAsUTF8() > maxBytes)
        return Outcome::tooLarge;

    if (text.getCharPointer().findEndOfWhitespace().isEmpty())
        return Outcome::empty;

    return screenMarkup (text);
}

std::unique_ptr<juce::XmlElement> SafeXml::parse (const juce::String& text, Outcome* outcome, size_t maxBytes)
{
    auto verdict = screen (text, maxBytes);

    if (verdict != Outcome::parsed)
    {
        report (outcome, verdict);
        return {};
    }

    // Text only: without an input source the framework has no way to open other files.
    juce::XmlDocument document (text);
    auto element = document.getDocumentElement();
    report (outcome, element != nullptr ? Outcome::parsed : Outcome::malformed);
    return element;
}

juce::String SafeXml::textFromBytes (const void* data, size_t numBytes)
{
    return juce::String::createStringFromData (data, (int) juce::jmin (numBytes, (size_t) std::numeric_limits<int>::max()));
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

    if (bytes.getSize() > maxBytes)
    {
        report (outcome, Outcome::tooLarge);
        return {};
    }

    return parse (textFromBytes (bytes.getData(), bytes.getSize()), outcome, maxBytes);
}
} // namespace velk
