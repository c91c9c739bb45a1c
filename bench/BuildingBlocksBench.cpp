// Per-call cost of the per-sample building blocks (one band, one channel).

#include "engine/bands/BandLayout.h"
#include "engine/bands/BandPass.h"
#include "engine/carriers/CarrierFilter.h"
#include "engine/carriers/CarrierOscillator.h"
#include "engine/carriers/PinkNoise.h"
#include "engine/common/SubsonicFilter.h"

#include <vector>

#include <benchmark/benchmark.h>

using namespace sibrel;

static void BM_BandPassProcess (benchmark::State& state)
{
    BandPass filter;
    filter.design (1000, 1300, 48000, 1.5, 1140);
    PinkNoiseGenerator noise;
    noise.seed (fixedNoiseSeed, 0, 0);
    double x = noise.nextPink();

    for (auto _ : state)
    {
        // Feeding the output back keeps the calls dependent, as in a real band chain.
        x = filter.process (x) + 1e-3;
        benchmark::DoNotOptimize (x);
    }
}
BENCHMARK (BM_BandPassProcess);

static void BM_NextPink (benchmark::State& state)
{
    PinkNoiseGenerator noise;
    noise.seed (fixedNoiseSeed, 0, 0);
    for (auto _ : state)
        benchmark::DoNotOptimize (noise.nextPink());
}
BENCHMARK (BM_NextPink);

static void BM_CarrierFilterProcess (benchmark::State& state)
{
    PinkSpectrumTable table;
    table.build (48000);
    CarrierFilter filter;
    filter.design (1000, 1300, 48000, table, 1140);
    filter.setBandwidth (40, table, true);
    PinkNoiseGenerator noise;
    noise.seed (fixedNoiseSeed, 0, 0);

    for (auto _ : state)
    {
        filter.glideStep();
        benchmark::DoNotOptimize (filter.process (noise.nextPink(), CarrierFilter::noiseSlot));
    }
}
BENCHMARK (BM_CarrierFilterProcess);

// One 256-sample chunk of both channels through the engines' subsonic filter, at 48 and
// 192 kHz: a stereo sample costs what the items processed say.
static void BM_SubsonicFilterProcess (benchmark::State& state)
{
    SubsonicFilter filter;
    filter.prepare (static_cast<double> (state.range (0)));
    PinkNoiseGenerator noise;
    noise.seed (fixedNoiseSeed, 0, 0);
    std::vector<double> input (256), left (256), right (256);
    for (double& x : input)
        x = noise.nextPink();

    for (auto _ : state)
    {
        left = input;
        right = input;
        filter.process (left.data(), right.data(), 256);
        benchmark::DoNotOptimize (left.data());
        benchmark::DoNotOptimize (right.data());
    }
    state.SetItemsProcessed (state.iterations() * 256);
}
BENCHMARK (BM_SubsonicFilterProcess)->Arg (48000)->Arg (192000);

// Waveform plus phase step; arguments: CarrierType and band centre in Hz at 48 kHz. The half
// sine's cost follows its harmonic count: 11 at 1 kHz, all 64 below about 187 Hz.
static void BM_CarrierWaveform (benchmark::State& state)
{
    const auto type = static_cast<CarrierType> (state.range (0));
    CarrierOscillator osc;
    osc.setIncrement (static_cast<double> (state.range (1)), 48000);
    osc.reset (static_cast<int32_t> (type));
    double noise = 0.1;

    for (auto _ : state)
    {
        benchmark::DoNotOptimize (carrierWaveform (osc, type, noise));
        osc.advance();
    }
}
BENCHMARK (BM_CarrierWaveform)
    ->ArgNames ({ "type", "hz" })
    ->ArgsProduct ({ benchmark::CreateDenseRange (static_cast<int> (CarrierType::Sine),
                                                  static_cast<int> (CarrierType::Sawtooth), 1),
                     { 1000 } })
    ->Args ({ static_cast<int> (CarrierType::HalfSine), 1000 })
    ->Args ({ static_cast<int> (CarrierType::HalfSine), 100 });

static void BM_BandLayoutCompute (benchmark::State& state)
{
    BandLayout layout;
    for (auto _ : state)
    {
        layout.compute (128, 20, 20000, 48000);
        benchmark::DoNotOptimize (layout);
    }
}
BENCHMARK (BM_BandLayoutCompute);
