/*
 * Describes the binary contract between a host and a plug-in as plain structures, numeric
 * constants and tables of function pointers. A host starts at PluginEntry, asks it for a
 * PluginFactory, and creates a Plugin from that by handing over its own Host table. Audio,
 * transport and events then pass through Process, once per block. Everything optional is found by
 * name: either side calls the other's getExtension with a string from ids and casts the result to
 * the matching table. Callbacks that act on an object take that object's table as first argument,
 * and its data pointer leads back to the implementation.
 */
#pragma once

#include <cstddef>
#include <cstdint>

// Our own declarations of the published CLAP 1.x binary interface: only what VELK's CLAP layer
// and its test host use. Layouts follow the published structures field by field (plain C
// structures, natural alignment, the platform's C calling convention); the asserts at the end
// pin every size and offset a host relies on, so a slip here fails the build instead of a
// host's load.
namespace velk::clap
{
using Id = std::uint32_t;
// All bits set, so a real object must not use this value as its id.
constexpr Id invalidId = 0xffffffffu;

// These sizes are part of the layout of the info structures below, so changing one moves the
// fields after the array. The terminating zero counts: a name has room for 255 bytes.
constexpr std::size_t nameSize = 256;  // names shown to users
constexpr std::size_t pathSize = 1024; // module paths of parameters

// Embedded at the start of Host, PluginDescriptor and PluginEntry. Its 12 bytes are followed there
// by 4 bytes of padding, which puts the first pointer at offset 16.
struct Version
{
    std::uint32_t major, minor, revision;
};

// The version this layer is written against and reports.
constexpr Version implementedVersion { 1, 1, 8 };

// A host or plug-in of another 1.x release speaks the same interface.
constexpr bool isCompatible (const Version& v) noexcept { return v.major >= 1; }

struct Host;
struct Plugin;

//==============================================================================================
// Events

struct EventHeader
{
    std::uint32_t size;     // of the whole event, header included
    std::uint32_t time;     // sample offset within the block
    std::uint16_t spaceId;  // coreEventSpace for everything below
    std::uint16_t type;
    std::uint32_t flags;
};

constexpr std::uint16_t coreEventSpace = 0;

// Single bits to be combined in EventHeader::flags, unlike the event types, which are plain
// numbers.
enum EventFlags : std::uint32_t
{
    eventIsLive = 1u << 0,
    eventDontRecord = 1u << 1,
};

// The numbers cross the binary boundary, so they must not be renumbered or reordered. The
// underlying type matches EventHeader::type. Several types can share one structure: note on, off,
// choke and end all use NoteEvent.
enum EventType : std::uint16_t
{
    eventNoteOn = 0,
    eventNoteOff = 1,
    eventNoteChoke = 2,
    eventNoteEnd = 3,
    eventNoteExpression = 4,
    eventParamValue = 5,
    eventParamMod = 6,
    eventParamGestureBegin = 7,
    eventParamGestureEnd = 8,
    eventTransport = 9,
    eventMidi = 10,
    eventMidiSysex = 11,
    eventMidi2 = 12,
};

// The -1 wildcards are why the address fields are signed. An event with key 60 and noteId -1
// addresses the key whatever note id its voice was given.
struct NoteEvent
{
    EventHeader header;
    std::int32_t noteId;    // -1: none or any
    std::int16_t portIndex; // -1: any
    std::int16_t channel;   // 0..15, -1: any
    std::int16_t key;       // 0..127, -1: any
    double velocity;        // 0..1
};

struct ParamValueEvent
{
    EventHeader header;
    Id paramId;
    // The pointer the plug-in gave in ParamInfo::cookie, handed back to save a lookup by id. It
    // may be null, so paramId remains the dependable key.
    void* cookie;
    std::int32_t noteId;
    std::int16_t portIndex;
    std::int16_t channel;
    std::int16_t key;
    double value;
};

// Begin and end share this structure and differ only in header.type. They bracket the value events
// of one user movement, so each begin needs its end.
struct ParamGestureEvent
{
    EventHeader header;
    Id paramId;
};

// The first four bits tell which fields of TransportEvent hold data; a reader tests
// transportHasTempo before using tempo, for example. The remaining bits describe the state of the
// transport itself.
enum TransportFlags : std::uint32_t
{
    transportHasTempo = 1u << 0,
    transportHasBeatsTimeline = 1u << 1,
    transportHasSecondsTimeline = 1u << 2,
    transportHasTimeSignature = 1u << 3,
    transportIsPlaying = 1u << 4,
    transportIsRecording = 1u << 5,
    transportIsLoopActive = 1u << 6,
    transportIsWithinPreRoll = 1u << 7,
};

// Beat and second positions are fixed-point numbers with 31 fraction bits.
using BeatTime = std::int64_t;
using SecTime = std::int64_t;
// 2 to the power of 31. Multiply to store and divide to read: beat 1.5 is stored as 3221225472,
// which already exceeds 32 bits and explains the 64-bit types.
constexpr double fixedPointFactor = 2147483648.0;

// Serves both as an event in the input list and as the block's starting state through
// Process::transport. Positions and loop points are fixed point, while tempo is an ordinary
// double.
struct TransportEvent
{
    EventHeader header;
    std::uint32_t flags;
    BeatTime songPosBeats;
    SecTime songPosSeconds;
    double tempo;
    double tempoIncrement;
    BeatTime loopStartBeats;
    BeatTime loopEndBeats;
    SecTime loopStartSeconds;
    SecTime loopEndSeconds;
    BeatTime barStart;
    std::int32_t barNumber;
    std::uint16_t timeSignatureNumerator;
    std::uint16_t timeSignatureDenominator;
};

struct MidiEvent
{
    EventHeader header;
    std::uint16_t portIndex;
    // A short message in its raw bytes, status first. Messages of one or two bytes leave the rest
    // of the array without meaning.
    std::uint8_t data[3];
};

// Holds only a pointer to the message, so copying header.size bytes of this event does not copy
// the data. A receiver that needs the bytes after the call must copy them itself. The size field
// here counts the buffer, not the event.
struct MidiSysexEvent
{
    EventHeader header;
    std::uint16_t portIndex;
    const std::uint8_t* buffer;
    std::uint32_t size;
};

// A read-only list reached through two callbacks, so the host may store its events as it likes.
// Events come in order of their time, which lets a plug-in split the block at each one in a single
// pass.
struct InputEvents
{
    void* context;
    std::uint32_t (*size) (const InputEvents* list);
    const EventHeader* (*get) (const InputEvents* list, std::uint32_t index);
};

struct OutputEvents
{
    void* context;
    // Returns false when the event was not taken, for instance because the list is full, so the
    // result has to be checked.
    bool (*tryPush) (const OutputEvents* list, const EventHeader* event);
};

//==============================================================================================
// Processing

struct AudioBuffer
{
    float** data32;
    double** data64;
    std::uint32_t channelCount;
    std::uint32_t latency;
    // One bit per channel, bit 0 for channel 0, set when every sample of that channel in the block
    // has the same value. It is a hint, and the buffer must still be filled.
    std::uint64_t constantMask;
};

struct Process
{
    std::int64_t steadyTime;
    std::uint32_t framesCount;
    // May be null when the host has no transport, so it needs a test before use.
    const TransportEvent* transport;
    const AudioBuffer* audioInputs;
    AudioBuffer* audioOutputs;
    std::uint32_t audioInputsCount;
    std::uint32_t audioOutputsCount;
    const InputEvents* inEvents;
    const OutputEvents* outEvents;
};

using ProcessStatus = std::int32_t;
// The fixed underlying type lets the enumerators convert to ProcessStatus without a cast. Zero is
// the error here, so a zero-initialised status does not mean success.
enum : ProcessStatus
{
    processError = 0,
    processContinue = 1,
    processContinueIfNotQuiet = 2,
    processTail = 3,
    processSleep = 4,
};

//==============================================================================================
// Host, plug-in, factory and entry

struct Host
{
    Version clapVersion;
    void* hostData;
    const char* name;
    const char* vendor;
    const char* url;
    const char* version;
    const void* (*getExtension) (const Host* host, const char* extensionId);
    void (*requestRestart) (const Host* host);
    void (*requestProcess) (const Host* host);
    void (*requestCallback) (const Host* host);
};

struct PluginDescriptor
{
    Version clapVersion;
    const char* id;
    const char* name;
    const char* vendor;
    const char* url;
    const char* manualUrl;
    const char* supportUrl;
    const char* version;
    const char* description;
    const char* const* features; // ends with a null pointer
};

// The calls form nested pairs: init and destroy outermost, then activate and deactivate, then
// startProcessing and stopProcessing, with process inside the innermost. Buffers can be sized in
// activate, since maxFrames bounds the later block lengths.
struct Plugin
{
    const PluginDescriptor* descriptor;
    void* pluginData;
    bool (*init) (const Plugin* plugin);
    void (*destroy) (const Plugin* plugin);
    bool (*activate) (const Plugin* plugin, double sampleRate, std::uint32_t minFrames, std::uint32_t maxFrames);
    void (*deactivate) (const Plugin* plugin);
    bool (*startProcessing) (const Plugin* plugin);
    void (*stopProcessing) (const Plugin* plugin);
    void (*reset) (const Plugin* plugin);
    ProcessStatus (*process) (const Plugin* plugin, const Process* process);
    // The untyped result relies on the id string alone for its type, so a wrong pairing of id and
    // table compiles without complaint. Null means the extension is not supported.
    const void* (*getExtension) (const Plugin* plugin, const char* extensionId);
    void (*onMainThread) (const Plugin* plugin);
};

struct PluginFactory
{
    std::uint32_t (*getPluginCount) (const PluginFactory* factory);
    const PluginDescriptor* (*getPluginDescriptor) (const PluginFactory* factory, std::uint32_t index);
    const Plugin* (*createPlugin) (const PluginFactory* factory, const Host* host, const char* pluginId);
};

// The one symbol a host looks up in the module. Its functions take no object because no plug-in
// exists yet; init has to succeed before getFactory is used, and deinit comes last.
struct PluginEntry
{
    Version clapVersion;
    bool (*init) (const char* pluginPath);
    void (*deinit)();
    const void* (*getFactory) (const char* factoryId);
};

//==============================================================================================
// Extensions

struct AudioPortInfo
{
    Id id;
    char name[nameSize];
    std::uint32_t flags;
    std::uint32_t channelCount;
    const char* portType;
    // The id of a port of the opposite direction that may share its buffer, or invalidId for none.
    Id inPlacePair;
};

enum AudioPortFlags : std::uint32_t
{
    audioPortIsMain = 1u << 0,
    audioPortSupports64Bits = 1u << 1,
    audioPortPrefers64Bits = 1u << 2,
    audioPortRequiresCommonSampleSize = 1u << 3,
};

struct PluginAudioPorts
{
    std::uint32_t (*count) (const Plugin* plugin, bool isInput);
    bool (*get) (const Plugin* plugin, std::uint32_t index, bool isInput, AudioPortInfo* info);
};

// A mask, so supportedDialects can combine several: CLAP notes plus MIDI is 1 + 2 = 3.
// preferredDialect names a single one of them.
enum NoteDialect : std::uint32_t
{
    noteDialectClap = 1u << 0,
    noteDialectMidi = 1u << 1,
    noteDialectMidiMpe = 1u << 2,
    noteDialectMidi2 = 1u << 3,
};

struct NotePortInfo
{
    Id id;
    std::uint32_t supportedDialects;
    std::uint32_t preferredDialect;
    char name[nameSize];
};

struct PluginNotePorts
{
    std::uint32_t (*count) (const Plugin* plugin, bool isInput);
    bool (*get) (const Plugin* plugin, std::uint32_t index, bool isInput, NotePortInfo* info);
};

// Bits 6 to 9 refine automation and bits 11 to 14 refine modulation, each group in the order note
// id, key, channel, port.
enum ParamInfoFlags : std::uint32_t
{
    paramIsStepped = 1u << 0,
    paramIsPeriodic = 1u << 1,
    paramIsHidden = 1u << 2,
    paramIsReadOnly = 1u << 3,
    paramIsBypass = 1u << 4,
    paramIsAutomatable = 1u << 5,
    paramIsAutomatablePerNoteId = 1u << 6,
    paramIsAutomatablePerKey = 1u << 7,
    paramIsAutomatablePerChannel = 1u << 8,
    paramIsAutomatablePerPort = 1u << 9,
    paramIsModulatable = 1u << 10,
    paramIsModulatablePerNoteId = 1u << 11,
    paramIsModulatablePerKey = 1u << 12,
    paramIsModulatablePerChannel = 1u << 13,
    paramIsModulatablePerPort = 1u << 14,
    paramRequiresProcess = 1u << 15,
};

// Parameters are listed by index but addressed by id everywhere else. The id must therefore stay
// the same between versions of a plug-in, or saved automation loses its target, while the index
// may change.
struct ParamInfo
{
    Id id;
    std::uint32_t flags;
    void* cookie;
    char name[nameSize];
    char module[pathSize];
    double minValue;
    double maxValue;
    double defaultValue;
};

struct PluginParams
{
    std::uint32_t (*count) (const Plugin* plugin);
    bool (*getInfo) (const Plugin* plugin, std::uint32_t index, ParamInfo* info);
    bool (*getValue) (const Plugin* plugin, Id paramId, double* value);
    // The caller provides the buffer, and capacity includes the terminating zero, so longer text
    // has to be cut to fit.
    bool (*valueToText) (const Plugin* plugin, Id paramId, double value, char* buffer, std::uint32_t capacity);
    bool (*textToValue) (const Plugin* plugin, Id paramId, const char* text, double* value);
    // Carries parameter events in both directions when no process call is running to do it.
    void (*flush) (const Plugin* plugin, const InputEvents* in, const OutputEvents* out);
};

enum ParamRescanFlags : std::uint32_t
{
    paramRescanValues = 1u << 0,
    paramRescanText = 1u << 1,
    paramRescanInfo = 1u << 2,
    paramRescanAll = 1u << 3,
};

struct HostParams
{
    void (*rescan) (const Host* host, std::uint32_t flags);
    // These flags are a set of their own and not ParamRescanFlags, although both parameters are
    // plain 32-bit masks.
    void (*clear) (const Host* host, Id paramId, std::uint32_t flags);
    void (*requestFlush) (const Host* host);
};

struct InputStream
{
    void* context;
    // May return fewer bytes than asked for, so a reader loops until it has them all; 0 marks the
    // end and a negative value an error. This is why the result is signed.
    std::int64_t (*read) (const InputStream* stream, void* buffer, std::uint64_t size);
};

struct OutputStream
{
    void* context;
    // A short write is allowed too: when 1000 bytes are offered and 400 accepted, the writer
    // continues with the remaining 600.
    std::int64_t (*write) (const OutputStream* stream, const void* buffer, std::uint64_t size);
};

struct PluginState
{
    bool (*save) (const Plugin* plugin, const OutputStream* stream);
    bool (*load) (const Plugin* plugin, const InputStream* stream);
};

struct HostState
{
    void (*markDirty) (const Host* host);
};

// The value is pulled, not pushed: HostLatency::changed carries no number and only tells the host
// to call get again. PluginTail and HostTail work in the same way.
struct PluginLatency
{
    std::uint32_t (*get) (const Plugin* plugin);
};

struct HostLatency
{
    void (*changed) (const Host* host);
};

struct PluginTail
{
    std::uint32_t (*get) (const Plugin* plugin);
};

struct HostTail
{
    void (*changed) (const Host* host);
};

struct Window
{
    const char* api;
    // The api string tells which member is valid; for "x11" that is x11. The members share
    // storage, so reading another one would reinterpret the handle.
    union
    {
        void* cocoa;
        unsigned long x11;
        void* win32;
        void* ptr;
    };
};

struct GuiResizeHints
{
    bool canResizeHorizontally;
    bool canResizeVertically;
    // The two ratio numbers count only when this is true; 16 and 9 would keep a width of 1600 at a
    // height of 900.
    bool preserveAspectRatio;
    std::uint32_t aspectRatioWidth;
    std::uint32_t aspectRatioHeight;
};

// create comes before the calls that act on a window, and destroy ends that window's life without
// ending the plug-in's. A floating window uses setTransient and suggestTitle, an embedded one
// setParent.
struct PluginGui
{
    bool (*isApiSupported) (const Plugin* plugin, const char* api, bool isFloating);
    bool (*getPreferredApi) (const Plugin* plugin, const char** api, bool* isFloating);
    bool (*create) (const Plugin* plugin, const char* api, bool isFloating);
    void (*destroy) (const Plugin* plugin);
    bool (*setScale) (const Plugin* plugin, double scale);
    bool (*getSize) (const Plugin* plugin, std::uint32_t* width, std::uint32_t* height);
    bool (*canResize) (const Plugin* plugin);
    bool (*getResizeHints) (const Plugin* plugin, GuiResizeHints* hints);
    // Both sizes are read and written: the host passes the size it wants and gets back the nearest
    // one the plug-in can use. setSize then applies it.
    bool (*adjustSize) (const Plugin* plugin, std::uint32_t* width, std::uint32_t* height);
    bool (*setSize) (const Plugin* plugin, std::uint32_t width, std::uint32_t height);
    bool (*setParent) (const Plugin* plugin, const Window* window);
    bool (*setTransient) (const Plugin* plugin, const Window* window);
    void (*suggestTitle) (const Plugin* plugin, const char* title);
    bool (*show) (const Plugin* plugin);
    bool (*hide) (const Plugin* plugin);
};

struct HostGui
{
    void (*resizeHintsChanged) (const Host* host);
    bool (*requestResize) (const Host* host, std::uint32_t width, std::uint32_t height);
    bool (*requestShow) (const Host* host);
    bool (*requestHide) (const Host* host);
    void (*closed) (const Host* host, bool wasDestroyed);
};

struct PluginTimerSupport
{
    void (*onTimer) (const Plugin* plugin, Id timerId);
};

struct HostTimerSupport
{
    // Writes the new timer's id through the pointer. The same id arrives in
    // PluginTimerSupport::onTimer, which is how several timers are told apart.
    bool (*registerTimer) (const Host* host, std::uint32_t periodMs, Id* timerId);
    bool (*unregisterTimer) (const Host* host, Id timerId);
};

// The same mask serves both directions: which conditions to watch when registering, and which of
// them occurred when onFd is called.
enum PosixFdFlags : std::uint32_t
{
    posixFdRead = 1u << 0,
    posixFdWrite = 1u << 1,
    posixFdError = 1u << 2,
};

struct PluginPosixFdSupport
{
    void (*onFd) (const Plugin* plugin, int fd, std::uint32_t flags);
};

struct HostPosixFdSupport
{
    bool (*registerFd) (const Host* host, int fd, std::uint32_t flags);
    bool (*modifyFd) (const Host* host, int fd, std::uint32_t flags);
    bool (*unregisterFd) (const Host* host, int fd);
};

struct HostThreadCheck
{
    bool (*isMainThread) (const Host* host);
    bool (*isAudioThread) (const Host* host);
};

//==============================================================================================
// Identifier strings

namespace ids
{
// These strings are compared by content. The other side's copy lives in a different module, so
// comparing pointers would fail even for equal text.
constexpr const char* pluginFactory = "clap.plugin-factory";
constexpr const char* audioPorts = "clap.audio-ports";
constexpr const char* notePorts = "clap.note-ports";
constexpr const char* params = "clap.params";
constexpr const char* state = "clap.state";
constexpr const char* latency = "clap.latency";
constexpr const char* tail = "clap.tail";
constexpr const char* gui = "clap.gui";
constexpr const char* timerSupport = "clap.timer-support";
constexpr const char* posixFdSupport = "clap.posix-fd-support";
constexpr const char* threadCheck = "clap.thread-check";

constexpr const char* windowApiX11 = "x11";
constexpr const char* portMono = "mono";
constexpr const char* portStereo = "stereo";

constexpr const char* featureInstrument = "instrument";
constexpr const char* featureSynthesizer = "synthesizer";
// Has the same text as portStereo but belongs to the descriptor's feature list, not to a port
// type.
constexpr const char* featureStereo = "stereo";
} // namespace ids

//==============================================================================================
// The published layout on 64-bit platforms.

static_assert (sizeof (void*) == 8, "these layouts are the 64-bit ones");

// The #type in the message makes a failure name its structure. Sizes alone would miss two swapped
// fields of equal width, which is what the offset checks catch.
#define VELK_CLAP_LAYOUT(type, size) static_assert (sizeof (type) == (size), #type " size")
#define VELK_CLAP_OFFSET(type, field, offset) static_assert (offsetof (type, field) == (offset), #type "::" #field)

VELK_CLAP_LAYOUT (Version, 12);
VELK_CLAP_LAYOUT (EventHeader, 16);
VELK_CLAP_OFFSET (EventHeader, time, 4);
VELK_CLAP_OFFSET (EventHeader, spaceId, 8);
VELK_CLAP_OFFSET (EventHeader, type, 10);
VELK_CLAP_OFFSET (EventHeader, flags, 12);
// The key ends at byte 26 and the double needs a multiple of 8, so 6 bytes of padding precede
// velocity at 32.
VELK_CLAP_LAYOUT (NoteEvent, 40);
VELK_CLAP_OFFSET (NoteEvent, noteId, 16);
VELK_CLAP_OFFSET (NoteEvent, portIndex, 20);
VELK_CLAP_OFFSET (NoteEvent, channel, 22);
VELK_CLAP_OFFSET (NoteEvent, key, 24);
VELK_CLAP_OFFSET (NoteEvent, velocity, 32);
VELK_CLAP_LAYOUT (ParamValueEvent, 56);
VELK_CLAP_OFFSET (ParamValueEvent, paramId, 16);
VELK_CLAP_OFFSET (ParamValueEvent, cookie, 24);
VELK_CLAP_OFFSET (ParamValueEvent, noteId, 32);
VELK_CLAP_OFFSET (ParamValueEvent, portIndex, 36);
VELK_CLAP_OFFSET (ParamValueEvent, channel, 38);
VELK_CLAP_OFFSET (ParamValueEvent, key, 40);
VELK_CLAP_OFFSET (ParamValueEvent, value, 48);
VELK_CLAP_LAYOUT (ParamGestureEvent, 20);
VELK_CLAP_LAYOUT (TransportEvent, 104);
VELK_CLAP_OFFSET (TransportEvent, flags, 16);
VELK_CLAP_OFFSET (TransportEvent, songPosBeats, 24);
VELK_CLAP_OFFSET (TransportEvent, songPosSeconds, 32);
VELK_CLAP_OFFSET (TransportEvent, tempo, 40);
VELK_CLAP_OFFSET (TransportEvent, tempoIncrement, 48);
VELK_CLAP_OFFSET (TransportEvent, loopStartBeats, 56);
VELK_CLAP_OFFSET (TransportEvent, loopEndBeats, 64);
VELK_CLAP_OFFSET (TransportEvent, loopStartSeconds, 72);
VELK_CLAP_OFFSET (TransportEvent, loopEndSeconds, 80);
VELK_CLAP_OFFSET (TransportEvent, barStart, 88);
VELK_CLAP_OFFSET (TransportEvent, barNumber, 96);
VELK_CLAP_OFFSET (TransportEvent, timeSignatureNumerator, 100);
VELK_CLAP_OFFSET (TransportEvent, timeSignatureDenominator, 102);
// The three data bytes end at 21, and the header's 4-byte alignment rounds the size up to 24.
VELK_CLAP_LAYOUT (MidiEvent, 24);
VELK_CLAP_OFFSET (MidiEvent, portIndex, 16);
VELK_CLAP_OFFSET (MidiEvent, data, 18);
VELK_CLAP_LAYOUT (MidiSysexEvent, 40);
VELK_CLAP_OFFSET (MidiSysexEvent, buffer, 24);
VELK_CLAP_OFFSET (MidiSysexEvent, size, 32);
VELK_CLAP_LAYOUT (InputEvents, 24);
VELK_CLAP_LAYOUT (OutputEvents, 16);
VELK_CLAP_LAYOUT (AudioBuffer, 32);
VELK_CLAP_OFFSET (AudioBuffer, channelCount, 16);
VELK_CLAP_OFFSET (AudioBuffer, latency, 20);
VELK_CLAP_OFFSET (AudioBuffer, constantMask, 24);
// framesCount ends at 12, so 4 bytes of padding come before the transport pointer at 16.
VELK_CLAP_LAYOUT (Process, 64);
VELK_CLAP_OFFSET (Process, framesCount, 8);
VELK_CLAP_OFFSET (Process, transport, 16);
VELK_CLAP_OFFSET (Process, audioInputs, 24);
VELK_CLAP_OFFSET (Process, audioOutputs, 32);
VELK_CLAP_OFFSET (Process, audioInputsCount, 40);
VELK_CLAP_OFFSET (Process, audioOutputsCount, 44);
VELK_CLAP_OFFSET (Process, inEvents, 48);
VELK_CLAP_OFFSET (Process, outEvents, 56);
VELK_CLAP_LAYOUT (Host, 88);
VELK_CLAP_OFFSET (Host, hostData, 16);
VELK_CLAP_OFFSET (Host, name, 24);
VELK_CLAP_OFFSET (Host, version, 48);
VELK_CLAP_OFFSET (Host, getExtension, 56);
VELK_CLAP_OFFSET (Host, requestCallback, 80);
VELK_CLAP_LAYOUT (PluginDescriptor, 88);
VELK_CLAP_OFFSET (PluginDescriptor, id, 16);
VELK_CLAP_OFFSET (PluginDescriptor, version, 64);
VELK_CLAP_OFFSET (PluginDescriptor, description, 72);
VELK_CLAP_OFFSET (PluginDescriptor, features, 80);
VELK_CLAP_LAYOUT (Plugin, 96);
VELK_CLAP_OFFSET (Plugin, pluginData, 8);
VELK_CLAP_OFFSET (Plugin, init, 16);
VELK_CLAP_OFFSET (Plugin, activate, 32);
VELK_CLAP_OFFSET (Plugin, process, 72);
VELK_CLAP_OFFSET (Plugin, getExtension, 80);
VELK_CLAP_OFFSET (Plugin, onMainThread, 88);
VELK_CLAP_LAYOUT (PluginFactory, 24);
VELK_CLAP_LAYOUT (PluginEntry, 40);
VELK_CLAP_OFFSET (PluginEntry, init, 16);
VELK_CLAP_OFFSET (PluginEntry, deinit, 24);
VELK_CLAP_OFFSET (PluginEntry, getFactory, 32);
// The name starts at 4 and ends at 260. After channelCount, 4 padding bytes align portType at 272,
// and 4 more at the end round 284 up to 288.
VELK_CLAP_LAYOUT (AudioPortInfo, 288);
VELK_CLAP_OFFSET (AudioPortInfo, name, 4);
VELK_CLAP_OFFSET (AudioPortInfo, flags, 260);
VELK_CLAP_OFFSET (AudioPortInfo, channelCount, 264);
VELK_CLAP_OFFSET (AudioPortInfo, portType, 272);
VELK_CLAP_OFFSET (AudioPortInfo, inPlacePair, 280);
VELK_CLAP_LAYOUT (PluginAudioPorts, 16);
// No pointers or doubles inside, so the alignment is 4 and 12 + 256 = 268 needs no padding.
VELK_CLAP_LAYOUT (NotePortInfo, 268);
VELK_CLAP_OFFSET (NotePortInfo, supportedDialects, 4);
VELK_CLAP_OFFSET (NotePortInfo, preferredDialect, 8);
VELK_CLAP_OFFSET (NotePortInfo, name, 12);
VELK_CLAP_LAYOUT (PluginNotePorts, 16);
// 16 bytes of head, 256 of name, 1024 of module and three doubles: 16 + 256 + 1024 + 24 = 1320.
VELK_CLAP_LAYOUT (ParamInfo, 1320);
VELK_CLAP_OFFSET (ParamInfo, flags, 4);
VELK_CLAP_OFFSET (ParamInfo, cookie, 8);
VELK_CLAP_OFFSET (ParamInfo, name, 16);
VELK_CLAP_OFFSET (ParamInfo, module, 272);
VELK_CLAP_OFFSET (ParamInfo, minValue, 1296);
VELK_CLAP_OFFSET (ParamInfo, maxValue, 1304);
VELK_CLAP_OFFSET (ParamInfo, defaultValue, 1312);
VELK_CLAP_LAYOUT (PluginParams, 48);
VELK_CLAP_LAYOUT (HostParams, 24);
VELK_CLAP_LAYOUT (InputStream, 16);
VELK_CLAP_LAYOUT (OutputStream, 16);
VELK_CLAP_LAYOUT (PluginState, 16);
VELK_CLAP_LAYOUT (Window, 16);
VELK_CLAP_OFFSET (Window, x11, 8);
VELK_CLAP_LAYOUT (GuiResizeHints, 12);
VELK_CLAP_OFFSET (GuiResizeHints, aspectRatioWidth, 4);
VELK_CLAP_OFFSET (GuiResizeHints, aspectRatioHeight, 8);
// Fifteen function pointers of 8 bytes. The two offsets below pin the eleventh (10 * 8 = 80) and
// the last (14 * 8 = 112), so an entry inserted or dropped earlier shows up.
VELK_CLAP_LAYOUT (PluginGui, 120);
VELK_CLAP_OFFSET (PluginGui, setParent, 80);
VELK_CLAP_OFFSET (PluginGui, hide, 112);
VELK_CLAP_LAYOUT (HostGui, 40);
VELK_CLAP_LAYOUT (HostTimerSupport, 16);
VELK_CLAP_LAYOUT (HostPosixFdSupport, 24);
VELK_CLAP_LAYOUT (HostThreadCheck, 16);

#undef VELK_CLAP_LAYOUT
#undef VELK_CLAP_OFFSET
} // namespace velk::clap
