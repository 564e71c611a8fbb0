#include "processor/SafeXml.h"

#include "tests/support/TemporaryDataRoot.h"

#include <gtest/gtest.h>

using velk::SafeXml;
using Outcome = SafeXml::Outcome;

namespace
{
struct ScreenCase
{
    const char* label;
    const char* text;
    Outcome expected;
};

// An entity that refers to itself overflows the framework parser's stack.
const char* const selfReference = "<!DOCTYPE r [<!ENTITY a \"x&a;\">]><r v=\"&a;\"/>";

// Entities that refer to each other: the framework's parser expands these without limit.
const char* const entityBomb =
    "<?xml version=\"1.0\"?>"
    "<!DOCTYPE r [<!ENTITY a \"aaaaaaaaaa\"><!ENTITY b \"&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;\">"
    "<!ENTITY c \"&b;&b;&b;&b;&b;&b;&b;&b;&b;&b;\"><!ENTITY d \"&c;&c;&c;&c;&c;&c;&c;&c;&c;&c;\">"
    "<!ENTITY e \"&d;&d;&d;&d;&d;&d;&d;&d;&d;&d;\"><!ENTITY f \"&e;&e;&e;&e;&e;&e;&e;&e;&e;&e;\">]>"
    "<r v=\"&f;&f;&f;&f;&f;&f;&f;&f;\"/>";

juce::String nested (int depth)
{
    return juce::String::repeatedString ("<e>", depth) + juce::String::repeatedString ("</e>", depth);
}
} // namespace

TEST (SafeXml, ScreensOutsideText)
{
    const ScreenCase cases[] = {
        { "plain document", "<?xml version=\"1.0\"?>\r\n<VELK_SETTINGS a=\"1\"/>", Outcome::parsed },
        { "comment and CDATA", "<r><!-- note --><![CDATA[ <x> ]]></r>", Outcome::parsed },
        { "entity bomb", entityBomb, Outcome::declaration },
        { "self-referencing entity", selfReference, Outcome::declaration },
        { "DOCTYPE without subset", "<!DOCTYPE r SYSTEM \"other.dtd\"><r/>", Outcome::declaration },
        { "lower-case doctype", "<!doctype r><r/>", Outcome::declaration },
        { "entity declaration after a comment", "<!-- x --><!ENTITY a \"b\"><r/>", Outcome::declaration },
        { "declaration hidden inside a comment opener", "<!-- <!DOCTYPE --><r/>", Outcome::parsed },
        { "quoted markup inside a tag", "<r a=\"<!DOCTYPE x>\" b='/>'><c/></r>", Outcome::parsed },
        { "cut inside a start tag", "<r a=\"1\" b=\"2", Outcome::malformed },
        { "cut before the end tag", "<r><c/>", Outcome::malformed },
        { "cut inside a comment", "<r><!-- x", Outcome::malformed },
        { "cut inside CDATA", "<r><![CDATA[ x", Outcome::malformed },
        { "cut inside the declaration", "<?xml version=\"1.0\"", Outcome::malformed },
        { "empty", "", Outcome::empty },
        { "white space", " \r\n\t", Outcome::empty },
    };

    for (const auto& c : cases)
        EXPECT_EQ (SafeXml::screen (juce::String::fromUTF8 (c.text)), c.expected) << c.label;
}

TEST (SafeXml, ParsesGoodDocumentsAndRefusesBadOnes)
{
    Outcome outcome;
    auto element = SafeXml::parse ("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n\r\n<VELK_SETTINGS Volume=\"0.5\">"
                                   "<child x=\"a &amp; b\"/></VELK_SETTINGS>", &outcome);
    ASSERT_NE (element, nullptr);
    EXPECT_EQ (outcome, Outcome::parsed);
    EXPECT_EQ (element->getTagName(), "VELK_SETTINGS");
    EXPECT_DOUBLE_EQ (element->getDoubleAttribute ("Volume"), 0.5);
    EXPECT_EQ (element->getChildByName ("child")->getStringAttribute ("x"), "a & b");

    // Returns quickly: refused before the framework's parser sees the entities.
    EXPECT_EQ (SafeXml::parse (entityBomb, &outcome), nullptr);
    EXPECT_EQ (outcome, Outcome::declaration);
    EXPECT_EQ (SafeXml::parse (selfReference, &outcome), nullptr);
    EXPECT_EQ (outcome, Outcome::declaration);

    EXPECT_EQ (SafeXml::parse ("<r><a></r>", &outcome), nullptr);
    EXPECT_EQ (outcome, Outcome::malformed);

    // The framework's parser alone returns the first half of a cut document as if whole.
    const juce::String whole ("<VELK_SETTINGS VCFResonance=\"0.9\" Volume=\"0.5\"/>");
    const auto cut = whole.upToFirstOccurrenceOf ("\" ", true, false);
    ASSERT_NE (juce::parseXML (cut), nullptr);
    EXPECT_NE (SafeXml::parse (whole, &outcome), nullptr);
    EXPECT_EQ (SafeXml::parse (cut, &outcome), nullptr);
    EXPECT_EQ (outcome, Outcome::malformed);

    EXPECT_EQ (SafeXml::parse ("not xml at all", &outcome), nullptr);
    EXPECT_EQ (outcome, Outcome::malformed);
}

TEST (SafeXml, RefusesNestingDeeperThanTheLimit)
{
    // Deep nesting would overflow the stack of the framework's recursive parser.
    Outcome outcome;
    EXPECT_NE (SafeXml::parse (nested (SafeXml::maxDepth), &outcome), nullptr);
    EXPECT_EQ (outcome, Outcome::parsed);

    EXPECT_EQ (SafeXml::parse (nested (SafeXml::maxDepth + 1), &outcome), nullptr);
    EXPECT_EQ (outcome, Outcome::tooDeep);

    EXPECT_EQ (SafeXml::parse (nested (200000), &outcome), nullptr);
    EXPECT_EQ (outcome, Outcome::tooDeep);

    // Siblings do not add up to depth, and self-closing elements do not open one.
    const auto wide = "<r>" + juce::String::repeatedString ("<e a=\"1\"/><f></f>", 5000) + "</r>";
    EXPECT_NE (SafeXml::parse (wide, &outcome), nullptr);

    // Elements and texts count together against the limit on all of them.
    const auto flood = [] (int pairs) { return "<r>" + juce::String::repeatedString ("<e/>x", pairs) + "</r>"; };
    EXPECT_NE (SafeXml::parse (flood ((SafeXml::maxElements - 1) / 2), &outcome), nullptr);
    EXPECT_EQ (SafeXml::parse (flood ((SafeXml::maxElements - 1) / 2 + 1), &outcome), nullptr);
    EXPECT_EQ (outcome, Outcome::tooManyElements);
}

TEST (SafeXml, RefusesTextOverTheCap)
{
    const juce::String text ("<r a=\"0123456789\"/>");
    Outcome outcome;

    EXPECT_NE (SafeXml::parse (text, &outcome, (size_t) text.length()), nullptr);
    EXPECT_EQ (SafeXml::parse (text, &outcome, (size_t) text.length() - 1), nullptr);
    EXPECT_EQ (outcome, Outcome::tooLarge);
}

TEST (SafeXml, FileParsingNeverReadsAnotherFile)
{
    velk::test::TemporaryDataRoot root;
    auto folder = root.folder();

    auto secret = folder.getChildFile ("secret.txt");
    // Handed to the framework as a file, this document pulls "SECRET" in from the other file.
    ASSERT_TRUE (secret.replaceWithText ("<!ENTITY x \"SECRET\">"));
    auto document = folder.getChildFile ("preset.cvp");
    ASSERT_TRUE (document.replaceWithText ("<!DOCTYPE r SYSTEM \"" + secret.getFullPathName() + "\">\n<r a=\"&x;\"/>"));

    Outcome outcome;
    EXPECT_EQ (SafeXml::parseFile (document, &outcome), nullptr);
    EXPECT_EQ (outcome, Outcome::declaration);

    // A stray entity reference without a DTD is left as text, never looked up anywhere.
    ASSERT_TRUE (document.replaceWithText ("<r a=\"&secret;\"/>"));
    auto element = SafeXml::parseFile (document, &outcome);
    ASSERT_NE (element, nullptr);
    EXPECT_FALSE (element->getStringAttribute ("a").contains ("SECRET"));
}

TEST (SafeXml, FileDecodingAndLimits)
{
    velk::test::TemporaryDataRoot root;
    auto file = root.folder().getChildFile ("state.xml");
    Outcome outcome;

    // UTF-8 with a byte-order mark.
    const char utf8[] = "\xEF\xBB\xBF<r name=\"Caf\xC3\xA9\"/>";
    ASSERT_TRUE (file.replaceWithData (utf8, sizeof (utf8) - 1));
    auto element = SafeXml::parseFile (file, &outcome);
    ASSERT_NE (element, nullptr);
    EXPECT_EQ (element->getStringAttribute ("name"), juce::String (juce::CharPointer_UTF8 ("Caf\xC3\xA9")));

    // UTF-16 little endian with a byte-order mark.
    ASSERT_TRUE (file.replaceWithText ("<r a=\"2\"/>", true, true, nullptr));
    element = SafeXml::parseFile (file, &outcome);
    ASSERT_NE (element, nullptr);
    EXPECT_EQ (element->getIntAttribute ("a"), 2);

    // Over the cap: refused without reading.
    ASSERT_TRUE (file.replaceWithText ("<r a=\"12345678901234567890\"/>"));
    EXPECT_EQ (SafeXml::parseFile (file, &outcome, 16), nullptr);
    EXPECT_EQ (outcome, Outcome::tooLarge);

    EXPECT_EQ (SafeXml::parseFile (root.folder().getChildFile ("missing.xml"), &outcome), nullptr);
    EXPECT_EQ (outcome, Outcome::unreadable);

    EXPECT_EQ (SafeXml::parseFile (root.folder(), &outcome), nullptr);
    EXPECT_EQ (outcome, Outcome::unreadable);
}

// Texts that hung or over-read the framework's parser behind the old screen.
TEST (SafeXml, TextsThatBrokeTheFrameworksParser)
{
    Outcome outcome;

    // A processing instruction followed by text inside an element looped forever.
    auto element = SafeXml::parse ("<VELK_SETTINGS><?x?>b</VELK_SETTINGS>", &outcome);
    ASSERT_NE (element, nullptr);
    EXPECT_EQ (outcome, Outcome::parsed);
    EXPECT_EQ (element->getAllSubText(), "b");

    // An entity name that swallows the close tag, then a reference cut off at the end.
    EXPECT_EQ (SafeXml::parse ("<a>&b</a>;&#x", &outcome), nullptr);
    EXPECT_EQ (outcome, Outcome::malformed);

    // Bytes that are no UTF-8 after a whole document, and a byte-order mark with nothing after it.
    const char invalid[] = "<a/>xx\xFF";
    EXPECT_EQ (SafeXml::parseBytes (invalid, sizeof (invalid) - 1, &outcome), nullptr);
    EXPECT_EQ (outcome, Outcome::notText);
    EXPECT_EQ (SafeXml::parseBytes ("\xEF\xBB\xBF", 3, &outcome), nullptr);
    EXPECT_EQ (outcome, Outcome::empty);
}

TEST (SafeXml, CharacterReferencesMustNameACharacter)
{
    struct Case { const char* text; bool parses; const char* value; };
    const Case cases[] = {
        { "<r a=\"&#65;&#x42;\"/>", true, "AB" },
        { "<r a=\"&#X43;\"/>", false, "" },
        { "<r a=\"&#x1F3B9;\"/>", true, "\xF0\x9F\x8E\xB9" },
        { "<r a=\"&lt;&gt;&amp;&quot;&apos;\"/>", true, "<>&\"'" },
        { "<r a=\"&#10;&#13;&#9;\"/>", true, "\n\r\t" },
        { "<r a=\"&#0;\"/>", false, "" },
        { "<r a=\"&#x1;\"/>", false, "" },
        { "<r a=\"&#xD800;\"/>", false, "" },
        { "<r a=\"&#xFFFE;\"/>", false, "" },
        { "<r a=\"&#x110000;\"/>", false, "" },
        { "<r a=\"&#99999999999999999999;\"/>", false, "" },
        { "<r a=\"&#;\"/>", false, "" },
        { "<r a=\"&#65\"/>", false, "" },
        { "<r>&#xD800;</r>", false, "" },
        { "<r><!-- &#0; --><![CDATA[&#0;]]></r>", true, "" },
    };

    for (const auto& c : cases)
    {
        auto element = SafeXml::parse (c.text);
        ASSERT_EQ (element != nullptr, c.parses) << c.text;

        if (element != nullptr && *c.value != 0)
            EXPECT_EQ (element->getStringAttribute ("a"), juce::String::fromUTF8 (c.value)) << c.text;
    }
}

// What the framework's parser made of a document, the converted tree holds as well: children
// in order, text and CDATA as text elements, the first of two equal attribute names, values as
// written.
TEST (SafeXml, ConvertedTreeMatchesTheDocument)
{
    auto element = SafeXml::parse ("<?xml version=\"1.0\"?>\r\n<!-- before -->\r\n"
                                   "<r a=\"1\" b=\" two\r\n lines \" a=\"2\">\r\n"
                                   "  <c1/>text &amp; more<c2 x='y'><c3/></c2><![CDATA[ <raw> ]]><?pi data?>\r\n"
                                   "</r>\r\n<!-- after -->");
    ASSERT_NE (element, nullptr);
    EXPECT_EQ (element->getNumAttributes(), 2);
    EXPECT_EQ (element->getStringAttribute ("a"), "1");
    EXPECT_EQ (element->getStringAttribute ("b"), " two\r\n lines ");

    juce::StringArray children;
    for (auto* child : element->getChildIterator())
        children.add (child->isTextElement() ? "text:" + child->getText() : child->getTagName());

    EXPECT_EQ (children, (juce::StringArray { "c1", "text:text & more", "c2", "text: <raw> " }));
    EXPECT_EQ (element->getChildByName ("c2")->getChildByName ("c3")->getNumChildElements(), 0);

    // Many siblings keep their order.
    auto wide = SafeXml::parse ("<r>" + juce::String::repeatedString ("<e/>", 3) + "<last/></r>");
    ASSERT_NE (wide, nullptr);
    EXPECT_EQ (wide->getChildElement (3)->getTagName(), "last");
}

TEST (SafeXml, RefusesElementsOverTheAttributeLimits)
{
    const auto element = [] (int attributes, const juce::String& prefix)
    {
        juce::String text ("<e");
        for (int i = 0; i < attributes; ++i)
            text << " " << prefix << i << "=\"1\"";
        return text + "/>";
    };

    Outcome outcome;
    EXPECT_NE (SafeXml::parse (element (SafeXml::maxAttributesPerElement, "a"), &outcome), nullptr);
    EXPECT_EQ (SafeXml::parse (element (SafeXml::maxAttributesPerElement + 1, "a"), &outcome), nullptr);
    EXPECT_EQ (outcome, Outcome::tooManyAttributes);

    // Distinct names over the whole document.
    juce::String many ("<r>");
    for (int i = 0; i < SafeXml::maxAttributeNames / 1000 + 1; ++i)
        many << element (1000, "n" + juce::String (i) + "_");
    EXPECT_EQ (SafeXml::parse (many + "</r>", &outcome), nullptr);
    EXPECT_EQ (outcome, Outcome::tooManyAttributes);

    // The same names on many elements (a bank of programs) are fine, up to a limit in all.
    const auto bank = [&element] (int programs) { return "<r>" + juce::String::repeatedString (element (256, "p"), programs) + "</r>"; };
    EXPECT_NE (SafeXml::parse (bank (SafeXml::maxAttributes / 256), &outcome), nullptr);
    EXPECT_EQ (SafeXml::parse (bank (SafeXml::maxAttributes / 256 + 1), &outcome), nullptr);
    EXPECT_EQ (outcome, Outcome::tooManyAttributes);
}
