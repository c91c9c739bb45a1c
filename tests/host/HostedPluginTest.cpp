// The built VST3 bundle loaded through JUCE's VST3 hosting, the way a DAW sees it:
// description, parameters, buses, tail and a state round trip.

#include "HostedPlugin.h"
#include "support/SeededRandom.h"

#include <gtest/gtest.h>
#include <juce_audio_processors/juce_audio_processors.h>

#include <cmath>
#include <memory>

namespace
{

using sibrel::test::bundlePath;
using sibrel::test::describe;
using sibrel::test::load;

/** What the host should see of each parameter: its name, its default as a normalised value
    and its step count (0 for continuous ones). */
struct ExpectedParameter
{
    juce::String name;
    float normalisedDefault;
    int steps;
    // Texts `getText` must give at each step, first to last; left empty for parameters whose texts
    // are not checked.
    juce::StringArray choices = {};
};

// Normalised position of `value` in a range skewed so that `centre` lands at 0.5, since x raised
// to log 0.5 / log x is 0.5. For 20 to 20000 centred on 1000 the skew is about 0.23, so 140 Hz
// gives (120 / 19980) ^ 0.23 ≈ 0.31.
float skewed (float start, float end, float centre, float value)
{
    const float skew = std::log (0.5f) / std::log ((centre - start) / (end - start));
    return std::pow ((value - start) / (end - start), skew);
}

// Unskewed position in the range: 22 bands in 1 to 128 gives 21 / 127 ≈ 0.165.
float linear (float start, float end, float value) { return (value - start) / (end - start); }

std::vector<ExpectedParameter> expectedParameters()
{
    // The step count a continuous parameter reports.
    const int continuous = juce::AudioProcessor::getDefaultNumParameterSteps();
    // Listed in host index order: the nine main parameters take indices 0 to 8.
    std::vector<ExpectedParameter> list{
        { "Bands", linear (1, 128, 22), 128 },
        { "Minimum channel frequency", skewed (20, 20000, 1000, 140), continuous },
        { "Maximum channel frequency", skewed (20, 20000, 1000, 8000), continuous },
        { "Input width", linear (0, 200, 100), continuous },
        { "Noise width", linear (0, 200, 60), continuous },
        { "Attack", skewed (0.5f, 100, 10, 0.5f), continuous },
        { "Release", skewed (5, 500, 80, 6), continuous },
        { "Output gain", linear (-36, 12, -3), continuous },
        { "Bypass", 0.0f, 2 },
    };
    auto addBandGains = [&] (int first, int last)
    {
        for (int n = first; n <= last; ++n)
            list.push_back ({ "Band " + juce::String (n) + " level", linear (-60, 12, 0), continuous });
    };
    // Band levels 1 to 64 take indices 9 to 72, each defaulting to 0 dB, which is 60 / 72 ≈ 0.833
    // of its range.
    addBandGains (1, 64);
    // Index 73, the `modeIndex` the latency tests move.
    list.push_back ({ "Processing mode", 0.0f, 2, { "Filter bank (IIR)", "Spectral (FFT)" } });
    // 3 / 4 over five choices is the fourth one, "16384".
    list.push_back ({ "Legacy FFT size (ignored)", 3.0f / 4.0f, 5, { "2048", "4096", "8192", "16384", "32768" } });
    list.push_back (
        { "FFT resolution", 2.0f / 5.0f, 6, { "128 Fast", "256 Balanced", "512 Fine", "1024", "2048", "4096" } });
    list.push_back (
        { "Carrier waveform",
          0.0f,
          7,
          { "Pink noise", "Fixed-seed pink", "Sine", "Triangle", "Square", "Sawtooth", "Half sine (DC-free)" } });
    // Indices 77 to 80 follow; the internal sample rate at 78 defaults to the top of its range.
    list.push_back ({ "FFT low-frequency delay", 0.0f, continuous });
    list.push_back ({ "Internal sample rate", 1.0f, continuous });
    list.push_back ({ "Output bit depth", 1.0f, continuous });
    list.push_back ({ "Carrier bandwidth", linear (0, 200, 86.2f), continuous });
    // Band levels 65 to 128 take indices 81 to 144, bringing the count to the 145 checked below.
    addBandGains (65, 128);
    return list;
}

TEST (HostedPlugin, Description)
{
    auto d = describe();
    ASSERT_NE (d, nullptr) << "the scanner found no single plug-in in " << bundlePath();
    EXPECT_EQ (d->name, "Orvanel Sibrel");
    EXPECT_EQ (d->manufacturerName, "KORVANE Audiolab");
    EXPECT_EQ (d->version, "1.0.0");
    EXPECT_EQ (d->category, "Fx|Vocoder");
    EXPECT_EQ (d->pluginFormatName, "VST3");
    EXPECT_FALSE (d->isInstrument);
    EXPECT_EQ (d->numInputChannels, 2);
    EXPECT_EQ (d->numOutputChannels, 2);
}

TEST (HostedPlugin, ParametersInOrderWithNamesDefaultsAndSteps)
{
    auto plugin = load();
    ASSERT_NE (plugin, nullptr);

    const auto& params = plugin->getParameters();
    const auto expected = expectedParameters();
    // Both counts are checked before indexing, so a parameter missing from either side fails here
    // rather than shifting every later comparison.
    ASSERT_EQ (params.size(), 145);
    ASSERT_EQ (expected.size(), 145u);

    for (int i = 0; i < 145; ++i)
    {
        const auto& e = expected[(size_t) i];
        auto* p = params[i];
        SCOPED_TRACE ("parameter " + juce::String (i) + " " + e.name);
        EXPECT_EQ (p->getName (100), e.name);
        EXPECT_NEAR (p->getDefaultValue(), e.normalisedDefault, 1.0e-6);
        EXPECT_EQ (p->getNumSteps(), e.steps);
        EXPECT_TRUE (p->isAutomatable());

        for (int c = 0; c < e.choices.size(); ++c)
            EXPECT_EQ (p->getText ((float) c / (float) (e.choices.size() - 1), 100), e.choices[c]);
    }

    // The host's bypass switch is the "Bypass" parameter.
    ASSERT_NE (plugin->getBypassParameter(), nullptr);
    EXPECT_EQ (plugin->getBypassParameter()->getName (100), "Bypass");
}

TEST (HostedPlugin, BusLayouts)
{
    auto plugin = load();
    ASSERT_NE (plugin, nullptr);

    using juce::AudioChannelSet;
    struct Case
    {
        AudioChannelSet in, out;
        bool accepted;
    };
    // Mono in with stereo out is accepted; stereo in with mono out is refused.
    const Case cases[] = {
        { AudioChannelSet::mono(), AudioChannelSet::mono(), true },
        { AudioChannelSet::stereo(), AudioChannelSet::stereo(), true },
        { AudioChannelSet::mono(), AudioChannelSet::stereo(), true },
        { AudioChannelSet::stereo(), AudioChannelSet::mono(), false },
    };
    for (const auto& c : cases)
    {
        juce::AudioProcessor::BusesLayout layout;
        layout.inputBuses.add (c.in);
        layout.outputBuses.add (c.out);
        EXPECT_EQ (plugin->checkBusesLayoutSupported (layout), c.accepted)
            << c.in.getDescription() << " -> " << c.out.getDescription();
    }
}

TEST (HostedPlugin, TailAfterPrepare)
{
    auto plugin = load();
    ASSERT_NE (plugin, nullptr);
    plugin->prepareToPlay (48000.0, 512);
    // The tail is read only after prepareToPlay.
    EXPECT_EQ (plugin->getTailLengthSeconds(), 60.0);
    plugin->releaseResources();
}

/** Sets hosted parameters by index to normalised values, as a host's automation does. */
void setNormalised (juce::AudioPluginInstance& plugin, std::initializer_list<std::pair<int, float>> values)
{
    // Through `setValueNotifyingHost`, so the change travels the host's path to the plug-in as
    // automation would.
    for (const auto& [index, value] : values)
        plugin.getParameters()[index]->setValueNotifyingHost (value);
}

} // namespace

namespace
{

/** Blocks while the host's message loop runs, until the host hears `expectedLatency` or two
    seconds of audio have gone by: the plug-in announces a latency change from its message
    thread (at most a few times a second), and the host hears of it through its own message
    loop, as a DAW's would. */
void runBlock (juce::AudioPluginInstance& plugin, int expectedLatency)
{
    juce::AudioBuffer<float> block (2, 512);
    juce::MidiBuffer midi;
    // 188 blocks of 512 samples are 96256 samples, just over two seconds at 48 kHz; the loop
    // returns early once the latency matches.
    for (int i = 0; i < 188; ++i)
    {
        block.clear();
        plugin.processBlock (block, midi);
        // The latency change arrives as a message, so the host hears it only while its message
        // queue is run.
        sibrel::test::dispatchPendingMessages();
        if (plugin.getLatencySamples() == expectedLatency)
            return;
        juce::Thread::sleep (2);
    }
}

// Host indices of the parameters these tests move.
constexpr int bandsIndex = 0, startIndex = 1, endIndex = 2, modeIndex = 73, fftFrameIndex = 75, sampleRateIndex = 78;

TEST (HostedPlugin, LatencyAsTheHostSeesIt)
{
    struct Case
    {
        const char* what;
        double hostRate;
        std::vector<std::pair<int, float>> values;
        int latency;
    };
    // Sixteen bands, since the Bands range starts at 1: (16 - 1) / 127.
    const float sixteenBands = 15.0f / 127.0f;
    const float start100 = skewed (20, 20000, 1000, 100), end10000 = skewed (20, 20000, 1000, 10000);
    // The bottom of the internal sample rate's range.
    const float rate8000 = 0.0f;
    // Latencies are in host samples: 384 at 48 kHz and 353 at 44.1 kHz are both about 8 ms. Each
    // spectral case differs only in its FFT resolution step: 0.4 for 512 Fine, 1.0 for 4096, 0.0
    // for 128 Fast.
    const Case cases[] = {
        { "filter bank at the host rate", 48000, {}, 0 },
        { "8 kHz internal at 48 kHz", 48000, { { sampleRateIndex, rate8000 } }, 384 },
        { "8 kHz internal at 44.1 kHz", 44100, { { sampleRateIndex, rate8000 } }, 353 },
        { "spectral 512 Fine",
          48000,
          { { bandsIndex, sixteenBands },
            { startIndex, start100 },
            { endIndex, end10000 },
            { modeIndex, 1.0f },
            { fftFrameIndex, 0.4f } },
          1519 },
        { "spectral 4096",
          48000,
          { { bandsIndex, sixteenBands },
            { startIndex, start100 },
            { endIndex, end10000 },
            { modeIndex, 1.0f },
            { fftFrameIndex, 1.0f } },
          12055 },
        { "spectral 128 Fast",
          48000,
          { { bandsIndex, sixteenBands },
            { startIndex, start100 },
            { endIndex, end10000 },
            { modeIndex, 1.0f },
            { fftFrameIndex, 0.0f } },
          510 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        // A fresh instance for each case, so no setting from an earlier case carries over.
        auto plugin = load();
        ASSERT_NE (plugin, nullptr);
        for (const auto& [index, value] : c.values)
            plugin->getParameters()[index]->setValueNotifyingHost (value);
        // Values are set before prepareToPlay, so the plug-in prepares with them already in place.
        plugin->prepareToPlay (c.hostRate, 512);
        runBlock (*plugin, c.latency);
        EXPECT_EQ (plugin->getLatencySamples(), c.latency);
        plugin->releaseResources();
    }
}

TEST (HostedPlugin, LatencyChangeReachesTheHost)
{
    auto plugin = load();
    ASSERT_NE (plugin, nullptr);
    plugin->prepareToPlay (48000, 512);
    // Waits until the host sees latency 0 or two seconds of audio pass, then checks it.
    runBlock (*plugin, 0);
    EXPECT_EQ (plugin->getLatencySamples(), 0);

    // Spectral mode mid-stream: the plug-in reports a new latency and the host picks it up.
    setNormalised (*plugin, { { bandsIndex, 15.0f / 127.0f },
                              { startIndex, skewed (20, 20000, 1000, 100) },
                              { endIndex, skewed (20, 20000, 1000, 10000) },
                              { modeIndex, 1.0f },
                              { fftFrameIndex, 0.0f } });
    runBlock (*plugin, 510);
    EXPECT_EQ (plugin->getLatencySamples(), 510);

    // Back to the filter bank, whose latency is 0 again.
    setNormalised (*plugin, { { modeIndex, 0.0f } });
    runBlock (*plugin, 0);
    EXPECT_EQ (plugin->getLatencySamples(), 0);
    plugin->releaseResources();
}

TEST (HostedPlugin, StateRoundTrip)
{
    auto source = load();
    auto target = load();
    ASSERT_NE (source, nullptr);
    ASSERT_NE (target, nullptr);

    // Seeded, so every run sets the same values.
    sibrel::test::SeededRandom random;
    for (auto* p : source->getParameters())
    {
        auto v = (float) random.uniform (0.0, 1.0);
        // A parameter with fewer than 1000 steps gets one of its step values: for Bands, round(v ×
        // 127) / 127. Continuous parameters report the far larger default count and keep the raw
        // value.
        if (const int steps = p->getNumSteps(); steps < 1000)
            v = std::round (v * (float) (steps - 1)) / (float) (steps - 1);
        p->setValueNotifyingHost (v);
    }

    // The plug-in snaps each value to its parameter's step; restoring the source's own state
    // brings the host-side values in line with what the plug-in holds.
    juce::MemoryBlock saved;
    source->getStateInformation (saved);
    source->setStateInformation (saved.getData(), (int) saved.getSize());
    source->getStateInformation (saved);
    // The target starts from defaults and is given only these bytes.
    target->setStateInformation (saved.getData(), (int) saved.getSize());

    const auto& sourceParams = source->getParameters();
    const auto& targetParams = target->getParameters();
    ASSERT_EQ (sourceParams.size(), targetParams.size());
    for (int i = 0; i < sourceParams.size(); ++i)
        EXPECT_FLOAT_EQ (targetParams[i]->getValue(), sourceParams[i]->getValue()) << sourceParams[i]->getName (100);

    juce::MemoryBlock again;
    target->getStateInformation (again);
    // The target saves the same bytes it was given, so a load followed by a save loses and adds
    // nothing.
    EXPECT_EQ (again, saved);
}

} // namespace
