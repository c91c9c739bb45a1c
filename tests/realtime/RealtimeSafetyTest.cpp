// The audio thread never allocates or locks: not in steady state, and not while the mode,
// the band count, the internal rate, the carrier or bypass change under it.

#include "plugin/SibrelProcessor.h"
#include "realtime/AudioThreadWatch.h"
#include "support/ProcessorHarness.h"

#include <gtest/gtest.h>

#include <mutex>

namespace
{

using namespace sibrel::test;

TEST (RealtimeSafety, TheWatchSeesAllocationsAndLocks)
{
    AudioThreadWatch watch;
    static int* volatile escaped = nullptr; // keeps the allocation from being optimised away
    escaped = new int (3);
    delete escaped;
    std::mutex m;
    m.lock();
    m.unlock();
    juce::CriticalSection section;
    section.enter();
    section.exit();
    EXPECT_EQ (watch.allocationCount(), 1);
    EXPECT_GE (watch.lockCount(), 2);
}

TEST (RealtimeSafety, ProcessingNeitherAllocatesNorLocks)
{
    SibrelProcessor p;
    p.prepareToPlay (48000, 512);

    juce::AudioBuffer<float> block = noiseBuffer (2, 512, 1);
    juce::MidiBuffer midi;
    p.processBlock (block, midi); // warm-up outside the watch

    // Each step changes something, then several blocks run.
    struct Step
    {
        const char* id;
        float value;
    };
    const Step steps[] = {
        { "bands", 64 },
        { "mode", 1 },
        { "fftFrame", 5 },
        { "bands", 128 },
        { "fftLowMs", 20 },
        { "sampleRate", 8000 },
        { "carrier", 3 },
        { "bypass", 1 },
        { "mode", 0 },
        { "bands", 7 },
        { "carrierBandwidth", 195 },
        { "sampleRate", 22050 },
        { "carrier", 1 },
        { "bypass", 0 },
        { "start", 30 },
        { "end", 19000 },
        { "bitDepth", 6 },
        { "outputWidth", 0 },
        { "mode", 1 },
        { "fftFrame", 0 },
        // Layout changes in the spectral mode carry the analysis over (rows shared, copied).
        { "bands", 100 },
        { "start", 300 },
        { "end", 5000 },
        { "bands", 20 },
        { "bands", 30 }, // carried over with copied rows
        { "fftLowMs", 0 },
        { "sampleRate", 384000 },
        { "carrier", 6 },
        // Carrier-bandwidth glides through designed filters, both ways, in the spectral mode.
        { "carrier", 0 },
        { "carrierBandwidth", 0 },
        { "carrierBandwidth", 200 },
    };

    for (const auto& step : steps)
    {
        setParameter (p, step.id, step.value);
        for (int i = 0; i < 6; ++i)
        {
            block = noiseBuffer (2, 512, (uint32_t) i); // allocated before the watch starts
            AudioThreadWatch inner;
            p.processBlock (block, midi);
            ASSERT_EQ (inner.allocationCount(), 0) << "after setting " << step.id << " to " << step.value;
            ASSERT_EQ (inner.lockCount(), 0) << "after setting " << step.id << " to " << step.value;
        }
    }

    // A bypassed block from the host too.
    AudioThreadWatch watch;
    p.processBlockBypassed (block, midi);
    EXPECT_EQ (watch.allocationCount(), 0);
    EXPECT_EQ (watch.lockCount(), 0);
}

} // namespace
