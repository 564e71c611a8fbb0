#include "tests/support/TemporaryDataRoot.h"

#include <cstdlib>
#include <unistd.h>

namespace velk::test
{
TemporaryDataRoot::TemporaryDataRoot()
{
    if (const char* previous = std::getenv ("VELK_DATA_ROOT"))
    {
        previousValue = previous;
        hadPreviousValue = true;
    }

    // Tests run in parallel processes: the process id and a random part keep their roots apart.
    const auto temp = juce::File::getSpecialLocation (juce::File::tempDirectory);

    do
    {
        root = temp.getChildFile ("velk-test-root-" + juce::String ((int) ::getpid()) + "-"
                                  + juce::String::toHexString (juce::Random::getSystemRandom().nextInt64()));
    }
    while (root.exists());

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
