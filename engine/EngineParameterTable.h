#pragma once

/** The voice engine's 66 parameter rows in hardware-style ranges (mostly 0..10).

    The processor maps its normalised parameters onto these rows through VoiceEngine::setParameter;
    the voices read the stored values once per control block. The table is constant data, safe to
    read from any thread.
*/
namespace EngineParameter
{
    enum Row : int
    {
        TRANSPOSE = 0, HOLD, ARPON, ARPMODE, ARPRANGE, ARPRATE, LFORATE, LFODELAY, LFOMODE,
        DCOLFO, DCOPWM, DCOMOD, DCOPULSE, DCOSAW, DCOSUB, DCOSUBVOL, DCONOISE, HPF,
        VCFFREQ, VCFRES, VCFMODE, VCFENV, VCFLFO, VCFKYBD, VCAMODE, VCALEVEL,
        ENVA, ENVD, ENVS, ENVR, CHOROFF, CHOR1, CHOR2, BENDDCO, BENDVCF, VOLUME, OCTAVE,
        LFOSYNC, LFOSTEP, LFOSHAPE, LFOTRIG, SUBDIV, MODE, UNISON, FATNESS, VEL2VOL, VEL2CUT,
        VCFENVSEL, AGE, ENV2A, ENV2D, ENV2S, ENV2R, GLIDEMODE, GLIDERATE, ARPRESET,
        ARPVELMODE, ARPORDER, ARPSYNC, ARPSTEP, ARPBPM, TRIGOFF, POLY, MODDCO, MODVCF, TUNE,
        count
    };

    struct Definition
    {
        const char* name;
        const char* label;
        float minimum;
        float maximum;
        bool stepped;        // the row takes whole numbers
        float defaultValue;
    };

    constexpr int rowCount = 66;
    static_assert (count == rowCount, "one enum entry per table row");

    /** Row `index` (0..65); callers check the index first. */
    const Definition& definition (int index) noexcept;

    /** Index of the row called `name`, or -1. */
    int findRow (const char* name) noexcept;
}
