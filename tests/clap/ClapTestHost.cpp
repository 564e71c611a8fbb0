/*
 * Loads the plug-in library once per process and drives it as a host would, on the calling thread.
 * TestHost hands the plug-in static callback tables; a callback that keeps a record finds its
 * TestHost again through hostData and updates counters, logs or the timer and descriptor maps,
 * which runMainLoop then works through. Instance creates a plug-in against that host, and its
 * process method feeds it an EventList and collects an OutputList. The TestHost has to outlive its
 * Instances, whose destructors still call into the plug-in.
 */
#include "tests/clap/ClapTestHost.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <dlfcn.h>
#include <poll.h>
#include <utility>

namespace velk::claptest
{
namespace
{
// Steady rather than wall-clock time, so a clock change can neither stretch the main loop nor
// upset the timers' due times.
std::int64_t nowMs()
{
    return std::chrono::duration_cast<std::chrono::milliseconds> (std::chrono::steady_clock::now().time_since_epoch()).count();
}

struct LoadedLibrary
{
    LoadedLibrary()
    {
        // The framework inside is never unloaded while the process runs: its threads and
        // singletons live until exit, as in a host that keeps plug-in libraries loaded.
        handle = dlopen (VELK_CLAP_LIBRARY, RTLD_NOW | RTLD_LOCAL);
        if (handle == nullptr)
        {
            error = dlerror();
            return;
        }
        // The factory is only fetched after init has succeeded; otherwise it stays null, which the
        // Instance constructor takes as nothing to create.
        entry = static_cast<const clap::PluginEntry*> (dlsym (handle, "clap_entry"));
        if (entry != nullptr && entry->init (VELK_CLAP_LIBRARY))
            factory = static_cast<const clap::PluginFactory*> (entry->getFactory (clap::ids::pluginFactory));
    }

    void* handle = nullptr;
    const clap::PluginEntry* entry = nullptr;
    const clap::PluginFactory* factory = nullptr;
    std::string error;
};

LoadedLibrary& library()
{
    // The first caller of any accessor below loads the library; later calls share the same result,
    // even if that load failed.
    static LoadedLibrary loaded;
    return loaded;
}
} // namespace

const clap::PluginEntry* entry() { return library().entry; }
const clap::PluginFactory* factory() { return library().factory; }
std::string libraryPath() { return VELK_CLAP_LIBRARY; }
std::string loadError() { return library().error; }

//==============================================================================================
const clap::HostParams TestHost::params {
    [] (const clap::Host* h, std::uint32_t flags)
    {
        // Only rescans that announce changed values count; the flags are a bit mask, so other bits
        // may be set alongside.
        if ((flags & clap::paramRescanValues) != 0)
            ++from (h).valueRescans;
    },
    [] (const clap::Host*, clap::Id, std::uint32_t) {},
    [] (const clap::Host* h) { ++from (h).flushRequests; },
};

const clap::HostState TestHost::state { [] (const clap::Host* h) { ++from (h).dirtyMarks; } };
const clap::HostLatency TestHost::latency { [] (const clap::Host*) {} };
const clap::HostTail TestHost::tail { [] (const clap::Host*) {} };

const clap::HostGui TestHost::gui {
    [] (const clap::Host*) {},
    [] (const clap::Host* h, std::uint32_t width, std::uint32_t height)
    {
        // The request is logged and accepted, but nothing is resized here: a test reads the size
        // from resizeRequests and acts on it itself.
        from (h).resizeRequests.emplace_back (width, height);
        return true;
    },
    [] (const clap::Host*) { return false; },
    [] (const clap::Host*) { return false; },
    [] (const clap::Host*, bool) {},
};

const clap::HostTimerSupport TestHost::timerSupport {
    [] (const clap::Host* h, std::uint32_t period, clap::Id* id)
    {
        auto& self = from (h);
        if (id == nullptr || std::this_thread::get_id() != self.mainThread)
            return false;
        *id = self.nextTimer++;
        // A period of 0 is stored as 1, so once fired the timer is next due a millisecond later
        // and cannot keep the loop spinning without a wait.
        self.timers[*id] = { std::max<std::uint32_t> (period, 1), nowMs() + period };
        return true;
    },
    [] (const clap::Host* h, clap::Id id) { return from (h).timers.erase (id) == 1; },
};

const clap::HostPosixFdSupport TestHost::fdSupport {
    [] (const clap::Host* h, int fd, std::uint32_t flags)
    {
        auto& self = from (h);
        // A descriptor can be registered once only; changing its flags goes through the second
        // callback, which in turn refuses a descriptor it doesn't know.
        if (std::this_thread::get_id() != self.mainThread || self.fds.count (fd) != 0)
            return false;
        self.fds[fd] = flags;
        return true;
    },
    [] (const clap::Host* h, int fd, std::uint32_t flags)
    {
        auto& self = from (h);
        if (self.fds.count (fd) == 0)
            return false;
        self.fds[fd] = flags;
        return true;
    },
    [] (const clap::Host* h, int fd)
    {
        auto& self = from (h);
        return std::this_thread::get_id() == self.mainThread && self.fds.erase (fd) == 1;
    },
};

// Both questions, main thread and audio thread, get the same answer, because Instance calls the
// plug-in's process on the thread that calls it, normally the one that built the TestHost. Any
// other thread gets false for both.
const clap::HostThreadCheck TestHost::threadCheck {
    [] (const clap::Host* h) { return std::this_thread::get_id() == from (h).mainThread; },
    [] (const clap::Host* h) { return std::this_thread::get_id() == from (h).mainThread; },
};

// The constructing thread becomes the main thread for good, so build the host on the thread that
// will run runMainLoop. The plug-in keeps reaching this object through hostData, so it must stay
// at its address.
TestHost::TestHost() : mainThread (std::this_thread::get_id())
{
    host.clapVersion = clap::implementedVersion;
    host.hostData = this;
    host.name = "VELK test host";
    host.vendor = "Corvessa";
    host.url = "";
    host.version = "1.0";
    host.getExtension = extension;
    host.requestRestart = [] (const clap::Host* h) { ++from (h).restartRequests; };
    host.requestProcess = [] (const clap::Host*) {};
    host.requestCallback = [] (const clap::Host* h)
    {
        ++from (h).callbackRequests;
        // A flag beside the counter: three requests before the next loop pass raise
        // callbackRequests by three but lead to a single onMainThread call.
        from (h).callbackPending = true;
    };
}

// An extension switched off by the offers flags has a null table, so the plug-in sees the same
// answer as for an unknown name. The flags are read at each query, so set them before creating the
// Instance.
const void* TestHost::extension (const clap::Host* host, const char* id)
{
    const auto& self = from (host);
    const std::pair<const char*, const void*> known[] = {
        { clap::ids::params, &params },
        { clap::ids::state, &state },
        { clap::ids::latency, &latency },
        { clap::ids::tail, &tail },
        { clap::ids::gui, &gui },
        { clap::ids::threadCheck, &threadCheck },
        { clap::ids::timerSupport, self.offersMessageLoop ? &timerSupport : nullptr },
        { clap::ids::posixFdSupport, self.offersMessageLoop && self.offersDescriptors ? &fdSupport : nullptr },
    };
    for (const auto& [name, table] : known)
        if (std::strcmp (name, id) == 0)
            return table;
    return nullptr;
}

// Each pass answers a pending callback request, sleeps in poll until a descriptor is ready or the
// next timer or the end is due, then serves descriptors before timers. A request made too late in
// the last pass stays pending for the next call.
void TestHost::runMainLoop (const clap::Plugin* plugin, int milliseconds)
{
    const auto* timerExtension = static_cast<const clap::PluginTimerSupport*> (plugin->getExtension (plugin, clap::ids::timerSupport));
    const auto* fdExtension = static_cast<const clap::PluginPosixFdSupport*> (plugin->getExtension (plugin, clap::ids::posixFdSupport));
    const auto end = nowMs() + milliseconds;

    for (auto now = nowMs(); now < end; now = nowMs())
    {
        // The flag is cleared before the call, so a request made from inside onMainThread survives
        // and is answered on the next pass.
        if (std::exchange (callbackPending, false))
            plugin->onMainThread (plugin);

        // The sleep ends at the earliest due time: with 100 ms left and a timer due in 16 ms, poll
        // waits 16 ms at most.
        auto wake = end;
        for (const auto& [id, timer] : timers)
            wake = std::min (wake, timer.due);

        // Polling works on a copy of the map, as the callbacks below may register or remove
        // descriptors while it is being walked.
        std::vector<pollfd> watched;
        for (const auto& [fd, flags] : fds)
            watched.push_back ({ fd, (short) ((flags & clap::posixFdRead) != 0 ? POLLIN : 0), 0 });
        // An overdue timer makes the difference negative, which poll would take as waiting without
        // limit; clamped to 0 it returns at once.
        poll (watched.data(), watched.size(), (int) std::max<std::int64_t> (0, wake - now));

        // An earlier callback in this pass may have unregistered the descriptor, so its
        // registration is checked again before each call.
        for (const auto& descriptor : watched)
            if (descriptor.revents != 0 && fds.count (descriptor.fd) != 0 && fdExtension != nullptr)
            {
                ++fdCallbacks;
                // poll reports hang-ups and errors even when they were not asked for; without
                // readable data they reach the plug-in as an error.
                fdExtension->onFd (plugin, descriptor.fd, (descriptor.revents & POLLIN) != 0 ? clap::posixFdRead : clap::posixFdError);
            }

        now = nowMs();
        // Due timers are collected first and called afterwards, because onTimer may add or erase
        // entries in the map being iterated.
        std::vector<clap::Id> due;
        for (auto& [id, timer] : timers)
            if (timer.due <= now)
            {
                due.push_back (id);
                // Counted from now, not from the old due time, so missed ticks are not made up: a
                // 10 ms timer due at 100 but seen at 135 fires once and is next due at 145.
                timer.due = now + timer.period;
            }
        for (auto id : due)
            if (timerExtension != nullptr && timers.count (id) != 0)
            {
                ++timerCallbacks;
                timerExtension->onTimer (plugin, id);
            }
    }
}

//==============================================================================================
EventList::EventList()
{
    // The list points back to its own object, which is why copying is deleted. Events are served
    // in the order they were added, without sorting, so add them by rising time.
    in.context = this;
    in.size = [] (const clap::InputEvents* list) { return (std::uint32_t) static_cast<const EventList*> (list->context)->events.size(); };
    in.get = [] (const clap::InputEvents* list, std::uint32_t index) -> const clap::EventHeader*
    {
        const auto& events = static_cast<const EventList*> (list->context)->events;
        return index < events.size() ? reinterpret_cast<const clap::EventHeader*> (events[index].get()) : nullptr;
    };
}

OutputList::OutputList()
{
    out.context = this;
    // Copies out just the id and value, or the gesture type and id, so nothing refers to the
    // plug-in's event after the call. Other event types are accepted and dropped.
    out.tryPush = [] (const clap::OutputEvents* list, const clap::EventHeader* event)
    {
        auto& self = *static_cast<OutputList*> (list->context);
        if (event->type == clap::eventParamValue)
        {
            const auto& change = *reinterpret_cast<const clap::ParamValueEvent*> (event);
            self.values.push_back ({ change.paramId, change.value });
        }
        else if (event->type == clap::eventParamGestureBegin || event->type == clap::eventParamGestureEnd)
        {
            self.gestures.emplace_back (event->type, reinterpret_cast<const clap::ParamGestureEvent*> (event)->paramId);
        }
        return true;
    };
}

clap::NoteEvent noteEvent (std::uint16_t type, std::uint32_t time, int key, double velocity, int channel)
{
    clap::NoteEvent note {};
    note.header = { sizeof (note), time, clap::coreEventSpace, type, 0 };
    // In CLAP a note id of -1 means none is given, so the note is identified by port, channel and
    // key.
    note.noteId = -1;
    note.portIndex = 0;
    note.channel = (std::int16_t) channel;
    note.key = (std::int16_t) key;
    note.velocity = velocity;
    return note;
}

clap::MidiEvent midiEvent (std::uint32_t time, std::uint8_t status, std::uint8_t data1, std::uint8_t data2)
{
    clap::MidiEvent midi {};
    midi.header = { sizeof (midi), time, clap::coreEventSpace, clap::eventMidi, 0 };
    midi.portIndex = 0;
    midi.data[0] = status;
    midi.data[1] = data1;
    midi.data[2] = data2;
    return midi;
}

clap::ParamValueEvent paramEvent (std::uint32_t time, clap::Id id, double value)
{
    clap::ParamValueEvent change {};
    change.header = { sizeof (change), time, clap::coreEventSpace, clap::eventParamValue, 0 };
    change.paramId = id;
    change.noteId = -1;
    // The -1 fields are CLAP wildcards: the change addresses the parameter as a whole, not a
    // single note or channel.
    change.portIndex = change.channel = change.key = -1;
    change.value = value;
    return change;
}

//==============================================================================================
Instance::Instance (TestHost& hostToUse) : host (hostToUse)
{
    // An early return leaves plugin null and the object false when tested. A failed init also
    // tests false, but the plug-in exists and the destructor still destroys it.
    if (factory() == nullptr)
        return;
    plugin = factory()->createPlugin (factory(), host.get(), pluginId);
    if (plugin == nullptr)
        return;
    initialised = plugin->init (plugin);

    // CLAP allows extension queries only once init has been called. A pointer stays null if the
    // plug-in lacks the extension, so check params and state before using the helpers built on
    // them.
    auto extension = [this] (const char* id) { return plugin->getExtension (plugin, id); };
    params = static_cast<const clap::PluginParams*> (extension (clap::ids::params));
    state = static_cast<const clap::PluginState*> (extension (clap::ids::state));
    gui = static_cast<const clap::PluginGui*> (extension (clap::ids::gui));
    audioPorts = static_cast<const clap::PluginAudioPorts*> (extension (clap::ids::audioPorts));
    notePorts = static_cast<const clap::PluginNotePorts*> (extension (clap::ids::notePorts));
    latency = static_cast<const clap::PluginLatency*> (extension (clap::ids::latency));
    tail = static_cast<const clap::PluginTail*> (extension (clap::ids::tail));
}

Instance::~Instance()
{
    if (plugin == nullptr)
        return;
    // CLAP requires a plug-in to be deactivated before it is destroyed.
    deactivate();
    plugin->destroy (plugin);
}

bool Instance::activate()
{
    if (active)
        return true;
    // The block range promised here, 1 to maxFrames, binds later process calls: no more than 2048
    // frames at a time.
    active = plugin->activate (plugin, sampleRate, 1, maxFrames) && plugin->startProcessing (plugin);
    return active;
}

void Instance::deactivate()
{
    if (! active)
        return;
    plugin->stopProcessing (plugin);
    plugin->deactivate (plugin);
    active = false;
}

// Runs one stereo output block with no audio input and sums it up as peak and finite. Call
// activate first, as this method doesn't check.
Instance::Block Instance::process (std::uint32_t frames, const EventList& events, OutputList* out)
{
    Block block;
    // Stale values in the buffers show a plug-in that leaves samples unwritten.
    block.left.assign (frames, 12345.0f);
    block.right.assign (frames, 12345.0f);
    float* channels[2] = { block.left.data(), block.right.data() };

    clap::AudioBuffer output {};
    output.data32 = channels;
    output.channelCount = 2;

    OutputList ignored;
    clap::Process process {};
    process.steadyTime = steadyTime;
    process.framesCount = frames;
    process.audioOutputs = &output;
    process.audioOutputsCount = 1;
    process.inEvents = events.input();
    process.outEvents = (out != nullptr ? out : &ignored)->output();

    // A processing error is reported through finite as well; the loop below only ever ands into
    // it, so it stays false.
    if (plugin->process (plugin, &process) == clap::processError)
        block.finite = false;
    // Sample time runs on across calls: blocks of 512 start at 0, 512 and 1024.
    steadyTime += frames;

    for (std::uint32_t i = 0; i < frames; ++i)
    {
        for (float x : { block.left[i], block.right[i] })
        {
            block.finite = block.finite && std::isfinite (x);
            // The peak covers finite samples only, so one NaN or infinity shows in finite without
            // hiding the level of the rest.
            if (std::isfinite (x))
                block.peak = std::max (block.peak, std::abs (x));
        }
    }
    return block;
}

// Joins both channels, so render (4) gives 2048 samples a side; peak is the highest of all blocks,
// and one bad block makes finite false.
Instance::Block Instance::render (int blocks, std::uint32_t frames)
{
    Block joined;
    const EventList none;
    for (int b = 0; b < blocks; ++b)
    {
        const auto block = process (frames, none);
        joined.left.insert (joined.left.end(), block.left.begin(), block.left.end());
        joined.right.insert (joined.right.end(), block.right.begin(), block.right.end());
        joined.peak = std::max (joined.peak, block.peak);
        joined.finite = joined.finite && block.finite;
    }
    return joined;
}

std::uint32_t Instance::parameterCount() const
{
    return params->count (plugin);
}

clap::ParamInfo Instance::info (std::uint32_t index) const
{
    clap::ParamInfo result {};
    // The id marks a refused index, since the caller gets no separate success flag.
    if (! params->getInfo (plugin, index, &result))
        result.id = clap::invalidId;
    return result;
}

double Instance::value (clap::Id id) const
{
    // NaN remains if the plug-in writes nothing, so a missing value can't pass for a real 0.
    double result = std::nan ("");
    params->getValue (plugin, id, &result);
    return result;
}

std::string Instance::text (clap::Id id, double value) const
{
    char buffer[256] = "<none>";
    if (! params->valueToText (plugin, id, value, buffer, sizeof (buffer)))
        return "<refused>";
    return buffer;
}

void Instance::flush (const EventList& events, OutputList* out)
{
    OutputList ignored;
    params->flush (plugin, events.input(), (out != nullptr ? out : &ignored)->output());
}

std::vector<std::uint8_t> Instance::saveState() const
{
    std::vector<std::uint8_t> bytes;
    clap::OutputStream stream {};
    stream.context = &bytes;
    // Takes at most 1000 bytes a call, as real hosts' streams may.
    stream.write = [] (const clap::OutputStream* s, const void* data, std::uint64_t size) -> std::int64_t
    {
        auto& target = *static_cast<std::vector<std::uint8_t>*> (s->context);
        // The short count makes the plug-in loop over its data: 2500 bytes offered at once take
        // three calls, 1000, 1000 and 500.
        const auto taken = std::min<std::uint64_t> (size, 1000);
        target.insert (target.end(), static_cast<const std::uint8_t*> (data), static_cast<const std::uint8_t*> (data) + taken);
        return (std::int64_t) taken;
    };
    // A failed save returns an empty vector, dropping any bytes written before the failure.
    if (! state->save (plugin, &stream))
        bytes.clear();
    return bytes;
}

bool Instance::loadState (const std::vector<std::uint8_t>& bytes)
{
    struct Reader
    {
        const std::vector<std::uint8_t>& bytes;
        std::size_t position = 0;
    } reader { bytes };

    clap::InputStream stream {};
    stream.context = &reader;
    stream.read = [] (const clap::InputStream* s, void* data, std::uint64_t size) -> std::int64_t
    {
        auto& r = *static_cast<Reader*> (s->context);
        // Reads come up short too: 2000 bytes arrive as 777, 777 and 446, and the next read
        // returns 0, the end of the stream.
        const auto taken = std::min<std::uint64_t> ({ size, 777, r.bytes.size() - r.position });
        std::memcpy (data, r.bytes.data() + r.position, taken);
        r.position += taken;
        return (std::int64_t) taken;
    };
    return state->load (plugin, &stream);
}

float peakOf (const std::vector<float>& signal, std::size_t from, std::size_t to)
{
    float peak = 0.0f;
    // An end past the signal is cut to its size, and an empty range gives 0.
    for (auto i = from; i < std::min (to, signal.size()); ++i)
        peak = std::max (peak, std::abs (signal[i]));
    return peak;
}
} // namespace velk::claptest
