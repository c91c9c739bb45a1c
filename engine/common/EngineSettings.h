#pragma once

#include <cstdint>

namespace sibrel
{

constexpr int maxBands = 128;

/** Every parameter value, clamped and converted for the engines. Passed by value; the
    processor fills one per block (and the editor one per timer tick). The member
    initialisers are the record defaults both engines start from before the first
    snapshot; they deliberately differ from some parameter defaults. */
struct EngineSettings
{
    int32_t bandCount = 16;
    float minFrequency = 100.0f;   // Hz, whole hertz
    float maxFrequency = 10000.0f; // Hz, whole hertz
    float inputWidth = 1.0f;       // 0..2
    float noiseWidth = 1.0f;       // 0..2
    float attackMs = 0.5f;
    float releaseMs = 5.0f; // whole milliseconds
    float outputGainDb = -3.0f;
    float bandGainDb[maxBands] = {}; // element i is band i + 1
    bool bypass = false;
    bool spectralMode = false;
    int32_t carrier = 0;             // CarrierType, 0..6
    float carrierBandwidth = 100.0f; // %, 0..200
    int32_t fftOrder = 9;            // 7..12, frame = 2^fftOrder samples
    float fftLowDelayMs = 0.0f;      // 0..500
    float internalRate = 384000.0f;  // Hz, 8000..384000 (never above the host rate in use)
    float bitDepth = 32.0f;          // 4..32
};

/** The settings an engine can use whatever it was handed: every field it reads limited to its
    range and every non-finite value replaced by the record default. The processor's snapshot
    is already clean; engines still never trust it, so a damaged value cannot reach a filter
    design, a delay length or a smoother. The carrier bandwidth and the bit depth are left as
    they are: the carrier filter and the quantiser limit those where they use them. */
EngineSettings sanitisedSettings (EngineSettings s) noexcept;

} // namespace sibrel
