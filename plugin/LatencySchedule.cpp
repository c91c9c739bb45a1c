/*
 * Chooses the latency the host is told about. restart sets the times for a host rate, follow
 * advances a sample clock by each block and either takes the need, keeps the latency in use or
 * steps up ahead of a ramp, and take records each change.
 */
#include "plugin/LatencySchedule.h"

#include <algorithm>
#include <cmath>

namespace sibrel
{

void LatencySchedule::restart (double hostRate, int32_t latency) noexcept
{
    minimumGap = static_cast<int64_t> (std::ceil (hostRate * minimumGapSeconds));
    settleTime = static_cast<int64_t> (std::ceil (hostRate * settleSeconds));
    // Far in the past: the next change counts as one after a quiet spell.
    now = 0;
    // Set back by the larger of the two times, so the first change passes both the quiet check and
    // the gap check.
    lastMove = lastChange = -std::max (minimumGap, settleTime);
    lastNeeded = latency;
    take (latency);
}

void LatencySchedule::take (int32_t latency) noexcept
{
    inUse = latency;
    lastChange = referenceTime = now;
    referenceNeed = lastNeeded;
}

int32_t LatencySchedule::follow (int32_t needed, int32_t holdable, int blockLength) noexcept
{
    now += blockLength;

    if (needed != lastNeeded)
    {
        const bool afterQuiet = now - lastMove >= settleTime;
        lastMove = now;
        if (afterQuiet)
        {
            // The motion starts here: its speed is measured from the need before it.
            referenceTime = now;
            referenceNeed = lastNeeded;
        }
        lastNeeded = needed;
        if (afterQuiet && (needed > inUse || inUse > holdable))
        {
            take (needed);
            return inUse;
        }
    }

    if (needed == inUse)
        return inUse;

    if (now - lastMove >= settleTime)
    {
        take (needed);
        return inUse;
    }

    const bool mustMove = needed > inUse || inUse > holdable;
    if (mustMove && now - lastChange >= minimumGap)
    {
        const int64_t elapsed = now - referenceTime;
        const int64_t rise = static_cast<int64_t> (needed) - referenceNeed;
        // At 48 kHz (gap 12000), a need that rose 480 over 24000 samples gives lead
        // 480·2·12000/24000 = 480, capped at holdable − needed.
        const int64_t lead = elapsed > 0 && rise > 0 ? rise * 2 * minimumGap / elapsed : 0;
        const int64_t ahead = needed + std::min<int64_t> (lead, std::max<int64_t> (holdable - needed, 0));
        take (static_cast<int32_t> (ahead));
    }
    return inUse;
}

} // namespace sibrel
