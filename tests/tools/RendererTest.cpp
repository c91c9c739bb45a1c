// The render loop against a stand-in processor whose latency is known exactly and settles
// only in its first block: --align must drop exactly that latency, keep the input's length,
// and hand the processor a continuous transport in blocks no larger than asked.

#include "render/Renderer.h"
#include "render/RenderError.h"

#include "ToolTestSupport.h"

#include <gtest/gtest.h>

#include <deque>

namespace
{

using namespace sibrel::render;

/** A pure delay that reports one latency after prepareToPlay and another (its real one)
    from its first block on, as a processor whose latency depends on settings it only
    applies once audio runs. */
class SettlingDelay : public juce::AudioProcessor
{
public:
    SettlingDelay (int preparedLatency, int settledLatency)
        : AudioProcessor (BusesProperties()
                              .withInput ("In", juce::AudioChannelSet::stereo())
                              .withOutput ("Out", juce::AudioChannelSet::stereo())),
          prepared (preparedLatency), settled (settledLatency)
    {
    }

    void prepareToPlay (double, int maximumBlock) override
    {
        setLatencySamples (prepared);
        largestAllowedBlock = maximumBlock;
        for (auto& line : lines)
            line.assign ((size_t) settled, 0.0f);
        blockStarts.clear();
        blockSizes.clear();
    }

    using AudioProcessor::processBlock;
    void processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer&) override
    {
        if (blockStarts.empty())
            setLatencySamples (settled);

        const auto position = getPlayHead()->getPosition();
        blockStarts.push_back (position && position->getIsPlaying() ? *position->getTimeInSamples() : -1);
        blockSizes.push_back (buffer.getNumSamples());

        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < buffer.getNumSamples(); ++i)
            {
                lines[(size_t) ch].push_back (buffer.getSample (ch, i));
                buffer.setSample (ch, i, lines[(size_t) ch].front());
                lines[(size_t) ch].pop_front();
            }
    }

    void releaseResources() override {}
    const juce::String getName() const override { return "SettlingDelay"; }
    double getTailLengthSeconds() const override { return 0.0; }
    bool acceptsMidi() const override { return false; }
    bool producesMidi() const override { return false; }
    juce::AudioProcessorEditor* createEditor() override { return nullptr; }
    bool hasEditor() const override { return false; }
    int getNumPrograms() override { return 1; }
    int getCurrentProgram() override { return 0; }
    void setCurrentProgram (int) override {}
    const juce::String getProgramName (int) override { return {}; }
    void changeProgramName (int, const juce::String&) override {}
    void getStateInformation (juce::MemoryBlock&) override {}
    void setStateInformation (const void*, int) override {}

    std::vector<juce::int64> blockStarts;
    std::vector<int> blockSizes;
    int largestAllowedBlock = 0;

private:
    int prepared, settled;
    std::deque<float> lines[2];
};

TEST (Renderer, AlignDropsTheSettledLatencyAndKeepsTheLength)
{
    // The output is the input's length plus the tail, which is fed silence.
    const struct
    {
        int preparedLatency, settledLatency, blockSize, length, tail;
    } cases[] = {
        { 0, 0, 512, 1000, 0 },         { 100, 700, 512, 3000, 0 }, // latency longer than a block, reported late
        { 100, 700, 512, 3000, 1000 }, // unaligned, the tail holds the delayed end of the input
        { 0, 5000, 64, 3000, 0 },      // latency longer than the whole input
        { 10, 10, 1, 300, 5 },          { 300, 300, 4096, 1000, 0 }, // one block longer than the input
        { 300, 300, 4096, 1000, 5000 },                              // and the tail longer than a block
        { 2, 37, 100, 1234, 0 },                                     // last block partial
    };

    const auto input = sibrel::test::testSignal (2, 5000, 48000.0);

    for (const auto& c : cases)
        for (const bool align : { true, false })
        {
            SCOPED_TRACE (testing::Message() << "latency " << c.preparedLatency << " then " << c.settledLatency
                                             << ", block " << c.blockSize << ", length " << c.length << ", tail "
                                             << c.tail << (align ? ", aligned" : ""));
            SettlingDelay processor (c.preparedLatency, c.settledLatency);
            juce::AudioBuffer<float> source (input);
            source.setSize (2, c.length, true);
            juce::MemoryAudioSource memory (source, true);

            juce::AudioBuffer<float> output (2, 0);
            RenderHooks hooks;
            hooks.write = [&output] (const juce::AudioBuffer<float>& samples)
            {
                const int start = output.getNumSamples();
                output.setSize (2, start + samples.getNumSamples(), true);
                for (int ch = 0; ch < 2; ++ch)
                    output.copyFrom (ch, start, samples, ch, 0, samples.getNumSamples());
            };

            RenderJob job;
            job.blockSize = c.blockSize;
            job.inputLength = c.length;
            job.tailLength = c.tail;
            job.align = align;
            const auto result = render (processor, memory, job, hooks);

            EXPECT_EQ (result.latencyAfterPrepare, c.preparedLatency);
            EXPECT_EQ (result.latency, c.settledLatency);
            EXPECT_EQ (result.outputChannels, 2);
            ASSERT_EQ (result.samplesWritten, c.length + c.tail);
            ASSERT_EQ (output.getNumSamples(), c.length + c.tail);

            const int shift = align ? 0 : c.settledLatency;
            int mismatches = 0;
            for (int ch = 0; ch < 2; ++ch)
                for (int i = 0; i < c.length + c.tail; ++i)
                {
                    const int from = i - shift;
                    mismatches +=
                        output.getSample (ch, i) != (from >= 0 && from < c.length ? source.getSample (ch, from) : 0.0f);
                }
            EXPECT_EQ (mismatches, 0);

            // A continuous, playing transport in blocks no larger than prepared for.
            juce::int64 expectedStart = 0;
            for (size_t b = 0; b < processor.blockStarts.size(); ++b)
            {
                EXPECT_EQ (processor.blockStarts[b], expectedStart) << "block " << b;
                EXPECT_LE (processor.blockSizes[b], processor.largestAllowedBlock);
                expectedStart += processor.blockSizes[b];
            }
        }
}

TEST (Renderer, StopsBetweenBlocksWhenAsked)
{
    SettlingDelay processor (0, 0);
    auto signal = sibrel::test::testSignal (2, 10000, 48000.0);
    juce::MemoryAudioSource memory (signal, false);

    int blocksWritten = 0;
    RenderHooks hooks;
    hooks.write = [&] (const juce::AudioBuffer<float>&) { ++blocksWritten; };
    hooks.stopRequested = [&] { return blocksWritten == 3; };

    RenderJob job;
    job.blockSize = 100;
    job.inputLength = 10000;
    try
    {
        render (processor, memory, job, hooks);
        ADD_FAILURE() << "not stopped";
    }
    catch (const RenderError& error)
    {
        EXPECT_EQ (error.code, ExitCode::renderFailed);
    }
    EXPECT_EQ (blocksWritten, 3);
}

} // namespace
