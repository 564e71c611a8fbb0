#pragma once

#include "engine/FastMaths.h"
#include "engine/IirFilter.h"
#include "engine/StateVariableFilter.h"

#include <juce_dsp/juce_dsp.h>

#include <array>

/** The bucket-brigade delay of the chorus: a fractional delay set by the BBD clock
    (stages / (2 x clock) seconds), an eighth-order Butterworth anti-alias low-pass that follows the
    clock, the clock's sample-and-hold, a gentle low shelf and the output stage's soft clipping.

    Threads: audio thread; prepare allocates (the framework delay line's memory).
*/
class BbdDelayLine
{
public:
    static constexpr int numChannels = 2;
    static constexpr int maxDelaySamples = 192000;
    static constexpr int numSections = 4;

    BbdDelayLine();

    void prepare (double newSampleRate, int blockSize);
    void reset();

    /** Follows the clock for one channel: its delay, the anti-alias cutoff and the hold period. */
    void update (int channel) noexcept;

    /** The delayed sample of a channel, through the anti-alias sections, hold, shelf and clipping. */
    float read (int channel) noexcept;

    void push (int channel, float x) noexcept { delay.pushSample (channel, x); }

    double getDelaySeconds (int channel) const noexcept { return delaySeconds[(size_t) channel]; }
    float getAntiAliasCutoff() const noexcept { return sections[0].cutoff; }
    int getHoldPeriod() const noexcept { return holdPeriod; }

    double sampleRate = 44100.0;
    int stages = 512;
    double clock = 512.0 / 0.0066;  // Hz; the chorus writes it before every update
    float filterFactor = 1.35f;      // anti-alias cutoff as a share of half the clock
    bool holdEnabled = true;
    float holdMix = 1.0f;
    bool shelfEnabled = true;
    /** The output stage's arc tangent from the maths library instead of its polynomial: the
        reference a render is compared against. */
    bool referenceMaths = false;

private:
    juce::dsp::DelayLine<float, juce::dsp::DelayLineInterpolationTypes::Lagrange3rd> delay { maxDelaySamples };
    std::array<StateVariableFilter, numSections> sections;

    // The anti-alias design each channel made last (cutoff in Hz, -1 none yet).
    struct SectionDesign
    {
        float cutoff = -1.0f;
        float g = 0.0f;
        std::array<float, numSections> r2 {}, r2PlusG {}, h {};
    };
    std::array<SectionDesign, numChannels> designs {};
    IirFilter shelf;
    std::array<double, numChannels> delaySeconds {};
    std::array<float, numChannels> delaySamples {};
    int holdPeriod = 1;
    float holdFraction = 0.0f;
    std::array<int, numChannels> holdCounter {};
    std::array<float, numChannels> heldValue {};
    float atanDrive = 1.57079632679f;  // pi / 2
    float atanScale = 0.63661977236f;  // 2 / pi
};
