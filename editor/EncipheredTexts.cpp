/*
 * Keeps a set of fixed texts in scrambled form and hands them out readable on request. get() picks
 * the stored string for an enumerator and runs it through a TextScrambler built with the shared
 * key. Nothing is cached, so each call does the work again.
 */
#include "editor/EncipheredTexts.h"

#include "editor/TextScrambler.h"

namespace
{
// The stored strings belong to this key: change one and the others must be regenerated with it.
constexpr const char* scramblerKey = "Qx7mRk";

const char* scrambledText (EncipheredText which)
{
    // Without a default label, compilers can warn when a new enumerator has no case here.
    switch (which)
    {
        case EncipheredText::feedBaseAddress:      return "xaWmrzKjeVaCFy37TvIPIwKNcz5oObIPIqVCVFvBU";
        case EncipheredText::feedRootTag:          return "LWW0HbdzCSK20BvvTPd";
        case EncipheredText::feedVersionAttribute: return "FGTYvH5STgh5";
        case EncipheredText::feedIdAttribute:      return "xGXXd";
        case EncipheredText::badgeMarker:          return "hGMOX4ZX4N";
        case EncipheredText::accountSite:          return "xXWmrzKjeVaCFy37TvIPIwKNcz5oObIPIqV";
        case EncipheredText::presetLoadMarker:     return "FGyYeiIaMaO5";
        case EncipheredText::presetSaveMarker:     return "LXWGAtU.B2CicJCaG0n4es";
        case EncipheredText::presetSaveFailure:    return "xXWaqLNcWVKAzHh2zSKpeyfajo3roTYzC69";
        case EncipheredText::presetsFolderText:    return "aGNxGHZIndQ3x0W";
        case EncipheredText::presetSaveTitle:      return "LzWjObKSE9KScz5vrz";
        case EncipheredText::presetFilePattern:    return "JG.lYpLiH";
        case EncipheredText::presetOverwriteQuestion: return "xaW-BjdNuSAA9e3mBj+SLt62UHj4Tj+j1t92co3rU";
        case EncipheredText::presetDeleteTitle:    return "LuW3Bj7SFt9FVF5vnTNgE";
        case EncipheredText::presetDeleteQuestion: return "R8W3Hj+XIqTF+HhWLj7XEFTMRo3rpP7c9q96co3vzhKxC6fKgHhoBjKcW";
    }

    return "";
}
} // namespace

namespace EncipheredTexts
{
juce::String key() { return scramblerKey; }

juce::String get (EncipheredText which)
{
    return TextScrambler (scramblerKey).apply (scrambledText (which));
}
} // namespace EncipheredTexts
