// Cost of the per-voice DSP cores on their own, at the oversampled rate the engine runs at for
// 48 kHz hosts (192 kHz): CPU nanoseconds per 16-sample control block.
//
//   velk_bench --benchmark_filter='Voice(Oscillator|Noise|Filter)'
//
// items_per_second counts samples of one voice.

#include <benchmark/benchmark.h>

#include "engine/BlepOscillatorCore.h"
#include "engine/LfsrNoiseSource.h"
#include "engine/ProcessorFeatures.h"
#include "engine/SaturatingFilterCore.h"

namespace
{
constexpr float oversampledRate = 192000.0f;

void BM_VoiceOscillator (benchmark::State& state)
{
    BlepOscillatorCore osc;
    osc.setSampleRate (oversampledRate);
    osc.setPitch (69.0f);
    osc.setPulseWidth (0.3f);
    osc.setSub (0.3f, (int) state.range (1));
    float block[16];
    const int mode = (int) state.range (0);
    for (auto _ : state)
    {
        osc.render (block, mode);
        benchmark::DoNotOptimize (block);
    }
    state.SetItemsProcessed (state.iterations() * 16);
}

void BM_VoiceNoise (benchmark::State& state)
{
    LfsrNoiseSource noise;
    noise.setSampleRate (oversampledRate);
    float block[16] = {};
    for (auto _ : state)
    {
        noise.render (block, 0.2f);
        benchmark::DoNotOptimize (block);
    }
    state.SetItemsProcessed (state.iterations() * 16);
}

void BM_VoiceFilter (benchmark::State& state)
{
    SaturatingFilterCore filter;
    filter.setSampleRate (oversampledRate);
    const float resonance = (float) state.range (0) / 10.0f;
    float block[16];
    for (int j = 0; j < 16; ++j)
        block[j] = 1.5f * ((float) ((j * 3) % 16) / 8.0f - 1.0f);
    float out[16];
    for (auto _ : state)
    {
        filter.setCutoff (3000.0f, resonance);
        filter.render (block, out);
        benchmark::DoNotOptimize (out);
    }
    state.SetItemsProcessed (state.iterations() * 16);
}

void BM_VoiceNoiseGroup (benchmark::State& state)
{
    const int voices = (int) state.range (0);
    LfsrNoiseSource sources[16];
    float blocks[16][16] = {};
    LfsrNoiseSource* group[16];
    float* groupBlocks[16];
    for (int v = 0; v < 16; ++v)
    {
        sources[v].setSampleRate (oversampledRate);
        group[v] = &sources[v];
        groupBlocks[v] = blocks[v];
    }
    for (auto _ : state)
    {
        LfsrNoiseSource::renderGroup (group, groupBlocks, voices, 0.2f);
        benchmark::DoNotOptimize (blocks);
    }
    state.SetItemsProcessed (state.iterations() * 16 * voices);
}

// Several voices' filters side by side; items are samples of one voice, so the rate compares
// directly with BM_VoiceFilter. path: 0 the one renderGroup picks, 4, 8 or 16 lanes (skipped
// where this processor lacks the instructions).
void BM_VoiceFilterGroup (benchmark::State& state)
{
    const int voices = (int) state.range (1);
    const int path = (int) state.range (2);
    using GroupRender = void (*) (SaturatingFilterCore* const*, float* const*, int);
    GroupRender render = &SaturatingFilterCore::renderGroup;
    if (path == 4)
        render = &SaturatingFilterCore::renderGroupFourWide;
    if (path == 8)
        render = &SaturatingFilterCore::renderGroupEightWide;
    if (path == 16)
        render = &SaturatingFilterCore::renderGroupSixteenWide;
    if ((path == 8 && ! ProcessorFeatures::hasAvx2()) || (path == 16 && ! ProcessorFeatures::hasAvx512()))
    {
        state.SkipWithError ("this processor lacks the instructions of that path");
        return;
    }

    constexpr int most = 32;
    SaturatingFilterCore filters[most];
    float blocks[most][16];
    SaturatingFilterCore* group[most];
    float* groupBlocks[most];
    for (int v = 0; v < most; ++v)
    {
        filters[v].setSampleRate (oversampledRate);
        group[v] = &filters[v];
        groupBlocks[v] = blocks[v];
    }
    const float resonance = (float) state.range (0) / 10.0f;
    for (auto _ : state)
    {
        // A loud voice (saw, pulse and sub together swing about +-1.5) drives the input clipper.
        for (int v = 0; v < voices; ++v)
        {
            filters[v].setCutoff (3000.0f + 500.0f * (float) v, resonance);
            for (int j = 0; j < 16; ++j)
                blocks[v][j] = 1.5f * ((float) ((j * (v + 3)) % 16) / 8.0f - 1.0f);
        }
        render (group, groupBlocks, voices);
        benchmark::DoNotOptimize (blocks);
    }
    state.SetItemsProcessed (state.iterations() * 16 * voices);
}
} // namespace

// mode 3 = saw and pulse; sub one octave down
BENCHMARK (BM_VoiceOscillator)->ArgNames ({ "mode", "subOctave" })->Args ({ 1, 0 })->Args ({ 3, 0 })->Args ({ 0, 2 });
BENCHMARK (BM_VoiceNoise);
BENCHMARK (BM_VoiceNoiseGroup)->ArgName ("voices")->Arg (4)->Arg (16);
BENCHMARK (BM_VoiceFilter)->ArgName ("resonance_x10")->Arg (0)->Arg (10);
BENCHMARK (BM_VoiceFilterGroup)->ArgNames ({ "resonance_x10", "voices", "path" })
    ->ArgsProduct ({ { 0, 10 }, { 4, 8, 16, 32 }, { 0 } })
    ->ArgsProduct ({ { 10 }, { 32 }, { 4, 8, 16 } });
