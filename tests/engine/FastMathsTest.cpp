// The chorus and the effects bend their signal with polynomial and rational forms instead of the
// maths library's calls. These checks hold each form to its stated bound over its whole range,
// and hold long renders of every module that uses one to within -100 dB of the same render
// through the library's forms.
#include "engine/BbdChorus.h"
#include "engine/DriveEffect.h"
#include "engine/EchoEffect.h"
#include "engine/FastMaths.h"
#include "engine/PhaserEffect.h"
#include "tests/engine/EffectTestSignals.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace
{
constexpr double rate = 48000.0;

struct FormCase
{
    std::string name;
    std::function<double (double)> fast;
    std::function<double (double)> library;
    double from, to;      // the range swept
    double bound;         // the form's own bound plus half a float step of the result
};

std::vector<FormCase> formCases()
{
    const double halfFloatStep = 0.5 * std::ldexp (1.0, -23);  // near 1, the results' largest size
    return {
        { "atan", [] (double x) { return (double) FastMaths::atan ((float) x); },
          [] (double x) { return std::atan ((double) (float) x); }, -200.0, 200.0, 2.1e-8 + halfFloatStep },
        { "erf near zero", [] (double x) { return FastMaths::erfNearZero (x); },
          [] (double x) { return std::erf (x); }, -1.25, 1.25, 1.3e-9 },
        { "erf", [] (double x) { return FastMaths::erf (x); },
          [] (double x) { return std::erf (x); }, -8.0, 8.0, 1.3e-9 },
        { "tanh", [] (double x) { return (double) FastMaths::tanh ((float) x); },
          [] (double x) { return std::tanh ((double) (float) x); }, -20.0, 20.0, 1.0e-9 + halfFloatStep },
    };
}

// A long test signal: fixed noise whose level swells slowly from a whisper (0.01) to far into
// every saturator (4), with a low sine beneath it, in both channels.
struct Stereo
{
    std::vector<float> left, right;
};

Stereo testSignal (double seconds)
{
    const auto n = (size_t) (seconds * rate);
    effecttest::Noise noise (777);
    Stereo s { std::vector<float> (n), std::vector<float> (n) };

    for (size_t i = 0; i < n; ++i)
    {
        const double t = (double) i / rate;
        const double level = 0.01 * std::pow (400.0, 0.5 - 0.5 * std::cos (2.0 * effecttest::pi * t / 4.0));
        const double low = std::sin (2.0 * effecttest::pi * 110.0 * t);
        s.left[i] = (float) (level * (0.7 * noise.next() + 0.3 * low));
        s.right[i] = (float) (level * (0.7 * noise.next() - 0.3 * low));
    }

    return s;
}

// How far the render through the fast forms lies from the render through the library's, in dB
// of the difference's RMS below the reference's RMS (both channels together).
double differenceDb (const Stereo& fast, const Stereo& reference)
{
    double difference = 0.0, energy = 0.0;

    for (size_t i = 0; i < fast.left.size(); ++i)
    {
        const double dl = (double) fast.left[i] - reference.left[i];
        const double dr = (double) fast.right[i] - reference.right[i];
        difference += dl * dl + dr * dr;
        energy += (double) reference.left[i] * reference.left[i] + (double) reference.right[i] * reference.right[i];
    }

    if (difference == 0.0)
        return -400.0;

    return 10.0 * std::log10 (difference / energy);
}

struct Scene
{
    std::string name;
    // Renders the signal through a fresh module, with the library's forms or the fast ones.
    std::function<Stereo (const Stereo&, bool reference)> render;
};

template <typename Module>
Stereo renderEffect (Module& module, const Stereo& input)
{
    Stereo out = input;
    for (size_t i = 0; i < out.left.size(); ++i)
        module.processSample (out.left[i], out.right[i]);
    return out;
}

Scene chorusScene (int mode, bool secondModel, float rateValue)
{
    return { "chorus mode " + std::to_string (mode) + (secondModel ? " model II" : " model I"),
             [=] (const Stereo& input, bool reference) {
                 auto chorus = std::make_unique<BbdChorus>();
                 chorus->setMode (mode);
                 chorus->setModel (secondModel);
                 chorus->setRate (rateValue);
                 chorus->prepare (rate, 512);
                 chorus->applyInstrumentSetup();
                 chorus->reset();
                 chorus->setReferenceMaths (reference);

                 Stereo out = input;
                 for (size_t i = 0; i < out.left.size(); ++i)
                 {
                     out.left[i] = chorus->processSample (0, input.left[i]);
                     out.right[i] = chorus->processSample (1, input.right[i]);
                 }
                 return out;
             } };
}

// A fresh effect, prepared, then set up, rendering the signal through either form.
template <typename Module>
Scene effectScene (std::string name, std::function<void (Module&)> setUp)
{
    return { std::move (name), [=] (const Stereo& input, bool reference) {
                 auto module = std::make_unique<Module>();
                 module->prepare (rate);
                 setUp (*module);
                 module->referenceMaths = reference;
                 return renderEffect (*module, input);
             } };
}

Scene driveScene (float amount, float tone)
{
    return effectScene<DriveEffect> ("drive " + std::to_string (amount), [=] (DriveEffect& drive) {
        drive.setAmount (amount);
        drive.setTone (tone);
    });
}

Scene phaserScene (float feedback, float hertz)
{
    return effectScene<PhaserEffect> ("phaser feedback " + std::to_string (feedback), [=] (PhaserEffect& phaser) {
        phaser.setRate (hertz);
        phaser.setFeedback (feedback);
    });
}

Scene echoScene (float feedback, float timing)
{
    return effectScene<EchoEffect> ("echo feedback " + std::to_string (feedback), [=] (EchoEffect& echo) {
        echo.reseed (5);
        echo.setEnabled (true);
        echo.setTiming (timing, false);
        echo.setFeedback (feedback);
    });
}
} // namespace

TEST (FastMaths, EachFormStaysWithinItsBoundOfTheLibraryOverItsRange)
{
    constexpr int points = 400001;

    for (const auto& form : formCases())
    {
        double worst = 0.0, worstAt = 0.0;

        for (int k = 0; k < points; ++k)
        {
            const double x = form.from + (form.to - form.from) * k / (points - 1);
            const double error = std::abs (form.fast (x) - form.library (x));
            if (error > worst)
            {
                worst = error;
                worstAt = x;
            }
        }

        EXPECT_LE (worst, form.bound) << form.name << " at " << worstAt;

        // The points where a form changes branch or a saturator leaves its polynomial, and the
        // far ends of the line.
        for (double x : { 0.0, 1.0, 1.0000001, 0.9999999, 1.25, 1.2500001, 9.0, 9.000001, 1.0e6, 3.0e38 })
        {
            for (double signedX : { x, -x })
            {
                if (std::abs (signedX) > std::max (std::abs (form.from), std::abs (form.to)) && form.name == "erf near zero")
                    continue;

                EXPECT_LE (std::abs (form.fast (signedX) - form.library (signedX)), form.bound) << form.name << " at " << signedX;
                // Odd symmetry holds exactly, as the library's does.
                EXPECT_EQ (form.fast (-signedX), -form.fast (signedX)) << form.name << " at " << signedX;
            }
        }
    }
}

TEST (FastMaths, ZeroSignsInfinitiesAndNansPassAsTheLibrarysDo)
{
    const float inf = std::numeric_limits<float>::infinity();
    const float nan = std::numeric_limits<float>::quiet_NaN();

    EXPECT_TRUE (std::signbit (FastMaths::atan (-0.0f)));
    EXPECT_TRUE (std::signbit (FastMaths::tanh (-0.0f)));
    EXPECT_TRUE (std::signbit (FastMaths::erf (-0.0)));
    EXPECT_FLOAT_EQ (FastMaths::atan (inf), std::atan (inf));
    EXPECT_FLOAT_EQ (FastMaths::atan (-inf), std::atan (-inf));
    EXPECT_EQ (FastMaths::tanh (inf), 1.0f);
    EXPECT_EQ (FastMaths::tanh (-inf), -1.0f);
    EXPECT_EQ (FastMaths::erf ((double) inf), 1.0);
    EXPECT_EQ (FastMaths::erf ((double) -inf), -1.0);
    EXPECT_TRUE (std::isnan (FastMaths::atan (nan)));
    EXPECT_TRUE (std::isnan (FastMaths::tanh (nan)));
    EXPECT_TRUE (std::isnan (FastMaths::erf ((double) nan)));
    EXPECT_TRUE (std::isnan (FastMaths::erfNearZero ((double) nan)));
}

TEST (FastMaths, LongRendersOfTheChorusAndEveryEffectStayWithin100DbOfTheLibraryForms)
{
    const auto input = testSignal (12.0);

    const std::vector<Scene> scenes {
        chorusScene (BbdChorus::chorusI, false, 0.5f),
        chorusScene (BbdChorus::chorusII, true, 0.5f),
        chorusScene (BbdChorus::chorusBoth, true, 1.0f),
        driveScene (1.0f, 0.6f),
        driveScene (0.3f, 0.0f),
        phaserScene (1.0f, 0.3f),   // +0.99: the feedback's tanh at its busiest
        phaserScene (0.0f, 3.0f),   // -0.99
        phaserScene (0.85f, 2.0f),
        echoScene (0.8f, 0.98f),    // short echoes, loop gain 0.74
        echoScene (0.93f, 0.9f),    // loop gain 1: the saturator holds the repeats up
        echoScene (1.0f, 0.95f),    // loop gain 1.15, the most the knob gives
    };

    for (const auto& scene : scenes)
    {
        const auto fast = scene.render (input, false);
        const auto reference = scene.render (input, true);

        EXPECT_GT (effecttest::rms (reference.left), 1.0e-3) << scene.name << ": the scene renders sound";
        EXPECT_LE (differenceDb (fast, reference), -100.0) << scene.name;
    }
}
