#pragma once

/** The number of an effect module in the effect chain. The effect order is four such numbers,
    slot 0 running first; a slot holding any other number runs nothing. */
enum class EffectId : int
{
    echo = 0,
    drive = 1,
    phaser = 2,
    spring = 3
};

constexpr int numEffectIds = 4;

constexpr bool isEffectId (int value) noexcept { return value >= 0 && value < numEffectIds; }
