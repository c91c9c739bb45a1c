#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <functional>

namespace sibrel::render
{

/** What to run: the processing rate and block size, and the input's shape. */
struct RenderJob
{
    double sampleRate = 48000.0;
    int blockSize = 512;
    int inputChannels = 2;       // 1 or 2; the output is always stereo
    juce::int64 inputLength = 0; // samples at sampleRate
    juce::int64 tailLength = 0;  // samples rendered past the input, fed silence
    bool align = false;          // drop the reported latency from the start of the output

    /** The output has the input's length plus the tail. */
    juce::int64 outputLength() const noexcept { return inputLength + tailLength; }
};

struct RenderHooks
{
    /** Receives the output in order, exactly the samples to keep. Required. */
    std::function<void (const juce::AudioBuffer<float>&)> write;
    /** Called after every block with output samples written so far and in total. */
    std::function<void (juce::int64 done, juce::int64 total)> progress;
    /** Polled between blocks; returning true stops the render with RenderError. */
    std::function<bool()> stopRequested;
};

struct RenderResult
{
    int latencyAfterPrepare = 0;
    int latency = 0;      // read after the first block: the figure --align drops
    int finalLatency = 0; // after the last block; differs only if the processor changed it mid-render
    int outputChannels = 0;
    juce::int64 samplesWritten = 0;
    float peak = 0.0f; // largest finite magnitude written
    juce::int64 nonFiniteSamples = 0;
    double cpuSeconds = 0.0; // spent inside processBlock
};

/** Plays `input` through `processor` the way a host's offline export does: buses set to
    the input's width with a stereo output, non-realtime, prepared at the job's rate, a
    playing transport from sample 0, fixed-size blocks (the last one shorter).

    The latency is read after prepareToPlay and again after the first block, since a
    processor may only settle it once it has seen audio. With `align`, that many samples
    are dropped from the start and as many more are rendered at the end, fed with silence,
    so the output keeps its length and lines up with the input. A tail is rendered the
    same way, fed silence, after the input's end.

    Uses only the public AudioProcessor interface; throws RenderError when the processor
    refuses the bus layout or when stopRequested() asks. */
RenderResult render (juce::AudioProcessor& processor, juce::AudioSource& input, const RenderJob& job,
                     const RenderHooks& hooks);

} // namespace sibrel::render
