/*
 * Builds mouse events without a real pointer and paints components without putting them on screen,
 * for pixel checks and for pictures saved to disk.
 */
#include "tests/editor/EditorWindowsTestSupport.h"

namespace velk::test
{
juce::MouseEvent pressAt (juce::Component& component, juce::Point<int> position, juce::Point<int> downPosition,
                          juce::ModifierKeys mods)
{
    const auto now = juce::Time::getCurrentTime();
    // The event is a single click, and counts as dragged when the two positions differ: {140, 70}
    // pressed at {100, 70} is a drag, equal positions are a plain press.
    return juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), position.toFloat(), mods,
                             juce::MouseInputSource::defaultPressure, juce::MouseInputSource::defaultOrientation,
                             juce::MouseInputSource::defaultRotation, juce::MouseInputSource::defaultTiltX,
                             juce::MouseInputSource::defaultTiltY, &component, &component, now,
                             downPosition.toFloat(), now, 1, position != downPosition);
}

juce::Image renderShot (juce::Component& component, const juce::String& name, float scale)
{
    auto image = component.createComponentSnapshot (component.getLocalBounds(), true, scale);
    const auto folder = juce::SystemStats::getEnvironmentVariable ("VELK_SHOTS_DIR", {});

    // For review both scales are written, whatever scale the test asked for.
    if (folder.isNotEmpty())
    {
        for (int percent : { 100, 200 })
        {
            const auto file = juce::File (folder).getChildFile (name + "-" + juce::String (percent) + ".png");
            file.getParentDirectory().createDirectory();
            // FileOutputStream appends to an existing file, so an older picture has to go first or
            // the new data would land behind it.
            file.deleteFile();
            juce::FileOutputStream out (file);
            juce::PNGImageFormat().writeImageToStream (
                component.createComponentSnapshot (component.getLocalBounds(), true, (float) percent / 100.0f), out);
        }
    }

    return image;
}
} // namespace velk::test
