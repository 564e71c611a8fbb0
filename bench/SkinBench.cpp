// Cost of the skin re-render: the brightness and contrast adjuster per pixel, and a whole pass
// over the 41 pictures (decode, fixed contrasts, adjustment).
//
//   velk_bench --benchmark_filter='Skin'
//
// items_per_second counts pixels (adjuster) or passes (whole pass).

#include <benchmark/benchmark.h>

#include "widgets/SharedData.h"

namespace
{
void BM_SkinAdjustBackground (benchmark::State& state)
{
    const auto store = SharedData::getInstance();
    const auto background = store->getImage (SharedData::background);
    for (auto _ : state)
        benchmark::DoNotOptimize (SharedData::adjustImage (background, 0.2f, 0.3f));
    state.SetItemsProcessed (state.iterations() * background.getWidth() * background.getHeight());
}
BENCHMARK (BM_SkinAdjustBackground)->Unit (benchmark::kMillisecond);

void BM_SkinWholePass (benchmark::State& state)
{
    const auto store = SharedData::getInstance();
    float brightness = 0.1f;
    for (auto _ : state)
    {
        brightness = -brightness;
        store->setBrightnessContrast (brightness, 0.2f, {});
    }
    state.SetItemsProcessed (state.iterations());
}
BENCHMARK (BM_SkinWholePass)->Unit (benchmark::kMillisecond);
} // namespace
