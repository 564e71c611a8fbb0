#pragma once

#include "engine/BlepOscillatorCore.h"
#include "engine/Envelope.h"
#include "engine/LfsrNoiseSource.h"
#include "engine/SaturatingFilterCore.h"

#include <limits>

/** One of the engine's 32 voices. A voice is never created or destroyed, only reused: the engine
    starts, retriggers, releases and silences it and renders it once per control block.

    Threads: audio thread only (VoiceEngine's note handling and control block).
*/
struct Voice
{
    BlepOscillatorCore oscillator;
    LfsrNoiseSource noise;
    SaturatingFilterCore filter;
    SimpleEnvelope env1, env2;
    float age[2] = { 0.0f, 0.0f };    // cutoff offset, level factor (copied from an age row at every start)
    int note = 60;
    float gate = 0.0f;                // 1 while the key (or the pedal) holds the voice
    float glidePitch = 60.0f;         // note number, gliding toward `note`
    float velocity = 0.0f;            // 0..127
    float velocityGain = 1.0f;
    float velocityCutoff = 0.0f;
    float level = 0.0f;               // VCA gain after smoothing
    float gateLevel = 0.0f;           // gate smoother, used when the VCA follows the gate
    float unisonSpread = 0.0f;        // -1..+1 within a unison stack
    bool releaseOnPedalUp = false;
    bool restarted = false;
    int kickCountdown = -1;           // control blocks until the filter kick; -1 none due
    int activeHold = 0;               // keeps a voice alive 100 blocks after its envelope ends

    // The filter's keyboard-tracking factor, kept while its exponent stays the same (a held note
    // without glide): an exponential per voice per control block is a good part of its cost.
    float keyTrackExponent = std::numeric_limits<float>::quiet_NaN();
    float keyTrackFactor = 1.0f;

    // What the lanes path last gave the oscillator's setPitch and setSub, so it can leave equal
    // ones out; NaN and -1: nothing known (after a rate change or a change of path).
    float oscillatorPitch = std::numeric_limits<float>::quiet_NaN();
    float oscillatorSubLevel = std::numeric_limits<float>::quiet_NaN();
    int oscillatorSubIndex = -1;

    void forgetOscillatorSettings() noexcept
    {
        oscillatorPitch = oscillatorSubLevel = std::numeric_limits<float>::quiet_NaN();
        oscillatorSubIndex = -1;
    }

    /** 0 idle, 1 audible or holding, or the ENV1 state (2..6). vcaFollowsEnvelope is the VCAMODE
        switch. Refreshes activeHold while an envelope runs. Inline: the control block asks it
        of every voice. */
    int isActive (bool vcaFollowsEnvelope) noexcept;

    static constexpr float audibleLevel = 0.001f;
    static constexpr float openGateLevel = 1.0f / 2048.0f;
    static constexpr int holdBlocks = 100;

    /** Velocity 0..127 with the VEL2VOL and VEL2CUT knob values (0..10). */
    void applyVelocity (float v, float velocityToLevel, float velocityToCutoff) noexcept;

    /** Gate off and both envelopes from decay, sustain or attack into release. */
    void release() noexcept;

    /** Silent at once: both envelopes idle, no level, no gate, no hold. */
    void silence() noexcept;

    /** A mono note takes the voice away: gate off, ENV2 released, ENV1 killed quickly. */
    void cut() noexcept;
};

inline int Voice::isActive (bool vcaFollowsEnvelope) noexcept
{
    if (level > audibleLevel)
        return 1;

    const int s = env1.state;

    // A voice whose envelope just ended stays "active" for a while, so the VCA's smoothing can
    // land and the same-note search still finds it.
    auto holding = [this]
    {
        if (activeHold > 0)
            return 1;

        activeHold = 0;
        return 0;
    };

    if (vcaFollowsEnvelope)
    {
        if (s != SimpleEnvelope::idle)
        {
            activeHold = holdBlocks;
            return s;
        }

        return holding();
    }

    const bool gateOpen = gateLevel > openGateLevel;

    if (! gateOpen && (s == SimpleEnvelope::kill || s == SimpleEnvelope::idle))
        return holding();

    activeHold = holdBlocks;
    return s == SimpleEnvelope::idle ? 1 : s;
}
