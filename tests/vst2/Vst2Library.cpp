/*
 * Implements a small VST2 host: it opens a library, finds its entry point and talks to the
 * returned effect through its dispatcher. The callback counts each call from the plug-in before
 * answering it, using process-wide counters and one process-wide time structure. process() hands
 * over events, renders a block and then advances that time. Since instances share the time and it
 * has no lock, blocks must be rendered by one thread at a time. Callers check loaded() before
 * anything else.
 */
#include "tests/vst2/Vst2Library.h"

#include <dlfcn.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <memory>

namespace velk::vst2test
{
void HostCalls::record (VstInt32 opcode) noexcept
{
    // The range check comes before the index, so a number outside the table is tallied separately
    // instead of touching memory past the array.
    if (opcode >= 0 && opcode < publishedOpcodes)
        counts[(size_t) opcode].fetch_add (1);
    else
        unknownCalls.fetch_add (1);
}

int HostCalls::count (VstInt32 opcode) const noexcept
{
    // A number outside the table gives 0 here even if such calls came in; those are reported by
    // unknown().
    return opcode >= 0 && opcode < publishedOpcodes ? counts[(size_t) opcode].load() : 0;
}

void HostCalls::clear() noexcept
{
    for (auto& count : counts)
        count.store (0);
    unknownCalls.store (0);
}

HostCalls& hostCalls()
{
    static HostCalls calls;
    return calls;
}

VstTimeInfo& hostTime()
{
    // Allocated by itself, not inside a larger object, so a read past its end leaves it.
    static VstTimeInfo* const time = []
    {
        // Zeroed memory starts the positions and the bar start at 0. It is never freed, so the
        // pointer handed to the plug-in stays valid until the process ends.
        auto* info = static_cast<VstTimeInfo*> (std::calloc (1, sizeof (VstTimeInfo)));
        info->sampleRate = sampleRate;
        info->tempo = 120.0;
        info->timeSigNumerator = 4;
        info->timeSigDenominator = 4;
        info->smpteFrameRate = kVstSmpte25fps;
        info->flags = kVstTransportPlaying | kVstPpqPosValid | kVstTempoValid | kVstBarsValid
                    | kVstTimeSigValid | kVstSmpteValid;
        return info;
    }();
    return *time;
}

namespace
{
VstIntPtr VSTCALLBACK hostCallback (AEffect*, VstInt32 opcode, VstInt32, VstIntPtr, void* ptr, float)
{
    // Counted before the switch, so requests that fall through to the default answer are recorded
    // too.
    hostCalls().record (opcode);

    switch (opcode)
    {
        case audioMasterVersion: return kVstVersion;
        case audioMasterGetTime: return (VstIntPtr) &hostTime();
        case audioMasterGetSampleRate: return (VstIntPtr) sampleRate;
        case audioMasterGetBlockSize: return blockSize;
        case audioMasterGetCurrentProcessLevel: return kVstProcessLevelRealtime;
        case audioMasterGetVendorString: std::strcpy ((char*) ptr, "VELK tests"); return 1;
        case audioMasterGetProductString: std::strcpy ((char*) ptr, "dlopen host"); return 1;
        case audioMasterGetVendorVersion: return 1;
        default: return 0;
    }
}
} // namespace

Vst2Library::Vst2Library (const char* path)
{
    // RTLD_NOW resolves symbols at once, so a missing one fails here with a message and not in the
    // middle of a test. RTLD_LOCAL keeps the library's symbols from being used by others loaded
    // later.
    library = ::dlopen (path, RTLD_NOW | RTLD_LOCAL);
    if (library == nullptr)
    {
        loadError = ::dlerror();
        return;
    }

    using EntryPoint = AEffect* (*) (audioMasterCallback);
    auto entry = reinterpret_cast<EntryPoint> (::dlsym (library, "VSTPluginMain"));
    // Older plug-ins export their entry point as "main".
    if (entry == nullptr)
        entry = reinterpret_cast<EntryPoint> (::dlsym (library, "main"));
    if (entry == nullptr)
    {
        loadError = "no VST2 entry point";
        return;
    }

    AEffect* candidate = entry (hostCallback);
    // The magic number is compared before the pointer is kept. On each failure path effect stays
    // null, which is what loaded() tests.
    if (candidate == nullptr || candidate->magic != kEffectMagic)
    {
        loadError = "the entry point returned no effect";
        return;
    }

    // Has to be set before the calls below, since dispatch() goes through it. The rate travels in
    // the float argument and the block size in the integer one. The plug-in is left suspended
    // until resume().
    effect = candidate;
    dispatch (effOpen);
    dispatch (effSetSampleRate, 0, 0, nullptr, (float) sampleRate);
    dispatch (effSetBlockSize, 0, blockSize);
}

Vst2Library::~Vst2Library()
{
    if (effect != nullptr)
        dispatch (effClose);
    // The library stays mapped: the plug-in's framework keeps threads and process-wide objects
    // that end with the process, as in every host that loads a plug-in more than once.
}

VstIntPtr Vst2Library::dispatch (VstInt32 opcode, VstInt32 index, VstIntPtr value, void* ptr, float opt) const
{
    // There is no null check, so the library must have loaded.
    return effect->dispatcher (effect, opcode, index, value, ptr, opt);
}

VstIntPtr Vst2Library::canDo (const char* feature) const
{
    return dispatch (effCanDo, 0, 0, const_cast<char*> (feature));
}

std::string Vst2Library::text (VstInt32 opcode, VstInt32 index) const
{
    // Hosts hand over a buffer of the longest published size; 256 leaves room to see overruns.
    std::array<char, 256> buffer {};
    dispatch (opcode, index, 0, buffer.data());
    // Forces an end, so the result has at most 255 characters. The buffer starts zeroed, and an
    // opcode that writes nothing yields an empty string.
    buffer.back() = 0;
    return buffer.data();
}

void Vst2Library::process (std::vector<float>& left, std::vector<float>& right,
                           const std::vector<VstMidiEvent>& events) const
{
    if (! events.empty())
    {
        // The list as hosts allocate it: the header with room for two pointers, then the rest.
        const size_t extra = events.size() > 2 ? events.size() - 2 : 0;
        // The published structure already has two pointers, so five events need room for three
        // more.
        std::vector<unsigned char> storage (sizeof (VstEvents) + extra * sizeof (VstEvent*));
        auto* list = reinterpret_cast<VstEvents*> (storage.data());
        // The list wants non-const pointers, so it refers to copies. They and the storage must
        // live until the dispatch below returns.
        std::vector<VstMidiEvent> copies (events);
        list->numEvents = (VstInt32) copies.size();
        for (size_t i = 0; i < copies.size(); ++i)
            list->events[i] = reinterpret_cast<VstEvent*> (&copies[i]);
        dispatch (effProcessEvents, 0, 0, list);
    }

    // Cleared each time, so samples the plug-in does not write read as silence and not as the
    // previous block.
    left.assign ((size_t) blockSize, 0.0f);
    right.assign ((size_t) blockSize, 0.0f);
    float* outputs[] = { left.data(), right.data() };
    effect->processReplacing (effect, nullptr, outputs, blockSize);
    hostTime().samplePos += blockSize;
    // 120 BPM is two quarter notes a second, so one block of 512 samples moves the position by
    // about 0.0213.
    hostTime().ppqPos = hostTime().samplePos / sampleRate * 2.0;
}

VstMidiEvent midiEvent (unsigned char status, unsigned char data1, unsigned char data2, VstInt32 deltaFrames)
{
    VstMidiEvent event {};
    event.type = kVstMidiType;
    event.byteSize = (VstInt32) sizeof (VstMidiEvent);
    event.deltaFrames = deltaFrames;
    event.midiData[0] = (char) status;
    event.midiData[1] = (char) data1;
    event.midiData[2] = (char) data2;
    return event;
}

float peakOf (const std::vector<float>& samples)
{
    float peak = 0.0f;
    // A NaN would slip through std::max unnoticed; as 1.0e9 it fails every check for silence.
    for (const float s : samples)
        peak = std::max (peak, std::isfinite (s) ? std::abs (s) : 1.0e9f);
    return peak;
}
} // namespace velk::vst2test
