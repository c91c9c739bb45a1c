// The latency the host hears while a parameter that sets it moves: few announcements, the
// exact value once the parameter rests, and a dry (and bypassed) signal that neither stops
// nor clicks when its delay moves.

#include "plugin/SibrelProcessor.h"
#include "support/ProcessorHarness.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <vector>

namespace
{

using namespace sibrel::test;

constexpr double rate = 48000.0;
constexpr int block = 384; // 188 blocks make the 1.5 s ramp
constexpr int rampBlocks = 188;
constexpr int windowLength = 240; // 5 ms
constexpr int settleBlocks = 125; // 1 s before the ramp
constexpr int restBlocks = 63;    // half a second after it

/** Counts the latency changes a host hears. */
struct LatencyListener : juce::AudioProcessorListener
{
    int changes = 0;
    void audioProcessorParameterChanged (juce::AudioProcessor*, int, float) override {}
    void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails& details) override
    {
        changes += details.latencyChanged ? 1 : 0;
    }
};

struct Setting
{
    const char* id;
    float value;
};

/** A signal with small sample-to-sample steps, so that a jump in the delayed signal stands
    out: white noise through a one-pole low-pass (about 600 Hz), different per channel. */
juce::AudioBuffer<float> smoothNoise (int samples)
{
    auto buffer = noiseBuffer (2, samples, 31, 1.0f);
    for (int c = 0; c < 2; ++c)
    {
        double y = 0.0;
        for (int i = 0; i < samples; ++i)
        {
            y += 0.08 * (buffer.getSample (c, i) - y);
            buffer.setSample (c, i, (float) y);
        }
    }
    return buffer;
}

double largestStep (const juce::AudioBuffer<float>& b, int from, int to)
{
    double step = 0.0;
    for (int c = 0; c < b.getNumChannels(); ++c)
        for (int i = std::max (from, 1); i < to; ++i)
            step = std::max (step, (double) std::abs (b.getSample (c, i) - b.getSample (c, i - 1)));
    return step;
}

/** The quietest 5 ms window (RMS over both channels, in dB), windows stepped by half. */
double quietestWindowDb (const juce::AudioBuffer<float>& b, int from, int to)
{
    double quietest = 1.0e9;
    for (int at = from; at + windowLength <= to; at += windowLength / 2)
    {
        double sum = 0.0;
        for (int c = 0; c < 2; ++c)
            for (int i = at; i < at + windowLength; ++i)
                sum += (double) b.getSample (c, i) * b.getSample (c, i);
        quietest = std::min (quietest, 10.0 * std::log10 (sum / (2.0 * windowLength) + 1.0e-30));
    }
    return quietest;
}

struct RampCase
{
    const char* what;
    std::vector<Setting> settings; // besides the spectral mode and bypass
    const char* id;
    float from, to;
};

struct RampResult
{
    int announcements = 0;  // latency changes the host heard, from the ramp on
    int silentBlocks = 0;   // blocks of the ramp and the rest after it that are all zero
    double stepRatio = 0.0; // largest output step over the input's largest step
    double dipDb = 0.0;     // quietest 5 ms output window below the input's quietest
    int finalLatency = 0;   // what the host heard at the end
    int settledLatency = 0; // a processor prepared at the ramp's end value
};

/** Bypassed in the spectral mode: one second at `from`, a 1.5 s ramp of one new value per
    block, half a second at `to`. The timer's announcement is run after every block (as often
    as it could possibly run). */
RampResult rampBypassed (const RampCase& c)
{
    auto prepared = [&] (SibrelProcessor& p, float value)
    {
        setParameter (p, "mode", 1);
        setParameter (p, "bypass", 1);
        for (const auto& s : c.settings)
            setParameter (p, s.id, s.value);
        setParameter (p, c.id, value);
        p.prepareToPlay (rate, block);
    };

    RampResult result;
    SibrelProcessor settled;
    prepared (settled, c.to);
    result.settledLatency = settled.getLatencySamples();

    SibrelProcessor p;
    prepared (p, c.from);
    LatencyListener listener;
    p.addListener (&listener);

    const int blocks = settleBlocks + rampBlocks + restBlocks;
    const auto input = smoothNoise (blocks * block);
    juce::AudioBuffer<float> output (2, input.getNumSamples());
    juce::MidiBuffer midi;
    for (int k = 0; k < blocks; ++k)
    {
        if (k == settleBlocks)
            listener.changes = 0;
        const int ramp = k - settleBlocks;
        if (ramp >= 0 && ramp < rampBlocks)
            setParameter (p, c.id, c.from + (c.to - c.from) * (float) (ramp + 1) / (float) rampBlocks);

        juce::AudioBuffer<float> buffer (2, block);
        for (int ch = 0; ch < 2; ++ch)
            buffer.copyFrom (ch, 0, input, ch, k * block, block);
        p.processBlock (buffer, midi);
        p.announceLatency();

        bool silent = true;
        for (int ch = 0; ch < 2; ++ch)
        {
            output.copyFrom (ch, k * block, buffer, ch, 0, block);
            const auto range = buffer.findMinMax (ch, 0, block);
            silent = silent && range.getStart() == 0.0f && range.getEnd() == 0.0f;
        }
        if (k >= settleBlocks)
            result.silentBlocks += silent ? 1 : 0;
    }
    p.removeListener (&listener);

    const int from = settleBlocks * block, to = blocks * block;
    result.announcements = listener.changes;
    result.stepRatio = largestStep (output, from, to) / largestStep (input, 0, to);
    result.dipDb = quietestWindowDb (input, 0, to) - quietestWindowDb (output, from, to);
    result.finalLatency = p.getLatencySamples();
    return result;
}

const RampCase rampCases[] = {
    { "start 100 to 300 Hz", {}, "start", 100.0f, 300.0f },
    { "start 300 to 100 Hz", {}, "start", 300.0f, 100.0f },
    { "fftLowMs 20 to 40 ms", {}, "fftLowMs", 20.0f, 40.0f },
    { "fftLowMs 40 to 20 ms", {}, "fftLowMs", 40.0f, 20.0f },
    { "end 8 to 2 kHz", { { "start", 100 } }, "end", 8000.0f, 2000.0f },
    { "bands 16 to 64", { { "start", 100 }, { "end", 10000 } }, "bands", 16.0f, 64.0f },
};

/** Bypassed, the output is the dry input at the latency in use: it keeps going through every
    move of the delay (no silent block, no 5 ms window more than 6 dB below the input's
    quietest), moves without a jump (no step beyond 1.5 times the input's largest), and the
    host hears of the moves at most 8 times, ending on the exact latency of the new setting. */
TEST (LatencyMoves, BypassedOutputKeepsGoingAndTheHostHearsLittle)
{
    for (const auto& c : rampCases)
    {
        SCOPED_TRACE (c.what);
        const auto r = rampBypassed (c);
        std::printf ("%-22s announcements %3d, silent blocks %3d, largest step x%.2f, quietest window %+.1f dB, "
                     "latency %d (settled %d)\n",
                     c.what, r.announcements, r.silentBlocks, r.stepRatio, -r.dipDb, r.finalLatency, r.settledLatency);
        EXPECT_EQ (r.silentBlocks, 0);
        EXPECT_LE (r.dipDb, 6.0);
        EXPECT_LE (r.stepRatio, 1.5);
        EXPECT_GE (r.announcements, 1);
        EXPECT_LE (r.announcements, 8);
        EXPECT_EQ (r.finalLatency, r.settledLatency);
    }
}

/** Where a burst of noise after silence first shows in the output: the first sample whose
    64-sample RMS reaches a tenth of the output RMS at `steadyAt`. */
int onsetOf (const juce::AudioBuffer<float>& out, int from, int steadyAt)
{
    const int length = out.getNumSamples();
    auto rms = [&] (int at)
    {
        double sum = 0.0;
        for (int i = at; i < at + 64; ++i)
            sum += (double) out.getSample (0, i) * out.getSample (0, i);
        return std::sqrt (sum / 64.0);
    };
    const double settled = rms (steadyAt);
    for (int at = from; at + 64 < length; ++at)
        if (rms (at) >= 0.1 * settled)
            return at + 64;
    return -1;
}

/** The wet output stays at the latency the host was last told: while "fftLowMs" falls from
    40 to 20 ms the host keeps hearing the longer latency until the parameter rests, and a
    burst right after the ramp comes out that much later than from a processor settled at
    20 ms; after the rest, as early as that processor's. */
TEST (LatencyMoves, TheWetPathStaysAtTheAnnouncedLatency)
{
    constexpr int burstLength = 12000;
    auto silence = [] (int samples)
    {
        juce::AudioBuffer<float> buffer (2, samples);
        buffer.clear();
        return buffer;
    };
    auto prepared = [] (SibrelProcessor& p, float lowMs)
    {
        setParameter (p, "mode", 1);
        setParameter (p, "fftLowMs", lowMs);
        setParameter (p, "carrier", 2); // a sine carrier: the onset is not hidden in noise
        // Only the bands above about 1.5 kHz sound, whose sines are short against the window
        // the onset is found with; all bands are lined up at the latency of the lowest.
        for (int band = 1; band <= 12; ++band)
            setParameter (p, "bandGain" + juce::String (band), -60.0f);
        p.prepareToPlay (rate, block);
    };
    auto burstAfter = [&] (SibrelProcessor& p)
    {
        auto input = silence (burstLength);
        const auto noise = noiseBuffer (2, burstLength / 2, 5);
        for (int ch = 0; ch < 2; ++ch)
            input.copyFrom (ch, burstLength / 4, noise, ch, 0, burstLength / 2);
        const auto out = render (p, input, 2, fixedBlocks (block));
        return onsetOf (out, burstLength / 4, 3 * burstLength / 4 - 64) - burstLength / 4;
    };

    SibrelProcessor settled;
    prepared (settled, 20.0f);
    const int settledLatency = settled.getLatencySamples();
    render (settled, silence (48000), 2, fixedBlocks (block));
    const int settledOnset = burstAfter (settled);

    SibrelProcessor p;
    prepared (p, 40.0f);
    const int toldLatency = p.getLatencySamples();
    ASSERT_GT (toldLatency - settledLatency, 400);
    for (int k = 0; k < 125; ++k)
    {
        setParameter (p, "fftLowMs", 40.0f - 20.0f * (float) (k + 1) / 125.0f);
        render (p, silence (block), 2, fixedBlocks (block));
    }
    p.announceLatency();
    EXPECT_EQ (p.getLatencySamples(), toldLatency) << "the parameter has not rested yet";
    const int heldOnset = burstAfter (p);
    EXPECT_NEAR (heldOnset - settledOnset, toldLatency - settledLatency, 32);

    render (p, silence (24000), 2, fixedBlocks (block));
    p.announceLatency();
    EXPECT_EQ (p.getLatencySamples(), settledLatency);
    EXPECT_NEAR (burstAfter (p), settledOnset, 32);
}

} // namespace
