/*
 * Sets up the drive's filters and gain smoother and maps the normalised controls onto them; reset
 * restarts only the filters, leaving the drive smoother as it is.
 */
#include "engine/DriveEffect.h"

namespace
{
constexpr double rampSeconds = 0.01;
constexpr float constructionDrive = 10.0f;  // a gain of 36 until the processor pushes "Drive Amount"
} // namespace

DriveEffect::DriveEffect()
{
    highPass.type = SmoothedSvf::highPass;
    highPass.setCutoff (highPassHz);

    lowPass.type = SmoothedSvf::lowPass;
    lowPass.setCutoff (5000.0f);
    setTone (0.5f);

    drive.setTargetValue (constructionDrive);

    highPass.reset();
    lowPass.reset();
}

void DriveEffect::prepare (double sampleRate)
{
    highPass.prepare (sampleRate);
    lowPass.prepare (sampleRate);
    highPass.reset();
    lowPass.reset();

    drive.reset (sampleRate, rampSeconds);
}

void DriveEffect::reset()
{
    highPass.reset();
    lowPass.reset();
}

void DriveEffect::setAmount (float amount) noexcept
{
    // NaN keeps the previous target.
    if (std::isnan (amount))
        return;

    drive.setTargetValue (amount * amount);
}

void DriveEffect::setTone (float tone) noexcept
{
    // Interpolates between the limits' logarithms, so 0.5 lands on their geometric mean, about
    // 1581 Hz, rather than on 2750 Hz.
    lowPass.setCutoff (std::exp (tone * (std::log (maxToneHz) - std::log (minToneHz)) + std::log (minToneHz)));
}
