/*
 * Holds the engine's parameter rows as one constant table and offers two ways into it: by index,
 * which returns the row itself, and by name, which returns an index to use with the first. Row
 * order is the contract between them and the Row enum, whose values are the indices. The ranges,
 * step flags and defaults are only stored here; neither lookup applies them to a value.
 */
#include "engine/EngineParameterTable.h"

#include <cstring>

namespace EngineParameter
{
namespace
{
    // Entries must stand in the order of the Row enum: ARPBPM is 60 there, so it has to be the
    // 61st entry here. Swapping two still compiles and gives each the other's range and default.
    // The static_assert ties only the enum to rowCount; a row too many here fails to compile, but
    // one too few leaves a zeroed last entry whose null name findRow would hand to strcmp. Add a
    // row to both lists at the same position and raise rowCount.
    const Definition table[rowCount] = {
        { "TRANSPOSE",  "trp",    0.0f, 1.0f,   true,  0.0f },
        { "HOLD",       "hld",    0.0f, 1.0f,   true,  0.0f },
        { "ARPON",      "on",     0.0f, 1.0f,   true,  0.0f },
        { "ARPMODE",    "mode",   0.0f, 3.0f,   true,  0.0f },
        { "ARPRANGE",   "rng",    0.0f, 3.0f,   true,  0.0f },
        { "ARPRATE",    "rate",   0.0f, 10.0f,  false, 5.0f },
        { "LFORATE",    "rate",   0.0f, 10.0f,  false, 5.0f },
        { "LFODELAY",   "dlay",   0.0f, 10.0f,  false, 0.0f },
        { "LFOMODE",    "mode",   0.0f, 2.0f,   true,  0.0f },
        { "DCOLFO",     "lfo",    0.0f, 10.0f,  false, 0.0f },
        { "DCOPWM",     "pwm",    0.0f, 10.0f,  false, 0.0f },
        { "DCOMOD",     "mod",    0.0f, 3.0f,   true,  0.0f },
        { "DCOPULSE",   "pls",    0.0f, 1.0f,   true,  0.0f },
        { "DCOSAW",     "saw",    0.0f, 1.0f,   true,  1.0f },
        { "DCOSUB",     "sub",    0.0f, 1.0f,   true,  0.0f },
        { "DCOSUBVOL",  "vol",    0.0f, 10.0f,  false, 0.0f },
        { "DCONOISE",   "nois",   0.0f, 10.0f,  false, 0.0f },
        { "HPF",        "hpf",    0.0f, 3.0f,   false, 0.0f },
        { "VCFFREQ",    "freq",   0.0f, 10.0f,  false, 10.0f },
        { "VCFRES",     "res",    0.0f, 10.0f,  false, 0.0f },
        { "VCFMODE",    "mode",   0.0f, 1.0f,   true,  1.0f },
        { "VCFENV",     "env",    0.0f, 10.0f,  false, 0.0f },
        { "VCFLFO",     "lfo",    0.0f, 10.0f,  false, 0.0f },
        { "VCFKYBD",    "kybd",   0.0f, 10.0f,  false, 0.0f },
        { "VCAMODE",    "mode",   0.0f, 1.0f,   true,  0.0f },
        { "VCALEVEL",   "lvl",    0.0f, 10.0f,  false, 10.0f },
        { "ENVA",       "A",      0.0f, 10.0f,  false, 0.0f },
        { "ENVD",       "D",      0.0f, 10.0f,  false, 0.0f },
        { "ENVS",       "S",      0.0f, 10.0f,  false, 0.0f },
        { "ENVR",       "R",      0.0f, 10.0f,  false, 0.0f },
        { "CHOROFF",    "off",    0.0f, 1.0f,   true,  0.0f },
        { "CHOR1",      "I",      0.0f, 1.0f,   true,  0.0f },
        { "CHOR2",      "II",     0.0f, 1.0f,   true,  0.0f },
        { "BENDDCO",    "dco",    0.0f, 10.0f,  false, 0.0f },
        { "BENDVCF",    "vcf",    0.0f, 10.0f,  false, 0.0f },
        { "VOLUME",     "vol",    0.0f, 10.0f,  false, 5.0f },
        { "OCTAVE",     "oct",    0.0f, 2.0f,   true,  1.0f },
        { "LFOSYNC",    "sync",   0.0f, 1.0f,   true,  0.0f },
        { "LFOSTEP",    "step",   0.0f, 23.0f,  true,  0.0f },
        { "LFOSHAPE",   "wave",   0.0f, 5.0f,   true,  0.0f },
        { "LFOTRIG",    "trg",    0.0f, 1.0f,   true,  0.0f },
        { "SUBDIV",     "div",    0.0f, 2.0f,   true,  0.0f },
        { "MODE",       "mono",   0.0f, 1.0f,   true,  0.0f },
        { "UNISON",     "uni",    0.0f, 5.0f,   true,  0.0f },
        { "FATNESS",    "fat",    0.0f, 10.0f,  false, 0.0f },
        { "VEL2VOL",    "vel",    0.0f, 10.0f,  false, 0.0f },
        { "VEL2CUT",    "v2f",    0.0f, 10.0f,  false, 0.0f },
        { "VCFENVSEL",  "sel",    0.0f, 1.0f,   true,  1.0f },
        { "AGE",        "age",    0.0f, 10.0f,  false, 0.0f },
        { "ENV2A",      "A2",     0.0f, 10.0f,  false, 0.0f },
        { "ENV2D",      "D2",     0.0f, 10.0f,  false, 0.0f },
        { "ENV2S",      "S2",     0.0f, 10.0f,  false, 0.0f },
        { "ENV2R",      "R2",     0.0f, 10.0f,  false, 0.0f },
        { "GLIDEMODE",  "glid",   0.0f, 1.0f,   true,  1.0f },
        { "GLIDERATE",  "rate",   0.0f, 10.0f,  false, 0.0f },
        { "ARPRESET",   "rst",    0.0f, 3.0f,   true,  0.0f },
        { "ARPVELMODE", "vel",    0.0f, 1.0f,   true,  0.0f },
        { "ARPORDER",   "ord",    0.0f, 2.0f,   true,  0.0f },
        { "ARPSYNC",    "clk",    0.0f, 2.0f,   true,  0.0f },
        { "ARPSTEP",    "step",   0.0f, 23.0f,  true,  0.0f },
        { "ARPBPM",     "bpm",    30.0f, 240.0f, false, 120.0f },
        { "TRIGOFF",    "rtrg",   0.0f, 1.0f,   true,  0.0f },
        { "POLY",       "nvox",   6.0f, 32.0f,  true,  32.0f },
        { "MODDCO",     "moddco", 0.0f, 10.0f,  false, 0.0f },
        { "MODVCF",     "modvcf", 0.0f, 10.0f,  false, 0.0f },
        { "TUNE",       "tune",   0.0f, 10.0f,  false, 0.0f },
    };
}

// The reference points into static storage, so it stays valid and may be kept. The index is used
// as it comes: the -1 of a failed findRow must be caught before calling this.
const Definition& definition (int index) noexcept
{
    return table[index];
}

// Exact, case-sensitive linear scan over the names, not the labels, which repeat: "MODE" gives 42
// and not ARPMODE's 3, while "rate" gives -1.
int findRow (const char* name) noexcept
{
    // strcmp must not be given a null pointer.
    if (name == nullptr)
        return -1;

    for (int i = 0; i < rowCount; ++i)
        if (std::strcmp (table[i].name, name) == 0)
            return i;

    return -1;
}
}
