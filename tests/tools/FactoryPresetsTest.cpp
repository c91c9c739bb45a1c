// The factory presets as shipped: each one applies exactly, renders audible, finite, unclipped
// sound that differs from every other preset's, and reaches users through sibrel-render.

#include "render/FactoryPresets.h"
#include "render/ParameterValues.h"
#include "render/RenderError.h"
#include "render/Renderer.h"

#include "plugin/SibrelProcessor.h"

#include "ToolTestSupport.h"

#include <gtest/gtest.h>
#include <juce_dsp/juce_dsp.h>

#include <cmath>

namespace
{

using namespace sibrel::render;
using namespace sibrel::test;

constexpr double rate = 48000.0;

TEST (FactoryPresets, TwentyFourOrMoreEachAppliedExactlyAndDistinct)
{
    const auto& presets = factoryPresets();
    EXPECT_GE (presets.size(), 24u);
    ASSERT_FALSE (presets.empty());
    EXPECT_EQ (presets.front().name, "Clean Start");
    EXPECT_TRUE (presets.front().settings.empty()) << "the clean start is the defaults";

    std::vector<juce::MemoryBlock> states;
    for (const auto& preset : presets)
    {
        SCOPED_TRACE (preset.name);
        EXPECT_TRUE (preset.description.isNotEmpty());
        EXPECT_FALSE (preset.description.containsAnyOf ("\t\r\n"));
        EXPECT_LE (preset.description.length(), 120) << "one line in a preset browser";

        // Every value is one the parameter holds exactly: nothing rounded to a step.
        SibrelProcessor processor;
        for (const auto& setting : preset.settings)
            EXPECT_FALSE (applySetting (processor, setting).adjusted) << setting.id << " = " << setting.value;

        states.push_back (presetState (preset));
        for (size_t other = 0; other + 1 < states.size(); ++other)
            EXPECT_NE (states[other], states.back()) << "same state as " << presets[other].name;
    }
}

/** Levels in dB, those more than `rangeDb` below the loudest raised to that floor: how
    faint the faint parts are is random noise, not what a listener tells presets apart by. */
std::vector<double> withinRange (std::vector<double> levels, double rangeDb)
{
    const auto floor = *std::max_element (levels.begin(), levels.end()) - rangeDb;
    for (auto& level : levels)
        level = std::max (level, floor);
    return levels;
}

/** Average power in third-octave bands from 25 Hz to 20 kHz, in dB, of one signal. */
std::vector<double> thirdOctaveLevels (const std::vector<float>& signal)
{
    constexpr int order = 12, size = 1 << order;
    juce::dsp::FFT fft (order);
    juce::dsp::WindowingFunction<float> window (size, juce::dsp::WindowingFunction<float>::hann, false);
    std::vector<double> power (size / 2 + 1, 0.0);
    std::vector<float> frame (2 * size);
    for (size_t start = 0; start + size <= signal.size(); start += size / 2)
    {
        std::fill (frame.begin(), frame.end(), 0.0f);
        std::copy_n (signal.begin() + (long) start, size, frame.begin());
        window.multiplyWithWindowingTable (frame.data(), size);
        fft.performFrequencyOnlyForwardTransform (frame.data(), true);
        for (int k = 0; k <= size / 2; ++k)
            power[(size_t) k] += (double) frame[(size_t) k] * frame[(size_t) k];
    }

    std::vector<double> levels;
    for (double centre = 25.0; centre <= 20000.0; centre *= std::pow (2.0, 1.0 / 3.0))
    {
        const auto first = (int) std::ceil (centre * std::pow (2.0, -1.0 / 6.0) * size / rate);
        const auto last = (int) std::floor (centre * std::pow (2.0, 1.0 / 6.0) * size / rate);
        double sum = 1.0e-20; // silence reads as a very low level, not minus infinity
        for (int k = first; k <= last; ++k)
            sum += power[(size_t) k];
        levels.push_back (10.0 * std::log10 (sum));
    }
    return withinRange (levels, 40.0);
}

/** Level in dB of every 100 ms of a signal: how it follows the input in time. Measured on
    the sample-to-sample differences, which weight the highs: the narrow low bands of a noise
    carrier wander by several dB from render to render over so short a time, the wide high
    ones hardly. */
std::vector<double> envelope (const std::vector<float>& signal)
{
    constexpr size_t step = 4800;
    std::vector<double> levels;
    for (size_t start = 1; start + step <= signal.size(); start += step)
    {
        double sum = 1.0e-20;
        for (size_t i = start; i < start + step; ++i)
            sum += ((double) signal[i] - signal[i - 1]) * ((double) signal[i] - signal[i - 1]);
        levels.push_back (10.0 * std::log10 (sum / step));
    }
    return withinRange (levels, 20.0);
}

/** What tells two renders apart by ear: the spectrum of the middle and of the sides (the
    stereo image) and the loudness over time, all in dB. */
struct Fingerprint
{
    std::vector<double> mid, side, loudness;
};

Fingerprint fingerprintOf (const juce::AudioBuffer<float>& output)
{
    std::vector<float> mid ((size_t) output.getNumSamples()), side (mid.size());
    for (size_t i = 0; i < mid.size(); ++i)
    {
        mid[i] = 0.5f * (output.getSample (0, (int) i) + output.getSample (1, (int) i));
        side[i] = 0.5f * (output.getSample (0, (int) i) - output.getSample (1, (int) i));
    }
    return { thirdOctaveLevels (mid), thirdOctaveLevels (side), envelope (mid) };
}

double rmsDifference (const std::vector<double>& a, const std::vector<double>& b)
{
    double sum = 0.0;
    for (size_t i = 0; i < a.size(); ++i)
        sum += (a[i] - b[i]) * (a[i] - b[i]);
    return std::sqrt (sum / (double) a.size());
}

/** The largest of the three differences, in dB: one is enough for two presets to differ. */
double distance (const Fingerprint& a, const Fingerprint& b)
{
    return std::max (
        { rmsDifference (a.mid, b.mid), rmsDifference (a.side, b.side), rmsDifference (a.loudness, b.loudness) });
}

struct PresetRender
{
    juce::AudioBuffer<float> output;
    RenderResult result;
};

PresetRender renderPreset (const Preset& preset, const juce::AudioBuffer<float>& input)
{
    SibrelProcessor processor;
    loadFactoryPreset (processor, preset.name);

    juce::MemoryAudioSource source (const_cast<juce::AudioBuffer<float>&> (input), false);
    RenderJob job;
    job.sampleRate = rate;
    job.inputChannels = input.getNumChannels();
    job.inputLength = input.getNumSamples();
    job.align = true;

    PresetRender rendered;
    rendered.output.setSize (2, input.getNumSamples());
    int written = 0;
    RenderHooks hooks;
    hooks.write = [&] (const juce::AudioBuffer<float>& block)
    {
        for (int ch = 0; ch < 2; ++ch)
            rendered.output.copyFrom (ch, written, block, ch, 0, block.getNumSamples());
        written += block.getNumSamples();
    };
    rendered.result = render (processor, source, job, hooks);
    return rendered;
}

TEST (FactoryPresets, EveryPresetRendersAudibleFiniteUnclippedAndDistinct)
{
    const auto input = testSignal (2, (int) (3.0 * rate), rate);
    const auto& presets = factoryPresets();

    // Pink-noise carriers differ from render to render, so each preset is rendered twice:
    // how far apart its own two renders are is the yardstick the others must clear.
    std::vector<Fingerprint> fingerprints;
    std::vector<double> ownSpread;
    for (const auto& preset : presets)
    {
        SCOPED_TRACE (preset.name);
        const auto rendered = renderPreset (preset, input);
        const auto level =
            juce::Decibels::gainToDecibels (std::max (rendered.output.getRMSLevel (0, 0, input.getNumSamples()),
                                                      rendered.output.getRMSLevel (1, 0, input.getNumSamples())),
                                            -200.0f);
        std::cout << preset.name << ": RMS " << level << " dBFS, peak "
                  << juce::Decibels::gainToDecibels (rendered.result.peak, -200.0f) << " dBFS";

        EXPECT_EQ (rendered.result.nonFiniteSamples, 0);
        EXPECT_GT (level, -45.0f) << "too quiet to be of use";
        EXPECT_LE (rendered.result.peak, 1.0f) << "clips";
        fingerprints.push_back (fingerprintOf (rendered.output));
        ownSpread.push_back (distance (fingerprints.back(), fingerprintOf (renderPreset (preset, input).output)));
        std::cout << ", " << ownSpread.back() << " dB between two renders\n";
    }

    double closestRatio = 1.0e9;
    juce::String closestPair;
    for (size_t a = 0; a < presets.size(); ++a)
        for (size_t b = a + 1; b < presets.size(); ++b)
        {
            const auto d = distance (fingerprints[a], fingerprints[b]);
            const auto yardstick = std::max ({ 1.0, ownSpread[a], ownSpread[b] });
            EXPECT_GT (d, 2.0 * yardstick) << presets[a].name << " sounds like " << presets[b].name;
            if (d / yardstick < closestRatio)
            {
                closestRatio = d / yardstick;
                closestPair = presets[a].name + " and " + presets[b].name + ", " + juce::String (d, 2) + " dB apart";
            }
        }
    std::cout << "closest presets: " << closestPair << " (" << closestRatio << " times their own spread)\n";
}

juce::String path (const juce::File& file) { return file.getFullPathName(); }

TEST (RenderToolPresets, ListsPresetsAndStartsFromOneWithSettingsOnTop)
{
    const auto list = runTool ({ "--list-presets" });
    EXPECT_EQ (list.exitCode, 0) << list;
    EXPECT_EQ (list.out, presetList()) << list;
    juce::StringArray lines;
    lines.addLines (list.out.trimEnd());
    EXPECT_EQ ((size_t) lines.size(), factoryPresets().size());
    for (const auto& line : lines)
        EXPECT_EQ (juce::StringArray::fromTokens (line, "\t", "").size(), 2) << line;

    // Names in any case; later --set values win over the preset's.
    ScratchDirectory scratch;
    const auto saved = scratch.file ("choir.state");
    const auto run = runTool ({ "--preset", "robot CHOIR", "--set", "release=80", "--save-state", path (saved) });
    ASSERT_EQ (run.exitCode, 0) << run;

    SibrelProcessor expected;
    loadFactoryPreset (expected, "Robot Choir");
    applySetting (expected, { "release", "80" });
    juce::MemoryBlock expectedState, savedState;
    expected.getStateInformation (expectedState);
    ASSERT_TRUE (saved.loadFileAsData (savedState));
    EXPECT_EQ (savedState, expectedState);

    // The summary of a render names the preset.
    const auto in = scratch.file ("in.wav"), out = scratch.file ("out.wav");
    writeAudio (in, testSignal (2, 4800, rate), rate);
    const auto rendered = runTool ({ "--preset", "Telephone", path (in), path (out) });
    ASSERT_EQ (rendered.exitCode, 0) << rendered;
    EXPECT_TRUE (rendered.out.contains ("\npreset    Telephone\n")) << rendered;
    EXPECT_TRUE (rendered.out.contains ("sampleRate=8000")) << rendered;
}

TEST (RenderToolPresets, RefusesAnUnknownNameOrAPresetWithAState)
{
    ScratchDirectory scratch;
    const auto state = scratch.file ("some.state");
    ASSERT_EQ (runTool ({ "--save-state", path (state) }).exitCode, 0);

    const Refusal refusals[] = {
        { "unknown preset",
          { "--preset", "Nope", "--save-state", path (scratch.file ("x.state")) },
          2,
          "no preset named 'Nope'; the presets are: Clean Start, Whispered Voice, " },
        { "empty preset name",
          { "--preset", " ", "--save-state", path (scratch.file ("x.state")) },
          2,
          "--preset needs" },
        { "preset and state",
          { "--preset", "Telephone", "--state", path (state), "--save-state", path (scratch.file ("x.state")) },
          2,
          "--preset and --state both" },
    };
    for (const auto& refusal : refusals)
        expectRefused (refusal);
    EXPECT_FALSE (scratch.file ("x.state").exists());
}

} // namespace
