/*
 * Owns the processor and connects it to the audio and MIDI devices, and keeps both set-ups in the
 * properties. The device calls maxSizeEnforcer, which cuts long blocks into pieces for its inner
 * callback; the holder's own callback silences muted input, runs the player and records the output
 * peak. The player works on a raw pointer, so the processor may be deleted only after
 * stopPlaying(). Set-up, saving and dialogs belong to the message thread, while the audio callback
 * shares just the mute flag and the peak with it.
 */
#include "standalone/KestrixStandalonePluginHolder.h"

#include "processor/ProcessorSettings.h"
#include "processor/VelkProcessor.h"
#include "standalone/KestrixStandaloneFilterWindow.h"
#include "standalone/StandaloneSettingsComponent.h"

#include <algorithm>
#include <cmath>

// The factory that the plug-in supplies; createPlugin() takes ownership of what it returns.
juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter();

namespace kestrix
{
namespace
{
const juce::String audioSetupKey { "audioSetup" };
const juce::String shouldMuteInputKey { "shouldMuteInput" };
const juce::String filterStateKey { "filterState" };
const juce::String lastStateFileKey { "lastStateFile" };

constexpr double startRate = 44100.0;   // until a device starts
constexpr int startBlockSize = 512;
constexpr int dialogWidth = 500;   // of the audio/MIDI settings
} // namespace

KestrixStandalonePluginHolder::KestrixStandalonePluginHolder (juce::PropertySet* settingsToUse,
                                                              bool takeOwnershipOfSettings,
                                                              const juce::String& preferredDefaultDeviceName,
                                                              const juce::AudioDeviceManager::AudioDeviceSetup* preferredSetupOptions,
                                                              const juce::Array<PluginInOuts>& channels,
                                                              bool shouldAutoOpenMidiDevices,
                                                              std::unique_ptr<juce::AudioIODeviceType> onlyDeviceType)
    : settings (settingsToUse, takeOwnershipOfSettings),
      channelConfiguration (channels),
      autoOpenMidiDevices (shouldAutoOpenMidiDevices)
{
    // Value listeners are told of a change asynchronously, so muteInput follows through
    // valueChanged(). True is the starting point, and it stays when there are no settings to read
    // in reloadAudioDeviceState().
    shouldMuteInput.addListener (this);
    shouldMuteInput = true;

    // Must come before init(): without a processor the channel counts are 0, and the device would
    // be opened without inputs.
    createPlugin();

    if (preferredSetupOptions != nullptr)
        options = std::make_unique<juce::AudioDeviceManager::AudioDeviceSetup> (*preferredSetupOptions);

    // A type added before the manager is initialised replaces the system's own types.
    if (onlyDeviceType != nullptr)
        deviceManager.addAudioDeviceType (std::move (onlyDeviceType));

    init (getNumInputChannels() > 0, preferredDefaultDeviceName);
}

KestrixStandalonePluginHolder::~KestrixStandalonePluginHolder()
{
    // The timer goes first because its callback changes the device manager. The player is then
    // detached and the processor freed, and the set-up is stored while the manager still has its
    // device.
    stopTimer();
    deletePlugin();
    saveAudioDeviceState();
    // Takes back what init() registered, so the manager keeps no pointer to these members.
    deviceManager.removeMidiInputDeviceCallback ({}, &player);
    deviceManager.removeAudioCallback (&maxSizeEnforcer);
    shouldMuteInput.removeListener (this);
}

void KestrixStandalonePluginHolder::init (bool enableAudioInput, const juce::String& preferredDefaultDeviceName)
{
    // Registered before a device is opened, so the start of the first device already reaches the
    // callback.
    deviceManager.addAudioCallback (&maxSizeEnforcer);
    // The empty identifier subscribes the player to every enabled MIDI input, not to a particular
    // one.
    deviceManager.addMidiInputDeviceCallback ({}, &player);
    reloadAudioDeviceState (enableAudioInput, preferredDefaultDeviceName, options.get());
    // The stored state goes in before the player gets the processor, so the first block played
    // already uses it.
    reloadPluginState();
    startPlaying();

    // Nothing is enabled at this point; the first tick finds the devices and switches them on.
    if (autoOpenMidiDevices)
        startTimer (500);
}

//==============================================================================================
void KestrixStandalonePluginHolder::createPlugin()
{
    // The wrapper type has to be set before the factory runs, because a processor picks it up
    // while it is being constructed. It goes back to undefined afterwards, so that processors
    // created later are not marked as standalone.
    juce::PluginHostType::jucePlugInClientCurrentWrapperType = juce::AudioProcessor::wrapperType_Standalone;
    juce::AudioProcessor::setTypeOfNextNewPlugin (juce::AudioProcessor::wrapperType_Standalone);
    processor.reset (::createPluginFilter());
    juce::AudioProcessor::setTypeOfNextNewPlugin (juce::AudioProcessor::wrapperType_Undefined);

    // Extra buses such as side chains have no device channels here, so only the main ones stay
    // enabled.
    processor->disableNonMainBuses();
    processor->setRateAndBufferSizeDetails (startRate, startBlockSize);
    // With inputs and outputs both present, a microphone can pick up the speakers, which is why
    // the window offers its mute prompt.
    processorHasPotentialFeedbackLoop = getNumInputChannels() > 0 && getNumOutputChannels() > 0;
}

void KestrixStandalonePluginHolder::deletePlugin()
{
    // The player holds a plain pointer to the processor and must drop it before the object is
    // freed.
    stopPlaying();
    processor = nullptr;
}

int KestrixStandalonePluginHolder::getNumInputChannels() const
{
    if (processor == nullptr)
        return 0;

    // The first entry of a given configuration overrides the processor's main bus; further entries
    // are not consulted.
    return channelConfiguration.isEmpty() ? processor->getMainBusNumInputChannels()
                                          : channelConfiguration.getReference (0).numIns;
}

int KestrixStandalonePluginHolder::getNumOutputChannels() const
{
    if (processor == nullptr)
        return 0;

    return channelConfiguration.isEmpty() ? processor->getMainBusNumOutputChannels()
                                          : channelConfiguration.getReference (0).numOuts;
}

void KestrixStandalonePluginHolder::startPlaying()
{
    // If a device is already running, the player prepares the processor here with the device's
    // rate and block size.
    player.setProcessor (processor.get());
}

void KestrixStandalonePluginHolder::stopPlaying()
{
    player.setProcessor (nullptr);
}

//==============================================================================================
void KestrixStandalonePluginHolder::reloadAudioDeviceState (bool enableAudioInput,
                                                            const juce::String& preferredDefaultDeviceName,
                                                            const juce::AudioDeviceManager::AudioDeviceSetup* preferredSetupOptions)
{
    std::unique_ptr<juce::XmlElement> savedState;

    if (settings != nullptr)
    {
        savedState = settings->getXmlValue (audioSetupKey);
        // A missing key counts as muted, so a first launch cannot start with a howl.
        shouldMuteInput.setValue (settings->getBoolValue (shouldMuteInputKey, true));
    }

    // Counted from the processor, so createPlugin() has to have run; the isMidiEffect() test below
    // dereferences it as well.
    const auto inputChannels = getNumInputChannels();
    auto outputChannels = getNumOutputChannels();

    // A MIDI effect without audio still needs a device that calls it back.
    if (inputChannels == 0 && outputChannels == 0 && processor->isMidiEffect())
        outputChannels = 1;

    // The manager opens the default device when the saved set-up is not its own or fails.
    deviceManager.initialise (enableAudioInput ? inputChannels : 0, outputChannels, savedState.get(),
                              true, preferredDefaultDeviceName, preferredSetupOptions);
}

void KestrixStandalonePluginHolder::saveAudioDeviceState()
{
    if (settings == nullptr)
        return;

    // The manager returns null as long as its set-up was not explicitly changed. An empty value is
    // then stored, and the next launch opens the default device again.
    const auto xml = deviceManager.createStateXml();
    settings->setValue (audioSetupKey, xml.get());
    settings->setValue (shouldMuteInputKey, (bool) shouldMuteInput.getValue());
}

void KestrixStandalonePluginHolder::reloadPluginState()
{
    if (settings == nullptr || processor == nullptr)
        return;

    juce::MemoryBlock data;

    // A missing or undecodable value leaves the processor in its default state.
    if (data.fromBase64Encoding (settings->getValue (filterStateKey)) && data.getSize() > 0)
        processor->setStateInformation (data.getData(), (int) data.getSize());
}

void KestrixStandalonePluginHolder::savePluginState()
{
    if (settings == nullptr || processor == nullptr)
        return;

    juce::MemoryBlock data;
    processor->getStateInformation (data);
    // This is JUCE's own Base64 form with the size in front, readable by fromBase64Encoding() but
    // not by ordinary decoders. Only the property set changes here; writing the file is up to its
    // owner.
    settings->setValue (filterStateKey, data.toBase64Encoding());
}

//==============================================================================================
juce::File KestrixStandalonePluginHolder::getLastFile() const
{
    juce::File file;

    if (settings != nullptr)
    {
        const auto path = settings->getValue (lastStateFileKey);

        // An empty or relative path is skipped, because juce::File expects an absolute one; the
        // user's documents folder is then returned.
        if (juce::File::isAbsolutePath (path))
            file = juce::File (path);
    }

    return file == juce::File() ? juce::File::getSpecialLocation (juce::File::userDocumentsDirectory) : file;
}

void KestrixStandalonePluginHolder::setLastFile (const juce::FileChooser& chooser)
{
    if (settings != nullptr)
        settings->setValue (lastStateFileKey, chooser.getResult().getFullPathName());
}

juce::String KestrixStandalonePluginHolder::getFilePatterns (const juce::String& fileSuffix)
{
    if (fileSuffix.isEmpty())
        return {};

    // Both "abc" and ".abc" become "*.abc"; an empty suffix gives an empty pattern, which does not
    // filter.
    return (fileSuffix.startsWithChar ('.') ? "*" : "*.") + fileSuffix;
}

bool KestrixStandalonePluginHolder::writeStateFile (const juce::File& file, const juce::MemoryBlock& state)
{
    // The data goes to a temporary file that then replaces the target, so a failed write leaves
    // the old file in place. With an empty block, JUCE deletes the target instead.
    return file.replaceWithData (state.getData(), state.getSize());
}

bool KestrixStandalonePluginHolder::loadStateFile (const juce::File& file)
{
    juce::MemoryBlock data;

    // The file is read completely before the processor is touched, so a failed read changes
    // nothing. True says that the data was read and handed over, not that the processor accepted
    // it.
    if (processor == nullptr || ! file.loadFileAsData (data))
        return false;

    processor->setStateInformation (data.getData(), (int) data.getSize());
    return true;
}

void KestrixStandalonePluginHolder::askUserToSaveState (const juce::String& fileSuffix)
{
    // The chooser must outlive this call, since launchAsync() returns at once, hence the member. A
    // new request replaces a chooser that is still open.
    stateFileChooser = std::make_unique<juce::FileChooser> ("Save current state", getLastFile(),
                                                            getFilePatterns (fileSuffix));
    const auto flags = juce::FileBrowserComponent::saveMode | juce::FileBrowserComponent::canSelectFiles
                     | juce::FileBrowserComponent::warnAboutOverwriting;

    stateFileChooser->launchAsync (flags, [this] (const juce::FileChooser& chooser)
    {
        // Cancelling yields an empty file. The processor is tested here and not before the launch,
        // because it can be replaced while the dialog is open.
        if (chooser.getResult() == juce::File() || processor == nullptr)
            return;

        // Remembered before the write, so the next dialog starts from this file even if saving
        // fails.
        setLastFile (chooser);

        juce::MemoryBlock data;
        processor->getStateInformation (data);

        if (! writeStateFile (chooser.getResult(), data))
            juce::AlertWindow::showMessageBoxAsync (juce::MessageBoxIconType::WarningIcon, "Error whilst saving",
                                                    "Couldn't write to the specified file!");
    });
}

void KestrixStandalonePluginHolder::askUserToLoadState (const juce::String& fileSuffix)
{
    stateFileChooser = std::make_unique<juce::FileChooser> ("Load a saved state", getLastFile(),
                                                            getFilePatterns (fileSuffix));
    const auto flags = juce::FileBrowserComponent::openMode | juce::FileBrowserComponent::canSelectFiles;

    stateFileChooser->launchAsync (flags, [this] (const juce::FileChooser& chooser)
    {
        if (chooser.getResult() == juce::File())
            return;

        // As when saving, the choice is kept even if the file then turns out to be unreadable.
        setLastFile (chooser);

        if (! loadStateFile (chooser.getResult()))
            juce::AlertWindow::showMessageBoxAsync (juce::MessageBoxIconType::WarningIcon, "Error whilst loading",
                                                    "Couldn't read from the specified file!");
    });
}

//==============================================================================================
void KestrixStandalonePluginHolder::showAudioSettingsDialog()
{
    int maxNumInputs = 0, maxNumOutputs = 0;

    if (! channelConfiguration.isEmpty())
    {
        const auto& defaultConfig = channelConfiguration.getReference (0);
        maxNumInputs = std::max (0, (int) defaultConfig.numIns);
        maxNumOutputs = std::max (0, (int) defaultConfig.numOuts);
    }

    // A main bus of the processor overrides the configured count for its direction. The
    // configuration therefore matters only where that bus or the processor is missing.
    if (processor != nullptr)
    {
        if (auto* bus = processor->getBus (true, 0))
            maxNumInputs = std::max (0, bus->getDefaultLayout().size());

        if (auto* bus = processor->getBus (false, 0))
            maxNumOutputs = std::max (0, bus->getDefaultLayout().size());
    }

    auto content = std::make_unique<SettingsComponent> (*this, deviceManager, maxNumInputs, maxNumOutputs);
    content->setSize (dialogWidth, 550);
    content->setToRecommendedSize();
    // Ownership moves to the dialog at release(), so this plain pointer is what remains for the
    // resizing below. The background colour is looked up before that, while content is still set.
    auto* settingsContent = content.get();

    juce::DialogWindow::LaunchOptions launch;
    launch.dialogBackgroundColour = content->getLookAndFeel().findColour (juce::ResizableWindow::backgroundColourId);
    launch.content.setOwned (content.release());
    launch.dialogTitle = "Audio/MIDI Settings";
    launch.escapeKeyTriggersCloseButton = true;
    launch.useNativeTitleBar = true;
    launch.resizable = false;
    launch.useBottomRightCornerResizer = false;

    if (auto* dialog = launch.launchAsync())
    {
        // The framework's dialog takes its size before it switches to the native title bar,
        // and the content would inherit the border it no longer has; size it again.
        settingsContent->setSize (dialogWidth, settingsContent->getHeight());
        settingsContent->setToRecommendedSize();
        dialog->centreWithSize (dialog->getWidth(), dialog->getHeight());
    }
}

int KestrixStandalonePluginHolder::getMidiChannel() const
{
    // A processor of another type has no channel to report and gives -1.
    if (auto* base = dynamic_cast<KestrixProcessor*> (processor.get()))
        return base->midiChannel.load();

    return -1;
}

void KestrixStandalonePluginHolder::setMidiChannel (int channel)
{
    // Setting asks for the narrower type, because saveSettings() is called on it. The number is
    // sanitised before it is stored, so the processor is not handed the raw argument, and other
    // processors ignore the call.
    if (auto* velk = dynamic_cast<VelkProcessor*> (processor.get()))
    {
        velk->midiChannel = ProcessorSettings::sanitisedMidiChannel (channel);
        velk->saveSettings();
    }
}

KestrixStandalonePluginHolder* KestrixStandalonePluginHolder::getInstance()
{
    if (juce::PluginHostType::getPluginLoadedAs() != juce::AudioProcessor::wrapperType_Standalone)
        return nullptr;

    // Searches the top-level windows instead of keeping a static pointer. While the window is
    // still constructing its holder, the answer is null, because pluginHolder is assigned only
    // after the holder's constructor returns.
    auto& desktop = juce::Desktop::getInstance();

    for (int i = 0; i < desktop.getNumComponents(); ++i)
        if (auto* window = dynamic_cast<KestrixStandaloneFilterWindow*> (desktop.getComponent (i)))
            return window->getPluginHolder();

    return nullptr;
}

//==============================================================================================
void KestrixStandalonePluginHolder::audioDeviceIOCallbackWithContext (const float* const* inputChannelData,
                                                                      int numInputChannels,
                                                                      float* const* outputChannelData,
                                                                      int numOutputChannels, int numSamples,
                                                                      const juce::AudioIODeviceCallbackContext& context)
{
    if (muteInput)
    {
        // The player is given silent channels in place of the device's. They were sized in
        // audioDeviceAboutToStart(), so nothing is allocated here, and the block must not be
        // longer than the size the device announced.
        emptyBuffer.clear();
        inputChannelData = emptyBuffer.getArrayOfReadPointers();
    }

    player.audioDeviceIOCallbackWithContext (inputChannelData, numInputChannels, outputChannelData,
                                             numOutputChannels, numSamples, context);

    // Measured after the player has filled the outputs, over all channels that exist. For samples
    // of 0.2 and -0.7 the peak is 0.7.
    float peak = 0.0f;

    for (int c = 0; c < numOutputChannels; ++c)
        if (outputChannelData[c] != nullptr)
            for (int i = 0; i < numSamples; ++i)
                peak = std::max (peak, std::abs (outputChannelData[c][i]));

    // Only the audio thread raises it; the message thread takes it with an exchange.
    if (peak > outputPeak.load (std::memory_order_relaxed))
        outputPeak.store (peak, std::memory_order_relaxed);
}

void KestrixStandalonePluginHolder::audioDeviceAboutToStart (juce::AudioIODevice* device)
{
    // One channel for each active input, at the full block size. The allocation happens here
    // because the audio callback must not do it.
    emptyBuffer.setSize (device->getActiveInputChannels().countNumberOfSetBits(),
                         device->getCurrentBufferSizeSamples());
    emptyBuffer.clear();
    player.audioDeviceAboutToStart (device);
    player.setMidiOutput (deviceManager.getDefaultMidiOutput());
}

void KestrixStandalonePluginHolder::audioDeviceStopped()
{
    // Undoes the start in reverse: the MIDI output is taken away before the player is told to
    // stop.
    player.setMidiOutput (nullptr);
    player.audioDeviceStopped();
    emptyBuffer.setSize (0, 0);
}

void KestrixStandalonePluginHolder::valueChanged (juce::Value& value)
{
    // The audio callback reads this copy, because a juce::Value belongs to the message thread.
    muteInput = (bool) value.getValue();
}

void KestrixStandalonePluginHolder::timerCallback()
{
    const auto newMidiDevices = juce::MidiInput::getAvailableDevices();

    // An unchanged list ends the tick, so choices made in the settings dialog are not overridden
    // every 500 ms.
    if (newMidiDevices == lastMidiDevices)
        return;

    // Only differences are acted on: going from A, B to B, C disables A, enables C and leaves B as
    // the user set it. A device that is unplugged and comes back counts as new and is enabled
    // again.
    for (const auto& oldDevice : lastMidiDevices)
        if (! newMidiDevices.contains (oldDevice))
            deviceManager.setMidiInputDeviceEnabled (oldDevice.identifier, false);

    for (const auto& newDevice : newMidiDevices)
        if (! lastMidiDevices.contains (newDevice))
            deviceManager.setMidiInputDeviceEnabled (newDevice.identifier, true);

    lastMidiDevices = newMidiDevices;
}

//==============================================================================================
void KestrixStandalonePluginHolder::CallbackMaxSizeEnforcer::audioDeviceAboutToStart (juce::AudioIODevice* device)
{
    // The sizes and pointer tables are ready before the inner callback hears of the start.
    // Resizing here spares the audio callback any allocation.
    maximumSize = device->getCurrentBufferSizeSamples();
    storedInputChannels.resize ((size_t) device->getActiveInputChannels().countNumberOfSetBits());
    storedOutputChannels.resize ((size_t) device->getActiveOutputChannels().countNumberOfSetBits());
    inner.audioDeviceAboutToStart (device);
}

void KestrixStandalonePluginHolder::CallbackMaxSizeEnforcer::audioDeviceIOCallbackWithContext (
    const float* const* inputChannelData, int numInputChannels, float* const* outputChannelData,
    int numOutputChannels, int numSamples, const juce::AudioIODeviceCallbackContext& context)
{
    // A device that announced no size (or a callback before the start) passes through whole.
    const int blockLimit = maximumSize > 0 ? maximumSize : numSamples;
    // The smaller count keeps the loops inside the pointer tables, so channels beyond those active
    // at the start are not passed on. std::max stops a negative count from turning into a huge
    // size_t.
    const auto inputs = std::min ((size_t) std::max (0, numInputChannels), storedInputChannels.size());
    const auto outputs = std::min ((size_t) std::max (0, numOutputChannels), storedOutputChannels.size());

    // With a limit of 512 and 1200 samples, the inner callback runs three times, with 512, 512 and
    // 176 samples at positions 0, 512 and 1024. The limit is positive whenever there are samples,
    // so the loop ends; with none, the inner callback is not called.
    for (int position = 0; position < numSamples;)
    {
        const int blockLength = std::min (blockLimit, numSamples - position);

        // Only the pointers move forward; no audio is copied. A null channel stays null, since
        // adding the position would make it look valid.
        for (size_t c = 0; c < inputs; ++c)
            storedInputChannels[c] = inputChannelData[c] != nullptr ? inputChannelData[c] + position : nullptr;

        for (size_t c = 0; c < outputs; ++c)
            storedOutputChannels[c] = outputChannelData[c] != nullptr ? outputChannelData[c] + position : nullptr;

        inner.audioDeviceIOCallbackWithContext (storedInputChannels.data(), (int) inputs,
                                                storedOutputChannels.data(), (int) outputs,
                                                blockLength, context);
        position += blockLength;
    }
}

void KestrixStandalonePluginHolder::CallbackMaxSizeEnforcer::audioDeviceStopped()
{
    inner.audioDeviceStopped();
}
} // namespace kestrix
