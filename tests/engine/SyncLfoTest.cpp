#include "engine/SyncLfo.h"
#include "engine/VoiceEngine.h"

#include <gtest/gtest.h>

#include <cmath>
#include <algorithm>
#include <cstdint>
#include <limits>

namespace
{
constexpr double twoTo32 = 4294967296.0;

// Frequency the phase actually runs at over about the given time: whole wraps plus the phase moved.
double hertzOver (SyncLfo& lfo, double seconds, bool synced)
{
    const auto blocks = static_cast<long> (std::llround (seconds * lfo.getSampleRate() / 16.0));
    const std::uint32_t start = lfo.getPhase();
    long wraps = 0;
    for (long b = 0; b < blocks; ++b)
    {
        const std::uint32_t before = lfo.getPhase();
        lfo.advancePhase (synced);
        if (lfo.getPhase() < before)
            ++wraps;
    }
    const double cycles = static_cast<double> (wraps)
                          + (static_cast<double> (lfo.getPhase()) - static_cast<double> (start)) / twoTo32;
    return cycles / (static_cast<double> (blocks) * 16.0 / lfo.getSampleRate());
}

// The phase step is truncated to whole units, which may cost up to one unit per sample.
double truncationTolerance (const SyncLfo& lfo)
{
    return lfo.getSampleRate() / twoTo32 * 1.01;
}

float outputAt (SyncLfo& lfo, int shape, double phaseFraction)
{
    lfo.setPhase (static_cast<std::uint32_t> (static_cast<std::uint64_t> (phaseFraction * twoTo32) & 0xFFFFFFFFu));
    lfo.renderControlValue (shape, false, 0.0f);
    return lfo.getOutput();
}
} // namespace

TEST (SyncLfo, TempoDivisionsRunAtTheHostTempoAtEveryRate)
{
    struct Case { int lfoStep; double bpm; double hertz; };
    const Case cases[] = {
        { 11, 120.0, 2.0 },      // one beat per cycle
        { 0, 120.0, 1.0 / 16 },  // 32 beats
        { 23, 120.0, 32.0 },     // 1/16 beat
        { 16, 120.0, 6.0 },      // a third of a beat (triplet)
        { 11, 90.0, 1.5 },
        { 19, 174.0, 174.0 / 60.0 * 6.0 }, // a sixth of a beat
    };

    for (double rate : { 44100.0, 48000.0, 88200.0, 96000.0, 176400.0, 192000.0, 352800.0 })
        for (const auto& c : cases)
        {
            SyncLfo lfo;
            lfo.setSampleRate (rate);
            lfo.setDivision (c.lfoStep);
            lfo.syncToHost (0.0, c.bpm, false);
            EXPECT_NEAR (hertzOver (lfo, 10.0, true), c.hertz, truncationTolerance (lfo))
                << "rate " << rate << " step " << c.lfoStep << " bpm " << c.bpm;
        }
}

TEST (SyncLfo, DefaultsToOneCycleEveryBeatAt120)
{
    SyncLfo lfo;
    lfo.setSampleRate (192000.0);
    EXPECT_NEAR (hertzOver (lfo, 5.0, true), 2.0, truncationTolerance (lfo));
}

TEST (SyncLfo, SampleRateChangeKeepsTheTempoRate)
{
    SyncLfo lfo;
    lfo.setDivision (11);
    lfo.syncToHost (0.0, 120.0, false);
    lfo.setSampleRate (96000.0);
    EXPECT_NEAR (hertzOver (lfo, 4.0, true), 2.0, truncationTolerance (lfo));
}

TEST (SyncLfo, FreeRateFollowsTheCurve)
{
    struct Case { float lfoRate; float hertz; };
    const Case curve[] = {
        { -1.0f, 0.02f }, { 0.0f, 0.02f }, { 0.5f, (0.02f + 0.0568152f) / 2 }, { 1.0f, 0.0568152f },
        { 3.0f, 0.4584934f }, { 5.0f, 3.7f }, { 7.25f, 8.5461311f + 0.25f * (12.9883337f - 8.5461311f) },
        { 9.5f, (19.7395554f + 30.0f) / 2 }, { 10.0f, 30.0f }, { 11.0f, 30.0f },
        { std::numeric_limits<float>::quiet_NaN(), 0.02f },
    };
    for (const auto& c : curve)
        EXPECT_NEAR (SyncLfo::freeRateHz (c.lfoRate), c.hertz, c.hertz * 1e-6) << c.lfoRate;

    SyncLfo lfo;
    lfo.setSampleRate (176400.0);
    lfo.setRate (SyncLfo::freeRateHz (5.0f));
    EXPECT_NEAR (hertzOver (lfo, 10.0, false), 3.7, truncationTolerance (lfo));
    // The free rate is ignored while synced, and the other way round.
    EXPECT_NEAR (hertzOver (lfo, 10.0, true), 2.0, truncationTolerance (lfo));
}

TEST (SyncLfo, EveryShapeAtQuarterPhases)
{
    struct Case { int shape; float at0, at25, at50, at75; };
    const Case cases[] = {
        { SyncLfo::triangle, -1.0f, 0.0f, 1.0f, 0.0f },
        { SyncLfo::sine, 0.0f, -1.0f, 0.0f, 1.0f },
        { SyncLfo::square, 1.0f, 1.0f, -1.0f, -1.0f },
        { SyncLfo::rampUp, -1.0f, -0.5f, 0.0f, 0.5f },
        { SyncLfo::rampDown, 1.0f, 0.5f, 0.0f, -0.5f },
    };

    SyncLfo lfo;
    for (const auto& c : cases)
    {
        EXPECT_FLOAT_EQ (outputAt (lfo, c.shape, 0.0), c.at0) << c.shape;
        EXPECT_NEAR (outputAt (lfo, c.shape, 0.25), c.at25, 1e-6) << c.shape;
        EXPECT_NEAR (outputAt (lfo, c.shape, 0.5), c.at50, 1e-6) << c.shape;
        EXPECT_NEAR (outputAt (lfo, c.shape, 0.75), c.at75, 1e-6) << c.shape;
    }

    // The parabolic sine stays within one and is symmetric about the half cycle.
    for (double h = 0.0; h < 1.0; h += 1.0 / 64)
    {
        const float v = outputAt (lfo, SyncLfo::sine, h);
        EXPECT_LE (std::abs (v), 1.0f);
        EXPECT_NEAR (v, -outputAt (lfo, SyncLfo::sine, 1.0 - h), 1e-5);
    }
}

TEST (SyncLfo, SampleAndHoldChangesOnlyWhenTheCycleWraps)
{
    SyncLfo lfo;
    lfo.setSampleRate (176400.0);
    lfo.setRate (30.0f);

    // The first block counts as a wrap (the previous phase starts at the top), so a value is drawn at once.
    lfo.renderControlValue (SyncLfo::sampleAndHold, false, 0.0f);
    EXPECT_NEAR (lfo.getOutput(), 0.7989453463815153, 1e-6);

    float held = lfo.getOutput();
    int changes = 0;
    int wraps = 0;
    for (int block = 0; block < 11100; ++block) // a little over one second
    {
        lfo.advancePhase (false);
        const bool wrapped = lfo.getPhase() < lfo.getPreviousPhase();
        lfo.renderControlValue (SyncLfo::sampleAndHold, false, 0.0f);
        const float v = lfo.getOutput();
        EXPECT_GE (v, -1.0f);
        EXPECT_LT (v, 1.0f);
        if (wrapped)
        {
            ++wraps;
            changes += v != held ? 1 : 0;
        }
        else
        {
            ASSERT_EQ (v, held) << "block " << block;
        }
        held = v;
    }
    EXPECT_EQ (wraps, 30);
    EXPECT_EQ (changes, 30);
}

TEST (SyncLfo, ModWheelModeScalesTheOutput)
{
    SyncLfo lfo;
    lfo.setPhase (0x80000000u); // triangle top
    lfo.renderControlValue (SyncLfo::triangle, true, 0.0f);
    EXPECT_EQ (lfo.getOutput(), 0.0f);
    lfo.renderControlValue (SyncLfo::triangle, true, 0.5f);
    EXPECT_FLOAT_EQ (lfo.getOutput(), 0.5f);
}

TEST (SyncLfo, DelayFadesInOverItsLastThird)
{
    const double rate = 176400.0;
    const int blocksPerSecond = 11025;

    SyncLfo lfo;
    lfo.setSampleRate (rate);
    lfo.setDelay (1.0f);
    lfo.setGate (true);
    lfo.restartFade();
    EXPECT_EQ (lfo.getFade(), 0.0f);

    lfo.setPhase (0x80000000u);
    float gainAtHalf = -1, gainAtFiveSixths = -1, gainAtEnd = -1;
    for (int block = 1; block <= blocksPerSecond + 2; ++block)
    {
        lfo.renderControlValue (SyncLfo::triangle, false, 0.0f);
        EXPECT_FLOAT_EQ (lfo.getOutput(), lfo.getFadeGain()); // triangle top: value 1
        if (block == blocksPerSecond / 2)
            gainAtHalf = lfo.getFadeGain();
        if (block == blocksPerSecond * 5 / 6)
            gainAtFiveSixths = lfo.getFadeGain();
        if (block == blocksPerSecond + 2)
            gainAtEnd = lfo.getFadeGain();
    }
    EXPECT_EQ (gainAtHalf, 0.0f);
    EXPECT_NEAR (gainAtFiveSixths, 0.5f, 1e-3);
    EXPECT_EQ (gainAtEnd, 1.0f);
    EXPECT_EQ (lfo.getFade(), 1.0f); // held at 1, never beyond

    // With the gate off the fade stands still.
    lfo.restartFade();
    lfo.setGate (false);
    for (int block = 0; block < 1000; ++block)
        lfo.renderControlValue (SyncLfo::triangle, false, 0.0f);
    EXPECT_EQ (lfo.getFade(), 0.0f);
    EXPECT_EQ (lfo.getOutput(), 0.0f);
}

TEST (SyncLfo, DelayBelowOneMillisecondFadesInAtOnce)
{
    for (float delay : { 0.0f, 0.0009f, -1.0f, std::numeric_limits<float>::quiet_NaN() })
    {
        SyncLfo lfo;
        lfo.setDelay (delay);
        lfo.setFade (0.0f);
        lfo.setGate (true);
        lfo.renderControlValue (SyncLfo::triangle, false, 0.0f);
        EXPECT_EQ (lfo.getFadeGain(), 1.0f) << delay;
        lfo.restartFade();
        EXPECT_EQ (lfo.getFade(), 1.0f) << delay;
    }
}

TEST (SyncLfo, HostPositionSetsThePhaseOnlyWhilePlaying)
{
    SyncLfo lfo;
    lfo.setSampleRate (192000.0);
    lfo.setDivision (8); // two beats per cycle

    lfo.syncToHost (5.0, 100.0, true);
    EXPECT_EQ (lfo.getPhase(), 0x80000000u);
    lfo.syncToHost (-0.5, 100.0, true);
    EXPECT_EQ (lfo.getPhase(), 0xC0000000u);

    // Stopped: the tempo changes, the phase does not.
    const std::uint32_t before = lfo.getPhase();
    const std::uint32_t incrementAt100 = lfo.getSyncIncrement();
    lfo.syncToHost (1.0, 200.0, false);
    EXPECT_EQ (lfo.getPhase(), before);
    EXPECT_NEAR (static_cast<double> (lfo.getSyncIncrement()), 2.0 * incrementAt100, 2.0);

    // A position a hair below a cycle boundary must wrap cleanly, not run off the 32-bit phase.
    lfo.syncToHost (std::nextafter (4.0, 0.0), 100.0, true);
    EXPECT_TRUE (lfo.getPhase() == 0u || lfo.getPhase() > 0xFFFFF000u) << lfo.getPhase();

    // A position that is not a number, or one whose cycle count overflows, leaves the phase alone.
    lfo.setDivision (23); // 1/16 beat per cycle
    for (double position : { std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::max(),
                             -std::numeric_limits<double>::max() })
    {
        lfo.setPhase (12345u);
        lfo.syncToHost (position, 100.0, true);
        EXPECT_EQ (lfo.getPhase(), 12345u) << position;
    }
}

TEST (SyncLfo, BadTempiRunAt120)
{
    SyncLfo reference;
    reference.setSampleRate (176400.0);
    reference.syncToHost (0.0, 120.0, false);

    const double bad[] = { 0.0, -120.0, std::numeric_limits<double>::quiet_NaN(),
                           std::numeric_limits<double>::infinity(), -std::numeric_limits<double>::infinity() };
    for (double bpm : bad)
    {
        SyncLfo lfo;
        lfo.setSampleRate (176400.0);
        lfo.syncToHost (0.0, bpm, false);
        EXPECT_EQ (lfo.getSyncIncrement(), reference.getSyncIncrement()) << bpm;
        EXPECT_EQ (lfo.getBpm(), 120.0) << bpm;
        EXPECT_NEAR (hertzOver (lfo, 2.0, true), 2.0, truncationTolerance (lfo)) << bpm;
    }

    // An absurd but finite tempo saturates the step instead of wrapping it to a slow one.
    SyncLfo fast;
    fast.syncToHost (0.0, 1.0e300, false);
    EXPECT_EQ (fast.getSyncIncrement(), 0xFFFFFFFFu);
}

TEST (SyncLfo, OutOfRangeInputsChangeNothing)
{
    SyncLfo lfo;
    lfo.setSampleRate (96000.0);
    lfo.setDivision (11);
    const std::uint32_t increment = lfo.getSyncIncrement();

    for (int step : { 24, 100, -1 })
    {
        lfo.setDivision (step);
        EXPECT_EQ (lfo.getDivision(), 1.0) << step;
        EXPECT_EQ (lfo.getSyncIncrement(), increment) << step;
    }

    for (double rate : { 0.0, -44100.0, std::numeric_limits<double>::quiet_NaN() })
    {
        lfo.setSampleRate (rate);
        EXPECT_EQ (lfo.getSampleRate(), 96000.0) << rate;
        EXPECT_EQ (lfo.getSyncIncrement(), increment) << rate;
    }

    for (float hertz : { -5.0f, std::numeric_limits<float>::quiet_NaN() })
    {
        lfo.setRate (hertz);
        EXPECT_EQ (lfo.getFreeIncrement(), 0u) << hertz;
    }
    lfo.setRate (1.0e30f);
    EXPECT_EQ (lfo.getFreeIncrement(), 0xFFFFFFFFu);
}

// The synced LFO as the engine plays it: the host hands over its position once per block, while
// the engine renders in blocks of 16 samples and so has often rendered a few samples past the
// host block's start. Whatever the host's block size and rate, the sample-and-hold draws exactly
// once per cycle and the phase stands where the host position puts it, without jitter at the
// host block edges.
TEST (SyncLfo, FollowsTheHostWithoutJitterAtAnyBlockSizeAndRate)
{
    constexpr double bpm = 120.0;     // one cycle per beat: 2 Hz
    constexpr double seconds = 4.2;

    for (const double rate : { 44100.0, 48000.0, 96000.0 })
        for (const int hostBlock : { 1, 37, 100, 441, 512, 1000, 2048 })
        {
            SCOPED_TRACE (testing::Message() << rate << " Hz, blocks of " << hostBlock);
            VoiceEngine engine;
            engine.prepare ((float) rate);
            engine.setParameter (EngineParameter::LFOSYNC, 1.0f);
            engine.setParameter (EngineParameter::LFOSTEP, 11.0f);
            engine.setParameter (EngineParameter::LFOSHAPE, (float) SyncLfo::sampleAndHold);
            engine.setParameter (EngineParameter::ENVS, 10.0f);
            const std::uint8_t on[3] = { 0x90, 60, 100 };
            engine.handleMidi (on, true);

            const auto& lfo = engine.getLfo();
            const long total = (long) (seconds * rate);
            long position = 0, rendered = 0;
            int draws = 0;
            float value = lfo.getValue();
            double worstOffset = 0.0;
            float sample = 0.0f;

            while (position < total)
            {
                engine.syncLfoToHost ((double) position / rate * bpm / 60.0, bpm, true);

                // One sample at a time, so every control block's value and phase can be read.
                for (int i = 0; i < hostBlock; ++i, ++position)
                {
                    engine.renderMono (&sample, 1);
                    rendered = std::max (rendered, (position + 16) / 16 * 16);

                    if (lfo.getValue() != value)
                    {
                        value = lfo.getValue();
                        const double t = (double) position / rate;
                        if (t > 0.1 && t < 4.1)
                            ++draws;
                    }

                    // The engine has rendered up to `rendered`; the phase stands there.
                    const double cycles = (double) rendered / rate * bpm / 60.0;
                    const double expected = cycles - std::floor (cycles);
                    double offset = std::abs ((double) lfo.getPhase() / twoTo32 - expected);
                    offset = std::min (offset, 1.0 - offset);
                    worstOffset = std::max (worstOffset, offset);
                }
            }

            EXPECT_EQ (draws, 8) << "one new value per cycle";
            EXPECT_LT (worstOffset, 1.0e-5) << "of a cycle; one sample is " << 2.0 / rate;
        }
}
