#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <memory>

class VelkProcessor;
class VelkPluginWindow;

/** The editor the processor hands out: one VelkPluginWindow laid out at 1200 x 625 and scaled
    as a whole to the editor's size (0.5 to 2, fixed aspect). It keeps the processor's
    windowSize in step with the size, saves the settings 1.5 s after the first resize of a
    series, and returns to 100 % on a double click on its resize corner.
    Threads: message thread only. */
class VelkEditor : public juce::AudioProcessorEditor,
                   public juce::Timer
{
public:
    explicit VelkEditor (VelkProcessor& processor);
    ~VelkEditor() override;

    static constexpr int minimumWidth = 600, minimumHeight = 312;
    static constexpr int maximumWidth = 2400, maximumHeight = 1250;
    static constexpr double aspectRatio = 1.92;
    static constexpr double minimumScale = 0.5, maximumScale = 2.0;
    static constexpr int saveDelayMs = 1500;
    static constexpr int resetDelayMs = 100;
    static constexpr juce::uint32 fillColour = 0xff2c2c2d;

    /** The editor size for scale s: truncate(s x 1200) x truncate(s x 625). */
    static juce::Rectangle<int> sizeForScale (double scale);

    void paint (juce::Graphics&) override;
    void resized() override;
    void mouseDown (const juce::MouseEvent&) override;
    void timerCallback() override;

    /** The framework's resize corner, or null when the editor has none. */
    juce::Component* getResizeCorner() const noexcept;
    VelkPluginWindow* getWindow() const noexcept { return window.get(); }

    VelkProcessor& processor;

private:
    void applyScale();

    std::unique_ptr<VelkPluginWindow> window;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (VelkEditor)
};
