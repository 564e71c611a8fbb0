#pragma once

#include <pluginterfaces/vst2.x/aeffectx.h>

#include <array>
#include <atomic>
#include <string>
#include <vector>

// A VST2 host of the simplest kind, written against the published interface alone: it loads a
// library with dlopen, calls its entry point with a host callback of its own and talks to the
// plug-in through the AEffect it returns. No framework is involved on the host's side.
namespace velk::vst2test
{
constexpr double sampleRate = 48000.0;
constexpr int blockSize = 512;

// What the plug-in asked of the host, counted by host opcode. The callback runs on whatever
// thread the plug-in calls it from, so every counter is atomic.
class HostCalls
{
public:
    void record (VstInt32 opcode) noexcept;
    int count (VstInt32 opcode) const noexcept;
    // Calls under a number the published interface does not have.
    int unknown() const noexcept { return unknownCalls.load(); }
    void clear() noexcept;

private:
    static constexpr int publishedOpcodes = audioMasterGetInputSpeakerArrangement + 1;
    std::array<std::atomic<int>, publishedOpcodes> counts {};
    std::atomic<int> unknownCalls { 0 };
};

HostCalls& hostCalls();

// The time the host reports to the plug-in: 120 BPM in 4/4, playing from the start, with a
// frame rate, so the plug-in reads every field of the structure. It lives on the heap in
// exactly its published size.
VstTimeInfo& hostTime();

class Vst2Library
{
public:
    // Loads the library and runs effOpen, the sample rate and block size. Check loaded().
    explicit Vst2Library (const char* path);
    ~Vst2Library();

    Vst2Library (const Vst2Library&) = delete;
    Vst2Library& operator= (const Vst2Library&) = delete;

    bool loaded() const { return effect != nullptr; }
    const std::string& error() const { return loadError; }
    AEffect& plugin() const { return *effect; }

    VstIntPtr dispatch (VstInt32 opcode, VstInt32 index = 0, VstIntPtr value = 0, void* ptr = nullptr,
                        float opt = 0.0f) const;
    VstIntPtr canDo (const char* feature) const;
    std::string text (VstInt32 opcode, VstInt32 index = 0) const;

    void resume() const { dispatch (effMainsChanged, 0, 1); }
    void suspend() const { dispatch (effMainsChanged, 0, 0); }

    // One block of processReplacing into left/right (resized to the block); the events, if
    // any, go to the plug-in first through effProcessEvents.
    void process (std::vector<float>& left, std::vector<float>& right,
                  const std::vector<VstMidiEvent>& events = {}) const;

private:
    void* library = nullptr;
    AEffect* effect = nullptr;
    std::string loadError;
};

VstMidiEvent midiEvent (unsigned char status, unsigned char data1, unsigned char data2, VstInt32 deltaFrames = 0);

float peakOf (const std::vector<float>& samples);
} // namespace velk::vst2test
