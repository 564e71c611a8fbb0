#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

namespace kestrix
{

/** The embedded vector drawings. Each is an SVG of one or more black paths; callers replace the
    black with the colour they draw in. The view box is given beside each. */
enum class VectorPicture
{
    closedPadlock,  // 448 x 512, one path (menu "Unlock" item)
    openPadlock,    // 448 x 512, one path (menu "Lock" item)
    cornerResizer,  // 512 x 512, one path (the window's corner resizer)
    productLogo,    // 1500 x 1500 (top bar, logo menu, about window)
    wordMark,       // 122.119 x 35.623 (top bar, beside the logo)
    chatIcon,       // 640 x 512 (logo menu: the Discord item)
    cameraIcon,     // 448 x 512 (logo menu: the Instagram item)
    skyIcon,        // 512 x 512 (logo menu: the Bluesky item)
    communityIcon,  // 512 x 512 (logo menu: the Facebook item)
    videoIcon,      // 576 x 512 (logo menu: the YouTube item)
    settingsIcon,   // 640 x 512 (settings menu: "Global Settings")
    downloadIcon,   // 512 x 512 (notification rows: a new version to download)
    faceIcon,       // 496 x 512 (notification rows: the placeholder rows)
    newsIcon        // 576 x 512 (notification rows: every other notification)
};

/** The eight top-bar buttons; each has a normal and a down picture, stored at twice the
    logical size: previous/next 42 x 24, save/delete/randomizer 62 x 50, the rest 40 x 40. */
enum class TopBarButton
{
    previousPreset,
    nextPreset,
    savePreset,
    deletePreset,
    randomizer,
    notifications,
    options,
    bypass
};

/** Access to the embedded pictures other than the 41 skin slots (those live in SharedData).
    Any thread; every call decodes or parses afresh, so callers keep what they take. */
namespace EmbeddedPictures
{
    /** The SVG text of a drawing (empty only if the build lost it). */
    juce::String getSvgText (VectorPicture picture);

    /** The drawing parsed into a drawable, or null when it does not parse. */
    std::unique_ptr<juce::Drawable> createDrawable (VectorPicture picture);

    /** The same with every black (0xff000000) replaced by the given colour. */
    std::unique_ptr<juce::Drawable> createDrawable (VectorPicture picture, juce::Colour replacingBlack);

    /** The 64 x 64 picture of a closed padlock that knobs, buttons and boxes show at 13 x 13. */
    juce::Image getPadlockImage();

    /** A top-bar button's normal (down false) or down picture. */
    juce::Image getTopBarImage (TopBarButton button, bool down);

    /** Pixel size of a top-bar button's pictures. */
    juce::Rectangle<int> getTopBarImageSize (TopBarButton button) noexcept;
} // namespace EmbeddedPictures

} // namespace kestrix
