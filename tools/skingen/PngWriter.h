#pragma once

#include <juce_graphics/juce_graphics.h>

namespace skingen
{
/** Writes the image as a PNG with the strongest compression: RGB when every pixel is opaque,
    RGBA otherwise, colours not premultiplied, fully transparent pixels stored as transparent
    black. Returns false when the file could not be written. */
bool writePng (const juce::Image& image, const juce::File& file);
} // namespace skingen
