/*
 * Checks where stored data goes and what asking for a path does to the disk. The first test
 * changes the environment variables themselves and looks only at the root that comes out. The
 * other three take the root that a TemporaryDataRoot provides and look at the tree below it.
 * Asking for a folder creates it, while asking for the root or for a settings or cache file leaves
 * that path uncreated. Links are followed, so the path handed back is the target's.
 */
#include "processor/MakerFolders.h"

#include "tests/support/TemporaryDataRoot.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>

using velk::MakerFolders;

namespace
{
// Sets or clears environment variables for one test and puts the old values back after.
class EnvironmentOverride
{
public:
    void set (const char* name, const char* value)
    {
        // The old value has to be read before the change below overwrites it.
        remember (name);

        if (value == nullptr)
            ::unsetenv (name);
        else
            ::setenv (name, value, 1);
    }

    // Restores in reverse order, so that when one name was set twice the value saved first, the
    // original one, is written last and stays.
    ~EnvironmentOverride()
    {
        for (auto it = saved.rbegin(); it != saved.rend(); ++it)
        {
            if (it->second.has_value())
                ::setenv (it->first.c_str(), it->second->c_str(), 1);
            else
                ::unsetenv (it->first.c_str());
        }
    }

private:
    void remember (const char* name)
    {
        // getenv returns a pointer into the environment, which a later setenv or unsetenv may
        // invalidate, so the text is copied into a std::string at once.
        const char* old = std::getenv (name);
        // A variable that was not set is kept as nullopt, apart from one set to empty text, so the
        // destructor knows whether to clear it or write it back.
        saved.emplace_back (name, old != nullptr ? std::optional<std::string> (old) : std::nullopt);
    }

    // Name and earlier value, one entry per call of set, oldest first.
    std::vector<std::pair<std::string, std::optional<std::string>>> saved;
};
} // namespace

TEST (MakerFolders, DataRootFollowsTheOverrideThenTheUserDataFolder)
{
    velk::test::TemporaryDataRoot root;
    const auto tmp = root.folder().getFullPathName();

    struct Case
    {
        const char* label;
        // For these three, no value means the variable is cleared, while an empty string means it
        // is set to nothing. The cases use both.
        std::optional<std::string> override, xdg, home;
        juce::String expected;  // empty: just never empty, absolute and not "/"
    };

    const std::string t = tmp.toStdString();
    const Case cases[] = {
        { "override wins", t + "/custom", t + "/xdg", t + "/home", tmp + "/custom" },
        { "relative override is taken from the working directory", std::string ("rel/dir"), {}, t + "/home",
          juce::File::getCurrentWorkingDirectory().getChildFile ("rel/dir").getFullPathName() },
        { "empty override is ignored", std::string (""), t + "/xdg", t + "/home", tmp + "/xdg" },
        { "XDG data home", {}, t + "/xdg", t + "/home", tmp + "/xdg" },
        { "relative XDG data home is ignored", {}, std::string ("xdg"), t + "/home", tmp + "/home/.local/share" },
        { "home fallback", {}, {}, t + "/home", tmp + "/home/.local/share" },
        { "nothing set", {}, {}, {}, {} },
        { "HOME empty", {}, std::string (""), std::string (""), {} },
    };

    for (const auto& c : cases)
    {
        // Made anew in each round, so its destructor puts the variables back before the next case
        // starts.
        EnvironmentOverride environment;
        environment.set (MakerFolders::rootVariable, c.override ? c.override->c_str() : nullptr);
        environment.set ("XDG_DATA_HOME", c.xdg ? c.xdg->c_str() : nullptr);
        environment.set ("HOME", c.home ? c.home->c_str() : nullptr);

        const auto result = MakerFolders::dataRoot();
        EXPECT_TRUE (juce::File::isAbsolutePath (result.getFullPathName())) << c.label;
        EXPECT_NE (result.getFullPathName(), "/") << c.label;
        EXPECT_FALSE (result.getFullPathName().isEmpty()) << c.label;

        // With no usable variable the result depends on the machine, so those cases end with the
        // general checks above.
        if (c.expected.isNotEmpty())
            EXPECT_EQ (result.getFullPathName(), c.expected) << c.label;
    }

    // Asking for the root creates nothing.
    EXPECT_FALSE (root.folder().getChildFile ("custom").exists());
    EXPECT_FALSE (root.folder().getChildFile ("xdg").exists());
}

TEST (MakerFolders, TreeIsCreatedUnderTheRootOnFirstUse)
{
    velk::test::TemporaryDataRoot root;
    const auto base = root.folder().getChildFile ("Corvessa");
    // deleteRecursively also succeeds when there is nothing to delete, so this holds whether or
    // not the folder is already there.
    ASSERT_TRUE (base.deleteRecursively());  // a clean machine

    // These calls are what creates the folders; the loop below only looks for them.
    EXPECT_EQ (MakerFolders::baseFolder(), base);
    EXPECT_EQ (MakerFolders::settingsFolder(), base.getChildFile ("Settings"));
    EXPECT_EQ (MakerFolders::tempFolder(), base.getChildFile ("Temp"));
    EXPECT_EQ (MakerFolders::newsFolder(), base.getChildFile ("Temp/News"));
    EXPECT_EQ (MakerFolders::presetsFolder(), base.getChildFile ("Presets/VELK"));

    for (auto* path : { "Settings", "Temp", "Temp/News", "Presets/VELK" })
        EXPECT_TRUE (base.getChildFile (path).isDirectory()) << path;

    EXPECT_EQ (MakerFolders::makerSettingsFile(), base.getChildFile ("Settings/Corvessa.cvs"));
    EXPECT_EQ (MakerFolders::productSettingsFile(), base.getChildFile ("Settings/VELK.cvs"));
    EXPECT_EQ (MakerFolders::midiLearnFile(), base.getChildFile ("Settings/VELK.cml"));
    EXPECT_EQ (MakerFolders::notificationCacheFile(), base.getChildFile ("Temp/News/VELK.cvn"));

    // Files themselves are not created by asking for their paths.
    EXPECT_FALSE (MakerFolders::productSettingsFile().exists());
    EXPECT_FALSE (MakerFolders::notificationCacheFile().exists());
}

TEST (MakerFolders, LinkedBaseFolderIsFollowed)
{
    velk::test::TemporaryDataRoot root;
    // The name must be free, because the link made below does not overwrite an existing entry.
    ASSERT_TRUE (root.folder().getChildFile ("Corvessa").deleteRecursively());
    const auto target = root.folder().getChildFile ("elsewhere");
    ASSERT_TRUE (target.createDirectory());
    const auto link = root.folder().getChildFile ("Corvessa");
    ASSERT_TRUE (target.createSymbolicLink (link, false));

    // The getter hands back the target's path, not the link's, and the folders below are built on
    // that path.
    EXPECT_EQ (MakerFolders::baseFolder(), target);
    EXPECT_EQ (MakerFolders::settingsFolder(), target.getChildFile ("Settings"));
    EXPECT_TRUE (target.getChildFile ("Settings").isDirectory());

    // Nothing beside the link.
    juce::StringArray names;
    for (const auto& entry : juce::RangedDirectoryIterator (root.folder(), false, "*", juce::File::findFilesAndDirectories))
        names.add (entry.getFile().getFileName());
    // Directory iteration promises no order, so the names are sorted before they are compared as
    // one string.
    names.sort (false);
    EXPECT_EQ (names.joinIntoString (","), "Corvessa,elsewhere");
}

TEST (MakerFolders, EnsureFolderExists)
{
    velk::test::TemporaryDataRoot root;
    const auto deep = root.folder().getChildFile ("a/b/c");
    // All three missing levels are created by one call, and the same path comes back.
    EXPECT_EQ (MakerFolders::ensureFolderExists (deep), deep);
    EXPECT_TRUE (deep.isDirectory());

    // An existing file is left alone.
    const auto file = root.folder().getChildFile ("plain");
    ASSERT_TRUE (file.replaceWithText ("x"));
    EXPECT_EQ (MakerFolders::ensureFolderExists (file), file);
    EXPECT_TRUE (file.existsAsFile());

    // A dangling link leads to its target being created.
    const auto target = root.folder().getChildFile ("later");
    const auto link = root.folder().getChildFile ("link");
    // The target does not exist yet at this point, which is what makes the link dangle.
    ASSERT_TRUE (target.createSymbolicLink (link, false));
    EXPECT_EQ (MakerFolders::ensureFolderExists (link), target);
    EXPECT_TRUE (target.isDirectory());
}
