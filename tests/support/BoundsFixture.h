#pragma once

// The bounds fixture for engine units: the signals every unit is driven with (zeros,
// extremes, alternating full scale, corrupt random samples) and seeded random settings
// within the parameter ranges. A bounds test runs each signal with default settings and
// again with random ones, and requires finite, bounded output.

#include "engine/common/EngineSettings.h"
#include "support/SeededRandom.h"

#include <cmath>
#include <cstddef>
#include <limits>

namespace sibrel::test
{

struct BoundsSignal
{
    const char* name;
    float (*sample) (std::size_t index, int channel, SeededRandom& random);
};

inline constexpr BoundsSignal boundsSignals[] = {
    { "zeros", [] (std::size_t, int, SeededRandom&) { return 0.0f; } },
    { "+16", [] (std::size_t, int, SeededRandom&) { return 16.0f; } },
    { "-16", [] (std::size_t, int, SeededRandom&) { return -16.0f; } },
    { "alternating full scale", [] (std::size_t i, int ch, SeededRandom&) { return (i + ch) % 2 ? 1.0f : -1.0f; } },
    { "alternating 1e6", [] (std::size_t i, int ch, SeededRandom&) { return (i + ch) % 2 ? 1e6f : -1e6f; } },
    { "random ±20 with NaN and infinity",
      [] (std::size_t i, int, SeededRandom& r)
      {
          if (i % 89 == 0)
              return i % 178 == 0 ? std::numeric_limits<float>::quiet_NaN() : std::numeric_limits<float>::infinity();
          return static_cast<float> (r.uniform (-20, 20));
      } },
};

/** Every control both engines read, drawn within its parameter range: layout, widths,
    envelope times, output and band gains, carrier and its bandwidth. The frame size, delay
    budget, rate, bit depth and bypass are left to the test. */
inline EngineSettings randomEngineSettings (EngineSettings s, SeededRandom& random)
{
    s.bandCount = random.integer (1, 128);
    s.minFrequency = static_cast<float> (std::round (random.logUniform (20, 20000)));
    s.maxFrequency = static_cast<float> (std::round (random.logUniform (20, 20000)));
    s.inputWidth = static_cast<float> (random.uniform (0, 2));
    s.noiseWidth = static_cast<float> (random.uniform (0, 2));
    s.attackMs = static_cast<float> (random.uniform (0.5, 100));
    s.releaseMs = static_cast<float> (random.uniform (5, 500));
    s.outputGainDb = static_cast<float> (random.uniform (-36, 12));
    for (float& db : s.bandGainDb)
        db = static_cast<float> (random.uniform (-60, 12));
    s.carrier = random.integer (0, 6);
    s.carrierBandwidth = static_cast<float> (random.uniform (0, 200));
    return s;
}

} // namespace sibrel::test
