/*
 * Designs a BandSet's bands from a BandLayout and sets its per-set coefficients. rebuild does
 * everything in one call. Otherwise designBands can run over any split of the layout's bands
 * across several calls, and finishRebuild must follow once every band is designed. finishRebuild
 * reads every band's carrier reference filter to compute the overlap normalisations, and only then
 * takes on the new band count. setCarrierBandwidth designs each left carrier, and the right
 * carrier follows it.
 */
#include "engine/filterbank/FilterBand.h"
#include "engine/common/Maths.h"

#include "engine/bands/BandLayout.h"
#include "engine/bands/PinkFilterPower.h"
#include "engine/bands/SummedPowerResponse.h"

#include <algorithm>
#include <cmath>

namespace sibrel
{

namespace
{
constexpr double analysisWidthDivisor = 1.5; // analysis filters are 2/3 of their band
} // namespace

void BandSet::rebuild (int n, double lo, double hi, double fs, const PinkSpectrumTable& table)
{
    BandLayout layout;
    layout.compute (std::clamp (n, 1, maxBands), lo, hi, fs);
    designBands (layout, 0, layout.count, fs, table);
    finishRebuild (layout, lo, hi, fs);
}

void BandSet::designBands (const BandLayout& layout, int from, int to, double fs, const PinkSpectrumTable& table)
{
    // One-pole coefficient for the 0.5 ms slow power smoother: at 48 kHz that is 24 samples, so
    // exp(-1/24) ≈ 0.959.
    const double slowCoef = std::exp (-1.0 / (0.0005 * fs));

    for (int i = from; i < to; ++i)
    {
        FilterBand& band = bands[i];
        const double e0 = layout.edgeHz[i];
        const double e1 = layout.edgeHz[i + 1];
        const double c = layout.centreHz[i];

        band.lowEdgeHz = e0;
        band.highEdgeHz = e1;

        band.analysis[0].design (e0, e1, fs, analysisWidthDivisor, c);
        // The right channel takes the left channel's design instead of designing it again.
        band.analysis[1] = band.analysis[0];

        band.carrier[0].design (e0, e1, fs, table, c);
        band.carrier[1] = band.carrier[0];

        band.carrierBandwidthHz = band.carrier[0].referenceBandwidthHz;
        band.centreHz = band.analysis[0].centreHz;

        // With t = tan(π·fc/fs), (t−1)/(t+1) gives the all-pass its 90° lag at the centre; at fc =
        // fs/4, t = 1 and the coefficient is 0.
        const double t = std::tan (pi * band.centreHz / fs);
        // Emphasis example: at 70 Hz the ratio is 2, and 4 clamps to 1, so emphasis is 4; at 280
        // Hz the ratio is 0.5, so emphasis is 4·0.25 = 1.
        const double ratio = 140.0 / band.centreHz;
        for (int ch = 0; ch < 2; ++ch)
        {
            band.oscillator[ch].setIncrement (band.centreHz, fs);

            EnvelopeDetector& d = band.detector[ch];
            d.clearState();
            d.quadratureCoef = (t - 1.0) / (t + 1.0);
            d.slowCoef = slowCoef;
            d.emphasis = 4.0 * std::min (ratio * ratio, 1.0);
        }

        // Computed from the designed analysis[0], so it must come after the design above.
        band.analysisNorm = 1.0 / std::sqrt (pinkPowerThrough (band.analysis[0]));
        band.peakMeter = 0.0f;
    }
}

void BandSet::finishRebuild (const BandLayout& layout, double lo, double hi, double fs)
{
    bandCount = layout.count;
    lowHz = lo;
    highHz = hi;
    // At 48 kHz, 0.25 ms is 12 samples, so powerCoef = exp(-1/12) ≈ 0.920.
    powerCoef = std::exp (-1.0 / (0.00025 * fs));

    // Where neighbouring carrier filters add up to more than unity power at a band's
    // centre, that band's carrier is turned down accordingly; never up.
    SummedPowerResponse references;
    // All references are loaded before any sum, because each band's sum includes every band of the
    // new count.
    for (int k = 0; k < bandCount; ++k)
        references.setFilter (k, bands[k].carrier[0].reference);
    for (int j = 0; j < bandCount; ++j)
    {
        const double w = 2.0 * pi * bands[j].centreHz / fs;
        const double sum = references.at (std::cos (w), std::sin (w), bandCount);
        // If the summed power is 2, overlapNorm = 1/√2 ≈ 0.707; a sum of 0.8 is raised to 1, which
        // leaves the band at 1.
        bands[j].overlapNorm = 1.0 / std::sqrt (std::max (sum, 1.0));
    }

    // Clears meters left over from a larger earlier layout.
    for (int i = bandCount; i < maxBands; ++i)
        bands[i].peakMeter = 0.0f;
}

void BandSet::setCarrierBandwidth (double percent, const PinkSpectrumTable& table, bool immediate, bool noiseSounds)
{
    for (int i = 0; i < bandCount; ++i)
    {
        FilterBand& band = bands[i];
        band.carrier[0].setBandwidth (percent, table, immediate, noiseSounds);
        band.carrier[1].followLeft (band.carrier[0], immediate, noiseSounds);
    }
}

} // namespace sibrel
