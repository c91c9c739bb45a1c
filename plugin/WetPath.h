#pragma once

#include "engine/common/EngineSettings.h"
#include "engine/common/InternalBlock.h"
#include "engine/common/RateConverter.h"

#include <cstdint>
#include <memory>

namespace sibrel
{
class FilterBankEngine;
class SpectralEngine;
class VocoderEngine;

/** One configuration of the wet signal: an internal rate with its converter, and the engine
    of one processing mode (both engines are held, so that either mode can be configured on the
    audio thread). Storage is sized in allocate(); nothing after it allocates. */
class WetPath
{
public:
    WetPath();
    ~WetPath();

    WetPath (const WetPath&) = delete;
    WetPath& operator= (const WetPath&) = delete;

    /** Sizes the converter and the spectral engine for a host rate. Allocates: prepare time. */
    void allocate (double hostRate);

    /** The converter for `newRate` at `hostRate` and the engine of `settings`' mode prepared
        for it and reset with `seed`; with `bothModes` the other engine is prepared too (prepare
        time: the editor's readouts of the spectral analysis hold in either mode). */
    void configure (double hostRate, double newRate, const EngineSettings& settings, uint32_t seed,
                    bool bothModes = false);

    /** Whether this path already runs the internal rate, mode and (spectral) frame of `settings`. */
    bool runs (double otherRate, const EngineSettings& settings) const noexcept;

    /** The engine of the mode configured. */
    VocoderEngine& engine() noexcept;
    const VocoderEngine& engine() const noexcept;
    const SpectralEngine& spectral() const noexcept { return *spectralEngine; }

    bool isSpectral() const noexcept { return spectralMode; }
    double internalRate() const noexcept { return rate; }
    const RateConverter& converter() const noexcept { return rateConverter; }

    /** The latency of converter and engine together, in host samples. */
    double latencySamples() const noexcept;

    /** Delays the engine's output so that the path lands at `latency` host samples where it can,
        and never further back than the path has run since it was configured (what lies before
        that is silence): a longer hold is reached as the path runs on. */
    void holdLatency (int32_t latency) noexcept;

    /** The largest latency the path can line up to, in host samples. */
    double maximumHeldLatency() const noexcept;

    /** Restarts the noise from `seed` and the converter from silence (the fixed-seed restart). */
    void restart (uint32_t seed) noexcept;

    /** n host samples in place: down to the internal rate, the engine's block (band peaks into
        `context`), back up; within full scale after an active conversion. */
    void render (BlockContext& context, float* left, float* right, int n) noexcept;

private:
    std::unique_ptr<FilterBankEngine> filterBankEngine;
    std::unique_ptr<SpectralEngine> spectralEngine;
    RateConverter rateConverter;
    double hostRate = 48000.0, rate = 48000.0;
    bool spectralMode = false;
    int64_t ranSamples = 0; // host samples rendered since configure or restart
};

} // namespace sibrel
