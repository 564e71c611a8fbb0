#pragma once

#include "standalone/KestrixStandaloneFilterWindow.h"
#include "standalone/QuitSignals.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

namespace kestrix
{
/** The standalone program's application object: opens the properties file
    (~/.config/Corvessa/VELK.settings), creates the main window, and quits the way the close
    button does when the system or a signal (Ctrl-C, SIGTERM, SIGHUP) asks: the processor
    state is saved first, then the window (its position) and the holder (the device set-up)
    are deleted and the file is written. Without a display it says so and ends.

    Threads: message thread. */
class KestrixStandaloneFilterApp : public juce::JUCEApplication
{
public:
    KestrixStandaloneFilterApp();
    ~KestrixStandaloneFilterApp() override;

    const juce::String getApplicationName() override;
    const juce::String getApplicationVersion() override;
    bool moreThanOneInstanceAllowed() override { return true; }
    void initialise (const juce::String& commandLine) override;
    void shutdown() override;
    void anotherInstanceStarted (const juce::String&) override {}
    void systemRequestedQuit() override;

    virtual KestrixStandaloneFilterWindow* createWindow();

    /** Where and how the properties file is kept. */
    static juce::PropertiesFile::Options propertiesOptions();

    KestrixStandaloneFilterWindow* getMainWindow() const noexcept { return mainWindow.get(); }

protected:
    juce::ApplicationProperties appProperties;
    std::unique_ptr<KestrixStandaloneFilterWindow> mainWindow;

private:
    class TestNote;

    std::unique_ptr<QuitSignals> quitSignals;
    std::unique_ptr<TestNote> testNote;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (KestrixStandaloneFilterApp)
};
} // namespace kestrix

/** The framework's standalone client starts the application this returns. */
juce::JUCEApplicationBase* juce_CreateApplication();
