/*
 * Embeds a processor's editor in an X11 window of the host and translates between the host's
 * physical pixels and the editor's logical ones. The public methods check their input, take the
 * message lock and pass the work to the holder, which owns the editor and the scale. Size changes
 * travel both ways: the host's go down to the editor, the editor's own go up through the resize
 * callback. A flag in the holder marks the host's changes so that they are not sent back as new
 * requests.
 */
#include "formats/clap/ClapEditorWindow.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <cmath>

namespace velk::clap
{
class ClapEditorWindow::Holder final : public juce::Component
{
public:
    Holder (juce::AudioProcessor& processor, std::function<bool (std::uint32_t, std::uint32_t)> requestResizeToUse)
        : requestResize (std::move (requestResizeToUse))
    {
        setOpaque (true);
        // The holder takes ownership of the editor. With none it stays an empty component, which
        // hasEditor() reports, so callers test that before they use getEditor().
        editor.reset (processor.createEditorIfNeeded());
        if (editor == nullptr)
            return;

        addAndMakeVisible (*editor);
        fitToEditor();
    }

    ~Holder() override
    {
        if (editor != nullptr)
            removeChildComponent (editor.get());
        // The editor tells its processor it goes, before the processor may go.
        editor.reset();
    }

    juce::AudioProcessorEditor* getEditor() const noexcept { return editor.get(); }
    float getScale() const noexcept { return scale; }

    void setScale (float newScale)
    {
        // The host asked for it, and reads the new size itself.
        const juce::ScopedValueSetter<bool> fromHost (resizingFromHost, true);
        scale = newScale;
        // This puts a scaling transform on the editor: its getWidth() and getHeight() stay
        // logical, while its bounds in the holder become physical.
        if (editor != nullptr)
            editor->setScaleFactor (scale);
        fitToEditor();
    }

    // The editor's logical size for a physical one.
    juce::Point<int> logicalSize (std::uint32_t width, std::uint32_t height) const
    {
        return { juce::roundToInt ((double) width / scale), juce::roundToInt ((double) height / scale) };
    }

    juce::Point<std::uint32_t> physicalSize (int width, int height) const
    {
        return { (std::uint32_t) juce::jmax (1, juce::roundToInt ((double) width * scale)),
                 (std::uint32_t) juce::jmax (1, juce::roundToInt ((double) height * scale)) };
    }

    // The holder takes the host's exact size, not the editor's rounded one. At scale 3 a width of
    // 1000 gives a logical 333, which covers 999 pixels, and the holder stays 1000 wide with the
    // rest painted black.
    void setSizeFromHost (std::uint32_t width, std::uint32_t height)
    {
        const juce::ScopedValueSetter<bool> fromHost (resizingFromHost, true);
        const auto logical = logicalSize (width, height);
        if (editor != nullptr)
            editor->setSize (logical.x, logical.y);
        setSize ((int) width, (int) height);
    }

    void paint (juce::Graphics& g) override
    {
        g.fillAll (juce::Colours::black);
    }

    void childBoundsChanged (juce::Component* child) override
    {
        // Without the flag test, a size set by the host would come back to it as a request. Only
        // changes the editor makes itself pass: growing to 500 logical pixels at scale 1.5 asks
        // for 750.
        if (child != editor.get() || resizingFromHost)
            return;

        fitToEditor();
        const auto size = physicalSize (editor->getWidth(), editor->getHeight());
        if (requestResize)
            requestResize (size.x, size.y);
    }

private:
    void fitToEditor()
    {
        if (editor == nullptr)
            return;
        editor->setTopLeftPosition (0, 0);
        // Bounds in the parent include the scale transform, so they are already physical and must
        // not be multiplied by the scale again.
        const auto bounds = editor->getBoundsInParent();
        setSize (juce::jmax (1, bounds.getWidth()), juce::jmax (1, bounds.getHeight()));
    }

    std::unique_ptr<juce::AudioProcessorEditor> editor;
    std::function<bool (std::uint32_t, std::uint32_t)> requestResize;
    // Physical pixels per logical pixel. Sizes from the host are divided by it, so
    // ClapEditorWindow::setScale turns zero, negative and non-finite values away.
    float scale = 1.0f;
    bool resizingFromHost = false;
};

ClapEditorWindow::ClapEditorWindow (juce::AudioProcessor& processor, std::function<bool (std::uint32_t, std::uint32_t)> requestResize)
{
    const juce::MessageManagerLock lock;
    holder = std::make_unique<Holder> (processor, std::move (requestResize));
}

ClapEditorWindow::~ClapEditorWindow()
{
    const juce::MessageManagerLock lock;
    if (holder != nullptr && holder->isOnDesktop())
        holder->removeFromDesktop();
    // Reset here, while the lock is held; left to the member's own destruction, the editor would
    // go after the lock is released.
    holder.reset();
}

bool ClapEditorWindow::hasEditor() const noexcept
{
    return holder != nullptr && holder->getEditor() != nullptr;
}

bool ClapEditorWindow::setParent (unsigned long x11Window)
{
    if (! hasEditor() || x11Window == 0)
        return false;

    const juce::MessageManagerLock lock;
    holder->addToDesktop (0, reinterpret_cast<void*> (x11Window));
    holder->setVisible (true);
    return holder->isOnDesktop();
}

bool ClapEditorWindow::setScale (double scale)
{
    if (! hasEditor() || ! std::isfinite (scale) || scale <= 0.0)
        return false;

    const juce::MessageManagerLock lock;
    holder->setScale ((float) scale);
    return true;
}

bool ClapEditorWindow::getSize (std::uint32_t& width, std::uint32_t& height) const
{
    if (! hasEditor())
        return false;

    const juce::MessageManagerLock lock;
    auto* editor = holder->getEditor();
    const auto size = holder->physicalSize (editor->getWidth(), editor->getHeight());
    width = size.x;
    height = size.y;
    return true;
}

bool ClapEditorWindow::canResize() const
{
    const juce::MessageManagerLock lock;
    return hasEditor() && holder->getEditor()->isResizable();
}

bool ClapEditorWindow::getResizeHints (GuiResizeHints& hints) const
{
    if (! canResize())
        return false;

    const juce::MessageManagerLock lock;
    hints = {};
    hints.canResizeHorizontally = true;
    hints.canResizeVertically = true;
    if (auto* constrainer = holder->getEditor()->getConstrainer())
    {
        const double ratio = constrainer->getFixedAspectRatio();
        if (ratio > 0.0)
        {
            hints.preserveAspectRatio = true;
            // The ratio goes out as whole numbers over 1000: 1.5 becomes 1500 to 1000, and 16:9
            // becomes 1778 to 1000.
            hints.aspectRatioWidth = (std::uint32_t) juce::roundToInt (ratio * 1000.0);
            hints.aspectRatioHeight = 1000;
        }
    }
    return true;
}

bool ClapEditorWindow::adjustSize (std::uint32_t& width, std::uint32_t& height) const
{
    if (! canResize())
        return false;

    const juce::MessageManagerLock lock;
    auto* editor = holder->getEditor();
    const auto wanted = holder->logicalSize (width, height);
    auto bounds = juce::Rectangle<int> (wanted.x, wanted.y);
    if (auto* constrainer = editor->getConstrainer())
    {
        const auto limits = juce::Rectangle<int> (0, 0, std::numeric_limits<int>::max() / 2, std::numeric_limits<int>::max() / 2);
        // Only the bottom and right edges count as dragged, so the constrainer keeps the top left
        // corner in place. The limits are too large to matter, and the editor itself is not
        // resized here.
        constrainer->checkBounds (bounds, editor->getLocalBounds(), limits, false, false, true, true);
    }
    const auto size = holder->physicalSize (bounds.getWidth(), bounds.getHeight());
    width = size.x;
    height = size.y;
    return true;
}

bool ClapEditorWindow::setSize (std::uint32_t width, std::uint32_t height)
{
    if (! hasEditor() || width == 0 || height == 0)
        return false;

    const juce::MessageManagerLock lock;
    auto* editor = holder->getEditor();
    const auto current = holder->physicalSize (editor->getWidth(), editor->getHeight());
    // The current size is accepted even for a fixed-size editor: 400 by 300 at scale 1.5 answers
    // true to 600 by 450, and false to other sizes.
    if (current.x == width && current.y == height)
        return true;
    if (! editor->isResizable())
        return false;

    holder->setSizeFromHost (width, height);
    return true;
}

bool ClapEditorWindow::show()
{
    if (! hasEditor())
        return false;

    const juce::MessageManagerLock lock;
    holder->setVisible (true);
    return true;
}

bool ClapEditorWindow::hide()
{
    if (! hasEditor())
        return false;

    const juce::MessageManagerLock lock;
    holder->setVisible (false);
    return true;
}
} // namespace velk::clap
