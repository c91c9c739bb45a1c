#pragma once

#include "engine/carriers/BandLoops.h"
#include "engine/filterbank/FilterBand.h"
#include "engine/simd/InstructionSet.h"

#include <cstdint>

namespace sibrel
{

// The filter-bank engine's band loops (the family is described in BandLoops.h): each renders
// one band set over one segment of a block, analysis included.

/** One segment of a block for one band set: everything a band loop reads besides the set. */
struct BandSetSegment : BandLoopSegment
{
    const double* input[2] = {}; // analysis inputs, left and right
};

/** Whether the vectorised loops can render this set (see vectorLoopHandlesBand). */
bool vectorBandLoopHandles (const BandSet& set) noexcept;

/** Renders the set with `loop`, which must be available and, unless portable, handle the set.
    The vectorised loops agree with the per-band loop up to rounding: fused multiply-adds
    (AVX2, AVX-512), the pink filter's terms and the bands summed in another order, and the
    noise carrier taken as it is where the per-band loop crossfades it with itself (a switch
    between the two noise types). */
void renderBandSet (InstructionSet loop, BandSet& set, const BandSetSegment& segment) noexcept;

// The instruction-set kernels behind renderBandSet, without the carrier-type bookkeeping.
void renderNoiseBandsSse2 (BandSet& set, const BandSetSegment& segment) noexcept;
void renderNoiseBandsAvx2 (BandSet& set, const BandSetSegment& segment) noexcept;
void renderNoiseBandsAvx512 (BandSet& set, const BandSetSegment& segment) noexcept;

} // namespace sibrel
