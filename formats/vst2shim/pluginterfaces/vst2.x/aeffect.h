#ifndef VELK_VST2_AEFFECT_H
#define VELK_VST2_AEFFECT_H

// The core of the VST 2.4 plug-in interface, declared with the values and the memory layout
// that VST2 hosts and plug-ins exchange, where the framework's VST2 client and hosting look for
// them. The framework includes this file inside a namespace of its own, so it declares plain
// types and includes nothing.
//
// These declarations take the place of Debian's fst headers, which the product was first
// built on and which leave part of the interface open. The names below are the ones fst gives
// a placeholder value or a different layout, so that a host reading the published interface
// saw them wrongly.
//
// Here (aeffect.h):
// - AEffect: `flags` is a 32-bit field (fst: pointer sized); the 32-bit `realQualities` and
//   `offQualities` and the float `ioRatio` follow `initialDelay`, and 56 reserved bytes end the
//   structure (fst stops 56 bytes short, so the two layouts differ in size).
// - audioMasterIdle, audioMasterPinConnected: fst numbers them 100000 plus a line of its
//   header, which no host answers.
// - effEditDraw, effEditMouse, effEditTop, effEditSleep: placeholders in fst as well.
// - kVstMaxProgNameLen is 24 (fst: 25), kVstMaxVendorStrLen and kVstMaxProductStrLen are 64
//   (fst: 128): the sizes of the buffers a host hands over.
//
// And in aeffectx.h:
// - every placeholder opcode: effConnectInput/Output, effIdle, effSetBypass, effGetTailSize,
//   effKeysRequired, effBeginSetProgram, effEndSetProgram, effGetNumMidiInput/OutputChannels
//   (the plug-in answered these only at numbers no host sends), and the host calls
//   audioMasterSetTime, audioMasterGetNumAutomatableParameters,
//   audioMasterGetParameterQuantization, audioMasterIOChanged and those from
//   audioMasterNeedIdle to audioMasterGetInputSpeakerArrangement, audioMasterUpdateDisplay
//   among them (the plug-in's "my latency, pins or display changed" never arrived);
// - the pin flags kVstPinIsActive, kVstPinIsStereo, kVstPinUseSpeaker (0 in fst, so a
//   stereo output looked like two unrelated mono outputs), kVstAutomationReading/Writing;
// - the SMPTE frame rates, the speaker types from kSpeakerC on and the speaker arrangements
//   between kSpeakerArrStereo and kSpeakerArr102 (placeholders in fst);
// - VstTimeInfo: smpteOffset, smpteFrameRate, samplesToNextClock, flags follow the time
//   signature in this order (fst reads two made-up fields there, and the SMPTE fields from
//   the 8 bytes after the end of the host's structure);
// - VstMidiEvent: noteLength and noteOffset are 32-bit and come first, the four data bytes
//   follow with detune, noteOffVelocity and two reserved bytes after them;
// - VstMidiSysexEvent: dumpBytes is 32-bit (fst reads it pointer sized, taking the padding
//   a host leaves after it for part of the length);
// - VstEvents: the event list starts with room for two pointers, as hosts allocate it;
// - VstPinProperties ends with 48 reserved bytes after shortLabel (fst has none, so a label
//   written to its full short length overran a host's structure);
// - VstSpeakerArrangement holds eight speakers in place: the framework allocates and copies
//   arrangements of that size (fst: an open-ended array).
// vstfxstore.h (the preset and bank file layout) has no counterpart in fst at all.

#if defined(__LP64__) || defined(_WIN64)
typedef long long VstIntPtr;
#else
typedef int VstIntPtr;
#endif
typedef short VstInt16;
typedef int VstInt32;
typedef long long VstInt64;

#define VSTCALLBACK
#define kVstVersion 2400

#if defined(_MSC_VER)
 #pragma pack(push, 8)
#endif

struct AEffect;

typedef VstIntPtr (VSTCALLBACK* audioMasterCallback) (AEffect* effect, VstInt32 opcode, VstInt32 index,
                                                      VstIntPtr value, void* ptr, float opt);
typedef VstIntPtr (VSTCALLBACK* AEffectDispatcherProc) (AEffect* effect, VstInt32 opcode, VstInt32 index,
                                                        VstIntPtr value, void* ptr, float opt);
typedef void (VSTCALLBACK* AEffectProcessProc) (AEffect* effect, float** inputs, float** outputs,
                                                VstInt32 sampleFrames);
typedef void (VSTCALLBACK* AEffectProcessDoubleProc) (AEffect* effect, double** inputs, double** outputs,
                                                      VstInt32 sampleFrames);
typedef void (VSTCALLBACK* AEffectSetParameterProc) (AEffect* effect, VstInt32 index, float parameter);
typedef float (VSTCALLBACK* AEffectGetParameterProc) (AEffect* effect, VstInt32 index);

enum { kEffectMagic = 0x56737450 }; // 'VstP'

struct AEffect
{
    VstInt32 magic;
    AEffectDispatcherProc dispatcher;
    AEffectProcessProc process;
    AEffectSetParameterProc setParameter;
    AEffectGetParameterProc getParameter;
    VstInt32 numPrograms;
    VstInt32 numParams;
    VstInt32 numInputs;
    VstInt32 numOutputs;
    VstInt32 flags;
    VstIntPtr resvd1;
    VstIntPtr resvd2;
    VstInt32 initialDelay;
    VstInt32 realQualities;
    VstInt32 offQualities;
    float ioRatio;
    void* object;
    void* user;
    VstInt32 uniqueID;
    VstInt32 version;
    AEffectProcessProc processReplacing;
    AEffectProcessDoubleProc processDoubleReplacing;
    char future[56];
};

enum VstAEffectFlags
{
    effFlagsHasEditor = 1 << 0,
    effFlagsHasClip = 1 << 1,
    effFlagsHasVu = 1 << 2,
    effFlagsCanMono = 1 << 3,
    effFlagsCanReplacing = 1 << 4,
    effFlagsProgramChunks = 1 << 5,
    effFlagsIsSynth = 1 << 8,
    effFlagsNoSoundInStop = 1 << 9,
    effFlagsExtIsAsync = 1 << 10,
    effFlagsExtHasBuffer = 1 << 11,
    effFlagsCanDoubleReplacing = 1 << 12
};

enum AudioMasterOpcodes
{
    audioMasterAutomate = 0,
    audioMasterVersion = 1,
    audioMasterCurrentId = 2,
    audioMasterIdle = 3,
    audioMasterPinConnected = 4
};

enum AEffectOpcodes
{
    effOpen = 0,
    effClose = 1,
    effSetProgram = 2,
    effGetProgram = 3,
    effSetProgramName = 4,
    effGetProgramName = 5,
    effGetParamLabel = 6,
    effGetParamDisplay = 7,
    effGetParamName = 8,
    effGetVu = 9,
    effSetSampleRate = 10,
    effSetBlockSize = 11,
    effMainsChanged = 12,
    effEditGetRect = 13,
    effEditOpen = 14,
    effEditClose = 15,
    effEditDraw = 16,
    effEditMouse = 17,
    effEditKey = 18,
    effEditIdle = 19,
    effEditTop = 20,
    effEditSleep = 21,
    effIdentify = 22,
    effGetChunk = 23,
    effSetChunk = 24,
    effNumOpcodes = 25
};

enum VstStringConstants
{
    kVstMaxProgNameLen = 24,
    kVstMaxParamStrLen = 8,
    kVstMaxVendorStrLen = 64,
    kVstMaxProductStrLen = 64,
    kVstMaxEffectNameLen = 32
};

struct ERect
{
    VstInt16 top;
    VstInt16 left;
    VstInt16 bottom;
    VstInt16 right;
};

#if defined(_MSC_VER)
 #pragma pack(pop)
#endif

#endif
