#pragma once

#include "engine/common/StereoDelayRing.h"

#include <cstdint>

namespace sibrel
{

/** A stereo delay whose length can move while audio runs: a new length is reached by a short
    raised-cosine crossfade from the old read position to the new one, so the delayed signal
    neither stops nor clicks. A move asked for during a fade starts when that fade ends. */
class CrossfadedDelay
{
public:
    /** Sizes the ring for delays up to `maximumDelay` pairs; moves fade over `fadeLength`
        pairs. Allocates. */
    void allocate (int32_t maximumDelay, int32_t fadeLength);

    /** Forgets what was written (silence until the delay is filled again); the delay stays. */
    void clear() noexcept;

    /** Takes `delay` at once, without a fade. */
    void jumpTo (int32_t delay) noexcept;

    /** Heads for `delay` through a crossfade. */
    void moveTo (int32_t delay) noexcept;

    /** The delay the read position rests at or is heading for. */
    int32_t delay() const noexcept { return queued; }

    /** The longest delay the ring holds (0 before allocate). */
    int32_t maximumDelay() const noexcept { return longest; }

    /** Writes the pair and replaces it by the delayed one. */
    void push (float& left, float& right) noexcept
    {
        ring.write (left, right);
        ring.read (from, left, right);
        if (fadeAt < fadeLength)
            fadeStep (left, right);
        ring.advance();
    }

private:
    void fadeStep (float& left, float& right) noexcept;

    StereoDelayRing ring;
    int32_t from = 0;   // the read position in use (the old one during a fade)
    int32_t to = 0;     // the position a running fade leads to
    int32_t queued = 0; // the last delay asked for
    int32_t fadeAt = 0; // pairs of the running fade done; fadeLength when none runs
    int32_t fadeLength = 0;
    int32_t longest = 0;
};

} // namespace sibrel
