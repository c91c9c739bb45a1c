// The whole processBlock as a host calls it: stereo, 512-sample blocks, at the host rate given
// as the argument (48 and 192 kHz). The "core%" counter is the share of one core needed to keep
// up in real time at that rate.

#include "plugin/SibrelProcessor.h"

#include <benchmark/benchmark.h>

#include <memory>

namespace
{

struct Setting
{
    const char* id;
    float value;
};

void setReal (SibrelProcessor& p, const char* id, float value)
{
    auto* param = dynamic_cast<juce::RangedAudioParameter*> (p.parameters.getParameter (id));
    param->setValueNotifyingHost (param->convertTo0to1 (value));
}

void runProcessor (benchmark::State& state, std::initializer_list<Setting> settings)
{
    juce::ScopedJuceInitialiser_GUI juce;
    auto processor = std::make_unique<SibrelProcessor>();
    for (const auto& s : settings)
        setReal (*processor, s.id, s.value);
    const auto rate = static_cast<double> (state.range (0));
    processor->prepareToPlay (rate, 512);

    juce::AudioBuffer<float> block (2, 512);
    juce::Random random (1);
    juce::MidiBuffer midi;

    // Settle (a mode or layout change happens on the first block).
    for (int i = 0; i < 20; ++i)
        processor->processBlock (block, midi);

    for (auto _ : state)
    {
        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < 512; ++i)
                block.setSample (c, i, random.nextFloat() - 0.5f);
        processor->processBlock (block, midi);
        benchmark::DoNotOptimize (block.getReadPointer (0));
    }

    state.counters["core%"] = benchmark::Counter (512.0 / rate / 100.0, benchmark::Counter::kIsIterationInvariantRate
                                                                            | benchmark::Counter::kInvert);
}

void BM_Processor_Defaults (benchmark::State& state) { runProcessor (state, {}); }
void BM_Processor_FilterBank128 (benchmark::State& state) { runProcessor (state, { { "bands", 128 } }); }
void BM_Processor_Spectral4096 (benchmark::State& state) { runProcessor (state, { { "mode", 1 }, { "fftFrame", 5 } }); }
void BM_Processor_Internal8k (benchmark::State& state) { runProcessor (state, { { "sampleRate", 8000 } }); }

} // namespace

BENCHMARK (BM_Processor_Defaults)->ArgName ("rate")->Arg (48000)->Arg (192000)->Unit (benchmark::kMicrosecond);
BENCHMARK (BM_Processor_FilterBank128)->ArgName ("rate")->Arg (48000)->Arg (192000)->Unit (benchmark::kMicrosecond);
BENCHMARK (BM_Processor_Spectral4096)->ArgName ("rate")->Arg (48000)->Arg (192000)->Unit (benchmark::kMicrosecond);
BENCHMARK (BM_Processor_Internal8k)->ArgName ("rate")->Arg (48000)->Arg (192000)->Unit (benchmark::kMicrosecond);
