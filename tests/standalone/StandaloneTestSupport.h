#pragma once

#include "standalone/KestrixStandalonePluginHolder.h"
#include "tests/standalone/MockAudioDevice.h"
#include "tests/support/MessagePump.h"

#include <memory>

// What the standalone tests share: the framework's GUI side for the whole test program, a
// holder on mock devices, and the message loop run for a moment.
namespace velk::test
{
/** True when an X display is there (windows and dialogs need one). */
bool haveDisplay();

/** A device type of the given devices, to hand to a holder or window. */
std::unique_ptr<juce::AudioIODeviceType> mockType (std::vector<MockDeviceSpec> devices,
                                                   const juce::String& typeName = "Mock Audio");

/** A holder of the product's processor on one mock type, with `settings` (not owned). */
std::unique_ptr<kestrix::KestrixStandalonePluginHolder> makeHolder (juce::PropertySet& settings,
                                                                    std::vector<MockDeviceSpec> devices = { stereoCard() });

/** The processor state of `holder` as the base-64 text of "filterState". */
juce::String encodedState (juce::AudioProcessor& processor);
} // namespace velk::test
