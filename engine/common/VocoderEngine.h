#pragma once

#include "engine/common/EngineSettings.h"

#include <cstdint>

namespace sibrel
{

/** What the processor's frame needs from the engine of a processing mode: preparing for a
    processing rate, restarting the noise, following each block's settings, the latency it
    adds, and one block at the processing rate with its band peaks. The frame never reaches
    past this into an engine's state. */
class VocoderEngine
{
public:
    virtual ~VocoderEngine() = default;

    /** Full reconfiguration for a processing rate (storage already sized), then a reset
        with the fixed seed. */
    virtual void prepare (double sampleRate, const EngineSettings& settings) = 0;

    /** Silence, and fresh noise from `seed`. */
    virtual void reset (uint32_t seed) = 0;

    /** Whether `settings` need a full prepare before they can be applied (a new analysis
        frame size, say); the frame then prepares and reseeds. */
    virtual bool needsPrepareFor (const EngineSettings& settings) const noexcept = 0;

    /** Once per block before process: the engine takes the settings, and rebuilds or
        crossfades its band layout where they changed it. */
    virtual void applySettings (const EngineSettings& settings) = 0;

    /** The delay the engine adds, in samples at the processing rate. */
    virtual int32_t latency() const noexcept = 0;

    /** Delays the output further, to `samples` at the processing rate, where the engine can
        (never below its own latency, never beyond maximumHeldLatency): the frame keeps the
        output at the latency the host was last told while the engine's own moves. */
    virtual void holdLatency (int32_t samples) noexcept { static_cast<void> (samples); }

    /** The largest latency holdLatency reaches. */
    virtual int32_t maximumHeldLatency() const noexcept { return latency(); }

    /** How many bands the meters show for these settings. */
    virtual int displayedBandCount (const EngineSettings& settings) const noexcept = 0;

    /** One block of n samples at the processing rate, in place on two float arrays. */
    virtual void process (float* left, float* right, int n) noexcept = 0;

    /** Raises levels[i] to this block's peak of every band the mode shows (128 entries). */
    virtual void collectBandLevels (float* levels) const noexcept = 0;
};

} // namespace sibrel
