/*
 * Turns a note's velocity into a level gain and a cutoff offset, and ends a note by release, cut
 * or immediate silence.
 */
#include "engine/Voice.h"

#include <cmath>

void Voice::applyVelocity (float v, float velocityToLevel, float velocityToCutoff) noexcept
{
    velocity = v;
    const float b = (v + 1.0f) / 128.0f;
    velocityCutoff = b * velocityToCutoff;
    const float c = velocityToLevel * 0.1f;
    // Velocity 127 gives b = 1 and so gain 1 at any knob value; velocity 0 with the knob at 10
    // gives 2^-7.94, about 0.004.
    velocityGain = std::exp2 (8.0f * c * c * (b - 1.0f));
}

void Voice::release() noexcept
{
    gate = 0.0f;
    env1.releaseIfHeld();
    env2.releaseIfHeld();
}

void Voice::silence() noexcept
{
    env1.state = SimpleEnvelope::idle;
    env2.state = SimpleEnvelope::idle;
    level = 0.0f;
    activeHold = 0;
    gate = 0.0f;
    gateLevel = 0.0f;
}

void Voice::cut() noexcept
{
    gate = 0.0f;
    env2.releaseIfHeld();

    if (env1.state >= SimpleEnvelope::release)
        env1.state = SimpleEnvelope::kill;
}
