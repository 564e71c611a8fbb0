/*
 * Turns a WindowText id into the text that the editor windows show. The lookup has two steps: a
 * switch picks the scrambled literal for the id, then a TextScrambler built with the key from
 * EncipheredTexts turns it into plain text. Literals and key belong together, so changing the key
 * or the scrambler's method means regenerating every literal here. No result is cached in this
 * code, so each request does the work again.
 */
#include "editor/WindowTexts.h"

#include "editor/EncipheredTexts.h"
#include "editor/TextScrambler.h"

namespace
{
// Returns the still scrambled form, which get must decode before display. The pointer refers to a
// string literal, so it stays valid for the whole run and the caller must not free it.
const char* scrambledText (WindowText which)
{
    // Cases pair by enumerator name, so reordering WindowText cannot mismatch the texts. With no
    // default label, a compiler that warns about unhandled enumerators can point out a new entry
    // that has no literal yet.
    switch (which)
    {
        // Whatever stands in these literals goes through the scrambler, so new wording must be
        // scrambled with the same key before it is put here.
        case WindowText::audioMidiSettings: return "xWWKBzNUIS23ZJFOzS2SFyT7RzhoJVIQW";
        case WindowText::midiChannel: return "LWWTGQUvEFpk0Bv4Bj7";
        case WindowText::dcoLfoExtended: return "xWW3nsncz.rB9YFlrTNQFq909rkWJNNSE";
        case WindowText::importPresets: return "LtWOWjdK1yTFVS5vnTNgeV2ase";
        case WindowText::presetClipboard: return "LRW8xTN+C6TFHJvRzvYKuwK09";
        case WindowText::copyPreset: return "LzWhHjdXE9mScz5vrz";
        case WindowText::pastePreset: return "LWW8ONdgC6fdgHhoBjK";
        case WindowText::notifications: return "LuWiHjKUhq6-0o3RHb7+E";
        case WindowText::leftHandedMouse: return "LtWnBbNgM9wMRohvrj+IIqT2co";
        case WindowText::acceleratedDrawing: return "xaWKnNYSKq9S0o3vrj+J1tAPZBvVzhwLEt9aKJaRU";
        case WindowText::skin: return "RGaPc9oi";
        case WindowText::brightness: return "L8W9xTtFL6Tacz5oz";
        case WindowText::contrast: return "jGRzvw.vnb3Z6";
        case WindowText::reset: return "JGbYtHZqH";
        case WindowText::windowSize: return "LzWtGb77ISTFHDjfBj";
        case WindowText::sizeSmall: return "LzWjWLYNK6fkd2ev+h";
        case WindowText::sizeNormal: return "LuWiHbdMu6VFuY2LUigUW";
        case WindowText::sizeLarge: return "LWWnObdFC6fkEP21mGw";
        case WindowText::webItem: return "LaWqGNdUFyf-jB5SBNd+uw2-j6v";
        case WindowText::webAddress: return "xkWmrzKjeVaCFy37TvIPIwKNcz5oObIPIqVCYHhAZj";
        case WindowText::aboutItem: return "LuWKxN78FyfLcJaeJVIQW";
        case WindowText::lfoTriggerMomentary: return "xzWn9snc9vK7Kzhvxz+IIqVARo3WxTi";
        case WindowText::velocityToVcfEnvelope: return "xXWqBj7Keq6sZ4x2Hj+6e.rF27vSBj7KEt9";
        case WindowText::softClip: return "LRWjHbNgEFp6Zo5rblKgEtTs9";
        case WindowText::placeholderId: return "hGTPvwMXyd";
        case WindowText::downloadMarker: return "hGMKD4Gqnd";
        case WindowText::nothingNewTitle: return "LzWiHjKx8wVv9rvvTz";
        case WindowText::nothingNewText: return "JzWdHLKcfwKA9Y3LzhKKE99MUHh4UVnS37KFEB6BBzKc6Yre1Jx7Gj7NEFKkjz3rPLNyCw2";
        case WindowText::switchedOffTitle: return "xzWiHjKUhq6-0o3RHb7+E-AScoxB9bN";
        case WindowText::switchedOffText: return "RzWjTTtge66FS4jvWj+KV6fMK66RJj+UV6fsG6hrbQdg8SVaz4xPBb78V9";
        case WindowText::versionLead: return "jGyYvH5STgh5T";
        case WindowText::versionMiddle: return "aGYr03.g-blZ6V";
        case WindowText::versionTag: return "JG2vvwvpH";
        case WindowText::heading1: return "FGesd4Zi-bJ5";
        case WindowText::text1: return "jGRzvHLDTD3UC";
        case WindowText::heading2: return "JGazcooq4";
        case WindowText::text2: return "JuWKJLYNIS9cc6sorTiNC6fKjov+nTiQFy6FdHj2qbTPLSVScW5reb77EJ9CcF5rmbNBCSAsz4";
        case WindowText::heading3: return "aG4OCp1DTNSuxn";
        case WindowText::text3: return "RGcYWd0i";
        case WindowText::heading4: return "jGkvDHZ3ybgtC";
        case WindowText::text4: return "aGSKC4oitaqgLh";
        case WindowText::bubble1: return "L-WjrTtNK6f-86j0ZLtQ3SF";
        case WindowText::bubble2: return "s-WaqLNyC6f7z4x4HjKx8wVv9YvBxTNc97VFY6j4rj+xCwKARe";
        case WindowText::bubble3: return "xuW-BLYNKqI6VrvBrztUVS9FEo3rej7NV9";
        case WindowText::bubble4: return "suWdHLKcYqANcox2qLNcWtAsZ6h4nLNcpw9FEoxoOLtQFV2";
        case WindowText::bubble5: return "saWKLj7cxt6vGo3fUhKxuwVn9YJBBz+BIwKFV4vWGTtQ36fLcJaeOh";
        case WindowText::importTitle: return "RuWOWjdK1yTFEoxLxTN+C6TFY6jABj+K1yfM9rhBLjNS1yfCNoxLxTN+C6T29";
        case WindowText::importPatterns: return "xtWHkhdmCVVCG4v5RVI+Iw9scF6vzvdSet9s1Pc";
        case WindowText::importedFolderTitle: return "LRW8xTN+C6T29YjPzP7yFt909";
        case WindowText::importedFileTitle: return "L-W8xTN+C6TFm6vLHbdgC69";
        case WindowText::folderFailedTitle: return "LRWiHjKx8wVv9YjPzP7yFt909";
        case WindowText::fileFailedTitle: return "LuWOWjdK1yTFY66RLLN7E";
    }

    // Reached only by a value outside the enumerators, which run from 0 to 51, for example
    // static_cast<WindowText> (52). The caller then still gets a valid pointer instead of null.
    return "";
}
} // namespace

namespace WindowTexts
{
juce::String get (WindowText which)
{
    // The scrambler is a temporary made for this one call, so no scrambler state carries over from
    // one text to the next, and texts can be requested in any order.
    return TextScrambler (EncipheredTexts::key()).apply (scrambledText (which));
}
} // namespace WindowTexts
