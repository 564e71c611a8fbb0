#include "tests/support/TemporaryDataRoot.h"

#include <cstdlib>

namespace velk::test
{
TemporaryDataRoot::TemporaryDataRoot()
{
    if (const char* previous = std::getenv ("VELK_DATA_ROOT"))
    {
        previousValue = previous;
        hadPreviousValue = true;
    }

    root = juce::File::getSpecialLocation (juce::File::tempDirectory)
               .getNonexistentChildFile ("velk-test-root", {}, false);
    root.createDirectory();
    ::setenv ("VELK_DATA_ROOT", root.getFullPathName().toRawUTF8(), 1);

    // Every processor starts the notification service; in tests it must never reach out to the
    // maker's server. Tests of the service write their own maker settings over this file.
    const auto makerSettings = root.getChildFile ("Corvessa/Settings/Corvessa.cvs");
    makerSettings.getParentDirectory().createDirectory();
    makerSettings.replaceWithText ("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n\r\n"
                                   "<CORVESSA_GLOBAL_SETTINGS CV-NewsFeed=\"http://127.0.0.1:9/\" CV-pn1=\"0\"/>\r\n");
}

TemporaryDataRoot::~TemporaryDataRoot()
{
    if (hadPreviousValue)
        ::setenv ("VELK_DATA_ROOT", previousValue.toRawUTF8(), 1);
    else
        ::unsetenv ("VELK_DATA_ROOT");

    root.deleteRecursively();
}
} // namespace velk::test
