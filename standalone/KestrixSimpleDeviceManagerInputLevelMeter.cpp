/*
 * Polls the manager's input level getter on a timer and hands the cube root of the last accepted
 * reading to the look-and-feel, repainting only after a noticeable change.
 */
#include "standalone/KestrixSimpleDeviceManagerInputLevelMeter.h"

#include <cmath>

namespace kestrix
{

KestrixSimpleDeviceManagerInputLevelMeter::KestrixSimpleDeviceManagerInputLevelMeter (juce::AudioDeviceManager& manager)
    : inputLevelGetter (manager.getInputLevelGetter())
{
    startTimer (50);
}

void KestrixSimpleDeviceManagerInputLevelMeter::timerCallback()
{
    if (! isShowing())
    {
        level = 0.0f;
        return;
    }

    const auto newLevel = (float) inputLevelGetter->getCurrentLevel();

    // With 0.100 stored, a reading of 0.104 is dropped, while 0.106 is stored and painted.
    if (std::abs (level - newLevel) > 0.005f)
    {
        level = newLevel;
        repaint();
    }
}

void KestrixSimpleDeviceManagerInputLevelMeter::paint (juce::Graphics& g)
{
    // The cube root lifts quiet signals into sight.
    getLookAndFeel().drawLevelMeter (g, getWidth(), getHeight(), std::cbrt (level));
}
} // namespace kestrix
