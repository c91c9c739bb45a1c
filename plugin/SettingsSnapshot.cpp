/*
 * Fills an engine settings record from the parameter tree's raw atomic values. lookUp resolves
 * each cell once; until it runs, every cell is null and readSettings returns the record defaults.
 * readSettings then loads each cell, swaps a non-finite value for the parameter's fallback, and
 * scales, rounds or clamps it into its field. A field whose cell is null keeps its default.
 */
#include "plugin/SettingsSnapshot.h"
#include "engine/common/Maths.h"
#include "plugin/ParameterTable.h"
#include "plugin/Parameters.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>

namespace sibrel
{

void ParameterHandles::lookUp (juce::AudioProcessorValueTreeState& parameters)
{
    auto cell = [&parameters] (const juce::String& id) -> Cell
    {
        // An id absent from the parameter table gets 0 as its non-finite fallback.
        const auto* spec = params::findParameter (id);
        return { parameters.getRawParameterValue (id), spec != nullptr ? spec->nonFiniteFallback : 0.0f };
    };

    bands = cell (params::bands);
    start = cell (params::start);
    end = cell (params::end);
    inputWidth = cell (params::inputWidth);
    outputWidth = cell (params::outputWidth);
    attack = cell (params::attack);
    release = cell (params::release);
    gain = cell (params::gain);
    bypass = cell (params::bypass);
    // Band gain ids are numbered from 1, so index 0 holds band 1.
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

float limit (float v, float bottom, float top) noexcept
{
    // A NaN fails both tests and passes through unchanged, but read has already replaced
    // non-finite values before any rule calls this.
    if (v > top)
        return top;
    if (v < bottom)
        return bottom;
    return v;
}

/** Truncation toward zero that stays defined for values no int can hold: those saturate. */
int32_t truncate (float v) noexcept { return (int32_t) limit (v, -2147483520.0f, 2147483520.0f); }

/** Each reader leaves the field untouched when the parameter has no cell, and hands the rule
    the parameter's fallback in place of a non-finite value. */
template <typename Apply>
void read (const ParameterHandles::Cell& cell, Apply&& apply) noexcept
{
    if (cell.value == nullptr)
        return;
    // A relaxed load reads each field on its own, so fields may mix values from before and after a
    // concurrent change.
    const float v = cell.value->load (std::memory_order_relaxed);
    apply (isNonFinite (v) ? cell.nonFiniteFallback : v);
}

} // namespace

EngineSettings readSettings (const ParameterHandles& h) noexcept
{
    EngineSettings s;

    read (h.bands, [&] (float v) { s.bandCount = truncate (v); });
    read (h.start, [&] (float v) { s.minFrequency = std::round (v); });
    read (h.end, [&] (float v) { s.maxFrequency = std::round (v); });
    // Percent becomes a fraction: 100 gives 1.0, 50 gives 0.5.
    read (h.inputWidth, [&] (float v) { s.inputWidth = v * 0.01f; });
    read (h.outputWidth, [&] (float v) { s.noiseWidth = v * 0.01f; });
    read (h.attack, [&] (float v) { s.attackMs = v; });
    read (h.release, [&] (float v) { s.releaseMs = std::round (v); });
    read (h.gain, [&] (float v) { s.outputGainDb = v; });
    for (int i = 0; i < maxBands; ++i)
        read (h.bandGain[i], [&] (float v) { s.bandGainDb[i] = v; });
    read (h.bypass, [&] (float v) { s.bypass = v >= 0.5f; });
    read (h.mode, [&] (float v) { s.spectralMode = v >= 0.5f; });
    read (h.carrier, [&] (float v) { s.carrier = std::clamp (truncate (v), 0, 6); });
    read (h.carrierBandwidth, [&] (float v) { s.carrierBandwidth = limit (v, 0.0f, 200.0f); });
    // The frame index is clamped to 0..5 and offset to order 7..12; for example, 3 gives order 10.
    read (h.fftFrame, [&] (float v) { s.fftOrder = std::clamp (truncate (v), 0, 5) + 7; });
    read (h.fftLowMs, [&] (float v) { s.fftLowDelayMs = limit (v, 0.0f, 500.0f); });
    // This clamps only to 8 kHz..384 kHz; the processor's internalRateFor also caps the rate at
    // the host rate.
    read (h.sampleRate, [&] (float v) { s.internalRate = limit (v, 8000.0f, 384000.0f); });
    read (h.bitDepth, [&] (float v) { s.bitDepth = limit (v, 4.0f, 32.0f); });

    return s;
}

} // namespace sibrel
