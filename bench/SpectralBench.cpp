// Cost of the spectral mode per stereo sample: the analysis (pushInput over a block, hops
// included), its parts, and the whole block (SpectralEngine::process).
// "core%" is the share of one core the measured work takes for real time at 48 kHz (stereo).

#include "engine/spectral/RealFft.h"
#include "engine/spectral/SpectralEngine.h"

#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_dsp/juce_dsp.h>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <ctime>
#include <memory>
#include <random>
#include <vector>

using namespace sibrel;

namespace
{
constexpr int blockLength = 4096; // a multiple of the hop, so every block has 128 hops

std::vector<double> noiseBlock (unsigned seed)
{
    std::minstd_rand random (seed);
    std::uniform_real_distribution<double> uniform (-1.0, 1.0);
    std::vector<double> block (2 * blockLength);
    for (double& x : block)
        x = uniform (random);
    return block;
}

std::vector<float> noiseFrame (int length)
{
    const std::vector<double> block = noiseBlock (3);
    std::vector<float> frame (static_cast<size_t> (length));
    for (size_t i = 0; i < frame.size(); ++i)
        frame[i] = static_cast<float> (block[i % block.size()]);
    return frame;
}

/** CPU time of the measuring thread over the whole loop, turned into plain per-sample
    counters (Google Benchmark's rate counters would print these with a unit of seconds).
    CPU rather than wall time because the build machines are shared: time spent waiting for
    a core is not the analysis' cost. */
class PerSampleClock
{
public:
    PerSampleClock() : start (std::clock()) {}

    void report (benchmark::State& state, double samples) const
    {
        const double ns = static_cast<double> (std::clock() - start) * 1e9 / CLOCKS_PER_SEC;
        state.counters["ns/sample"] = ns / samples;
        state.counters["core%"] = ns / samples * 48000.0 * 1e-9 * 100.0;
    }

private:
    std::clock_t start;
};

/** An engine prepared as the processor prepares it, at 48 kHz. */
std::unique_ptr<SpectralEngine> preparedEngine (int order, const EngineSettings& settings)
{
    auto engine = std::make_unique<SpectralEngine>();
    engine->allocateStorage (48000.0);
    engine->setSampleRate (48000.0);
    engine->prepare (order, settings);
    return engine;
}
} // namespace

// Args: frame order (7 = "128 Fast", 9 = "512 Fine", 12 = "4096"), band count, and for
// BM_SpectralPushInputWithKernel the delay line's kernel (as in BM_WarpedChainHopOrder; the
// engine otherwise uses the fastest this CPU runs).
static void spectralPushInput (benchmark::State& state, int kernelArg)
{
    juce::ScopedNoDenormals noDenormals;
    EngineSettings settings;
    settings.bandCount = static_cast<int> (state.range (1));
    settings.minFrequency = 100.0f;
    settings.maxFrequency = settings.bandCount > 16 ? 20000.0f : 10000.0f;
    const auto engine = preparedEngine (static_cast<int> (state.range (0)), settings);
    if (kernelArg >= 0)
    {
        const auto kernel = static_cast<InstructionSet> (kernelArg);
        if (! WarpedDelayLine::kernelAvailable (kernel))
        {
            state.SkipWithError ("kernel not available on this CPU");
            return;
        }
        engine->delayLine.setKernel (kernel);
    }

    const std::vector<double> block = noiseBlock (1);
    const PerSampleClock clock;
    for (auto _ : state)
    {
        for (int i = 0; i < blockLength; ++i)
            engine->pushInput (block[2 * i], block[2 * i + 1]);
        benchmark::DoNotOptimize (engine->channels[0].level[0]);
    }
    clock.report (state, static_cast<double> (state.iterations()) * blockLength);
    state.SetLabel ("taps " + std::to_string (engine->tapCount) + ", fft " + std::to_string (engine->fftSize));
}
static void BM_SpectralPushInput (benchmark::State& state) { spectralPushInput (state, -1); }
BENCHMARK (BM_SpectralPushInput)
    ->ArgNames ({ "order", "bands" })
    ->ArgsProduct ({ { 7, 9, 12 }, { 16, 128 } })
    ->Unit (benchmark::kMicrosecond);

static void BM_SpectralPushInputWithKernel (benchmark::State& state)
{
    spectralPushInput (state, static_cast<int> (state.range (2)));
}
BENCHMARK (BM_SpectralPushInputWithKernel)
    ->ArgNames ({ "order", "bands", "kernel" })
    ->ArgsProduct ({ { 12 }, { 16 }, { 1, 2, 4 } })
    ->Unit (benchmark::kMicrosecond);

// The warped delay line alone, a hop at a time with each kernel this CPU runs (the engine uses
// the fastest), and in the plain per-sample order. Args: taps, kernel (an InstructionSet: 0 plain C++, 1 SSE2,
// 2 AVX, 4 AVX-512).
static void BM_WarpedChainHopOrder (benchmark::State& state)
{
    const int taps = static_cast<int> (state.range (0));
    const auto kernel = static_cast<InstructionSet> (state.range (1));
    if (! WarpedDelayLine::kernelAvailable (kernel))
    {
        state.SkipWithError ("kernel not available on this CPU");
        return;
    }
    auto line = std::make_unique<WarpedDelayLine>();
    line->setKernel (kernel);
    std::vector<float> left (taps), right (taps);
    const std::vector<double> block = noiseBlock (2);

    const PerSampleClock clock;
    for (auto _ : state)
    {
        for (int h = 0; h < blockLength / 32; ++h)
            line->processHop (reinterpret_cast<const WarpedDelayLine::Pair*> (block.data()) + 32 * h, 32, taps, 0.77306,
                              left.data(), right.data());
        benchmark::DoNotOptimize (left[taps - 1]);
    }
    clock.report (state, static_cast<double> (state.iterations()) * blockLength);
}
BENCHMARK (BM_WarpedChainHopOrder)
    ->ArgNames ({ "taps", "kernel" })
    ->ArgsProduct ({ { 128, 512, 4096 }, { 0, 1, 2, 4 } })
    ->Unit (benchmark::kMicrosecond);

static void BM_WarpedChainPerSample (benchmark::State& state)
{
    const int taps = static_cast<int> (state.range (0));
    auto line = std::make_unique<WarpedDelayLine>();
    std::vector<float> left (taps), right (taps);
    const std::vector<double> block = noiseBlock (2);

    const PerSampleClock clock;
    for (auto _ : state)
    {
        for (int i = 0; i < blockLength; ++i)
            line->processSampleReference ({ block[2 * i], block[2 * i + 1] }, taps, 0.77306,
                                          (i & 31) == 31 ? left.data() : nullptr, right.data());
        benchmark::DoNotOptimize (left[taps - 1]);
    }
    clock.report (state, static_cast<double> (state.iterations()) * blockLength);
}
BENCHMARK (BM_WarpedChainPerSample)->Arg (128)->Arg (512)->Arg (4096)->Unit (benchmark::kMicrosecond);

// The hop's transforms, per stereo sample: the per-sample figure counts the number of
// transforms a 32-sample hop needs.

// JUCE's real forward transform, two per hop (one per channel). Arg: order.
static void BM_FftJuceReal (benchmark::State& state)
{
    const int order = static_cast<int> (state.range (0));
    juce::dsp::FFT fft (order);
    const std::vector<float> frame = noiseFrame (1 << order);
    std::vector<float> buffer (2u << order);

    const PerSampleClock clock;
    for (auto _ : state)
    {
        std::copy (frame.begin(), frame.end(), buffer.begin()); // transformed in place
        fft.performRealOnlyForwardTransform (buffer.data(), true);
        benchmark::DoNotOptimize (buffer[2]);
    }
    clock.report (state, static_cast<double> (state.iterations()) * 16.0);
}
BENCHMARK (BM_FftJuceReal)->Arg (12)->Arg (13)->Unit (benchmark::kMicrosecond);

// JUCE's complex transform with left and right packed as real and imaginary parts: one per
// hop (the split into two spectra is not included). Arg: order.
static void BM_FftJucePackedStereo (benchmark::State& state)
{
    const int order = static_cast<int> (state.range (0));
    juce::dsp::FFT fft (order);
    const std::vector<float> frame = noiseFrame (2 << order);
    std::vector<juce::dsp::Complex<float>> output (1u << order);
    const auto* input = reinterpret_cast<const juce::dsp::Complex<float>*> (frame.data());

    const PerSampleClock clock;
    for (auto _ : state)
    {
        fft.perform (input, output.data(), false);
        benchmark::DoNotOptimize (output[1]);
    }
    clock.report (state, static_cast<double> (state.iterations()) * 32.0);
}
BENCHMARK (BM_FftJucePackedStereo)->Arg (12)->Arg (13)->Unit (benchmark::kMicrosecond);

// Our real transform as the hop calls it, two per hop. Args: order, samples given (the
// rest of the frame is implied zeros: 512 and 4096 taps are "512 Fine" and "4096").
static void BM_FftOwnReal (benchmark::State& state)
{
    const int order = static_cast<int> (state.range (0));
    const int count = static_cast<int> (state.range (1));
    RealFft fft (order);
    const std::vector<float> input = noiseFrame (count);
    std::vector<float> spectrum ((1u << order) + 2);

    const PerSampleClock clock;
    for (auto _ : state)
    {
        fft.forward (input.data(), count, spectrum.data()); // out of place: the input stays
        benchmark::DoNotOptimize (spectrum[2]);
    }
    clock.report (state, static_cast<double> (state.iterations()) * 16.0);
}
BENCHMARK (BM_FftOwnReal)
    ->ArgNames ({ "order", "count" })
    ->Args ({ 12, 512 })
    ->Args ({ 12, 4096 })
    ->Args ({ 13, 4096 })
    ->Args ({ 13, 8192 })
    ->Unit (benchmark::kMicrosecond);

// A rebuild runs on the audio thread at the start of a block whenever "bands", "start",
// "end" or "fftLowMs" change. Args: band count, top of the range in Hz (20..40 Hz with 128
// bands is the crowded layout where most bands use direct sums).
static void BM_SpectralRebuild (benchmark::State& state)
{
    EngineSettings settings;
    settings.bandCount = static_cast<int> (state.range (0));
    settings.minFrequency = 20.0f;
    settings.maxFrequency = static_cast<float> (state.range (1));
    const auto engine = preparedEngine (9, settings);

    for (auto _ : state)
    {
        engine->rebuild();
        benchmark::DoNotOptimize (engine->latencySamples);
    }
}
BENCHMARK (BM_SpectralRebuild)
    ->ArgNames ({ "bands", "top" })
    ->Args ({ 16, 10000 })
    ->Args ({ 128, 20000 })
    ->Args ({ 128, 40 })
    ->Unit (benchmark::kMillisecond);

// The whole block of this mode, SpectralEngine::process, on stereo noise in blocks of 256:
// input stage, analysis (hops included), band synthesis, output stage and delayed dry mix.
// "core%" as above, for real time at 48 kHz (twice that at 96 kHz, where the frame and the
// taps are the same). Args: frame order, band count (16 and 22 on 100..10000 Hz, 128 on
// 20..20000 Hz), carrier (0 pink noise, 2 sine, 4 square), band loop (an InstructionSet:
// 0 per band, 1 SSE2, 3 AVX2, 4 AVX-512).
static void BM_SpectralProcess (benchmark::State& state)
{
    juce::ScopedNoDenormals noDenormals;
    const auto loop = static_cast<InstructionSet> (state.range (3));
    if (! bandLoopAvailable (loop))
    {
        state.SkipWithError ("this CPU does not run that band loop");
        return;
    }
    EngineSettings settings;
    settings.spectralMode = true;
    settings.bandCount = static_cast<int> (state.range (1));
    settings.minFrequency = settings.bandCount > 22 ? 20.0f : 100.0f;
    settings.maxFrequency = settings.bandCount > 22 ? 20000.0f : 10000.0f;
    settings.carrier = static_cast<int> (state.range (2));
    const auto engine = preparedEngine (static_cast<int> (state.range (0)), settings);
    engine->setBandLoop (loop);
    engine->reset (0x1234u);
    engine->updateCarrierBandwidth (false);
    engine->applySettings();

    constexpr int block = 256;
    const std::vector<double> noise = noiseBlock (1);
    std::vector<float> left (blockLength), right (blockLength);
    int position = 0;

    const PerSampleClock clock;
    for (auto _ : state)
    {
        for (int i = 0; i < block; ++i)
        {
            left[i] = static_cast<float> (noise[2 * (position + i)]);
            right[i] = static_cast<float> (noise[2 * (position + i) + 1]);
        }
        position = (position + block) % blockLength;
        engine->process (left.data(), right.data(), block);
        benchmark::DoNotOptimize (left[0]);
    }
    clock.report (state, static_cast<double> (state.iterations()) * block);
    state.SetLabel ("taps " + std::to_string (engine->tapCount) + ", fft " + std::to_string (engine->fftSize));
}
BENCHMARK (BM_SpectralProcess)
    ->ArgNames ({ "order", "bands", "carrier", "loop" })
    ->ArgsProduct ({ { 9 }, { 16, 22, 128 }, { 0 }, { 4, 3, 1, 0 } })
    ->ArgsProduct ({ { 12 }, { 16, 22, 128 }, { 0 }, { 4, 3, 0 } })
    ->ArgsProduct ({ { 9 }, { 22, 128 }, { 2, 4 }, { 4, 3, 0 } })
    ->Unit (benchmark::kMicrosecond);
