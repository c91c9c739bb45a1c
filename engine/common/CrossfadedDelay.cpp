#include "engine/common/CrossfadedDelay.h"

#include "engine/common/Maths.h"

#include <algorithm>
#include <cmath>

namespace sibrel
{

void CrossfadedDelay::allocate (int32_t maximumDelay, int32_t fade)
{
    ring.allocate (static_cast<int64_t> (maximumDelay) + 1);
    longest = maximumDelay;
    fadeLength = std::max (1, fade);
    jumpTo (0);
    clear();
}

void CrossfadedDelay::clear() noexcept { ring.clear(); }

void CrossfadedDelay::jumpTo (int32_t delay) noexcept
{
    from = to = queued = std::clamp (delay, 0, longest);
    fadeAt = fadeLength;
}

void CrossfadedDelay::moveTo (int32_t delay) noexcept
{
    queued = std::clamp (delay, 0, longest);
    if (fadeAt >= fadeLength && queued != from)
    {
        to = queued;
        fadeAt = 0;
    }
}

void CrossfadedDelay::fadeStep (float& left, float& right) noexcept
{
    // `left` and `right` hold the old position's pair; the weights of the two positions sum
    // to one, so the delayed signal never exceeds the louder of them.
    float newLeft = 0.0f, newRight = 0.0f;
    ring.read (to, newLeft, newRight);
    const double g = 0.5 - 0.5 * std::cos (pi * (fadeAt + 1) / fadeLength);
    left = static_cast<float> (left + g * (newLeft - left));
    right = static_cast<float> (right + g * (newRight - right));

    if (++fadeAt < fadeLength)
        return;
    from = to;
    if (queued != from)
    {
        to = queued;
        fadeAt = 0;
    }
}

} // namespace sibrel
