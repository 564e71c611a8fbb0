/*
 * Builds the paths of the maker's folder tree from one root downwards, each getter calling its
 * parent's getter and appending its own part. The root comes from the override variable, then the
 * platform's folder, then the temp folder. Nothing is cached, so a call reads the environment
 * again and makes missing folders on its way. Because each step continues from the folder that
 * ensureFolderExists() returns, a linked folder carries everything below it to the link's target.
 */
#include "processor/MakerFolders.h"

#include "editor/EncipheredTexts.h"

#include <cstdlib>

namespace velk
{
namespace
{
juce::String environmentValue (const char* name)
{
    // An unset variable comes back as null, and a value of nothing but blanks is trimmed to empty,
    // so both count as not set.
    if (const char* value = std::getenv (name))
        return juce::String::fromUTF8 (value).trim();

    return {};
}

// An absolute path from a variable, or an empty file when the variable is unset or empty.
juce::File absoluteFromVariable (const char* name, bool relativeAllowed)
{
    auto value = environmentValue (name);

    if (value.isEmpty())
        return {};

    if (juce::File::isAbsolutePath (value))
        return juce::File (value);

    if (! relativeAllowed)
        return {};

    return juce::File::getCurrentWorkingDirectory().getChildFile (value);
}

// Tries the sources in order of preference; an empty result makes dataRoot() fall back to the temp
// folder.
juce::File platformRoot()
{
   #if JUCE_LINUX || JUCE_BSD
    // The XDG rules ignore a relative XDG_DATA_HOME.
    if (auto dataHome = absoluteFromVariable ("XDG_DATA_HOME", false); dataHome != juce::File())
        return dataHome;

    if (auto home = absoluteFromVariable ("HOME", false); home != juce::File())
        return home.getChildFile (".local/share");

    // A home of "/" is passed over, since the tree would otherwise start in /.local/share.
    if (auto home = juce::File::getSpecialLocation (juce::File::userHomeDirectory);
        home != juce::File() && home.getFullPathName() != "/")
        return home.getChildFile (".local/share");

    return {};
   #else
    return juce::File::getSpecialLocation (juce::File::commonDocumentsDirectory);
   #endif
}

juce::File fromText (const juce::String& path)
{
    // Joined as text, then normalised by juce::File.
    return juce::File (path);
}
} // namespace

juce::File MakerFolders::dataRoot()
{
    if (auto overridden = absoluteFromVariable (rootVariable, true); overridden != juce::File())
        return overridden;

    if (auto root = platformRoot(); root != juce::File())
        return root;

    // Never the file-system root: the tree would then land at /Corvessa.
    return juce::File::getSpecialLocation (juce::File::tempDirectory);
}

juce::File MakerFolders::ensureFolderExists (const juce::File& folder)
{
    auto result = folder;

    // Resolved before the existence check: when a link's target is missing, the target is what
    // gets created.
    if (result.isSymbolicLink())
        result = result.getLinkedTarget();

    if (result == juce::File() || ! result.exists())
        result.createDirectory();

    return result;
}

juce::File MakerFolders::baseFolder()
{
    return ensureFolderExists (fromText (dataRoot().getFullPathName() + "/" + makerName));
}

juce::File MakerFolders::settingsFolder()
{
    return ensureFolderExists (fromText (baseFolder().getFullPathName() + "/Settings"));
}

juce::File MakerFolders::tempFolder()
{
    return ensureFolderExists (fromText (baseFolder().getFullPathName() + "/Temp"));
}

juce::File MakerFolders::newsFolder()
{
    return ensureFolderExists (fromText (tempFolder().getFullPathName() + "/News"));
}

juce::File MakerFolders::presetsFolder()
{
    // Nine characters between the base folder and the product name, kept scrambled like the
    // product's other fixed texts.
    const auto presetsInfix = EncipheredTexts::get (EncipheredText::presetsFolderText);
    // No separator is added on either side of the infix, unlike in the other getters, so the text
    // has to bring its own.
    return ensureFolderExists (fromText (baseFolder().getFullPathName() + presetsInfix + productName));
}

juce::File MakerFolders::makerSettingsFile()
{
    return fromText (settingsFolder().getFullPathName() + "/" + makerName + ".cvs");
}

juce::File MakerFolders::productSettingsFile()
{
    return fromText (settingsFolder().getFullPathName() + "/" + productName + ".cvs");
}

juce::File MakerFolders::midiLearnFile()
{
    return fromText (settingsFolder().getFullPathName() + "/" + productName + ".cml");
}

juce::File MakerFolders::notificationCacheFile()
{
    return fromText (newsFolder().getFullPathName() + "/" + productName + ".cvn");
}
} // namespace velk
