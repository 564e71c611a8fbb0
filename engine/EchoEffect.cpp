#include "engine/EchoEffect.h"
#include "engine/FastMaths.h"

#include <algorithm>
#include <cmath>

namespace
{
constexpr double twoPi = 6.283185307179586476925;
constexpr double delayGlideHz = 0.46;
constexpr double wowSmoothingHz = 0.58;
constexpr double rampSeconds = 0.01;
constexpr float storeLowPassHz = 6600.0f;
constexpr float storeHighPassHz = 200.0f;
constexpr float feedbackLowPassHz = 3200.0f;
constexpr float flutterRateHz = 3.0f;
constexpr float flutterDepthSeconds = 0.0008f;
constexpr float wowRateHz = 3.0f;
constexpr float wowDepth = 0.1f;     // a level dip of up to 10 %
constexpr double ditherLevel = 0.001;  // +-0.0005 on every stored sample
constexpr float minRateValue = 0.001f;
constexpr double minDelaySamples = 1.0;
constexpr double maxDelaySeconds = 60.0;  // above every note length at the lowest tempo

// 1 s at 0 down to 1 - 0.999 (in float) at 1; a value outside 0..1 is held at the ends, so the
// delay never turns negative or grows past a second.
float freeDelaySeconds (float rateValue)
{
    return 1.0f - std::clamp (rateValue, 0.0f, 1.0f) * 0.999f;
}

double onePoleCoefficient (double hertz, double sampleRate)
{
    return std::exp (-twoPi * hertz / sampleRate);
}
} // namespace

// Lengths based on thirds are kept as the instrument has always had them (1.3332, 0.6668, ...).
const std::array<double, EchoEffect::numNoteLengths> EchoEffect::noteLengths {
    8.0, 4.0, 3.0, 2.6666, 2.0, 1.5, 1.3332, 1.0, 0.75, 0.6668, 0.5,
    0.375, 0.3332, 0.25, 0.1875, 0.1666, 0.125, 0.09375, 0.0833, 0.0625, 0.0416
};

EchoEffect::EchoEffect()
    : buffer (2, ringSamples)
{
    buffer.clear();
    ring[0] = buffer.getWritePointer (0);
    ring[1] = buffer.getWritePointer (1);

    storeLowPass.type = SmoothedSvf::lowPass;
    storeLowPass.setCutoff (storeLowPassHz);
    storeHighPass.type = SmoothedSvf::highPass;
    storeHighPass.setCutoff (storeHighPassHz);
    feedbackLowPass.type = SmoothedSvf::lowPass;
    feedbackLowPass.setCutoff (feedbackLowPassHz);
    for (auto* filter : { &storeLowPass, &storeHighPass, &feedbackLowPass })
        filter->reset();

    feedback.setCurrentAndTargetValue (0.0f);

    flutter.setRate (flutterRateHz);
    flutter.setDepth (flutterDepthSeconds);
    wow.setRate (wowRateHz);
    wow.setDepth (wowDepth);

    delayA = onePoleCoefficient (delayGlideHz, sampleRate);
    delayB = 1.0 - delayA;
    wowA = onePoleCoefficient (wowSmoothingHz, sampleRate);
    wowB = 1.0 - wowA;
}

void EchoEffect::prepare (double newSampleRate)
{
    if (! (newSampleRate > 0.0))
        return;

    delayA = onePoleCoefficient (delayGlideHz, newSampleRate);
    delayB = 1.0 - delayA;
    sampleRate = newSampleRate;

    for (auto* filter : { &storeLowPass, &storeHighPass, &feedbackLowPass })
        filter->prepare (sampleRate);

    feedback.reset (sampleRate, rampSeconds);
    feedbackLeft = feedbackRight = 0.0f;

    flutter.prepare (sampleRate);
    flutter.setRate (flutterRateHz);
    flutter.setDepth (flutterDepthSeconds);
    wow.prepare (sampleRate);
    wow.setRate (wowRateHz);
    wow.setDepth (wowDepth);

    wowA = onePoleCoefficient (wowSmoothingHz, sampleRate);
    wowB = 1.0 - wowA;

    gate.reset (sampleRate, rampSeconds);
}

void EchoEffect::reset()
{
    // Through the cached pointers: the buffer's own clear() is skipped while it believes it is
    // still clear, and the echo never writes through the buffer itself.
    for (auto* channel : ring)
        if (channel != nullptr)
            juce::FloatVectorOperations::clear (channel, ringSamples);

    // The filters' states still hold the last sound: left alone, they would write a click of it
    // into the emptied memory, to come back one delay later and round the feedback.
    for (auto* filter : { &storeLowPass, &storeHighPass, &feedbackLowPass })
        filter->reset();

    feedbackLeft = feedbackRight = 0.0f;
    firstSample = true;
}

void EchoEffect::reseed (std::int64_t seed) noexcept
{
    random.setSeed (seed);
    flutter.reseed ((std::uint64_t) seed * 2u + 1u);
    wow.reseed ((std::uint64_t) seed * 2u + 2u);
    flutter.buildTable (WaveTableLfo::Table::random);
    wow.buildTable (WaveTableLfo::Table::random);
}

void EchoEffect::setTiming (float rateValue, bool syncOn) noexcept
{
    const float v = std::isnan (rateValue) ? 0.0f : rateValue;
    noteIndex = std::clamp ((int) (std::clamp (v, 0.0f, 1.0f) * 20.0f), 0, numNoteLengths - 1);
    rate = v > 0.0f ? v : minRateValue;
    sync = syncOn;

    if (sync)
        delaySeconds = (float) (60.0 / tempo * noteLengths[(size_t) noteIndex]);
    else
        delaySeconds = freeDelaySeconds (v);
}

void EchoEffect::setTempo (double beatsPerMinute) noexcept
{
    tempo = std::isfinite (beatsPerMinute) ? std::clamp (beatsPerMinute, minTempoBpm, maxTempoBpm)
                                           : fallbackTempoBpm;
    if (! (rate > 0.0f))
        rate = minRateValue;

    updateDelaySeconds();
}

void EchoEffect::updateDelaySeconds() noexcept
{
    if (sync)
        delaySeconds = (float) (60.0 / tempo * noteLengths[(size_t) noteIndex]);
    else
        delaySeconds = freeDelaySeconds (rate);
}

void EchoEffect::processSample (float& left, float& right) noexcept
{
    if (++writeIndex >= ringSamples)
        writeIndex = 0;
    const int i = writeIndex;

    const float g = feedback.getNextValue();
    float stored[2] = { g * feedbackLeft + left, g * feedbackRight + right };

    const float w = gate.getNextValue();
    stored[0] *= w;
    stored[1] *= w;

    smoothedWow = wowB * wow.nextRandomUnipolar() + wowA * smoothedWow;

    for (float& s : stored)
    {
        const double r = std::min (random.nextFloat(), 0.9999999f);
        const double bent = (r - 0.5) * ditherLevel + (1.0 - smoothedWow) * (double) s;
        s = (float) (referenceMaths ? std::erf (bent) : FastMaths::erf (bent));
    }

    stored[0] = storeHighPass.processSample (stored[0], 0);
    stored[1] = storeHighPass.processSample (stored[1], 1);
    ring[0][i] = storeLowPass.processSample (stored[0] * inputGain, 0);
    ring[1][i] = storeLowPass.processSample (stored[1] * inputGain, 1);

    // Kept within the memory whatever the tempo did: a delay beyond the memory wraps, one below
    // a sample would read ahead of what was written.
    const double target = std::clamp ((double) (float) (((double) flutter.nextRandomBipolar() + delaySeconds) * sampleRate),
                                      minDelaySamples, maxDelaySeconds * sampleRate);
    if (firstSample)
    {
        smoothedDelay = target;
        firstSample = false;
    }
    else
    {
        smoothedDelay = delayB * target + delayA * smoothedDelay;
    }

    double position = (double) i - smoothedDelay;
    position -= std::floor (position / ringSamples) * ringSamples;
    if (! (position >= 0.0 && position < (double) ringSamples))
        position = 0.0;
    readPosition = position;

    const int k = (int) position;
    const int k1 = k + 1 >= ringSamples ? 0 : k + 1;
    const float f = (float) (position - k);

    const float outL = ring[0][k] + (ring[0][k1] - ring[0][k]) * f;
    const float outR = ring[1][k] + (ring[1][k1] - ring[1][k]) * f;

    feedbackLeft = feedbackLowPass.processSample (outL, 0);
    feedbackRight = feedbackLowPass.processSample (outR, 1);

    left = outL;
    right = outR;
}
