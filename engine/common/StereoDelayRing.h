#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace sibrel
{

/** A delay for stereo pairs of floats: a power-of-two ring of (left, right) pairs, sized once
    before audio, that hands back each pair a given number of samples later. Until that many
    pairs have been written since the last clear it hands back silence, so a delay that just
    grew never reads stale samples. */
class StereoDelayRing
{
public:
    /** Sizes the ring for delays below `minimumLength` pairs (at least one). Allocates. */
    void allocate (int64_t minimumLength);

    /** Forgets what was written; the storage stays. */
    void clear() noexcept { writeIndex = fill = 0; }

    /** Writes the pair and replaces it by the pair written `delay` calls earlier (0: itself). */
    void push (float& left, float& right, int32_t delay) noexcept
    {
        write (left, right);
        read (delay, left, right);
        advance();
    }

    /** Stores the current pair (read may then take it back with delay 0). */
    void write (float left, float right) noexcept
    {
        ring[2 * static_cast<size_t> (writeIndex)] = left;
        ring[2 * static_cast<size_t> (writeIndex) + 1] = right;
    }

    /** The pair written `delay` pairs before the current one, or silence if fewer were
        written since the last clear. */
    void read (int32_t delay, float& left, float& right) const noexcept
    {
        if (fill >= delay)
        {
            const int32_t at = (writeIndex - delay) & mask;
            left = ring[2 * static_cast<size_t> (at)];
            right = ring[2 * static_cast<size_t> (at) + 1];
        }
        else
        {
            left = right = 0.0f;
        }
    }

    /** Moves on to the next pair. */
    void advance() noexcept
    {
        writeIndex = (writeIndex + 1) & mask;
        fill = fill < length ? fill + 1 : length;
    }

    /** Pairs the ring holds (0 before allocate). */
    int32_t size() const noexcept { return static_cast<int32_t> (ring.size() / 2); }

private:
    std::vector<float> ring;
    int32_t length = 0, mask = 0, writeIndex = 0, fill = 0;
};

} // namespace sibrel
