// The per-block frame around the engines: latency, bypass against the delayed dry path,
// block-size independence, transport restarts, bad audio, bus layouts and readouts.

#include "plugin/SibrelProcessor.h"
#include "support/MessageLoop.h"
#include "support/ProcessorHarness.h"
#include "support/SeededRandom.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>

namespace
{

using namespace sibrel::test;
using juce::AudioBuffer;

struct Setting
{
    const char* id;
    float value;
};

void apply (SibrelProcessor& p, std::initializer_list<Setting> settings)
{
    for (const auto& s : settings)
        setParameter (p, s.id, s.value);
}

/** Sets each setting, then prepares for `hostRate` with 512-sample blocks. */
void prepareWith (SibrelProcessor& p, const std::vector<Setting>& settings, double hostRate)
{
    for (const auto& s : settings)
        setParameter (p, s.id, s.value);
    p.prepareToPlay (hostRate, 512);
}

TEST (Frame, ReportedLatency)
{
    struct Case
    {
        const char* what;
        double hostRate;
        std::vector<Setting> settings;
        int latency;
    };
    const Case cases[] = {
        { "filter bank at the host rate", 48000, { { "sampleRate", 384000 } }, 0 },
        { "filter bank at 8 kHz from 48 kHz", 48000, { { "sampleRate", 8000 } }, 384 },
        { "filter bank at 8 kHz from 44.1 kHz", 44100, { { "sampleRate", 8000 } }, 353 },
        { "4 kHz host rate runs as 8 kHz", 4000, { { "sampleRate", 8000 } }, 0 },
        { "spectral 512 Fine",
          48000,
          { { "bands", 16 }, { "start", 100 }, { "end", 10000 }, { "mode", 1 }, { "fftFrame", 2 } },
          1519 },
        { "spectral 4096",
          48000,
          { { "bands", 16 }, { "start", 100 }, { "end", 10000 }, { "mode", 1 }, { "fftFrame", 5 } },
          12055 },
        { "spectral 128 Fast",
          48000,
          { { "bands", 16 }, { "start", 100 }, { "end", 10000 }, { "mode", 1 }, { "fftFrame", 0 } },
          510 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        SibrelProcessor p;
        prepareWith (p, c.settings, c.hostRate);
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

/** Plays 512-sample blocks while the message loop runs, until the host hears `latency`
    (the processor's timer announces it) or two seconds of audio have gone by. */
void playUntilAnnounced (SibrelProcessor& p, int latency)
{
    for (int i = 0; i < 188 && p.getLatencySamples() != latency; ++i)
    {
        render (p, noiseBuffer (2, 512, (uint32_t) i), 2, fixedBlocks (512));
        dispatchPendingMessages();
        juce::Thread::sleep (2);
    }
}

TEST (Frame, LatencyFollowsModeChangesMidStream)
{
    SibrelProcessor p;
    apply (p, { { "bands", 16 }, { "start", 100 }, { "end", 10000 } });
    p.prepareToPlay (48000, 512);
    EXPECT_EQ (p.getLatencySamples(), 0);

    // The audio thread never tells the host itself: the message thread's timer does.
    apply (p, { { "mode", 1 }, { "fftFrame", 0 } });
    render (p, noiseBuffer (2, 512, 2), 2, fixedBlocks (512));
    EXPECT_EQ (p.getLatencySamples(), 0);
    playUntilAnnounced (p, 510);
    EXPECT_EQ (p.getLatencySamples(), 510);

    apply (p, { { "mode", 0 } });
    playUntilAnnounced (p, 0);
    EXPECT_EQ (p.getLatencySamples(), 0);
}

/** Once the bypass fade has settled, the output is the input delayed by exactly the latency. */
TEST (Frame, BypassIsTheInputDelayedByTheReportedLatency)
{
    struct Case
    {
        const char* what;
        std::vector<Setting> settings;
    };
    const Case cases[] = {
        { "filter bank", {} },
        { "filter bank at 8 kHz", { { "sampleRate", 8000 } } },
        { "spectral", { { "bands", 16 }, { "start", 100 }, { "end", 10000 }, { "mode", 1 } } },
        { "spectral at 11025 Hz",
          { { "bands", 16 }, { "start", 100 }, { "end", 4000 }, { "mode", 1 }, { "sampleRate", 11025 } } },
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
        render (p, input, 2, fixedBlocks (480)); // settle the engines
        setParameter (p, "bypass", 1);
        const auto output = render (p, input, 2, fixedBlocks (480));

        // 20 ms time constant: fully dry after well under half a second.
        for (int ch = 0; ch < 2; ++ch)
            for (int i = 24000; i < input.getNumSamples(); ++i)
                ASSERT_EQ (output.getSample (ch, i), input.getSample (ch, i - latency))
                    << "channel " << ch << " sample " << i;
    }
}

// While bypass fades, out = m·wet + (1 − m)·dry, and the one-pole mix m moves by at most
// 1 − w per sample (20 ms at 48 kHz: about 1/960). So no output step can exceed the larger of
// the two signals' own steps plus (1 − w)·|wet − dry|; a switch without a fade jumps by the
// whole |wet − dry|. Toggled on and then off again, in both modes, against a reference that
// is never bypassed (the engines run on regardless) and the input delayed by the latency.
TEST (Frame, TogglingBypassDoesNotClick)
{
    struct Case
    {
        const char* what;
        std::vector<Setting> settings;
    };
    const Case cases[] = {
        { "filter bank", { { "carrier", 2 } } },
        { "spectral", { { "carrier", 2 }, { "bands", 16 }, { "start", 100 }, { "end", 10000 }, { "mode", 1 } } },
    };
    constexpr int block = 256, segment = 94 * block; // each fade settles well within a segment
    constexpr int toggleOn = segment, toggleOff = 2 * segment;
    const double fadeStep = 1.0 - std::exp (-1.0 / (48000.0 * 0.02));
    const auto input = sineBuffer (2, 3 * segment, 220.0, 48000.0, 0.4f);

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        auto prepared = [&] (SibrelProcessor& p)
        {
            for (const auto& s : c.settings)
                setParameter (p, s.id, s.value);
            p.prepareToPlay (48000, block);
        };

        SibrelProcessor reference;
        prepared (reference);
        const auto wet = render (reference, input, 2, fixedBlocks (block));

        SibrelProcessor p;
        prepared (p);
        const int latency = p.getLatencySamples();
        int at = 0;
        const auto output = render (p, input, 2,
                                    [&]
                                    {
                                        if (at == toggleOn || at == toggleOff)
                                            setParameter (p, "bypass", at == toggleOn ? 1.0f : 0.0f);
                                        at += block;
                                        return block;
                                    });

        double hardSwitchOn = 0.0, hardSwitchOff = 0.0; // a switch without a fade, over the bound
        for (int ch = 0; ch < 2; ++ch)
        {
            auto dry = [&] (int i) { return i >= latency ? (double) input.getSample (ch, i - latency) : 0.0; };
            auto wetAt = [&] (int i) { return (double) wet.getSample (ch, i); };
            auto out = [&] (int i) { return (double) output.getSample (ch, i); };
            auto bound = [&] (int i)
            {
                const double ownStep =
                    std::max (std::abs (wetAt (i) - wetAt (i - 1)), std::abs (dry (i) - dry (i - 1)));
                return ownStep + 1.05 * fadeStep * std::abs (wetAt (i - 1) - dry (i - 1)) + 1.0e-6;
            };

            for (int i = 1; i < output.getNumSamples(); ++i)
                ASSERT_LE (std::abs (out (i) - out (i - 1)), bound (i)) << "channel " << ch << " sample " << i;

            hardSwitchOn = std::max (hardSwitchOn, std::abs (dry (toggleOn) - wetAt (toggleOn - 1)) / bound (toggleOn));
            hardSwitchOff =
                std::max (hardSwitchOff, std::abs (wetAt (toggleOff) - dry (toggleOff - 1)) / bound (toggleOff));

            // Both fades land exactly, without a time shift.
            EXPECT_EQ (out (toggleOff - 1), dry (toggleOff - 1)) << "channel " << ch;
            EXPECT_EQ (out (3 * segment - 1), wetAt (3 * segment - 1)) << "channel " << ch;
        }
        EXPECT_GT (hardSwitchOn, 4.0) << "the bound is tight enough to catch a switch without a fade";
        EXPECT_GT (hardSwitchOff, 4.0) << "the bound is tight enough to catch a switch without a fade";
    }
}

TEST (Frame, OutputDoesNotDependOnBlockSizes)
{
    struct Case
    {
        const char* what;
        std::vector<Setting> settings;
    };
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
                ASSERT_EQ (varied.getSample (ch, i), reference.getSample (ch, i))
                    << "channel " << ch << " sample " << i;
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
    render (p, input, 2, fixedBlocks (512), &head); // stopped: time passes, nothing restarts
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

// A mono input is processed as a stereo input with identical channels; a mono output carries
// the mean of the two channels that stereo output would get. (Fixed-seed noise, so separate
// instances sound alike.)
TEST (Frame, MonoBuses)
{
    const auto mono = noiseBuffer (1, 24000, 4);
    AudioBuffer<float> duplicated (2, mono.getNumSamples());
    for (int ch = 0; ch < 2; ++ch)
        duplicated.copyFrom (ch, 0, mono, 0, 0, mono.getNumSamples());

    auto run = [] (const juce::AudioChannelSet& in, const juce::AudioChannelSet& out, const AudioBuffer<float>& input)
    {
        SibrelProcessor p;
        apply (p, { { "carrier", 1 } });
        juce::AudioProcessor::BusesLayout layout;
        layout.inputBuses.add (in);
        layout.outputBuses.add (out);
        EXPECT_TRUE (p.setBusesLayout (layout));
        p.prepareToPlay (48000, 512);
        return render (p, input, out.size(), fixedBlocks (512));
    };

    const auto stereo = run (juce::AudioChannelSet::stereo(), juce::AudioChannelSet::stereo(), duplicated);
    ASSERT_GT (stereo.getRMSLevel (0, 12000, 12000), 1.0e-3f);
    float channelDifference = 0.0f;
    for (int i = 0; i < stereo.getNumSamples(); ++i)
        channelDifference = std::max (channelDifference, std::abs (stereo.getSample (0, i) - stereo.getSample (1, i)));
    ASSERT_GT (channelDifference, 1.0e-3f) << "independent carriers make the channels differ";

    struct Case
    {
        const char* what;
        juce::AudioChannelSet out;
        std::function<double (int ch, int i)> expected;
        double tolerance;
    };
    const Case cases[] = {
        { "mono to stereo", juce::AudioChannelSet::stereo(),
          [&] (int ch, int i) { return (double) stereo.getSample (ch, i); }, 0.0 },
        // The frame averages in double before rounding to float: within a float step of full scale.
        { "mono to mono", juce::AudioChannelSet::mono(),
          [&] (int, int i) { return 0.5 * ((double) stereo.getSample (0, i) + stereo.getSample (1, i)); }, 1.0e-7 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        const auto output = run (juce::AudioChannelSet::mono(), c.out, mono);
        for (int ch = 0; ch < c.out.size(); ++ch)
            for (int i = 0; i < output.getNumSamples(); ++i)
                ASSERT_NEAR (output.getSample (ch, i), c.expected (ch, i), c.tolerance)
                    << "channel " << ch << " sample " << i;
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

// The meters hold the largest block peak, decayed by exp(−block / (0.3 s × the clamped host
// rate)) per block since; one loud sample four blocks before the end makes the held value that
// peak decayed. The range readouts are the layout's at the clamped internal rate.
TEST (Frame, ReadoutsFollowTheAudio)
{
    struct Case
    {
        const char* what;
        double hostRate;
        std::vector<Setting> settings;
        float internalRate, low, high;
        int bands;
    };
    const Case cases[] = {
        { "top clamped to 45 % of the host rate",
          44100,
          { { "bands", 12 }, { "start", 200 }, { "end", 30000 } },
          44100,
          200,
          0.45f * 44100,
          12 },
        { "top clamped at the internal rate",
          48000,
          { { "bands", 20 }, { "start", 50 }, { "end", 12000 }, { "sampleRate", 16000 } },
          16000,
          50,
          7200,
          20 },
        { "start and end swapped",
          48000,
          { { "bands", 8 }, { "start", 5000 }, { "end", 300 }, { "sampleRate", 22050 } },
          22050,
          300,
          5000,
          8 },
        { "one band at a 4 kHz host rate",
          4000,
          { { "bands", 1 }, { "start", 10 }, { "end", 3000 } },
          8000,
          20,
          20,
          1 },
        { "spectral",
          48000,
          { { "mode", 1 }, { "bands", 16 }, { "start", 100 }, { "end", 10000 }, { "sampleRate", 11025 } },
          11025,
          100,
          0.45f * 11025,
          16 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        SibrelProcessor p;
        prepareWith (p, c.settings, c.hostRate);

        const int block = 441, blocks = 20;
        auto input = noiseBuffer (2, block * blocks, 3, 0.3f);
        input.setSample (1, (blocks - 4) * block + 100, 0.9f);
        const auto output = render (p, input, 2, fixedBlocks (block));

        const double meterRate = std::max (c.hostRate, 8000.0);
        const auto decay = (float) std::exp (-block / (meterRate * 0.3));
        float inputPeak = 0.0f, outputPeak = 0.0f, lastInputPeak = 0.0f;
        for (int b = 0; b < blocks; ++b)
        {
            lastInputPeak = input.getMagnitude (b * block, block);
            inputPeak = std::max (inputPeak * decay, lastInputPeak);
            outputPeak = std::max (outputPeak * decay, output.getMagnitude (b * block, block));
        }
        ASSERT_GT (inputPeak, 1.2f * lastInputPeak) << "the held peak is the decayed loud one";
        EXPECT_NEAR (p.readouts.inputPeak.load(), inputPeak, 1.0e-5f * inputPeak);
        EXPECT_NEAR (p.readouts.outputPeak.load(), outputPeak, 1.0e-5f * outputPeak);
        EXPECT_GT (outputPeak, 0.0f);

        EXPECT_EQ (p.readouts.effectiveInternalRate.load(), c.internalRate);
        EXPECT_EQ (p.readouts.activeBandCount.load(), c.bands);
        EXPECT_FLOAT_EQ (p.readouts.displayLowFrequency.load(), c.low);
        EXPECT_FLOAT_EQ (p.readouts.displayHighFrequency.load(), c.high);

        float loudest = 0.0f;
        for (int i = 0; i < 128; ++i)
        {
            const float level = p.readouts.bandLevels[i].exchange (0.0f);
            if (i >= c.bands)
            {
                EXPECT_EQ (level, 0.0f) << i;
            }
            loudest = std::max (loudest, level);
        }
        EXPECT_GT (loudest, 0.0f);
    }
}

} // namespace
