#pragma once

#include "formats/clap/ClapAbi.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <functional>
#include <memory>

namespace velk::clap
{
/** Whatever editor the processor creates, embedded in a host's X11 window.

    The editor sits in a holder component that is the window the host embeds; the holder
    follows the editor's size (times the host's scale) and asks the host to resize when the
    editor changes its own size, and sizes the editor when the host resizes. Sizes given to and
    taken from the host are physical pixels.

    Threads: the host's main thread, which is the framework's message thread while the host
    drives the message loop; every call takes the framework's message lock for the case it is
    not. */
class ClapEditorWindow final
{
public:
    /** requestResize asks the host for a new size of the embedded window. */
    ClapEditorWindow (juce::AudioProcessor& processor, std::function<bool (std::uint32_t, std::uint32_t)> requestResize);
    ~ClapEditorWindow();

    /** False when the processor gave no editor. */
    bool hasEditor() const noexcept;

    bool setParent (unsigned long x11Window);
    bool setScale (double scale);
    bool getSize (std::uint32_t& width, std::uint32_t& height) const;
    bool canResize() const;
    bool getResizeHints (GuiResizeHints& hints) const;
    bool adjustSize (std::uint32_t& width, std::uint32_t& height) const;
    bool setSize (std::uint32_t width, std::uint32_t height);
    bool show();
    bool hide();

private:
    class Holder;
    std::unique_ptr<Holder> holder;

    JUCE_DECLARE_NON_COPYABLE (ClapEditorWindow)
};
} // namespace velk::clap
