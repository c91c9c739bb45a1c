// Cost of the internal-rate converter alone (down and up, the engine left out), per host
// sample, stereo, in chunks of 256 as the processor calls it.

#include "engine/common/RateConverter.h"

#include <benchmark/benchmark.h>

#include <vector>

namespace
{

void BM_RateConverter (benchmark::State& state)
{
    const double host = 48000.0, internal = (double) state.range (0);
    sibrel::RateConverter converter;
    converter.buildKernel();
    converter.allocate (host);
    converter.configure (host, internal);

    std::vector<float> left (256), right (256);
    for (size_t i = 0; i < left.size(); ++i)
        left[i] = right[i] = (float) ((i * 7919) % 201) / 100.0f - 1.0f;

    for (auto _ : state)
    {
        converter.process (left.data(), right.data(), 256, [] (float*, float*, int) {});
        benchmark::DoNotOptimize (left.data());
    }

    state.SetItemsProcessed (state.iterations() * 256);
    // Share of one core needed at 48 kHz, in percent.
    // (seconds per iteration) / (256 / 48000 s of audio) × 100
    state.counters["core%@48k"] = benchmark::Counter (
        256.0 / 48000.0 / 100.0, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

} // namespace

BENCHMARK (BM_RateConverter)->Arg (8000)->Arg (16000)->Arg (24000)->Arg (44100);
