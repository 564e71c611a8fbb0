/*
 * Builds and runs the settings controls for one audio device type: device boxes, channel lists,
 * sample rate, buffer size and the device's own buttons. Control runs in a circle through the
 * shared device manager. A user's choice is turned into a new device setup by updateConfig() or by
 * a channel list's flipEnablement(), and the manager's change message then leads to
 * updateAllControls(), which re-reads the current device and creates, refills or removes controls
 * to match. A control that does not apply is a null pointer, so the layout in resized() tests for
 * each one. The constructor makes no device controls; the first updateAllControls() does.
 */
#include "standalone/AudioDeviceSettingsPanel.h"

#include "standalone/KestrixAudioDeviceSelectorComponent.h"
#include "standalone/KestrixSimpleDeviceManagerInputLevelMeter.h"

namespace kestrix
{
// With hideAdvancedOptionsWithButton false the button stays null, and resized() takes a null
// button to mean that the sample rate and buffer size boxes are shown permanently.
AudioDeviceSettingsPanel::AudioDeviceSettingsPanel (juce::AudioIODeviceType& t, const AudioDeviceSetupDetails& setupDetails,
                                                    bool hideAdvancedOptionsWithButton)
    : type (t), setup (setupDetails)
{
    if (hideAdvancedOptionsWithButton)
    {
        showAdvancedSettingsButton = std::make_unique<juce::TextButton> ("Show advanced settings...");
        addAndMakeVisible (showAdvancedSettingsButton.get());
        // The button holds the open or closed state itself: its toggle state is the only record of
        // whether the advanced settings are visible.
        showAdvancedSettingsButton->setClickingTogglesState (true);
        showAdvancedSettingsButton->onClick = [this] { toggleAdvancedSettings(); };
    }

    // The type has to scan before it can be asked for device names, which addNamesToDeviceBox()
    // does later.
    type.scanForDevices();
    setup.manager->addChangeListener (this);
}

// Undoes the constructor's registration, so that the manager, which can outlive this panel, does
// not call back into a destroyed object.
AudioDeviceSettingsPanel::~AudioDeviceSettingsPanel()
{
    setup.manager->removeChangeListener (this);
}

// Lays the controls out from top to bottom by slicing rows off one rectangle, then sets the
// panel's height to what was used. Row height comes from the enclosing selector component, so
// nothing is placed until the panel sits inside one.
void AudioDeviceSettingsPanel::resized()
{
    auto* parent = findParentComponentOfClass<KestrixAudioDeviceSelectorComponent>();

    if (parent == nullptr)
        return;

    // The left 35 percent is kept free for the attached labels. In a panel 1000 wide the controls
    // start at x 350 and are 600 wide. The height of 3000 is only working room to slice from; the
    // final height is computed at the end.
    juce::Rectangle<int> r (proportionOfWidth (0.35f), 0, proportionOfWidth (0.6f), 3000);
    constexpr int maxListBoxHeight = 100;
    const int h = parent->getItemHeight();
    const int space = h / 4;

    if (outputDeviceDropDown != nullptr)
    {
        auto row = r.removeFromTop (h);

        if (testButton != nullptr)
        {
            // The button is fitted to its text first, because its width decides how much of the
            // row is left for the device box.
            testButton->changeWidthToFitText (h);
            testButton->setBounds (row.removeFromRight (testButton->getWidth()));
            row.removeFromRight (space);
        }

        outputDeviceDropDown->setBounds (row);
        r.removeFromTop (space);
    }

    if (inputDeviceDropDown != nullptr)
    {
        auto row = r.removeFromTop (h);
        // The meter takes the Test button's width so that both device boxes end at the same x;
        // without that button it takes a sixth of the row. It needs no null test because it is
        // created together with the input device box.
        inputLevelMeter->setBounds (row.removeFromRight (testButton != nullptr ? testButton->getWidth() : row.getWidth() / 6));
        row.removeFromRight (space);
        inputDeviceDropDown->setBounds (row);
        r.removeFromTop (space);
    }

    // Places one channel list with its label to the left. The list is as high as its rows need,
    // within the limit, and the label is centred on it.
    const auto placeChannelList = [&] (ChannelSelectorListBox* list, juce::Label* label)
    {
        if (list == nullptr)
            return;

        list->setRowHeight (juce::jmin (22, h));
        list->setBounds (r.removeFromTop (list->getBestHeight (maxListBoxHeight)));
        // Set after the list's bounds, because an attached label is moved along with its component
        // and would otherwise replace this position.
        label->setBounds (0, list->getBounds().getCentreY() - h / 2, r.getX(), h);
        r.removeFromTop (space);
    };

    placeChannelList (outputChanList.get(), outputChanLabel.get());
    placeChannelList (inputChanList.get(), inputChanLabel.get());

    r.removeFromTop (space * 2);

    // The toggle gets a row only if both boxes it reveals exist, which is the case while a device
    // is open.
    if (showAdvancedSettingsButton != nullptr && sampleRateDropDown != nullptr && bufferSizeDropDown != nullptr)
    {
        showAdvancedSettingsButton->setBounds (r.removeFromTop (h));
        r.removeFromTop (space);
        showAdvancedSettingsButton->changeWidthToFitText();
    }

    // No toggle button means there is nothing to hide behind, so the settings count as visible.
    const bool advancedSettingsVisible = showAdvancedSettingsButton == nullptr
                                      || showAdvancedSettingsButton->getToggleState();

    for (auto* box : { sampleRateDropDown.get(), bufferSizeDropDown.get() })
    {
        if (box == nullptr)
            continue;

        box->setVisible (advancedSettingsVisible);

        // Hidden boxes take no space, so the controls below move up.
        if (advancedSettingsVisible)
        {
            box->setBounds (r.removeFromTop (h));
            r.removeFromTop (space);
        }
    }

    r.removeFromTop (space);

    if (showUIButton != nullptr || resetDeviceButton != nullptr)
    {
        auto buttons = r.removeFromTop (h);

        if (showUIButton != nullptr)
        {
            showUIButton->setVisible (advancedSettingsVisible);
            showUIButton->changeWidthToFitText (h);
            showUIButton->setBounds (buttons.removeFromLeft (showUIButton->getWidth()));
            buttons.removeFromLeft (space);
        }

        if (resetDeviceButton != nullptr)
        {
            resetDeviceButton->setVisible (advancedSettingsVisible);
            resetDeviceButton->changeWidthToFitText (h);
            resetDeviceButton->setBounds (buttons.removeFromLeft (resetDeviceButton->getWidth()));
        }

        r.removeFromTop (space);
    }

    // The rectangle's top edge has moved down by exactly the height used. Changing the size calls
    // resized() again, but the layout depends on the width and not on the height, so the second
    // pass arrives at the same height and the calls end there.
    setSize (getWidth(), r.getY());
}

// Applies one kind of change, picked by the flags: a device change comes first, then sample rate,
// then buffer size, and later flags are ignored once one has matched. It starts from the manager's
// present setup, so settings that are not touched here are carried over.
void AudioDeviceSettingsPanel::updateConfig (bool updateOutputDevice, bool updateInputDevice,
                                             bool updateSampleRate, bool updateBufferSize)
{
    auto config = setup.manager->getAudioDeviceSetup();
    juce::String error;

    if (updateOutputDevice || updateInputDevice)
    {
        // The "no device" entry has the negative id -1 and becomes an empty device name; its
        // visible text must not be passed on as a name.
        if (outputDeviceDropDown != nullptr)
            config.outputDeviceName = outputDeviceDropDown->getSelectedId() < 0 ? juce::String()
                                                                                : outputDeviceDropDown->getText();

        if (inputDeviceDropDown != nullptr)
            config.inputDeviceName = inputDeviceDropDown->getSelectedId() < 0 ? juce::String()
                                                                              : inputDeviceDropDown->getText();

        // Such a type has just one box, the output one, which names the device for both
        // directions.
        if (! type.hasSeparateInputsAndOutputs())
            config.inputDeviceName = config.outputDeviceName;

        // The old channel selection belonged to the previous device, so the side that changed goes
        // back to the default channels.
        if (updateInputDevice)
            config.useDefaultInputChannels = true;
        else
            config.useDefaultOutputChannels = true;

        error = setup.manager->setAudioDeviceSetup (config, true);

        // The boxes are set from the device that is now actually open, which may not be the one
        // chosen if opening failed.
        showCorrectDeviceName (inputDeviceDropDown.get(), true);
        showCorrectDeviceName (outputDeviceDropDown.get(), false);
        updateControlPanelButton();
        resized();
    }
    else if (updateSampleRate)
    {
        // The item id is the rate in Hz. An id of 0 means that the box shows text matching no
        // item, so there is no rate to apply.
        if (sampleRateDropDown->getSelectedId() > 0)
        {
            config.sampleRate = sampleRateDropDown->getSelectedId();
            error = setup.manager->setAudioDeviceSetup (config, true);
        }
    }
    else if (updateBufferSize)
    {
        // Here the item id is the buffer size in samples, with 0 again meaning no item.
        if (bufferSizeDropDown->getSelectedId() > 0)
        {
            config.bufferSize = bufferSizeDropDown->getSelectedId();
            error = setup.manager->setAudioDeviceSetup (config, true);
        }
    }

    if (error.isNotEmpty())
        juce::AlertWindow::showMessageBoxAsync (juce::MessageBoxIconType::WarningIcon,
                                                "Error when trying to open audio device!", error);
}

// Returns false without a device; otherwise it passes on the device's answer, which
// showDeviceUIPanel() uses to decide whether to reopen the device.
bool AudioDeviceSettingsPanel::showDeviceControlPanel()
{
    auto* device = setup.manager->getCurrentAudioDevice();

    if (device == nullptr)
        return false;

    // Keeps clicks away from the rest of the program while the device's own panel is open.
    juce::Component modalWindow;
    // The window is a local object, so its modal state ends by itself when the device's call
    // returns.
    modalWindow.setOpaque (true);
    modalWindow.addToDesktop (0);
    modalWindow.enterModalState();
    return device->showControlPanel();
}

void AudioDeviceSettingsPanel::toggleAdvancedSettings()
{
    // The click has already flipped the toggle state, so the text names the next action: "Hide"
    // while the settings are open, "Show" while they are closed.
    showAdvancedSettingsButton->setButtonText ((showAdvancedSettingsButton->getToggleState() ? "Hide " : "Show ")
                                               + juce::String ("advanced settings..."));
    resized();
}

void AudioDeviceSettingsPanel::showDeviceUIPanel()
{
    // The device is closed and reopened only if its panel returned true, so that a panel that
    // changed nothing does not interrupt the audio.
    if (showDeviceControlPanel())
    {
        setup.manager->closeAudioDevice();
        setup.manager->restartLastAudioDevice();
        getTopLevelComponent()->toFront (true);
    }
}

// Reopens the device with its last setup. The controls are not refreshed here; that is left to the
// manager's change callback.
void AudioDeviceSettingsPanel::resetDevice()
{
    setup.manager->closeAudioDevice();
    setup.manager->restartLastAudioDevice();
}

// Brings every control into line with the current device. The device boxes are handled first and
// exist even with no device open, since they are the way to choose one; the channel lists, rate
// and buffer boxes exist only while a device is open.
void AudioDeviceSettingsPanel::updateAllControls()
{
    updateOutputsComboBox();
    updateInputsComboBox();
    updateControlPanelButton();
    updateResetButton();

    if (auto* currentDevice = setup.manager->getCurrentAudioDevice())
    {
        // Creates, refreshes or removes one channel list together with its label, so that the two
        // exist or are missing as a pair, as the layout expects.
        const auto updateChannelList = [this] (std::unique_ptr<ChannelSelectorListBox>& list,
                                               std::unique_ptr<juce::Label>& label, bool wanted,
                                               ChannelSelectorListBox::BoxType kind,
                                               const juce::String& emptyText, const juce::String& labelText)
        {
            if (! wanted)
            {
                label.reset();
                list.reset();
                return;
            }

            if (list == nullptr)
            {
                list = std::make_unique<ChannelSelectorListBox> (setup, kind, emptyText);
                addAndMakeVisible (list.get());
                label = std::make_unique<juce::Label> (juce::String(), labelText);
                label->setJustificationType (juce::Justification::centredRight);
                label->attachToComponent (list.get(), true);
            }

            list->refresh();
        };

        // A list is offered only if there is something to choose. With a minimum of 2, a device
        // with 2 outputs gets no list (2 < 2 is false), while one with 8 does.
        updateChannelList (outputChanList, outputChanLabel,
                           setup.maxNumOutputChannels > 0
                               && setup.minNumOutputChannels < currentDevice->getOutputChannelNames().size(),
                           ChannelSelectorListBox::audioOutputType, "(no audio output channels found)",
                           "Active output channels:");
        updateChannelList (inputChanList, inputChanLabel,
                           setup.maxNumInputChannels > 0
                               && setup.minNumInputChannels < currentDevice->getInputChannelNames().size(),
                           ChannelSelectorListBox::audioInputType, "(no audio input channels found)",
                           "Active input channels:");

        updateSampleRateComboBox (currentDevice);
        updateBufferSizeComboBox (currentDevice);
    }
    else
    {
        inputChanLabel.reset();
        outputChanLabel.reset();
        sampleRateLabel.reset();
        bufferSizeLabel.reset();
        inputChanList.reset();
        outputChanList.reset();
        sampleRateDropDown.reset();
        bufferSizeDropDown.reset();

        // With no device open the box falls back to its "no device" entry, silently, so that
        // updateConfig() is not triggered.
        if (outputDeviceDropDown != nullptr)
            outputDeviceDropDown->setSelectedId (-1, juce::dontSendNotification);

        if (inputDeviceDropDown != nullptr)
            inputDeviceDropDown->setSelectedId (-1, juce::dontSendNotification);
    }

    sendLookAndFeelChange();
    resized();
    setSize (getWidth(), getLowestY() + 4);
}

// Runs after changes made by this panel as well as by others. The device, rate and buffer boxes
// are therefore set with dontSendNotification; a notification would send the refresh back into
// updateConfig().
void AudioDeviceSettingsPanel::changeListenerCallback (juce::ChangeBroadcaster*)
{
    updateAllControls();
}

// Selects the open device in a box, or the "no device" entry if there is none. A null box is left
// alone, so callers need not check whether that direction is offered.
void AudioDeviceSettingsPanel::showCorrectDeviceName (juce::ComboBox* box, bool isInput)
{
    if (box == nullptr)
        return;

    const int index = type.getIndexOfDevice (setup.manager->getCurrentAudioDevice(), isInput);
    // Item ids are the device index plus one, because a combo box reserves id 0 for "nothing
    // selected". Index 0 becomes id 1, while -1 stays -1, the id of the "no device" entry.
    box->setSelectedId (index < 0 ? index : index + 1, juce::dontSendNotification);

    // A test tone needs an open output, so the button follows the output box only.
    if (testButton != nullptr && ! isInput)
        testButton->setEnabled (index >= 0);
}

// Refills a box from the type's device list and leaves "no device" selected. Callers follow up
// with showCorrectDeviceName() to select the real one.
void AudioDeviceSettingsPanel::addNamesToDeviceBox (juce::ComboBox& box, bool isInputs)
{
    const auto names = type.getDeviceNames (isInputs);
    box.clear (juce::dontSendNotification);

    for (int i = 0; i < names.size(); ++i)
        box.addItem (names[i], i + 1);

    box.addItem (noDeviceText(), -1);
    box.setSelectedId (-1, juce::dontSendNotification);
}

int AudioDeviceSettingsPanel::getLowestY() const
{
    int y = 0;

    for (auto* child : getChildren())
        y = juce::jmax (y, child->getBottom());

    return y;
}

// The button is thrown away and made afresh each time, since the new device may have no control
// panel. The layout is run in both cases, because a removed button changes it too.
void AudioDeviceSettingsPanel::updateControlPanelButton()
{
    auto* currentDevice = setup.manager->getCurrentAudioDevice();
    showUIButton.reset();

    if (currentDevice != nullptr && currentDevice->hasControlPanel())
    {
        showUIButton = std::make_unique<juce::TextButton> ("Control Panel", "Opens the device's own control panel");
        addAndMakeVisible (showUIButton.get());
        showUIButton->onClick = [this] { showDeviceUIPanel(); };
    }

    resized();
}

// The reset button is tied to devices with a control panel. Unlike the control panel button, an
// existing one is kept; a missing device or one without a panel falls through to the removal at
// the end.
void AudioDeviceSettingsPanel::updateResetButton()
{
    if (auto* currentDevice = setup.manager->getCurrentAudioDevice())
    {
        if (currentDevice->hasControlPanel())
        {
            if (resetDeviceButton == nullptr)
            {
                resetDeviceButton = std::make_unique<juce::TextButton> ("Reset Device",
                    "Resets the audio interface - sometimes needed after changing a device's properties in its custom control panel");
                addAndMakeVisible (resetDeviceButton.get());
                resetDeviceButton->onClick = [this] { resetDevice(); };
                resized();
            }

            return;
        }
    }

    resetDeviceButton.reset();
}

void AudioDeviceSettingsPanel::updateOutputsComboBox()
{
    // A type with one shared device list needs this box even when no outputs are wanted, because
    // it is then the only way to choose the input device.
    if (setup.maxNumOutputChannels > 0 || ! type.hasSeparateInputsAndOutputs())
    {
        if (outputDeviceDropDown == nullptr)
        {
            outputDeviceDropDown = std::make_unique<juce::ComboBox>();
            outputDeviceDropDown->onChange = [this] { updateConfig (true, false, false, false); };
            addAndMakeVisible (outputDeviceDropDown.get());

            outputDeviceLabel = std::make_unique<juce::Label> (juce::String(), type.hasSeparateInputsAndOutputs() ? "Output:" : "Device:");
            outputDeviceLabel->attachToComponent (outputDeviceDropDown.get(), true);

            // With no outputs allowed, the box only picks an input device, so there is nothing to
            // play a test tone through.
            if (setup.maxNumOutputChannels > 0)
            {
                testButton = std::make_unique<juce::TextButton> ("Test", "Plays a test tone");
                addAndMakeVisible (testButton.get());
                testButton->onClick = [this] { setup.manager->playTestSound(); };
            }
        }

        addNamesToDeviceBox (*outputDeviceDropDown, false);
    }

    showCorrectDeviceName (outputDeviceDropDown.get(), false);
}

void AudioDeviceSettingsPanel::updateInputsComboBox()
{
    // For a type with a shared device list no input box is made; the output box covers both
    // directions.
    if (setup.maxNumInputChannels > 0 && type.hasSeparateInputsAndOutputs())
    {
        if (inputDeviceDropDown == nullptr)
        {
            inputDeviceDropDown = std::make_unique<juce::ComboBox>();
            inputDeviceDropDown->onChange = [this] { updateConfig (false, true, false, false); };
            addAndMakeVisible (inputDeviceDropDown.get());

            inputDeviceLabel = std::make_unique<juce::Label> (juce::String(), "Input:");
            inputDeviceLabel->attachToComponent (inputDeviceDropDown.get(), true);

            inputLevelMeter = std::make_unique<KestrixSimpleDeviceManagerInputLevelMeter> (*setup.manager);
            addAndMakeVisible (inputLevelMeter.get());
        }

        addNamesToDeviceBox (*inputDeviceDropDown, true);
    }

    showCorrectDeviceName (inputDeviceDropDown.get(), true);
}

// Refills the box with the device's rates and shows the current one. Each rounded rate serves as
// its own item id, so 44100.0 becomes "44100 Hz" with id 44100, which updateConfig() reads back
// directly.
void AudioDeviceSettingsPanel::updateSampleRateComboBox (juce::AudioIODevice* currentDevice)
{
    if (sampleRateDropDown == nullptr)
    {
        sampleRateDropDown = std::make_unique<juce::ComboBox>();
        addAndMakeVisible (sampleRateDropDown.get());
        sampleRateLabel = std::make_unique<juce::Label> (juce::String(), "Sample rate:");
        sampleRateLabel->attachToComponent (sampleRateDropDown.get(), true);
    }
    else
    {
        sampleRateDropDown->clear();
        sampleRateDropDown->onChange = nullptr;
    }

    const auto rateText = [] (int rate) { return juce::String (rate) + " Hz"; };

    for (auto rate : currentDevice->getAvailableSampleRates())
        sampleRateDropDown->addItem (rateText (juce::roundToInt (rate)), juce::roundToInt (rate));

    // Set by text rather than by id, so that a current rate missing from the device's list is
    // still shown.
    sampleRateDropDown->setText (rateText (juce::roundToInt (currentDevice->getCurrentSampleRate())),
                                 juce::dontSendNotification);
    sampleRateDropDown->onChange = [this] { updateConfig (false, false, true, false); };
}

// Gives a buffer size with its duration: 512 samples at 48000 Hz are 512 * 1000 / 48000 = 10.67,
// shown as "512 samples (10.7 ms)". A rate of 0 is replaced by 48000 to avoid dividing by zero.
juce::String AudioDeviceSettingsPanel::bufferSizeText (int size, double rate)
{
    if (rate == 0.0)
        rate = 48000.0;

    return juce::String (size) + " samples (" + juce::String (size * 1000.0 / rate, 1) + " ms)";
}

// Works like the sample rate box, with the size in samples as item id. The durations depend on the
// rate, so the texts must be rebuilt when the rate changes.
void AudioDeviceSettingsPanel::updateBufferSizeComboBox (juce::AudioIODevice* currentDevice)
{
    if (bufferSizeDropDown == nullptr)
    {
        bufferSizeDropDown = std::make_unique<juce::ComboBox>();
        addAndMakeVisible (bufferSizeDropDown.get());
        bufferSizeLabel = std::make_unique<juce::Label> (juce::String(), "Audio buffer size:");
        bufferSizeLabel->attachToComponent (bufferSizeDropDown.get(), true);
    }
    else
    {
        bufferSizeDropDown->clear();
        bufferSizeDropDown->onChange = nullptr;
    }

    const auto rate = currentDevice->getCurrentSampleRate();

    for (auto size : currentDevice->getAvailableBufferSizes())
        bufferSizeDropDown->addItem (bufferSizeText (size, rate), size);

    bufferSizeDropDown->setSelectedId (currentDevice->getCurrentBufferSizeSamples(), juce::dontSendNotification);
    bufferSizeDropDown->onChange = [this] { updateConfig (false, false, false, true); };
}

//==============================================================================================
AudioDeviceSettingsPanel::ChannelSelectorListBox::ChannelSelectorListBox (const AudioDeviceSetupDetails& setupDetails,
                                                                          BoxType boxType, const juce::String& noItemsText)
    : TickedListBox (noItemsText), setup (setupDetails), type (boxType)
{
    // The names are loaded before the list box gets its model, which is this same object, so the
    // first row count it asks for is already right.
    refresh();
    setModel (this);
    setOutlineThickness (1);
}

// Reads the channel names afresh from the current device; with no device the list is empty. In
// stereo mode two channels share a row, so row n stands for channels 2n and 2n + 1. Five channels
// give three rows, the last holding a single name.
void AudioDeviceSettingsPanel::ChannelSelectorListBox::refresh()
{
    items.clear();

    if (auto* currentDevice = setup.manager->getCurrentAudioDevice())
    {
        items = type == audioInputType ? currentDevice->getInputChannelNames()
                                       : currentDevice->getOutputChannelNames();

        if (setup.useStereoPairs)
        {
            juce::StringArray pairs;

            for (int i = 0; i < items.size(); i += 2)
                pairs.add (i + 1 < items.size() ? getNameForChannelPair (items[i], items[i + 1]) : items[i].trim());

            items = pairs;
        }
    }

    updateContent();
    repaint();
}

int AudioDeviceSettingsPanel::ChannelSelectorListBox::getNumRows()
{
    return items.size();
}

bool AudioDeviceSettingsPanel::ChannelSelectorListBox::isRowActive (int row) const
{
    const auto config = setup.manager->getAudioDeviceSetup();
    const auto& channels = type == audioInputType ? config.inputChannels : config.outputChannels;
    // A pair counts as active if either of its channels is. Bits beyond the highest one set read
    // as false, so an odd last channel needs no special case.
    return setup.useStereoPairs ? (channels[row * 2] || channels[row * 2 + 1]) : channels[row];
}

void AudioDeviceSettingsPanel::ChannelSelectorListBox::paintListBoxItem (int row, juce::Graphics& g, int width,
                                                                         int height, bool)
{
    // A list box may ask to paint rows beyond the last item to fill its area.
    if (! juce::isPositiveAndBelow (row, items.size()))
        return;

    g.fillAll (findColour (juce::ListBox::backgroundColourId));
    paintTickedRow (g, items[row], width, height, isRowActive (row));
}

// Shows at least two rows and otherwise as many as fit into maxHeight. With 22-pixel rows, a limit
// of 100 and an outline of 1, eight channels give 4 * 22 + 2 = 90, and one channel gives 46. The
// inner maximum keeps the upper limit from dropping below the lower one when rows are tall.
int AudioDeviceSettingsPanel::ChannelSelectorListBox::getBestHeight (int maxHeight)
{
    return getRowHeight() * juce::jlimit (2, juce::jmax (2, maxHeight / getRowHeight()), getNumRows())
         + getOutlineThickness() * 2;
}

// Joins two names without repeating their common start: "Input 1" and "Input 2" become "Input 1 +
// 2". Names with no common start are joined whole, as in "Left + Right".
juce::String AudioDeviceSettingsPanel::ChannelSelectorListBox::getNameForChannelPair (const juce::String& name1,
                                                                                     const juce::String& name2)
{
    juce::String commonBit;

    // Tries ever longer prefixes, ignoring case, and keeps the last that matches. The complete
    // first name is not tried, so two equal names without spaces still give "Mic + Mic".
    for (int j = 0; j < name1.length(); ++j)
        if (name1.substring (0, j).equalsIgnoreCase (name2.substring (0, j)))
            commonBit = name1.substring (0, j);

    // Split only at a space, so "input 11" + "input 12" does not become "input 11 + 2".
    while (commonBit.isNotEmpty() && ! juce::CharacterFunctions::isWhitespace (commonBit.getLastCharacter()))
        commonBit = commonBit.dropLastCharacters (1);

    return name1.trim() + " + " + name2.substring (commonBit.length()).trim();
}

// Switches a clicked row on or off within the allowed number of channels. It edits a copy of the
// setup and hands that back to the manager, which reopens the device as needed.
void AudioDeviceSettingsPanel::ChannelSelectorListBox::flipEnablement (int row)
{
    if (! juce::isPositiveAndBelow (row, items.size()))
        return;

    auto config = setup.manager->getAudioDeviceSetup();
    const bool inputs = type == audioInputType;
    auto& channels = inputs ? config.inputChannels : config.outputChannels;
    const int minNumber = inputs ? setup.minNumInputChannels : setup.minNumOutputChannels;
    const int maxNumber = inputs ? setup.maxNumInputChannels : setup.maxNumOutputChannels;

    // While the default flag is set the manager picks the channels itself, so it must be cleared
    // for this selection to count.
    if (inputs)
        config.useDefaultInputChannels = false;
    else
        config.useDefaultOutputChannels = false;

    if (setup.useStereoPairs)
    {
        juce::BigInteger pairs;

        // Folds channels into pairs so that flipBit() can work on rows. The limits are halved to
        // match: a maximum of 2 channels allows 1 pair.
        for (int i = 0; i < 256; i += 2)
            pairs.setBit (i / 2, channels[i] || channels[i + 1]);

        flipBit (pairs, row, minNumber / 2, maxNumber / 2);

        // Unfolds the pairs again. Both channels of a pair get the same state, so a pair that was
        // half active becomes fully active.
        for (int i = 0; i < 256; ++i)
            channels.setBit (i, pairs[i / 2]);
    }
    else
    {
        flipBit (channels, row, minNumber, maxNumber);
    }

    setup.manager->setAudioDeviceSetup (config, true);
}

// Flips one bit while keeping the count within limits. Switching off is ignored at the minimum;
// switching on at the maximum first drops another bit.
void AudioDeviceSettingsPanel::ChannelSelectorListBox::flipBit (juce::BigInteger& channels, int index,
                                                                int minNumber, int maxNumber)
{
    const int numActive = channels.countNumberOfSetBits();

    if (channels[index])
    {
        if (numActive > minNumber)
            channels.setBit (index, false);

        return;
    }

    if (numActive >= maxNumber)
    {
        const int firstActive = channels.findNextSetBit (0);

        // Nothing is active when the maximum is 0: there is nothing to switch off first.
        if (firstActive >= 0)
            channels.clearBit (index > firstActive ? firstActive : channels.getHighestBit());
    }

    channels.setBit (index, true);
}
} // namespace kestrix
