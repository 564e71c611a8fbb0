/*
 * Checks the functions that turn bytes and text from outside the program into strings and numbers.
 * Raw bytes go through isValidUtf8 and decode, where the Ending argument decides whether a
 * sequence cut off at the end spoils the text or is dropped. Text goes through readNumber and
 * readInteger, which return the caller's fallback when the value does not fit. Each test is a
 * table of labelled inputs run through one loop.
 */
#include "processor/OutsideText.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

using namespace velk;
using OutsideText::Ending;

namespace
{
// Builds a string from byte values. It takes ints because values above 0x7F do not fit a signed
// char inside braces, and it keeps zero bytes, since the length belongs to the string.
std::string bytes (std::initializer_list<int> values)
{
    std::string s;
    for (auto v : values)
        s += (char) v;
    return s;
}
} // namespace

TEST (OutsideText, Utf8CheckKnowsEveryIllFormedSequence)
{
    struct Case { const char* label; std::string data; bool valid; };
    // The "zero byte" row gives its length explicitly; without it the string would end at the zero
    // and the row would test only "a".
    const Case cases[] = {
        { "ASCII", "plain text", true },
        { "two, three and four bytes", "\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x8E\xB9", true },
        { "highest code point", bytes ({ 0xF4, 0x8F, 0xBF, 0xBF }), true },
        { "zero byte", std::string ("a\0b", 3), true },
        { "lone continuation byte", bytes ({ 'a', 0x80 }), false },
        { "0xFF", bytes ({ '<', 'a', '/', '>', 'x', 'x', 0xFF }), false },
        { "overlong slash", bytes ({ 0xC0, 0xAF }), false },
        { "overlong three bytes", bytes ({ 0xE0, 0x80, 0xAF }), false },
        { "overlong four bytes", bytes ({ 0xF0, 0x80, 0x80, 0xAF }), false },
        { "surrogate", bytes ({ 0xED, 0xA0, 0x80 }), false },
        { "above U+10FFFF", bytes ({ 0xF4, 0x90, 0x80, 0x80 }), false },
        { "lead byte F5", bytes ({ 0xF5, 0x80, 0x80, 0x80 }), false },
        { "lead byte without its continuation", bytes ({ 0xC3, 'a' }), false },
        { "cut at the end", bytes ({ 'a', 0xE2, 0x82 }), false },
    };

    for (const auto& c : cases)
        EXPECT_EQ (OutsideText::isValidUtf8 (c.data.data(), c.data.size()), c.valid) << c.label;
}

TEST (OutsideText, DecodesMarksEncodingsAndCutEnds)
{
    struct Case { const char* label; std::string data; Ending ending; bool isText; const char* expectedUtf8; };
    // The pairs that differ only in Ending show the rule: a character cut off at the end makes a
    // whole text invalid, but in a window it is dropped and "a" remains. An invalid byte in the
    // middle is refused either way.
    const Case cases[] = {
        { "UTF-8", "Caf\xC3\xA9", Ending::whole, true, "Caf\xC3\xA9" },
        { "byte-order mark alone", bytes ({ 0xEF, 0xBB, 0xBF }), Ending::whole, true, "" },
        { "byte-order mark and text", bytes ({ 0xEF, 0xBB, 0xBF, '<', 'r', '/', '>' }), Ending::whole, true, "<r/>" },
        { "text ends at the first zero", std::string ("ab\0\xFF", 4), Ending::whole, true, "ab" },
        { "invalid before the zero", std::string ("a\xFF\0", 3), Ending::whole, false, "" },
        { "cut sequence in a whole text", bytes ({ 'a', 0xE2, 0x82 }), Ending::whole, false, "" },
        { "cut sequence at a window's end", bytes ({ 'a', 0xE2, 0x82 }), Ending::mayBeCut, true, "a" },
        { "invalid byte inside a window", bytes ({ 'a', 0xFF, 'b' }), Ending::mayBeCut, false, "" },
        { "UTF-16 little endian", bytes ({ 0xFF, 0xFE, 'h', 0, 0xE9, 0, 0x3C, 0xD8, 0xB9, 0xDF }), Ending::whole, true, "h\xC3\xA9\xF0\x9F\x8E\xB9" },
        { "UTF-16 big endian", bytes ({ 0xFE, 0xFF, 0, 'o', 0, 'k' }), Ending::whole, true, "ok" },
        { "UTF-16 mark alone", bytes ({ 0xFF, 0xFE }), Ending::whole, true, "" },
        { "UTF-16 odd byte", bytes ({ 0xFF, 0xFE, 'a', 0, 'b' }), Ending::whole, false, "" },
        { "UTF-16 odd byte at a window's end", bytes ({ 0xFF, 0xFE, 'a', 0, 'b' }), Ending::mayBeCut, true, "a" },
        { "UTF-16 lone low surrogate", bytes ({ 0xFF, 0xFE, 0x00, 0xDC }), Ending::whole, false, "" },
        { "UTF-16 high surrogate without a low one", bytes ({ 0xFF, 0xFE, 0x3C, 0xD8, 'a', 0 }), Ending::whole, false, "" },
        { "UTF-16 high surrogate at the end", bytes ({ 0xFF, 0xFE, 0x3C, 0xD8 }), Ending::whole, false, "" },
        { "UTF-16 stops at a zero unit", bytes ({ 0xFF, 0xFE, 'a', 0, 0, 0, 0x00, 0xDC }), Ending::whole, true, "a" },
    };

    for (const auto& c : cases)
    {
        const auto text = OutsideText::decode (c.data.data(), c.data.size(), c.ending);
        // Ends the test on a mismatch, so the text is read below only when the result is the
        // expected one.
        ASSERT_EQ (text.has_value(), c.isText) << c.label;

        if (text.has_value())
            EXPECT_EQ (*text, juce::String::fromUTF8 (c.expectedUtf8)) << c.label;
    }

    // decodeOrEmpty gives an empty string where decode would give no value.
    EXPECT_EQ (OutsideText::decodeOrEmpty ("a\xFF", 2), juce::String());
    // No bytes at all is valid, empty text: an optional without a value would not compare equal to
    // the empty string.
    EXPECT_EQ (OutsideText::decode (nullptr, 0), juce::String());
}

TEST (OutsideText, NumbersNeverOverflow)
{
    struct Case { const char* text; double expected; };
    // None of the rows expects this number as a parsed result, so it shows that the fallback was
    // used and not the 0 given for text without a number.
    const double fallback = -42.0;
    // Reading stops at the first character that does not belong to the number: "1.5abc" gives 1.5,
    // "1e" gives 1 and "0x10" gives 0. An exponent far out of range gives the fallback in both
    // directions, even where the true value would be almost zero.
    const Case cases[] = {
        { "0.5", 0.5 },           { "  -1.25", -1.25 },      { "+3", 3.0 },
        { "1e3", 1000.0 },        { "2.5E-2", 0.025 },       { "1.5abc", 1.5 },
        { ".5", 0.5 },            { "7.", 7.0 },             { "1e", 1.0 },
        { "", 0.0 },              { "abc", 0.0 },            { "+-1", 0.0 },
        { "0x10", 0.0 },          { "-", 0.0 },
        { "99999999999999999999", 1e20 },
        { "1e99999999999", fallback },          { "-1e99999999999", fallback },
        { "1e-99999999999", fallback },         { "1e309", fallback },
        { "inf", fallback },      { "-Infinity", fallback }, { "NaN", fallback },
        { "1.7976931348623157e308", 1.7976931348623157e308 },
    };

    for (const auto& c : cases)
        EXPECT_EQ (OutsideText::readNumber (c.text, fallback), c.expected) << '"' << c.text << '"';

    // 400 nines are far above the largest double, about 1.8e308, so they give the fallback. The
    // same digits after "0." are merely too many to hold and round to 1.
    const auto longDigits = juce::String::repeatedString ("9", 400);
    EXPECT_EQ (OutsideText::readNumber (longDigits, fallback), fallback);
    EXPECT_EQ (OutsideText::readNumber ("0." + longDigits, fallback), 1.0);
}

TEST (OutsideText, IntegersStayInRange)
{
    struct Case { const char* text; int expected; };
    // Fractions are cut towards zero, so 1.9 gives 1 and -1.9 gives -1. One step outside the int
    // range gives the fallback 99 instead of the nearest limit. The lowest int is written as a
    // subtraction because 2147483648 itself does not fit an int.
    const Case cases[] = {
        { "74", 74 },                 { "-3", -3 },                { "1.9", 1 },
        { "-1.9", -1 },               { "x", 0 },                  { "2147483647", 2147483647 },
        { "-2147483648", -2147483647 - 1 },
        { "2147483648", 99 },         { "-2147483649", 99 },       { "99999999999999999999", 99 },
        { "1e99999999999", 99 },      { "nan", 99 },
    };

    for (const auto& c : cases)
        EXPECT_EQ (OutsideText::readInteger (c.text, 99), c.expected) << '"' << c.text << '"';
}
