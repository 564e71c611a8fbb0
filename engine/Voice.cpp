#include "engine/Voice.h"

#include <cmath>

namespace
{
    constexpr float audibleLevel = 0.001f;
    constexpr float openGateLevel = 1.0f / 2048.0f;
    constexpr int holdBlocks = 100;
}

int Voice::isActive (bool vcaFollowsEnvelope) noexcept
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

void Voice::applyVelocity (float v, float velocityToLevel, float velocityToCutoff) noexcept
{
    velocity = v;
    const float b = (v + 1.0f) / 128.0f;
    velocityCutoff = b * velocityToCutoff;
    const float c = velocityToLevel * 0.1f;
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
