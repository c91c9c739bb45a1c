#pragma once

namespace sibrel
{

/** What the engine block entry (renderInternalBlock) needs from the engine of the active
    processing mode: one block at the processing rate, and the band peaks of that block. */
class VocoderEngine
{
public:
    virtual ~VocoderEngine() = default;

    /** One block of n samples at the processing rate, in place on two float arrays. */
    virtual void process(float* left, float* right, int n) noexcept = 0;

    /** Raises levels[i] to this block's peak of every band the mode shows (128 entries). */
    virtual void collectBandLevels(float* levels) const noexcept = 0;
};

} // namespace sibrel
