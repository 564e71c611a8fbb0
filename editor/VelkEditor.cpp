/*
 * Scales one fixed-size panel to the editor's size and turns resizing into a stored scale. A size
 * change reaches applyScale() through resized(); it records the scale in the processor, transforms
 * the window and starts the timer that saves the settings. The same timer carries the double-click
 * reset, and its interval tells timerCallback() which job is due.
 */
#include "editor/VelkEditor.h"

#include "editor/VelkPluginWindow.h"
#include "processor/VelkProcessor.h"

VelkEditor::VelkEditor (VelkProcessor& processorToUse)
    : juce::AudioProcessorEditor (processorToUse), processor (processorToUse)
{
    setLookAndFeel (processor.lookAndFeel.get());
    setResizable (true, true);
    setResizeLimits (minimumWidth, minimumHeight, maximumWidth, maximumHeight);

    if (auto* constrainer = getConstrainer())
        constrainer->setFixedAspectRatio (aspectRatio);

    // While no window exists yet, resized() does nothing.
    const auto size = sizeForScale (processor.windowSize);
    setSize (size.getWidth(), size.getHeight());
    setOpaque (true);

    window = std::make_unique<VelkPluginWindow> (processor, *this);
    addAndMakeVisible (*window);

    // Opening the editor is itself followed by a save of the settings.
    applyScale();

    if (auto* corner = getResizeCorner())
        corner->addMouseListener (this, true);

    window->addMouseListener (this, true);
}

VelkEditor::~VelkEditor()
{
    setLookAndFeel (nullptr);
    stopTimer();

    if (auto* corner = getResizeCorner())
        corner->removeMouseListener (this);

    window.reset();
}

juce::Rectangle<int> VelkEditor::sizeForScale (double scale)
{
    return { (int) (scale * 1200.0), (int) (scale * 625.0) };
}

juce::Component* VelkEditor::getResizeCorner() const noexcept
{
    return resizableCorner.get();
}

void VelkEditor::paint (juce::Graphics& g)
{
    g.fillAll (juce::Colour (fillColour));
}

void VelkEditor::resized()
{
    applyScale();
}

void VelkEditor::applyScale()
{
    if (window == nullptr)
        return;

    // Width alone gives the scale because the aspect ratio is fixed: a stored 0.75 makes 900 x
    // 468, the height cut from 468.75, and 900 / 1200 reads back as 0.75.
    const double scale = juce::jlimit (minimumScale, maximumScale, getWidth() / 1200.0);
    processor.windowSize = scale;
    window->setTransform (juce::AffineTransform::scale ((float) scale));
    window->setTopLeftPosition (0, 0);

    // A running timer is not restarted: the save follows the first resize of a series.
    if (! isTimerRunning())
        startTimer (saveDelayMs);
}

void VelkEditor::mouseDown (const juce::MouseEvent& e)
{
    auto* corner = getResizeCorner();

    if (corner != nullptr && e.eventComponent == corner && e.getNumberOfClicks() >= 2)
        startTimer (resetDelayMs);
}

void VelkEditor::timerCallback()
{
    // The reset delay replaces a pending save delay, since startTimer restarts a running timer.
    // The setSize here comes back through applyScale(), which leaves the running timer alone, and
    // the save below then serves both cases.
    if (getTimerInterval() == resetDelayMs)
    {
        processor.windowSize = 1.0;
        setSize (1200, 625);
        repaint();

        if (window != nullptr)
            window->repaint();
    }

    processor.saveSettings();
    stopTimer();
}
