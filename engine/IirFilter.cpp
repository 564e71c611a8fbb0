/*
 * Runs one first- or second-order filter over several channels that share coefficients but keep
 * their own pair of states. Setters store a parameter and raise a flag, and the next processed
 * sample that finds it raised recomputes the coefficients once, however many setters ran before.
 * Coefficients can also be handed in ready-made, which lowers the flag. prepare has to come first,
 * since processSample returns 0 until it has run.
 */
#include "engine/IirFilter.h"

#include <algorithm>
#include <cmath>

namespace
{
constexpr double pi = 3.14159265358979323846;
}

void IirFilter::prepare (double newSampleRate, int newChannels)
{
    // A zero, negative or non-finite rate leaves the previous one in force, so the divisions by
    // sampleRate in design stay defined.
    if (newSampleRate > 0.0 && std::isfinite (newSampleRate))
        sampleRate = newSampleRate;
    channels = newChannels > 0 ? newChannels : 1;
    states.assign ((size_t) (channels * maxOrder), 0.0f);

    // Running design here would overwrite coefficients handed in through setCoefficients.
    if (! useGivenCoefficients)
        design();
    needsDesign = false;
    prepared = true;
}

void IirFilter::setType (int newType) noexcept
{
    // design picks its branch by comparing type numbers, so the order of the enum matters as well
    // as its range.
    type = std::clamp (newType, (int) lowPass1, (int) highShelfUnitPass);
    needsDesign = true;
}

void IirFilter::setFrequency (float hz) noexcept
{
    frequency = hz;
    needsDesign = true;
}

void IirFilter::setQ (float newQ) noexcept
{
    q = newQ;
    needsDesign = true;
}

void IirFilter::setGain (float linearGain) noexcept
{
    gain = linearGain;
    needsDesign = true;
}

void IirFilter::setCoefficients (const float* bIn, const float* aIn, int newOrder) noexcept
{
    newOrder = std::clamp (newOrder, 1, maxOrder);
    const float a0 = aIn[0] != 0.0f ? aIn[0] : 1.0f;

    order = newOrder;
    // Entries above the order become 0, and the inputs are read only up to it, so a first-order
    // caller passes two values in each array.
    for (int i = 0; i <= maxOrder; ++i)
        b[i] = i <= order ? bIn[i] / a0 : 0.0f;
    for (int i = 1; i <= maxOrder; ++i)
        a[i - 1] = i <= order ? aIn[i] / a0 : 0.0f;

    useGivenCoefficients = true;
    needsDesign = false;
}

void IirFilter::design() noexcept
{
    useGivenCoefficients = false;

    // Designs stay below the Nyquist frequency, where the tangent would blow up (low host rates
    // can ask for cutoffs above it).
    const double nyquistGuard = std::max (0.49 * sampleRate, 2.0);
    // A NaN would come out of the clamps below unchanged and spread into the coefficients.
    const double f = std::isfinite (frequency) ? (double) frequency : 1000.0;
    const double w = 2.0 * pi * std::clamp (f, 2.0, nyquistGuard) / sampleRate;
    // K is the prewarped cutoff of the bilinear forms: at a quarter of the sample rate it is tan
    // (pi / 4) = 1. The plain angle w serves only the peak and shelf forms.
    const double K = std::tan (pi * std::clamp (f, 0.0, nyquistGuard) / sampleRate);
    // The comparison is false for a NaN as well, so Q stays positive and can be divided by.
    const double Q = q > 1.0e-6f ? (double) q : 1.0e-6;

    double nb[3] = { 1, 0, 0 }, na[3] = { 1, 0, 0 };

    if (type <= allPass1)
    {
        order = 1;
        // With K = 1 the low-pass has b = 1, 1 and a = 2, 0, which normalises to half the current
        // input plus half the previous one.
        switch (type)
        {
            case lowPass1:  nb[0] = K; nb[1] = K; break;
            case highPass1: nb[0] = 1; nb[1] = -1; break;
            default:        nb[0] = K - 1; nb[1] = K + 1; break;
        }
        na[0] = K + 1;
        na[1] = K - 1;
    }
    else if (type <= notch2)
    {
        order = 2;
        const double K2 = K * K;
        na[0] = K2 + K / Q + 1;
        na[1] = 2 * (K2 - 1);
        na[2] = K2 - K / Q + 1;
        switch (type)
        {
            case lowPass2:  nb[0] = K2; nb[1] = 2 * K2; nb[2] = K2; break;
            case bandPass2: nb[0] = K / Q; nb[1] = 0; nb[2] = -K / Q; break;
            case highPass2: nb[0] = 1; nb[1] = -2; nb[2] = 1; break;
            // The numerator is the denominator reversed, which holds the magnitude at 1 and shifts
            // only the phase.
            case allPass2:  nb[0] = na[2]; nb[1] = na[1]; nb[2] = na[0]; break;
            default:        nb[0] = K2 + 1; nb[1] = 2 * (K2 - 1); nb[2] = K2 + 1; break;
        }
    }
    else
    {
        order = 2;
        // A is the square root of the linear gain because the peak and shelves apply it twice: a
        // gain of 4 gives A = 2 and a boost of 2 * 2 = 4. Negative gains count as 0.
        const double A = std::sqrt (std::max (0.0, (double) gain));
        const double c = std::cos (w), s = std::sin (w);
        const double beta = std::sqrt (A) * s / Q;

        if (type == peak)
        {
            const double alpha = s / (2.0 * Q);
            const double Ad = A > 1.0e-9 ? A : 1.0e-9;
            nb[0] = 1 + alpha * Ad; nb[1] = -2 * c; nb[2] = 1 - alpha * Ad;
            na[0] = 1 + alpha / Ad; na[1] = -2 * c; na[2] = 1 - alpha / Ad;
        }
        else if (type == lowShelf)
        {
            nb[0] = A * ((A + 1) - (A - 1) * c + beta);
            nb[1] = 2 * A * ((A - 1) - (A + 1) * c);
            nb[2] = A * ((A + 1) - (A - 1) * c - beta);
            na[0] = (A + 1) + (A - 1) * c + beta;
            na[1] = -2 * ((A - 1) + (A + 1) * c);
            na[2] = (A + 1) + (A - 1) * c - beta;
        }
        else
        {
            nb[0] = A * ((A + 1) + (A - 1) * c + beta);
            nb[1] = -2 * A * ((A - 1) + (A + 1) * c);
            nb[2] = A * ((A + 1) + (A - 1) * c - beta);
            na[0] = (A + 1) - (A - 1) * c + beta;
            na[1] = 2 * ((A - 1) - (A + 1) * c);
            na[2] = (A + 1) - (A - 1) * c - beta;

            // Dividing by A centres the shelf on unity: for a gain of 4 the highs reach 2 and the
            // lows 0.5, instead of 4 and 1.
            if (type == highShelfUnitPass && A > 1.0e-9)
                for (double& v : nb)
                    v /= A;
        }
    }

    const double a0 = na[0] != 0.0 ? na[0] : 1.0;
    for (int i = 0; i <= maxOrder; ++i)
        b[i] = i <= order ? (float) (nb[i] / a0) : 0.0f;
    for (int i = 1; i <= maxOrder; ++i)
        a[i - 1] = i <= order ? (float) (na[i] / a0) : 0.0f;
}

float IirFilter::processSample (int channel, float x) noexcept
{
    // The unsigned cast turns a negative channel into a huge number, so one comparison rejects
    // both ends.
    if (! prepared || (unsigned) channel >= (unsigned) channels)
        return 0.0f;

    if (needsDesign)
    {
        design();
        needsDesign = false;
    }

    float* s = states.data() + channel * maxOrder;
    const float y = b[0] * x + s[0];

    if (order == 1)
    {
        s[0] = b[1] * x - a[0] * y;
    }
    else
    {
        // s[0] takes the old s[1], so it has to be updated before s[1] is overwritten.
        s[0] = b[1] * x - a[0] * y + s[1];
        s[1] = b[2] * x - a[1] * y;
    }

    return y;
}

void IirFilter::reset (float value) noexcept
{
    // The value goes into the states themselves, so the next output is b[0] * x + value.
    // Coefficients are left alone.
    std::fill (states.begin(), states.end(), value);
}
