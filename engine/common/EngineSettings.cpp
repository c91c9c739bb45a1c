/*
 * Limits every field the engines read to its range, on a copy, and replaces each non-finite float
 * by its record default before clamping.
 */
#include "engine/common/EngineSettings.h"

#include <algorithm>
#include <cmath>

namespace sibrel
{

namespace
{
float limited (float value, float fallback, float lo, float hi) noexcept
{
    if (! std::isfinite (value))
        value = fallback;
    // Example: 600 with hi 500 gives 500; NaN has already become the fallback by this point.
    return value > hi ? hi : (value < lo ? lo : value);
}
} // namespace

EngineSettings sanitisedSettings (EngineSettings s) noexcept
{
    // Default-constructed, so its member initialisers supply the fallbacks.
    const EngineSettings d;
    s.bandCount = std::clamp (s.bandCount, 1, maxBands);
    s.carrier = std::clamp (s.carrier, 0, 6);
    s.minFrequency = limited (s.minFrequency, d.minFrequency, 20.0f, 20000.0f);
    s.maxFrequency = limited (s.maxFrequency, d.maxFrequency, 20.0f, 20000.0f);
    s.inputWidth = limited (s.inputWidth, d.inputWidth, 0.0f, 2.0f);
    s.noiseWidth = limited (s.noiseWidth, d.noiseWidth, 0.0f, 2.0f);
    s.attackMs = limited (s.attackMs, d.attackMs, 0.5f, 100.0f);
    s.releaseMs = limited (s.releaseMs, d.releaseMs, 5.0f, 500.0f);
    s.outputGainDb = limited (s.outputGainDb, d.outputGainDb, -36.0f, 12.0f);
    // A non-finite band gain becomes 0 dB.
    for (float& db : s.bandGainDb)
        db = limited (db, 0.0f, -60.0f, 12.0f);
    // Orders 7..12 keep frames between 128 and 4096 samples.
    s.fftOrder = std::clamp (s.fftOrder, 7, 12);
    s.fftLowDelayMs = limited (s.fftLowDelayMs, d.fftLowDelayMs, 0.0f, 500.0f);
    return s;
}

} // namespace sibrel
