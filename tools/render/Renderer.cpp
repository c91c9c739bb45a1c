#include "render/Renderer.h"
#include "render/RenderError.h"

#include <algorithm>
#include <cmath>
#include <ctime>

namespace sibrel::render
{
namespace
{

/** A transport that plays from the first sample, as a host's export does; processors
    that restart seeded noise on a transport jump then render the same every time. */
class RenderPlayHead : public juce::AudioPlayHead
{
public:
    explicit RenderPlayHead (double rateToUse) : rate (rateToUse) {}

    juce::Optional<PositionInfo> getPosition() const override
    {
        PositionInfo info;
        info.setIsPlaying (true);
        info.setTimeInSamples (position);
        info.setTimeInSeconds ((double) position / rate);
        return info;
    }

    juce::int64 position = 0;

private:
    double rate;
};

double processCpuSeconds()
{
    timespec now{};
    clock_gettime (CLOCK_PROCESS_CPUTIME_ID, &now);
    return (double) now.tv_sec + 1.0e-9 * (double) now.tv_nsec;
}

void setLayout (juce::AudioProcessor& processor, int inputChannels)
{
    juce::AudioProcessor::BusesLayout layout;
    layout.inputBuses.add (juce::AudioChannelSet::canonicalChannelSet (inputChannels));
    layout.outputBuses.add (juce::AudioChannelSet::stereo());
    if (! processor.setBusesLayout (layout))
        throw RenderError (ExitCode::renderFailed, "the processor does not take "
                                                       + juce::String (inputChannels == 1 ? "a mono" : "a stereo")
                                                       + " input with a stereo output");
}

/** Releases what prepare set up and unhooks the play head, however the render ends. */
struct Prepared
{
    juce::AudioProcessor& processor;
    juce::AudioSource& input;

    ~Prepared()
    {
        processor.releaseResources();
        processor.setPlayHead (nullptr);
        input.releaseResources();
    }
};

} // namespace

RenderResult render (juce::AudioProcessor& processor, juce::AudioSource& input, const RenderJob& job,
                     const RenderHooks& hooks)
{
    jassert (hooks.write != nullptr && job.blockSize > 0);

    setLayout (processor, job.inputChannels);

    RenderPlayHead playHead (job.sampleRate);
    processor.setPlayHead (&playHead);
    const Prepared prepared{ processor, input };
    processor.setNonRealtime (true);
    processor.setRateAndBufferSizeDetails (job.sampleRate, job.blockSize);
    processor.prepareToPlay (job.sampleRate, job.blockSize);
    input.prepareToPlay (job.blockSize, job.sampleRate);

    RenderResult result;
    result.latencyAfterPrepare = result.latency = result.finalLatency = processor.getLatencySamples();
    result.outputChannels = processor.getTotalNumOutputChannels();

    const int bufferChannels = std::max (processor.getTotalNumInputChannels(), result.outputChannels);
    juce::AudioBuffer<float> buffer (bufferChannels, job.blockSize);
    juce::MidiBuffer midi;

    // Output sample k of the processor becomes sample k - drop of the file. The drop is
    // only known after the first block, so until then blocks are not trimmed at the end.
    const juce::int64 outputLength = job.outputLength();
    juce::int64 drop = 0;
    bool dropKnown = ! job.align;
    juce::int64 fed = 0;

    while (result.samplesWritten < outputLength)
    {
        if (hooks.stopRequested != nullptr && hooks.stopRequested())
            throw RenderError (ExitCode::renderFailed, "interrupted; no output written");

        const juce::int64 needed = dropKnown ? drop + outputLength - fed : job.blockSize;
        const int n = (int) std::min<juce::int64> (job.blockSize, needed);
        juce::AudioBuffer<float> block (buffer.getArrayOfWritePointers(), bufferChannels, n);

        // Input: the file's samples, then silence for the tail and to flush the latency out.
        const int fromFile = (int) juce::jlimit<juce::int64> (0, n, job.inputLength - fed);
        block.clear();
        if (fromFile > 0)
        {
            juce::AudioBuffer<float> in (buffer.getArrayOfWritePointers(), job.inputChannels, fromFile);
            input.getNextAudioBlock (juce::AudioSourceChannelInfo (&in, 0, fromFile));
        }

        playHead.position = fed;
        const double cpuBefore = processCpuSeconds();
        processor.processBlock (block, midi);
        result.cpuSeconds += processCpuSeconds() - cpuBefore;
        midi.clear();

        result.finalLatency = processor.getLatencySamples();
        if (fed == 0)
            result.latency = result.finalLatency;
        if (! dropKnown)
        {
            drop = result.latency;
            dropKnown = true;
        }

        // Keep the part of this block that falls inside [drop, drop + outputLength).
        const juce::int64 first = std::max (fed, drop);
        const juce::int64 last = std::min (fed + n, drop + outputLength);
        if (last > first)
        {
            const int offset = (int) (first - fed);
            const int count = (int) (last - first);
            const juce::AudioBuffer<float> kept (buffer.getArrayOfWritePointers(), result.outputChannels, offset,
                                                 count);

            for (int ch = 0; ch < result.outputChannels; ++ch)
                for (int i = 0; i < count; ++i)
                {
                    const float sample = kept.getSample (ch, i);
                    if (std::isfinite (sample))
                        result.peak = std::max (result.peak, std::abs (sample));
                    else
                        ++result.nonFiniteSamples;
                }

            hooks.write (kept);
            result.samplesWritten += count;
        }

        fed += n;
        if (hooks.progress != nullptr)
            hooks.progress (result.samplesWritten, outputLength);
    }

    return result;
}

} // namespace sibrel::render
