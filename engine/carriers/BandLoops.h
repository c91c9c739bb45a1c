#pragma once

#include "engine/carriers/CarrierFilter.h"
#include "engine/carriers/CarrierOscillator.h"
#include "engine/simd/InstructionSet.h"

#include <cstdint>

namespace sibrel
{

// The band loops of both engines: the synthesis of every band and channel (carrier, carrier
// filter, envelope, gain, sum) over one segment of a block, band by band, so that a band's
// state stays in registers for the whole segment. Each engine keeps a straightforward
// per-band loop as the reference (any CPU); the vectorised loops share one kernel
// (BandLoopKernel.h) with two (SSE2, every x86-64 CPU), four (AVX2 with FMA) or eight
// (AVX-512F) bands per register. There is no AVX band loop.

/** The fastest band loop this CPU runs. */
InstructionSet fastestBandLoop() noexcept;

/** Whether this CPU can run band loop `loop`. */
bool bandLoopAvailable (InstructionSet loop) noexcept;

/** What a band loop reads and writes besides the bands, for one segment of a block (up to
    256 samples); each band smooths its own gain from the segment's starting values. */
struct BandLoopSegment
{
    static constexpr int maxSamples = 256;
    static constexpr int maxLanes = 8;

    double* output[2] = {}; // summed band outputs, left and right (overwritten)
    int samples = 0;        // at most maxSamples
    int firstBand = 0;      // the bands below it are left to the engine's per-band loop
                            // (a multiple of maxLanes: vectorLoopStart)
    int32_t carrier = 0;    // the "carrier" setting
    double attackCoef = 0.0, releaseCoef = 0.0;
    double gainCoef = 0.0;        // 20 ms band-gain smoother
    const double* gainStart = {}; // smoothed band gains before the first sample (not gainEnd)
    const double* gainTarget = {};
    double* gainEnd = {}; // receives the smoothed gains after the last sample

    /** Working memory of the vectorised loops: partial sums of both channels, the periodic
        waveform and the one fading out, up to maxLanes lanes each, and the fade positions. */
    static constexpr int workSize = 4 * maxLanes * maxSamples + maxSamples;
    double* work = {};
};

/** Where the vectorised loops start when the bands below `perBandBelow` must run per band:
    rounded up to a whole group of the widest loop's lanes, so that every lane group starts
    aligned and none reaches past the bands' storage (the per-band loop takes the few whole
    bands in between), and never past `bandCount`. */
constexpr int vectorLoopStart (int perBandBelow, int bandCount) noexcept
{
    const int aligned =
        (perBandBelow + BandLoopSegment::maxLanes - 1) / BandLoopSegment::maxLanes * BandLoopSegment::maxLanes;
    return aligned < bandCount ? aligned : bandCount;
}

/** Whether the vectorised loops can render band `band` (its two channels' oscillators) along
    with band 0 of the same engine (`first`): both channels' oscillators agree, as they always
    do (the loops compute a band's waveform once), and the band is in the same carrier-type
    state as band 0, as every band is (they all track the same setting), since the loops run
    one fade for all bands. */
inline bool vectorLoopHandlesBand (const CarrierOscillator& left, const CarrierOscillator& right,
                                   const CarrierOscillator& first) noexcept
{
    return left.phase == right.phase && left.increment == right.increment && left.type == right.type
           && left.previousType == right.previousType && left.fade == right.fade && left.type == first.type
           && left.previousType == first.previousType && left.fade == first.fade;
}

/** The carrier-type bookkeeping the vectorised loops leave out, done around them for one
    band and channel: type tracking at the segment's first sample, before anything reads the
    filter slots ... */
inline void trackTypeForSegment (CarrierOscillator& osc, CarrierFilter& filter, int32_t carrier) noexcept
{
    if (osc.trackType (carrier))
        filter.handOverToFadingSlot();
}

/** ... and the fade steps of the segment's samples after it. */
inline void stepFadeOverSegment (CarrierOscillator& osc, int samples) noexcept
{
    for (int t = 0; t < samples && osc.isFading(); ++t)
        osc.stepFade();
}

} // namespace sibrel
