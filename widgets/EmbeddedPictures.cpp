/*
 * Turns a picture's enum value into the name of an embedded file, looks up its bytes and decodes
 * them. Drawings go from SVG text through the XML parser to a Drawable; the padlock and the
 * top-bar pictures are decoded straight into an Image. A step that fails yields an empty string, a
 * null pointer or an invalid image, which the next step passes on, so callers test the result
 * instead of catching errors.
 */
#include "widgets/EmbeddedPictures.h"

#include "widgets/EmbeddedResources.h"

namespace kestrix::EmbeddedPictures
{
namespace
{
// Each name must match the embedded file's name exactly, as the lookup compares whole strings.
// There is no default case, so a compiler that checks enum switches can report a new picture
// without a name.
const char* svgFileName (VectorPicture picture) noexcept
{
    switch (picture)
    {
        case VectorPicture::closedPadlock: return "closed-padlock.svg";
        case VectorPicture::openPadlock:   return "open-padlock.svg";
        case VectorPicture::cornerResizer: return "corner-resizer.svg";
        case VectorPicture::productLogo:   return "logo.svg";
        case VectorPicture::wordMark:      return "word-mark.svg";
        case VectorPicture::chatIcon:      return "icon-chat.svg";
        case VectorPicture::cameraIcon:    return "icon-camera.svg";
        case VectorPicture::skyIcon:       return "icon-sky.svg";
        case VectorPicture::communityIcon: return "icon-community.svg";
        case VectorPicture::videoIcon:     return "icon-video.svg";
        case VectorPicture::settingsIcon:  return "icon-settings.svg";
        case VectorPicture::downloadIcon:  return "icon-download.svg";
        case VectorPicture::faceIcon:      return "icon-face.svg";
        case VectorPicture::newsIcon:      return "icon-news.svg";
    }
    return "";
}

// Gives only the middle part of the file name; getTopBarImage adds the prefix and the state.
const char* topBarName (TopBarButton button) noexcept
{
    switch (button)
    {
        case TopBarButton::previousPreset: return "previous";
        case TopBarButton::nextPreset:     return "next";
        case TopBarButton::savePreset:     return "save";
        case TopBarButton::deletePreset:   return "delete";
        case TopBarButton::randomizer:     return "randomize";
        case TopBarButton::notifications:  return "notifications";
        case TopBarButton::options:        return "options";
        case TopBarButton::bypass:         return "bypass";
    }
    return "";
}

juce::Image decodePng (const char* fileName)
{
    const auto file = velk::resources::embeddedFile (fileName);
    if (file.data == nullptr)
        return {};
    // The loader recognises the format from the bytes, not the name, and returns an invalid image
    // when it cannot decode them.
    return juce::ImageFileFormat::loadFrom (file.data, (size_t) file.size);
}
} // namespace

juce::String getSvgText (VectorPicture picture)
{
    const auto file = velk::resources::embeddedFile (svgFileName (picture));
    if (file.data == nullptr)
        return {};
    // The length is passed along, so the embedded text needs no terminating zero.
    return juce::String::fromUTF8 (static_cast<const char*> (file.data), file.size);
}

std::unique_ptr<juce::Drawable> createDrawable (VectorPicture picture)
{
    const auto text = getSvgText (picture);
    if (text.isEmpty())
        return {};
    const auto svg = juce::parseXML (text);
    if (svg == nullptr)
        return {};
    return juce::Drawable::createFromSVG (*svg);
}

std::unique_ptr<juce::Drawable> createDrawable (VectorPicture picture, juce::Colour replacingBlack)
{
    auto drawable = createDrawable (picture);
    // A null drawable is handed back as it is. Only exact opaque black is replaced, so other
    // shades in a drawing keep their colour.
    if (drawable != nullptr)
        drawable->replaceColour (juce::Colours::black, replacingBlack);
    return drawable;
}

juce::Image getPadlockImage()
{
    return decodePng ("padlock.png");
}

juce::Image getTopBarImage (TopBarButton button, bool down)
{
    // For previousPreset with down true this gives "topbar-previous-down.png". The string is kept
    // in a local because decodePng receives a pointer into it.
    const auto name = juce::String ("topbar-") + topBarName (button) + (down ? "-down.png" : "-normal.png");
    return decodePng (name.toRawUTF8());
}

// Answers from a fixed table without decoding anything, so the table has to be changed together
// with the pictures.
juce::Rectangle<int> getTopBarImageSize (TopBarButton button) noexcept
{
    switch (button)
    {
        case TopBarButton::previousPreset:
        case TopBarButton::nextPreset:     return { 42, 24 };
        case TopBarButton::savePreset:
        case TopBarButton::deletePreset:
        case TopBarButton::randomizer:     return { 62, 50 };
        case TopBarButton::notifications:
        case TopBarButton::options:
        case TopBarButton::bypass:         return { 40, 40 };
    }
    return {};
}

} // namespace kestrix::EmbeddedPictures
