#pragma once

#include "engine/filterbank/FilterBand.h"
#include "engine/simd/InstructionSet.h"

#include <cstdint>

namespace sibrel
{

// The band loops of the filter-bank engine. Each renders one band set over one segment of a
// block (up to 256 samples) band by band, so that a band's state stays in registers for the
// whole segment; each band smooths its own gain from the segment's starting values.

/** One segment of a block for one band set: everything a band loop reads besides the set. */
struct BandSetSegment
{
    const double* input[2] = {}; // analysis inputs, left and right
    double* output[2] = {};      // summed band outputs, left and right (overwritten)
    int samples = 0;             // at most BlockScratch::maxSamples (256)
    int32_t carrier = 0;         // the "carrier" setting
    double attackCoef = 0.0, releaseCoef = 0.0;
    double gainCoef = 0.0;        // 20 ms band-gain smoother
    const double* gainStart = {}; // smoothed band gains before the first sample
    const double* gainTarget = {};
    double* gainEnd = {}; // receives the smoothed gains after the last sample

    /** Working memory of the vectorised loops: partial sums of both channels and the
        periodic waveform, up to four lanes each. */
    static constexpr int workSize = 3 * 4 * 256;
    double* work = {};
};

// Which loop renders, by instruction set: `portable` is the straightforward per-band loop (the
// reference; any CPU), `sse2` and `avx2` the vectorised loop with two (every x86-64 CPU) or
// four bands per register (AVX2 with FMA). There is no AVX or AVX-512 band loop.

/** The fastest loop this CPU runs. */
InstructionSet fastestBandLoop() noexcept;

/** Whether this CPU can run `loop`. */
bool bandLoopAvailable (InstructionSet loop) noexcept;

/** Whether the vectorised loops can render this set with this carrier setting: no band is
    fading between a periodic waveform and another type, and both channels' oscillators of
    every band agree (as they always do: the loops compute a band's waveform once). */
bool vectorBandLoopHandles (const BandSet& set, int32_t carrier) noexcept;

/** Renders the set with `loop`, which must be available and, unless portable, handle the set.
    The vectorised loops agree with the per-band loop up to rounding: fused multiply-adds
    (AVX2), the pink filter's terms and the bands summed in another order, and the noise
    carrier taken as it is where the per-band loop crossfades it with itself (a switch
    between the two noise types). */
void renderBandSet (InstructionSet loop, BandSet& set, const BandSetSegment& segment) noexcept;

// The instruction-set kernels behind renderBandSet, without the carrier-type bookkeeping.
void renderNoiseBandsSse2 (BandSet& set, const BandSetSegment& segment) noexcept;
void renderNoiseBandsAvx2 (BandSet& set, const BandSetSegment& segment) noexcept;

} // namespace sibrel
