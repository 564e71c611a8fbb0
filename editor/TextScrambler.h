#pragma once

#include <juce_core/juce_core.h>

/** Turns a scrambled text back into its plain form: each character is shifted back over a fixed
    65-character alphabet by the matching key character, and the result, when it is a memory
    block in the framework's base-64 form, is decoded to UTF-8 text.

    Texts we keep out of the binary's plain strings (the feed address, its markers) are stored
    in this form; EncipheredTexts holds them. A scrambler is cheap: make one, apply, drop it.

    Threads: any; it holds no shared state. */
class TextScrambler
{
public:
    /** `key` must hold at least one character; callers pass a fixed key. */
    explicit TextScrambler (const juce::String& key);

    juce::String apply (const juce::String& text) const;

    const juce::String& getAlphabet() const { return alphabet; }

    /** Reads `text` as a memory block in the framework's "count.data" base-64 form, after checking
        that the count is plain decimal digits and no larger than the data can hold, so a hostile
        count cannot ask for an enormous block. False when it is not such a text. */
    static bool decodeMemoryBlock (const juce::String& text, juce::MemoryBlock& result);

private:
    const juce::String key;
    juce::String alphabet;
    int alphabetLength = 0;
};

/** The remainder of a divided by |b|, in 0 .. |b| - 1; 0 when b is 0. */
int positiveModulo (int a, int b);
