#include "plugin/WetHandover.h"
#include "engine/common/Maths.h"
#include "engine/common/VocoderEngine.h"

#include <algorithm>
#include <cmath>

namespace sibrel
{

void WetHandover::allocate (double newHostRate)
{
    hostRate = newHostRate;
    for (auto& path : paths)
        path.allocate (hostRate);
    fadeLength = std::max (1, (int) std::lround (fadeSeconds * hostRate));
    stage = Stage::steady;
}

void WetHandover::configure (double internalRate, const EngineSettings& settings, uint32_t seed)
{
    stage = Stage::steady;
    configuredThisBlock = false;
    heard().configure (hostRate, internalRate, settings, seed, true);
}

bool WetHandover::needsHandover (double internalRate, const EngineSettings& settings) const noexcept
{
    return ! newest().runs (internalRate, settings);
}

void WetHandover::begin (double internalRate, const EngineSettings& settings, uint32_t seed, int32_t linedUpLatency)
{
    WetPath& incoming = paths[1 - heardIndex];
    incoming.configure (hostRate, internalRate, settings, seed);

    // The new path is heard once its first analysed output has come through at the latency
    // it is lined up to, and its envelopes have had a couple of attack times to rise.
    riseLength = (int32_t) std::ceil (std::max (minimumSettleSeconds, 0.002 * settings.attackMs) * hostRate);
    settled = arrival = 0;
    fadeAt = 0;
    stage = Stage::settling;
    configuredThisBlock = true;
    holdLatency (linedUpLatency);
}

void WetHandover::applySettings (const EngineSettings& settings)
{
    heard().engine().applySettings (settings);
    if (isChanging())
        newest().engine().applySettings (settings);
}

void WetHandover::holdLatency (int32_t latency) noexcept
{
    // While a new path settles the old one keeps its delay: a longer one would read levels
    // from before its own start if it began only recently.
    if (! isChanging())
    {
        heard().holdLatency (latency);
        return;
    }

    WetPath& incoming = newest();
    incoming.holdLatency (latency);
    if (stage == Stage::settling)
    {
        const double arrives = std::clamp ((double) latency, incoming.latencySamples(), incoming.maximumHeldLatency());
        arrival = std::max (arrival, (int32_t) std::ceil (arrives));
    }
}

void WetHandover::restart (uint32_t seed) noexcept
{
    if (isChanging())
        finish();
    heard().restart (seed);
}

void WetHandover::finish() noexcept
{
    heardIndex = 1 - heardIndex;
    stage = Stage::steady;
}

void WetHandover::render (BlockContext& heardContext, BlockContext& incomingContext, float* left, float* right,
                          int n) noexcept
{
    if (! isChanging() || configuredThisBlock)
    {
        heard().render (heardContext, left, right, n);
        return;
    }

    std::copy_n (left, n, incomingLeft);
    std::copy_n (right, n, incomingRight);
    heard().render (heardContext, left, right, n);
    newest().render (incomingContext, incomingLeft, incomingRight, n);

    for (int j = 0; j < n; ++j)
    {
        if (stage == Stage::settling && settled++ < arrival + riseLength)
            continue;
        stage = Stage::fading;
        ++fadeAt;
        if (fadeAt >= fadeLength)
        {
            // The rest of the chunk is the new path's alone.
            std::copy (incomingLeft + j, incomingLeft + n, left + j);
            std::copy (incomingRight + j, incomingRight + n, right + j);
            finish();
            return;
        }
        // Equal-power gains add up to √2 at mid-fade: two paths near full scale are held to it,
        // as each path is on its own.
        const double angle = 0.5 * pi * fadeAt / fadeLength;
        const double out = std::cos (angle), in = std::sin (angle);
        left[j] = (float) std::clamp (out * left[j] + in * incomingLeft[j], -1.0, 1.0);
        right[j] = (float) std::clamp (out * right[j] + in * incomingRight[j], -1.0, 1.0);
    }
}

} // namespace sibrel
