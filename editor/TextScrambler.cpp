#include "editor/TextScrambler.h"

#include "processor/OutsideText.h"

namespace
{
// The alphabet, itself kept in memory-block base-64 form.
constexpr const char* storedAlphabet =
    "65.tojVDEVU37FLFsTa0A2LmkkdREiMkYkPHw1UjISKSUyZwkST2QWQ2LlZlY2PIgUSzL2QN4hbLg1ShQ0JPkWZ3ED";
} // namespace

int positiveModulo (int a, int b)
{
    if (b == 0)
        return 0;

    const int magnitude = b < 0 ? -b : b;
    const int r = a % magnitude;
    return r < 0 ? r + magnitude : r;
}

bool TextScrambler::decodeMemoryBlock (const juce::String& text, juce::MemoryBlock& result)
{
    const int dot = text.indexOfChar ('.');

    if (dot <= 0 || dot > 9)
        return false;

    const auto count = text.substring (0, dot);

    if (! count.containsOnly ("0123456789"))
        return false;

    // Every data character carries six bits, so the count can't exceed what the data holds.
    const auto dataChars = (juce::int64) (text.length() - dot - 1);
    const auto claimedBytes = count.getLargeIntValue();

    if (claimedBytes > dataChars * 6 / 8 + 1)
        return false;

    return result.fromBase64Encoding (text);
}

TextScrambler::TextScrambler (const juce::String& keyToUse)
    : key (keyToUse)
{
    juce::MemoryBlock block;

    if (decodeMemoryBlock (storedAlphabet, block))
        alphabet = velk::OutsideText::decodeOrEmpty (block.getData(), block.getSize());

    alphabetLength = alphabet.length();
}

juce::String TextScrambler::apply (const juce::String& text) const
{
    juce::String shifted;

    if (alphabetLength == 0 || key.isEmpty())
        return shifted;

    // The framework's string grows by a few bytes at a time: reserved at once, or a long text
    // takes time in the square of its length. Every character shifted is one of the alphabet's.
    shifted.preallocateBytes ((size_t) text.length() * 4 + 1);

    // The key repeats along the text; walked with a pointer, since indexing the framework's
    // string steps from its start each time.
    auto keyCharacter = key.getCharPointer();

    for (auto c : text)
    {
        if (keyCharacter.isEmpty())
            keyCharacter = key.getCharPointer();

        const int t = alphabet.indexOfChar (c);
        const int k = alphabet.indexOfChar (keyCharacter.getAndAdvance());
        shifted += alphabet[positiveModulo (t - k, alphabetLength)];
    }

    juce::MemoryBlock block;

    // The decoded bytes are whatever the text and the key make of them: text only when they are.
    if (decodeMemoryBlock (shifted, block) && block.getSize() > 1)
        if (auto decoded = velk::OutsideText::decode (block.getData(), block.getSize()))
            return *decoded;

    return shifted;
}
