// A new internal rate, processing mode or FFT frame while a signal plays: the wet output goes
// on at the level of processors settled at either end, with no gap and no burst, whether the
// parameter jumps once, ramps, sweeps or keeps switching.
//
// The input is steady noise, so the settled processors' levels stand still and every 1 ms
// window of the changing run can be held against them: its level against the quieter settled
// one's (smoothed over 20 ms, so their own noise does not count), and its quietest and loudest
// window against the settled ones' quietest and loudest over the same stretch.

#include "plugin/SibrelProcessor.h"
#include "support/ProcessorHarness.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <functional>
#include <vector>

namespace
{

using namespace sibrel::test;

constexpr double hostRate = 48000.0;
constexpr int block = 512;
constexpr int window = 48;     // 1 ms
constexpr int reference = 960; // 20 ms, the settled level around a window
constexpr int settleSamples = (int) hostRate;
constexpr int restSamples = (int) (0.3 * hostRate);

struct Setting
{
    const char* id;
    float value;
};

/** The value of the changing parameter at host sample `at` after the change begins (`length`
    samples of change); called once per block. */
using Motion = std::function<float (int at)>;

struct Row
{
    const char* what;
    std::vector<Setting> fixture;
    const char* id;
    float from, to; // the settled ends (for sweeps and alternations, the two extremes)
    double seconds; // how long the parameter moves (0: one jump)
    Motion motion;
};

Motion jumpTo (float value)
{
    return [value] (int) { return value; };
}

Motion rampOver (float from, float to, double seconds)
{
    return [=] (int at) { return from + (to - from) * (float) std::min (1.0, at / (seconds * hostRate)); };
}

std::vector<Row> rows()
{
    const std::vector<Setting> filterBank{ { "mode", 0 } }, spectral{ { "mode", 1 } };
    auto with = [] (std::vector<Setting> a, std::vector<Setting> b)
    {
        a.insert (a.end(), b.begin(), b.end());
        return a;
    };
    return {
        { "sampleRate 24000 -> 23990", filterBank, "sampleRate", 24000, 23990, 0, jumpTo (23990) },
        { "sampleRate 48000 -> 24000, filter bank", filterBank, "sampleRate", 48000, 24000, 0, jumpTo (24000) },
        { "sampleRate 48000 -> 24000, spectral", spectral, "sampleRate", 48000, 24000, 0, jumpTo (24000) },
        { "sampleRate ramp 48000 -> 16000 in 1 s, filter bank", filterBank, "sampleRate", 48000, 16000, 1,
          rampOver (48000, 16000, 1) },
        { "sampleRate ramp 48000 -> 16000 in 1 s, spectral", spectral, "sampleRate", 48000, 16000, 1,
          rampOver (48000, 16000, 1) },
        { "sampleRate 2 Hz sweep 32000..16000, 2 s", filterBank, "sampleRate", 32000, 16000, 2,
          [] (int at) {
              return (float) (24000.0
                              + 8000.0 * std::cos (2.0 * juce::MathConstants<double>::pi * 2.0 * at / hostRate));
          } },
        { "mode filter bank -> spectral", filterBank, "mode", 0, 1, 0, jumpTo (1) },
        { "mode alternating every 10 blocks, 2 s", filterBank, "mode", 0, 1, 2,
          [] (int at) { return (float) (1 - (at / (10 * block)) % 2); } },
        { "mode alternating every block, 2 s", filterBank, "mode", 0, 1, 2,
          [] (int at) { return (float) (1 - (at / block) % 2); } },
        { "fftFrame 512 -> 2048", with (spectral, { { "fftFrame", 2 } }), "fftFrame", 2, 4, 0, jumpTo (4) },
    };
}

/** Steady noise, different per channel. */
juce::AudioBuffer<float> steadyInput (int samples) { return noiseBuffer (2, samples, 11, 0.25f); }

struct Run
{
    juce::AudioBuffer<float> output;
    float lastValue = 0.0f; // the value the parameter rests at
    int latency = 0;        // what the host hears at the end
};

/** A processor prepared with the row's fixture and `startValue`; with `motion`, the parameter
    moves as it says from the end of the settling second on, and rests after the row's seconds. */
Run run (const Row& row, float startValue, const Motion* motion, const juce::AudioBuffer<float>& input)
{
    SibrelProcessor p;
    for (const auto& s : row.fixture)
        setParameter (p, s.id, s.value);
    setParameter (p, row.id, startValue);
    p.prepareToPlay (hostRate, block);

    Run r;
    r.lastValue = startValue;
    const int moving = (int) (row.seconds * hostRate);
    int at = 0;
    r.output =
        render (p, input, 2,
                [&]
                {
                    if (motion != nullptr && at >= settleSamples)
                        setParameter (p, row.id, r.lastValue = (*motion) (std::min (at - settleSamples, moving)));
                    at += block;
                    return block;
                });
    // Half a second more for the latency schedule to settle however late the last handover began.
    render (p, steadyInput (settleSamples / 2), 2, fixedBlocks (block));
    p.announceLatency();
    r.latency = p.getLatencySamples();
    return r;
}

/** Mean square over both channels of [from, from + length). */
double power (const juce::AudioBuffer<float>& y, int from, int length)
{
    double sum = 0.0;
    for (int c = 0; c < 2; ++c)
        for (int i = from; i < from + length; ++i)
            sum += (double) y.getSample (c, i) * y.getSample (c, i);
    return sum / (2.0 * length);
}

double decibels (double meanSquare) { return 10.0 * std::log10 (meanSquare + 1.0e-30); }

struct Result
{
    double quietestDb = 0.0;   // quietest 1 ms window re the settled processors' quietest
    double loudestDb = 0.0;    // loudest 1 ms window re the settled processors' loudest
    int millisecondsBelow = 0; // 1 ms windows more than 20 dB under the quieter settled level
};

Result measure (const juce::AudioBuffer<float>& changing, const juce::AudioBuffer<float>& before,
                const juce::AudioBuffer<float>& after, int from, int to)
{
    double quietest = 1.0e9, loudest = -1.0e9, settledQuietest = 1.0e9, settledLoudest = -1.0e9;
    Result r;
    for (int at = from; at + window <= to; at += window)
    {
        const double level = decibels (power (changing, at, window));
        quietest = std::min (quietest, level);
        loudest = std::max (loudest, level);
        for (const auto* settled : { &before, &after })
        {
            const double own = decibels (power (*settled, at, window));
            settledQuietest = std::min (settledQuietest, own);
            settledLoudest = std::max (settledLoudest, own);
        }
        const int around = std::clamp (at + window / 2 - reference / 2, 0, changing.getNumSamples() - reference);
        const double quieterSettled =
            std::min (decibels (power (before, around, reference)), decibels (power (after, around, reference)));
        r.millisecondsBelow += level < quieterSettled - 20.0 ? 1 : 0;
    }
    r.quietestDb = quietest - settledQuietest;
    r.loudestDb = loudest - settledLoudest;
    return r;
}

// The change may leave the wet level anywhere between the settled ends; it may not fall silent
// (no window more than 20 dB under the quieter end, the quietest no more than 10 dB under
// theirs, where a restart from silence reaches -140 dB and below) and may not burst (the
// loudest no more than 6 dB over theirs). Once the parameter rests, the host hears the latency
// of a processor prepared at the value it rests at.
TEST (ConfigurationChange, TheWetSignalGoesOnAtTheSettledLevel)
{
    std::printf ("%-52s %14s %14s %10s\n", "change", "quietest 1 ms", "loudest 1 ms", "ms < -20");
    for (const auto& row : rows())
    {
        SCOPED_TRACE (row.what);
        const int changeSamples = (int) (row.seconds * hostRate);
        const auto input = steadyInput (settleSamples + changeSamples + restSamples);
        const auto changing = run (row, row.from, &row.motion, input);
        const auto before = run (row, row.from, nullptr, input);
        const auto after = run (row, row.to, nullptr, input);
        const auto restsAt = run (row, changing.lastValue, nullptr, steadyInput (block));

        const auto r = measure (changing.output, before.output, after.output, settleSamples, input.getNumSamples());
        std::printf ("%-52s %+11.1f dB %+11.1f dB %7d of %d\n", row.what, r.quietestDb, r.loudestDb,
                     r.millisecondsBelow, (changeSamples + restSamples) / window);
        EXPECT_EQ (r.millisecondsBelow, 0);
        EXPECT_GE (r.quietestDb, -10.0);
        EXPECT_LE (r.loudestDb, 6.0);
        EXPECT_EQ (changing.latency, restsAt.latency) << "the latency after the rest";
    }
}

} // namespace
