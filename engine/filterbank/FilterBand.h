#pragma once

#include "engine/bands/BandLayout.h"
#include "engine/bands/BandPass.h"
#include "engine/bands/PinkSpectrum.h"
#include "engine/carriers/CarrierFilter.h"
#include "engine/carriers/CarrierOscillator.h"
#include "engine/carriers/PinkNoise.h"
#include "engine/common/EngineSettings.h"

#include <cstdint>

namespace sibrel
{

/** Amplitude and envelope state of one band and channel. The first five fields are signal
    state, the last three coefficients set by a band rebuild. */
struct EnvelopeDetector
{
    static constexpr double powerFlush = 1e-20;
    static constexpr double envelopeFlush = 1e-12;

    double fastPower = 0.0;
    double envelope = 0.0;
    double slowPower = 0.0;
    double lastBand = 0.0;       // previous band-pass output
    double lastQuadrature = 0.0; // previous all-pass output

    double quadratureCoef = 0.0; // first-order all-pass with 90° lag at the band centre
    double slowCoef = 0.0;       // 0.5 ms power smoother
    double emphasis = 0.0;       // onset emphasis, 4 at or below 140 Hz, falling as 1/f² above

    void clearState() noexcept { fastPower = envelope = slowPower = lastBand = lastQuadrature = 0.0; }
};

/** One input sample through a band's analysis: band-pass, quadrature all-pass, fast power
    with onset emphasis over a slower power, square root, then the attack/release follower.
    Returns the envelope. A steady sine at the centre gives a constant power (band and
    quadrature are equal and 90° apart there) and no emphasis, so the envelope settles on its
    RMS without ripple. */
inline double analyseSample (BandPass& filter, EnvelopeDetector& d, double x, double powerCoef, double attackCoef,
                             double releaseCoef) noexcept
{
    const double y = filter.process (x);

    double q = d.quadratureCoef * y + d.lastBand - d.quadratureCoef * d.lastQuadrature;
    if (std::abs (q) < BiquadSection::stateFlush)
        q = 0.0;
    d.lastQuadrature = q;
    d.lastBand = y;

    const double p = 0.5 * (q * q + y * y);

    d.fastPower = (d.fastPower - p) * powerCoef + p;
    if (d.fastPower < EnvelopeDetector::powerFlush)
        d.fastPower = 0.0;

    d.slowPower = (d.slowPower - d.fastPower) * d.slowCoef + d.fastPower;
    if (d.slowPower < EnvelopeDetector::powerFlush)
        d.slowPower = 0.0;

    double h = d.fastPower + d.emphasis * (d.fastPower - d.slowPower);
    if (h > 3.0 * d.fastPower)
        h = 3.0 * d.fastPower;
    else if (h < 0.0)
        h = 0.0;

    const double a = std::sqrt (h);

    const double k = a > d.envelope ? attackCoef : releaseCoef;
    d.envelope = (d.envelope - a) * k + a;
    if (d.envelope < EnvelopeDetector::envelopeFlush)
        d.envelope = 0.0;

    return d.envelope;
}

/** One band of a band set: analysis, carrier sources and carrier filter for both channels
    (index 0 left, 1 right), and the band's level normalisations. */
struct FilterBand
{
    BandPass analysis[2];
    CarrierFilter carrier[2];
    PinkNoiseGenerator noise[2];
    CarrierOscillator oscillator[2];
    EnvelopeDetector detector[2];

    double centreHz = 1000.0;          // from the designed analysis filter
    double carrierBandwidthHz = 100.0; // −3 dB width of the reference carrier filter
    double lowEdgeHz = 0.0, highEdgeHz = 0.0;
    double analysisNorm = 1.0; // 1/√(pink power through the analysis filter)
    double overlapNorm = 1.0;  // turns a band down where neighbouring carriers overlap
    float peakMeter = 0.0f;    // largest |band output| since the block started

    /** One input sample of channel `ch` through the analysis (see analyseSample). */
    double analyse (int ch, double x, double powerCoef, double attackCoef, double releaseCoef) noexcept
    {
        return analyseSample (analysis[ch], detector[ch], x, powerCoef, attackCoef, releaseCoef);
    }
};

/** One complete band layout: 128 preallocated bands of which the first `bandCount` run.
    The engine keeps two so that a layout change can be built beside the one being heard. */
struct BandSet
{
    FilterBand bands[maxBands];
    int32_t bandCount = 16;
    double lowHz = 100.0, highHz = 10000.0; // effective centre range the set was built for
    double powerCoef = 0.0;                 // 0.25 ms power smoother

    /** Lays out and designs the first `n` (1..128) bands for the centre range lo..hi:
        analysis and carrier filters, detectors, normalisations. Clears filter and detector
        state; neither reseeds the noise nor moves the oscillator phases. Allocates nothing. */
    void rebuild (int n, double lo, double hi, double sampleRate, const PinkSpectrumTable& table);

    /** rebuild() in steps, so that a large layout can be designed over several blocks:
        designBands for bands [from, to) of `layout` (any split of 0..layout.count), then
        finishRebuild, which takes on the layout's count and range and sets the overlap
        normalisations. Until then the set keeps its previous count. */
    void designBands (const BandLayout& layout, int from, int to, double sampleRate, const PinkSpectrumTable& table);
    void finishRebuild (const BandLayout& layout, double lo, double hi, double sampleRate);

    /** Passes a "Carrier bandwidth" value to every processed band (left designs, right
        follows); without `immediate` a change glides over 10 ms or more, or crossfades where
        `noiseSounds` (CarrierFilter::setBandwidth). */
    void setCarrierBandwidth (double percent, const PinkSpectrumTable& table, bool immediate, bool noiseSounds = false);
};

} // namespace sibrel
