#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

namespace kestrix
{
/** What the editor may ask of the standalone program that runs it: the audio/MIDI settings
    dialog and the MIDI input channel. The editor's settings menu reaches it with

        if (auto* host = kestrix::StandaloneHost::find (processor))
            host->showAudioSettingsDialog();

    `find` gives nothing in the plug-ins, so the menu leaves out the standalone items there.
    This header is all the editor needs: the plug-ins link none of the standalone code, and
    the processor knows nothing of it.

    The plug-in holder of the standalone program registers itself for its lifetime; the
    processor it runs carries the wrapper type Standalone.

    Threads: message thread only. */
class StandaloneHost
{
public:
    /** The host running `processor`, or nothing when it is not run by the standalone program. */
    static StandaloneHost* find (const juce::AudioProcessor& processor) noexcept
    {
        if (processor.wrapperType != juce::AudioProcessor::wrapperType_Standalone)
            return nullptr;

        auto* host = registered();
        return host != nullptr && host->isRunning (processor) ? host : nullptr;
    }

    /** Opens the modal "Audio/MIDI Settings" dialog (asynchronously; returns at once). */
    virtual void showAudioSettingsDialog() = 0;

    /** The MIDI input channel the program listens to: 1..16, or -1 for all channels. */
    virtual int getMidiChannel() const = 0;

    /** Sets the MIDI input channel (1..16, anything else means all channels), effective at
        the next audio block, and saves it in the product's settings file ("MIDIchannel"). */
    virtual void setMidiChannel (int channel) = 0;

protected:
    StandaloneHost() noexcept { registered() = this; }

    virtual ~StandaloneHost()
    {
        if (registered() == this)
            registered() = nullptr;
    }

    /** True when `processor` is the one this host runs now. */
    virtual bool isRunning (const juce::AudioProcessor& processor) const noexcept = 0;

private:
    // One slot per program: an inline function's static is shared by every file that uses it.
    static StandaloneHost*& registered() noexcept
    {
        static StandaloneHost* host = nullptr;
        return host;
    }

    JUCE_DECLARE_NON_COPYABLE (StandaloneHost)
};
} // namespace kestrix
