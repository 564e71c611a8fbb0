#ifndef VELK_VST2_VSTFXSTORE_H
#define VELK_VST2_VSTFXSTORE_H

// The VST2 program and bank files (.fxp, .fxb) and the state blocks in their layout: every
// field is a big-endian 32-bit value except the names and the opaque chunk. The framework's VST3
// client reads and writes a bank holding one chunk ("CcnK" ... "FBCh"), so a VST3 can take a
// VST2 instance's place in a saved project.
#include "aeffect.h"

#if defined(_MSC_VER)
 #pragma pack(push, 8)
#endif

enum
{
    cMagic = 0x43636e4b,           // 'CcnK', every file
    fMagic = 0x4678436b,           // 'FxCk', a program of parameter values
    bankMagic = 0x4678426b,        // 'FxBk', a bank of such programs
    chunkPresetMagic = 0x46504368, // 'FPCh', a program holding one opaque chunk
    chunkBankMagic = 0x46424368    // 'FBCh', a bank holding one opaque chunk
};

struct fxProgram
{
    VstInt32 chunkMagic;  // cMagic
    VstInt32 byteSize;    // of what follows this field
    VstInt32 fxMagic;     // fMagic or chunkPresetMagic
    VstInt32 version;     // 1
    VstInt32 fxID;        // the plug-in's unique id
    VstInt32 fxVersion;   // the plug-in's version
    VstInt32 numParams;
    char prgName[28];

    union
    {
        float params[1];  // numParams values (fMagic)
        struct
        {
            VstInt32 size;
            char chunk[1]; // size bytes (chunkPresetMagic)
        } data;
    } content;
};

struct fxBank
{
    VstInt32 chunkMagic;  // cMagic
    VstInt32 byteSize;    // of what follows this field
    VstInt32 fxMagic;     // bankMagic or chunkBankMagic
    VstInt32 version;     // 1, or 2 with currentProgram
    VstInt32 fxID;
    VstInt32 fxVersion;
    VstInt32 numPrograms;
    VstInt32 currentProgram;
    char future[124];

    union
    {
        fxProgram programs[1]; // numPrograms programs (bankMagic)
        struct
        {
            VstInt32 size;
            char chunk[1];     // size bytes (chunkBankMagic), from byte 160
        } data;
    } content;
};

#if defined(_MSC_VER)
 #pragma pack(pop)
#endif

#endif
