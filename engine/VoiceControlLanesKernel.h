/*
 * Advances the voices' glide, envelopes, pitch, pulse width and filter settings by one control
 * step, a register of voices at a time, and mixes their sixteen-sample blocks into one output.
 * Terms holds what the voices share, Lanes one array entry per voice, read at the start of a step
 * and written back at its end. compute takes two passes over the voices, with the scalar
 * exponentials between them, because the second pass needs their results. amplify reads the
 * env1Level that compute stores, so compute comes first when the gain is to follow the current
 * step's envelope.
 */
#pragma once

// The body of VoiceControlLanes' compute paths, written once for any lane count with GCC's vector
// types. Include only in the file that builds one width, after its target pragmas and with fused
// multiply-adds off, so every operation rounds as the voice-by-voice formula's does.

#include "engine/SaturatingFilterCore.h"
#include "engine/VoiceControlLanes.h"

#include <cmath>
#include <cstdint>
#include <cstring>
#if defined(__x86_64__)
 #include <immintrin.h>
#endif

namespace VoiceControlLanes
{
// GCC takes a vector size only from a constant, not from a template argument.
template <int width> struct VectorTypes;
template <> struct VectorTypes<4>  { typedef float F __attribute__ ((vector_size (16))); typedef int I __attribute__ ((vector_size (16))); };
template <> struct VectorTypes<8>  { typedef float F __attribute__ ((vector_size (32))); typedef int I __attribute__ ((vector_size (32))); };
template <> struct VectorTypes<16> { typedef float F __attribute__ ((vector_size (64))); typedef int I __attribute__ ((vector_size (64))); };

// Nothing here branches on a single lane: both sides of a choice are worked out for every lane and
// a mask picks one. A table index must therefore be in range even in lanes whose result is thrown
// away.
template <int width>
struct Vectors
{
    using F = typename VectorTypes<width>::F;
    using I = typename VectorTypes<width>::I;

    // Copying through memcpy asks no alignment of the arrays, but it always moves a whole
    // register, so width elements must be there from p on.
    static F load (const float* p) noexcept     { F v; std::memcpy (&v, p, sizeof v); return v; }
    static I load (const int* p) noexcept       { I v; std::memcpy (&v, p, sizeof v); return v; }
    static void store (float* p, F v) noexcept  { std::memcpy (p, &v, sizeof v); }
    static void store (int* p, I v) noexcept    { std::memcpy (p, &v, sizeof v); }

    // Gives a constant the vector type that minOf, maxOf and the two sides of a mask selection
    // need.
    static F splat (float x) noexcept
    {
        F v;
        for (int l = 0; l < width; ++l)
            v[l] = x;
        return v;
    }

    static I splat (int x) noexcept
    {
        I v;
        for (int l = 0; l < width; ++l)
            v[l] = x;
        return v;
    }

    // std::min and std::max, with their choice for equal and unordered values.
    static F minOf (F a, F b) noexcept   { return b < a ? b : a; }
    // When either value is NaN the comparison is false and a is returned, so the order of the
    // arguments matters: maxOf (NaN, 0) stays NaN, maxOf (0, NaN) gives 0.
    static F maxOf (F a, F b) noexcept   { return a < b ? b : a; }

    // Reads table[index[l]] for each lane without a range check; callers bound the index first.
    // The 4 is the byte size of a float, which scales the index.
    static F gather (const float* table, I index) noexcept
    {
#if defined(__x86_64__)
        if constexpr (width == 16)
            return (F) _mm512_i32gather_ps ((__m512i) index, table, 4);
        else if constexpr (width == 8)
            return (F) _mm256_i32gather_ps (table, (__m256i) index, 4);
#endif
        F v;
        for (int l = 0; l < width; ++l)
            v[l] = table[index[l]];
        return v;
    }

    /** One bit per lane whose mask is set. */
    static unsigned bits (I mask) noexcept
    {
#if defined(__x86_64__)
        // The 8- and 4-lane forms collect only each lane's sign bit. That works for comparison
        // results, whose lanes are all ones or all zeros, but not for arbitrary non-zero integers.
        if constexpr (width == 16)
            return _mm512_cmpneq_epi32_mask ((__m512i) mask, _mm512_setzero_si512());
        else if constexpr (width == 8)
            return (unsigned) _mm256_movemask_ps ((__m256) mask);
        else if constexpr (width == 4)
            return (unsigned) _mm_movemask_ps ((__m128) mask);
#endif
        unsigned b = 0;
        for (int l = 0; l < width; ++l)
            b |= mask[l] != 0 ? 1u << l : 0u;
        return b;
    }

    /** SimpleEnvelope::nextValue in every lane. */
    static void stepEnvelope (I& state, F& level, const EnvelopeCoefficients& c) noexcept
    {
        const I attacking = (state == (int) SimpleEnvelope::attack) | (state == (int) SimpleEnvelope::attackFromStart);
        // The attack heads for 2 and is cut off at 1, so it gets there in a finite number of
        // steps. With a coefficient of 0.5, level 0 goes to 1.0, then to 1.5, which is stored as 1
        // and moves the state on to decay.
        const F attacked = level + (2.0f - level) * c.attack;
        const I topped = attacked > 1.0f;

        const I jumping = state == (int) SimpleEnvelope::jumpToSustain;
        const I decaying = jumping | (state == (int) SimpleEnvelope::decay);
        // A jump decays from the sustain level itself, where the distance is 0, so the level lands
        // on sustain in this one step and the state becomes plain decay.
        const F decayFrom = jumping ? splat (c.sustain) : level;
        const F decayed = decayFrom + (c.sustain - decayFrom) * c.decay;

        const I releasing = (state == (int) SimpleEnvelope::release) | (state == (int) SimpleEnvelope::kill);
        // A killed voice fades at a fixed multiplier instead of the release setting.
        const F released = level * (state == (int) SimpleEnvelope::release ? splat (c.release) : splat (SimpleEnvelope::killMultiplier));
        // A multiplied level would never quite reach 0; below silenceLevel it is set to 0 and the
        // state to idle, which ends the tail.
        const I silent = releasing & (released < SimpleEnvelope::silenceLevel);

        level = attacking ? (topped ? splat (1.0f) : attacked)
                          : (decaying ? decayed : (silent ? splat (0.0f) : (releasing ? released : level)));
        // attackFromStart turns into attack after its first step. Release and kill keep their own
        // state until silent, and idle lanes keep both state and level.
        state = attacking ? (topped ? splat ((int) SimpleEnvelope::decay) : splat ((int) SimpleEnvelope::attack))
                          : (decaying ? splat ((int) SimpleEnvelope::decay) : (silent ? splat ((int) SimpleEnvelope::idle) : state));
    }

    static void compute (const Terms& t, Lanes& s, int count) noexcept
    {
        // movedLanes gives every lane one bit of a 32-bit word, so more lanes would need a wider
        // word.
        static_assert (maxLanes == 32, "one bit per lane");
        std::uint32_t movedLanes = 0;

        // The last round may run past count: 5 voices at width 4 load and store lanes 0 to 7. The
        // arrays need room for whole registers.
        for (int first = 0; first < count; first += width)
        {
            // Glide toward the note, stopping on it.
            const F note = load (s.note + first);
            F glide = load (s.glidePitch + first);

            if (t.glides)
            {
                // The step is limited by the note itself, so the glide can't overshoot: from 60 to
                // 61 in steps of 0.3 it passes 60.3, 60.6 and 60.9, then lands on 61.
                const F up = minOf (glide + t.glideStep, note);
                const F down = maxOf (glide - t.glideStep, note);
                glide = glide != note ? (glide < note ? up : down) : note;
            }
            else
            {
                glide = note;
            }

            I state1 = load (s.env1State + first), state2 = load (s.env2State + first);
            F e1 = load (s.env1Level + first), e2 = load (s.env2Level + first);
            stepEnvelope (state1, e1, t.env1);
            stepEnvelope (state2, e2, t.env2);

            F pitch = t.pitchBase + glide;
            pitch = pitch + t.lfoPitch;
            pitch = pitch + t.bendPitch;
            pitch = pitch + t.modPitch;
            pitch = pitch + t.tunePitch;
            // A spread of 1 with a fatness of 10 raises the pitch by 0.5, a spread of -1 lowers it
            // as much.
            pitch = pitch + load (s.unisonSpread + first) * t.fatness * 0.05f;
            pitch = minOf (maxOf (pitch, splat (0.0f)), splat (127.0f));

            F widthControl;
            // The control starts at 10, the widest setting, and the chosen source takes from it in
            // proportion to the depth. Depth 4 with an envelope at 0.5 gives 8.
            switch (t.widthSource)
            {
                case 0:  widthControl = 10.0f - e1 * t.widthDepth; break;
                case 1:  widthControl = splat (10.0f - t.widthDepth); break;
                case 2:  widthControl = splat (10.0f - t.unipolarLfo * 0.5f * t.widthDepth); break;
                case 3:  widthControl = 10.0f - e2 * t.widthDepth; break;
                default: widthControl = splat (0.0f); break;
            }

            // A tenth of the span per unit of control: between 0.04 and 0.5, a control of 8 gives
            // 0.04 + 0.46 * 0.8 = 0.408.
            F pulseWidth = t.widthMin + (t.widthMax - t.widthMin) * 0.1f * widthControl;
            pulseWidth = maxOf (pulseWidth, splat (t.widthMin));
            pulseWidth = minOf (pulseWidth, splat (t.widthMax));
            // Holds the width off 0 and 1 even if the shared limits lie outside this range.
            pulseWidth = minOf (maxOf (pulseWidth, splat (0.01f)), splat (0.99f));

            const F filterEnvelope = t.filterFollowsEnv2 ? e2 : e1;
            F amount = splat (t.filterEnvelopeAmount);

            // Velocity 127 leaves the amount whole, as 128 / 128; velocity 0 still leaves 1 / 128
            // of it.
            if (t.velocityToEnvelope)
                amount = amount * ((load (s.velocity + first) + 1.0f) / 128.0f);

            // The floor lifts the bottom of the envelope but not its top: with a floor of 0.2, an
            // envelope at 0 counts as 0.2 and one at 1 as 1.
            const F envelopeTerm = (filterEnvelope + t.envelopeFloor * (1.0f - filterEnvelope)) * 0.88f * amount;
            const F fc = t.cutoffRises ? t.cutoffKnob + envelopeTerm : t.cutoffKnob - envelopeTerm;

            // The LFO's swing grows with the cutoff, within limits: fc of 4 scales it by 0.2, 12
            // by 0.5 and a negative fc by 0.1.
            F cutoffControl = minOf (splat (0.5f), maxOf (splat (0.1f), 0.05f * fc)) * t.cutoffLfo * t.unipolarLfo
                              + fc + t.bendCutoff + t.modCutoff;

            // Velocity acts either on the envelope amount above or directly on the cutoff here,
            // never on both.
            if (! t.velocityToEnvelope)
                cutoffControl = cutoffControl + load (s.velocityCutoff + first);

            cutoffControl = cutoffControl + load (s.ageCutoff + first);

            // The cutoff curve between its points; at or below 0 and from 100 on, its ends.
            const F x = 10.0f * cutoffControl;
            const I above = x > 0.0f;
            const I beyond = x >= 100.0f;
            // Lanes off the curve use 0 here, so converting to an index and reading the point
            // after it stay within points 0 to 100. A control of 5.25 gives x = 52.5, halfway
            // between points 52 and 53. NaN fails the first comparison and ends on point 0.
            const F inside = (above & ~beyond) ? x : splat (0.0f);
            const I index = __builtin_convertvector (inside, I);
            const F lower = gather (t.cutoffCurve, index);
            const F between = lower + (gather (t.cutoffCurve + 1, index) - lower) * (inside - __builtin_convertvector (index, F));
            const F curvePoint = above ? (beyond ? splat (t.cutoffCurve[100]) : between) : splat (t.cutoffCurve[0]);

            // The key-tracking exponent; its exponential is taken afresh below only for voices
            // whose exponent moved (gliding ones).
            const F exponent = (glide - 60.0f) * 0.008333334f * t.keyTracking;
            const F lastExponent = load (s.keyTrackExponent + first);
            const I moved = ~(exponent == lastExponent);   // NaN never matches
            // Shifting by first turns a register's lane into a voice number: lane 2 of the second
            // four-wide round sets bit 6.
            movedLanes |= (std::uint32_t) bits (moved) << first;
            store (s.keyTrackExponent + first, moved ? exponent : lastExponent);

            store (s.glidePitch + first, glide);
            store (s.env1State + first, state1);
            store (s.env1Level + first, e1);
            store (s.env2State + first, state2);
            store (s.env2Level + first, e2);
            store (s.pitch + first, pitch);
            store (s.pulseWidth + first, pulseWidth);
            store (s.curvePoint + first, curvePoint);
        }

        // Out of the loops, so no register has to live across the library call.
        if (count < maxLanes)
            movedLanes &= (1u << count) - 1u;

        // Each round clears the lowest set bit, so 0110 becomes 0100 and then 0. Bits past count
        // were masked off above; a full set of 32 skips that mask because shifting a 32-bit value
        // by 32 is undefined.
        for (; movedLanes != 0; movedLanes &= movedLanes - 1u)
        {
            const int l = __builtin_ctz (movedLanes);
            s.keyTrackFactor[l] = std::exp2 (s.keyTrackExponent[l]);
        }

        for (int first = 0; first < count; first += width)
        {
            const F frequency = load (s.keyTrackFactor + first) * t.resonanceBoost * load (s.curvePoint + first);

            // SaturatingFilterCore::setCutoff.
            F ratio = frequency * load (s.inverseRate + first);
            // Written so that NaN fails the comparison and becomes 0; the conversion to a row
            // below then gets a number from 0 to 256.
            ratio = ratio > 0.0f ? ratio : splat (0.0f);
            ratio = ratio < 0.25f ? ratio : splat (0.25f);
            const F warpIndex = ratio * 1024.0f;
            const I row = __builtin_convertvector (warpIndex, I);
            const I top = row > 255;
            // A ratio of 0.25 gives row 256, which has no point after it to blend with. It reads
            // row 255 instead and the result is replaced by warpTableTop. A ratio of 0.1 gives
            // 102.4: row 102, four tenths of the way to 103.
            const I safeRow = top ? splat (255) : row;
            const F warpLow = gather (t.warpTable, safeRow);
            const F coefficient = top ? splat (SaturatingFilterCore::warpTableTop)
                                      : warpLow + (gather (t.warpTable + 1, safeRow) - warpLow) * (warpIndex - __builtin_convertvector (row, F));
            const F resonanceScale = 4.4f + 0.03f * warpIndex;
            const F feedbackTarget = resonanceScale * t.resonance;

            store (s.cutoffCoefficient + first, coefficient);
            store (s.resonanceScale + first, resonanceScale);
            store (s.feedbackTarget + first, feedbackTarget);
            // Without resonance the feedback is 0 and the gain target 0.45; more feedback raises
            // it.
            store (s.outputGainTarget + first, 0.15f * feedbackTarget + 0.45f);
        }
    }

    // Works voice by voice, with the register spanning samples rather than voices. Voice r's
    // samples start at blocks + 16 * r. The mix replaces what was in out, so a count of 0 writes
    // silence.
    static void amplify (const Terms& t, Lanes& s, const float* blocks, int count, float* out) noexcept
    {
        // A block of sixteen samples in registers of the path's width.
        constexpr int parts = 16 / width;
        F powers[parts], ramp[parts], sum[parts];

        for (int k = 0; k < parts; ++k)
        {
            powers[k] = load (t.decayPowers + k * width);
            sum[k] = splat (0.0f);
            // The ramp counts 1 to 16 across the parts, so the first sample already moves one step
            // and the last reaches the target.
            for (int l = 0; l < width; ++l)
                ramp[k][l] = (float) (k * width + l + 1);
        }

        for (int r = 0; r < count; ++r)
        {
            const float gate = s.gate[r];
            float gateLevel = s.gateLevel[r];

            // The gate level moves once per block: up by a share of the remaining gap, down by a
            // plain multiplier.
            if (gate >= gateLevel)
                gateLevel += (gate - gateLevel) * t.gateAttack;
            else
                gateLevel *= t.gateRelease;

            const float target = (t.amplifierFollowsEnvelope ? s.env1Level[r] : gateLevel) * s.velocityGain[r]
                                 * t.amplifierLevel * 0.1f * s.ageLevel[r] * 1.5f;
            const float start = s.level[r];
            const float* block = blocks + 16 * r;

            // The one-pole smoothing toward the target while the gate is on, a linear ramp that
            // lands on the target at the last sample once it is off.
            if (gate > 0.0f)
            {
                const float distance = start - target;
                for (int k = 0; k < parts; ++k)
                    sum[k] = sum[k] + load (block + k * width) * (target + distance * powers[k]);
                // Stores the gain of the block's last sample, so the next block carries on from it
                // without a step.
                s.level[r] = target + distance * t.decayPowers[15];
            }
            else
            {
                // From 0.8 to a target of 0 the step is -0.05, and the sixteenth sample gets 0.8 -
                // 0.8 = 0.
                const float step = (target - start) / 16.0f;
                for (int k = 0; k < parts; ++k)
                    sum[k] = sum[k] + load (block + k * width) * (start + step * ramp[k]);
                s.level[r] = target;
            }

            s.gateLevel[r] = gateLevel;
        }

        for (int k = 0; k < parts; ++k)
            store (out + k * width, sum[k]);
    }
};
} // namespace VoiceControlLanes
