/*
 * Ties the lifetime and size of the processor's editor to one top-level window. The window builds
 * the holder first, then a content component that creates the editor, and takes them down in
 * reverse, since the editor needs its processor until the end. Sizes travel both ways: a resize of
 * the window passes through DecoratorConstrainer to the editor's own constrainer, and a resize by
 * the editor comes back through componentMovedOrResized(), with a flag that stops the two from
 * chasing each other. The holder's settings carry the window position between runs, and its mute
 * value decides whether the feedback prompt appears.
 */
#include "standalone/KestrixStandaloneFilterWindow.h"

#include <algorithm>

namespace kestrix
{
namespace
{
const juce::String windowXKey { "windowX" };
const juce::String windowYKey { "windowY" };
const juce::String filterStateKey { "filterState" };
// Stands for a missing key, so a stored -100 on either axis also reads as no position.
constexpr int noSavedPosition = -100;
} // namespace

KestrixStandaloneFilterWindow::KestrixStandaloneFilterWindow (const juce::String& title, juce::Colour backgroundColour,
                                                              juce::PropertySet* settingsToUse, bool takeOwnershipOfSettings,
                                                              const juce::String& preferredDefaultDeviceName,
                                                              const juce::AudioDeviceManager::AudioDeviceSetup* preferredSetupOptions,
                                                              const juce::Array<PluginInOuts>& constrainToConfiguration,
                                                              bool autoOpenMidiDevices,
                                                              std::unique_ptr<juce::AudioIODeviceType> onlyDeviceType)
    : juce::DocumentWindow (title, backgroundColour, juce::DocumentWindow::minimiseButton | juce::DocumentWindow::closeButton)
{
    setUsingNativeTitleBar (true);
    // Until updateContent() sets its content pointer, this constrainer falls back to the plain
    // JUCE behaviour.
    setConstrainer (&decoratorConstrainer);
    setTitleBarButtonsRequired (juce::DocumentWindow::minimiseButton | juce::DocumentWindow::closeButton, false);

    // Names juce::Component because ResizableWindow's debug overrides assert when a child is added
    // beside the content component.
    juce::Component::addAndMakeVisible (optionsButton);
    optionsButton.addListener (this);
    optionsButton.setTriggeredOnMouseDown (true);

    // The holder must exist before updateContent(), which builds the editor from its processor.
    // Its constructor also opens the audio device and starts playing.
    pluginHolder = std::make_unique<KestrixStandalonePluginHolder> (settingsToUse, takeOwnershipOfSettings,
                                                                    preferredDefaultDeviceName, preferredSetupOptions,
                                                                    constrainToConfiguration, autoOpenMidiDevices,
                                                                    std::move (onlyDeviceType));
    updateContent();

    // Comes after updateContent(), which has fitted the window to the editor, so the width and
    // height passed here are the real ones.
    setBoundsConstrained (getWindowScreenBounds (pluginHolder->settings.get(),
                                                 juce::Desktop::getInstance().getDisplays().displays,
                                                 getWidth(), getHeight()));

    if (auto* processor = getAudioProcessor())
    {
        // The lock keeps the active editor from changing while it is asked whether it can be
        // resized.
        const juce::ScopedLock lock (processor->getCallbackLock());

        if (auto* editor = processor->getActiveEditor())
            setResizable (editor->isResizable(), false);
    }
}

KestrixStandaloneFilterWindow::~KestrixStandaloneFilterWindow()
{
    // The settings are reached through the holder, so the position has to be stored before the
    // holder is deleted.
    if (auto* props = pluginHolder->settings.get())
    {
        props->setValue (windowXKey, getX());
        props->setValue (windowYKey, getY());
    }

    // The order is binding: the player lets go of the processor, the constrainer drops its raw
    // pointer, the content deletes the editor, and the holder deletes the processor last. Deleting
    // the holder earlier would leave the editor with a dead processor.
    pluginHolder->stopPlaying();
    decoratorConstrainer.contentComponent = nullptr;
    clearContentComponent();
    pluginHolder = nullptr;
}

juce::Rectangle<int> KestrixStandaloneFilterWindow::getWindowScreenBounds (const juce::PropertySet* settings,
                                                                          const juce::Array<juce::Displays::Display>& displays,
                                                                          int width, int height)
{
    // Besides giving a plain answer without displays, this return guarantees the non-empty array
    // that the loop and getReference (0) below rely on.
    if (displays.isEmpty())
        return { 0, 0, width, height };

    if (settings != nullptr)
    {
        const int x = settings->getIntValue (windowXKey, noSavedPosition);
        const int y = settings->getIntValue (windowYKey, noSavedPosition);

        if (x != noSavedPosition && y != noSavedPosition)
        {
            // The display holding the largest part of the window; with none, the last one.
            const juce::Displays::Display* holder = nullptr;
            // Starting below zero, together with >=, sets holder in the first pass even when
            // nothing overlaps, so it can be dereferenced after the loop. Equal areas go to the
            // later display.
            int largestArea = -1;

            for (const auto& display : displays)
            {
                const auto overlap = display.totalArea.getIntersection ({ x, y, width, height });
                const int area = overlap.getWidth() * overlap.getHeight();

                if (area >= largestArea)
                {
                    largestArea = area;
                    holder = &display;
                }
            }

            const auto limits = holder->userArea;
            // With a user area from 0 to 1920 and a window 800 wide, a saved x of 1500 becomes
            // 1120. The inner std::max keeps the upper limit from falling below the lower one: a
            // window wider than the area is pinned to its left edge.
            return { juce::jlimit (limits.getX(), std::max (limits.getX(), limits.getRight() - width), x),
                     juce::jlimit (limits.getY(), std::max (limits.getY(), limits.getBottom() - height), y),
                     width, height };
        }
    }

    // When no display is marked as the main one, the first in the list is used. In a user area of
    // 1920 x 1040 at the origin, an 800 x 600 window lands at 560, 220.
    const auto primary = std::find_if (displays.begin(), displays.end(), [] (const auto& d) { return d.isMain; });
    const auto area = (primary != displays.end() ? *primary : displays.getReference (0)).userArea;
    return { area.getCentreX() - width / 2, area.getCentreY() - height / 2, width, height };
}

void KestrixStandaloneFilterWindow::resetToDefaultState()
{
    // The same order as in the destructor, because the old editor has to be gone before
    // deletePlugin() frees its processor.
    pluginHolder->stopPlaying();
    decoratorConstrainer.contentComponent = nullptr;
    clearContentComponent();
    pluginHolder->deletePlugin();

    // Without this the next launch would bring the old state back. The new processor is not given
    // a stored state here, since createPlugin() does not load one.
    if (auto* props = pluginHolder->settings.get())
        props->removeValue (filterStateKey);

    pluginHolder->createPlugin();
    updateContent();
    pluginHolder->startPlaying();
}

void KestrixStandaloneFilterWindow::closeButtonPressed()
{
    // Only the processor state is saved here; the position and the device set-up follow when the
    // window and the holder are destroyed.
    pluginHolder->savePluginState();

    if (quitApplication != nullptr)
        quitApplication();
}

void KestrixStandaloneFilterWindow::handleMenuResult (int result)
{
    switch (result)
    {
        case 1: pluginHolder->showAudioSettingsDialog(); break;
        case 2: pluginHolder->askUserToSaveState(); break;
        case 3: pluginHolder->askUserToLoadState(); break;
        case 4: resetToDefaultState(); break;
        default: break;
    }
}

void KestrixStandaloneFilterWindow::menuCallback (int result, KestrixStandaloneFilterWindow* window)
{
    // The window arrives as null if it was deleted while the menu was open, and a result of 0
    // means the menu was dismissed.
    if (window != nullptr && result != 0)
        window->handleMenuResult (result);
}

void KestrixStandaloneFilterWindow::resized()
{
    juce::DocumentWindow::resized();
    // With the system's title bar getTitleBarHeight() is 0, and std::max turns the resulting -8
    // into a height of 0.
    optionsButton.setBounds (8, 6, 60, std::max (0, getTitleBarHeight() - 8));
}

KestrixStandaloneFilterWindow::MainContentComponent* KestrixStandaloneFilterWindow::getMainContent() const
{
    // Null while the window has no content, as between clearContentComponent() and
    // updateContent().
    return dynamic_cast<MainContentComponent*> (getContentComponent());
}

void KestrixStandaloneFilterWindow::updateContent()
{
    auto* content = new MainContentComponent (*this);
    // The window owns the content and the constrainer merely points to it, so whoever clears the
    // content must reset this pointer first. The true below makes the window take the content's
    // size.
    decoratorConstrainer.contentComponent = content;
    setContentOwned (content, true);
}

void KestrixStandaloneFilterWindow::buttonClicked (juce::Button*)
{
    juce::PopupMenu menu;
    // The item numbers must match the cases in handleMenuResult(); 0 is what a dismissed menu
    // reports.
    menu.addItem (1, "Audio/MIDI Settings...");
    menu.addSeparator();
    menu.addItem (2, "Save current state...");
    menu.addItem (3, "Load a saved state...");
    menu.addSeparator();
    menu.addItem (4, "Reset to default state");
    menu.showMenuAsync (juce::PopupMenu::Options(), juce::ModalCallbackFunction::forComponent (menuCallback, this));
}

//==============================================================================================
void KestrixStandaloneFilterWindow::DecoratorConstrainer::checkBounds (juce::Rectangle<int>& bounds,
                                                                       const juce::Rectangle<int>& previousBounds,
                                                                       const juce::Rectangle<int>& limits,
                                                                       bool isStretchingTop, bool isStretchingLeft,
                                                                       bool isStretchingBottom, bool isStretchingRight)
{
    auto* decorated = contentComponent != nullptr ? contentComponent->getEditorConstrainer() : nullptr;

    if (decorated == nullptr)
    {
        juce::ComponentBoundsConstrainer::checkBounds (bounds, previousBounds, limits, isStretchingTop,
                                                       isStretchingLeft, isStretchingBottom, isStretchingRight);
        return;
    }

    // The editor's constrainer must judge the editor's area, not the frame. With 10 px left, right
    // and below and 30 above, an 820 x 640 window is checked as 800 x 600; if the editor insists
    // on 900 in width, the window becomes 920 wide.
    const auto border = contentComponent->computeBorder();
    const auto requestedBounds = bounds;

    border.subtractFrom (bounds);
    decorated->checkBounds (bounds, border.subtractedFrom (previousBounds), limits, isStretchingTop,
                            isStretchingLeft, isStretchingBottom, isStretchingRight);
    border.addTo (bounds);
    // Of the constrained result only the size is kept. The position goes back to the request, and
    // the tests below then pin the edge opposite the one being dragged, so that a corrected size
    // does not shift the window.
    bounds = bounds.withPosition (requestedBounds.getPosition());

    if (isStretchingTop && ! isStretchingBottom)
        bounds = bounds.withBottomY (previousBounds.getBottom());

    if (! isStretchingTop && isStretchingBottom)
        bounds = bounds.withY (previousBounds.getY());

    // Dragging the left edge with the right one at 1000 and an accepted width of 900 puts x at
    // 100.
    if (isStretchingLeft && ! isStretchingRight)
        bounds = bounds.withRightX (previousBounds.getRight());

    if (! isStretchingLeft && isStretchingRight)
        bounds = bounds.withX (previousBounds.getX());
}

//==============================================================================================
KestrixStandaloneFilterWindow::MainContentComponent::MainContentComponent (KestrixStandaloneFilterWindow& filterWindow)
    : owner (filterWindow)
{
    // The processor must already exist, because it is dereferenced unchecked; both callers of
    // updateContent() create it first.
    auto& processor = *owner.getAudioProcessor();

    if (processor.hasEditor())
    {
        // The audio thread waits meanwhile: the editor is never half-made while a block runs.
        const juce::ScopedLock lock (processor.getCallbackLock());
        editor.reset (processor.createEditorIfNeeded());
    }
    else
    {
        editor = std::make_unique<juce::GenericAudioProcessorEditor> (processor);
    }

    // Shares the value source with the holder, so a change made through the holder's value is seen
    // here too.
    inputMutedValue.referTo (owner.pluginHolder->getMuteInputValue());

    if (editor != nullptr)
    {
        editor->addComponentListener (this);
        // The listener hears only later changes, so this first call gives the component its size
        // before setContentOwned() fits the window to it.
        componentMovedOrResized (*editor, false, true);
        addAndMakeVisible (editor.get());
    }

    // Without both inputs and outputs there is no loop to warn of, so the mute value is not
    // listened to and the prompt stays away.
    if (owner.pluginHolder->getProcessorHasPotentialFeedbackLoop())
    {
        inputMutedValue.addListener (this);
        shouldShowNotification = inputMutedValue.getValue();
    }

    inputMutedChanged (shouldShowNotification);
}

KestrixStandaloneFilterWindow::MainContentComponent::~MainContentComponent()
{
    if (editor == nullptr)
        return;

    // Goes first, so that tearing down the editor cannot call back into this half-destroyed
    // component.
    editor->removeComponentListener (this);

    if (auto* processor = owner.getAudioProcessor())
    {
        const juce::ScopedLock lock (processor->getCallbackLock());
        // The processor forgets its active editor under the lock, before the editor itself is
        // deleted below.
        processor->editorBeingDeleted (editor.get());
    }

    editor = nullptr;
}

void KestrixStandaloneFilterWindow::MainContentComponent::resized()
{
    if (editor == nullptr)
        return;

    const auto r = getLocalBounds();
    // The editor may carry a transform, so its corner is mapped back through the inverse. At a
    // scale of 2, a content of 1000 x 800 gives the editor 500 x 400 of its own units.
    const auto newPos = r.getTopLeft().toFloat().transformedBy (editor->getTransform().inverted());

    // While the flag is set, the resize came from the editor itself; setting its size again would
    // feed the change back to it.
    if (preventResizingEditor)
        editor->setTopLeftPosition (newPos.roundToInt());
    else
        editor->setBoundsConstrained (editor->getLocalArea (this, r.toFloat()).withPosition (newPos).toNearestInt());
}

juce::ComponentBoundsConstrainer* KestrixStandaloneFilterWindow::MainContentComponent::getEditorConstrainer() const
{
    return editor != nullptr ? editor->getConstrainer() : nullptr;
}

juce::BorderSize<int> KestrixStandaloneFilterWindow::MainContentComponent::computeBorder() const
{
    // Stays zero while the window has no peer or the peer does not know its frame, leaving just
    // the content border.
    juce::BorderSize<int> nativeFrame;

    if (auto* peer = owner.getPeer())
        if (const auto frameSize = peer->getFrameSizeIfPresent())
            nativeFrame = *frameSize;

    return nativeFrame.addedTo (owner.getContentComponentBorder());
}

void KestrixStandaloneFilterWindow::MainContentComponent::inputMutedChanged (bool newInputMutedValue)
{
    shouldShowNotification = newInputMutedValue;

    if (editor == nullptr || ! owner.pluginHolder->getProcessorHasPotentialFeedbackLoop()
        || ! shouldShowNotification || promptPending)
        return;

    // Set before the box opens, so further changes of the mute value do not stack up a second
    // prompt.
    promptPending = true;
    // The box answers later, and a reset can delete this content in the meantime; the pointer then
    // reads as null.
    juce::Component::SafePointer<MainContentComponent> self (this);

    juce::NativeMessageBox::showOkCancelBox (juce::MessageBoxIconType::NoIcon, "Feedback Loop Prevention",
                                             "Audio input is muted to avoid feedback loop.\n"
                                             "Do you want to change your Audio Settings?",
                                             nullptr,
                                             juce::ModalCallbackFunction::create ([self] (int result)
                                             {
                                                 if (self == nullptr)
                                                     return;

                                                 // OK keeps the prompt pending: it is not offered again.
                                                 if (result != 0)
                                                     self->owner.pluginHolder->showAudioSettingsDialog();
                                                 else
                                                     self->promptPending = false;
                                             }));
}

void KestrixStandaloneFilterWindow::MainContentComponent::valueChanged (juce::Value& value)
{
    inputMutedChanged (value.getValue());
}

void KestrixStandaloneFilterWindow::MainContentComponent::buttonClicked (juce::Button*)
{
    owner.pluginHolder->showAudioSettingsDialog();
}

void KestrixStandaloneFilterWindow::MainContentComponent::componentMovedOrResized (juce::Component&, bool, bool)
{
    // setSize() below calls resized() before it returns, so the flag must be up by then. The
    // setter restores its old value on leaving the scope.
    const juce::ScopedValueSetter<bool> scope (preventResizingEditor, true);

    if (editor != nullptr)
    {
        const auto rect = getSizeToContainEditor();
        setSize (rect.getWidth(), rect.getHeight());
    }
}

juce::Rectangle<int> KestrixStandaloneFilterWindow::MainContentComponent::getSizeToContainEditor() const
{
    // Measured in this component's coordinates, so the editor's transform counts: 500 x 400 at a
    // scale of 2 needs 1000 x 800.
    return editor != nullptr ? getLocalArea (editor.get(), editor->getLocalBounds()) : juce::Rectangle<int>();
}
} // namespace kestrix
