/*
 * Shows the device selector, below a mute row when the holder reports a possible feedback loop,
 * and fits its own height to the selector's. Layout runs downwards through resized; a height the
 * selector changes by itself comes back through childBoundsChanged, which resizes this component.
 * The isResizing flag keeps the two directions from triggering each other.
 */
#include "standalone/StandaloneSettingsComponent.h"

namespace kestrix
{
KestrixStandalonePluginHolder::SettingsComponent::SettingsComponent (KestrixStandalonePluginHolder& pluginHolder,
                                                                     juce::AudioDeviceManager& deviceManagerToUse,
                                                                     int maxAudioInputChannels,
                                                                     int maxAudioOutputChannels)
    : owner (pluginHolder),
      deviceSelector (deviceManagerToUse, 0, maxAudioInputChannels, 0, maxAudioOutputChannels,
                      pluginHolder.processor != nullptr && pluginHolder.processor->producesMidi()),
      shouldMuteLabel ("Feedback Loop:", "Feedback Loop:"),
      shouldMuteButton ("Mute audio input")
{
    setOpaque (true);

    shouldMuteButton.setClickingTogglesState (true);
    // Button and holder share one value, so a click changes the holder's setting directly and a
    // change there shows here.
    shouldMuteButton.getToggleStateValue().referTo (owner.shouldMuteInput);

    addAndMakeVisible (deviceSelector);

    if (owner.getProcessorHasPotentialFeedbackLoop())
    {
        addAndMakeVisible (shouldMuteButton);
        addAndMakeVisible (shouldMuteLabel);
        shouldMuteLabel.attachToComponent (&shouldMuteButton, true);
    }
}

void KestrixStandalonePluginHolder::SettingsComponent::paint (juce::Graphics& g)
{
    g.fillAll (getLookAndFeel().findColour (juce::ResizableWindow::backgroundColourId));
}

int KestrixStandalonePluginHolder::SettingsComponent::muteRowHeight() const
{
    if (! owner.getProcessorHasPotentialFeedbackLoop())
        return 0;

    const int itemHeight = deviceSelector.getItemHeight();
    // Must match what resized takes off the top: an item height of 25 gives 25 + 12 = 37 in both.
    return itemHeight + itemHeight / 2;
}

void KestrixStandalonePluginHolder::SettingsComponent::resized()
{
    // Placing the selector calls childBoundsChanged before resized returns; the flag stops that
    // from starting another resize.
    const juce::ScopedValueSetter<bool> scope (isResizing, true);
    auto r = getLocalBounds();

    if (owner.getProcessorHasPotentialFeedbackLoop())
    {
        const int itemHeight = deviceSelector.getItemHeight();
        const int separator = itemHeight / 2;
        shouldMuteButton.setBounds (r.proportionOfWidth (0.35f), separator, r.proportionOfWidth (0.60f), itemHeight);
        r.removeFromTop (itemHeight + separator);
    }

    deviceSelector.setBounds (r);
}

void KestrixStandalonePluginHolder::SettingsComponent::childBoundsChanged (juce::Component* child)
{
    if (! isResizing && child == &deviceSelector)
        setToRecommendedSize();
}

void KestrixStandalonePluginHolder::SettingsComponent::setToRecommendedSize()
{
    // With a selector 300 high and a 36 row this asks for 336, and resized then hands the selector
    // 300 again, so the size settles.
    setSize (getWidth(), deviceSelector.getHeight() + muteRowHeight());
}
} // namespace kestrix
