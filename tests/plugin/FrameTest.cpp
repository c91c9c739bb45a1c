// The per-block frame around the engines: latency, bypass against the delayed dry path,
// block-size independence, transport restarts, bad audio, bus layouts and readouts.

#include "plugin/SibrelProcessor.h"
#include "support/ProcessorHarness.h"
#include "support/SeededRandom.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace
{

using namespace sibrel::test;
using juce::AudioBuffer;

struct Setting { const char* id; float value; };

void apply (SibrelProcessor& p, std::initializer_list<Setting> settings)
{
    for (const auto& s : settings)
        setParameter (p, s.id, s.value);
}


TEST (Frame, ReportedLatency)
{
    struct Case { const char* what; double hostRate; std::vector<Setting> settings; int latency; };
    const Case cases[] = {
        { "filter bank at the host rate", 48000, { { "sampleRate", 384000 } }, 0 },
        { "filter bank at 8 kHz from 48 kHz", 48000, { { "sampleRate", 8000 } }, 384 },
        { "filter bank at 8 kHz from 44.1 kHz", 44100, { { "sampleRate", 8000 } }, 353 },
        { "4 kHz host rate runs as 8 kHz", 4000, { { "sampleRate", 8000 } }, 0 },
        { "spectral 512 Fine", 48000, { { "bands", 16 }, { "start", 100 }, { "end", 10000 }, { "mode", 1 }, { "fftFrame", 2 } }, 1519 },
        { "spectral 4096", 48000, { { "bands", 16 }, { "start", 100 }, { "end", 10000 }, { "mode", 1 }, { "fftFrame", 5 } }, 12055 },
        { "spectral 128 Fast", 48000, { { "bands", 16 }, { "start", 100 }, { "end", 10000 }, { "mode", 1 }, { "fftFrame", 0 } }, 510 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        SibrelProcessor p;
        for (const auto& s : c.settings)
            setParameter (p, s.id, s.value);
        p.prepareToPlay (c.hostRate, 512);
        EXPECT_EQ (p.getLatencySamples(), c.latency);

        // Still the same after audio has run.
        render (p, noiseBuffer (2, 2048, 1), 2, fixedBlocks (512));
        EXPECT_EQ (p.getLatencySamples(), c.latency);
    }

    // A host rate of 4 kHz is treated as 8 kHz.
    SibrelProcessor p;
    p.prepareToPlay (4000, 512);
    EXPECT_EQ (p.readouts.effectiveInternalRate.load(), 8000.0f);
}

TEST (Frame, LatencyFollowsModeChangesMidStream)
{
    SibrelProcessor p;
    apply (p, { { "bands", 16 }, { "start", 100 }, { "end", 10000 } });
    p.prepareToPlay (48000, 512);
    EXPECT_EQ (p.getLatencySamples(), 0);

    apply (p, { { "mode", 1 }, { "fftFrame", 0 } });
    render (p, noiseBuffer (2, 512, 2), 2, fixedBlocks (512));
    EXPECT_EQ (p.getLatencySamples(), 510);

    apply (p, { { "mode", 0 } });
    render (p, noiseBuffer (2, 512, 3), 2, fixedBlocks (512));
    EXPECT_EQ (p.getLatencySamples(), 0);
}

/** Once the bypass fade has settled, the output is the input delayed by exactly the latency. */
TEST (Frame, BypassIsTheInputDelayedByTheReportedLatency)
{
    struct Case { const char* what; std::vector<Setting> settings; };
    const Case cases[] = {
        { "filter bank", {} },
        { "filter bank at 8 kHz", { { "sampleRate", 8000 } } },
        { "spectral", { { "bands", 16 }, { "start", 100 }, { "end", 10000 }, { "mode", 1 } } },
        { "spectral at 11025 Hz", { { "bands", 16 }, { "start", 100 }, { "end", 4000 }, { "mode", 1 }, { "sampleRate", 11025 } } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        SibrelProcessor p;
        for (const auto& s : c.settings)
            setParameter (p, s.id, s.value);
        p.prepareToPlay (48000, 512);
        const int latency = p.getLatencySamples();

        const auto input = noiseBuffer (2, 48000, 7);
        render (p, input, 2, fixedBlocks (480));   // settle the engines
        setParameter (p, "bypass", 1);
        const auto output = render (p, input, 2, fixedBlocks (480));

        // 20 ms time constant: fully dry after well under half a second.
        for (int ch = 0; ch < 2; ++ch)
            for (int i = 24000; i < input.getNumSamples(); ++i)
                ASSERT_EQ (output.getSample (ch, i), input.getSample (ch, i - latency)) << "channel " << ch << " sample " << i;
    }
}

TEST (Frame, TogglingBypassDoesNotClick)
{
    SibrelProcessor p;
    apply (p, { { "carrier", 2 } });
    p.prepareToPlay (48000, 256);
    const auto input = sineBuffer (2, 48000, 220.0, 48000.0, 0.4f);

    auto largestStep = [] (const AudioBuffer<float>& b, int from, int to)
    {
        float largest = 0.0f;
        for (int ch = 0; ch < b.getNumChannels(); ++ch)
            for (int i = std::max (1, from); i < to; ++i)
                largest = std::max (largest, std::abs (b.getSample (ch, i) - b.getSample (ch, i - 1)));
        return largest;
    };

    const auto wet = render (p, input, 2, fixedBlocks (256));
    setParameter (p, "bypass", 1);
    const auto toggled = render (p, input, 2, fixedBlocks (256));

    const float ownChange = std::max (largestStep (wet, 24000, 48000), largestStep (input, 0, 48000));
    EXPECT_LE (largestStep (toggled, 0, 48000), ownChange * 1.05f);
}

TEST (Frame, OutputDoesNotDependOnBlockSizes)
{
    struct Case { const char* what; std::vector<Setting> settings; };
    const Case cases[] = {
        { "filter bank, fixed-seed pink", { { "carrier", 1 } } },
        { "filter bank at 8 kHz, sawtooth", { { "carrier", 5 }, { "sampleRate", 8000 } } },
        { "spectral, fixed-seed pink", { { "carrier", 1 }, { "mode", 1 } } },
        { "spectral at 16 kHz, fixed-seed pink", { { "carrier", 1 }, { "mode", 1 }, { "sampleRate", 16000 } } },
    };

    SeededRandom random;
    const auto input = noiseBuffer (2, 24000, 11);
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        auto run = [&] (const std::function<int()>& blocks)
        {
            SibrelProcessor p;
            for (const auto& s : c.settings)
                setParameter (p, s.id, s.value);
            p.prepareToPlay (48000, 2048);
            return render (p, input, 2, blocks);
        };

        const auto reference = run (fixedBlocks (512));
        const auto varied = run ([&] { return random.integer (1, 2048); });
        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < input.getNumSamples(); ++i)
                ASSERT_EQ (varied.getSample (ch, i), reference.getSample (ch, i)) << "channel " << ch << " sample " << i;
    }
}

TEST (Frame, FixedSeedPinkRestartsWithTheTransport)
{
    SibrelProcessor p;
    apply (p, { { "carrier", 1 } });
    ManualPlayHead head;
    p.setPlayHead (&head);
    p.prepareToPlay (48000, 512);
    const auto input = noiseBuffer (2, 9600, 5);

    auto play = [&] (int64_t from)
    {
        head.playing = true;
        head.position = from;
        return render (p, input, 2, fixedBlocks (512), &head);
    };
    auto same = [] (const AudioBuffer<float>& a, const AudioBuffer<float>& b)
    {
        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < a.getNumSamples(); ++i)
                if (a.getSample (ch, i) != b.getSample (ch, i))
                    return false;
        return true;
    };

    const auto first = play (48000);
    head.playing = false;
    render (p, input, 2, fixedBlocks (512), &head);   // stopped: time passes, nothing restarts
    const auto second = play (48000);
    EXPECT_TRUE (same (first, second)) << "starting twice from the same place sounds the same";

    // A jump while playing restarts the noise: the output after it is the start again.
    const auto third = play (96000);
    EXPECT_TRUE (same (first, third));

    // Playing on without a jump does not restart.
    const auto fourth = render (p, input, 2, fixedBlocks (512), &head);
    EXPECT_FALSE (same (first, fourth));

    p.setPlayHead (nullptr);
}

TEST (Frame, BadAudioGivesBoundedOutputAndRecovers)
{
    SibrelProcessor p;
    p.prepareToPlay (48000, 512);
    auto input = noiseBuffer (2, 48000, 9);
    const float bad[] = { std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(),
                          -std::numeric_limits<float>::infinity(), 1.0e30f, -1.0e30f };
    for (int i = 4800; i < 9600; ++i)
        input.setSample (i % 2, i, bad[(i / 7) % 5]);

    const auto output = render (p, input, 2, fixedBlocks (512));
    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < output.getNumSamples(); ++i)
            ASSERT_TRUE (std::isfinite (output.getSample (ch, i)) && std::abs (output.getSample (ch, i)) <= 1.0f) << i;

    // Recovered: the end of the render is noise again, not silence or a stuck value.
    EXPECT_GT (output.getRMSLevel (0, 40000, 8000), 1.0e-3f);
    EXPECT_GT (p.readouts.outputPeak.load(), 0.0f);
}

TEST (Frame, MonoBuses)
{
    struct Case { juce::AudioChannelSet in, out; };
    for (const auto& c : { Case { juce::AudioChannelSet::mono(), juce::AudioChannelSet::stereo() },
                           Case { juce::AudioChannelSet::mono(), juce::AudioChannelSet::mono() } })
    {
        SibrelProcessor p;
        juce::AudioProcessor::BusesLayout layout;
        layout.inputBuses.add (c.in);
        layout.outputBuses.add (c.out);
        ASSERT_TRUE (p.setBusesLayout (layout));
        p.prepareToPlay (48000, 512);

        const auto output = render (p, noiseBuffer (1, 24000, 4), c.out.size(), fixedBlocks (512));
        for (int ch = 0; ch < c.out.size(); ++ch)
            EXPECT_GT (output.getRMSLevel (ch, 12000, 12000), 1.0e-3f) << c.out.getDescription() << " channel " << ch;
    }
}

TEST (Frame, EmptyBufferChangesNothing)
{
    SibrelProcessor p;
    apply (p, { { "sampleRate", 8000 } });
    p.prepareToPlay (48000, 512);
    render (p, noiseBuffer (2, 4800, 2), 2, fixedBlocks (480));

    const auto latency = p.getLatencySamples();
    const float inputPeak = p.readouts.inputPeak.load(), outputPeak = p.readouts.outputPeak.load();
    const int bands = p.readouts.activeBandCount.load();

    apply (p, { { "mode", 1 } });
    juce::MidiBuffer midi;
    AudioBuffer<float> noSamples (2, 0), noChannels (0, 64);
    p.processBlock (noSamples, midi);
    p.processBlock (noChannels, midi);

    EXPECT_EQ (p.getLatencySamples(), latency);
    EXPECT_EQ (p.readouts.inputPeak.load(), inputPeak);
    EXPECT_EQ (p.readouts.outputPeak.load(), outputPeak);
    EXPECT_EQ (p.readouts.activeBandCount.load(), bands);
}

TEST (Frame, ReadoutsFollowTheAudio)
{
    SibrelProcessor p;
    apply (p, { { "bands", 12 }, { "start", 200 }, { "end", 30000 } });
    p.prepareToPlay (44100, 512);
    render (p, noiseBuffer (2, 8820, 3), 2, fixedBlocks (441));

    EXPECT_EQ (p.readouts.activeBandCount.load(), 12);
    EXPECT_EQ (p.readouts.displayLowFrequency.load(), 200.0f);
    EXPECT_FLOAT_EQ (p.readouts.displayHighFrequency.load(), 0.45f * 44100.0f);
    EXPECT_EQ (p.readouts.effectiveInternalRate.load(), 44100.0f);
    EXPECT_GT (p.readouts.inputPeak.load(), 0.3f);
    EXPECT_GT (p.readouts.outputPeak.load(), 0.0f);

    float loudest = 0.0f;
    for (int i = 0; i < 128; ++i)
    {
        const float level = p.readouts.bandLevels[i].exchange (0.0f);
        if (i >= 12)
            EXPECT_EQ (level, 0.0f) << i;
        loudest = std::max (loudest, level);
    }
    EXPECT_GT (loudest, 0.0f);
}

} // namespace
