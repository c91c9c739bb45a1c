// Every automatable parameter stepped minimum → maximum → default on a steady input, in both
// modes: no step may click or zipper.
//
// A vocoder's output is a sum of band tones, so a sample-to-sample jump means little on its
// own: at 8 kHz a tone moves by its own amplitude from one sample to the next. Instead the
// carriers are sines at the band centres (periodic and deterministic) and the top centre is
// 8 kHz, so the steady output has almost nothing above 15 kHz, while a click (a hard gain
// jump, a cleared state, a discontinuity) is broadband and lands there. A step is measured as
// the largest high-passed sample in the 0.3 s after it beyond the largest in the steady
// stretches before the step and at the end of its segment, relative to the signal's peak.

#include "engine/bands/BandLayout.h"
#include "plugin/ParameterTable.h"
#include "plugin/Parameters.h"
#include "plugin/SibrelProcessor.h"
#include "support/ProcessorHarness.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace
{

using namespace sibrel::test;
using juce::AudioBuffer;

constexpr double pi = juce::MathConstants<double>::pi;
constexpr double hostRate = 48000.0;
constexpr int block = 256;
constexpr int segment = 56 * block; // 0.3 s: one settling stretch, then one per step
constexpr int steady = 16 * block;  // 85 ms of steady output at either end of a step
constexpr int steps = 3;            // minimum, maximum, default
constexpr int defaultBands = 22;    // the default layout: 22 bands, 140 Hz to 8 kHz

/** How a step of the parameter is expected to sound in one mode. */
enum class Expect
{
    smooth,     // 20 ms one-poles, 10 ms coefficient glides, 96-sample carrier fades, envelope times,
                // 20 ms crossfades to a new internal rate, mode or frame
    layoutFade, // a 10 ms equal-power crossfade to a new band set
    restart,    // by design no crossfade: the engine starts again from silence
    rounding,   // the output bit depth: only rounds, no state touched
    unchanged,  // no effect in this mode: bit for bit the output of a run without the step
};

/** Windowed-sinc high-pass (Blackman, 65 taps, 15 kHz): below -75 dB under 12 kHz and flat
    from 17 kHz, so the steady band tones barely pass and a click does. */
std::vector<double> makeHighPass()
{
    constexpr int taps = 65, middle = taps / 2;
    constexpr double cutoff = 15000.0 / hostRate;
    std::vector<double> lowPass (taps);
    double sum = 0.0;
    for (int n = 0; n < taps; ++n)
    {
        const double t = n - middle;
        const double sinc = n == middle ? 2.0 * cutoff : std::sin (2.0 * pi * cutoff * t) / (pi * t);
        const double phase = 2.0 * pi * n / (taps - 1);
        lowPass[(size_t) n] = sinc * (0.42 - 0.5 * std::cos (phase) + 0.08 * std::cos (2.0 * phase));
        sum += lowPass[(size_t) n];
    }
    std::vector<double> kernel (taps);
    for (int n = 0; n < taps; ++n)
        kernel[(size_t) n] = (n == middle ? 1.0 : 0.0) - lowPass[(size_t) n] / sum;
    return kernel;
}

const std::vector<double>& highPass()
{
    static const auto kernel = makeHighPass();
    return kernel;
}

/** The high-pass's largest response to a unit step: what a jump of the whole signal shows. */
double highPassStepPeak()
{
    double sum = 0.0, peak = 0.0;
    for (double h : highPass())
        peak = std::max (peak, std::abs (sum += h));
    return peak;
}

// A jump of d in the signal shows up to highPassStepPeak()·d (about 0.19 d) above 15 kHz.
// Smooth steps may add at most -50 dB re the signal peak there: a hard gain jump of 3 dB adds
// more wherever it lands (TheMeasureCatchesSmallJumps), the smooth steps here add -61 dB at most.
constexpr double smoothAllowance = 0.003;

// An equal-power crossfade ends with the old set's gain falling from √(1/480) to 0 in one
// sample (10 ms at 48 kHz): a jump of up to 4.6 % of the signal. The new set starts from rest,
// so its filters ring up as if the input had only just begun and briefly light neighbouring
// bands: -34 dB re peak more. A switch without the fade cuts the whole signal.
const double layoutFadeAllowance = highPassStepPeak() * std::sqrt (1.0 / 480.0) + 0.02;

// A restart cuts the wet signal to silence: a jump of at most the signal itself, no burst.
const double restartAllowance = highPassStepPeak();

struct Setting
{
    const char* id;
    float value;
};

struct Row
{
    juce::String id;
    const char* group; // the class in the summary
    Expect filterBank, spectral;
    std::vector<Setting> fixture;   // on top of the common one
    double ownAllowance = 0.0;      // > 0: a row held to its own bound, stated in its comment
    std::vector<float> values = {}; // the three steps when not minimum, maximum, default
};

/** Every parameter of the table, the band gains as one class of representative bands. */
std::vector<Row> rows()
{
    using E = Expect;
    // Noise width and carrier bandwidth act on noise carriers only (the sine passes neither):
    // their rows run the fixed-seed pink carrier, which is just as deterministic.
    const std::vector<Setting> noiseCarrier{ { "carrier", 1 } };
    std::vector<Row> r{
        // The spectral engine carries its analysis into a new layout and crossfades a jump;
        // after a far jump its analysis chain restarts and the new levels arrive with the
        // attack (-27 dB re peak at worst, where the filter bank's fade stays under -31):
        // held to the restart allowance.
        { "bands", "layout", E::layoutFade, E::restart, {} },
        { "start", "layout", E::layoutFade, E::restart, {} },
        { "end", "layout", E::layoutFade, E::restart, {} },
        { "fftLowMs", "layout", E::unchanged, E::restart, {} },
        // The input width feeds only the analysis, whose envelope followers would smooth even a
        // jump: this row guards the analysis against disturbance, not the width's own smoother.
        { "inputWidth", "widths", E::smooth, E::smooth, {} },
        { "outputWidth", "widths", E::smooth, E::smooth, noiseCarrier },
        // The carrier filter glides through designed filters with its level compensation along
        // the way; stepping through the waypoints still leaves a little energy above 15 kHz
        // (about −41 dB re peak in both modes, where a linear coefficient glide reached −1.7 dB
        // with 10 ms bursts of up to +13 dB). Held just above what it reaches.
        { "carrierBandwidth", "carrier bandwidth", E::smooth, E::smooth, noiseCarrier, 0.015 },
        { "attack", "times", E::smooth, E::smooth, {} },
        { "release", "times", E::smooth, E::smooth, {} },
        { "gain", "gains", E::smooth, E::smooth, {} },
        { "bypass", "bypass", E::smooth, E::smooth, {} },
        // Pink noise → half sine → pink noise: 96-sample carrier-type fades. The pink noise takes
        // a fresh seed per instance: over 50 seeds its high band stayed under -51 dB re peak and
        // its worst step at -62 dB.
        { "carrier", "carrier", E::smooth, E::smooth, {} },
        // Selecting "Fixed-seed pink" resets the engine with the fixed seed, so that the noise
        // starts the same every time: a restart, not a fade.
        { "carrier", "fixed-seed pink", E::restart, E::restart, {}, 0.0, { 1, 6, 1 } },
        // A new mode, frame or internal rate is prepared beside the configuration playing and
        // crossfaded to once it sounds (-75 dB re peak at worst, where a restart from silence
        // reached -17 dB); the latency changes with the rate and the mode.
        { "mode", "mode, frame, rate", E::smooth, E::smooth, {} },
        { "fftFrame", "mode, frame, rate", E::unchanged, E::smooth, {} },
        { "sampleRate", "mode, frame, rate", E::smooth, E::smooth, {} },
        { "fftSize", "ignored", E::unchanged, E::unchanged, {} },
        // 4 bits adds steps by design: judged as rounding against the unchanged run instead.
        { "bitDepth", "bit depth", E::rounding, E::rounding, {} },
    };
    // The lowest, a middle and the top band of the default layout, and bands it does not use.
    for (int band : { 1, 11, 22 })
        r.push_back ({ sibrel::params::bandGainId (band), "band gains", E::smooth, E::smooth, {} });
    for (int band : { 23, 128 })
        r.push_back ({ sibrel::params::bandGainId (band), "band gains", E::unchanged, E::unchanged, {} });
    return r;
}

/** Three steady tones at the centres of bands 1, 11 and 22 of the default layout, with
    different levels and phases left and right so that the input width matters. */
AudioBuffer<float> steadyInput (int samples)
{
    sibrel::BandLayout layout;
    layout.compute (defaultBands, 140.0, 8000.0, hostRate);
    const double hz[] = { layout.centreHz[0], layout.centreHz[10], layout.centreHz[21] };
    const double levels[2][3] = { { 0.15, 0.15, 0.15 }, { 0.08, 0.15, 0.1 } };
    const double phases[2][3] = { { 0.0, 0.0, 0.0 }, { 1.0, 2.0, 0.5 } };

    AudioBuffer<float> buffer (2, samples);
    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < samples; ++i)
        {
            double x = 0.0;
            for (int k = 0; k < 3; ++k)
                x += levels[ch][k] * std::sin (2.0 * pi * hz[k] * i / hostRate + phases[ch][k]);
            buffer.setSample (ch, i, (float) x);
        }
    return buffer;
}

/** The high-passed channels of `y` over [from, to), zero elsewhere (causal: output n sees
    input up to n). */
std::vector<std::vector<double>> highPassed (const AudioBuffer<float>& y, int from = 0, int to = -1)
{
    const auto& kernel = highPass();
    to = to < 0 ? y.getNumSamples() : to;
    std::vector<std::vector<double>> out ((size_t) y.getNumChannels(),
                                          std::vector<double> ((size_t) y.getNumSamples()));
    for (int ch = 0; ch < y.getNumChannels(); ++ch)
        for (int n = from; n < to; ++n)
        {
            double sum = 0.0;
            for (int k = 0; k < (int) kernel.size() && k <= n; ++k)
                sum += kernel[(size_t) k] * y.getSample (ch, n - k);
            out[(size_t) ch][(size_t) n] = sum;
        }
    return out;
}

struct Measure
{
    double click = 0.0;     // high-passed peak after the step beyond the steady one, re the signal peak
    double hfRatio = 0.0;   // high-passed peak after the step over the steady one
    double jumpRatio = 0.0; // largest sample-to-sample jump after the step over the steady one

    void keepWorst (const Measure& m)
    {
        click = std::max (click, m.click);
        hfRatio = std::max (hfRatio, m.hfRatio);
        jumpRatio = std::max (jumpRatio, m.jumpRatio);
    }
};

/** The step at sample `at` of `y` (high-passed: `hf`), followed by the rest of its segment. */
Measure measureStep (const AudioBuffer<float>& y, const std::vector<std::vector<double>>& hf, int at)
{
    auto largest = [&] (auto value, int from, int to)
    {
        double m = 0.0;
        for (int ch = 0; ch < y.getNumChannels(); ++ch)
            for (int i = from; i < to; ++i)
                m = std::max (m, value (ch, i));
        return m;
    };
    auto high = [&] (int ch, int i) { return std::abs (hf[(size_t) ch][(size_t) i]); };
    auto level = [&] (int ch, int i) { return (double) std::abs (y.getSample (ch, i)); };
    auto jump = [&] (int ch, int i) { return (double) std::abs (y.getSample (ch, i) - y.getSample (ch, i - 1)); };
    auto steadyLargest = [&] (auto value)
    { return std::max (largest (value, at - steady, at), largest (value, at + segment - steady, at + segment)); };

    const double steadyHigh = steadyLargest (high), steadyJump = steadyLargest (jump), peak = steadyLargest (level);
    const double burst = largest (high, at, at + segment);

    Measure m;
    m.click = peak > 0.0 ? std::max (0.0, burst - steadyHigh) / peak : 0.0;
    m.hfRatio = steadyHigh > 0.0 ? burst / steadyHigh : 0.0;
    m.jumpRatio = steadyJump > 0.0 ? largest (jump, at, at + segment) / steadyJump : 0.0;
    return m;
}

/** A processor with the common fixture (sine carriers, default layout) and `extra` on top,
    prepared at 48 kHz. */
std::unique_ptr<SibrelProcessor> makeProcessor (int mode, const std::vector<Setting>& extra = {})
{
    auto p = std::make_unique<SibrelProcessor>();
    setParameter (*p, "mode", (float) mode);
    setParameter (*p, "carrier", 2);
    for (const auto& s : extra)
        setParameter (*p, s.id, s.value);
    p->prepareToPlay (hostRate, block);
    return p;
}

/** A settling segment, then one segment per value, each value set at the start of its segment. */
AudioBuffer<float> renderSteps (SibrelProcessor& p, const AudioBuffer<float>& input, const juce::String& id,
                                const std::vector<float>& values)
{
    int at = 0;
    return render (p, input, 2,
                   [&]
                   {
                       const int step = at / segment;
                       if (at % segment == 0 && step >= 1 && step <= (int) values.size())
                           setParameter (p, id, values[(size_t) step - 1]);
                       at += block;
                       return block;
                   });
}

const char* modeName (int mode) { return mode == 0 ? "filter bank" : "spectral"; }

TEST (ParameterSmoothness, EveryParameterHasARow)
{
    std::set<juce::String> covered;
    for (const auto& row : rows())
        covered.insert (row.id);
    for (const auto& spec : sibrel::params::parameterTable())
        if (! spec.id.startsWith (sibrel::params::bandGainPrefix))
        {
            EXPECT_EQ (covered.count (spec.id), 1u) << spec.id << " has no row: decide how a step of it must sound";
        }
}

// The measure itself, on the steady output of both modes at 15 places across a segment (the
// three step positions among them): the steady output stays far below the smooth allowance,
// a hard gain jump of 3 dB goes over it and a cut to silence over the layout allowance.
TEST (ParameterSmoothness, TheMeasureCatchesSmallJumps)
{
    const auto input = steadyInput ((1 + steps) * segment);
    for (int mode = 0; mode < 2; ++mode)
    {
        SCOPED_TRACE (modeName (mode));
        auto p = makeProcessor (mode);
        const auto output = render (*p, input, 2, fixedBlocks (block));
        auto measureAt = [] (const AudioBuffer<float>& y, int at)
        { return measureStep (y, highPassed (y, at - steady, at + segment), at).click; };

        for (int at = segment; at < 2 * segment; at += 997)
        {
            EXPECT_LE (measureAt (output, at), 0.1 * smoothAllowance) << "steady output at " << at;

            auto jumped = output, cut = output;
            for (int ch = 0; ch < 2; ++ch)
            {
                jumped.applyGain (ch, at, segment, juce::Decibels::decibelsToGain (3.0f));
                cut.clear (ch, at, segment / 2); // a cleared state, then the signal back
            }
            EXPECT_GT (measureAt (jumped, at), smoothAllowance) << "3 dB jump at " << at;
            EXPECT_GT (measureAt (cut, at), layoutFadeAllowance) << "cut at " << at;
        }
    }
}

TEST (ParameterSmoothness, SteppingAParameterDoesNotClick)
{
    const auto input = steadyInput ((1 + steps) * segment);

    for (int mode = 0; mode < 2; ++mode)
    {
        SCOPED_TRACE (modeName (mode));
        auto unchangedRun = makeProcessor (mode);
        const auto reference = render (*unchangedRun, input, 2, fixedBlocks (block));
        std::map<std::string, Measure> worst;

        for (const auto& row : rows())
        {
            SCOPED_TRACE (row.id);
            const auto* spec = sibrel::params::findParameter (row.id);
            ASSERT_NE (spec, nullptr);
            const Expect expect = mode == 0 ? row.filterBank : row.spectral;
            const auto values =
                row.values.empty() ? std::vector<float>{ spec->start, spec->end, spec->defaultValue } : row.values;

            auto p = makeProcessor (mode, row.fixture);
            const auto output = renderSteps (*p, input, row.id, values);

            if (expect == Expect::unchanged || expect == Expect::rounding)
            {
                // Rounding to b bits moves a sample by at most half a step, 2^-b of full scale.
                int firstWrong = -1;
                for (int i = 0; i < output.getNumSamples() && firstWrong < 0; ++i)
                {
                    const int step = i / segment;
                    const bool rounded = expect == Expect::rounding && step >= 1 && values[(size_t) step - 1] < 32.0f;
                    const double halfStep = rounded ? std::exp2 (-values[(size_t) step - 1]) : 0.0;
                    for (int ch = 0; ch < 2; ++ch)
                        if (std::abs (output.getSample (ch, i) - reference.getSample (ch, i)) > halfStep)
                            firstWrong = i;
                }
                EXPECT_EQ (firstWrong, -1) << "differs from the unchanged run at sample " << firstWrong;
                continue;
            }

            const double allowance = row.ownAllowance > 0.0         ? row.ownAllowance
                                     : expect == Expect::smooth     ? smoothAllowance
                                     : expect == Expect::layoutFade ? layoutFadeAllowance
                                                                    : restartAllowance;
            const auto hf = highPassed (output);
            Measure rowWorst;
            for (int k = 1; k <= steps; ++k)
            {
                const auto m = measureStep (output, hf, k * segment);
                EXPECT_LE (m.click, allowance) << "step " << k << " to " << values[(size_t) k - 1];
                rowWorst.keepWorst (m);
            }
            if (row.ownAllowance > 0.0)
            {
                EXPECT_GT (rowWorst.click, smoothAllowance)
                    << "this row now meets its class allowance: hold it to that";
            }
            worst[row.group].keepWorst (rowWorst);
        }

        // The figures behind the allowances, per class of parameter.
        for (const auto& [group, m] : worst)
            std::printf (
                "[ %-11s ] %-17s worst click %6.1f dB re peak; high band x%.3g, largest jump x%.2f of steady\n",
                modeName (mode), group.c_str(), 20.0 * std::log10 (std::max (m.click, 1.0e-12)), m.hfRatio,
                m.jumpRatio);
    }
}

// Filtered carriers (noise and the periodic ones from triangle up): a glide from 100 % to
// 189 % once left the output at a full-scale offset for about 0.8 s (the lower pole pair, within
// 1e-5 of z = 1 at wide settings, moved under a running state). No offset may be left.
TEST (ParameterSmoothness, CarrierBandwidthGlideLeavesNoOffset)
{
    constexpr int second = (int) hostRate;
    const auto input = steadyInput (2 * second);
    auto largestMean = [] (const AudioBuffer<float>& y, int from, int to)
    {
        constexpr int window = (int) hostRate / 10;
        double largest = 0.0;
        for (int ch = 0; ch < 2; ++ch)
            for (int at = from; at + window <= to; at += window)
            {
                double sum = 0.0;
                for (int i = at; i < at + window; ++i)
                    sum += y.getSample (ch, i);
                largest = std::max (largest, std::abs (sum / window));
            }
        return largest;
    };

    for (int mode = 0; mode < 2; ++mode)
    {
        SCOPED_TRACE (modeName (mode));
        auto p = makeProcessor (mode, { { "carrier", 3 }, { "carrierBandwidth", 100 } });
        const auto output = renderSteps (*p, input, "carrierBandwidth", { 189 });
        ASSERT_LT (largestMean (output, segment / 2, segment), 0.001) << "steady before the glide";
        EXPECT_LT (largestMean (output, segment, output.getNumSamples()), 0.01) << "after 100 → 189 %";
    }
}

} // namespace
