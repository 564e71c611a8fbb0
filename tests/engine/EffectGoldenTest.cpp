// Short renders of each module, taken once from the code as it sounds today, so a change that
// alters the sound (a refactor of a filter, a reordered step) is caught. A deliberate change of
// sound re-renders these values.
#include "engine/BbdChorus.h"
#include "engine/DriveEffect.h"
#include "engine/EchoEffect.h"
#include "engine/PhaserEffect.h"
#include "tests/engine/EffectTestSignals.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace
{
constexpr double rate = 48000.0;
// An absolute limit, about 100 dB below full scale: enough for rounding differences, too tight for
// an audible change.
constexpr float tolerance = 1.0e-5f;

struct Golden
{
    // Sample position in the render, which must lie below 4096 because it indexes the buffers
    // directly.
    int index;
    float left;
    float right;
};

ParameterSmoother restingAt (float value)
{
    ParameterSmoother s;
    s.reset (rate, 0.01);
    s.setCurrentAndTargetValue (value);
    return s;
}

// 4096 samples of fixed noise through the frame at mix 0.7, in blocks of 512.
template <typename Module>
void expectGolden (Module& module, const std::vector<Golden>& golden)
{
    // Left and right take turns drawing from one generator. Seed, amplitude and drawing order are
    // all part of the recorded values, so filling one channel before the other would break every
    // row.
    effecttest::Noise noise (4242);
    std::vector<float> left (4096), right (4096);
    for (size_t i = 0; i < left.size(); ++i)
    {
        left[i] = noise.next (0.9f);
        right[i] = noise.next (0.9f);
    }

    // Both smoothers rest, so no fade is baked into the values. At mix 0.7 a linear module gives
    // 0.7 wet and 0.3 dry, a centreFull one 1.0 wet and 0.54 dry.
    auto mix = restingAt (0.7f);
    auto enable = restingAt (1.0f);
    for (int offset = 0; offset < 4096; offset += 512)
        module.process (left.data() + offset, right.data() + offset, 512, mix, enable);

    for (const auto& g : golden)
    {
        EXPECT_NEAR (left[(size_t) g.index], g.left, tolerance) << g.index;
        EXPECT_NEAR (right[(size_t) g.index], g.right, tolerance) << g.index;
    }
}
} // namespace

TEST (EffectGolden, Drive)
{
    // The amount and tone are set after prepare, and the recorded values belong to that order.
    DriveEffect drive;
    drive.prepare (rate);
    drive.setAmount (0.8f);
    drive.setTone (0.6f);
    expectGolden (drive, {
        { 0, 0.210892856f, -0.251943648f },
        { 1, -0.0649263933f, 0.0883165896f },
        { 7, 0.0727402419f, 0.0959077477f },
        { 63, 0.459930003f, 0.0479246303f },
        { 255, 0.00325008854f, -0.0385890603f },
        { 1000, 0.0392071903f, 0.119826853f },
        { 2047, 0.107087553f, -0.152058005f },
        { 3000, -0.00041779317f, -0.29290095f },
        { 4095, 0.110318363f, 0.204773843f },
    });
}

TEST (EffectGolden, Phaser)
{
    PhaserEffect phaser;
    phaser.prepare (rate);
    phaser.setRate (2.0f);
    phaser.setFeedback (0.85f);
    expectGolden (phaser, {
        { 0, 0.369427949f, -0.443296939f },
        { 1, -0.143950015f, 0.186076984f },
        { 7, -0.316665113f, 0.772519767f },
        { 63, 0.533248007f, -0.0862478316f },
        { 255, -0.234540418f, 0.581758559f },
        { 1000, -0.326750129f, -0.775361061f },
        { 2047, -0.0658026263f, 0.736340046f },
        { 3000, 0.604804873f, -0.306888431f },
        { 4095, 0.210113257f, 1.32146132f },
    });
}

TEST (EffectGolden, Echo)
{
    auto echo = std::make_unique<EchoEffect>();
    // Fixes the dither, without which the render would differ from run to run.
    echo->reseed (11);
    echo->setEnabled (true);
    // At 48 kHz 20 ms is about 960 samples, so the last three rows lie well past the first echo.
    echo->setTiming (0.98f, false);  // about 20 ms, so the echoes and their feedback show
    echo->setFeedback (0.8f);
    echo->prepare (rate);
    // The first row is the dry path alone: the noise starts at 0.684118, and times the dry gain of
    // 0.54 that is 0.369424, because no echo has arrived yet.
    expectGolden (*echo, {
        { 0, 0.369423509f, -0.443291605f },
        { 1, -0.14383173f, 0.185934886f },
        { 7, 0.0666047484f, 0.185352623f },
        { 63, 0.355043977f, -0.0317724682f },
        { 255, -0.049585443f, 0.456409782f },
        { 1000, -0.352383167f, 0.158763617f },
        { 2047, -0.0439197868f, -0.52046895f },
        { 3000, -0.105679415f, -0.477461994f },
        { 4095, 0.342561871f, 0.341529191f },
    });
}

// The chorus is called sample by sample without the frame, so there is neither mix nor enable
// here. The sequence of setup calls, ending in reset, belongs to the recorded render.
TEST (EffectGolden, Chorus)
{
    BbdChorus chorus;
    chorus.setMode (BbdChorus::chorusI);
    chorus.setModel (false);
    chorus.setRate (0.5f);
    chorus.prepare (rate, 512);
    chorus.applyInstrumentSetup();
    chorus.reset();

    // The zeros up to sample 63 show that processSample returns no dry signal, as the input is
    // already 0.684 at sample 0 and nothing has come through the delay. The rows must be in rising
    // order, since the loop waits for one at a time.
    const std::vector<Golden> golden {
        { 0, 0.0f, 0.0f },
        { 1, 0.0f, 0.0f },
        { 7, 0.0f, 0.0f },
        { 63, 0.0f, 0.0f },
        { 255, 0.121786751f, 0.000373381539f },
        { 1000, 0.0462265648f, 0.0608487017f },
        { 2047, -0.176910564f, 0.0595711656f },
        { 3000, -0.0918821022f, -0.116651118f },
        { 4095, -0.228622273f, 0.0414996259f },
    };

    effecttest::Noise noise (4242);
    size_t next = 0;
    for (int n = 0; n < 4096 && next < golden.size(); ++n)
    {
        // One draw feeds both channels, so any difference between left and right is made by the
        // chorus.
        const float x = noise.next (0.9f);
        const float left = chorus.processSample (0, x);
        const float right = chorus.processSample (1, x);
        if (n == golden[next].index)
        {
            EXPECT_NEAR (left, golden[next].left, tolerance) << n;
            EXPECT_NEAR (right, golden[next].right, tolerance) << n;
            ++next;
        }
    }
    // Fails if a row was never reached, for instance one out of order, which would otherwise go
    // unchecked.
    EXPECT_EQ (next, golden.size());
}
