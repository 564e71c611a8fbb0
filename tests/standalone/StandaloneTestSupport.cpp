#include "tests/standalone/StandaloneTestSupport.h"

#include <gtest/gtest.h>

#include <X11/Xlib.h>

namespace velk::test
{
namespace
{
// One framework GUI set-up for the whole program: the device manager and the windows need the
// message manager, and X is opened once.
class GuiEnvironment : public ::testing::Environment
{
public:
    void SetUp() override
    {
        gui = std::make_unique<juce::ScopedJuceInitialiser_GUI>();

        // Without a window manager some hints name atoms that do not exist; the framework
        // ignores such errors in a standalone program, and so do the tests.
        XSetErrorHandler ([] (Display*, XErrorEvent*) { return 0; });
    }
    void TearDown() override { gui = nullptr; }

private:
    std::unique_ptr<juce::ScopedJuceInitialiser_GUI> gui;
};

[[maybe_unused]] auto* const environment = ::testing::AddGlobalTestEnvironment (new GuiEnvironment());
} // namespace

bool haveDisplay()
{
    return ! juce::Desktop::getInstance().getDisplays().displays.isEmpty();
}

std::unique_ptr<juce::AudioIODeviceType> mockType (std::vector<MockDeviceSpec> devices, const juce::String& typeName)
{
    return std::make_unique<MockDeviceType> (typeName, std::move (devices));
}

std::unique_ptr<kestrix::KestrixStandalonePluginHolder> makeHolder (juce::PropertySet& settings,
                                                                    std::vector<MockDeviceSpec> devices)
{
    return std::make_unique<kestrix::KestrixStandalonePluginHolder> (&settings, false, juce::String(), nullptr,
                                                                      juce::Array<kestrix::KestrixStandalonePluginHolder::PluginInOuts>(),
                                                                      false, mockType (std::move (devices)));
}

juce::String encodedState (juce::AudioProcessor& processor)
{
    juce::MemoryBlock data;
    processor.getStateInformation (data);
    return data.toBase64Encoding();
}
} // namespace velk::test
