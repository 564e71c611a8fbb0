#pragma once

#include "standalone/KestrixStandalonePluginHolder.h"

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>

namespace kestrix
{
/** The standalone program's one top-level window: owns the plug-in holder and a content
    component that shows the processor's editor, keeps its size in step with the editor's own
    limits, remembers its position ("windowX", "windowY") and saves the processor state when
    its close button is pressed. It uses the system's title bar, so the "Options" button beside
    it has no height: the editor's settings menu opens the audio/MIDI settings instead.

    Threads: message thread; creating and deleting the editor takes the processor's callback
    lock, which the audio thread holds while it runs a block. */
class KestrixStandaloneFilterWindow : public juce::DocumentWindow,
                                      private juce::Button::Listener
{
public:
    using PluginInOuts = KestrixStandalonePluginHolder::PluginInOuts;

    KestrixStandaloneFilterWindow (const juce::String& title, juce::Colour backgroundColour,
                                   juce::PropertySet* settingsToUse, bool takeOwnershipOfSettings,
                                   const juce::String& preferredDefaultDeviceName = {},
                                   const juce::AudioDeviceManager::AudioDeviceSetup* preferredSetupOptions = nullptr,
                                   const juce::Array<PluginInOuts>& constrainToConfiguration = {},
                                   bool autoOpenMidiDevices = false,
                                   std::unique_ptr<juce::AudioIODeviceType> onlyDeviceType = {});
    ~KestrixStandaloneFilterWindow() override;

    juce::AudioProcessor* getAudioProcessor() const noexcept { return pluginHolder->processor.get(); }
    juce::AudioDeviceManager& getDeviceManager() const noexcept { return pluginHolder->deviceManager; }

    /** Deletes and re-creates the processor in its default state ("filterState" removed). */
    void resetToDefaultState();

    void closeButtonPressed() override;
    void resized() override;

    /** The Options menu's choice: 1 audio/MIDI settings, 2 save state, 3 load state, 4 reset. */
    void handleMenuResult (int result);
    static void menuCallback (int result, KestrixStandaloneFilterWindow* window);

    virtual KestrixStandalonePluginHolder* getPluginHolder() { return pluginHolder.get(); }

    /** Where the window of `width` x `height` opens: at the saved "windowX"/"windowY" moved
        inside the user area of the display that holds most of it, or, when either is missing
        (-100), centred on the primary display's user area. */
    static juce::Rectangle<int> getWindowScreenBounds (const juce::PropertySet* settings,
                                                       const juce::Array<juce::Displays::Display>& displays,
                                                       int width, int height);

    class MainContentComponent;
    MainContentComponent* getMainContent() const;

    std::unique_ptr<KestrixStandalonePluginHolder> pluginHolder;

    /** What the close button calls after saving the state: the application's quit. */
    std::function<void()> quitApplication = [] { juce::JUCEApplicationBase::quit(); };

private:
    /** Asks the editor's own constrainer, so the window only takes sizes the editor accepts. */
    struct DecoratorConstrainer : public juce::ComponentBoundsConstrainer
    {
        void checkBounds (juce::Rectangle<int>& bounds, const juce::Rectangle<int>& previousBounds,
                          const juce::Rectangle<int>& limits, bool isStretchingTop, bool isStretchingLeft,
                          bool isStretchingBottom, bool isStretchingRight) override;

        MainContentComponent* contentComponent = nullptr;
    };

    void updateContent();
    void buttonClicked (juce::Button*) override;
    void buttonStateChanged (juce::Button*) override {}

    juce::TextButton optionsButton { "Options" };
    DecoratorConstrainer decoratorConstrainer;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (KestrixStandaloneFilterWindow)
};

/** Shows the processor's editor (or a generic one when it has none) and follows its size. */
class KestrixStandaloneFilterWindow::MainContentComponent : public juce::Component,
                                                            private juce::Value::Listener,
                                                            private juce::Button::Listener,
                                                            private juce::ComponentListener
{
public:
    explicit MainContentComponent (KestrixStandaloneFilterWindow& filterWindow);
    ~MainContentComponent() override;

    void resized() override;

    juce::AudioProcessorEditor* getEditor() const noexcept { return editor.get(); }
    juce::ComponentBoundsConstrainer* getEditorConstrainer() const;

    /** The window's native frame plus its content border. */
    juce::BorderSize<int> computeBorder() const;

    bool isPromptPending() const noexcept { return promptPending; }

private:
    void inputMutedChanged (bool newInputMutedValue);
    void valueChanged (juce::Value& value) override;
    void buttonClicked (juce::Button*) override;
    void componentMovedOrResized (juce::Component&, bool wasMoved, bool wasResized) override;
    juce::Rectangle<int> getSizeToContainEditor() const;

    KestrixStandaloneFilterWindow& owner;
    std::unique_ptr<juce::AudioProcessorEditor> editor;
    juce::Value inputMutedValue;
    bool shouldShowNotification = false;
    bool promptPending = false;
    bool preventResizingEditor = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MainContentComponent)
};
} // namespace kestrix
