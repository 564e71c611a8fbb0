#pragma once

/** The ADSR used for ENV1 and ENV2: per voice only a state and a level, stepped once per
    16-sample control block with a coefficient set that all voices share.

    Threads: audio thread only (the voice engine's control block and its note handling).
*/
struct EnvelopeCoefficients
{
    float attack = 1.0f;          // fraction of the distance to 2 covered per block
    float decay = 1.0f;           // fraction of the distance to the sustain level per block
    float sustain = 0.0f;         // level 0..1
    float release = 0.0f;         // level multiplier per block
};

struct SimpleEnvelope
{
    enum State : int
    {
        idle = 0,
        kill = 1,                 // fast fade when a mono note takes the voice away
        release = 2,
        decay = 3,                // decay, then sustain
        jumpToSustain = 4,
        attack = 5,               // attack from the present level (retrigger)
        attackFromStart = 6
    };

    int state = idle;
    float level = 0.0f;

    /** One control block; returns the new level. */
    float nextValue (const EnvelopeCoefficients& c) noexcept
    {
        switch (state)
        {
            case attackFromStart:
                state = attack;
                [[fallthrough]];
            case attack:
                // Aims at 2 and stops at 1, which gives the curve its steep, nearly linear top.
                level += (2.0f - level) * c.attack;
                if (level > 1.0f)
                {
                    level = 1.0f;
                    state = decay;
                }
                break;

            case jumpToSustain:
                level = c.sustain;
                state = decay;
                [[fallthrough]];
            case decay:
                level += (c.sustain - level) * c.decay;
                break;

            case release:
            case kill:
                level *= state == release ? c.release : killMultiplier;
                if (level < silenceLevel)
                {
                    state = idle;
                    level = 0.0f;
                }
                break;

            default:
                break;
        }

        return level;
    }

    /** Decay, sustain and both attacks move on to the release. */
    void releaseIfHeld() noexcept
    {
        if (state >= decay)
            state = release;
    }

    static constexpr float killMultiplier = 0.98f;
    static constexpr float silenceLevel = 0.00001f;
};

/** Halving time in seconds of an envelope segment at knob position v (0..10). */
float envelopeTimeSeconds (float v) noexcept;

/** The coefficients of one envelope for knob values at the given oversampled rate; the
    exponents are per control block of 16 samples. */
float envelopeAttackCoefficient (float v, float oversampledRateHz) noexcept;
float envelopeDecayCoefficient (float v, float oversampledRateHz) noexcept;
float envelopeReleaseMultiplier (float v, float oversampledRateHz) noexcept;
