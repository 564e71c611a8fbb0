#pragma once

#include <juce_core/juce_core.h>

/** The texts we keep out of the binary's plain strings, each stored scrambled (TextScrambler)
    and assembled when needed. One table, so every entry can be checked in one place. */
enum class EncipheredText
{
    feedBaseAddress,     // the news feed's folder on the maker's server; product name and ".cvn" follow
    feedRootTag,         // root element of the feed document, compared without regard to case
    feedVersionAttribute,
    feedIdAttribute,
    badgeMarker,         // six characters in an announcement id that deserve the unseen badge
    accountSite,         // the maker's web site; the account page path follows
    presetLoadMarker,    // seven characters every preset of ours holds in its first 4096 bytes
    presetSaveMarker,    // fourteen characters checked in a preset just saved
    presetSaveFailure,   // the message shown when a preset could not be saved
    presetsFolderText,   // nine characters between the maker's base folder and the product name
    presetSaveTitle,     // the save dialog's title
    presetFilePattern,   // the save dialog's file pattern
    presetOverwriteQuestion, // asked before a save replaces a file; the preset name and "?" follow
    presetDeleteTitle,   // the delete box's title
    presetDeleteQuestion // the delete box's question; the preset name and "?" follow
};

namespace EncipheredTexts
{
/** The plain text of one entry. */
juce::String get (EncipheredText which);

/** The key every entry is scrambled with. */
juce::String key();
} // namespace EncipheredTexts
