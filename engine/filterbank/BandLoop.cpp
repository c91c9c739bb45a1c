#include "engine/filterbank/BandLoop.h"

#include "engine/carriers/BandSynthesis.h"

#include <algorithm>
#include <cmath>

namespace sibrel
{

namespace
{
constexpr double gainSnap = 1e-8;

/** One band and channel over the segment, added into `out`; returns the band's gain after
    the last sample. Works on private copies of the band's state: the compiler can then keep
    it in registers instead of reloading it after every store to the output. */
double renderBandChannel (FilterBand& band, int ch, const BandSetSegment& seg, double powerCoef, double noiseNorm,
                          double gain, double gainTarget, double* __restrict out) noexcept
{
    BandPass analysis = band.analysis[ch];
    EnvelopeDetector detector = band.detector[ch];
    PinkNoiseGenerator noise = band.noise[ch];
    CarrierOscillator oscillator = band.oscillator[ch];
    CarrierFilter filter = band.carrier[ch];
    const double* __restrict input = seg.input[ch];
    double peak = 0.0;

    for (int t = 0; t < seg.samples; ++t)
    {
        gain = (gain - gainTarget) * seg.gainCoef + gainTarget;
        if (std::abs (gain - gainTarget) < gainSnap)
            gain = gainTarget;

        const double e = analyseSample (analysis, detector, input[t], powerCoef, seg.attackCoef, seg.releaseCoef);
        const double v = nextCarrier (noise, oscillator, filter, noiseNorm, seg.carrier);
        const double b = v * e * gain;
        out[t] += b;
        peak = std::max (peak, std::abs (b));
    }

    band.analysis[ch] = analysis;
    band.detector[ch] = detector;
    band.noise[ch] = noise;
    band.oscillator[ch] = oscillator;
    band.carrier[ch] = filter;
    band.peakMeter = std::max (band.peakMeter, static_cast<float> (peak));
    return gain;
}

/** Band `i`, both channels, added into the segment's outputs. */
void renderBandBothChannels (BandSet& set, int i, const BandSetSegment& seg) noexcept
{
    FilterBand& band = set.bands[i];
    const double norm = band.analysisNorm * band.overlapNorm;

    // Both channels follow the same gain path from the same start.
    for (int ch = 0; ch < 2; ++ch)
        seg.gainEnd[i] =
            renderBandChannel (band, ch, seg, set.powerCoef, norm, seg.gainStart[i], seg.gainTarget[i], seg.output[ch]);
}

/** One past the highest band crossfading its noise carrier's width; 0 if none does. */
int bandsBelowLastNoiseFade (const BandSet& set) noexcept
{
    for (int i = set.bandCount; i > 0; --i)
        if (set.bands[i - 1].carrier[0].isNoiseFading())
            return i;
    return 0;
}
} // namespace

void renderBandSetPerBand (BandSet& set, const BandSetSegment& seg) noexcept
{
    for (int ch = 0; ch < 2; ++ch)
        std::fill (seg.output[ch], seg.output[ch] + seg.samples, 0.0);

    for (int i = 0; i < set.bandCount; ++i)
        renderBandBothChannels (set, i, seg);
}

bool vectorBandLoopHandles (const BandSet& set) noexcept
{
    for (int i = 0; i < set.bandCount; ++i)
        if (! vectorLoopHandlesBand (set.bands[i].oscillator[0], set.bands[i].oscillator[1],
                                     set.bands[0].oscillator[0]))
            return false;
    return true;
}

void renderBandSet (InstructionSet loop, BandSet& set, const BandSetSegment& segment) noexcept
{
    if (loop == InstructionSet::portable)
    {
        renderBandSetPerBand (set, segment);
        return;
    }

    for (int i = 0; i < set.bandCount; ++i)
        for (int ch = 0; ch < 2; ++ch)
            trackTypeForSegment (set.bands[i].oscillator[ch], set.bands[i].carrier[ch], segment.carrier);

    // Bands crossfading their noise carrier's width (the lowest, which settle slowest) run
    // per band after the vectorised loop has written the others.
    BandSetSegment vectorPart = segment;
    vectorPart.firstBand = vectorLoopStart (bandsBelowLastNoiseFade (set), set.bandCount);

    if (loop == InstructionSet::avx512)
        renderNoiseBandsAvx512 (set, vectorPart);
    else if (loop == InstructionSet::avx2)
        renderNoiseBandsAvx2 (set, vectorPart);
    else
        renderNoiseBandsSse2 (set, vectorPart);

    for (int i = 0; i < vectorPart.firstBand; ++i)
        renderBandBothChannels (set, i, segment);

    for (int i = vectorPart.firstBand; i < set.bandCount; ++i)
        for (CarrierOscillator& osc : set.bands[i].oscillator)
            stepFadeOverSegment (osc, segment.samples);
}

} // namespace sibrel
