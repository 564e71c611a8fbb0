#pragma once

#include <juce_core/juce_core.h>

#include <cstdint>

/** Pink noise by the Voss-McCartney method with 16 rows; the background hiss and the noise fed
    into the chorus.

    Threads: nextSample on the audio thread; construction with the owner.
*/
class PinkNoise
{
public:
    static constexpr int rowCount = 16;
    static constexpr float outputScale = 0.4330127f * 0.2f;

    PinkNoise();

    float nextSample() noexcept;

    /** For tests: where the row counter starts (it wraps after 2^32 samples). */
    void setCounter (std::uint32_t value) noexcept { counter = value; }
    float getSum() const noexcept                   { return sum; }
    float getRow (int index) const noexcept         { return rows[index & (rowCount - 1)]; }

private:
    float drawRow() noexcept;

    juce::Random random { 1 };
    float rows[rowCount] = {};
    float sum = 0.0f;
    std::uint32_t counter = 0;
};
