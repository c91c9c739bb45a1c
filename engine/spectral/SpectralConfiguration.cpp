// The spectral engine's configuration: everything that turns a warped FFT into band levels,
// computed once per change of layout, delay budget, frame size or rate, never per sample.

#include "engine/bands/BandLayout.h"
#include "engine/bands/SummedPowerResponse.h"
#include "engine/common/Maths.h"
#include "engine/spectral/AnalysisWindows.h"
#include "engine/spectral/SpectralEngine.h"
#include "engine/spectral/WarpedFrequency.h"

#include <algorithm>
#include <cmath>

namespace sibrel
{

namespace
{
constexpr double hopAlignment = 15.5; // samples: the mean wait for the next hop
constexpr double maxDelayBudgetMs = 500.0;
constexpr int minTaps = 32;
} // namespace

void SpectralEngine::rebuild()
{
    const BuiltLayout previous = built;
    settings = sanitisedSettings (settings);
    const int n = settings.bandCount;

    BandLayout layout;
    layout.compute (n, settings.minFrequency, settings.maxFrequency, sampleRate);
    std::copy (std::begin (layout.edgeHz), std::end (layout.edgeHz), edgeHz);
    std::copy (std::begin (layout.centreHz), std::end (layout.centreHz), centreHz);

    std::fill (std::begin (binBand), std::end (binBand), -1);
    std::fill (std::begin (binsInBand), std::end (binsInBand), 0);
    std::fill (std::begin (binWeight), std::end (binWeight), 0.0);
    std::fill (std::begin (usesDirectDft), std::end (usesDirectDft), false);

    warpCoef = chooseWarpCoefficient (sampleRate, edgeHz[0], edgeHz[n], n);
    configureWindow();

    std::fill (std::begin (warpedEdge), std::end (warpedEdge), 0.0);
    for (int i = 0; i <= n; ++i)
        warpedEdge[i] = warpedAngle (edgeHz[i], sampleRate, warpCoef);

    mapBins (n);

    alignBandDelays();

    built.bandCount = n;
    built.tapCount = tapCount;
    built.warpCoef = warpCoef;
    for (int b = 0; b < n; ++b)
        built.centreBark[b] = hzToBark (centreHz[b]);
    for (int i = 0; i <= n; ++i)
        built.edgeBark[i] = hzToBark (edgeHz[i]);

    // While a signal runs, the analysis and the carriers go on in the new layout, however far
    // it moved; otherwise everything starts from silence.
    const bool carrying = analysisRunning && previous.bandCount > 0;
    if (carrying)
    {
        mapFromPrevious (previous);
        if (! carry.sameBands && ! movedLittleFrom (previous))
            startLayoutFade (previous.bandCount);
    }
    keepCarrierStates (carrying ? previous.bandCount : 0);
    designCarriers (n);
    updateCarrierBandwidth (true);
    if (carrying)
        carryCarrierStates (previous);

    if (carrying)
        carryAnalysis (previous);
    else
        clearAnalysis();
}

void SpectralEngine::alignBandDelays()
{
    // Every band waits for the slowest (lowest) one; its own analysis delay is D(centre).
    const int n = settings.bandCount;
    const double centroid = windowMoment / windowEnergy;
    for (int b = 0; b < maxBands; ++b)
        bandDelaySamples[b] = 0.0;
    for (int b = 0; b < n; ++b)
    {
        const double own = centroid * warpedDelayFactor (centreHz[b], sampleRate, warpCoef);
        bandDelaySamples[b] = std::max (0.0, latencySamples - own - hopAlignment);
    }
}

int32_t SpectralEngine::maximumHeldLatency() const noexcept
{
    // A band reads two hops around its delay, the newest of them the one being written.
    return std::max (analysisLatency, (historyLength - 2) * hopSize);
}

void SpectralEngine::holdLatency (int32_t samples) noexcept
{
    heldLatency = samples;
    const int32_t lineUp = std::max (analysisLatency, std::min (heldLatency, maximumHeldLatency()));
    if (lineUp == latencySamples)
        return;
    latencySamples = lineUp;
    alignBandDelays();
}

void SpectralEngine::configureWindow()
{
    const AnalysisWindow table = analysisWindow (frameSize);
    const int n = table.size;

    // The table's sums and the resampled window change only with the frame size and the tap
    // count; a layout change usually keeps both.
    if (tableSumsFrame != frameSize)
    {
        tableEnergy = tableMoment = 0.0;
        for (int i = 0; i < n; ++i)
        {
            tableEnergy += table.values[i] * table.values[i];
            tableMoment += i * table.values[i] * table.values[i];
        }
        tableSumsFrame = frameSize;
    }

    // The full frame's delay at the lowest edge decides how many taps the budget allows.
    fullFrameLowDelayMs =
        warpedDelayFactor (edgeHz[0], sampleRate, warpCoef) * (tableMoment * 1000.0 / tableEnergy) / sampleRate;

    const double requested = settings.fftLowDelayMs;
    const double budget =
        requested > 0.0 ? std::clamp (requested, 1.0, maxDelayBudgetMs) : maxDelayBudgetMs; // "Auto" (and NaN)
    const double share = std::min (budget / fullFrameLowDelayMs, 1.0);
    const int lastTap = static_cast<int> (std::floor ((n - 1) * share));
    tapCount = std::min (std::max (lastTap + 1, minTaps), n);

    // The table compressed to the tap count by linear interpolation: same shape, fewer taps.
    if (windowFrame != frameSize || windowTaps != tapCount)
    {
        std::fill (std::begin (window), std::end (window), 0.0f);
        windowEnergy = windowMoment = 0.0;
        for (int i = 0; i < tapCount; ++i)
        {
            const double p = static_cast<double> (n - 1) * i / (tapCount - 1);
            const int k = static_cast<int> (std::floor (p));
            const int k2 = std::min (k + 1, n - 1);
            const float w = static_cast<float> (table.values[k] + (table.values[k2] - table.values[k]) * (p - k));
            window[i] = w;
            windowEnergy += w * w;
            windowMoment += i * static_cast<double> (w) * w;
        }
        windowFrame = frameSize;
        windowTaps = tapCount;
    }

    fftSize = tapCount > 2048 ? 8192 : 4096; // zero-padded to at least twice the taps
    analysisLatency = static_cast<int32_t> (std::ceil (groupDelayMs (edgeHz[0]) * sampleRate / 1000.0 + hopAlignment));
    latencySamples = std::max (analysisLatency, std::min (heldLatency, maximumHeldLatency()));
}

void SpectralEngine::mapBins (int n)
{
    const int lastBin = fftSize / 2 - 1; // bin 0 and the Nyquist bin are never used
    const double unwarp = (1.0 - warpCoef) / (1.0 + warpCoef);
    auto binHz = [&] (int k) { return std::atan (std::tan (pi * k / fftSize) * unwarp) * sampleRate / pi; };

    // A bin's frequency on the linear axis rises with k, so each band is a run of bins: its
    // lower boundary is the first bin at or above the band's lower edge (a bin exactly on a
    // boundary belongs to the upper band), the bins above the top edge belong to none. Each
    // boundary is found from its warped angle and confirmed on the bins' own frequencies.
    auto firstBinFrom = [&] (int edge, bool above)
    {
        const double hz = edgeHz[edge];
        auto inside = [&] (int k) { return above ? binHz (k) > hz : binHz (k) >= hz; };
        const double estimate = std::ceil (warpedEdge[edge] * fftSize / (2.0 * pi));
        int k = static_cast<int> (std::clamp (estimate, 1.0, static_cast<double> (lastBin + 1)));
        while (k > 1 && inside (k - 1))
            --k;
        while (k <= lastBin && ! inside (k))
            ++k;
        return k;
    };

    int start = firstBinFrom (0, false);
    for (int b = 0; b < n; ++b)
    {
        const int end =
            b + 1 < n ? std::max (start, firstBinFrom (b + 1, false)) : std::max (start, firstBinFrom (n, true));
        for (int k = start; k < end; ++k)
            binBand[k] = b;
        binsInBand[b] = end - start;
        start = end;
    }

    const double delta = 2.0 * pi / fftSize;
    for (int b = 0; b < n; ++b)
    {
        usesDirectDft[b] = binsInBand[b] < minBinsPerBand;
        if (usesDirectDft[b])
        {
            buildDirectTables (b);
            continue;
        }

        // Each bin's weight is the warped width it covers inside the band, so a band's
        // weights add up to its warped width over π·Σw² (the level scale of a sine is then
        // its RMS value whatever the band width).
        const int first = std::max (1, static_cast<int> (std::ceil (warpedEdge[b] / delta)));
        const int last = std::min (first + binsInBand[b] - 1, maxBins - 1);
        for (int j = first; j <= last; ++j)
        {
            const double lower = j == first ? warpedEdge[b] : (j - 0.5) * delta;
            const double upper = j == last ? warpedEdge[b + 1] : (j + 0.5) * delta;
            binWeight[j] = (upper - lower) / (pi * windowEnergy);
        }
    }

    // The hop sums the bins run by run: one accumulator per run instead of a read-modify-
    // write of the band's total for every bin.
    binRunCount = 0;
    for (int k = 1; k <= lastBin;)
    {
        const int b = binBand[k];
        int end = k + 1;
        while (end <= lastBin && binBand[end] == b)
            ++end;
        if (b >= 0 && ! usesDirectDft[b])
            binRuns[binRunCount++] = { k, end, b };
        k = end;
    }
}

void SpectralEngine::buildDirectTables (int b)
{
    for (int s = 0; s < directPoints; ++s)
    {
        const double theta = warpedEdge[b] + (warpedEdge[b + 1] - warpedEdge[b]) * (s + 0.5) * 0.25;

        // Repeated rotation: no trigonometry per entry, here or in the hop.
        auto rotate = [] (double& re, double& im, double stepCos, double stepSin)
        {
            const double nextRe = re * stepCos - im * stepSin;
            im = im * stepCos + re * stepSin;
            re = nextRe;
        };

        float* cosTable = directTable (b, s, 0);
        float* sinTable = directTable (b, s, 1);
        const double stepCos = std::cos (theta), stepSin = std::sin (theta);
        double re = 1.0, im = 0.0;
        for (int r = 0; r < directBlock; ++r)
        {
            cosTable[r] = static_cast<float> (re);
            sinTable[r] = static_cast<float> (im);
            rotate (re, im, stepCos, stepSin);
        }

        double* blockCos = directBlockPhasor (b, s, 0);
        double* blockSin = directBlockPhasor (b, s, 1);
        const double blockStepCos = std::cos (theta * directBlock), blockStepSin = std::sin (theta * directBlock);
        re = 1.0;
        im = 0.0;
        for (int m = 0; m < directBlocks; ++m)
        {
            blockCos[m] = re;
            blockSin[m] = im;
            rotate (re, im, blockStepCos, blockStepSin);
        }
    }
}

void SpectralEngine::designCarriers (int n)
{
    std::fill (std::begin (carrierNorm), std::end (carrierNorm), 0.0);
    for (int b = 0; b < n; ++b)
    {
        CarrierFilter& left = channels[0].carrierFilter[b];
        left.design (edgeHz[b], edgeHz[b + 1], sampleRate, pinkTable, centreHz[b]);
        channels[1].carrierFilter[b] = left;

        for (SpectralChannel& ch : channels)
            ch.oscillator[b].setIncrement (centreHz[b], sampleRate);

        // The design already integrated the pink power through the reference filter at its
        // own centre and width, which is exactly the normalisation's reference.
        carrierNorm[b] = 1.0 / std::sqrt (left.referencePower);
    }

    // Where neighbouring reference filters add up to more than unit power at a band's
    // centre, that band is turned down accordingly (never up).
    SummedPowerResponse references;
    for (int k = 0; k < n; ++k)
        references.setFilter (k, channels[0].carrierFilter[k].reference);
    for (int b = 0; b < n; ++b)
    {
        const double w = 2.0 * pi * centreHz[b] / sampleRate;
        const double sum = references.at (std::cos (w), std::sin (w), n);
        carrierNorm[b] /= std::sqrt (std::max (sum, 1.0));
    }
}

void SpectralEngine::updateCarrierBandwidth (bool immediate)
{
    const double percent = effectiveCarrierBandwidth (settings);
    const bool noise = carrierIsNoise (settings);
    const int n = std::clamp (settings.bandCount, 1, maxBands);
    for (int b = 0; b < n; ++b)
    {
        CarrierFilter& left = channels[0].carrierFilter[b];
        left.setBandwidth (percent, pinkTable, immediate, noise);
        channels[1].carrierFilter[b].followLeft (left, immediate, noise);
    }
}

} // namespace sibrel
