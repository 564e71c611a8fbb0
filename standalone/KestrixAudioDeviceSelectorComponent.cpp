/*
 * Builds the settings dialog around one device manager and keeps the two in step. A choice made
 * here goes to the manager, whose change message returns through changeListenerCallback to
 * updateAllControls. That replaces the settings panel if the device type differs, reads the MIDI
 * devices again and ends in resized, which derives the component's height from its content. Box
 * entries carry list index plus one as their ID, so the type list and currentMidiOutputs must keep
 * the order in which the boxes were filled.
 */
#include "standalone/KestrixAudioDeviceSelectorComponent.h"


namespace kestrix
{

KestrixAudioDeviceSelectorComponent::KestrixAudioDeviceSelectorComponent (juce::AudioDeviceManager& manager,
                                                                          int minAudioInputChannels,
                                                                          int maxAudioInputChannels,
                                                                          int minAudioOutputChannels,
                                                                          int maxAudioOutputChannels,
                                                                          bool showMidiOutputSelector,
                                                                          bool stereoPairs,
                                                                          bool hideAdvancedWithButton)
    : deviceManager (manager),
      minOutputChannels (minAudioOutputChannels),
      maxOutputChannels (maxAudioOutputChannels),
      minInputChannels (minAudioInputChannels),
      maxInputChannels (maxAudioInputChannels),
      showChannelsAsStereoPairs (stereoPairs),
      hideAdvancedOptionsWithButton (hideAdvancedWithButton)
{
    const auto& types = deviceManager.getAvailableDeviceTypes();

    if (types.size() > 1)
    {
        deviceTypeDropDown = std::make_unique<juce::ComboBox>();

        // IDs start at 1 because a ComboBox uses 0 for "nothing selected".
        for (int i = 0; i < types.size(); ++i)
            deviceTypeDropDown->addItem (types.getUnchecked (i)->getTypeName(), i + 1);

        addAndMakeVisible (deviceTypeDropDown.get());
        deviceTypeDropDown->onChange = [this] { updateDeviceType(); };

        deviceTypeDropDownLabel = std::make_unique<juce::Label> (juce::String(), "Audio device type:");
        deviceTypeDropDownLabel->setJustificationType (juce::Justification::centredRight);
        deviceTypeDropDownLabel->attachToComponent (deviceTypeDropDown.get(), true);
    }

    midiInputsList = std::make_unique<MidiInputSelectorComponentListBox> (deviceManager,
                                                                          "(" + juce::String ("No MIDI inputs available") + ")");
    addAndMakeVisible (midiInputsList.get());
    midiInputsLabel = std::make_unique<juce::Label> (juce::String(), "Active MIDI inputs:");
    midiInputsLabel->setJustificationType (juce::Justification::topRight);
    midiInputsLabel->attachToComponent (midiInputsList.get(), true);

    if (showMidiOutputSelector)
    {
        midiOutputSelector = std::make_unique<juce::ComboBox>();
        addAndMakeVisible (midiOutputSelector.get());
        midiOutputSelector->onChange = [this] { updateMidiOutput(); };
        midiOutputLabel = std::make_unique<juce::Label> ("lm", "MIDI Output:");
        midiOutputLabel->attachToComponent (midiOutputSelector.get(), true);
    }

    // Registered only once the controls exist, as the callback uses midiInputsList without a null
    // check. Registering sends no message, so the first fill is called directly.
    deviceManager.addChangeListener (this);
    updateAllControls();
}

KestrixAudioDeviceSelectorComponent::~KestrixAudioDeviceSelectorComponent()
{
    deviceManager.removeChangeListener (this);
}

void KestrixAudioDeviceSelectorComponent::resized()
{
    // The left 35 % stays free for the attached labels. The height of 3000 is only stock to cut
    // strips from; the y reached at the end becomes the component's height.
    juce::Rectangle<int> r (proportionOfWidth (0.35f), 15, proportionOfWidth (0.6f), 3000);
    const int space = itemHeight / 4;

    if (deviceTypeDropDown != nullptr)
    {
        deviceTypeDropDown->setBounds (r.removeFromTop (itemHeight));
        r.removeFromTop (space * 3);
    }

    if (audioDeviceSettingsComp != nullptr)
    {
        // setBounds calls resized only when the size changes, so the panel is laid out explicitly
        // first. It then keeps its own height but spans the full width instead of the right-hand
        // column.
        audioDeviceSettingsComp->resized();
        audioDeviceSettingsComp->setBounds (r.removeFromTop (audioDeviceSettingsComp->getHeight())
                                                .withX (0).withWidth (getWidth()));
        r.removeFromTop (space);
    }

    // The row height must be set first, since getBestHeight calculates with it. The list may take
    // up to 8 * 24 = 192 pixels, or less if the present height leaves less room.
    midiInputsList->setRowHeight (juce::jmin (22, itemHeight));
    midiInputsList->setBounds (r.removeFromTop (midiInputsList->getBestHeight (
        juce::jmin (itemHeight * 8, getHeight() - r.getY() - space - itemHeight))));
    r.removeFromTop (space);

    if (midiOutputSelector != nullptr)
        midiOutputSelector->setBounds (r.removeFromTop (itemHeight));

    r.removeFromTop (itemHeight);
    // A changed height makes setSize call resized again; this ends once a pass arrives at the
    // height it started with.
    setSize (getWidth(), r.getY());
}

void KestrixAudioDeviceSelectorComponent::updateDeviceType()
{
    // With nothing selected the ID is 0 and the index -1, for which the array returns null, so
    // nothing happens.
    if (auto* type = deviceManager.getAvailableDeviceTypes()[deviceTypeDropDown->getSelectedId() - 1])
    {
        // The panel holds a reference to its type, so it goes before the switch. The null pointer
        // also makes updateAllControls build a new panel when the type name stays the same.
        audioDeviceSettingsComp.reset();
        deviceManager.setCurrentAudioDeviceType (type->getTypeName(), true);
        updateAllControls(); // the type may not have changed, and then no change message comes
    }
}

void KestrixAudioDeviceSelectorComponent::updateMidiOutput()
{
    const int selectedId = midiOutputSelector->getSelectedId();

    // ID 3 picks currentMidiOutputs[2]. The "none" entry has ID -1 and sets an empty identifier,
    // while ID 0, nothing selected, fails the range test and changes nothing.
    if (selectedId == -1)
        deviceManager.setDefaultMidiOutputDevice ({});
    else if (juce::isPositiveAndBelow (selectedId - 1, currentMidiOutputs.size()))
        deviceManager.setDefaultMidiOutputDevice (currentMidiOutputs.getReference (selectedId - 1).identifier);
}

void KestrixAudioDeviceSelectorComponent::changeListenerCallback (juce::ChangeBroadcaster*)
{
    updateAllControls();
}

void KestrixAudioDeviceSelectorComponent::updateAllControls()
{
    // Also selects the entry with this text, which the type index below relies on. A notification
    // would run updateDeviceType and throw the panel away on every update.
    if (deviceTypeDropDown != nullptr)
        deviceTypeDropDown->setText (deviceManager.getCurrentAudioDeviceType(), juce::dontSendNotification);

    if (audioDeviceSettingsComp == nullptr || audioDeviceSettingsCompType != deviceManager.getCurrentAudioDeviceType())
    {
        audioDeviceSettingsCompType = deviceManager.getCurrentAudioDeviceType();
        audioDeviceSettingsComp.reset();

        // Without a type box there is at most one type, at index 0. If no type is found the panel
        // stays null, and the next update tries again.
        const int typeIndex = deviceTypeDropDown == nullptr ? 0 : deviceTypeDropDown->getSelectedId() - 1;

        if (auto* type = deviceManager.getAvailableDeviceTypes()[typeIndex])
        {
            AudioDeviceSetupDetails details;
            details.manager = &deviceManager;
            details.minNumInputChannels = minInputChannels;
            details.maxNumInputChannels = maxInputChannels;
            details.minNumOutputChannels = minOutputChannels;
            details.maxNumOutputChannels = maxOutputChannels;
            details.useStereoPairs = showChannelsAsStereoPairs;

            audioDeviceSettingsComp = std::make_unique<AudioDeviceSettingsPanel> (*type, details,
                                                                                           hideAdvancedOptionsWithButton);
            addAndMakeVisible (audioDeviceSettingsComp.get());
            // Only after the panel has become a child, because it takes its item height from the
            // selector it sits in.
            audioDeviceSettingsComp->updateAllControls();
        }
    }

    // Devices are read before updateContent asks for the row count. The repaint covers ticks that
    // changed while the number of rows did not.
    midiInputsList->updateDevices();
    midiInputsList->updateContent();
    midiInputsList->repaint();

    if (midiOutputSelector != nullptr)
    {
        // Cleared silently so that refilling the box can't change the manager's MIDI output.
        midiOutputSelector->clear (juce::dontSendNotification);
        currentMidiOutputs = juce::MidiOutput::getAvailableDevices();
        midiOutputSelector->addItem (noDeviceText(), -1);
        midiOutputSelector->addSeparator();

        const auto defaultOutput = deviceManager.getDefaultMidiOutputIdentifier();

        for (int i = 0; i < currentMidiOutputs.size(); ++i)
        {
            const auto& output = currentMidiOutputs.getReference (i);
            midiOutputSelector->addItem (output.name, i + 1);

            // If there is no default output, or its device is gone, the box is left with nothing
            // selected.
            if (defaultOutput.isNotEmpty() && output.identifier == defaultOutput)
                midiOutputSelector->setSelectedId (i + 1, juce::dontSendNotification);
        }
    }

    // Called directly because the content's height can change while this component's size does
    // not.
    resized();
}

//==============================================================================================
KestrixAudioDeviceSelectorComponent::MidiInputSelectorComponentListBox::MidiInputSelectorComponentListBox (
    juce::AudioDeviceManager& manager, const juce::String& noItemsText)
    : TickedListBox (noItemsText), deviceManager (manager)
{
    // The devices come first because setModel makes the list ask for its row count at once.
    updateDevices();
    setModel (this);
    setOutlineThickness (1);
}

void KestrixAudioDeviceSelectorComponent::MidiInputSelectorComponentListBox::updateDevices()
{
    items = juce::MidiInput::getAvailableDevices();
}

int KestrixAudioDeviceSelectorComponent::MidiInputSelectorComponentListBox::getNumRows()
{
    return items.size();
}

void KestrixAudioDeviceSelectorComponent::MidiInputSelectorComponentListBox::paintListBoxItem (
    int row, juce::Graphics& g, int width, int height, bool rowIsSelected)
{
    // A ListBox may ask for rows past the end of the list.
    if (! juce::isPositiveAndBelow (row, items.size()))
        return;

    if (rowIsSelected)
        g.fillAll (findColour (juce::TextEditor::highlightColourId).withMultipliedAlpha (0.3f));

    const auto& item = items.getReference (row);
    paintTickedRow (g, item.name, width, height, deviceManager.isMidiInputDeviceEnabled (item.identifier));
}

int KestrixAudioDeviceSelectorComponent::MidiInputSelectorComponentListBox::getBestHeight (int preferredHeight)
{
    const int extra = getOutlineThickness() * 2;
    // With 22-pixel rows, an outline of 1 and 192 preferred, 3 rows give 68, 20 rows give 192 and
    // an empty list gives 46. The two-row minimum wins even over a smaller preferred height.
    return juce::jmax (getRowHeight() * 2 + extra, juce::jmin (getRowHeight() * getNumRows() + extra, preferredHeight));
}

void KestrixAudioDeviceSelectorComponent::MidiInputSelectorComponentListBox::flipEnablement (int row)
{
    if (! juce::isPositiveAndBelow (row, items.size()))
        return;

    // No tick is kept here: the manager's change message leads the selector to repaint the list,
    // which then asks the manager again.
    const auto identifier = items.getReference (row).identifier;
    deviceManager.setMidiInputDeviceEnabled (identifier, ! deviceManager.isMidiInputDeviceEnabled (identifier));
}
} // namespace kestrix
