#pragma once

#include <cstdint>

namespace sibrel
{

/** Decides which latency the frame lines its output up to, and so what the host hears, while
    the latency the engines need moves under automation. Every announced change makes a host
    re-align its delay compensation (some restart their audio graph), so:
    - a change after a quiet spell (a jump, or the first block of a ramp) is taken at once
      and exactly;
    - while the need keeps moving, a latency above the one in use is taken at most once per
      `minimumGap`, ahead of the motion by what it covered since the last change (twice
      over), so that a steady ramp stays covered; a lower one waits (the engines can delay
      their output to the latency in use) unless the engines cannot hold it;
    - once the need has rested for `settleTime`, the exact value.
    Times are in host samples; plain arithmetic, safe on the audio thread. */
class LatencySchedule
{
public:
    /** Host rate for the times; starts over at `latency` (prepare time). */
    void restart (double hostRate, int32_t latency) noexcept;

    /** Once per block of `blockLength` samples with the latency the engines need and the
        largest they can delay their output to; returns the latency to line up to. */
    int32_t follow (int32_t needed, int32_t holdable, int blockLength) noexcept;

    int32_t current() const noexcept { return inUse; }

    static constexpr double minimumGapSeconds = 0.25;
    static constexpr double settleSeconds = 0.2;

private:
    void take (int32_t latency) noexcept;

    int64_t now = 0, lastMove = 0, lastChange = 0, referenceTime = 0;
    int64_t minimumGap = 12000, settleTime = 9600;
    int32_t inUse = 0, lastNeeded = 0, referenceNeed = 0;
};

} // namespace sibrel
