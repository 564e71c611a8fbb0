#pragma once

#include "formats/clap/ClapAbi.h"

#include <cstdint>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <type_traits>
#include <vector>

// A small CLAP host of our own, written against our declarations of the interface: it loads the
// built VELK.clap with dlopen, offers the host extensions a DAW offers (parameters, state,
// latency, tail, GUI, timers and file descriptors, thread check), and runs a main loop that
// polls the descriptors and fires the timers the plug-in registered, as a DAW's loop does.
namespace velk::claptest
{
namespace clap = velk::clap;

constexpr double sampleRate = 48000.0;
constexpr std::uint32_t maxFrames = 2048;
constexpr const char* pluginId = "com.Corvessa.VELK";

// The library, loaded once per process and its entry initialised.
const clap::PluginEntry* entry();
const clap::PluginFactory* factory();
std::string libraryPath();
std::string loadError(); // why the library did not load

class TestHost
{
public:
    TestHost();

    const clap::Host* get() const { return &host; }

    // Polls the registered descriptors and fires due timers for about `milliseconds`, handing
    // each to the plug-in, and answers its callback requests. Must run on the main thread.
    void runMainLoop (const clap::Plugin* plugin, int milliseconds);

    // What the plug-in asked of the host.
    std::map<int, std::uint32_t> fds;             // registered descriptor -> flags
    struct Timer { std::uint32_t period; std::int64_t due; };
    std::map<clap::Id, Timer> timers;
    int flushRequests = 0, callbackRequests = 0, restartRequests = 0, valueRescans = 0, dirtyMarks = 0;
    int fdCallbacks = 0, timerCallbacks = 0;
    std::vector<std::pair<std::uint32_t, std::uint32_t>> resizeRequests;
    bool offersMessageLoop = true; // timer and descriptor support
    bool offersDescriptors = true; // descriptor support (with offersMessageLoop)

private:
    static TestHost& from (const clap::Host* host) { return *static_cast<TestHost*> (host->hostData); }
    static const void* extension (const clap::Host* host, const char* id);

    clap::Host host {};
    std::thread::id mainThread;
    clap::Id nextTimer = 1;
    bool callbackPending = false;

    static const clap::HostParams params;
    static const clap::HostState state;
    static const clap::HostLatency latency;
    static const clap::HostTail tail;
    static const clap::HostGui gui;
    static const clap::HostTimerSupport timerSupport;
    static const clap::HostPosixFdSupport fdSupport;
    static const clap::HostThreadCheck threadCheck;
};

// Events in time order, as a host hands them over.
class EventList
{
public:
    EventList();
    EventList (const EventList&) = delete;

    template <typename Event>
    void add (const Event& event)
    {
        static_assert (std::is_trivially_copyable<Event>::value, "events are copied byte for byte");
        auto storage = std::make_unique<std::max_align_t[]> (sizeof (Event) / sizeof (std::max_align_t) + 1);
        std::memcpy (storage.get(), &event, sizeof (Event));
        events.push_back (std::move (storage));
    }

    const clap::InputEvents* input() const { return &in; }
    std::size_t size() const { return events.size(); }

private:
    std::vector<std::unique_ptr<std::max_align_t[]>> events;
    clap::InputEvents in {};
};

// What the plug-in hands back.
class OutputList
{
public:
    OutputList();
    OutputList (const OutputList&) = delete;

    const clap::OutputEvents* output() const { return &out; }

    struct Value { clap::Id id; double value; };
    std::vector<Value> values;
    std::vector<std::pair<std::uint16_t, clap::Id>> gestures; // type, id

private:
    clap::OutputEvents out {};
};

clap::NoteEvent noteEvent (std::uint16_t type, std::uint32_t time, int key, double velocity = 0.8, int channel = 0);
clap::MidiEvent midiEvent (std::uint32_t time, std::uint8_t status, std::uint8_t data1, std::uint8_t data2);
clap::ParamValueEvent paramEvent (std::uint32_t time, clap::Id id, double value);

// One plug-in instance with its extensions; destroyed with the object.
class Instance
{
public:
    explicit Instance (TestHost& host);
    ~Instance();
    Instance (const Instance&) = delete;

    explicit operator bool() const { return plugin != nullptr && initialised; }

    bool activate();
    void deactivate();

    struct Block
    {
        std::vector<float> left, right;
        float peak = 0.0f;
        bool finite = true;
    };

    // Processes one block with the given events, handing the plug-in's events to `out` if given.
    Block process (std::uint32_t frames, const EventList& events, OutputList* out = nullptr);
    // Several empty blocks, their left channel joined.
    Block render (int blocks, std::uint32_t frames = 512);

    // Parameter helpers through the params extension.
    std::uint32_t parameterCount() const;
    clap::ParamInfo info (std::uint32_t index) const;
    double value (clap::Id id) const;
    std::string text (clap::Id id, double value) const;
    void flush (const EventList& events, OutputList* out = nullptr);

    // State through the state extension: the bytes it writes, and a load of given bytes.
    std::vector<std::uint8_t> saveState() const;
    bool loadState (const std::vector<std::uint8_t>& bytes);

    const clap::Plugin* plugin = nullptr;
    const clap::PluginParams* params = nullptr;
    const clap::PluginState* state = nullptr;
    const clap::PluginGui* gui = nullptr;
    const clap::PluginAudioPorts* audioPorts = nullptr;
    const clap::PluginNotePorts* notePorts = nullptr;
    const clap::PluginLatency* latency = nullptr;
    const clap::PluginTail* tail = nullptr;

private:
    TestHost& host;
    bool initialised = false;
    bool active = false;
    std::int64_t steadyTime = 0;
};

// The largest magnitude in signal[from, to).
float peakOf (const std::vector<float>& signal, std::size_t from, std::size_t to);
} // namespace velk::claptest
