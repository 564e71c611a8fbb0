#include "processor/VelkProcessor.h"

#include "tests/support/AllocationCounter.h"
#include "tests/support/TemporaryDataRoot.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <limits>
#include <memory>
#include <string>
#include <vector>

// The chorus and the four effect modules as the processor plays them, judged from the outside:
// what reaches the output through processBlock with a note played over MIDI.
//
// Most cases run two processors side by side, set up alike and fed the same MIDI: the voice is
// the engine's noise generator alone (its sequence is fixed, unlike the oscillators' staggered
// start phases), and the background hiss, the chorus noise and the echo's dither are fixed or
// off, so both produce the same samples until a parameter sets them apart. One of them keeps
// every effect off and shows the dry road.
namespace
{
constexpr int block = 512;

struct Layout
{
    double rate;
    int channels;
};

const Layout layouts[] = { { 44100.0, 2 }, { 48000.0, 2 }, { 44100.0, 1 }, { 48000.0, 1 } };

std::string describe (const Layout& l)
{
    return std::to_string ((int) l.rate) + " Hz, " + (l.channels == 1 ? "mono" : "stereo");
}

void set (VelkProcessor& p, int index, float normalised)
{
    p.parameter (index)->setValueNotifyingHost (normalised);
}

struct FakePlayHead final : juce::AudioPlayHead
{
    juce::Optional<PositionInfo> position;
    juce::Optional<PositionInfo> getPosition() const override { return position; }

    void reportTempo (juce::Optional<double> bpm)
    {
        PositionInfo info;
        info.setIsPlaying (true);
        info.setPpqPosition (0.0);
        if (bpm.hasValue())
            info.setBpm (*bpm);
        position = info;
    }
};

// One prepared processor with a reproducible voice.
struct Rig
{
    std::unique_ptr<VelkProcessor> owned = std::make_unique<VelkProcessor>();
    VelkProcessor& p = *owned;
    Layout layout;

    explicit Rig (Layout l, int maximumBlock = block) : layout (l)
    {
        if (l.channels == 1)
        {
            juce::AudioProcessor::BusesLayout mono;
            mono.outputBuses.add (juce::AudioChannelSet::mono());
            EXPECT_TRUE (p.setBusesLayout (mono));
        }

        p.backgroundNoise = 0;
        p.softClip = false;
        set (p, velk::param::ChorusNoise, 0.0f);
        set (p, velk::param::DcoSaw, 0.0f);
        set (p, velk::param::DcoPulse, 0.0f);
        set (p, velk::param::DcoSuboscillator, 0.0f);
        set (p, velk::param::DcoNoise, 1.0f);
        set (p, velk::param::VcfFrequency, 1.0f);
        set (p, velk::param::VcfResonance, 0.0f);

        p.prepareToPlay (l.rate, maximumBlock);
        p.echo.reseed (12345);
    }

    // Renders one block of `samples` samples; the events go in at sample 0.
    juce::AudioBuffer<float> render (std::vector<juce::MidiMessage> events = {}, int samples = block)
    {
        juce::AudioBuffer<float> buffer (layout.channels, samples);
        juce::MidiBuffer midi;
        for (const auto& e : events)
            midi.addEvent (e, 0);
        p.processBlock (buffer, midi);
        return buffer;
    }

    void noteOn (int note = 57) { render ({ juce::MidiMessage::noteOn (1, note, (juce::uint8) 100) }); }
};

// First sample (from `from` on) where the two differ, or -1. Compared as values, so +0 == -0.
int firstDifference (const juce::AudioBuffer<float>& a, const juce::AudioBuffer<float>& b, int from = 0)
{
    for (int i = from; i < a.getNumSamples(); ++i)
        for (int c = 0; c < a.getNumChannels(); ++c)
            if (! (a.getSample (c, i) == b.getSample (c, i)))
                return i;
    return -1;
}

// Last sample where the two differ, or -1.
int lastDifference (const juce::AudioBuffer<float>& a, const juce::AudioBuffer<float>& b)
{
    for (int i = a.getNumSamples() - 1; i >= 0; --i)
        for (int c = 0; c < a.getNumChannels(); ++c)
            if (! (a.getSample (c, i) == b.getSample (c, i)))
                return i;
    return -1;
}

double rms (const juce::AudioBuffer<float>& x, int from = 0, int to = -1)
{
    to = to < 0 ? x.getNumSamples() : to;
    double sum = 0.0;
    for (int c = 0; c < x.getNumChannels(); ++c)
        for (int i = from; i < to; ++i)
            sum += (double) x.getSample (c, i) * x.getSample (c, i);
    return std::sqrt (sum / std::max (1, (to - from) * x.getNumChannels()));
}

double rmsOfDifference (const juce::AudioBuffer<float>& a, const juce::AudioBuffer<float>& b, int from = 0, int to = -1)
{
    juce::AudioBuffer<float> d (a);
    for (int c = 0; c < d.getNumChannels(); ++c)
        d.addFrom (c, 0, b, c, 0, d.getNumSamples(), -1.0f);
    return rms (d, from, to);
}

bool allFinite (const juce::AudioBuffer<float>& x, float& peak)
{
    for (int c = 0; c < x.getNumChannels(); ++c)
        for (int i = 0; i < x.getNumSamples(); ++i)
        {
            const float v = x.getSample (c, i);
            if (! std::isfinite (v))
                return false;
            peak = std::max (peak, std::abs (v));
        }
    return true;
}

// Holds a note in every rig until all play the same samples on channel 0 for a few blocks in a
// row. The oscillators' staggered start phases leave a tiny offset in each voice even with
// every waveform off, which the engine's high-pass takes out within some blocks. False if they
// never meet.
bool startTogether (const std::vector<Rig*>& rigs)
{
    for (auto* rig : rigs)
        rig->noteOn();

    int alike = 0;
    for (int b = 0; b < 64 && alike < 4; ++b)
    {
        std::vector<juce::AudioBuffer<float>> blocks;
        for (auto* rig : rigs)
            blocks.push_back (rig->render());
        bool same = true;
        for (const auto& other : blocks)
            for (int i = 0; i < block; ++i)
                same = same && other.getSample (0, i) == blocks.front().getSample (0, i);
        alike = same ? alike + 1 : 0;
    }
    return alike >= 4;
}

struct Setting
{
    int index;
    float value;
};

struct EffectCase
{
    const char* name;
    int enable;
    std::vector<Setting> settings;
};

// Settings that make each effect plainly audible.
const std::vector<EffectCase>& effectCases()
{
    using namespace velk::param;
    static const std::vector<EffectCase> cases {
        { "echo",   EchoEnable,   { { EchoMix, 0.8f }, { EchoFeedback, 0.7f }, { EchoSync, 0.0f }, { EchoRate, 0.98f } } },
        { "drive",  DriveEnable,  { { DriveMix, 1.0f }, { DriveAmount, 1.0f }, { DriveTone, 0.2f } } },
        { "phaser", PhaserEnable, { { PhaserMix, 0.5f }, { PhaserFeedback, 0.95f }, { PhaserRate, 0.6f } } },
        { "spring", SpringEnable, { { SpringMix, 1.0f }, { SpringTone, 0.2f } } },
    };
    return cases;
}

void applyAllEffectSettings (VelkProcessor& p)
{
    for (const auto& e : effectCases())
        for (const auto& s : e.settings)
            set (p, s.index, s.value);
}

int rampSteps (double rate) { return (int) std::floor (rate * 0.01); }
} // namespace

class EffectChain : public ::testing::Test
{
protected:
    velk::test::TemporaryDataRoot root; // before any processor: no test touches a user's files
};

//==============================================================================================
// Each effect, switched on through its enable parameter, changes the output, fading in from
// the dry signal; once switched off and its ramp has run out, the output is the dry road again,
// sample for sample, although its other parameters are set far from their defaults.
TEST_F (EffectChain, EachEffectIsHeardWhenOnAndLeavesTheDryRoadExactlyWhenOff)
{
    for (const auto& layout : layouts)
    {
        SCOPED_TRACE (describe (layout));
        Rig dry (layout), chain (layout);
        applyAllEffectSettings (chain.p);
        ASSERT_TRUE (startTogether ({ &dry, &chain }))
            << "two processors set up alike must play alike, or nothing below can be judged";

        for (const auto& effect : effectCases())
        {
            SCOPED_TRACE (effect.name);

            set (chain.p, effect.enable, 1.0f);
            const auto dryOn = dry.render(), wetOn = chain.render();
            const double fadeStart = rmsOfDifference (dryOn, wetOn, 0, 16);
            const double fadeEnd = rmsOfDifference (dryOn, wetOn, block - 32, block);
            EXPECT_LT (fadeStart, 0.2 * fadeEnd + 1.0e-9) << "switching on fades in instead of jumping";

            double difference = 0.0, level = 0.0;
            for (int b = 0; b < 8; ++b)
            {
                const auto d = dry.render(), w = chain.render();
                difference += rmsOfDifference (d, w);
                level += rms (d);
            }
            EXPECT_GT (difference, 0.1 * level) << "an effect that is on is heard";

            set (chain.p, effect.enable, 0.0f);
            const auto dryOff = dry.render(), wetOff = chain.render();
            // The fade takes the parameters' 10 ms (441 steps at 44.1 kHz, 480 at 48 kHz); from
            // its last step on, the block is finished dry.
            EXPECT_EQ (lastDifference (dryOff, wetOff), rampSteps (layout.rate) - 2);
            for (int b = 0; b < 3; ++b)
                EXPECT_EQ (firstDifference (dry.render(), chain.render()), -1) << "off and resting is the dry road";
        }
    }
}

//==============================================================================================
// A switch is off below 0.5 and on from there, whatever value a host or a learned controller
// leaves in it (50/127 gives 0.39): each effect at 0.39 is the dry road, at 0.61 exactly the
// effect switched fully on, in the block that sets it and in every block after.
TEST_F (EffectChain, AnEnableBetweenOffAndOnActsAsItsReading)
{
    const Layout layout { 44100.0, 2 };
    Rig dry (layout), low (layout), high (layout), full (layout);
    for (auto* rig : { &low, &high, &full })
        applyAllEffectSettings (rig->p);
    ASSERT_TRUE (startTogether ({ &dry, &low, &high, &full }));

    for (const auto& effect : effectCases())
    {
        SCOPED_TRACE (effect.name);
        set (low.p, effect.enable, 50.0f / 127.0f);
        set (high.p, effect.enable, 0.61f);
        set (full.p, effect.enable, 1.0f);
        EXPECT_FALSE (low.p.boolParameter (effect.enable)->get());
        EXPECT_NEAR (low.p.parameter (effect.enable)->getValue(), 0.39f, 0.01f) << "the value itself is kept";

        for (int b = 0; b < 6; ++b)
        {
            const auto d = dry.render(), l = low.render(), h = high.render(), f = full.render();
            EXPECT_EQ (firstDifference (d, l), -1) << "block " << b << ": 0.39 is off";
            EXPECT_EQ (firstDifference (f, h), -1) << "block " << b << ": 0.61 is on";
            if (b == 5)
            {
                EXPECT_GT (rmsOfDifference (d, f), 0.01 * rms (d)) << "the effect is heard when on";
            }
        }

        for (auto* rig : { &low, &high, &full })
            set (rig->p, effect.enable, 0.0f);
        for (int b = 0; b < 40; ++b)
            for (auto* rig : { &dry, &low, &high, &full })
                rig->render();
    }
}

//==============================================================================================
// Each effect's mix law as heard: with one effect on, the output at mix m is W(m) x the output
// at mix 1 (the wet signal alone) + D(m) x the dry road, W and D being the effect's wet and dry
// gains: centre-full for echo and phaser, linear for the drive, square law for the spring.
TEST_F (EffectChain, MixLawsOfEachEffectAsHeard)
{
    using namespace velk::param;
    struct Law
    {
        float mix, wet, dry;
    };
    struct Case
    {
        const char* name;
        int enable, mixParameter;
        std::vector<Law> laws;
    };
    const Case cases[] = {
        { "echo",   EchoEnable,   EchoMix,   { { 0.49f, 0.882f, 1.0f }, { 0.5f, 1.0f, 1.0f }, { 0.75f, 1.0f, 0.45f }, { 0.0f, 0.0f, 1.0f } } },
        { "drive",  DriveEnable,  DriveMix,  { { 0.3f, 0.3f, 0.7f }, { 0.0f, 0.0f, 1.0f } } },
        { "phaser", PhaserEnable, PhaserMix, { { 0.2f, 0.36f, 1.0f }, { 0.5f, 1.0f, 1.0f }, { 0.9f, 1.0f, 0.18f } } },
        { "spring", SpringEnable, SpringMix, { { 0.5f, 0.25f, 0.75f }, { 0.8f, 0.64f, 0.36f } } },
    };
    const Layout layout { 48000.0, 2 };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        Rig dry (layout), full (layout);
        std::vector<std::unique_ptr<Rig>> mixed;
        for (size_t k = 0; k < c.laws.size(); ++k)
            mixed.push_back (std::make_unique<Rig> (layout));

        std::vector<Rig*> all { &dry, &full };
        for (auto& m : mixed)
            all.push_back (m.get());
        for (auto* rig : all)
            applyAllEffectSettings (rig->p);
        ASSERT_TRUE (startTogether ({ all.begin(), all.end() }));

        set (full.p, c.mixParameter, 1.0f);
        set (full.p, c.enable, 1.0f);
        for (size_t k = 0; k < c.laws.size(); ++k)
        {
            set (mixed[k]->p, c.mixParameter, c.laws[k].mix);
            set (mixed[k]->p, c.enable, 1.0f);
        }

        std::vector<double> worst (c.laws.size(), 0.0);
        double level = 0.0;
        for (int b = 0; b < 10; ++b)
        {
            const auto d = dry.render(), w = full.render();
            for (size_t k = 0; k < c.laws.size(); ++k)
            {
                const auto m = mixed[k]->render();
                if (b < 2)
                    continue; // the switch-on fade
                for (int ch = 0; ch < 2; ++ch)
                    for (int i = 0; i < block; ++i)
                    {
                        const double expected = c.laws[k].wet * (double) w.getSample (ch, i) + c.laws[k].dry * (double) d.getSample (ch, i);
                        worst[k] = std::max (worst[k], std::abs (m.getSample (ch, i) - expected));
                        level = std::max (level, (double) std::abs (w.getSample (ch, i)) + std::abs (d.getSample (ch, i)));
                    }
            }
        }
        ASSERT_GT (level, 0.01);
        for (size_t k = 0; k < c.laws.size(); ++k)
            EXPECT_LT (worst[k], 1.0e-5 * level) << "mix " << c.laws[k].mix;
    }
}

//==============================================================================================
// The effect settings the processor pushes are the ones the parameters show: the spring's
// pre-delay is heard as the wet signal arriving "Spring PreDelay" x 0.5 s later, and the phaser
// sweeps at the plain value of "Phaser Rate" in hertz (its logarithmic range 0.01 .. 20 Hz).
TEST_F (EffectChain, EffectSettingsArriveAsTheParametersShowThem)
{
    using namespace velk::param;
    const Layout layout { 48000.0, 2 };

    // Onset of the wet-only spring after a short burst, for pre-delays 0 and 1.
    double onsetSeconds[2] = {};
    for (int k = 0; k < 2; ++k)
    {
        Rig rig (layout);
        set (rig.p, SpringEnable, 1.0f);
        set (rig.p, SpringMix, 1.0f);
        set (rig.p, SpringPreDelay, (float) k);
        set (rig.p, Env1Release, 0.0f);
        for (int b = 0; b < 20; ++b)
            rig.render(); // the pre-delay glides to its new time over 100 ms

        std::vector<float> out;
        for (int b = 0; b < 80; ++b)
        {
            std::vector<juce::MidiMessage> events;
            if (b == 0)
                events.push_back (juce::MidiMessage::noteOn (1, 57, (juce::uint8) 100));
            if (b == 2)
                events.push_back (juce::MidiMessage::noteOff (1, 57));
            const auto buffer = rig.render (events);
            out.insert (out.end(), buffer.getReadPointer (1), buffer.getReadPointer (1) + block);
        }
        float peak = 0.0f;
        for (float v : out)
            peak = std::max (peak, std::abs (v));
        ASSERT_GT (peak, 0.001f);
        int onset = 0;
        while (std::abs (out[(size_t) onset]) < 0.05f * peak)
            ++onset;
        onsetSeconds[k] = onset / layout.rate;
    }
    EXPECT_NEAR (onsetSeconds[1] - onsetSeconds[0], 0.5, 0.005);

    struct RateCase
    {
        float normalised;
        float hertz;
    };
    const RateCase rates[] = { { 0.0f, 0.01f }, { 0.5f, 0.4472136f }, { 0.8f, 4.3734483f }, { 1.0f, 20.0f } };
    Rig rig (layout);
    for (const auto& r : rates)
    {
        set (rig.p, PhaserRate, r.normalised);
        rig.render();
        EXPECT_NEAR (rig.p.floatParameter (PhaserRate)->get(), r.hertz, 1.0e-4f * r.hertz) << r.normalised;
        EXPECT_NEAR (rig.p.phaser.getLfo().getRate(), r.hertz, 1.0e-4f * r.hertz) << r.normalised;
    }
}

//==============================================================================================
// The order is read once per block; slots holding no effect run nothing, so only the sequence
// of the effects named matters, not where in the four slots they stand.
TEST_F (EffectChain, OrderIsLatchedPerBlockAndSlotsWithoutAnEffectRunNothing)
{
    const Layout layout { 48000.0, 2 };
    using Order = AtomicEffectOrder::Slots;

    Rig dry (layout), a (layout), b (layout), c (layout);
    for (auto* rig : { &a, &b, &c })
    {
        applyAllEffectSettings (rig->p);
        for (const auto& e : effectCases())
            set (rig->p, e.enable, 1.0f);
    }

    // Every effect on, but no slot names one: the dry road.
    a.p.effectOrder.store ({ 7, -1, 4, 70000 });
    b.p.effectOrder.store ({ 7, 7, 7, 7 });
    c.p.effectOrder.store ({ 4, 5, -2, 100 });
    ASSERT_TRUE (startTogether ({ &dry, &a, &b, &c }));
    for (int n = 0; n < 3; ++n)
    {
        const auto d = dry.render();
        EXPECT_EQ (firstDifference (d, a.render()), -1);
        EXPECT_EQ (firstDifference (d, b.render()), -1);
        EXPECT_EQ (firstDifference (d, c.render()), -1);
    }
    EXPECT_EQ (a.p.activeEffectOrder, (Order { 7, -1, 4, 32767 })) << "far values saturate and stay invalid";

    // The same effects in the same sequence, in different slots, play the same; the other
    // sequence does not (the drive's saturation and the phaser's sweep do not commute).
    a.p.effectOrder.store ({ 1, 2, 9, 9 });
    b.p.effectOrder.store ({ -5, 1, 8, 2 });
    c.p.effectOrder.store ({ 2, 1, 9, 9 });
    double apart = 0.0;
    for (int n = 0; n < 6; ++n)
    {
        const auto d = dry.render(), ra = a.render(), rb = b.render(), rc = c.render();
        EXPECT_EQ (firstDifference (ra, rb), -1);
        EXPECT_NE (firstDifference (d, ra), -1);
        apart += rmsOfDifference (ra, rc);
    }
    EXPECT_GT (apart, 1.0e-3) << "swapping drive and phaser changes the sound";

    // A new order takes effect for a whole block at the next block, and a slot whose effect
    // stopped running leaves nothing behind.
    a.p.effectOrder.store ({ 9, 9, 9, 9 });
    EXPECT_EQ (firstDifference (dry.render(), a.render()), -1);
    a.p.effectOrder.store ({ 9, 9, 1, 9 });
    EXPECT_NE (firstDifference (dry.render(), a.render()), -1);
    a.p.effectOrder.store ({ 9, 9, 9, 9 });
    EXPECT_EQ (firstDifference (dry.render(), a.render()), -1);

    // Muted blocks keep the order they had; the first sounding block takes the new one.
    set (a.p, velk::param::Bypass, 0.0f);
    a.render();
    ASSERT_TRUE (a.p.muted.load());
    a.p.effectOrder.store ({ 3, 2, 1, 0 });
    a.render();
    EXPECT_EQ (a.p.activeEffectOrder, (Order { 9, 9, 9, 9 }));
    set (a.p, velk::param::Bypass, 1.0f);
    a.render();
    EXPECT_EQ (a.p.activeEffectOrder, (Order { 3, 2, 1, 0 }));
}

//==============================================================================================
// The chorus heard through the processor: the delay of its wet signal (output minus the dry
// road, found by windowed cross-correlation with the dry road) sweeps over the mode's range at
// the LFO rate of mode, model and "Chorus Rate", the two channels half a cycle apart in
// modes I and II and together in I+II. Switching both chorus switches off fades back to the
// dry road exactly.
namespace
{
struct DelayTrack
{
    std::vector<double> seconds;   // per window
    double hopSeconds = 0.0;
};

// Delay of `wet` behind `dry` per window, by the peak of the cross-correlation (refined by a
// parabola through the peak and its neighbours).
DelayTrack trackDelay (const std::vector<float>& dry, const std::vector<float>& wet, double rate,
                       double minSeconds, double maxSeconds)
{
    constexpr int window = 512, hop = 256;
    const int minLag = (int) (minSeconds * rate), maxLag = (int) (maxSeconds * rate) + 1;
    DelayTrack track;
    track.hopSeconds = hop / rate;
    std::vector<double> score ((size_t) maxLag + 2);

    // The peak's neighbours reach one lag past maxLag: the first window starts far enough in for
    // that lag to stay inside dry.
    for (int start = maxLag + 1; start + window <= (int) wet.size(); start += hop)
    {
        int best = minLag;
        for (int lag = minLag - 1; lag <= maxLag + 1; ++lag)
        {
            double s = 0.0;
            for (int i = start; i < start + window; ++i)
                s += (double) wet[(size_t) i] * dry[(size_t) (i - lag)];
            score[(size_t) lag] = s;
        }
        for (int lag = minLag; lag <= maxLag; ++lag)
            if (score[(size_t) lag] > score[(size_t) best])
                best = lag;
        const double l = score[(size_t) best - 1], m = score[(size_t) best], r = score[(size_t) best + 1];
        const double denominator = l - 2.0 * m + r;
        const double offset = denominator < 0.0 ? 0.5 * (l - r) / denominator : 0.0;
        track.seconds.push_back ((best + offset) / rate);
    }
    return track;
}

// The track with lone spikes taken out: a window whose correlation peak fell on a side lobe
// jumps far from both neighbours, while the sweep itself moves less than 0.15 ms per window.
std::vector<double> withoutSpikes (std::vector<double> x)
{
    constexpr double jump = 0.0004;
    for (size_t k = 1; k + 1 < x.size(); ++k)
    {
        const double around = 0.5 * (x[k - 1] + x[k + 1]);
        if (std::abs (x[k] - around) > jump && std::abs (x[k - 1] - x[k + 1]) < jump)
            x[k] = around;
    }
    return x;
}

// The strongest frequency of the track between 0.3 and 20 Hz.
double dominantFrequency (const DelayTrack& track)
{
    double mean = 0.0;
    for (double v : track.seconds)
        mean += v;
    mean /= (double) track.seconds.size();

    double bestHz = 0.0, bestPower = -1.0;
    for (double hz = 0.3; hz < 20.0; hz += 0.002)
    {
        std::complex<double> sum;
        for (size_t k = 0; k < track.seconds.size(); ++k)
            sum += (track.seconds[k] - mean) * std::polar (1.0, -2.0 * juce::MathConstants<double>::pi * hz * (double) k * track.hopSeconds);
        if (std::norm (sum) > bestPower)
        {
            bestPower = std::norm (sum);
            bestHz = hz;
        }
    }
    return bestHz;
}

double correlation (const std::vector<double>& x, const std::vector<double>& y)
{
    const size_t n = std::min (x.size(), y.size());
    double mx = 0.0, my = 0.0;
    for (size_t i = 0; i < n; ++i)
    {
        mx += x[i];
        my += y[i];
    }
    mx /= (double) n;
    my /= (double) n;
    double sxy = 0.0, sxx = 0.0, syy = 0.0;
    for (size_t i = 0; i < n; ++i)
    {
        sxy += (x[i] - mx) * (y[i] - my);
        sxx += (x[i] - mx) * (x[i] - mx);
        syy += (y[i] - my) * (y[i] - my);
    }
    return sxy / std::sqrt (sxx * syy);
}
} // namespace

TEST_F (EffectChain, ChorusModesAndModelsSweepTheirDelaysAtTheirRates)
{
    struct Case
    {
        double rate;
        bool chorusI, chorusII, secondModel;
        float rateKnob;
        double lfoHz, minMs, maxMs;
        bool together;
    };
    // "Chorus Rate" 1 runs the LFO four times faster than the middle position.
    const Case cases[] = {
        { 48000.0, true,  false, false, 1.0f, 0.4 * 4.0,   1.66, 5.35, false },
        { 48000.0, true,  false, true,  1.0f, 0.513 * 4.0, 1.66, 5.35, false },
        { 44100.0, false, true,  false, 1.0f, 0.67 * 4.0,  1.66, 5.35, false },
        { 48000.0, false, true,  true,  1.0f, 0.863 * 4.0, 1.66, 5.35, false },
        { 48000.0, true,  true,  false, 0.5f, 8.06,        3.3,  3.7,  true },
        { 44100.0, true,  true,  true,  0.5f, 9.75,        3.3,  3.7,  true },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << c.rate << " Hz, I " << c.chorusI << ", II " << c.chorusII
                                         << ", second model " << c.secondModel << ", rate " << c.rateKnob);
        const Layout layout { c.rate, 2 };
        Rig dry (layout), wet (layout);
        for (auto* rig : { &dry, &wet })
        {
            set (rig->p, velk::param::ChorusModel, c.secondModel ? 1.0f : 0.0f);
            set (rig->p, velk::param::ChorusRate, c.rateKnob);
        }
        ASSERT_TRUE (startTogether ({ &dry, &wet }));
        set (wet.p, velk::param::ChorusI, c.chorusI ? 1.0f : 0.0f);
        set (wet.p, velk::param::ChorusII, c.chorusII ? 1.0f : 0.0f);

        const int total = (int) (2.0 * c.rate);
        std::vector<float> dryLeft, wetLeft, wetRight;
        while ((int) dryLeft.size() < total)
        {
            const auto d = dry.render(), w = wet.render();
            for (int i = 0; i < block; ++i)
            {
                // With the chorus mix at its on-value the output is dry + wet.
                dryLeft.push_back (d.getSample (0, i));
                wetLeft.push_back (w.getSample (0, i) - d.getSample (0, i));
                wetRight.push_back (w.getSample (1, i) - d.getSample (1, i));
            }
        }

        const auto left = trackDelay (dryLeft, wetLeft, c.rate, 0.0008, 0.0075);
        const auto right = trackDelay (dryLeft, wetRight, c.rate, 0.0008, 0.0075);
        ASSERT_GT (left.seconds.size(), 100u);

        // The first windows still hold the chorus mix's fade-in.
        const auto smooth = withoutSpikes ({ left.seconds.begin() + 4, left.seconds.end() });
        const auto [low, high] = std::minmax_element (smooth.begin(), smooth.end());
        // The wet path's filters and clock hold add about a tenth of a millisecond.
        EXPECT_NEAR (*low * 1000.0, c.minMs + 0.1, 0.2);
        EXPECT_NEAR (*high * 1000.0, c.maxMs + 0.1, 0.2);
        EXPECT_NEAR (dominantFrequency (left), c.lfoHz, 0.03 * c.lfoHz);
        EXPECT_NEAR (dominantFrequency (right), c.lfoHz, 0.03 * c.lfoHz);

        const double r = correlation (left.seconds, right.seconds);
        if (c.together)
            EXPECT_GT (r, 0.9) << "I+II sweeps both channels together";
        else
            EXPECT_LT (r, -0.9) << "I and II sweep the channels half a cycle apart";

        // Both switches off: the mix fades to 0 within a block and the dry road is back.
        set (wet.p, velk::param::ChorusI, 0.0f);
        set (wet.p, velk::param::ChorusII, 0.0f);
        const auto fadeDry = dry.render(), fadeWet = wet.render();
        // The chorus mix ramps one step shorter than the parameters: its step count comes from
        // the rate and the ramp time in single precision (440 at 44.1 kHz, 479 at 48 kHz).
        const int chorusSteps = (int) std::floor (c.rate * (double) 0.01f);
        EXPECT_EQ (lastDifference (fadeDry, fadeWet), chorusSteps - 2) << "fades out over the chorus mix ramp";
        for (int n = 0; n < 2; ++n)
            EXPECT_EQ (firstDifference (dry.render(), wet.render()), -1);
    }
}

//==============================================================================================
// A synced echo takes its delay from the tempo of the host's play head: 60 / tempo x the note
// length of "Echo Rate". A play head that reports no tempo, or one not above 0 (or not a
// number), gives 120; without a play head the last tempo stays. Unsynced, the tempo is
// ignored. Measured as the onset of the wet-only output after a short burst.
TEST_F (EffectChain, SyncedEchoFollowsTheHostTempo)
{
    struct Case
    {
        bool playHead;
        juce::Optional<double> bpm;
        bool sync;
        float rate;
        double expectedSeconds;
    };
    constexpr double nan = std::numeric_limits<double>::quiet_NaN();
    const Case cases[] = {
        { true,  90.0,  true,  0.5f,  0.5 * 60.0 / 90.0 },   // index 10: half a beat
        { true,  {},    true,  0.5f,  0.25 },                // no tempo reported: 120
        { true,  150.0, true,  0.35f, 60.0 / 150.0 },        // index 7: one beat
        { true,  0.0,   true,  0.35f, 0.5 },
        { true,  75.0,  true,  0.5f,  0.4 },
        { true,  -40.0, true,  0.5f,  0.25 },
        { true,  75.0,  true,  0.5f,  0.4 },
        { true,  nan,   true,  0.5f,  0.25 },
        { true,  90.0,  true,  0.5f,  0.5 * 60.0 / 90.0 },
        { false, {},    true,  0.5f,  0.5 * 60.0 / 90.0 },   // no play head: the last tempo stays
        { true,  60.0,  false, 0.75f, 1.0 - 0.75 * 0.999 },  // free: the tempo does not count
    };

    const Layout layout { 48000.0, 2 };
    Rig rig (layout);
    auto& p = rig.p;
    FakePlayHead head;

    set (p, velk::param::EchoEnable, 1.0f);
    set (p, velk::param::EchoMix, 1.0f);      // wet only
    set (p, velk::param::EchoFeedback, 0.0f); // one repeat
    set (p, velk::param::Env1Release, 0.0f);
    rig.render(); // the switch-on fade passes the dry signal; let it end

    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << "play head " << c.playHead << ", bpm "
                                         << (c.bpm.hasValue() ? std::to_string (*c.bpm) : "none")
                                         << ", sync " << c.sync << ", rate " << c.rate);
        if (c.playHead)
            head.reportTempo (c.bpm);
        p.setPlayHead (c.playHead ? &head : nullptr);
        set (p, velk::param::EchoSync, c.sync ? 1.0f : 0.0f);
        set (p, velk::param::EchoRate, c.rate);

        // Silence, an empty echo memory, and a delay that starts at its target, not gliding.
        p.releaseResources();
        p.reset();

        std::vector<float> out;
        const int total = (int) ((c.expectedSeconds + 0.15) * layout.rate);
        for (int b = 0; (int) out.size() < total; ++b)
        {
            std::vector<juce::MidiMessage> events;
            if (b == 0)
                events.push_back (juce::MidiMessage::noteOn (1, 57, (juce::uint8) 100));
            if (b == 2)
                events.push_back (juce::MidiMessage::noteOff (1, 57));
            const auto buffer = rig.render (events);
            out.insert (out.end(), buffer.getReadPointer (0), buffer.getReadPointer (0) + block);
        }

        float peak = 0.0f;
        for (float v : out)
            peak = std::max (peak, std::abs (v));
        ASSERT_GT (peak, 0.01f) << "the repeat is heard";
        const int quietUntil = (int) ((c.expectedSeconds - 0.005) * layout.rate);
        float early = 0.0f;
        for (int i = 0; i < quietUntil; ++i)
            early = std::max (early, std::abs (out[(size_t) i]));
        EXPECT_LT (early, 0.02f * peak) << "nothing before the repeat: a reset leaves no old echoes";

        int onset = quietUntil;
        while (std::abs (out[(size_t) onset]) < 0.1f * peak)
            ++onset;
        // The flutter moves the delay by up to 0.8 ms; the voice starts within a few samples.
        EXPECT_NEAR (onset / layout.rate, c.expectedSeconds, 0.003);
    }
    p.setPlayHead (nullptr);
}

//==============================================================================================
// A mono output sounds like the left channel of the stereo one: every two-channel stage runs
// its second path aside, so no sample passes through a stage twice. Without the chorus the two
// agree sample for sample.
TEST_F (EffectChain, MonoOutputSoundsLikeTheLeftChannelOfStereo)
{
    struct Case
    {
        const char* name;
        bool effects, chorus, softClip;
    };
    const Case cases[] = {
        { "effects", true, false, false },
        { "chorus", false, true, false },
        { "everything with the saturator", true, true, true },
    };

    for (double rate : { 44100.0, 48000.0 })
        for (const auto& c : cases)
        {
            SCOPED_TRACE (testing::Message() << rate << " Hz, " << c.name);
            Rig stereo ({ rate, 2 }), mono ({ rate, 1 });
            ASSERT_TRUE (startTogether ({ &stereo, &mono }));
            for (auto* rig : { &stereo, &mono })
            {
                rig->p.softClip = c.softClip;
                if (c.chorus)
                    set (rig->p, velk::param::ChorusI, 1.0f);
                if (c.effects)
                {
                    applyAllEffectSettings (rig->p);
                    for (const auto& e : effectCases())
                        set (rig->p, e.enable, 1.0f);
                }
            }

            float worst = 0.0f, level = 0.0f;
            for (int b = 0; b < 16; ++b)
            {
                const auto s = stereo.render(), m = mono.render();
                for (int i = 0; i < block; ++i)
                {
                    worst = std::max (worst, std::abs (s.getSample (0, i) - m.getSample (0, i)));
                    level = std::max (level, std::abs (s.getSample (0, i)));
                }
            }
            EXPECT_GT (level, 0.01f);
            // The chorus's low shelf (poles a hair below 1, in single precision) turns the
            // voices' tiny start offsets, which differ per instance, into a lasting rounding
            // drift near -60 dB; a second pass through any stage would differ by the order of
            // the signal itself.
            const float allowed = c.chorus ? 1.0e-2f * level : 0.0f;
            EXPECT_LE (worst, allowed) << "largest difference from the stereo left channel";
        }
}

//==============================================================================================
// How the host cuts the audio into blocks does not change the sound: every stage of the chain
// steps its ramps, regimes and states per sample, so irregular blocks (some longer than the
// prepared size, which the processor splits) give the output of regular ones. The spring's
// partitioned convolution sums in another order when blocks fall differently, so it agrees to
// rounding only; the chorus's low shelf (poles a hair below 1, in single precision) keeps a
// rounding drift of its own in each instance, far below anything a block fault would cause.
TEST_F (EffectChain, HostBlockSizesDoNotChangeTheSound)
{
    struct Case
    {
        const char* name;
        bool chorus, echoDrivePhaser, spring;
        float tolerance; // relative to the peak level
    };
    const Case cases[] = {
        { "echo, drive, phaser", false, true, false, 0.0f },
        { "spring", false, false, true, 1.0e-5f },
        { "chorus and everything", true, true, true, 1.0e-2f },
    };
    const int irregular[] = { 1, 7, 100, 404, 512, 333, 1500, 16, 17, 2, 620, 89 };
    const Layout layout { 48000.0, 2 };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        Rig regular (layout), cut (layout);
        ASSERT_TRUE (startTogether ({ &regular, &cut }));
        for (auto* rig : { &regular, &cut })
        {
            applyAllEffectSettings (rig->p);
            if (c.chorus)
                set (rig->p, velk::param::ChorusII, 1.0f);
            for (const auto& e : effectCases())
                if (e.enable == velk::param::SpringEnable ? c.spring : c.echoDrivePhaser)
                    set (rig->p, e.enable, 1.0f);
        }

        std::vector<float> a[2], b[2];
        int total = 0;
        for (int round = 0; round < 3; ++round)
            for (int size : irregular)
            {
                const auto x = cut.render ({}, size);
                for (int ch = 0; ch < 2; ++ch)
                    b[ch].insert (b[ch].end(), x.getReadPointer (ch), x.getReadPointer (ch) + size);
                total += size;
            }
        while ((int) a[0].size() < total)
        {
            const auto x = regular.render();
            for (int ch = 0; ch < 2; ++ch)
                a[ch].insert (a[ch].end(), x.getReadPointer (ch), x.getReadPointer (ch) + block);
        }

        float worst = 0.0f, level = 0.0f;
        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < total; ++i)
            {
                worst = std::max (worst, std::abs (a[ch][(size_t) i] - b[ch][(size_t) i]));
                level = std::max (level, std::abs (a[ch][(size_t) i]));
            }
        EXPECT_GT (level, 0.01f);
        EXPECT_LE (worst, c.tolerance * level);
    }
}

//==============================================================================================
// At host rates far from the usual ones, and after a prepare step that changes the rate while
// notes sound, the whole chain keeps sounding, finite, with the chorus's tone filter below half
// the rate, and switched off it is the dry road again.
TEST_F (EffectChain, ChainSoundsAtLowAndHighHostRatesAndAcrossRateChanges)
{
    const double rates[] = { 8000.0, 11025.0, 22050.0, 96000.0, 192000.0 };

    Rig dry ({ 44100.0, 2 }), chain ({ 44100.0, 2 });
    applyAllEffectSettings (chain.p);

    for (double rate : rates)
    {
        SCOPED_TRACE (testing::Message() << rate << " Hz");
        for (auto* rig : { &dry, &chain })
        {
            rig->layout.rate = rate;
            rig->p.prepareToPlay (rate, block);
            rig->p.echo.reseed (12345);
        }
        // The chorus's tone filter sits at 6020 Hz unless half the rate is not above it; no
        // fixed filter of the chorus reaches half the rate.
        EXPECT_NEAR (chain.p.chorus.getToneCutoff(), 0.5 * rate > 6020.0 ? 6020.0 : 0.5 * rate - 1.0, 0.01);
        EXPECT_LT (chain.p.chorus.getOutputLowPassCutoff(), 0.5 * rate);

        ASSERT_TRUE (startTogether ({ &dry, &chain }));
        set (chain.p, velk::param::ChorusI, 1.0f);
        for (const auto& e : effectCases())
            set (chain.p, e.enable, 1.0f);

        float peak = 0.0f;
        bool finite = true;
        double difference = 0.0;
        for (int b = 0; b < 24; ++b)
        {
            const auto d = dry.render(), w = chain.render();
            finite = allFinite (w, peak) && finite;
            difference += rmsOfDifference (d, w);
        }
        EXPECT_TRUE (finite);
        EXPECT_GT (peak, 0.01f);
        EXPECT_LT (peak, 16.0f);
        EXPECT_GT (difference, 0.0);

        set (chain.p, velk::param::ChorusI, 0.0f);
        for (const auto& e : effectCases())
            set (chain.p, e.enable, 0.0f);
        for (int b = 0; b <= rampSteps (rate) / block; ++b)
        {
            dry.render();
            chain.render();
        }
        for (int b = 0; b < 2; ++b)
            EXPECT_EQ (firstDifference (dry.render(), chain.render()), -1);

        // The note changes with each rate; release it so the next rate starts clean.
        for (auto* rig : { &dry, &chain })
            rig->render ({ juce::MidiMessage::noteOff (1, 57) });
    }
}

//==============================================================================================
// Whatever a host sends as parameter values (not a number, infinities, far out of range) and
// as tempo, the chain keeps producing finite output, and once sane values return it sounds
// again.
TEST_F (EffectChain, HostileParameterValuesAndTempiKeepTheOutputFinite)
{
    constexpr float inf = std::numeric_limits<float>::infinity();
    constexpr float nan = std::numeric_limits<float>::quiet_NaN();
    struct Case
    {
        float value;
        double bpm;
    };
    const Case cases[] = {
        { nan, std::numeric_limits<double>::quiet_NaN() },
        { inf, std::numeric_limits<double>::infinity() },
        { -inf, -std::numeric_limits<double>::infinity() },
        { 1.0e30f, 1.0e300 },
        { -1.0e30f, 1.0e-300 },
        { 3.0f, 1.0e-6 },
        { -2.0f, 5.0e6 },
    };

    for (const auto& layout : { Layout { 48000.0, 2 }, Layout { 44100.0, 1 } })
    {
        SCOPED_TRACE (describe (layout));
        Rig rig (layout);
        auto& p = rig.p;
        FakePlayHead head;
        p.setPlayHead (&head);

        std::vector<juce::MidiMessage> chord;
        for (int note = 36; note < 96; note += 5)
            chord.push_back (juce::MidiMessage::noteOn (1, note, (juce::uint8) 127));

        for (const auto& c : cases)
        {
            SCOPED_TRACE (testing::Message() << "value " << c.value << ", bpm " << c.bpm);
            for (auto* parameter : p.getParameters())
                parameter->setValueNotifyingHost (c.value);
            // Keep the instrument powered and the whole chain running on those values.
            for (int index : { velk::param::Bypass, velk::param::EchoEnable, velk::param::DriveEnable,
                               velk::param::PhaserEnable, velk::param::SpringEnable, velk::param::ChorusI })
                set (p, index, 1.0f);
            head.reportTempo (c.bpm);

            float peak = 0.0f;
            bool finite = true;
            for (int b = 0; b < 12; ++b)
                finite = allFinite (rig.render (b == 0 ? chord : std::vector<juce::MidiMessage> {}), peak) && finite;
            EXPECT_TRUE (finite);
            EXPECT_LT (peak, 100.0f);
        }

        // Back to sane values: the chain is not poisoned.
        for (auto* parameter : p.getParameters())
            parameter->setValueNotifyingHost (parameter->getDefaultValue());
        for (int index : { velk::param::EchoEnable, velk::param::DriveEnable, velk::param::PhaserEnable,
                           velk::param::SpringEnable, velk::param::ChorusI })
            set (p, index, 1.0f);
        head.reportTempo (120.0);
        float peak = 0.0f;
        bool finite = true;
        for (int b = 0; b < 12; ++b)
            finite = allFinite (rig.render (b == 0 ? chord : std::vector<juce::MidiMessage> {}), peak) && finite;
        EXPECT_TRUE (finite);
        EXPECT_GT (peak, 0.01f);
        p.setPlayHead (nullptr);
    }
}

//==============================================================================================
// The chain allocates nothing on the audio thread, whatever happens between blocks: effects
// switched on and off mid-fade, orders changed (with slots naming no effect), chorus modes
// changed, tempo changes from the play head, blocks shorter and longer than announced.
TEST_F (EffectChain, ChainAllocatesNothingWhileSwitchingAndReordering)
{
    using namespace velk::param;
    const AtomicEffectOrder::Slots orders[] = { { 0, 1, 2, 3 }, { 3, 2, 1, 0 }, { 2, 9, 0, -1 }, { 1, 1, 3, 0 } };
    const int blockSizes[] = { 512, 1, 0, 1500, 77, 512, 2048 };

    for (const auto& layout : { Layout { 48000.0, 2 }, Layout { 44100.0, 1 } })
    {
        SCOPED_TRACE (describe (layout));
        Rig rig (layout);
        auto& p = rig.p;
        FakePlayHead head;
        p.setPlayHead (&head);
        applyAllEffectSettings (p);
        for (const auto& e : effectCases())
            set (p, e.enable, 1.0f);
        set (p, Monophonic, 0.0f);
        rig.noteOn();
        rig.render();

        std::vector<juce::AudioBuffer<float>> buffers;
        for (int size : blockSizes)
            buffers.emplace_back (layout.channels, size);
        juce::MidiBuffer midi;
        midi.ensureSize (4096);

        std::size_t allocations = 0;
        for (int n = 0; n < 40; ++n)
        {
            auto& buffer = buffers[(size_t) n % buffers.size()];
            midi.clear();
            midi.addEvent (juce::MidiMessage::noteOn (1, 40 + n % 30, (juce::uint8) 90), 0);
            midi.addEvent (juce::MidiMessage::noteOff (1, 40 + (n + 27) % 30), 0);

            const auto& effect = effectCases()[(size_t) n % 4];
            set (p, effect.enable, (n / 4) % 2 == 0 ? 0.0f : 1.0f);
            set (p, ChorusI, (float) (n % 2));
            set (p, ChorusII, (float) ((n / 2) % 2));
            set (p, EchoSync, (float) ((n / 3) % 2));
            set (p, EchoRate, (float) (n % 10) / 10.0f);
            p.effectOrder.store (orders[(size_t) n % 4]);
            head.reportTempo (60.0 + 7.0 * n);

            velk::test::AllocationScope scope;
            p.processBlock (buffer, midi);
            allocations += scope.allocations();
        }
        EXPECT_EQ (allocations, 0u);
        p.setPlayHead (nullptr);
    }
}
