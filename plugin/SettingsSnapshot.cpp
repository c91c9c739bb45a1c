#include "plugin/SettingsSnapshot.h"
#include "plugin/Parameters.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>

namespace sibrel
{

void ParameterHandles::lookUp (juce::AudioProcessorValueTreeState& parameters)
{
    auto cell = [&parameters] (const juce::String& id) -> Cell { return parameters.getRawParameterValue (id); };

    bands = cell (params::bands);
    start = cell (params::start);
    end = cell (params::end);
    inputWidth = cell (params::inputWidth);
    outputWidth = cell (params::outputWidth);
    attack = cell (params::attack);
    release = cell (params::release);
    gain = cell (params::gain);
    bypass = cell (params::bypass);
    for (int i = 0; i < maxBands; ++i)
        bandGain[i] = cell (params::bandGainId (i + 1));
    mode = cell (params::mode);
    fftFrame = cell (params::fftFrame);
    carrier = cell (params::carrier);
    carrierBandwidth = cell (params::carrierBandwidth);
    fftLowMs = cell (params::fftLowMs);
    sampleRate = cell (params::sampleRate);
    bitDepth = cell (params::bitDepth);
}

namespace
{

/** Infinity or NaN: all exponent bits set. */
bool isNonFinite (float v) noexcept
{
    uint32_t bits;
    std::memcpy (&bits, &v, sizeof bits);
    return (bits & 0x7f800000u) == 0x7f800000u;
}

float limit (float v, float bottom, float top) noexcept
{
    if (v > top)
        return top;
    if (v < bottom)
        return bottom;
    return v;
}

/** Truncation toward zero that stays defined for values no int can hold: those
    saturate, and a non-finite value gives the fallback. */
int32_t truncate (float v, int32_t fallback) noexcept
{
    if (isNonFinite (v))
        return fallback;
    return (int32_t) limit (v, -2147483520.0f, 2147483520.0f);
}

/** Each reader leaves the field untouched when the parameter has no handle. */
template <typename Apply>
void read (ParameterHandles::Cell cell, Apply&& apply) noexcept
{
    if (cell != nullptr)
        apply (cell->load (std::memory_order_relaxed));
}

float orFallback (float v, float fallback) noexcept
{
    return isNonFinite (v) ? fallback : v;
}

} // namespace

EngineSettings readSettings (const ParameterHandles& h) noexcept
{
    EngineSettings s;

    read (h.bands, [&] (float v) { s.bandCount = truncate (v, s.bandCount); });
    read (h.start, [&] (float v) { s.minFrequency = std::round (orFallback (v, 140.0f)); });
    read (h.end, [&] (float v) { s.maxFrequency = std::round (orFallback (v, 8000.0f)); });
    // Fields without a fallback of their own take the parameter's default when not finite.
    read (h.inputWidth, [&] (float v) { s.inputWidth = orFallback (v, 100.0f) * 0.01f; });
    read (h.outputWidth, [&] (float v) { s.noiseWidth = orFallback (v, 60.0f) * 0.01f; });
    read (h.attack, [&] (float v) { s.attackMs = orFallback (v, 0.5f); });
    read (h.release, [&] (float v) { s.releaseMs = std::round (orFallback (v, 6.0f)); });
    read (h.gain, [&] (float v) { s.outputGainDb = orFallback (v, -3.0f); });
    for (int i = 0; i < maxBands; ++i)
        read (h.bandGain[i], [&] (float v) { s.bandGainDb[i] = orFallback (v, 0.0f); });
    read (h.bypass, [&] (float v) { s.bypass = v >= 0.5f; });
    read (h.mode, [&] (float v) { s.spectralMode = v >= 0.5f; });
    read (h.carrier, [&] (float v) { s.carrier = std::clamp (truncate (v, 0), 0, 6); });
    read (h.carrierBandwidth, [&] (float v) { s.carrierBandwidth = limit (orFallback (v, 100.0f), 0.0f, 200.0f); });
    read (h.fftFrame, [&] (float v) { s.fftOrder = std::clamp (truncate (v, 2), 0, 5) + 7; });
    read (h.fftLowMs, [&] (float v) { s.fftLowDelayMs = limit (orFallback (v, 0.0f), 0.0f, 500.0f); });
    read (h.sampleRate, [&] (float v) { s.internalRate = limit (orFallback (v, 384000.0f), 8000.0f, 384000.0f); });
    read (h.bitDepth, [&] (float v) { s.bitDepth = limit (orFallback (v, 32.0f), 4.0f, 32.0f); });

    return s;
}

} // namespace sibrel
