/*
 * Wraps the framework's audio processor in the C function tables a CLAP host calls. create makes
 * the instance, init builds the processor and its parameters, and activate sizes the buffers that
 * process needs. Each block is cut into pieces at parameter and transport events, and each piece
 * is rendered straight into the host's output memory where there is some. Processor notifications
 * can come from other threads, so they only set flags and request a callback; onMainThread then
 * tells the host. The extension tables near the end check their arguments and forward to the
 * instance.
 */
#include "formats/clap/ClapPlugin.h"

// The plug-in's factory function; init reaches it through the framework's
// createPluginFilterOfType.
juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter();

#include <juce_audio_plugin_client/utility/juce_CreatePluginFilter.h>

#include <cmath>
#include <cstring>
#include <limits>

namespace velk::clap
{
namespace
{
constexpr const char* pluginId = "com.Corvessa.VELK";
// The host reads this list without a count, so the closing nullptr has to stay last.
constexpr const char* features[] = { ids::featureInstrument, ids::featureSynthesizer, ids::featureStereo, nullptr };

// How often the host's timer drains the framework's messages, beside the descriptors.
constexpr std::uint32_t messageTimerPeriodMs = 16;

// Room for the MIDI of one block: a host sending more than this in one block loses the rest.
constexpr int midiBytesPerBlock = 32768;

// The largest state accepted from a host: far above any real one, it keeps a broken stream
// from exhausting memory.
constexpr std::uint64_t largestState = 64u * 1024u * 1024u;

// The instance whose block is being processed (or whose flush runs) on this thread: a change it
// reports then goes out with those events instead of through a flush request.
thread_local const void* processingInstance = nullptr;

// These two kinds split a block, because they change state that holds for a whole processBlock
// call. Notes and MIDI need no split: they carry their own offset in the MIDI buffer.
bool isParameterOrTransport (const EventHeader& event)
{
    return event.spaceId == coreEventSpace && (event.type == eventParamValue || event.type == eventTransport);
}

void copyName (const char* text, char* buffer)
{
    // strncpy leaves no terminator when the text fills the space, so the last byte is set by hand.
    std::strncpy (buffer, text, nameSize - 1);
    buffer[nameSize - 1] = '\0';
}
} // namespace

//==============================================================================================
const PluginDescriptor& ClapPlugin::descriptor()
{
    // Built once and kept for the life of the library, since every instance hands out a pointer to
    // it.
    static const PluginDescriptor description {
        implementedVersion,
        pluginId,
        JucePlugin_Name,
        JucePlugin_Manufacturer,
        JucePlugin_ManufacturerWebsite,
        "",
        "",
        JucePlugin_VersionString,
        JucePlugin_Desc,
        features,
    };
    return description;
}

const Plugin* ClapPlugin::create (const Host* host)
{
    // Refusing here means no instance exists that the host would have to destroy.
    if (host == nullptr || ! isCompatible (host->clapVersion))
        return nullptr;
    // The host owns the instance from here on and ends it through plugin.destroy, which deletes
    // it.
    auto* instance = new ClapPlugin (*host);
    return &instance->plugin;
}

// The lambdas capture nothing, so they convert to plain C function pointers; each finds its
// instance again through from. The constructor makes no processor, which is why the entry points
// below have to cope with a null one until init has run.
ClapPlugin::ClapPlugin (const Host& hostToUse) : host (hostToUse)
{
    plugin.descriptor = &descriptor();
    plugin.pluginData = this;
    plugin.init = [] (const Plugin* p) { return from (p).init(); };
    plugin.destroy = [] (const Plugin* p) { delete &from (p); };
    plugin.activate = [] (const Plugin* p, double rate, std::uint32_t, std::uint32_t maxFrames) { return from (p).activate (rate, maxFrames); };
    plugin.deactivate = [] (const Plugin* p) { from (p).deactivate(); };
    plugin.startProcessing = [] (const Plugin* p) { from (p).processing = true; return true; };
    plugin.stopProcessing = [] (const Plugin* p) { from (p).processing = false; };
    plugin.reset = [] (const Plugin* p) { from (p).reset(); };
    plugin.process = [] (const Plugin* p, const Process* process)
    {
        return process != nullptr ? from (p).process (*process) : processError;
    };
    plugin.getExtension = [] (const Plugin* p, const char* id) { return from (p).getExtension (id); };
    plugin.onMainThread = [] (const Plugin* p) { from (p).onMainThread(); };
}

ClapPlugin::~ClapPlugin()
{
    // The order matters: the editor window was built on the processor and goes first, then the
    // parameters, whose destructor still unregisters from the processor, then the processor
    // itself. The message loop is detached last, so it is still attached while all of these shut
    // down.
    destroyGui();

    {
        const juce::MessageManagerLock lock;
        // A host that destroys an active instance without deactivating it still gets the
        // processor's resources released.
        if (processor != nullptr && active)
            processor->releaseResources();
        parameters.reset();
        processor.reset();
    }

    // Only a timer the host really registered is given back.
    if (timerId != invalidId)
        if (auto* timers = hostExtension<HostTimerSupport> (ids::timerSupport))
            if (timers->unregisterTimer != nullptr)
                timers->unregisterTimer (&host, timerId);

    if (drivesMessageLoop)
        messageLoop->detach (host);
}

//==============================================================================================
bool ClapPlugin::init()
{
    // A repeated call succeeds without building a second processor.
    if (processor != nullptr)
        return true;

    // The host's main thread becomes the framework's message thread before the processor is
    // made, so everything the processor starts belongs to it.
    if (ClapMessageLoop::canDrive (host))
    {
        messageLoop->attach (host);
        drivesMessageLoop = true;

        auto* timers = hostExtension<HostTimerSupport> (ids::timerSupport);
        // A refused registration is recorded as invalidId, so the destructor does not try to
        // unregister it.
        if (timers != nullptr && timers->registerTimer != nullptr)
            if (! timers->registerTimer (&host, messageTimerPeriodMs, &timerId))
                timerId = invalidId;
    }

    // Held to the end of init, so the message thread cannot run anything between the processor's
    // creation and the hooking up of its listeners.
    const juce::MessageManagerLock lock;
    processor = juce::createPluginFilterOfType (juce::AudioProcessor::wrapperType_Undefined);
    if (processor == nullptr)
        return false;

    // The processor keeps only a pointer to the play head, which is a member and is filled in by
    // process before each render.
    processor->setPlayHead (&playHead);
    // This can give the processor more output channels than the main bus has, and activate counts
    // them all. The host is offered the main bus only.
    processor->enableAllBuses();

    parameters = std::make_unique<ClapParameters> (*processor);
    // Runs on whichever thread made the change. The thread-local marker tells whether this
    // instance is processing or flushing on that same thread; a change from the editor, for
    // example, does not match and asks the host for a flush.
    parameters->onChangeFromPlugin = [this]
    {
        if (processingInstance == this)
            return; // goes out with the block being processed

        if (auto* hostParams = hostExtension<HostParams> (ids::params))
            if (hostParams->requestFlush != nullptr)
                hostParams->requestFlush (&host);
    };
    parameters->onProcessorChanged = [this] (const juce::AudioProcessorListener::ChangeDetails& details)
    {
        takeProcessorChanges (details);
    };
    return true;
}

bool ClapPlugin::activate (double newSampleRate, std::uint32_t maxFrames)
{
    // Writing the rate test as a negated comparison also rejects NaN. The upper limit on maxFrames
    // keeps the conversion to int below from overflowing.
    if (processor == nullptr || active || ! (newSampleRate > 0.0) || maxFrames == 0
        || maxFrames > (std::uint32_t) std::numeric_limits<int>::max())
        return false;

    sampleRate = newSampleRate;
    const int blockLimit = (int) maxFrames;
    // At least one channel is kept, so the pointer list and the spare buffer are never empty.
    const int channels = juce::jmax (1, processor->getTotalNumOutputChannels());

    // The buffers get their size here so that process does not have to allocate them on the audio
    // thread.
    midi.ensureSize (midiBytesPerBlock);
    spareChannels.setSize (channels, blockLimit);
    channelPointers.assign ((size_t) channels, nullptr);
    playHead.setSampleRate (sampleRate);

    // The processor must know its rate and block size before prepareToPlay, which may ask for
    // them. active is set last, since process refuses to run until it is true.
    processor->setRateAndBufferSizeDetails (sampleRate, blockLimit);
    processor->setNonRealtime (false);
    processor->prepareToPlay (sampleRate, blockLimit);
    active = true;
    return true;
}

void ClapPlugin::deactivate()
{
    // Without this check a second call would release the resources twice.
    if (! active)
        return;
    active = false;
    processor->releaseResources();
}

void ClapPlugin::reset()
{
    if (processor != nullptr)
        processor->reset();
}

//==============================================================================================
ProcessStatus ClapPlugin::process (const Process& block)
{
    if (! active)
        return processError;

    // The marker is restored on leaving the scope, so changes made on this thread after the block
    // ask for a flush again.
    const juce::ScopedValueSetter<const void*> mark (processingInstance, this);
    const int frames = (int) block.framesCount;
    const auto* in = block.inEvents;
    const std::uint32_t eventCount = in != nullptr && in->size != nullptr ? in->size (in) : 0;

    playHead.startBlock (block.transport);

    // Take 512 frames with a note at 100, a parameter at 200 and a note at 300. The first pass
    // queues the note at 100, stops at the parameter and renders 0 to 200. The second applies the
    // parameter, queues the other note at 300 - 200 = 100 and renders 200 to 512. The body runs
    // once even for zero frames, so parameter values in such a block are still applied.
    std::uint32_t next = 0;
    int start = 0;
    do
    {
        // Events up to the piece's start take effect before it; note and MIDI events inside the
        // piece go into its MIDI buffer; the next parameter or transport event ends the piece.
        midi.clear();
        int end = frames;
        for (; next < eventCount; ++next)
        {
            const auto* event = in->get (in, next);
            if (event == nullptr)
                continue;
            // A time past the block is pulled back to the last frame, so the event is not lost.
            const int time = juce::jlimit (0, juce::jmax (0, frames - 1), (int) event->time);
            // next is not advanced on the break, so the same event comes up again in the next
            // pass. By then its time equals start, and it is handled instead of ending another
            // piece.
            if (time > start && isParameterOrTransport (*event))
            {
                end = time;
                break;
            }
            // The offset counts from the piece's start, as the MIDI buffer does; an event out of
            // order, with an earlier time, lands on the piece's first sample.
            handleEvent (*event, juce::jmax (0, time - start));
        }

        if (end > start)
            renderPiece (block, start, end - start);
        start = end;
    }
    while (start < frames);

    // Pushed once after the last piece, so changes the processor made in any piece leave with this
    // block.
    if (block.outEvents != nullptr)
        parameters->pushChanges (*block.outEvents);

    return processContinue;
}

// Applies parameter and transport events at once and turns notes and MIDI into messages in the
// shared MIDI buffer, which the next renderPiece consumes. Events of other spaces or unknown types
// are ignored.
void ClapPlugin::handleEvent (const EventHeader& event, int offset)
{
    if (event.spaceId != coreEventSpace)
        return;

    // The host counts channels from 0 and the framework from 1. A channel of -1 becomes 1 here, so
    // a note-on for any channel plays on the first.
    auto channelOf = [] (std::int16_t channel) { return juce::jlimit (1, 16, (int) channel + 1); };

    switch (event.type)
    {
        case eventParamValue:
            // The size is checked before each cast, because a shorter event would be read past its
            // end.
            if (event.size >= sizeof (ParamValueEvent))
                parameters->apply (reinterpret_cast<const ParamValueEvent&> (event));
            break;

        case eventTransport:
            if (event.size >= sizeof (TransportEvent))
                playHead.update (reinterpret_cast<const TransportEvent&> (event), offset);
            break;

        case eventNoteOn:
        case eventNoteOff:
        case eventNoteChoke:
        {
            if (event.size < sizeof (NoteEvent))
                break;
            const auto& note = reinterpret_cast<const NoteEvent&> (event);
            const float velocity = (float) juce::jlimit (0.0, 1.0, note.velocity);

            if (event.type == eventNoteOn)
            {
                // A MIDI note-on with velocity 0 means note-off, so the velocity is raised to at
                // least 1/127, the smallest that still sounds.
                if (note.key >= 0 && note.key <= 127)
                    midi.addEvent (juce::MidiMessage::noteOn (channelOf (note.channel), note.key,
                                                              juce::jmax (1.0f / 127.0f, velocity)), offset);
                break;
            }

            // A key or channel of -1 matches every key or channel.
            const int firstChannel = note.channel < 0 ? 1 : channelOf (note.channel);
            // With channel -1 the loop covers 1 to 16; with channel 3 it runs once, for channel 4.
            const int lastChannel = note.channel < 0 ? 16 : firstChannel;
            for (int channel = firstChannel; channel <= lastChannel; ++channel)
            {
                // A choke of one key goes out as an ordinary note-off, since MIDI has no message
                // to silence a single key. Only a wildcard key uses the all-sound-off or
                // all-notes-off controllers, and keys above 127 are ignored.
                if (note.key >= 0 && note.key <= 127)
                    midi.addEvent (juce::MidiMessage::noteOff (channel, note.key, velocity), offset);
                else if (note.key < 0)
                    midi.addEvent (event.type == eventNoteChoke ? juce::MidiMessage::allSoundOff (channel)
                                                                : juce::MidiMessage::allNotesOff (channel), offset);
            }
            break;
        }

        case eventMidi:
        {
            if (event.size < sizeof (MidiEvent))
                break;
            const auto& message = reinterpret_cast<const MidiEvent&> (event);
            const int length = juce::MidiMessage::getMessageLengthFromFirstByte (message.data[0]);
            // The first byte has to be a status byte, as the length is derived from it: a program
            // change such as 0xc5 takes 2 of the 3 bytes. 0xf0 is left out because system
            // exclusive data has its own event type.
            if ((message.data[0] & 0x80) != 0 && message.data[0] != 0xf0)
                midi.addEvent (message.data, length, offset);
            break;
        }

        case eventMidiSysex:
        {
            if (event.size < sizeof (MidiSysexEvent))
                break;
            const auto& sysex = reinterpret_cast<const MidiSysexEvent&> (event);
            // A single message may take less than half of the space reserved for a block, that is
            // under 16384 bytes.
            if (sysex.buffer != nullptr && sysex.size > 0 && sysex.size < (std::uint32_t) midiBytesPerBlock / 2)
                midi.addEvent (sysex.buffer, (int) sysex.size, offset);
            break;
        }

        default:
            break;
    }
}

// Renders one piece of the block with the queued MIDI. The buffer given to the processor refers to
// the host's memory directly, so nothing is copied afterwards.
void ClapPlugin::renderPiece (const Process& block, int start, int length)
{
    const int channels = (int) channelPointers.size();
    const AudioBuffer* output = block.audioOutputsCount > 0 ? block.audioOutputs : nullptr;
    const int hostChannels = output != nullptr && output->data32 != nullptr ? (int) output->channelCount : 0;

    // A processor channel the host has no memory for is written to a spare channel and discarded,
    // so the processor gets a valid pointer for each of its channels.
    for (int c = 0; c < channels; ++c)
        channelPointers[(size_t) c] = (c < hostChannels && output->data32[c] != nullptr)
                                          ? output->data32[c] + start
                                          : spareChannels.getWritePointer (c);

    // The spare buffer holds only as many samples as activate was told, so a longer piece is
    // rendered in several runs: 1200 samples with a limit of 512 become 512, 512 and 176.
    const int pieceLength = juce::jmin (length, spareChannels.getNumSamples());
    for (int done = 0; done < length; done += pieceLength)
    {
        const int n = juce::jmin (pieceLength, length - done);
        if (done > 0)
            for (int c = 0; c < juce::jmin (channels, hostChannels); ++c)
                channelPointers[(size_t) c] = output->data32[c] + start + done;

        juce::AudioBuffer<float> buffer (channelPointers.data(), channels, n);
        // Set before processBlock, because the processor may ask for the position from inside it.
        playHead.moveTo (start + done);

        // The framework's suspendProcessing takes the same lock, so the suspended state cannot
        // change between the test and the end of the render.
        const juce::ScopedLock callbackLock (processor->getCallbackLock());
        if (processor->isSuspended())
            buffer.clear();
        else
            processor->processBlock (buffer, midi);
        // Cleared after each run, or the next run would play the same notes again. Messages the
        // processor itself wrote into the buffer are dropped here too.
        midi.clear();
    }

    // The host's channels beyond the processor's get silence.
    for (int c = channels; c < hostChannels; ++c)
        if (output->data32[c] != nullptr)
            juce::FloatVectorOperations::clear (output->data32[c] + start, length);
}

//==============================================================================================
void ClapPlugin::flush (const InputEvents* in, const OutputEvents* out)
{
    // The parameters exist only once init has succeeded.
    if (parameters == nullptr)
        return;

    // Whatever the host's values set off here goes out with this flush.
    const juce::ScopedValueSetter<const void*> mark (processingInstance, this);
    const std::uint32_t count = in != nullptr && in->size != nullptr ? in->size (in) : 0;
    // Only parameter values count in a flush, as no audio is rendered that notes could sound in.
    // The event times are not used.
    for (std::uint32_t i = 0; i < count; ++i)
        if (const auto* event = in->get (in, i))
            if (event->spaceId == coreEventSpace && event->type == eventParamValue && event->size >= sizeof (ParamValueEvent))
                parameters->apply (reinterpret_cast<const ParamValueEvent&> (*event));

    if (out != nullptr)
        parameters->pushChanges (*out);
}

// Can run on any thread that changes the processor, so it does nothing but set flags. They are set
// before the callback is requested, so onMainThread finds them.
void ClapPlugin::takeProcessorChanges (const juce::AudioProcessorListener::ChangeDetails& details)
{
    bool any = false;
    if (details.latencyChanged)
        any = latencyChanged = true;
    if (details.parameterInfoChanged)
        any = textsChanged = true;
    if (details.nonParameterStateChanged)
        any = stateChanged = true;

    if (any && host.requestCallback != nullptr)
        host.requestCallback (&host);
}

void ClapPlugin::onMainThread()
{
    if (drivesMessageLoop)
        messageLoop->refresh();

    // exchange clears the flag before the host is told, so a change that arrives meanwhile sets it
    // again and is handled by its own callback.
    if (latencyChanged.exchange (false))
    {
        // A running plug-in may change its latency only through a restart.
        if (active)
        {
            if (host.requestRestart != nullptr)
                host.requestRestart (&host);
        }
        else if (auto* hostLatency = hostExtension<HostLatency> (ids::latency))
        {
            if (hostLatency->changed != nullptr)
                hostLatency->changed (&host);
        }
    }

    // The values are included because a new text range can also change how the current values are
    // shown.
    if (textsChanged.exchange (false))
        if (auto* hostParams = hostExtension<HostParams> (ids::params))
            if (hostParams->rescan != nullptr)
                hostParams->rescan (&host, paramRescanText | paramRescanValues);

    if (stateChanged.exchange (false))
        if (auto* hostState = hostExtension<HostState> (ids::state))
            if (hostState->markDirty != nullptr)
                hostState->markDirty (&host);
}

//==============================================================================================
bool ClapPlugin::saveState (const OutputStream& stream)
{
    if (processor == nullptr || stream.write == nullptr)
        return false;

    // The state is collected under the lock but written after it is released, so a slow host
    // stream does not hold up the message thread.
    juce::MemoryBlock state;
    {
        const juce::MessageManagerLock lock;
        processor->getStateInformation (state);
    }

    const auto* data = static_cast<const char*> (state.getData());
    std::uint64_t written = 0;
    // The host may take fewer bytes than offered: a state of 10000 bytes can go out as 4096, 4096
    // and 1808. A result of 0 counts as a failure, since the loop would otherwise never end.
    while (written < state.getSize())
    {
        const auto result = stream.write (&stream, data + written, state.getSize() - written);
        if (result <= 0)
            return false;
        written += (std::uint64_t) result;
    }
    return true;
}

bool ClapPlugin::loadState (const InputStream& stream)
{
    if (processor == nullptr || stream.read == nullptr)
        return false;

    // The whole stream is read before the processor sees any of it, so a failed or oversized read
    // leaves the current state untouched.
    juce::MemoryOutputStream state;
    char chunk[4096];
    for (;;)
    {
        const auto result = stream.read (&stream, chunk, sizeof (chunk));
        if (result < 0)
            return false;
        if (result == 0)
            break;
        state.write (chunk, (size_t) result);
        // Tested after each chunk, so memory use passes the limit by at most one chunk. The limit
        // also keeps the size within int for setStateInformation.
        if (state.getDataSize() > largestState)
            return false;
    }

    {
        // The host reads the values it loaded; they are not changes of the plug-in's own.
        const juce::MessageManagerLock lock;
        // The changes raised in between are discarded, so the rescan below is what makes the host
        // read the new values.
        parameters->setReportingChanges (false);
        processor->setStateInformation (state.getData(), (int) state.getDataSize());
        parameters->setReportingChanges (true);
    }

    if (auto* hostParams = hostExtension<HostParams> (ids::params))
        if (hostParams->rescan != nullptr)
            hostParams->rescan (&host, paramRescanValues);
    return true;
}

//==============================================================================================
bool ClapPlugin::createGui (const char* api, bool isFloating)
{
    // Only one embedded X11 editor can exist at a time; a second request fails until destroyGui
    // has run.
    if (processor == nullptr || editorWindow != nullptr || isFloating || api == nullptr
        || std::strcmp (api, ids::windowApiX11) != 0 || ! processor->hasEditor())
        return false;

    // Lets the editor window ask for a new size. The answer is false when the host has no GUI
    // extension or refuses, so the window learns that the size was not granted.
    editorWindow = std::make_unique<ClapEditorWindow> (*processor, [this] (std::uint32_t width, std::uint32_t height)
    {
        auto* hostGui = hostExtension<HostGui> (ids::gui);
        return hostGui != nullptr && hostGui->requestResize != nullptr && hostGui->requestResize (&host, width, height);
    });

    // The processor can promise an editor and still fail to create one. The window is dropped
    // then, so the GUI calls below see none and a later createGui can try again.
    if (! editorWindow->hasEditor())
    {
        editorWindow.reset();
        return false;
    }

    // Messages run on the thread that shows the editor from now on.
    if (drivesMessageLoop)
        messageLoop->refresh();
    return true;
}

void ClapPlugin::destroyGui()
{
    // Resetting an empty pointer does nothing, so the destructor can call this whether or not a
    // GUI was made.
    editorWindow.reset();
}

//==============================================================================================
const PluginAudioPorts ClapPlugin::audioPortsExtension {
    [] (const Plugin*, bool isInput) -> std::uint32_t { return isInput ? 0 : 1; },
    [] (const Plugin* p, std::uint32_t index, bool isInput, AudioPortInfo* info)
    {
        auto& self = from (p);
        // There is a single output port and no audio input, so just index 0 on the output side is
        // answered.
        if (isInput || index != 0 || info == nullptr || self.processor == nullptr)
            return false;

        // Only the main bus is described; channels of further buses are rendered into the spare
        // buffer.
        const int channels = juce::jmax (1, self.processor->getMainBusNumOutputChannels());
        *info = {};
        info->id = 0;
        copyName ("Output", info->name);
        info->flags = audioPortIsMain;
        info->channelCount = (std::uint32_t) channels;
        // Layouts other than mono and stereo have no type name here, so the host has just the
        // channel count to go by.
        info->portType = channels == 2 ? ids::portStereo : (channels == 1 ? ids::portMono : nullptr);
        info->inPlacePair = invalidId;
        return true;
    },
};

const PluginNotePorts ClapPlugin::notePortsExtension {
    [] (const Plugin*, bool isInput) -> std::uint32_t { return isInput ? 1 : 0; },
    [] (const Plugin*, std::uint32_t index, bool isInput, NotePortInfo* info)
    {
        if (! isInput || index != 0 || info == nullptr)
            return false;
        *info = {};
        info->id = 0;
        // Both dialects end up in the same MIDI buffer. MIDI is accepted as well because
        // controllers and pitch bend reach the processor only that way.
        info->supportedDialects = noteDialectClap | noteDialectMidi;
        info->preferredDialect = noteDialectClap;
        copyName ("Notes", info->name);
        return true;
    },
};

const PluginParams ClapPlugin::paramsExtension {
    [] (const Plugin* p) -> std::uint32_t
    {
        // A host asking before init has succeeded is told there are no parameters; the other calls
        // in this table return false in that case.
        auto& self = from (p);
        return self.parameters != nullptr ? self.parameters->count() : 0;
    },
    [] (const Plugin* p, std::uint32_t index, ParamInfo* info)
    {
        auto& self = from (p);
        return info != nullptr && self.parameters != nullptr && self.parameters->info (index, *info);
    },
    [] (const Plugin* p, Id id, double* value)
    {
        auto& self = from (p);
        return value != nullptr && self.parameters != nullptr && self.parameters->value (id, *value);
    },
    [] (const Plugin* p, Id id, double value, char* buffer, std::uint32_t capacity)
    {
        auto& self = from (p);
        return self.parameters != nullptr && self.parameters->valueToText (id, value, buffer, capacity);
    },
    [] (const Plugin* p, Id id, const char* text, double* value)
    {
        auto& self = from (p);
        return value != nullptr && self.parameters != nullptr && self.parameters->textToValue (id, text, *value);
    },
    [] (const Plugin* p, const InputEvents* in, const OutputEvents* out) { from (p).flush (in, out); },
};

const PluginState ClapPlugin::stateExtension {
    [] (const Plugin* p, const OutputStream* stream) { return stream != nullptr && from (p).saveState (*stream); },
    [] (const Plugin* p, const InputStream* stream) { return stream != nullptr && from (p).loadState (*stream); },
};

const PluginLatency ClapPlugin::latencyExtension {
    [] (const Plugin* p) -> std::uint32_t
    {
        auto& self = from (p);
        // A negative latency would turn into a huge number as an unsigned value, so it is raised
        // to 0.
        return self.processor != nullptr ? (std::uint32_t) juce::jmax (0, self.processor->getLatencySamples()) : 0;
    },
};

const PluginTail ClapPlugin::tailExtension {
    [] (const Plugin* p) -> std::uint32_t
    {
        auto& self = from (p);
        if (self.processor == nullptr)
            return 0;
        const double seconds = self.processor->getTailLengthSeconds();
        // The largest 32-bit value stands for an endless tail.
        if (std::isinf (seconds))
            return std::numeric_limits<std::uint32_t>::max();
        // Written as a negated comparison so that NaN also gives 0.
        if (! (seconds > 0.0))
            return 0;
        // The cap is one below the value for an endless tail, so a very long finite tail is not
        // taken for one. At 44100 Hz, 0.5 s gives 22050 samples.
        return (std::uint32_t) juce::jmin (4294967294.0, std::ceil (seconds * self.sampleRate));
    },
};

const PluginGui ClapPlugin::guiExtension {
    [] (const Plugin*, const char* api, bool isFloating)
    {
        // Must accept the same combinations as createGui, or the host would be promised a window
        // it cannot get.
        return api != nullptr && ! isFloating && std::strcmp (api, ids::windowApiX11) == 0;
    },
    [] (const Plugin*, const char** api, bool* isFloating)
    {
        if (api == nullptr || isFloating == nullptr)
            return false;
        *api = ids::windowApiX11;
        *isFloating = false;
        return true;
    },
    [] (const Plugin* p, const char* api, bool isFloating) { return from (p).createGui (api, isFloating); },
    [] (const Plugin* p) { from (p).destroyGui(); },
    [] (const Plugin* p, double scale)
    {
        auto& self = from (p);
        // Without an editor window this fails, as do the other size and visibility calls below.
        return self.editorWindow != nullptr && self.editorWindow->setScale (scale);
    },
    [] (const Plugin* p, std::uint32_t* width, std::uint32_t* height)
    {
        auto& self = from (p);
        return width != nullptr && height != nullptr && self.editorWindow != nullptr && self.editorWindow->getSize (*width, *height);
    },
    [] (const Plugin* p)
    {
        auto& self = from (p);
        return self.editorWindow != nullptr && self.editorWindow->canResize();
    },
    [] (const Plugin* p, GuiResizeHints* hints)
    {
        auto& self = from (p);
        return hints != nullptr && self.editorWindow != nullptr && self.editorWindow->getResizeHints (*hints);
    },
    [] (const Plugin* p, std::uint32_t* width, std::uint32_t* height)
    {
        auto& self = from (p);
        return width != nullptr && height != nullptr && self.editorWindow != nullptr && self.editorWindow->adjustSize (*width, *height);
    },
    [] (const Plugin* p, std::uint32_t width, std::uint32_t height)
    {
        auto& self = from (p);
        return self.editorWindow != nullptr && self.editorWindow->setSize (width, height);
    },
    [] (const Plugin* p, const Window* window)
    {
        auto& self = from (p);
        // The window handle is read as an X11 id only after the api name has been matched, since
        // for another system the field would not hold one.
        return window != nullptr && window->api != nullptr && std::strcmp (window->api, ids::windowApiX11) == 0
            && self.editorWindow != nullptr && self.editorWindow->setParent (window->x11);
    },
    [] (const Plugin*, const Window*) { return false; }, // embedded only: no floating window
    [] (const Plugin*, const char*) {},
    [] (const Plugin* p)
    {
        auto& self = from (p);
        return self.editorWindow != nullptr && self.editorWindow->show();
    },
    [] (const Plugin* p)
    {
        auto& self = from (p);
        return self.editorWindow != nullptr && self.editorWindow->hide();
    },
};

const PluginTimerSupport ClapPlugin::timerExtension {
    [] (const Plugin* p, Id id)
    {
        auto& self = from (p);
        // Ticks with another id are ignored, as is every tick when this instance does not drive
        // the message loop.
        if (self.drivesMessageLoop && id == self.timerId)
            self.messageLoop->dispatchPending();
    },
};

const PluginPosixFdSupport ClapPlugin::fdExtension {
    [] (const Plugin* p, int fd, std::uint32_t)
    {
        auto& self = from (p);
        if (self.drivesMessageLoop)
            self.messageLoop->onFd (fd);
    },
};

// Compares the id with each known name and returns the matching table, or null for an extension
// that is not supported. The tables are static members shared by all instances, so the pointers
// stay valid after the local list is gone.
const void* ClapPlugin::getExtension (const char* id) const
{
    if (id == nullptr)
        return nullptr;

    const std::pair<const char*, const void*> extensions[] = {
        { ids::audioPorts, &audioPortsExtension },
        { ids::notePorts, &notePortsExtension },
        { ids::params, &paramsExtension },
        { ids::state, &stateExtension },
        { ids::latency, &latencyExtension },
        { ids::tail, &tailExtension },
        { ids::gui, &guiExtension },
        { ids::timerSupport, &timerExtension },
        { ids::posixFdSupport, &fdExtension },
    };
    for (const auto& [name, extension] : extensions)
        if (std::strcmp (id, name) == 0)
            return extension;
    return nullptr;
}
} // namespace velk::clap
