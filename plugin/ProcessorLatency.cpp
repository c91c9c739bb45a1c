// The latency of the frame: what the wet path needs, what the output is lined up to (the
// latency schedule decides), the dry path's delay that follows it, and the announcement to the
// host off the audio thread.

#include "engine/spectral/SpectralEngine.h"
#include "plugin/SibrelProcessor.h"

#include <algorithm>
#include <cmath>

int32_t SibrelProcessor::neededLatency() const noexcept
{
    return (int32_t) std::ceil (wetPaths.newest().latencySamples());
}

void SibrelProcessor::restartLatency()
{
    const int32_t latency = neededLatency();
    latencySchedule.restart (hostRate, latency);
    wetPaths.holdLatency (latency);
    dryDelay.jumpTo (latency);
    linedUpLatency.store (latency);
    announceLatency();
}

void SibrelProcessor::followLatency (int blockLength) noexcept
{
    const int32_t needed = neededLatency();
    const auto holdable =
        (int32_t) std::min<double> (std::floor (wetPaths.newest().maximumHeldLatency()), dryDelay.maximumDelay());
    const int32_t latency = latencySchedule.follow (needed, std::max (needed, holdable), blockLength);

    wetPaths.holdLatency (latency);
    dryDelay.moveTo (latency);
    linedUpLatency.store (latency);

    // The spectral readouts hold their last analysis while the filter bank runs.
    if (wetPaths.newest().isSpectral())
    {
        readouts.spectralLowDelayMs.store ((float) wetPaths.newest().spectral().lowEdgeDelayMs());
        readouts.spectralTapCount.store (wetPaths.newest().spectral().taps());
    }
}

void SibrelProcessor::announceLatency()
{
    const int32_t latency = linedUpLatency.load();
    if (latency != getLatencySamples())
        setLatencySamples (latency);
}
