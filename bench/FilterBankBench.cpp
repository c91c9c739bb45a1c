// Cost of the filter-bank engine's block on stereo noise at 48 kHz (BM_FilterBankProcess also
// at 192 kHz), per sample frame. Counters (printed with a unit "s" that they do not have):
// "core %" is the share of one core needed for real time at the engine's rate; "ns/band-ch"
// the time per band, channel and sample (counting the bands of both sets while a crossfade
// runs). Band loops (an InstructionSet): 0 per band (the reference), 1 SSE2, 3 AVX2 with FMA,
// 4 AVX-512. Carriers: 0 pink noise, 2 sine, 4 square, 6 half sine.

#include "engine/carriers/PinkNoise.h"
#include "engine/filterbank/FilterBankEngine.h"

#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

using namespace sibrel;

namespace
{

constexpr double defaultRate = 48000.0;
constexpr int blockSize = 256;

struct NoiseInput
{
    std::vector<float> left, right;

    explicit NoiseInput (int samples) : left (samples), right (samples)
    {
        PinkNoiseGenerator l, r;
        l.seed (12345u, 0, 0);
        r.seed (12345u, 0, 1);
        for (int i = 0; i < samples; ++i)
        {
            left[i] = static_cast<float> (3.0 * l.nextPink());
            right[i] = static_cast<float> (3.0 * r.nextPink());
        }
    }
};

std::unique_ptr<FilterBankEngine> makeEngine (int bands, int carrier, InstructionSet loop, double rate = defaultRate)
{
    auto engine = std::make_unique<FilterBankEngine>();
    engine->setBandLoop (loop);
    EngineSettings s;
    s.bandCount = bands;
    s.carrier = carrier;
    s.minFrequency = 100.0f;
    s.maxFrequency = 10000.0f;
    engine->prepare (rate, s);
    engine->reset (0x1234u);
    engine->applySettings (s);
    return engine;
}

void report (benchmark::State& state, double bandChannels, double rate = defaultRate)
{
    // Iterations process one block each; the rate counters give seconds per frame.
    const double frames = static_cast<double> (state.iterations()) * blockSize;
    state.counters["core %"] =
        benchmark::Counter (frames / rate / 100.0, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    state.counters["ns/band-ch"] =
        benchmark::Counter (frames * bandChannels * 1e-9, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    state.SetItemsProcessed (static_cast<int64_t> (frames));
}

/** Processes the next block of the looped input. */
void processNextBlock (FilterBankEngine& engine, const NoiseInput& input, std::vector<float>& left,
                       std::vector<float>& right, int& position)
{
    std::copy_n (input.left.begin() + position, blockSize, left.begin());
    std::copy_n (input.right.begin() + position, blockSize, right.begin());
    position = (position + blockSize) & ((1 << 16) - 1);
    engine.process (left.data(), right.data(), blockSize);
    benchmark::DoNotOptimize (left.data());
}

/** A settings change outside the timing (the engine's settings-change cost has its own figure). */
void applyUntimed (benchmark::State& state, FilterBankEngine& engine, const EngineSettings& s)
{
    state.PauseTiming();
    engine.applySettings (s);
    state.ResumeTiming();
}

/** Arguments: band count, carrier type, band loop (an InstructionSet: 0 per band, 1 SSE2, 3 AVX2,
    4 AVX-512), rate in kHz. */
void BM_FilterBankProcess (benchmark::State& state)
{
    const int bands = static_cast<int> (state.range (0));
    const auto loop = static_cast<InstructionSet> (state.range (2));
    if (! bandLoopAvailable (loop))
    {
        state.SkipWithError ("this CPU does not run that band loop");
        return;
    }
    const double rate = 1000.0 * static_cast<double> (state.range (3));
    auto engine = makeEngine (bands, static_cast<int> (state.range (1)), loop, rate);
    const NoiseInput input (1 << 16);
    std::vector<float> left (blockSize), right (blockSize);
    int position = 0;

    for (auto _ : state)
    {
        processNextBlock (*engine, input, left, right, position);
    }
    report (state, 2.0 * bands, rate);
}
BENCHMARK (BM_FilterBankProcess)
    ->ArgNames ({ "bands", "carrier", "loop", "kHz" })
    ->ArgsProduct ({ { 22, 64, 128 }, { 0 }, { 4, 3, 1, 0 }, { 48, 192 } })
    ->ArgsProduct ({ { 22, 128 }, { 2, 4, 6 }, { 4, 3, 0 }, { 48, 192 } });

/** 128 bands with a layout crossfade running throughout: every 480-sample crossfade is
    started (outside the timing) by moving "start" between 100 and 101 Hz. Argument: loop. */
void BM_FilterBankCrossfade (benchmark::State& state)
{
    const auto loop = static_cast<InstructionSet> (state.range (0));
    if (! bandLoopAvailable (loop))
    {
        state.SkipWithError ("this CPU does not run that band loop");
        return;
    }
    auto engine = makeEngine (128, 0, loop);
    const NoiseInput input (1 << 16);
    std::vector<float> left (blockSize), right (blockSize);
    EngineSettings s = engine->settings;
    const int half = engine->crossfadeLength / 2; // two blocks of 240 end the crossfade
    int position = 0;
    int64_t frames = 0;

    for (auto _ : state)
    {
        s.minFrequency = s.minFrequency == 100.0f ? 101.0f : 100.0f;
        applyUntimed (state, *engine, s);

        for (int b = 0; b < 2; ++b)
        {
            std::copy_n (input.left.begin() + position, half, left.begin());
            std::copy_n (input.right.begin() + position, half, right.begin());
            position = (position + half) & ((1 << 16) - 1);
            engine->process (left.data(), right.data(), half);
        }
        frames += 2 * half;
        benchmark::DoNotOptimize (left.data());
    }

    const double f = static_cast<double> (frames);
    state.counters["core %"] =
        benchmark::Counter (f / defaultRate / 100.0, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    state.counters["ns/band-ch"] =
        benchmark::Counter (f * 512.0 * 1e-9, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK (BM_FilterBankCrossfade)->ArgNames ({ "loop" })->Arg (4)->Arg (3)->Arg (1)->Arg (0);

/** Noise carriers with a "Carrier bandwidth" glide running throughout: every block starts a
    new 10 ms glide (outside the timing) by moving the width between 60 % and 140 %, so every
    sample takes the glide path, where the slot states also follow a falling gain. Arguments:
    band count, loop. */
void BM_FilterBankCarrierGlide (benchmark::State& state)
{
    const auto loop = static_cast<InstructionSet> (state.range (1));
    if (! bandLoopAvailable (loop))
    {
        state.SkipWithError ("this CPU does not run that band loop");
        return;
    }
    const int bands = static_cast<int> (state.range (0));
    auto engine = makeEngine (bands, 0, loop);
    const NoiseInput input (1 << 16);
    std::vector<float> left (blockSize), right (blockSize);
    EngineSettings s = engine->settings;
    int position = 0;

    for (auto _ : state)
    {
        s.carrierBandwidth = s.carrierBandwidth == 60.0f ? 140.0f : 60.0f;
        applyUntimed (state, *engine, s);

        processNextBlock (*engine, input, left, right, position);
    }
    report (state, 2.0 * bands);
}
BENCHMARK (BM_FilterBankCarrierGlide)->ArgNames ({ "bands", "loop" })->ArgsProduct ({ { 22, 128 }, { 4, 3, 1, 0 } });

} // namespace

namespace
{

/** What a block costs on top of its audio when a control changes: a layout change rebuilds
    the standby set (designs, 512-point pink integrals, the overlap sums, quadratic in the
    band count); a "Carrier bandwidth" change designs a target and a 64-point integral per
    band. Arguments: band count; 0 layout change, 1 carrier-bandwidth change. */
void BM_FilterBankSettingsChange (benchmark::State& state)
{
    auto engine = makeEngine (static_cast<int> (state.range (0)), 0, fastestBandLoop());
    EngineSettings s = engine->settings;
    std::vector<float> left (blockSize), right (blockSize);

    for (auto _ : state)
    {
        state.PauseTiming();
        engine->process (left.data(), right.data(), blockSize); // any crossfade runs out
        engine->process (left.data(), right.data(), blockSize);
        if (state.range (1) == 0)
            s.minFrequency = s.minFrequency == 100.0f ? 101.0f : 100.0f;
        else
            s.carrierBandwidth = s.carrierBandwidth == 100.0f ? 60.0f : 100.0f;
        state.ResumeTiming();

        engine->applySettings (s);
    }
}
BENCHMARK (BM_FilterBankSettingsChange)
    ->ArgNames ({ "bands", "bandwidth" })
    ->ArgsProduct ({ { 22, 128 }, { 0, 1 } })
    ->Unit (benchmark::kMillisecond);

} // namespace
