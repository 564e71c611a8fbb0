/*
 * Sets up the editor fixture and turns what the window asks of the desktop into text lines. SetUp
 * makes a processor and then an editor; each reopening gives the new window a fresh
 * RecordingServices, which the window owns while `services` keeps its address for the test. Calls
 * and parameter notifications become strings in arrival order, so a test can check content and
 * sequence by comparing text. File choosers answer inside the call itself from values the test has
 * set beforehand.
 */
#include "tests/editor/EditorWindowTestSupport.h"

#include "tests/support/WindowManagerAtoms.h"

namespace velk::test
{
// Before any test opens the display: windows can then go on a bare X server.
[[maybe_unused]] const bool atomsBeforeTests = createWindowManagerAtomsBeforeTests();

bool RecordingServices::openInBrowser (const juce::URL& address)
{
    calls.add ("browser " + address.toString (true));
    return true;
}

bool RecordingServices::showInFileManager (const juce::File& folderOrFile)
{
    calls.add ("files " + folderOrFile.getFullPathName());
    return true;
}

void RecordingServices::chooseFileToSave (const juce::String& title, const juce::File& initialFile,
                                          const juce::String& filePatterns,
                                          std::function<void (const juce::File&)> onChosen)
{
    // The line goes in before the callback runs, so whatever the callback sets off is recorded
    // after it.
    calls.add ("save " + title + "|" + initialFile.getFullPathName() + "|" + filePatterns);
    onChosen (nextSaveChoice);
}

void RecordingServices::chooseFilesToOpen (const juce::String& title, const juce::File&,
                                           const juce::String& filePatterns, bool,
                                           std::function<void (const juce::Array<juce::File>&)> onChosen)
{
    calls.add ("open " + title + "|" + filePatterns);
    onChosen (nextOpenChoice);
}

void RecordingServices::chooseFileOrFolderToOpen (const juce::String& title, const juce::File&,
                                                  const juce::String& filePatterns,
                                                  std::function<void (const juce::File&)> onChosen)
{
    calls.add ("open " + title + "|" + filePatterns);
    // With nothing set the answer is a default File, as JUCE's chooser gives for a cancelled
    // dialog. Of several files only the first is passed on.
    onChosen (nextOpenChoice.isEmpty() ? juce::File() : nextOpenChoice.getFirst());
}

void RecordingServices::showMessage (const juce::String& title, const juce::String& message)
{
    calls.add ("message " + title + "|" + message);
}

void RecordingServices::askOkCancel (const juce::String& title, const juce::String& question,
                                     std::function<void (bool ok)> onAnswer)
{
    calls.add ("ask " + title + "|" + question);

    // Held answers queue in the order of asking, so the front one belongs to the oldest question.
    if (holdAnswers)
        heldAnswers.push_back (std::move (onAnswer));
    else
        onAnswer (answerOk);
}

GestureRecorder::GestureRecorder (juce::AudioProcessor& p) : processor (p)
{
    // The destructor walks the same parameter list again, so the processor must outlive the
    // recorder.
    for (auto* each : processor.getParameters())
        each->addListener (this);
}

GestureRecorder::~GestureRecorder()
{
    for (auto* each : processor.getParameters())
        each->removeListener (this);
}

void GestureRecorder::parameterValueChanged (int index, float)
{
    events.add ("value " + juce::String (index));
}

void GestureRecorder::parameterGestureChanged (int index, bool starting)
{
    events.add ((starting ? "begin " : "end ") + juce::String (index));
}

void EditorTest::SetUp()
{
    processor = std::make_unique<VelkProcessor>();
    reopenEditor();
}

void EditorTest::TearDown()
{
    // JUCE expects an editor to be deleted before the processor it was created from.
    editor.reset();
    processor.reset();
}

void EditorTest::reopenEditor()
{
    // The old editor goes first, so two never exist on one processor. Its recorder goes with its
    // window, so a test must fetch `services` and `window()` again after reopening.
    editor.reset();
    editor.reset (dynamic_cast<VelkEditor*> (processor->createEditor()));
    ASSERT_NE (editor, nullptr);
    auto recorder = std::make_unique<RecordingServices>();
    // The address is taken before the move, which leaves `recorder` empty.
    services = recorder.get();
    window().setPlatformServices (std::move (recorder));
}


juce::MouseEvent mouseEventOn (juce::Component& component, juce::Point<float> position,
                               juce::ModifierKeys mods, int clicks)
{
    const auto now = juce::Time::getCurrentTime();
    // The component is both target and origin of the event, so `position` is relative to it. The
    // press position is the same and the last argument says that nothing was dragged.
    return { juce::Desktop::getInstance().getMainMouseSource(), position, mods, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f,
             &component, &component, now, position, now, clicks, false };
}
} // namespace velk::test
