#pragma once

#include <juce_graphics/juce_graphics.h>

namespace skingen
{
/** One skin slot's picture (0 to 40) at its pixel size, frames stacked top to bottom. */
juce::Image drawSkinSlot (int slot);

/** The 64 x 64 closed padlock. */
juce::Image drawPadlock();

/** A top-bar button's picture by its file stem ("previous", "save", ...). */
juce::Image drawTopBarButton (const juce::String& name, bool down);
} // namespace skingen
