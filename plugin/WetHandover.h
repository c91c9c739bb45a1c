#pragma once

#include "plugin/WetPath.h"

#include <cstdint>

namespace sibrel
{

/** The wet signal through one configuration, or through two while a new internal rate, mode
    or frame size takes over: the new configuration runs unheard until its analysis delay has
    passed and its envelopes have risen (the old one keeps playing), then the two crossfade
    with equal-power gains. A ramp of the internal rate is heard as a sequence of such
    handovers between neighbouring rates, never as silence.

    A change asked for while a handover runs waits for its end and then leads to the newest
    settings. Storage is sized in allocate(); everything else runs on the audio thread without
    allocating. */
class WetHandover
{
public:
    static constexpr double fadeSeconds = 0.02;
    static constexpr double minimumSettleSeconds = 0.02; // after the analysis delay
    static constexpr int maxChunk = 256;

    /** Both paths sized for a host rate. Allocates: prepare time. */
    void allocate (double hostRate);

    /** The heard path configured at once (both modes), no handover running: prepare and reset. */
    void configure (double internalRate, const EngineSettings& settings, uint32_t seed);

    /** Whether the settings ask for a configuration that the newest path does not run: call
        begin() when this is true and isChanging() is not. */
    bool needsHandover (double internalRate, const EngineSettings& settings) const noexcept;
    bool isChanging() const noexcept { return stage != Stage::steady; }

    /** Once per host block, before begin(): a path configured in the block before starts running. */
    void startBlock() noexcept { configuredThisBlock = false; }

    /** Configures the idle path for the settings and starts handing over to it; the output is
        lined up at `linedUpLatency` host samples (where the new path can hold it). The new path
        runs from the next block on, so that the block that designs it renders only the old one. */
    void begin (double internalRate, const EngineSettings& settings, uint32_t seed, int32_t linedUpLatency);

    /** The path heard now (the old one until a handover's fade ends). */
    WetPath& heard() noexcept { return paths[heardIndex]; }
    const WetPath& heard() const noexcept { return paths[heardIndex]; }

    /** The path a running handover leads to; the heard one otherwise. */
    WetPath& newest() noexcept { return isChanging() ? paths[1 - heardIndex] : paths[heardIndex]; }
    const WetPath& newest() const noexcept { return isChanging() ? paths[1 - heardIndex] : paths[heardIndex]; }

    /** Every running path's engine follows the block's settings. */
    void applySettings (const EngineSettings& settings);

    /** Every running path lined up at `latency` host samples where it can. */
    void holdLatency (int32_t latency) noexcept;

    /** Ends a running handover at once on the newest path, then restarts it from `seed`. */
    void restart (uint32_t seed) noexcept;

    /** n ≤ maxChunk host samples in place. The heard path's band peaks go into `heardContext`,
        the incoming one's into `incomingContext`. */
    void render (BlockContext& heardContext, BlockContext& incomingContext, float* left, float* right, int n) noexcept;

private:
    enum class Stage
    {
        steady,
        settling, // the new path runs unheard
        fading,
    };

    void finish() noexcept;

    WetPath paths[2];
    int heardIndex = 0;
    double hostRate = 48000.0;
    Stage stage = Stage::steady;
    bool configuredThisBlock = false;
    int32_t settled = 0;    // samples the new path has run unheard
    int32_t arrival = 0;    // when its output comes through, at the longest latency it was held to
    int32_t riseLength = 0; // how long its envelopes take to rise after that
    int32_t fadeAt = 0, fadeLength = 1;
    float incomingLeft[maxChunk] = {}, incomingRight[maxChunk] = {};
};

} // namespace sibrel
