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
