#pragma once

#include "processor/VelkProcessor.h"
#include "tests/support/TemporaryDataRoot.h"

#include <gtest/gtest.h>
#include <juce_gui_basics/juce_gui_basics.h>

// Helpers of the tests of the settings menu and the editor's small windows: a processor under
// the test's own data root, mouse events made by hand, a component rendered to a PNG when
// VELK_SHOTS_DIR names a folder.
namespace velk::test
{
class WindowsTest : public ::testing::Test
{
protected:
    TemporaryDataRoot root;
    juce::ScopedJuceInitialiser_GUI framework;
    std::unique_ptr<VelkProcessor> processor = std::make_unique<VelkProcessor>();
};

// A left-button event at `position` (relative to `component`), pressed at `downPosition`.
juce::MouseEvent pressAt (juce::Component& component, juce::Point<int> position, juce::Point<int> downPosition,
                          juce::ModifierKeys mods = juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier));

inline juce::MouseEvent pressAt (juce::Component& component, juce::Point<int> position)
{
    return pressAt (component, position, position);
}

// Paints `component` into an image of its size at `scale`; with VELK_SHOTS_DIR set, the
// component is also written there at 100 % and 200 % as <name>-100.png and <name>-200.png.
juce::Image renderShot (juce::Component& component, const juce::String& name, float scale = 1.0f);
} // namespace velk::test
