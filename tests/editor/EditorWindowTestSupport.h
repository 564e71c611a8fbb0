#pragma once

#include "editor/PlatformServices.h"
#include "editor/VelkEditor.h"
#include "editor/VelkPluginWindow.h"
#include "processor/VelkProcessor.h"
#include "tests/support/MessagePump.h"
#include "tests/support/TemporaryDataRoot.h"

#include <gtest/gtest.h>

#include <deque>
#include <functional>
#include <memory>

// Helpers of the editor tests: a processor with its editor under the test's own data root, the
// desktop services replaced by a recorder, a parameter listener that records gestures.
namespace velk::test
{
// Stands in for the browser, the file manager and the dialogs. Every call is recorded as one
// line ("browser <url>", "save <title>", "ask <title>|<question>", "message <title>|<text>").
// A save dialog answers `nextSaveChoice`; a question is answered with `answerOk`, at once
// unless `holdAnswers` keeps it in `heldAnswers` for the test to give later.
class RecordingServices final : public PlatformServices
{
public:
    bool openInBrowser (const juce::URL& address) override;
    bool showInFileManager (const juce::File& folderOrFile) override;
    void chooseFileToSave (const juce::String& title, const juce::File& initialFile,
                           const juce::String& filePatterns,
                           std::function<void (const juce::File&)> onChosen) override;
    void chooseFilesToOpen (const juce::String& title, const juce::File& initialFolder,
                            const juce::String& filePatterns, bool allowMultiple,
                            std::function<void (const juce::Array<juce::File>&)> onChosen) override;
    void chooseFileOrFolderToOpen (const juce::String& title, const juce::File& initialFolder,
                                   const juce::String& filePatterns,
                                   std::function<void (const juce::File&)> onChosen) override;
    void showMessage (const juce::String& title, const juce::String& message) override;
    void askOkCancel (const juce::String& title, const juce::String& question,
                      std::function<void (bool ok)> onAnswer) override;

    juce::StringArray calls;
    juce::File nextSaveChoice;
    juce::Array<juce::File> nextOpenChoice;
    bool answerOk = true;
    bool holdAnswers = false;
    std::deque<std::function<void (bool)>> heldAnswers;
};

// Records every gesture and host notification of a processor's parameters:
// "begin <index>", "value <index>", "end <index>".
class GestureRecorder final : public juce::AudioProcessorParameter::Listener
{
public:
    explicit GestureRecorder (juce::AudioProcessor& processor);
    ~GestureRecorder() override;
    void parameterValueChanged (int index, float) override;
    void parameterGestureChanged (int index, bool starting) override;
    juce::StringArray events;

private:
    juce::AudioProcessor& processor;
};

// A processor and its editor, made fresh for each test under a temporary data root.
class EditorTest : public ::testing::Test
{
protected:
    void SetUp() override;
    void TearDown() override;

    // Closes the editor (if open) and opens a new one on the same processor.
    void reopenEditor();
    VelkPluginWindow& window() { return *editor->getWindow(); }
    juce::RangedAudioParameter& parameter (int index) { return *processor->parameter (index); }

    TemporaryDataRoot root;
    juce::ScopedJuceInitialiser_GUI framework;
    std::unique_ptr<VelkProcessor> processor;
    std::unique_ptr<VelkEditor> editor;
    RecordingServices* services = nullptr;
};

juce::MouseEvent mouseEventOn (juce::Component& component, juce::Point<float> position,
                               juce::ModifierKeys mods, int clicks = 1);
} // namespace velk::test
