#include "engine/BlepOscillatorCore.h"
#include "engine/ProcessorFeatures.h"
#include "tests/support/AllocationCounter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

namespace
{
using GroupRender = void (*) (BlepOscillatorCore* const*, float* const*, int, int, float) noexcept;

std::uint32_t bitsOf (float x)
{
    std::uint32_t bits;
    std::memcpy (&bits, &x, sizeof (bits));
    return bits;
}

// One voice's controls for block b: each voice of a group sits elsewhere on the keyboard and
// moves in its own way, so within one block some voices hold edges and others do not.
struct VoiceMotion
{
    float note, width;
    float subLevel;
    int subOctave;
};

VoiceMotion motionOf (int voice, int voices, int block, int blocks)
{
    const float t = (float) block / (float) blocks;
    const float spread = voices > 1 ? (float) voice / (float) (voices - 1) : 0.5f;
    VoiceMotion m {};

    switch (voice % 4)
    {
        case 0:  m.note = 127.0f * spread; break;                                   // held, lowest to highest
        case 1:  m.note = 127.0f * t; break;                                        // glide up over the keyboard
        case 2:  m.note = block % 300 < 150 ? 127.0f * spread : 127.0f - 127.0f * spread; break;   // jumps
        default: m.note = 60.0f + 40.0f * std::sin (0.05f * (float) block + (float) voice); break;  // vibrato-like
    }

    // Swings past both ends, so the width is held at 0.01 and at 0.99 for a while.
    m.width = 0.5f + 0.7f * std::sin (0.013f * (float) block + 0.7f * (float) voice);
    const float levels[] = { 0.4f, 0.0f, 1.0f, -0.3f, 0.75f };
    m.subLevel = levels[(block / 97 + voice) % 5];
    m.subOctave = (block / 211 + voice) % 4;
    return m;
}

std::vector<GroupRender> groupPaths()
{
    std::vector<GroupRender> paths { &BlepOscillatorCore::renderGroup };
    if (ProcessorFeatures::hasAvx512())
        paths.push_back (&BlepOscillatorCore::renderGroupSixteenWide);   // every voice in lanes, edges or not
    return paths;
}
} // namespace

// A group renders what each voice renders alone, bit for bit: every mode, rates from 44.1 to
// 192 kHz, notes from the lowest to the highest with glides and jumps, widths at both limits,
// every sub octave and sub levels changing (zero among them), the gain changing, and groups of
// one to thirty-two voices (partly filled lanes, two groups per pass, a second pass) over many
// wraps of the ring.
TEST (BlepOscillatorGroup, RendersEachVoiceAsItsOwnRenderDoesBitForBit)
{
    const float rates[] = { 44100.0f, 96000.0f, 192000.0f };
    const int groupSizes[] = { 1, 2, 7, 16, 17, 32 };
    constexpr int blocks = 700;

    for (const GroupRender path : groupPaths())
    {
        for (const float rate : rates)
        {
            for (const int voices : groupSizes)
            {
                for (const int mode : { (int) BlepOscillatorCore::subOnly, (int) BlepOscillatorCore::saw,
                                        (int) BlepOscillatorCore::pulse, (int) BlepOscillatorCore::sawAndPulse })
                {
                    std::vector<BlepOscillatorCore> grouped ((size_t) voices), alone;
                    for (auto& osc : grouped)
                        osc.setSampleRate (rate);
                    alone = grouped;

                    std::vector<float> groupedOut ((size_t) voices * 16), aloneOut ((size_t) voices * 16);
                    std::vector<BlepOscillatorCore*> oscillators;
                    std::vector<float*> outs;
                    for (int v = 0; v < voices; ++v)
                    {
                        oscillators.push_back (&grouped[(size_t) v]);
                        outs.push_back (groupedOut.data() + 16 * v);
                    }

                    for (int b = 0; b < blocks; ++b)
                    {
                        for (int v = 0; v < voices; ++v)
                        {
                            const VoiceMotion m = motionOf (v, voices, b, blocks);
                            for (BlepOscillatorCore* osc : { &grouped[(size_t) v], &alone[(size_t) v] })
                            {
                                osc->setPitch (m.note);
                                osc->setPulseWidth (m.width);
                                osc->setSub (m.subLevel, m.subOctave);
                            }
                        }

                        const float gain = b % 3 == 0 ? 1.0f : (b % 3 == 1 ? 0.8f : 0.37f);
                        {
                            velk::test::AllocationScope scope;
                            path (oscillators.data(), outs.data(), voices, mode, gain);
                            ASSERT_EQ (scope.allocations(), 0u);
                        }

                        for (int v = 0; v < voices; ++v)
                            alone[(size_t) v].render (aloneOut.data() + 16 * v, mode, gain);

                        for (int i = 0; i < voices * 16; ++i)
                            ASSERT_EQ (bitsOf (groupedOut[(size_t) i]), bitsOf (aloneOut[(size_t) i]))
                                << "rate " << rate << " voices " << voices << " mode " << mode << " block " << b
                                << " voice " << i / 16 << " sample " << i % 16;
                    }

                    for (int v = 0; v < voices; ++v)
                        ASSERT_EQ (bitsOf (grouped[(size_t) v].getPhase()), bitsOf (alone[(size_t) v].getPhase()));
                }
            }
        }
    }
}

// A voice's state carries over between grouped and lone renders: voices move in and out of the
// group from block to block while the mode changes.
TEST (BlepOscillatorGroup, VoicesMovingBetweenGroupedAndLoneRendersKeepTheirSound)
{
    constexpr int voices = 20;
    std::vector<BlepOscillatorCore> grouped ((size_t) voices), alone;
    for (auto& osc : grouped)
        osc.setSampleRate (88200.0f);
    alone = grouped;

    float groupedOut[voices][16], aloneOut[voices][16];
    BlepOscillatorCore* oscillators[voices];
    float* outs[voices];

    for (int b = 0; b < 2000; ++b)
    {
        const int mode = (b / 37) % 4;
        // A changing part of the voices is grouped; the others render alone in both copies.
        const int inGroup = 2 + b % (voices - 1);
        for (int v = 0; v < voices; ++v)
        {
            const float note = 20.0f + 5.0f * (float) v + 10.0f * std::sin (0.02f * (float) b);
            for (BlepOscillatorCore* osc : { &grouped[(size_t) v], &alone[(size_t) v] })
            {
                osc->setPitch (note);
                osc->setPulseWidth (0.3f + 0.01f * (float) v);
                osc->setSub (0.5f, v % 3);
            }
            oscillators[v] = &grouped[(size_t) v];
            outs[v] = groupedOut[v];
        }

        BlepOscillatorCore::renderGroup (oscillators, outs, inGroup, mode, 1.0f);
        for (int v = inGroup; v < voices; ++v)
            grouped[(size_t) v].render (groupedOut[v], mode, 1.0f);
        for (int v = 0; v < voices; ++v)
            alone[(size_t) v].render (aloneOut[v], mode, 1.0f);

        for (int v = 0; v < voices; ++v)
            for (int j = 0; j < 16; ++j)
                ASSERT_EQ (bitsOf (groupedOut[v][j]), bitsOf (aloneOut[v][j])) << "block " << b << " voice " << v;
    }
}
