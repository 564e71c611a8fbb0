/*
 * Compares a partitioned convolver with a plain sum, and its variants with each other. The
 * response is split into a head, a first tail stage for what lies past one tail period T and a
 * second for what lies past 2T; DoubleConvolver computes that last stage inline, while Convolver
 * can hand it to a background thread. runInBlocks feeds the signal in blocks of varying length,
 * since the result must not depend on how the audio is cut. Accuracy is judged against
 * directConvolution with a tolerance, but the thread modes must equal the inline result byte for
 * byte.
 */
#include "engine/Convolver.h"

#include "tests/engine/EffectTestSignals.h"
#include "tests/support/AllocationCounter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <chrono>
#include <cstring>
#include <memory>
#include <thread>
#include <vector>

using kestrix::Convolver;
using kestrix::DoubleConvolver;
using kestrix::SingleConvolver;

namespace
{
std::vector<float> noise (std::size_t n, unsigned seed, float amplitude = 1.0f)
{
    return effecttest::noiseVector (n, seed, amplitude);
}

/** A decaying noise response of unit energy, so outputs stay near unit level. */
std::vector<float> decayingResponse (std::size_t n, unsigned seed)
{
    auto h = noise (n, seed);
    double energy = 0.0;

    // The decay ends near 0.05. Energy is summed after the decay and the response divided by its
    // root; the last sample is replaced after that, so the final energy is only close to 1.
    for (std::size_t i = 0; i < n; ++i)
    {
        h[i] *= (float) std::exp (-3.0 * (double) i / (double) n);
        energy += (double) h[i] * h[i];
    }

    for (auto& v : h)
        v = (float) (v / std::sqrt (energy));

    h.back() = 0.01f;  // clear of the trim threshold, so the whole length is used
    return h;
}

std::vector<double> directConvolution (const std::vector<float>& x, const std::vector<float>& h)
{
    std::vector<double> y (x.size(), 0.0);

    for (std::size_t n = 0; n < x.size(); ++n)
        for (std::size_t k = 0; k < h.size() && k <= n; ++k)
            y[n] += (double) h[k] * (double) x[n - k];

    return y;
}

/** Runs process over x in blocks whose lengths cycle through the pattern. */
template <typename ConvolverType>
std::vector<float> runInBlocks (ConvolverType& convolver, const std::vector<float>& x, const std::vector<int>& pattern)
{
    std::vector<float> y (x.size(), 0.0f);
    std::size_t done = 0;

    // The pattern repeats until the input is used up and the last block is cut to fit: 692 samples
    // in blocks of 5 give 138 full blocks and one of 2. A pattern needs at least one entry, all
    // above 0, or the loop would not move on.
    for (std::size_t b = 0; done < x.size(); ++b)
    {
        const int n = (int) std::min<std::size_t> ((std::size_t) pattern[b % pattern.size()], x.size() - done);
        convolver.process (x.data() + done, y.data() + done, n);
        done += (std::size_t) n;
    }

    return y;
}

double worstError (const std::vector<float>& y, const std::vector<double>& reference)
{
    double worst = 0.0;

    for (std::size_t i = 0; i < y.size(); ++i)
        worst = std::max (worst, std::abs ((double) y[i] - reference[i]));

    return worst;
}

struct StageCase
{
    const char* name;
    int head, tail, length;
    std::vector<int> blocks;
    bool firstTail, secondTail;
};

const std::vector<StageCase>& stageCases()
{
    // With T = 32 a response of 32 samples fits the head alone, 33 needs the first tail stage and
    // 65 the second as well, so the cases sit on both sides of each limit. In the last two, head
    // or tail is too small and gets raised; their responses are long enough to need all stages
    // even then.
    static const std::vector<StageCase> cases = {
        { "head only, exactly T", 8, 32, 32, { 5 }, false, false },
        { "first tail stage, T + 1", 8, 32, 33, { 1 }, true, false },
        { "first tail stage, exactly 2T", 8, 32, 64, { 9, 8, 7 }, true, false },
        { "all stages, 2T + 1", 8, 32, 65, { 8 }, true, true },
        { "all stages, irregular blocks", 16, 64, 1000, { 1, 17, 3, 64, 2, 129, 16, 5, 300 }, true, true },
        { "all stages, blocks of H + 1", 16, 64, 700, { 17 }, true, true },
        { "all stages, several tail periods in one call", 4, 16, 250, { 1000, 1, 333 }, true, true },
        { "head below the FFT's minimum is raised", 1, 8, 40, { 3, 1, 2 }, true, true },
        { "tail shorter than head is raised", 16, 8, 100, { 7, 40 }, true, true },
    };
    return cases;
}
} // namespace

TEST (Convolver, MatchesDirectConvolutionAcrossStageBoundariesAndBlockPatterns)
{
    for (const auto& c : stageCases())
    {
        SCOPED_TRACE (c.name);
        const auto h = decayingResponse ((std::size_t) c.length, (unsigned) c.length);
        // The input lasts more than six times as long as the response, so each stage passes
        // through many partitions and not just its first.
        const auto x = noise ((std::size_t) (6 * c.length + 500), 3u + (unsigned) c.length);
        const auto reference = directConvolution (x, h);

        DoubleConvolver inlineTail;
        Convolver threadedTail;
        ASSERT_TRUE (inlineTail.init (c.head, c.tail, h.data(), c.length));
        ASSERT_TRUE (threadedTail.init (c.head, c.tail, h.data(), c.length));
        EXPECT_EQ (inlineTail.hasFirstTailStage(), c.firstTail);
        EXPECT_EQ (inlineTail.hasSecondTailStage(), c.secondTail);
        EXPECT_GE (inlineTail.getTailBlockSize(), inlineTail.getHeadBlockSize());

        EXPECT_LT (worstError (runInBlocks (inlineTail, x, c.blocks), reference), 1e-5);
        EXPECT_LT (worstError (runInBlocks (threadedTail, x, c.blocks), reference), 1e-5);
    }
}

TEST (Convolver, SingleStageMatchesDirectConvolution)
{
    for (const int block : { 2, 4, 64 })
    {
        SCOPED_TRACE ("partition " + std::to_string (block));
        const auto h = decayingResponse (333, 17);
        const auto x = noise (2000, 19);
        SingleConvolver convolver;
        ASSERT_TRUE (convolver.init (block, h.data(), (int) h.size()));
        // A partly filled last segment counts in full: 333 samples in partitions of 64 give 396 /
        // 64 = 6.
        EXPECT_EQ (convolver.getSegmentCount(), (333 + block - 1) / block);
        EXPECT_LT (worstError (runInBlocks (convolver, x, { 1, block + 1, 7, 3 * block }), directConvolution (x, h)), 1e-5);
    }
}

TEST (Convolver, UnitImpulseReturnsTheInputWithoutDelay)
{
    const std::vector<float> delta { 1.0f };
    const auto x = noise (20000, 23);

    // The sizes just around the head's 64 samples matter: a convolver that waited for a full head
    // block would return the noise late, and the comparison at equal index would fail.
    for (const int block : { 1, 63, 64, 65, 512, 4096 })
    {
        SCOPED_TRACE ("block " + std::to_string (block));
        Convolver convolver;
        ASSERT_TRUE (convolver.init (64, 8192, delta.data(), 1));
        const auto y = runInBlocks (convolver, x, { block });

        for (std::size_t i = 0; i < x.size(); ++i)
            ASSERT_NEAR (y[i], x[i], 1e-6f) << "sample " << i;
    }
}

TEST (Convolver, BackgroundTailEqualsInlineTailBitForBit)
{
    struct Case
    {
        const char* name;
        int head, tail, length, samples;
    };

    // Many tail periods of a long response, and thousands of hand-overs with a tiny tail
    // period, where a late signal from the thread would let the audio thread run ahead of it.
    const Case cases[] = { { "long response", 64, 1024, 40000, 150000 }, { "tiny tail periods", 16, 16, 200, 60000 } };
    const std::vector<int> blocks { 61, 1, 200, 3, 1024, 17 };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto h = decayingResponse ((std::size_t) c.length, 29);
        const auto x = noise ((std::size_t) c.samples, 31);

        DoubleConvolver reference;
        Convolver background;
        Convolver noThread (Convolver::TailThread::none);
        ASSERT_TRUE (background.usesBackgroundThread());
        EXPECT_FALSE (noThread.usesBackgroundThread());

        for (auto* convolver : { static_cast<DoubleConvolver*> (&reference), static_cast<DoubleConvolver*> (&background),
                                 static_cast<DoubleConvolver*> (&noThread) })
            ASSERT_TRUE (convolver->init (c.head, c.tail, h.data(), c.length));

        const auto expected = runInBlocks (reference, x, blocks);
        const auto threaded = runInBlocks (background, x, blocks);
        const auto fallback = runInBlocks (noThread, x, blocks);

        // The bytes can match because the thread changes only where the tail is computed, not the
        // order of its sums. A tolerance could hide a small tail contribution that arrives late.
        EXPECT_EQ (std::memcmp (threaded.data(), expected.data(), sizeof (float) * x.size()), 0);
        EXPECT_EQ (std::memcmp (fallback.data(), expected.data(), sizeof (float) * x.size()), 0);
    }
}

TEST (Convolver, FirstTailStageOnTheHeadsSpectraMatchesItsOwnTransformsBitForBit)
{
    // Whole head blocks per call sum both stages in one sweep; a head block served in several
    // calls splits the sums between them; irregular calls mix the two.
    const std::vector<std::vector<int>> patterns = { { 16 }, { 8 }, { 5 }, { 1, 17, 3, 64, 2, 129, 16, 5, 300 }, { 48, 16 } };
    const auto h = decayingResponse (1500, 61);
    const auto x = noise (9000, 67);

    for (const auto& blocks : patterns)
    {
        SCOPED_TRACE (::testing::PrintToString (blocks));
        DoubleConvolver shared, plain;
        ASSERT_TRUE (shared.init (16, 128, h.data(), (int) h.size()));
        ASSERT_TRUE (plain.init (16, 128, h.data(), (int) h.size(), DoubleConvolver::FirstTailInput::ownTransforms));
        ASSERT_TRUE (shared.hasFirstTailStage() && shared.hasSecondTailStage());

        const auto expected = runInBlocks (plain, x, blocks);
        const auto y = runInBlocks (shared, x, blocks);
        EXPECT_EQ (std::memcmp (y.data(), expected.data(), sizeof (float) * x.size()), 0);
        // The byte comparison alone would pass if both variants had the same error, so the result
        // is also held against the plain sum.
        EXPECT_LT (worstError (y, directConvolution (x, h)), 1e-5);
    }
}

TEST (Convolver, AFollowersTailJobsRunOnItsHostsThread)
{
    struct Case
    {
        const char* name;
        int hostLength;  // shorter than two tail periods: the host posts no jobs of its own
        Convolver::TailThread mode;
    };

    // A stalled host leaves the follower's last job pending when it goes, which must still be
    // computed.
    const Case cases[] = { { "host with a second tail stage", 10000, Convolver::TailThread::background },
                           { "host without", 1500, Convolver::TailThread::background },
                           { "stalled host", 10000, Convolver::TailThread::stalled } };
    const auto h = decayingResponse (10000, 71);
    const auto x = noise (24576, 73);
    constexpr int block = 256;  // four blocks a tail period, 96 blocks in all

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        DoubleConvolver hostReference, followerReference;
        ASSERT_TRUE (hostReference.init (64, 1024, h.data(), c.hostLength));
        ASSERT_TRUE (followerReference.init (64, 1024, h.data(), (int) h.size()));
        const auto expectedHost = runInBlocks (hostReference, x, { block });
        const auto expectedFollower = runInBlocks (followerReference, x, { block });

        // The host lives on the heap so that it can be destroyed in mid-test while the follower,
        // which borrows its thread, goes on.
        auto host = std::make_unique<Convolver> (c.mode);
        Convolver follower (*host);
        ASSERT_TRUE (follower.usesBackgroundThread());
        ASSERT_TRUE (host->init (64, 1024, h.data(), c.hostLength));
        ASSERT_TRUE (follower.init (64, 1024, h.data(), (int) h.size()));

        std::vector<float> yHost (x.size()), yFollower (x.size());
        const std::size_t half = x.size() / 2;

        // Paced like an audio device, so a thread that is woken has time to take the jobs.
        for (std::size_t done = 0; done < half; done += block)
        {
            // The follower runs first, so a job it posts in this round is already there when the
            // host's call wakes the thread.
            follower.process (x.data() + done, yFollower.data() + done, block);
            host->process (x.data() + done, yHost.data() + done, block);
            std::this_thread::sleep_for (std::chrono::milliseconds (3));
        }

        // Without the host's wake-up the thread would never take the follower's jobs, and each
        // would be taken back one period late.
        const int jobs = (int) (half / 1024);
        if (c.mode == Convolver::TailThread::background)
            EXPECT_LT (follower.getReclaimedJobCount(), jobs / 2);
        else
            EXPECT_EQ (follower.getReclaimedJobCount(), jobs - 1);

        // The host goes first; the follower carries on inline, losing nothing.
        host.reset();
        EXPECT_FALSE (follower.usesBackgroundThread());

        for (std::size_t done = half; done < x.size(); done += block)
            follower.process (x.data() + done, yFollower.data() + done, block);

        // The host processed only the first half, so only that much is compared. The follower's
        // whole output has to match, including the samples around the loss of its host.
        EXPECT_EQ (std::memcmp (yHost.data(), expectedHost.data(), sizeof (float) * half), 0);
        EXPECT_EQ (std::memcmp (yFollower.data(), expectedFollower.data(), sizeof (float) * x.size()), 0);
    }
}

TEST (Convolver, JobsAStalledThreadNeverTookAreComputedOnTheAudioThread)
{
    // The thread runs but is never woken: without the take-back the audio thread would wait
    // for it for ever at the end of the second tail period.
    const auto h = decayingResponse (10000, 53);
    const auto x = noise (20000, 59);
    DoubleConvolver reference;
    Convolver stalled (Convolver::TailThread::stalled);
    ASSERT_TRUE (stalled.usesBackgroundThread());
    ASSERT_TRUE (reference.init (64, 1024, h.data(), (int) h.size()));
    ASSERT_TRUE (stalled.init (64, 1024, h.data(), (int) h.size()));

    // 1024 is not a multiple of 100, so tail periods end in the middle of a call.
    const auto expected = runInBlocks (reference, x, { 100 });
    const auto reclaimed = runInBlocks (stalled, x, { 100 });

    EXPECT_EQ (std::memcmp (reclaimed.data(), expected.data(), sizeof (float) * x.size()), 0);
    // A job is posted at the end of each of the 19 full tail periods; all but the last are taken back.
    EXPECT_EQ (stalled.getReclaimedJobCount(), 18);
}

TEST (Convolver, SilentResponseLeavesTheConvolverUninitialisedAndTheOutputAlone)
{
    std::vector<float> quiet (5000, 0.0f);
    // Both peaks lie below the trim threshold, so the response counts as silent although it is not
    // all zeros.
    quiet[10] = 0.9e-6f;
    quiet[4000] = -0.5e-6f;

    Convolver convolver;
    // init returns true for silence, so a caller has to ask isInitialised whether there is
    // anything to convolve.
    EXPECT_TRUE (convolver.init (64, 8192, quiet.data(), (int) quiet.size()));
    EXPECT_FALSE (convolver.isInitialised());

    const auto x = noise (256, 37);
    // The filler 0.25 shows up a write by process, even one of zeros.
    std::vector<float> y (256, 0.25f);
    convolver.process (x.data(), y.data(), 256);

    for (float v : y)
        EXPECT_EQ (v, 0.25f);
}

TEST (Convolver, TrailingSamplesBelowTheThresholdAreTrimmed)
{
    auto h = decayingResponse (3000, 41);
    // 6000 faint samples follow the response, whose own last sample is 0.01; trimming from the end
    // must stop there, at 3000.
    h.resize (9000, 0.5e-6f);
    DoubleConvolver convolver;
    ASSERT_TRUE (convolver.init (64, 1024, h.data(), (int) h.size()));
    EXPECT_EQ (convolver.getImpulseLength(), 3000);
}

TEST (Convolver, ProcessAllocatesNothing)
{
    const auto h = decayingResponse (20000, 43);
    const auto x = noise (40000, 47);
    std::vector<float> y (x.size());
    Convolver convolver;
    ASSERT_TRUE (convolver.init (64, 1024, h.data(), (int) h.size()));

    velk::test::AllocationScope scope;
    // 400 blocks of 100 cover 39 tail periods, so the hand-over of tail jobs falls inside the
    // count along with the head's work.
    for (std::size_t done = 0; done < x.size(); done += 100)
        convolver.process (x.data() + done, y.data() + done, 100);
    EXPECT_EQ (scope.allocations(), 0u);
}
