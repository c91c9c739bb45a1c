// The audio thread never allocates or locks: not in steady state, and not while the mode,
// the band count, the internal rate, the carrier or bypass change under it.

#include "plugin/SibrelProcessor.h"
#include "realtime/AudioThreadWatch.h"
#include "support/ProcessorHarness.h"

#include <gtest/gtest.h>

#include <mutex>
#include <string>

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
    juce::WaitableEvent event;
    event.signal(); // wakes waiting threads through the kernel
    EXPECT_EQ (watch.allocationCount(), 1);
    EXPECT_GE (watch.lockCount(), 2);
    EXPECT_GE (watch.systemCallCount(), 1);
}

/** What a host attaches to hear of latency and parameter changes: with one attached, a
    latency announcement from the audio thread would take the listeners' lock. */
struct HostListener : juce::AudioProcessorListener
{
    void audioProcessorParameterChanged (juce::AudioProcessor*, int, float) override {}
    void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails&) override {}
};

TEST (RealtimeSafety, ProcessingNeitherAllocatesNorLocks)
{
    SibrelProcessor p;
    HostListener host;
    p.addListener (&host);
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
            ASSERT_EQ (inner.systemCallCount(), 0) << "after setting " << step.id << " to " << step.value;
        }
    }

    // A bypassed block from the host too.
    AudioThreadWatch watch;
    p.processBlockBypassed (block, midi);
    EXPECT_EQ (watch.allocationCount(), 0);
    EXPECT_EQ (watch.lockCount(), 0);
    EXPECT_EQ (watch.systemCallCount(), 0);
    p.removeListener (&host);
}

/** Ramps of every parameter that moves the spectral latency, a new value every block, with
    the plug-in bypassed and not: the latency moves under them, and its announcement to the
    host stays off the audio thread. */
TEST (RealtimeSafety, LatencyMovingRampsNeitherAllocateNorLock)
{
    struct Ramp
    {
        const char* id;
        float from, to;
    };
    const Ramp ramps[] = {
        { "start", 100, 400 }, { "start", 400, 60 },          { "end", 8000, 2000 },          { "bands", 16, 100 },
        { "bands", 100, 8 },   { "fftLowMs", 10, 300 },       { "fftLowMs", 300, 5 },         { "fftFrame", 0, 5 },
        { "fftFrame", 5, 1 },  { "sampleRate", 48000, 8000 }, { "sampleRate", 11025, 44100 },
    };
    constexpr int blocks = 24, blockLength = 256;

    for (const bool bypassed : { false, true })
        for (const auto& ramp : ramps)
        {
            SCOPED_TRACE (std::string (ramp.id) + (bypassed ? ", bypassed" : ""));
            SibrelProcessor p;
            HostListener host;
            p.addListener (&host);
            setParameter (p, "mode", 1);
            setParameter (p, "bypass", bypassed ? 1.0f : 0.0f);
            setParameter (p, ramp.id, ramp.from);
            p.prepareToPlay (48000, blockLength);

            juce::MidiBuffer midi;
            for (int k = 0; k < blocks; ++k)
            {
                setParameter (p, ramp.id, ramp.from + (ramp.to - ramp.from) * (float) (k + 1) / blocks);
                auto block = noiseBuffer (2, blockLength, (uint32_t) k); // allocated before the watch starts
                AudioThreadWatch watch;
                p.processBlock (block, midi);
                ASSERT_EQ (watch.allocationCount(), 0) << "block " << k;
                ASSERT_EQ (watch.lockCount(), 0) << "block " << k;
                ASSERT_EQ (watch.systemCallCount(), 0) << "block " << k;
            }
            p.removeListener (&host);
        }
}

} // namespace
