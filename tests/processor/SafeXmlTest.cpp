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
