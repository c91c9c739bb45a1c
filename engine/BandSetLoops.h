#pragma once

#include "engine/FilterBand.h"

#include <cstdint>

namespace sibrel
{

// The two band loops of the filter-bank engine. Both render one band set over one segment
// of a block (up to 256 samples) band by band, so that a band's state stays in registers for
// the whole segment; each band smooths its own gain from the segment's starting values.

/** One segment of a block for one band set: everything a band loop reads besides the set. */
struct BandSetSegment
{
    const double* input[2] = {};  // analysis inputs, left and right
    double* output[2] = {};       // summed band outputs, left and right (overwritten)
    int samples = 0;              // at most BlockScratch::maxSamples (256)
    int32_t carrier = 0;          // the "carrier" setting
    double attackCoef = 0.0, releaseCoef = 0.0;
    double gainCoef = 0.0;           // 20 ms band-gain smoother
    const double* gainStart = {};    // smoothed band gains before the first sample
    const double* gainTarget = {};
    double* gainEnd = {};            // receives the smoothed gains after the last sample
};

/** The straightforward loop: band by band and channel by channel over the segment, each
    sample through FilterBand::analyse and nextCarrier, the bands summed in order. Handles
    every carrier; the reference the vectorised loop is measured against. */
void renderBandSetPerBand(BandSet& set, const BandSetSegment& segment) noexcept;

/** True when this CPU runs the vectorised band loop (x86-64 with AVX2 and FMA). */
bool vectorBandLoopAvailable() noexcept;

/** True when the vectorised band loop can render this set with this carrier setting: a
    noise carrier, with no band fading out a periodic waveform. */
bool vectorBandLoopHandles(const BandSet& set, int32_t carrier) noexcept;

/** The band loop of a noise carrier, four bands per vector register: analysis, pink noise,
    carrier filter (with its glide), normalisations, band gains and peak meters, for every
    processed band of `set` over the whole segment. Agrees with the per-band loop up to
    rounding: fused multiply-adds and a different order of summing the bands. Requires
    vectorBandLoopAvailable() and vectorBandLoopHandles(). */
void renderBandSetVector(BandSet& set, const BandSetSegment& segment) noexcept;

} // namespace sibrel
