/*
 * Feeds noise to a chorus and checks what can be seen from outside: each channel's delay, the LFO
 * that moves it, the filter cutoffs and the moment at which settings apply. makeChorus gives each
 * test a configured, freshly reset object. For the sweep test, measureDelays turns input and
 * output into a series of delays, and upwardCrossings counts LFO cycles in it. A mode set while
 * audio runs is applied by processSample, so a test must run a sample before it reads the new mode
 * back.
 */
#include "engine/BbdChorus.h"
#include "tests/engine/EffectTestSignals.h"
#include "tests/support/AllocationCounter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <memory>
#include <thread>

namespace
{
struct LagTrack
{
    std::vector<double> seconds[2];  // delay of each channel per window
    double windowSeconds = 0.0;
};

// Feeds one noise signal to both channels and follows each channel's delay by windowed
// cross-correlation of output against input (peak refined by a parabola through its neighbours).
LagTrack measureDelays (BbdChorus& chorus, double rate, double seconds, int window)
{
    const int total = (int) (seconds * rate);
    effecttest::Noise noise (17);
    std::vector<float> x ((size_t) total), y[2] = { std::vector<float> ((size_t) total), std::vector<float> ((size_t) total) };

    for (int n = 0; n < total; ++n)
    {
        x[(size_t) n] = noise.next (0.5f);
        for (int c = 0; c < 2; ++c)
            y[c][(size_t) n] = chorus.processSample (c, x[(size_t) n]);
    }

    // The longest delay looked for, 352 samples at 44100 Hz. It must stay well above the longest
    // delay expected, about 5.45 ms or 240 samples, or the peak would be cut off.
    const int maxLag = (int) (0.008 * rate);
    LagTrack track;
    track.windowSeconds = window / rate;

    // The first window begins at maxLag so that n - lag cannot fall below 0. A last window that
    // would run past the end is dropped.
    for (int start = maxLag; start + window <= total; start += window)
    {
        for (int c = 0; c < 2; ++c)
        {
            std::vector<double> corr ((size_t) maxLag + 1, 0.0);
            for (int lag = 0; lag <= maxLag; ++lag)
            {
                double sum = 0.0;
                for (int n = start; n < start + window; ++n)
                    sum += (double) y[c][(size_t) n] * x[(size_t) (n - lag)];
                corr[(size_t) lag] = sum;
            }

            const int best = (int) (std::max_element (corr.begin(), corr.end()) - corr.begin());
            double refined = best;
            if (best > 0 && best < maxLag)
            {
                const double a = corr[(size_t) best - 1], b = corr[(size_t) best], d = corr[(size_t) best + 1];
                // With a = 0.8, b = 1.0 and d = 0.9 the denominator is -0.3 and the shift 0.5 *
                // -0.1 / -0.3 = 0.17 samples, towards the larger neighbour d. Three equal values
                // make it 0, and the whole-sample peak is kept.
                const double denominator = a - 2.0 * b + d;
                if (denominator != 0.0)
                    refined += 0.5 * (a - d) / denominator;
            }
            track.seconds[c].push_back (refined / rate);
        }
    }
    return track;
}

// The midpoint comes from the series' own extremes, so no centre delay has to be known. A value
// exactly on the midpoint counts once: 1, 2, 3, 1, 3 gives 2. The series must not be empty, since
// both extremes are dereferenced.
int upwardCrossings (const std::vector<double>& v)
{
    const auto [lo, hi] = std::minmax_element (v.begin(), v.end());
    const double mid = 0.5 * (*lo + *hi);
    int count = 0;
    for (size_t i = 1; i < v.size(); ++i)
        if (v[i - 1] < mid && v[i] >= mid)
            ++count;
    return count;
}

// The tests read the rate factor and the cutoffs straight after this returns, so both must be in
// place before any sample has run.
std::unique_ptr<BbdChorus> makeChorus (double rate, int mode, bool model, float rateKnob)
{
    auto chorus = std::make_unique<BbdChorus>();
    chorus->setMode (mode);
    chorus->setModel (model);
    chorus->setRate (rateKnob);
    chorus->prepare (rate, 512);
    chorus->applyInstrumentSetup();
    chorus->reset();
    return chorus;
}
} // namespace

TEST (BbdChorus, EachModeSweepsItsDelayRangeAtItsRate)
{
    struct Case { int mode; bool model; double lfoHz; double minMs; double maxMs; double seconds; int window; };
    // The window has to be short against an LFO cycle. At 8.06 Hz a cycle lasts about 5470
    // samples, which is 43 windows of 128 but only five of 1024; at 0.4 Hz it spans about 108 of
    // 1024.
    const Case cases[] = {
        { BbdChorus::chorusI, false, 0.4, 1.66, 5.35, 7.5, 1024 },
        { BbdChorus::chorusII, false, 0.67, 1.66, 5.35, 6.0, 1024 },
        { BbdChorus::chorusII, true, 0.863, 1.66, 5.35, 5.0, 1024 },
        { BbdChorus::chorusBoth, false, 8.06, 3.3, 3.7, 1.0, 128 },
        { BbdChorus::chorusBoth, true, 9.75, 3.3, 3.7, 1.0, 128 },
    };

    constexpr double rate = 44100.0;
    // What the filters around the delay add to the bucket-brigade's own delay (a few samples),
    // and the read-before-write sample.
    constexpr double extraMs = 0.1;

    for (const auto& c : cases)
    {
        SCOPED_TRACE ("mode " + std::to_string (c.mode) + " model " + std::to_string (c.model));
        auto chorus = makeChorus (rate, c.mode, c.model, 0.5f);
        const auto track = measureDelays (*chorus, rate, c.seconds, c.window);

        for (int ch = 0; ch < 2; ++ch)
        {
            const auto [lo, hi] = std::minmax_element (track.seconds[ch].begin(), track.seconds[ch].end());
            // The allowed band runs from 0.03 ms under the nominal delay to 0.03 ms over the
            // nominal plus extraMs: for 1.66 ms that is 1.63 to 1.79 ms.
            EXPECT_NEAR (*lo * 1000.0, c.minMs + 0.5 * extraMs, 0.5 * extraMs + 0.03) << "channel " << ch;
            EXPECT_NEAR (*hi * 1000.0, c.maxMs + 0.5 * extraMs, 0.5 * extraMs + 0.03) << "channel " << ch;
            EXPECT_NEAR (upwardCrossings (track.seconds[ch]), c.lfoHz * c.seconds, 1.0) << "channel " << ch;
        }

        // I and II run the channels half a cycle apart; I+II sweeps both together.
        const double r = effecttest::correlation (track.seconds[0], track.seconds[1]);
        if (c.mode == BbdChorus::chorusBoth)
        {
            EXPECT_GT (r, 0.99);
        }
        else
        {
            EXPECT_LT (r, -0.95);
        }
    }
}

TEST (BbdChorus, RateKnobScalesTheLfo)
{
    struct Case { float knob; float factor; };
    // The expected factors lie on two straight lines that meet at knob 0.5: from 0.1 up to 1, then
    // from 1 up to 4. The quarter points 0.55 and 2.5 pin the slope of each half.
    for (const Case c : { Case { 0.0f, 0.1f }, Case { 0.25f, 0.55f }, Case { 0.5f, 1.0f }, Case { 0.75f, 2.5f }, Case { 1.0f, 4.0f } })
    {
        auto chorus = makeChorus (48000.0, BbdChorus::chorusI, false, c.knob);
        EXPECT_NEAR (chorus->getRateFactor(), c.factor, 1e-6f) << c.knob;
        chorus->processSample (0, 0.0f);
        EXPECT_NEAR (chorus->getLfo().frequency, 0.4f * c.factor, 1e-6f) << c.knob;
    }
}

TEST (BbdChorus, SettingsTakeEffectAtTheNextSampleAndNeverHalfApplied)
{
    auto chorus = makeChorus (44100.0, BbdChorus::chorusI, false, 0.5f);
    chorus->processSample (0, 0.0f);
    ASSERT_EQ (chorus->getMode(), BbdChorus::chorusI);

    chorus->setMode (BbdChorus::chorusBoth);
    chorus->setModel (true);
    EXPECT_EQ (chorus->getMode(), BbdChorus::chorusI);  // not before the audio thread takes it
    chorus->processSample (0, 0.0f);
    EXPECT_EQ (chorus->getMode(), BbdChorus::chorusBoth);
    EXPECT_EQ (chorus->getLfo().wave, MultiChannelLfo::invertedCosine);
    EXPECT_NEAR (chorus->getLfo().frequency, 9.75f, 1e-5f);
    // Only channel 0 has run a sample since the new mode was taken, so it leads channel 1 by
    // exactly one increment; otherwise the two share a phase in this mode.
    EXPECT_DOUBLE_EQ (chorus->getLfo().getPhase (1), chorus->getLfo().getPhase (0) - chorus->getLfo().increment);

    // Another thread flips mode, model and rate while audio runs; every sample must see one of the
    // consistent settings: the wave always matches the applied mode's, and the output stays sane.
    std::atomic<bool> stop { false };
    std::thread writer ([&] {
        for (int i = 0; ! stop.load(); ++i)
        {
            chorus->setMode (i % 3);
            chorus->setModel (i % 2 == 0);
            chorus->setRate ((float) (i % 11) / 10.0f);
        }
    });

    effecttest::Noise noise;
    for (int n = 0; n < 200000; ++n)
    {
        const float y = chorus->processSample (n & 1, noise.next());
        ASSERT_TRUE (std::isfinite (y));
        // The applied mode changes only inside processSample, which runs on this thread, so mode
        // and wave read here belong to the same sample even while the writer goes on.
        const int mode = chorus->getMode();
        ASSERT_EQ (chorus->getLfo().wave, mode == BbdChorus::chorusBoth ? MultiChannelLfo::invertedCosine : MultiChannelLfo::triangle);
    }
    stop = true;
    writer.join();
}

TEST (BbdChorus, FiltersStayBelowHalfTheRateAtLowHostRates)
{
    for (double rate : { 8000.0, 11025.0, 16000.0, 22050.0, 32000.0, 44100.0, 96000.0, 192000.0 })
    {
        SCOPED_TRACE (rate);
        auto chorus = makeChorus (rate, BbdChorus::chorusII, false, 1.0f);

        EXPECT_LT (chorus->getToneCutoff(), rate / 2.0);
        EXPECT_LT (chorus->getOutputLowPassCutoff(), rate / 2.0);
        // At 8000 Hz half the rate is 4000, so the cutoff is 3999; from 16000 Hz up the full 6020
        // applies. The output low-pass still stands at 15999 at 32000 Hz.
        EXPECT_FLOAT_EQ (chorus->getToneCutoff(), rate / 2.0 > 6020.0 ? 6020.0f : (float) (rate / 2.0 - 1.0));
        EXPECT_FLOAT_EQ (chorus->getOutputLowPassCutoff(), (float) std::min (18000.0, rate / 2.0 - 1.0));

        effecttest::Noise noise;
        float peak = 0.0f;
        for (int n = 0; n < (int) rate; ++n)
            for (int c = 0; c < 2; ++c)
            {
                const float y = chorus->processSample (c, noise.next());
                ASSERT_TRUE (std::isfinite (y));
                peak = std::max (peak, std::abs (y));
                ASSERT_LE (chorus->getDelayLine().getAntiAliasCutoff(), 0.49 * rate + 0.5);
            }

        // atan clipping bounds the delay's output to 1; the gain after it is 10^0.15.
        EXPECT_LT (peak, 1.5f);
        EXPECT_GT (peak, 0.05f);
    }

    // Going back up from a low rate restores the full cutoffs.
    auto chorus = makeChorus (16000.0, BbdChorus::chorusI, false, 0.5f);
    chorus->prepare (48000.0, 256);
    chorus->applyInstrumentSetup();
    EXPECT_FLOAT_EQ (chorus->getToneCutoff(), 6020.0f);
    EXPECT_FLOAT_EQ (chorus->getOutputLowPassCutoff(), 18000.0f);
}

TEST (BbdChorus, ResetStartsFromAThreePointThreeMillisecondDelayAndSilence)
{
    auto chorus = makeChorus (44100.0, BbdChorus::chorusI, false, 0.5f);
    effecttest::Noise noise;
    // Fills the delay and the filters with noise and moves the LFO on, so that the checks below
    // hold only if reset clears them.
    for (int n = 0; n < 5000; ++n)
        for (int c = 0; c < 2; ++c)
            chorus->processSample (c, noise.next());

    chorus->reset();
    EXPECT_NEAR (chorus->getDelayLine().getDelaySeconds (0), 0.0033, 1e-9);
    EXPECT_NEAR (chorus->getLfo().getPhase (1), effecttest::pi, 1e-9);
    EXPECT_EQ (chorus->processSample (0, 0.0f), 0.0f);
    EXPECT_EQ (chorus->processSample (1, 0.0f), 0.0f);
}

TEST (BbdChorus, ProcessingAndSettingChangesAllocateNothing)
{
    auto chorus = makeChorus (48000.0, BbdChorus::chorusI, false, 0.5f);
    effecttest::Noise noise;

    velk::test::AllocationScope scope;
    for (int n = 0; n < 48000; ++n)
    {
        // The mode and rate change 48 times while allocations are counted. The chorus is built
        // before the scope opens, so its setup does not count.
        if (n % 1000 == 0)
        {
            chorus->setMode ((n / 1000) % 3);
            chorus->setRate ((float) ((n / 1000) % 5) / 4.0f);
        }
        chorus->processSample (0, noise.next());
        chorus->processSample (1, noise.next());
    }
    EXPECT_EQ (scope.allocations(), 0u);
}
