/*
 * Decides whether the vectorised spectral band loops can render a set of bands, and runs a segment
 * through the SSE2, AVX2 or AVX-512 kernel. Around that kernel call it does the per-band carrier
 * bookkeeping that the kernels leave out: it tracks carrier types before the call and steps fades
 * after it.
 */
#include "engine/spectral/SpectralBandLoop.h"

#include "engine/spectral/SpectralEngine.h"

namespace sibrel
{

// Checks the left and right oscillators of each of the first bandCount bands, both against the
// left oscillator of band 0. It returns false at the first band that fails, and returns true when
// bandCount is zero or negative.
bool vectorSpectralLoopHandles (const SpectralChannel* channels, int bandCount) noexcept
{
    for (int i = 0; i < bandCount; ++i)
        if (! vectorLoopHandlesBand (channels[0].oscillator[i], channels[1].oscillator[i], channels[0].oscillator[0]))
            return false;
    return true;
}

void renderSpectralBands (InstructionSet loop, const SpectralBandSegment& segment) noexcept
{
    // Carrier types are settled for both channels of every band before any kernel reads the
    // oscillators.
    for (int i = 0; i < segment.bandCount; ++i)
        for (int ch = 0; ch < 2; ++ch)
            trackTypeForSegment (segment.channels[ch].oscillator[i], segment.channels[ch].carrierFilter[i],
                                 segment.carrier);

    if (loop == InstructionSet::avx512)
        renderSpectralBandsAvx512 (segment);
    else if (loop == InstructionSet::avx2)
        renderSpectralBandsAvx2 (segment);
    else
        renderSpectralBandsSse2 (segment);

    // Fades advance only from segment.firstBand upward, and each steps by the chunk's whole sample
    // count.
    for (int i = segment.firstBand; i < segment.bandCount; ++i)
        for (int ch = 0; ch < 2; ++ch)
            stepFadeOverSegment (segment.channels[ch].oscillator[i], segment.samples);
}

} // namespace sibrel
