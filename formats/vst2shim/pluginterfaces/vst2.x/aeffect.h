#pragma once

// The free VST2 interface headers from Debian's fst-dev package, laid out where the framework's
// VST2 client and host look for them.
//
// One declaration differs: fst declares VstSpeakerArrangement::speakers as an open-ended
// array, while the framework allocates and copies arrangements with room for exactly eight
// speakers (the layout of the original interface). With the open array the framework's
// arrangement holder writes past its allocation, so the type is redeclared here with eight.

#ifndef FST2VST
 #define FST2VST 1
#endif

// fst.h ends with "typedef t_fstSpeakerArrangement VstSpeakerArrangement;": send that name
// elsewhere while fst.h is read, then declare the sized type under the real name.
#define VstSpeakerArrangement VelkFstOpenSpeakerArrangement
#include <pluginterfaces/fst/fst.h>
#undef VstSpeakerArrangement

typedef struct VelkVstSpeakerArrangement_
{
    int type;
    int numChannels;
    VstSpeakerProperties speakers[8];
} VstSpeakerArrangement;
