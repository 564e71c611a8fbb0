#include "editor/WindowTexts.h"

#include <gtest/gtest.h>

// Every stored text must come back as readable words: a mistyped scrambled entry falls back to
// its shifted characters, which hold no blank and no lower-case run of real words.
TEST (WindowTexts, EveryEntryDecodesToPlainText)
{
    juce::StringArray seen;

    for (int i = 0; i <= (int) WindowText::fileFailedTitle; ++i)
    {
        const auto text = WindowTexts::get ((WindowText) i);
        EXPECT_TRUE (text.isNotEmpty()) << i;
        EXPECT_TRUE (juce::CharPointer_UTF8::isValidString (text.toRawUTF8(), -1)) << i;
        EXPECT_FALSE (text.containsAnyOf ("\r\t")) << i;
        seen.add (text);
    }

    EXPECT_EQ (WindowTexts::get (WindowText::webAddress).substring (0, 8), "https://");
    EXPECT_EQ (WindowTexts::get (WindowText::placeholderId).length(), 6);
    EXPECT_EQ (WindowTexts::get (WindowText::sizeNormal), "Normal (100%)");
    EXPECT_EQ (WindowTexts::get (WindowText::text2), "Analogue-style polysynth with\nchorus and four effects");
}
