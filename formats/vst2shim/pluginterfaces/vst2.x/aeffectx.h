/*
 * Declares the plain structures and numbers that a VST2 host and plug-in exchange through the two
 * callbacks of aeffect.h. An opcode picks the request, and the pointer argument can carry one of
 * the structures here, such as an event list, a time record or pin properties. Both sides are
 * compiled separately, so field order, field width, padding and enum values form a binary
 * contract, and reordering or resizing anything breaks it without a compile error. The opcode
 * enums go on from the core ones, so aeffect.h has to be included first.
 */
#ifndef VELK_VST2_AEFFECTX_H
#define VELK_VST2_AEFFECTX_H

// The VST 2.x extensions of the interface: events, time information, pins, speakers and the
// later opcodes, with their published values and layout. aeffect.h lists which of these names
// differ from fst and why.
#include "aeffect.h"

#if defined(_MSC_VER)
 #pragma pack(push, 8)
#endif

// The name, label and short label lengths size arrays in the structures below, so changing one
// moves the fields after it. A terminated string has to fit its terminator too: a short label
// holds at most 7 characters.
enum Vst2StringConstants
{
    kVstMaxNameLen = 64,
    kVstMaxLabelLen = 64,
    kVstMaxShortLabelLen = 8,
    kVstMaxCategLabelLen = 24,
    kVstMaxFileNameLen = 100
};

//==================================================================================================
// Events

enum VstEventTypes
{
    // The type tells which structure an event pointer really refers to: this value means
    // VstMidiEvent and kVstSysExType means VstMidiSysexEvent. The four values between them have no
    // structure of their own here.
    kVstMidiType = 1,
    kVstAudioType = 2,
    kVstVideoType = 3,
    kVstParameterType = 4,
    kVstTriggerType = 5,
    kVstSysExType = 6
};

// The common view of an event. Its first four fields match those of the MIDI and sysex events, so
// a reader checks type through this structure and then casts. It takes 32 bytes, as VstMidiEvent
// does, but a sysex event is larger with 64-bit pointers, so copying events by this size would cut
// one short.
struct VstEvent
{
    VstInt32 type;
    VstInt32 byteSize;
    // Counts bytes, while deltaFrames below counts samples from the start of the block.
    VstInt32 deltaFrames;
    VstInt32 flags;
    char data[16];
};

struct VstEvents
{
    VstInt32 numEvents;
    VstIntPtr reserved;
    // Really a variable-length list: numEvents gives the length, and the 2 is no upper limit. A
    // list is allocated as the offset of this array plus one pointer per event: with 64-bit
    // pointers, five events need 16 + 5 * 8 = 56 bytes.
    VstEvent* events[2];
};

enum VstMidiEventFlags
{
    kVstMidiEventIsRealtime = 1 << 0
};

struct VstMidiEvent
{
    VstInt32 type;
    VstInt32 byteSize;
    VstInt32 deltaFrames;
    VstInt32 flags;
    VstInt32 noteLength;
    VstInt32 noteOffset;
    // Plain char may be signed, so a note-on status of 0x90 can read as -112. Convert to unsigned
    // char before comparing or shifting.
    char midiData[4];
    char detune;
    char noteOffVelocity;
    char reserved1;
    char reserved2;
};

// With 64-bit pointers dumpBytes sits at offset 16, four padding bytes follow, and sysexDump lands
// at offset 32 of 48 bytes in total.
struct VstMidiSysexEvent
{
    VstInt32 type;
    VstInt32 byteSize;
    VstInt32 deltaFrames;
    VstInt32 flags;
    VstInt32 dumpBytes;
    VstIntPtr resvd1;
    // The message bytes lie outside the structure, dumpBytes of them. Copying the event copies
    // just this pointer, so a receiver that keeps the message has to copy the bytes as well.
    char* sysexDump;
    VstIntPtr resvd2;
};

//==================================================================================================
// Time information

struct VstTimeInfo
{
    double samplePos;
    double sampleRate;
    double nanoSeconds;
    // Position in quarter notes. At a steady 120 BPM and 48000 Hz, 48000 samples from the start
    // are one second, which gives 2.0.
    double ppqPos;
    double tempo;
    double barStartPos;
    double cycleStartPos;
    double cycleEndPos;
    VstInt32 timeSigNumerator;
    VstInt32 timeSigDenominator;
    VstInt32 smpteOffset;
    VstInt32 smpteFrameRate;
    // MIDI clock runs at 24 ticks per quarter note, so at 120 BPM and 48000 Hz the ticks are 24000
    // / 24 = 1000 samples apart.
    VstInt32 samplesToNextClock;
    // Read this before the optional fields: a position, tempo or time signature means something
    // only when its valid bit is set. samplePos and sampleRate have no such bit.
    VstInt32 flags;
};

// Bits 0 to 3, 6 and 7 describe the transport and automation state; bits 8 to 15 say which fields
// are filled in. Test single bits, not the whole value: playing with valid beat position and tempo
// is 2 + 512 + 1024 = 1538.
enum VstTimeInfoFlags
{
    kVstTransportChanged = 1,
    kVstTransportPlaying = 1 << 1,
    kVstTransportCycleActive = 1 << 2,
    kVstTransportRecording = 1 << 3,
    kVstAutomationWriting = 1 << 6,
    kVstAutomationReading = 1 << 7,
    kVstNanosValid = 1 << 8,
    kVstPpqPosValid = 1 << 9,
    kVstTempoValid = 1 << 10,
    kVstBarsValid = 1 << 11,
    kVstCyclePosValid = 1 << 12,
    kVstTimeSigValid = 1 << 13,
    kVstSmpteValid = 1 << 14,
    kVstClockValid = 1 << 15
};

// The numbers jump from 7 to 10, so a table indexed by rate needs 14 slots for these 12 names.
// Zero is a real rate, so only kVstSmpteValid tells 24 fps from a field left at zero.
enum VstSmpteFrameRate
{
    kVstSmpte24fps = 0,
    kVstSmpte25fps = 1,
    kVstSmpte2997fps = 2,
    kVstSmpte30fps = 3,
    kVstSmpte2997dfps = 4,
    kVstSmpte30dfps = 5,
    kVstSmpteFilm16mm = 6,
    kVstSmpteFilm35mm = 7,
    kVstSmpte239fps = 10,
    kVstSmpte249fps = 11,
    kVstSmpte599fps = 12,
    kVstSmpte60fps = 13
};

//==================================================================================================
// Opcodes after the core set

enum AudioMasterOpcodesX
{
    // Starts at 4 + 2 = 6, leaving 5 unassigned. The names below count up from here, so inserting
    // or removing one would renumber all that follow.
    audioMasterWantMidi = audioMasterPinConnected + 2,
    audioMasterGetTime,                       // 7
    audioMasterProcessEvents,                 // 8
    audioMasterSetTime,                       // 9
    audioMasterTempoAt,                       // 10
    audioMasterGetNumAutomatableParameters,   // 11
    audioMasterGetParameterQuantization,      // 12
    audioMasterIOChanged,                     // 13
    audioMasterNeedIdle,                      // 14
    audioMasterSizeWindow,                    // 15
    audioMasterGetSampleRate,                 // 16
    audioMasterGetBlockSize,                  // 17
    audioMasterGetInputLatency,               // 18
    audioMasterGetOutputLatency,              // 19
    audioMasterGetPreviousPlug,               // 20
    audioMasterGetNextPlug,                   // 21
    audioMasterWillReplaceOrAccumulate,       // 22
    audioMasterGetCurrentProcessLevel,        // 23
    audioMasterGetAutomationState,            // 24
    audioMasterOfflineStart,                  // 25
    audioMasterOfflineRead,                   // 26
    audioMasterOfflineWrite,                  // 27
    audioMasterOfflineGetCurrentPass,         // 28
    audioMasterOfflineGetCurrentMetaPass,     // 29
    audioMasterSetOutputSampleRate,           // 30
    audioMasterGetOutputSpeakerArrangement,   // 31
    audioMasterGetVendorString,               // 32
    audioMasterGetProductString,              // 33
    audioMasterGetVendorVersion,              // 34
    audioMasterVendorSpecific,                // 35
    audioMasterSetIcon,                       // 36
    audioMasterCanDo,                         // 37
    audioMasterGetLanguage,                   // 38
    audioMasterOpenWindow,                    // 39
    audioMasterCloseWindow,                   // 40
    audioMasterGetDirectory,                  // 41
    audioMasterUpdateDisplay,                 // 42
    audioMasterBeginEdit,                     // 43
    audioMasterEndEdit,                       // 44
    audioMasterOpenFileSelector,              // 45
    audioMasterCloseFileSelector,             // 46
    audioMasterEditFile,                      // 47
    audioMasterGetChunkFile,                  // 48
    audioMasterGetInputSpeakerArrangement     // 49
};

enum AEffectXOpcodes
{
    // effNumOpcodes is a count, not a request: its value 25 is the first free number and becomes
    // this opcode. The later ones depend on their order in the list.
    effProcessEvents = effNumOpcodes,         // 25
    effCanBeAutomated,                        // 26
    effString2Parameter,                      // 27
    effGetNumProgramCategories,               // 28
    effGetProgramNameIndexed,                 // 29
    effCopyProgram,                           // 30
    effConnectInput,                          // 31
    effConnectOutput,                         // 32
    effGetInputProperties,                    // 33
    effGetOutputProperties,                   // 34
    effGetPlugCategory,                       // 35
    effGetCurrentPosition,                    // 36
    effGetDestinationBuffer,                  // 37
    effOfflineNotify,                         // 38
    effOfflinePrepare,                        // 39
    effOfflineRun,                            // 40
    effProcessVarIo,                          // 41
    effSetSpeakerArrangement,                 // 42
    effSetBlockSizeAndSampleRate,             // 43
    effSetBypass,                             // 44
    effGetEffectName,                         // 45
    effGetErrorText,                          // 46
    effGetVendorString,                       // 47
    effGetProductString,                      // 48
    effGetVendorVersion,                      // 49
    effVendorSpecific,                        // 50
    effCanDo,                                 // 51
    effGetTailSize,                           // 52
    effIdle,                                  // 53
    effGetIcon,                               // 54
    effSetViewPosition,                       // 55
    effGetParameterProperties,                // 56
    effKeysRequired,                          // 57
    effGetVstVersion,                         // 58
    effEditKeyDown,                           // 59
    effEditKeyUp,                             // 60
    effSetEditKnobMode,                       // 61
    effGetMidiProgramName,                    // 62
    effGetCurrentMidiProgram,                 // 63
    effGetMidiProgramCategory,                // 64
    effHasMidiProgramsChanged,                // 65
    effGetMidiKeyName,                        // 66
    effBeginSetProgram,                       // 67
    effEndSetProgram,                         // 68
    effGetSpeakerArrangement,                 // 69
    effShellGetNextPlugin,                    // 70
    effStartProcess,                          // 71
    effStopProcess,                           // 72
    effSetTotalSampleToProcess,               // 73
    effSetPanLaw,                             // 74
    effBeginLoadBank,                         // 75
    effBeginLoadProgram,                      // 76
    effSetProcessPrecision,                   // 77
    effGetNumMidiInputChannels,               // 78
    effGetNumMidiOutputChannels               // 79
};

//==================================================================================================
// Host and plug-in states

enum VstProcessPrecision
{
    // Selects float buffers, as processReplacing takes; the 64-bit value goes with the double
    // buffers of processDoubleReplacing.
    kVstProcessPrecision32 = 0,
    kVstProcessPrecision64 = 1
};

enum VstProcessLevels
{
    kVstProcessLevelUnknown = 0,
    kVstProcessLevelUser = 1,
    kVstProcessLevelRealtime = 2,
    kVstProcessLevelPrefetch = 3,
    kVstProcessLevelOffline = 4
};

// These are plain values, not bits to combine: read | write is 2 | 3 = 3, which is write alone, so
// reading and writing together has its own value 4.
enum VstAutomationStates
{
    kVstAutomationUnsupported = 0,
    kVstAutomationOff = 1,
    kVstAutomationRead = 2,
    kVstAutomationWrite = 3,
    kVstAutomationReadWrite = 4
};

enum VstHostLanguage
{
    kVstLangEnglish = 1,
    kVstLangGerman = 2,
    kVstLangFrench = 3,
    kVstLangItalian = 4,
    kVstLangSpanish = 5,
    kVstLangJapanese = 6
};

enum VstPlugCategory
{
    kPlugCategUnknown = 0,
    kPlugCategEffect = 1,
    kPlugCategSynth = 2,
    kPlugCategAnalysis = 3,
    kPlugCategMastering = 4,
    kPlugCategSpacializer = 5,
    kPlugCategRoomFx = 6,
    kPlugSurroundFx = 7,
    kPlugCategRestoration = 8,
    kPlugCategOfflineProcess = 9,
    kPlugCategShell = 10,
    kPlugCategGenerator = 11,
    // The number of categories including unknown, not a category itself.
    kPlugCategMaxCount = 12
};

//==================================================================================================
// Pins and speakers

enum VstPinPropertiesFlags
{
    kVstPinIsActive = 1 << 0,
    kVstPinIsStereo = 1 << 1,
    // Says that arrangementType in VstPinProperties is to be used; without this bit that field
    // carries no meaning, even though its zero equals kSpeakerArrMono.
    kVstPinUseSpeaker = 1 << 2
};

// Adds up to 64 + 4 + 4 + 8 + 48 = 128 bytes, the same with 32-bit and 64-bit pointers since it
// holds none.
struct VstPinProperties
{
    char label[kVstMaxLabelLen];
    VstInt32 flags;
    VstInt32 arrangementType;
    char shortLabel[kVstMaxShortLabelLen];
    char future[48];
};

struct VstSpeakerProperties
{
    float azimuth;
    float elevation;
    float radius;
    float reserved;
    char name[kVstMaxNameLen];
    VstInt32 type;
    char future[28];
};

struct VstSpeakerArrangement
{
    VstInt32 type;
    VstInt32 numChannels;
    // Each entry takes 112 bytes, so the whole structure takes 8 + 8 * 112 = 904. Keep the index
    // below eight even if numChannels is larger, as it can be for a 10.2 layout.
    VstSpeakerProperties speakers[8];
};

enum VstSpeakerType
{
    kSpeakerUndefined = 0x7fffffff,
    // The explicit 0 restarts the count after the largest 32-bit value above; the following names
    // number themselves from here.
    kSpeakerM = 0,
    kSpeakerL,       // 1
    kSpeakerR,       // 2
    kSpeakerC,       // 3
    kSpeakerLfe,     // 4
    kSpeakerLs,      // 5
    kSpeakerRs,      // 6
    kSpeakerLc,      // 7
    kSpeakerRc,      // 8
    kSpeakerS,       // 9
    // A second name for 9, so a switch cannot have a case for both. Counting goes on from it,
    // which makes the next name 10.
    kSpeakerCs = kSpeakerS,
    kSpeakerSl,      // 10
    kSpeakerSr,      // 11
    kSpeakerTm,      // 12
    kSpeakerTfl,     // 13
    kSpeakerTfc,     // 14
    kSpeakerTfr,     // 15
    kSpeakerTrl,     // 16
    kSpeakerTrc,     // 17
    kSpeakerTrr,     // 18
    kSpeakerLfe2     // 19
};

// The two negative values are special cases outside the count, so code that uses a type as a table
// index has to rule them out first.
enum VstSpeakerArrangementType
{
    kSpeakerArrUserDefined = -2,
    kSpeakerArrEmpty = -1,
    kSpeakerArrMono = 0,
    kSpeakerArrStereo,          // 1
    kSpeakerArrStereoSurround,  // 2
    kSpeakerArrStereoCenter,    // 3
    kSpeakerArrStereoSide,      // 4
    kSpeakerArrStereoCLfe,      // 5
    kSpeakerArr30Cine,          // 6
    kSpeakerArr30Music,         // 7
    kSpeakerArr31Cine,          // 8
    kSpeakerArr31Music,         // 9
    kSpeakerArr40Cine,          // 10
    kSpeakerArr40Music,         // 11
    kSpeakerArr41Cine,          // 12
    kSpeakerArr41Music,         // 13
    kSpeakerArr50,              // 14
    kSpeakerArr51,              // 15
    kSpeakerArr60Cine,          // 16
    kSpeakerArr60Music,         // 17
    kSpeakerArr61Cine,          // 18
    kSpeakerArr61Music,         // 19
    kSpeakerArr70Cine,          // 20
    kSpeakerArr70Music,         // 21
    kSpeakerArr71Cine,          // 22
    kSpeakerArr71Music,         // 23
    kSpeakerArr80Cine,          // 24
    kSpeakerArr80Music,         // 25
    kSpeakerArr81Cine,          // 26
    kSpeakerArr81Music,         // 27
    kSpeakerArr102,             // 28
    // Counts the layouts from 0 to 28, without the two negative ones; a valid table index is at
    // least 0 and below this.
    kNumSpeakerArr              // 29
};

#if defined(_MSC_VER)
 #pragma pack(pop)
#endif

#endif
