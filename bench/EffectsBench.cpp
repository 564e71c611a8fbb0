// Cost of the chorus and of the drive, echo and phaser modules per stereo sample at 48 kHz in
// 512-sample blocks, and of their building blocks. "s/sample" is seconds per stereo sample;
// the share of one core in real time at 48 kHz is s/sample x 48000.
#include "engine/BbdChorus.h"
#include "engine/DriveEffect.h"
#include "engine/EchoEffect.h"
#include "engine/PhaserEffect.h"
#include "engine/SmoothedSvf.h"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <memory>
#include <vector>

namespace
{
constexpr double rate = 48000.0;
constexpr int blockSize = 512;

struct Block
{
    std::vector<float> left = std::vector<float> (blockSize), right = std::vector<float> (blockSize);

    void fill (std::uint32_t& seed)
    {
        for (int i = 0; i < blockSize; ++i)
        {
            seed = seed * 1664525u + 1013904223u;
            left[(size_t) i] = (float) (seed >> 8) / 8388608.0f - 1.0f;
            right[(size_t) i] = -0.5f * left[(size_t) i];
        }
    }
};

ParameterSmoother restingAt (float value)
{
    ParameterSmoother s;
    s.reset (rate, 0.01);
    s.setCurrentAndTargetValue (value);
    return s;
}

void addCounters (benchmark::State& state)
{
    const double samples = (double) state.iterations() * blockSize;
    state.SetItemsProcessed ((std::int64_t) samples);
    state.counters["s/sample"] = benchmark::Counter ((double) blockSize,
                                                     benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

template <typename Module>
void runModule (benchmark::State& state, Module& module, float enableValue)
{
    auto mix = restingAt (0.5f);
    auto enable = restingAt (enableValue);
    Block block;
    std::uint32_t seed = 1;

    for (auto _ : state)
    {
        block.fill (seed);
        module.process (block.left.data(), block.right.data(), blockSize, mix, enable);
        benchmark::DoNotOptimize (block.left.data());
        benchmark::ClobberMemory();
    }
    addCounters (state);
}

// What filling the block with noise costs by itself: the floor under every figure here, and
// all that an effect that is off and resting adds nothing to.
void BM_BlockFillOnly (benchmark::State& state)
{
    Block block;
    std::uint32_t seed = 1;
    for (auto _ : state)
    {
        block.fill (seed);
        benchmark::DoNotOptimize (block.left.data());
        benchmark::ClobberMemory();
    }
    addCounters (state);
}

void BM_Drive (benchmark::State& state)
{
    DriveEffect drive;
    drive.prepare (rate);
    drive.setAmount (0.7f);
    runModule (state, drive, (float) state.range (0));
}

void BM_Echo (benchmark::State& state)
{
    auto echo = std::make_unique<EchoEffect>();
    echo->prepare (rate);
    echo->setEnabled (true);
    echo->setTiming (0.5f, false);
    echo->setFeedback (0.8f);
    runModule (state, *echo, (float) state.range (0));
}

void BM_Phaser (benchmark::State& state)
{
    PhaserEffect phaser;
    phaser.prepare (rate);
    phaser.setRate (0.5f);
    phaser.setFeedback (0.8f);
    runModule (state, phaser, (float) state.range (0));
}

void BM_Chorus (benchmark::State& state)
{
    BbdChorus chorus;
    chorus.setMode ((int) state.range (0));
    const bool resting = state.range (1) != 0;
    chorus.prepare (rate, blockSize);
    chorus.applyInstrumentSetup();
    chorus.reset();
    Block block;
    std::uint32_t seed = 1;

    for (auto _ : state)
    {
        block.fill (seed);
        float* wetLeft = resting ? nullptr : block.left.data();
        float* wetRight = resting ? nullptr : block.right.data();
        chorus.process (block.left.data(), block.right.data(), wetLeft, wetRight, blockSize);
        benchmark::DoNotOptimize (block.left.data());
        benchmark::ClobberMemory();
    }
    addCounters (state);
}

void BM_SmoothedSvf (benchmark::State& state)
{
    SmoothedSvf filter;
    filter.prepare (rate);
    filter.setCutoff (2000.0f);
    filter.reset();
    Block block;
    std::uint32_t seed = 1;
    bool up = false;

    for (auto _ : state)
    {
        block.fill (seed);
        if (state.range (0) != 0)
            filter.setCutoff ((up = ! up) ? 3000.0f : 1000.0f);  // a glide running through every block
        filter.process (block.left.data(), block.right.data(), blockSize);
        benchmark::DoNotOptimize (block.left.data());
        benchmark::ClobberMemory();
    }
    addCounters (state);
}
} // namespace

BENCHMARK (BM_BlockFillOnly);
// Argument: the enable value (1 on, 0 off and resting).
BENCHMARK (BM_Drive)->Arg (1)->Arg (0);
BENCHMARK (BM_Echo)->Arg (1)->Arg (0);
BENCHMARK (BM_Phaser)->Arg (1)->Arg (0);
// Arguments: the chorus mode (0 I, 1 II, 2 I+II); 1 while the mix rests at zero (output not wanted).
BENCHMARK (BM_Chorus)->Args ({ 0, 0 })->Args ({ 2, 0 })->Args ({ 0, 1 });
// Argument: 1 while the cutoff glides.
BENCHMARK (BM_SmoothedSvf)->Arg (0)->Arg (1);
