#include "editor/PlatformServices.h"

#include <gtest/gtest.h>

namespace
{
// The desktop's browser gets web addresses only: a link from outside (a notification, a menu
// entry) naming a file, a script or another program's scheme opens nothing.
TEST (PlatformServices, BrowserOpensWebAddressesOnly)
{
    juce::ScopedJuceInitialiser_GUI framework;
    auto services = velk::PlatformServices::createSystemServices();

    for (auto address : { "file:///etc/passwd", "javascript:alert(1)", "ftp://example.com/x", "mailto:a@b.c",
                          "/usr/bin/xterm", "" })
        EXPECT_FALSE (services->openInBrowser (juce::URL (address))) << address;

    EXPECT_FALSE (services->showInFileManager (juce::File ("/no/such/folder/anywhere")));
}
} // namespace
