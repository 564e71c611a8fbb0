// Cost of bringing the oversampled voice sum back to the host rate, per oversampling factor:
// CPU nanoseconds per host-rate output sample, and per second of host-rate output at 48 kHz.
//
//   velk_bench --benchmark_filter='Decimator'

#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

#include "engine/PolyphaseDecimator.h"

namespace
{
void BM_Decimator (benchmark::State& state)
{
    const unsigned factor = (unsigned) state.range (0);
    PolyphaseDecimator decimator;
    decimator.setFactor (factor);

    constexpr int calls = 64;   // a little over 1000 output samples per iteration
    std::vector<float> in (16u * factor * calls);
    for (size_t k = 0; k < in.size(); ++k)
        in[k] = (float) std::sin (0.01 * (double) k);
    float out[16];

    for (auto _ : state)
    {
        for (int c = 0; c < calls; ++c)
        {
            decimator.process (in.data() + 16u * factor * (unsigned) c, out);
            benchmark::DoNotOptimize (out);
        }
        benchmark::ClobberMemory();
    }

    const double outputs = (double) state.iterations() * calls * 16.0;
    state.counters["ns_per_output_sample"] =
        benchmark::Counter (outputs, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    state.counters["ns_per_second_at_48k"] =
        benchmark::Counter (outputs / 48000.0, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
} // namespace

BENCHMARK (BM_Decimator)->ArgName ("factor")->Arg (2)->Arg (4)->Arg (8)->Arg (16)->Arg (32);
