#pragma once

#include "formats/clap/ClapAbi.h"
#include "formats/clap/ClapEditorWindow.h"
#include "formats/clap/ClapMessageLoop.h"
#include "formats/clap/ClapParameters.h"
#include "formats/clap/ClapPlayHead.h"

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <atomic>
#include <memory>
#include <vector>

namespace velk::clap
{
/** One CLAP plug-in instance around the processor the product's factory makes.

    The processor is reached only through the framework's processor and editor interfaces, as
    in every other format. Blocks are rendered in pieces split at the times of the parameter
    and transport events, so each change takes effect at its sample; note and MIDI events go
    into each piece's MIDI buffer at their own offsets.

    Threads as the host calls them: init, destroy, activate, deactivate, the parameter texts,
    state, GUI and timer and descriptor calls on the host's main thread; start/stop processing,
    process and reset on its audio thread; flush on the audio thread while active, else on the
    main thread. The audio thread allocates nothing and takes only the framework's callback lock
    (uncontended, as in the other formats' clients). */
class ClapPlugin final
{
public:
    static const PluginDescriptor& descriptor();

    /** A new instance for the host, or null for a host of an incompatible version. */
    static const Plugin* create (const Host* host);

private:
    explicit ClapPlugin (const Host& host);
    ~ClapPlugin();

    static ClapPlugin& from (const Plugin* plugin) { return *static_cast<ClapPlugin*> (plugin->pluginData); }

    bool init();
    bool activate (double sampleRate, std::uint32_t maxFrames);
    void deactivate();
    void reset();
    ProcessStatus process (const Process& process);
    const void* getExtension (const char* id) const;
    void onMainThread();

    void handleEvent (const EventHeader& event, int offset);
    void renderPiece (const Process& process, int start, int length);
    void flush (const InputEvents* in, const OutputEvents* out);
    void takeProcessorChanges (const juce::AudioProcessorListener::ChangeDetails& details);

    bool saveState (const OutputStream& stream);
    bool loadState (const InputStream& stream);

    bool createGui (const char* api, bool isFloating);
    void destroyGui();

    template <typename Extension>
    const Extension* hostExtension (const char* id) const
    {
        return host.getExtension != nullptr ? static_cast<const Extension*> (host.getExtension (&host, id)) : nullptr;
    }

    static const PluginAudioPorts audioPortsExtension;
    static const PluginNotePorts notePortsExtension;
    static const PluginParams paramsExtension;
    static const PluginState stateExtension;
    static const PluginLatency latencyExtension;
    static const PluginTail tailExtension;
    static const PluginGui guiExtension;
    static const PluginTimerSupport timerExtension;
    static const PluginPosixFdSupport fdExtension;

    Plugin plugin {};
    const Host& host;

    // Declared first: the framework lives longer than everything else here.
    juce::ScopedJuceInitialiser_GUI framework;
    juce::SharedResourcePointer<ClapMessageLoop> messageLoop;
    bool drivesMessageLoop = false;
    Id timerId = invalidId;

    std::unique_ptr<juce::AudioProcessor> processor;
    std::unique_ptr<ClapParameters> parameters;
    std::unique_ptr<ClapEditorWindow> editorWindow;
    ClapPlayHead playHead;

    // Audio thread state, sized by activate.
    juce::MidiBuffer midi;
    juce::AudioBuffer<float> spareChannels; // for processor channels the host gives no room for
    std::vector<float*> channelPointers;
    double sampleRate = 44100.0;
    bool active = false;
    std::atomic<bool> processing { false };

    // Raised on any thread, handled by onMainThread.
    std::atomic<bool> latencyChanged { false }, textsChanged { false }, stateChanged { false };

    JUCE_DECLARE_NON_COPYABLE (ClapPlugin)
};
} // namespace velk::clap
