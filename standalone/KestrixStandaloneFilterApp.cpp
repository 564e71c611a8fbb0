/*
 * Takes the standalone program from launch to exit. The constructor fixes where the properties
 * live; initialise() checks for a display, installs the signal handling and opens the window,
 * which works on the settings that appProperties owns. A system or signal request to quit goes
 * through systemRequestedQuit(), which saves the processor state and retries until no modal
 * component is left. shutdown() then deletes the window before the properties are saved, because
 * the destructors below it still write to them.
 */
#include "standalone/KestrixStandaloneFilterApp.h"

#include "processor/MakerFolders.h"
#include "processor/StateDocument.h"

#include <cstdio>

namespace kestrix
{
/** The test run's probe (VELK_TEST_MODE=1 and "--test-note" on the command line): plays
    middle C through the player's MIDI collector, as a MIDI input would, and prints the peak
    output level it reached, so a test can hear the whole program without a MIDI device.
    With "--test-settings-dialog" it then opens the audio/MIDI settings the way the editor's
    settings menu does, through StandaloneHost. */
class KestrixStandaloneFilterApp::TestNote : private juce::Timer
{
public:
    TestNote (KestrixStandaloneFilterApp& application, bool openSettingsAfterwards)
        : app (application), openSettings (openSettingsAfterwards)
    {
        std::printf ("VELK ready\n");
        std::fflush (stdout);
        // The first tick, after 500 ms, starts the note and the second releases it, so it sounds
        // for about half a second.
        startTimer (500);
    }

private:
    void timerCallback() override
    {
        auto* window = app.getMainWindow();

        if (window == nullptr)
            return stopTimer();

        auto& holder = *window->getPluginHolder();
        auto& collector = holder.player.getMidiMessageCollector();
        // The collector wants seconds on the high-resolution millisecond counter, so 12500 ms
        // becomes 12.5.
        const auto now = juce::Time::getMillisecondCounterHiRes() * 0.001;

        if (step++ == 0)
        {
            // The result is dropped on purpose: taking the peak here keeps earlier output out of
            // the figure printed after the note.
            holder.takeOutputPeak();
            collector.addMessageToQueue (juce::MidiMessage::noteOn (1, 60, (juce::uint8) 100).withTimeStamp (now));
            return;
        }

        collector.addMessageToQueue (juce::MidiMessage::noteOff (1, 60).withTimeStamp (now));
        stopTimer();

        if (openSettings)
            if (auto* host = StandaloneHost::find (*holder.processor))
                host->showAudioSettingsDialog();

        auto* device = holder.deviceManager.getCurrentAudioDevice();
        std::printf ("VELK test note: peak %.4f, device \"%s\" (%s)\n", (double) holder.takeOutputPeak(),
                     device != nullptr ? device->getName().toRawUTF8() : "",
                     holder.deviceManager.getCurrentAudioDeviceType().toRawUTF8());
        std::fflush (stdout);
    }

    KestrixStandaloneFilterApp& app;
    const bool openSettings;
    int step = 0;
};

//==============================================================================================
KestrixStandaloneFilterApp::KestrixStandaloneFilterApp()
{
    appProperties.setStorageParameters (propertiesOptions());
}

KestrixStandaloneFilterApp::~KestrixStandaloneFilterApp() = default;

juce::PropertiesFile::Options KestrixStandaloneFilterApp::propertiesOptions()
{
    juce::PropertiesFile::Options options;
    options.applicationName = velk::MakerFolders::productName;
    options.filenameSuffix = ".settings";
    // Below the home folder on Linux: ~/.config/Corvessa/VELK.settings.
    options.folderName = juce::String (".config/") + velk::MakerFolders::makerName;
    options.osxLibrarySubFolder = juce::String ("Application Support/") + velk::MakerFolders::makerName;
    options.commonToAllUsers = false;
    options.ignoreCaseOfKeyNames = false;
    options.doNotSave = false;
    // Each change restarts a three-second wait before the file is written; shutdown() saves
    // whatever is still waiting.
    options.millisecondsBeforeSaving = 3000;
    options.storageFormat = juce::PropertiesFile::storeAsXML;
    options.processLock = nullptr;
    return options;
}

const juce::String KestrixStandaloneFilterApp::getApplicationName()
{
    return velk::MakerFolders::productName;
}

const juce::String KestrixStandaloneFilterApp::getApplicationVersion()
{
    return velk::StateDocument::version;
}

KestrixStandaloneFilterWindow* KestrixStandaloneFilterApp::createWindow()
{
    // The first false leaves the settings with appProperties, so the window has to go before they
    // do. The empty channel configuration lets the processor's main buses decide the channel
    // counts.
    return new KestrixStandaloneFilterWindow (getApplicationName(),
                                              juce::LookAndFeel::getDefaultLookAndFeel().findColour (juce::ResizableWindow::backgroundColourId),
                                              appProperties.getUserSettings(), false, {}, nullptr, {}, false);
}

void KestrixStandaloneFilterApp::initialise (const juce::String& commandLine)
{
    // Without DISPLAY the framework would try ":0.0", which may be somebody else's server.
    const bool displayNamed = juce::SystemStats::getEnvironmentVariable ("DISPLAY", {}).trim().isNotEmpty();

    // The order of the tests matters: with DISPLAY unset or blank, the desktop is not asked for
    // its displays here.
    if (! displayNamed || juce::Desktop::getInstance().getDisplays().displays.isEmpty())
    {
        std::fprintf (stderr, "VELK needs a graphical display, and none could be opened%s.\n",
                      displayNamed ? "" : " (DISPLAY is not set)");
        // The shutdown() that follows finds the window, the probe and the signal handler still
        // null, which its resets accept.
        setApplicationReturnValue (1);
        quit();
        return;
    }

    // The application is looked up when the signal is handled, so a request that finds no instance
    // is ignored.
    quitSignals = std::make_unique<QuitSignals> ([] {
        if (auto* app = juce::JUCEApplicationBase::getInstance())
            app->systemRequestedQuit();
    });

    mainWindow.reset (createWindow());
    mainWindow->setVisible (true);

    const auto arguments = juce::StringArray::fromTokens (commandLine, true);

    if (juce::SystemStats::getEnvironmentVariable ("VELK_TEST_MODE", {}) == "1" && arguments.contains ("--test-note"))
        testNote = std::make_unique<TestNote> (*this, arguments.contains ("--test-settings-dialog"));
}

void KestrixStandaloneFilterApp::shutdown()
{
    // The probe goes first because its timer reaches the window through the application. Deleting
    // the window stores its position and the device set-up, so saving any earlier would lose both.
    testNote = nullptr;
    mainWindow = nullptr;
    appProperties.saveIfNeeded();
    quitSignals = nullptr;
}

void KestrixStandaloneFilterApp::systemRequestedQuit()
{
    if (mainWindow != nullptr)
        mainWindow->getPluginHolder()->savePluginState();

    // True means something modal was open. Its dismissal is delivered later through the message
    // loop, so the whole request is repeated after 100 ms, saving the state again, until nothing
    // is left to cancel and quit() runs.
    if (juce::ModalComponentManager::getInstance()->cancelAllModalComponents())
    {
        juce::Timer::callAfterDelay (100, [] {
            if (auto* app = juce::JUCEApplicationBase::getInstance())
                app->systemRequestedQuit();
        });
    }
    else
    {
        quit();
    }
}
} // namespace kestrix

juce::JUCEApplicationBase* juce_CreateApplication()
{
    return new kestrix::KestrixStandaloneFilterApp();
}
