#pragma once

#include "engine/carriers/CarrierFilter.h"
#include "engine/carriers/CarrierOscillator.h"
#include "engine/carriers/PinkNoise.h"

#include <cstdint>

namespace sibrel
{

/** The carrier of one band and channel for one sample, ready to be multiplied by the band's
    envelope and gain. Shared by both engines; the caller owns the three sources.

    `noiseNorm` is the band's pink-reference and overlap normalisation (the filter-bank
    engine's analysisNorm·overlapNorm, the spectral engine's carrierNorm). It applies to the
    noise carriers only: the periodic waveforms already have unit RMS and the filter unit
    gain at the centre.

    The noise generator and slot 0 run for every carrier type, so switching to a noise carrier
    resumes mid-stream instead of from a cold filter. */
inline double nextCarrier (PinkNoiseGenerator& noise, CarrierOscillator& osc, CarrierFilter& filter, double noiseNorm,
                           int32_t carrierSetting) noexcept
{
    const double pink = noise.nextPink();
    filter.glideStep();
    const double n = (filter.isNoiseFading() ? filter.fadeNoise (pink)
                                             : filter.process (pink, CarrierFilter::noiseSlot) * filter.levelGain)
                     * noiseNorm;

    // The waveform being faded out keeps its filter history; the new one starts from rest.
    if (osc.trackType (carrierSetting))
        filter.handOverToFadingSlot();

    double v = carrierWaveform (osc, osc.type, n);
    if (isFilteredWaveform (osc.type))
        v = filter.process (v, CarrierFilter::periodicSlot);

    if (osc.isFading())
    {
        double u = carrierWaveform (osc, osc.previousType, n);
        if (isFilteredWaveform (osc.previousType))
            u = filter.process (u, CarrierFilter::fadingSlot);
        v = (1.0 - osc.fade) * u + osc.fade * v;
        osc.stepFade();
    }

    osc.advance();
    return v;
}

} // namespace sibrel
