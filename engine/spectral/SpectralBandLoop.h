#pragma once

#include "engine/carriers/BandLoops.h"
#include "engine/common/EngineSettings.h"
#include "engine/simd/InstructionSet.h"

#include <cstdint>

namespace sibrel
{

struct SpectralChannel;

// The spectral engine's vectorised band loops (the family is described in BandLoops.h); its
// per-band reference is SpectralEngine::synthesiseBand. Envelopes follow the delayed levels,
// which change only at hops: a chunk is a few stretches of constant levels.

/** One chunk of the spectral synthesis: the bands and everything a band loop reads. */
struct SpectralBandSegment : BandLoopSegment
{
    SpectralChannel* channels = {}; // left, right: envelopes and carrier sources
    const double* carrierNorm = {}; // per band: pink reference and overlap
    float* peakMeter = {};          // per band, raised to the chunk's largest |band output|
    int bandCount = 0;

    /** Stretch s starts at sample stretchStart[s] (stretchStart[stretchCount] = samples) and
        its envelopes follow stretchLevel[s][channel][band]. */
    const double (*stretchLevel)[2][maxBands] = {};
    const int* stretchStart = {};
    int stretchCount = 0;
};

/** Whether the vectorised loops can render the first `bandCount` bands (see
    vectorLoopHandlesBand). */
bool vectorSpectralLoopHandles (const SpectralChannel* channels, int bandCount) noexcept;

/** Renders the segment with vectorised loop `loop`, which must be available and handle the
    bands. Agrees with the per-band loop up to rounding, as renderBandSet does. */
void renderSpectralBands (InstructionSet loop, const SpectralBandSegment& segment) noexcept;

// The instruction-set kernels behind renderSpectralBands, without the carrier-type bookkeeping.
void renderSpectralBandsSse2 (const SpectralBandSegment& segment) noexcept;
void renderSpectralBandsAvx2 (const SpectralBandSegment& segment) noexcept;
void renderSpectralBandsAvx512 (const SpectralBandSegment& segment) noexcept;

} // namespace sibrel
