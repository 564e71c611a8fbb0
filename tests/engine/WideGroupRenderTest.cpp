// The grouped renders of the voice filters and noise sources against one voice at a time, for
// counts that fill, split and overrun the eight-wide groups and the sixteen-voice passes, on both
// the path the processor picks and on each narrower path this computer can run.

#include "engine/LfsrNoiseSource.h"
#include "engine/ProcessorFeatures.h"
#include "engine/SaturatingFilterCore.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace
{
// Keeps two identical sets of objects, renders one through a group function and the other object
// by object, and demands equal samples and equal inner state. The two check functions take the
// group function as a pointer, so the tests can run the same inputs through each path. All objects
// are built anew for each count, but within a count they keep their state from block to block, so
// an early difference can grow until a later block shows it. A failed ASSERT leaves only the
// running check function, and the test then goes on to its next path.
constexpr int most = 33;
// No count may exceed most. The sizes leave different remainders: 12 is 8 + 4, 17 is 16 + 1, 31 is
// 16 + 8 + 7 and 33 is two sixteens and one.
const int counts[] = { 1, 5, 8, 9, 12, 16, 17, 24, 31, 32, 33 };

using FilterGroupRender = void (*) (SaturatingFilterCore* const*, float* const*, int);
using NoiseGroupRender = void (*) (LfsrNoiseSource* const*, float* const*, int, float);

// Values are compared with ==, and a NaN equals nothing, so a NaN in the output or a stage fails
// the check even when both renders produce it.
void checkFilters (FilterGroupRender renderGroup)
{
    for (const int count : counts)
    {
        SaturatingFilterCore grouped[most], single[most];
        for (int v = 0; v < most; ++v)
        {
            // Each voice has its own cutoff, so mixed-up lanes show: voice 0 gets 100 Hz, voice 10
            // about 931 Hz, and voices 31 and 32 ask for more than half the sample rate. Resonance
            // repeats every five voices, out of step with groups of eight.
            const float hz = 100.0f * std::pow (1.25f, (float) v);
            const float resonance = (float) (v % 5) * 0.25f;
            for (SaturatingFilterCore* f : { &grouped[v], &single[v] })
            {
                f->setSampleRate (192000.0f);
                f->setCutoff (hz * 0.5f, resonance);
                f->setCutoff (hz, resonance);   // leaves a glide running
            }
        }

        for (int b = 0; b < 80; ++b)
        {
            float groupedBlocks[most][16], singleBlocks[most][16];
            for (int v = 0; v < most; ++v)
            {
                for (int j = 0; j < 16; ++j)
                {
                    // Every third voice is driven hard into the clippers.
                    float x = std::sin (0.03f * (float) ((b * 16 + j) * (v + 1))) * ((v % 3 == 2) ? 5.0f : 0.7f);
                    // One infinite sample enters the last rendered voice, which is often in a
                    // partly filled group. The 39 blocks after it show whether both renders carry
                    // on alike and whether its neighbours stay untouched.
                    if (b == 40 && j == 7 && v == count - 1)
                        x = std::numeric_limits<float>::infinity();
                    groupedBlocks[v][j] = singleBlocks[v][j] = x;
                }
            }

            SaturatingFilterCore* filters[most];
            float* blocks[most];
            // The pointers cover all 33 voices even when count is smaller, so a render that runs
            // past count changes real objects and is caught by the comparisons.
            for (int v = 0; v < most; ++v)
            {
                filters[v] = &grouped[v];
                blocks[v] = groupedBlocks[v];
            }
            renderGroup (filters, blocks, count);
            for (int v = 0; v < count; ++v)
                single[v].render (singleBlocks[v], singleBlocks[v]);

            for (int v = 0; v < most; ++v)   // past count: left alone, blocks too
                for (int j = 0; j < 16; ++j)
                    ASSERT_EQ (groupedBlocks[v][j], singleBlocks[v][j]) << count << " voices, voice " << v << " block " << b;
        }

        // Voices past count were rendered in neither set, so their state must still match too.
        for (int v = 0; v < most; ++v)
        {
            for (int s = 0; s < 4; ++s)
                ASSERT_EQ (grouped[v].getStage (s), single[v].getStage (s)) << count << " voices, voice " << v;
            ASSERT_EQ (grouped[v].getCutoff(), single[v].getCutoff());
            ASSERT_EQ (grouped[v].getFeedback(), single[v].getFeedback());
            ASSERT_EQ (grouped[v].getOutputGain(), single[v].getOutputGain());
        }
    }
}

void checkNoise (NoiseGroupRender renderGroup)
{
    const float rates[] = { 44100.0f, 176400.0f, 192000.0f, 22050.0f, 96000.0f, 384000.0f };
    for (const int count : counts)
    {
        LfsrNoiseSource grouped[most], single[most];
        for (int v = 0; v < most; ++v)
        {
            for (LfsrNoiseSource* n : { &grouped[v], &single[v] })
            {
                // Six rates repeat across the sources, so a group holds sources running at
                // different rates.
                n->setSampleRate (rates[v % 6]);
                float warm[16] = {};
                // Source v is run v blocks ahead, from none to 512 samples, so that sources
                // sharing a rate do not start in step.
                for (int b = 0; b < v; ++b)
                    n->render (warm, 0.7f);
            }
        }

        for (int b = 0; b < 120; ++b)
        {
            // The level rises with every block, from 0.2 to 0.438, so a value held over from an
            // earlier call would show.
            const float level = 0.2f + 0.002f * (float) b;
            float groupedBlocks[most][16], singleBlocks[most][16];
            for (int v = 0; v < most; ++v)
                for (int j = 0; j < 16; ++j)
                    groupedBlocks[v][j] = singleBlocks[v][j] = 0.01f * (float) (v - j);

            LfsrNoiseSource* sources[most];
            float* blocks[most];
            for (int v = 0; v < most; ++v)
            {
                sources[v] = &grouped[v];
                blocks[v] = groupedBlocks[v];
            }
            renderGroup (sources, blocks, count, level);
            for (int v = 0; v < count; ++v)
                single[v].render (singleBlocks[v], level);

            for (int v = 0; v < most; ++v)
                for (int j = 0; j < 16; ++j)
                    ASSERT_EQ (groupedBlocks[v][j], singleBlocks[v][j]) << count << " sources, source " << v << " block " << b;
        }

        for (int v = 0; v < most; ++v)
            ASSERT_EQ (grouped[v].getState(), single[v].getState()) << count << " sources, source " << v;
    }
}
} // namespace

TEST (WideGroupRender, FiltersMatchOneByOneOnEveryPath)
{
    checkFilters (&SaturatingFilterCore::renderGroup);
    checkFilters (&SaturatingFilterCore::renderGroupFourWide);
    // The wider paths run only where the processor reports the instructions, since calling them
    // elsewhere could end the run on an illegal instruction. Where they are missing, the test
    // passes without covering them.
    if (ProcessorFeatures::hasAvx2())
        checkFilters (&SaturatingFilterCore::renderGroupEightWide);
    if (ProcessorFeatures::hasAvx512())
        checkFilters (&SaturatingFilterCore::renderGroupSixteenWide);
}

TEST (WideGroupRender, NoiseMatchesOneByOneOnEveryPath)
{
    checkNoise (&LfsrNoiseSource::renderGroup);
    checkNoise (&LfsrNoiseSource::renderGroupFourWide);
    if (ProcessorFeatures::hasAvx2())
        checkNoise (&LfsrNoiseSource::renderGroupEightWide);
    if (ProcessorFeatures::hasAvx512())
        checkNoise (&LfsrNoiseSource::renderGroupSixteenWide);
}
