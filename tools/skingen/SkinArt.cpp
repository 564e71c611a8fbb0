#include "SkinArt.h"

namespace skingen
{
namespace
{
struct Size { int w, h; };
constexpr Size slotSizes[41] = {
    { 2400, 1250 }, { 110, 14190 }, { 94, 12126 }, { 50, 6966 }, { 40, 40 }, { 40, 40 }, { 40, 40 },
    { 40, 40 }, { 67, 112 }, { 67, 112 }, { 1864, 358 }, { 460, 290 }, { 460, 290 }, { 460, 290 },
    { 460, 290 }, { 119, 15222 }, { 120, 16512 }, { 106, 13416 }, { 118, 15222 }, { 90, 11352 },
    { 70, 51 }, { 70, 51 }, { 54, 128 }, { 54, 128 }, { 246, 7998 }, { 100, 166 }, { 100, 166 },
    { 100, 166 }, { 100, 166 }, { 100, 166 }, { 100, 166 }, { 132, 76 }, { 132, 76 }, { 58, 640 },
    { 58, 480 }, { 160, 174 }, { 58, 120 }, { 58, 120 }, { 104, 30960 }, { 212, 30 }, { 140, 172 },
};
} // namespace

juce::Image drawSkinSlot (int slot)
{
    juce::Image image (juce::Image::ARGB, slotSizes[slot].w, slotSizes[slot].h, true);
    juce::Graphics g (image);
    g.fillAll (juce::Colour (0xff303133));
    return image;
}

juce::Image drawPadlock()
{
    return juce::Image (juce::Image::ARGB, 64, 64, true);
}

juce::Image drawTopBarButton (const juce::String& name, bool)
{
    const bool small = name == "previous" || name == "next";
    const bool wide = name == "save" || name == "delete" || name == "randomize";
    return juce::Image (juce::Image::ARGB, small ? 42 : wide ? 62 : 40, small ? 24 : wide ? 50 : 40, true);
}
} // namespace skingen
