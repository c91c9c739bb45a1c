/*
 * Sizes the ring's pair storage to a power of two.
 */
#include "engine/common/StereoDelayRing.h"

#include "engine/common/Maths.h"

namespace sibrel
{

void StereoDelayRing::allocate (int64_t minimumLength)
{
    // A minimumLength of 1 or less gives one pair and mask 0.
    length = static_cast<int32_t> (nextPowerOfTwo (minimumLength));
    mask = length - 1;
    ring.assign (2 * static_cast<size_t> (length), 0.0f);
    clear();
}

} // namespace sibrel
