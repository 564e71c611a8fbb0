#include "engine/BbdDelayLine.h"

#include <algorithm>
#include <cmath>

namespace
{
constexpr double pi = 3.14159265358979323846;
constexpr double minAntiAliasHz = 20.0;
constexpr double maxAntiAliasShare = 0.49;  // of the sample rate
constexpr int maxHoldPeriod = 100;          // samples
constexpr double shelfHzAt44k1 = 3.0;
constexpr float shelfQ = 0.1f;
const float shelfGain = std::pow (10.0f, -0.3f);

// Q of the four second-order sections of an eighth-order Butterworth low-pass.
const std::array<float, BbdDelayLine::numSections> butterworthQ = [] {
    std::array<float, BbdDelayLine::numSections> q {};
    for (int k = 0; k < BbdDelayLine::numSections; ++k)
        q[(size_t) k] = (float) (1.0 / (2.0 * std::cos ((2 * k + 1) * pi / 16.0)));
    return q;
}();
} // namespace

BbdDelayLine::BbdDelayLine()
{
    for (size_t k = 0; k < sections.size(); ++k)
    {
        sections[k].setType (StateVariableFilter::lowPass);
        sections[k].setQ (butterworthQ[k]);
    }

    shelf.setType (IirFilter::lowShelf);
    shelf.setQ (shelfQ);
    shelf.setGain (shelfGain);
}

void BbdDelayLine::prepare (double newSampleRate, int blockSize)
{
    sampleRate = newSampleRate;

    delay.prepare ({ sampleRate, (juce::uint32) std::max (1, blockSize), (juce::uint32) numChannels });

    shelf.setFrequency ((float) (shelfHzAt44k1 * sampleRate / 44100.0));
    shelf.prepare (sampleRate, numChannels);

    for (auto& section : sections)
    {
        section.prepare (sampleRate, numChannels);
        section.cutoff = -1.0f;  // the next update designs them for the clock
    }
    for (auto& design : designs)
        design.cutoff = -1.0f;

    delaySeconds.fill (0.0);
    delaySamples.fill (1.0f);
    holdCounter.fill (0);
    heldValue.fill (0.0f);
    holdPeriod = 1;
    holdFraction = 0.0f;

    reset();
}

void BbdDelayLine::reset()
{
    delay.reset();
    shelf.reset();

    const double seconds = stages / (2.0 * clock);
    delaySeconds.fill (seconds);
    delaySamples.fill ((float) std::clamp (seconds * sampleRate, 1.0, (double) maxDelaySamples - 4.0));

    for (auto& section : sections)
        section.reset();
}

void BbdDelayLine::update (int channel) noexcept
{
    const auto c = (size_t) channel;
    delaySeconds[c] = stages / (2.0 * clock);
    delaySamples[c] = (float) std::clamp (delaySeconds[c] * sampleRate, 1.0, (double) maxDelaySamples - 4.0);

    double cutoff = maxAntiAliasShare * sampleRate;
    if (filterFactor > 0.0f)
        cutoff = std::clamp (clock * 0.5 * filterFactor, minAntiAliasHz, maxAntiAliasShare * sampleRate);

    // One tangent serves all four sections: they share the cutoff and differ only in Q. Where the
    // clock is fast the cutoff rests at its ceiling and nothing needs recomputing. The channels
    // sweep half a cycle apart, so while one rests at the ceiling the other moves the sections
    // away from it on every sample: each channel keeps the design it last made.
    if ((float) cutoff != sections[0].cutoff)
    {
        auto& design = designs[c];

        if ((float) cutoff != design.cutoff)
        {
            const float g = std::tan ((float) (pi * cutoff / sampleRate));
            design.cutoff = (float) cutoff;
            design.g = g;
            for (size_t k = 0; k < sections.size(); ++k)
            {
                auto& section = sections[k];
                design.r2[k] = 1.0f / section.q;
                design.r2PlusG[k] = design.r2[k] + g;
                design.h[k] = 1.0f / (1.0f + design.r2PlusG[k] * g);
            }
        }

        for (size_t k = 0; k < sections.size(); ++k)
        {
            auto& section = sections[k];
            section.cutoff = design.cutoff;
            section.g = design.g;
            section.r2 = design.r2[k];
            section.r2PlusG = design.r2PlusG[k];
            section.h = design.h[k];
        }
    }

    const double ratio = sampleRate / clock;
    if (ratio > 1.0)
    {
        const double period = std::min ((double) maxHoldPeriod, ratio);
        holdPeriod = std::max (1, (int) period);
        holdFraction = (float) (period - holdPeriod);
    }
    else
    {
        holdPeriod = 1;
        holdFraction = 0.0f;
    }
}

float BbdDelayLine::read (int channel) noexcept
{
    const auto c = (size_t) channel;
    float y = delay.popSample (channel, delaySamples[c]);

    if (holdEnabled)
    {
        y = sections[0].processSample (channel, y);

        if (++holdCounter[c] >= holdPeriod)
        {
            holdCounter[c] = 0;
            heldValue[c] = y;
        }

        y = heldValue[c] + (y - heldValue[c]) * (1.0f - holdMix);

        for (int k = 1; k < numSections; ++k)
            y = sections[(size_t) k].processSample (channel, y);
    }

    if (shelfEnabled)
        y = shelf.processSample (channel, y);

    const float bent = referenceMaths ? std::atan (y * atanDrive) : FastMaths::atan (y * atanDrive);
    return bent * atanScale;
}
