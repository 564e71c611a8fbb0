#pragma once

#include <juce_core/juce_core.h>

// Points the maker-folder root (VELK_DATA_ROOT) at a fresh temporary folder for the lifetime
// of the object and removes the folder afterwards, so no test touches a real user's files.
// The root starts with maker settings that switch the notification download off.
namespace velk::test
{
class TemporaryDataRoot
{
public:
    TemporaryDataRoot();
    ~TemporaryDataRoot();

    const juce::File& folder() const { return root; }

    TemporaryDataRoot (const TemporaryDataRoot&) = delete;
    TemporaryDataRoot& operator= (const TemporaryDataRoot&) = delete;

private:
    juce::File root;
    juce::String previousValue;
    bool hadPreviousValue = false;
};
} // namespace velk::test
