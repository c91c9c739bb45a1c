#pragma once

#include <cstdint>

namespace sibrel::editor
{

// How the meters move at each 33 ms tick of the editor's timer.

constexpr float meterDecayPerTick = 0.83f; // about −1.6 dB a tick
constexpr float holdDecayPerTick = 0.91f;
constexpr int32_t holdTicksAfterPeak = 18; // about 0.6 s

/** A decaying meter: the larger of its last value times the decay and the peak taken since. */
inline float decayedMeter (float previous, float peakSinceLastTick) noexcept
{
    const float decayed = previous * meterDecayPerTick;
    return peakSinceLastTick > decayed ? peakSinceLastTick : decayed;
}

/** One tick of a band's peak hold for the meter level `level`: a new peak holds for 18 ticks,
    then falls by 0.91 a tick. In spectral mode a level of 0.001 or less clears the hold. */
inline void advanceHold (float level, float& hold, int32_t& ticks, bool spectralMode) noexcept
{
    if (level >= hold)
    {
        hold = level;
        ticks = holdTicksAfterPeak;
    }
    else if (ticks > 0)
        --ticks;
    else
        hold *= holdDecayPerTick;

    if (spectralMode && level <= 0.001f)
    {
        hold = 0.0f;
        ticks = 0;
    }
}

} // namespace sibrel::editor
