/*
 * Checks the text scrambler from its arithmetic upwards: the modulo, the alphabet, the way back
 * from a scrambled text, and the table of stored texts built on it. The scrambler's apply shifts
 * characters back by a repeating key and then decodes the result as JUCE's base-64 form, a byte
 * count, a dot and the data. Where that decoding is refused, the shifted text itself is returned.
 * A local helper does the forward direction, so round trips need no stored samples.
 */
#include "editor/EncipheredTexts.h"
#include "editor/TextScrambler.h"

#include <gtest/gtest.h>

namespace
{
// The inverse of TextScrambler::apply, for tests only: base-64 form, then a forward shift.
juce::String scramble (const TextScrambler& scrambler, const juce::String& key, const juce::String& plain)
{
    const auto& alphabet = scrambler.getAlphabet();
    // The size is in UTF-8 bytes, not characters, so accented letters count in full.
    juce::MemoryBlock block (plain.toRawUTF8(), plain.getNumBytesAsUTF8());
    juce::String out;
    int i = 0;

    for (auto c : block.toBase64Encoding())
    {
        const int t = alphabet.indexOfChar (c);
        // The key repeats over the text: with six characters, position 6 uses the first again. An
        // empty key would make this a division by zero.
        const int k = alphabet.indexOfChar (key[i++ % key.length()]);
        // Wraps past the end of the alphabet: with 65 characters, 60 plus 10 is 70, which gives
        // position 5.
        out += alphabet[positiveModulo (t + k, alphabet.length())];
    }

    return out;
}
} // namespace

TEST (TextScrambler, PositiveModulo)
{
    struct Case { int a, b, expected; };
    // The result is never negative: -131 plus three times 65 is 64. A divisor of 0 gives 0, and
    // the sign of the divisor has no effect.
    for (auto c : { Case { -1, 65, 64 }, Case { 130, 65, 0 }, Case { 7, 0, 0 }, Case { -1, -65, 64 },
                    Case { 66, 65, 1 }, Case { -131, 65, 64 }, Case { 0, 1, 0 } })
        EXPECT_EQ (positiveModulo (c.a, c.b), c.expected) << c.a << " mod " << c.b;
}

TEST (TextScrambler, AlphabetHoldsEveryCharacterOfTheBase64Form)
{
    TextScrambler scrambler ("Qx7mRk");
    const auto& alphabet = scrambler.getAlphabet();
    ASSERT_EQ (alphabet.length(), 65);

    for (auto c : juce::String (".ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+"))
        EXPECT_GE (alphabet.indexOfChar (c), 0) << (char) c;

    // indexOfChar gives the first match, so a repeated character would report an earlier position.
    // Shifting back relies on one position per character.
    for (int i = 0; i < alphabet.length(); ++i)
        EXPECT_EQ (alphabet.indexOfChar (alphabet[i]), i) << "duplicate " << (char) alphabet[i];
}

TEST (TextScrambler, RoundTripsTextsThroughTheInverse)
{
    for (auto key : { "Qx7mRk", "a", "zzzzzzzzzzzz" })
    {
        TextScrambler scrambler (key);

        // "ab" is as short as a text here can be, since a single byte is not decoded.
        for (auto plain : { "https://example.invalid/feed/", "ab", "Grüße, ünïcödé ✓", "a longer text with spaces." })
        {
            const auto text = juce::String::fromUTF8 (plain);
            EXPECT_EQ (scrambler.apply (scramble (scrambler, key, text)), text) << key;
        }
    }
}

TEST (TextScrambler, FallsBackToTheShiftedTextWhenItIsNoMemoryBlock)
{
    TextScrambler probe ("x");
    const juce::String firstChar = juce::String::charToString (probe.getAlphabet()[0]);
    // The probe was needed just to learn this character; it shifts nothing as long as both keys
    // see the same alphabet.
    TextScrambler identity (firstChar + firstChar);

    // A key of the alphabet's first character shifts nothing.
    EXPECT_EQ (identity.apply ("HelloWorld"), "HelloWorld");

    // "1.X..." decodes to a single byte, which is returned undecoded.
    juce::MemoryBlock one ("Z", 1);
    EXPECT_EQ (identity.apply (one.toBase64Encoding()), one.toBase64Encoding());

    // A count larger than the data can hold, or a signed count, is not decoded at all (the
    // framework would try to allocate it).
    juce::MemoryBlock block;
    EXPECT_FALSE (TextScrambler::decodeMemoryBlock ("-1.AAAA", block));
    // Four characters of six bits hold 24 bits, so at most three bytes.
    EXPECT_FALSE (TextScrambler::decodeMemoryBlock ("999999.AAAA", block));
    EXPECT_FALSE (TextScrambler::decodeMemoryBlock ("no dot here", block));
    // Three bytes fill four characters exactly, so the size limit must still let a full block
    // through.
    EXPECT_TRUE (TextScrambler::decodeMemoryBlock (juce::MemoryBlock ("abc", 3).toBase64Encoding(), block));
    EXPECT_EQ (block.toString(), "abc");
}

TEST (EncipheredTexts, EveryEntryDecodesToItsWording)
{
    struct Entry { EncipheredText which; const char* wording; };
    // Blanks at the end, as in the two questions, are part of the wording and are compared too.
    for (auto e : { Entry { EncipheredText::feedBaseAddress, "https://www.corvessa.com/pn/" },
                    Entry { EncipheredText::feedRootTag, "corvessanews" },
                    Entry { EncipheredText::feedVersionAttribute, "version" },
                    Entry { EncipheredText::feedIdAttribute, "id" },
                    Entry { EncipheredText::badgeMarker, "urgent" },
                    Entry { EncipheredText::accountSite, "https://www.corvessa.com" },
                    Entry { EncipheredText::presetLoadMarker, "VELK_SE" },
                    Entry { EncipheredText::presetSaveMarker, "<VELK_SETTINGS" },
                    Entry { EncipheredText::presetSaveFailure, "The preset was not saved" },
                    Entry { EncipheredText::presetsFolderText, "/Presets/" },
                    Entry { EncipheredText::presetSaveTitle, "Save preset" },
                    Entry { EncipheredText::presetFilePattern, "*.cvp" },
                    Entry { EncipheredText::presetOverwriteQuestion, "Replace the existing preset " },
                    Entry { EncipheredText::presetDeleteTitle, "Delete preset" },
                    Entry { EncipheredText::presetDeleteQuestion, "Do you really want to delete the preset " } })
        EXPECT_EQ (EncipheredTexts::get (e.which), e.wording);

    EXPECT_EQ (EncipheredTexts::get (EncipheredText::badgeMarker).length(), 6);
    // The load marker is contained in the save marker, so a text with the second also holds the
    // first; changing either must keep that.
    EXPECT_EQ (EncipheredTexts::get (EncipheredText::presetLoadMarker).length(), 7);
    EXPECT_EQ (EncipheredTexts::get (EncipheredText::presetSaveMarker).length(), 14);
    EXPECT_EQ (EncipheredTexts::get (EncipheredText::presetSaveFailure).length(), 24);
    EXPECT_EQ (EncipheredTexts::get (EncipheredText::presetsFolderText).length(), 9);
}
