#pragma once

#include "engine/bands/BandPass.h"

namespace sibrel
{

/** |P(e^jω)|² of the pink-noise carrier's filter, including its 0.11 output scale
    (PinkNoiseGenerator::nextPink is exactly this filter on uniform white noise). */
double pinkTransferPower (double cosW, double sinW);

/** The pink carrier's spectrum on 768 log-spaced bins from 0.01 Hz to Nyquist: enough to
    sum its power through any filter, and quick to evaluate when a carrier width changes. */
struct PinkSpectrumTable
{
    static constexpr int binCount = 768;

    double cosW[binCount] = {}; // cos of each bin's (log-centred) angle
    double sinW[binCount] = {};
    double power[binCount] = {}; // pink carrier power falling into the bin
    double sampleRate = 48000.0;

    void build (double sampleRate);
};

/** Power of the pink carrier after `filter`, integrated over 0 .. Nyquist at the table's
    rate with `points` samples of f = centre + (bandwidth/2)·tan θ, which puts most of
    them in the pass band. Never below 1e-12. */
double pinkBandPower (const PinkSpectrumTable& table, const BandPass& filter, double centreHz, double bandwidthHz,
                      int points);

} // namespace sibrel
