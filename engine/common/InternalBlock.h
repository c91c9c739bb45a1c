#pragma once

#include "engine/common/EngineSettings.h"
#include "engine/common/VocoderEngine.h"

namespace sibrel
{

/** What the processor hands to every internal-rate block of one host block. The processor
    fills a fresh one (or re-zeroes the accumulator) per host block, after applying the
    settings to the engines: `engine` is the engine of the active mode, `settings` the
    block's snapshot, `quantScale` = quantScaleFor(settings.bitDepth). Each rendered block
    raises `bandLevelAccumulator`[i] to band i's peak; the processor publishes it after the
    host block. */
struct BlockContext
{
    VocoderEngine* engine = nullptr;
    float bandLevelAccumulator[maxBands] = {};
    EngineSettings settings;
    double quantScale = 2147483648.0; // 2^31, the value for 32 bits
};

/** 2^(bitDepth − 1): output steps per unit of full scale. Fractional depths give step
    counts that are not powers of two. */
double quantScaleFor (double bitDepth) noexcept;

/** Rounds every sample to the nearest multiple of 1/quantScale (halves away from zero) when
    bitDepth is below 32; at 32 (or not a number) the samples pass unchanged. */
void quantiseToBitDepth (float* left, float* right, int n, double bitDepth, double quantScale) noexcept;

/** The engine block entry, called by the rate converter with blocks at the processing rate:
    the active engine's block, its band peaks into the accumulator, then the output bit depth.
    In place on two float arrays. Allocates nothing. */
void renderInternalBlock (BlockContext& context, float* left, float* right, int n) noexcept;

} // namespace sibrel
