/*
 * Checks how the spectral engine sets itself up: frame, tap count, transform size and latency from
 * the frame order and delay budget; the warp coefficient against a brute-force search; and the
 * bin-to-band map, its weights and the direct-sum fallback for crowded bands. Each test builds an
 * engine through makeSpectralEngine with spectralSettings, or re-prepares one, and then reads its
 * public fields or feeds it samples. No test depends on another's state.
 */
#include "engine/spectral/SpectralTestEngine.h"

#include "engine/spectral/WarpedFrequency.h"

#include "engine/bands/BandLayout.h"
#include "support/SeededRandom.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

namespace sibrel
{
namespace
{

using test::makeSpectralEngine;
using test::spectralSettings;

constexpr double pi = 3.14159265358979323846;

// Expected figures for one frame order and delay budget; a budget of 0 is the "Auto" setting.
struct FrameCase
{
    const char* name;
    int order;
    float lowDelayMs;
    int taps;
    int fftSize;
    int latency;
};

// The default layout (16 bands, 100..10000 Hz) at 48 kHz. Full frames depend only on the
// window centroids; the 20 ms rows also on the window shape compressed to 327 taps.
const FrameCase frameCases[] = {
    { "Fine512Auto", 9, 0.0f, 512, 4096, 1519 },      { "Fine512Budget20ms", 9, 20.0f, 327, 4096, 975 },
    { "Frame4096Auto", 12, 0.0f, 4096, 8192, 12055 }, { "Frame4096Budget20ms", 12, 20.0f, 327, 4096, 974 },
    { "Fast128Auto", 7, 0.0f, 128, 4096, 510 },
};

class SpectralFrame : public ::testing::TestWithParam<FrameCase>
{
};

TEST_P (SpectralFrame, TapsTransformSizeAndLatency)
{
    const FrameCase& c = GetParam();
    const auto e = makeSpectralEngine (c.order, spectralSettings (16, 100.0f, 10000.0f, c.lowDelayMs));

    EXPECT_EQ (e->frameSize, 1 << c.order);
    EXPECT_EQ (e->tapCount, c.taps);
    EXPECT_EQ (e->fftSize, c.fftSize);
    // At 48 kHz, a latency of 975 means the delay times 48 plus 15.5 lies in (974, 975]. So the
    // Fine512Budget20ms row's low-band delay is about 19.98 ms, just under its 20 ms budget.
    EXPECT_EQ (e->latencySamples, c.latency);

    // The reported low-band delay is what the latency is built from: delay + half a hop.
    EXPECT_EQ (e->latencySamples, static_cast<int> (std::ceil (e->groupDelayMs (e->edgeHz[0]) * 48.0 + 15.5)));
    // Only a set budget is a ceiling; Auto rows keep the full frame's delay, however long.
    if (c.lowDelayMs > 0.0f)
    {
        EXPECT_LE (e->groupDelayMs (e->edgeHz[0]), c.lowDelayMs);
    }
}

INSTANTIATE_TEST_SUITE_P (DefaultLayout, SpectralFrame, ::testing::ValuesIn (frameCases),
                          [] (const auto& p) { return std::string (p.param.name); });

TEST (SpectralConfiguration, DefaultLayoutFigures)
{
    const auto e = makeSpectralEngine (test::order512, spectralSettings());

    EXPECT_NEAR (e->edgeHz[0], 34.61, 0.005);
    // edgeHz holds bandCount + 1 edges, so index 16 is the top edge of the 16 bands.
    EXPECT_NEAR (e->edgeHz[16], 11828.41, 0.005);
    EXPECT_NEAR (e->warpCoef, 0.77306, 5e-6);
    EXPECT_NEAR (e->fullFrameLowDelayMs, 31.31, 0.005);

    const auto fast = makeSpectralEngine (test::order128, spectralSettings());
    // The 128-sample frame cuts the full-frame low-band delay from about 31 ms to about 10 ms.
    EXPECT_NEAR (fast->fullFrameLowDelayMs, 10.3, 0.05);
}

TEST (SpectralConfiguration, DelayBudgetLimits)
{
    // Returns taps and latency together, so comparing two calls compares both.
    auto taps = [] (int order, float ms, float start = 100.0f, float end = 10000.0f)
    {
        const auto e = makeSpectralEngine (order, spectralSettings (16, start, end, ms));
        return std::make_pair (e->tapCount, e->latencySamples);
    };

    EXPECT_EQ (taps (test::order512, 0.5f), taps (test::order512, 1.0f)) << "below 1 ms means 1 ms";
    EXPECT_EQ (taps (test::order512, 1.0f).first, 32) << "never fewer than 32 taps";
    EXPECT_EQ (taps (test::order128, 1.0f).first, 32);
    // Above the 32-tap floor the taps grow with the budget: 5 ms gives 62 taps at order 128.
    EXPECT_EQ (taps (test::order128, 5.0f).first, 62);

    // Bands over 20..200 Hz: a full 4096 frame would delay the lowest band by seconds, so
    // "Auto" and anything above 500 ms are all held to 500 ms.
    const auto autoBudget = taps (test::order4096, 0.0f, 20.0f, 200.0f);
    EXPECT_LT (autoBudget.first, 4096);
    EXPECT_EQ (taps (test::order4096, 500.0f, 20.0f, 200.0f), autoBudget);
    EXPECT_EQ (taps (test::order4096, 600.0f, 20.0f, 200.0f), autoBudget);
    // A budget below the 500 ms cap shortens the frame further.
    EXPECT_LT (taps (test::order4096, 400.0f, 20.0f, 200.0f).first, autoBudget.first);

    const auto e = makeSpectralEngine (test::order4096, spectralSettings (16, 20.0f, 200.0f, 600.0f));
    EXPECT_GT (e->fullFrameLowDelayMs, 1000.0);
    EXPECT_LE (e->groupDelayMs (e->edgeHz[0]), 500.0);
    // The taps are fitted to the budget, not merely kept under it: the delay lands within 1 ms of
    // 500 ms.
    EXPECT_GT (e->groupDelayMs (e->edgeHz[0]), 499.0);
    EXPECT_LE (e->latencySamples, 24000 + 16) << "half a second plus the hop";
}

TEST (SpectralConfiguration, OutOfRangeFrameOrderIs128)
{
    // Each order outside the accepted range falls back to order 7, and matches the Fast128Auto
    // row's 128 taps and 510 samples.
    for (int order : { 0, 6, 13, 99 })
    {
        const auto e = makeSpectralEngine (order, spectralSettings());
        EXPECT_EQ (e->fftOrder, 7) << order;
        EXPECT_EQ (e->tapCount, 128) << order;
        EXPECT_EQ (e->latencySamples, 510) << order;
    }
}

TEST (WarpCoefficient, ChoosesTheWidestNarrowestBand)
{
    const auto full = makeSpectralEngine (test::order512, spectralSettings (128, 20.0f, 20000.0f));
    EXPECT_NEAR (full->warpCoef, 0.78838, 5e-6);

    // No bands: every candidate scores alike and the first (40 Hz) wins.
    const double t = std::tan (pi * 40.0 / 48000.0);
    // With n = 0 the inner loop never runs, so every candidate keeps gap 10. The strict comparison
    // keeps the first one, 40 Hz, mapped by c = (1 − t)/(1 + t).
    EXPECT_DOUBLE_EQ (chooseWarpCoefficient (48000.0, 100.0, 1000.0, 0), (1.0 - t) / (1.0 + t));
}

// The search straight from its definition: every band's warped width, candidate by candidate.
double warpCoefficientByDefinition (double fs, double e0, double en, int n)
{
    // Edges are spaced evenly in Bark from z0 over the span dz; t0 is the bottom edge's tangent,
    // the start of every warped walk.
    const double z0 = hzToBark (e0), dz = hzToBark (en) - z0, t0 = std::tan (pi * e0 / fs);
    double best = -1.0, result = 0.0;
    for (int i = 0; i < 81; ++i)
    {
        // 81 candidates log-spaced from 40 Hz to 40·500 = 20000 Hz, capped at 0.249·fs so the
        // tangent stays finite. At 48 kHz the cap is 11952 Hz.
        const double f = std::min (0.249 * fs, 40.0 * std::pow (500.0, i / 80.0));
        const double t = std::tan (pi * f / fs);
        const double c = (1.0 - t) / (1.0 + t);
        // Candidates are held to 0 ≤ λ ≤ 0.995.
        const double lambda = c > 0.995 ? 0.995 : std::max (c, 0.0);
        // g scales tan(πf/fs), so 2·atan(tan·g) is a frequency's angle on the warped axis.
        const double g = (1.0 + lambda) / (1.0 - lambda);
        double previous = 2.0 * std::atan (t0 * g), gap = 10.0;
        for (int j = 1; j <= n; ++j)
        {
            // The last edge uses en itself rather than a Bark round trip.
            const double u = j == n ? en : barkToHz (z0 + j * dz / n);
            const double a = 2.0 * std::atan (std::tan (pi * u / fs) * g);
            // gap ends as the narrowest band's warped width for this candidate.
            gap = std::min (gap, a - previous);
            previous = a;
        }
        // Strict comparison: on a tie the earlier, lower candidate stays chosen.
        if (gap > best)
        {
            result = lambda;
            best = gap;
        }
    }
    return result;
}

TEST (WarpCoefficient, SameChoiceAsTheSearchByDefinition)
{
    test::SeededRandom random;
    for (int k = 0; k < 400; ++k)
    {
        const double fs = random.logUniform (8000.0, 384000.0);
        const int n = random.integer (1, 128);
        BandLayout layout;
        layout.compute (n, random.logUniform (20.0, 20000.0), random.logUniform (20.0, 20000.0), fs);
        const double e0 = layout.edgeHz[0], en = layout.edgeHz[n];
        // Exact equality: the engine's search must pick the same coefficient bit for bit over
        // random rates, band counts and ranges.
        ASSERT_EQ (chooseWarpCoefficient (fs, e0, en, n), warpCoefficientByDefinition (fs, e0, en, n))
            << fs << " Hz, " << n << " bands, " << e0 << ".." << en << " Hz";
    }
}

// Every bin's band straight from its definition: its frequency on the linear axis against
// the band edges (upper-bound search), none outside the outer edges.
TEST (SpectralBinMap, SameMapAsBinByBinOverRandomLayouts)
{
    test::SeededRandom random;
    auto e = makeSpectralEngine (test::order512, spectralSettings());
    for (int k = 0; k < 40; ++k)
    {
        e->setSampleRate (random.logUniform (8000.0, 96000.0));
        // Each case re-prepares the same engine with a random rate, order 7..12, band count and
        // range, and a delay budget half the time. This checks that nothing from the previous
        // layout lingers.
        e->prepare (random.integer (7, 12),
                    spectralSettings (random.integer (1, 128), static_cast<float> (random.logUniform (20.0, 20000.0)),
                                      static_cast<float> (random.logUniform (20.0, 20000.0)),
                                      random.integer (0, 1) == 0 ? 0.0f : static_cast<float> (random.uniform (1, 60))));
        const int n = e->settings.bandCount;
        // unwarp is 1/g for the engine's coefficient; it maps a bin's warped angle back to hertz.
        const double unwarp = (1.0 - e->warpCoef) / (1.0 + e->warpCoef);
        // DC and Nyquist are left out here; DcAndNyquistNeverMap covers them.
        for (int bin = 1; bin < e->fftSize / 2; ++bin)
        {
            const double f = std::atan (std::tan (pi * bin / e->fftSize) * unwarp) * e->sampleRate / pi;
            int band = -1;
            if (f >= e->edgeHz[0] && f <= e->edgeHz[n])
                band = static_cast<int> (std::upper_bound (e->edgeHz + 1, e->edgeHz + n, f) - (e->edgeHz + 1));
            ASSERT_EQ (e->binBand[bin], band) << "bin " << bin << ", " << n << " bands, case " << k;
        }
    }
}

TEST (SpectralBinMap, DefaultLayoutBinsAndWeights)
{
    const auto e = makeSpectralEngine (test::order512, spectralSettings());

    // At order 512 the transform has 4096 points; every default band catches 89..140 bins, far
    // above the direct-sum threshold.
    EXPECT_EQ (e->binsInBand[0], 89);
    EXPECT_EQ (e->binsInBand[8], 140);
    for (int b = 0; b < 16; ++b)
    {
        EXPECT_GE (e->binsInBand[b], 89) << b;
        EXPECT_LE (e->binsInBand[b], 140) << b;
        EXPECT_FALSE (e->usesDirectDft[b]) << b;
    }
    for (int b = 16; b < maxBands; ++b)
        EXPECT_EQ (e->binsInBand[b], 0) << b;

    // Bands are runs of neighbouring bins, and each band's weights add up to its warped
    // width over π·Σw², which is what puts a centred sine at its RMS value.
    double weightSum[maxBands] = {};
    // Starting at −1 means the first mapped bin must be band 0. Unmapped bins do not reset
    // previous, so no band may be skipped.
    int previous = -1;
    for (int k = 0; k <= e->fftSize / 2; ++k)
    {
        const int b = e->binBand[k];
        if (b < 0)
        {
            EXPECT_EQ (e->binWeight[k], 0.0) << k;
            continue;
        }
        EXPECT_TRUE (b == previous || b == previous + 1) << "bin " << k;
        previous = b;
        weightSum[b] += e->binWeight[k];
    }
    for (int b = 0; b < 16; ++b)
    {
        const double width = e->warpedEdge[b + 1] - e->warpedEdge[b];
        // windowEnergy plays the part of Σw² here.
        EXPECT_NEAR (weightSum[b], width / (pi * e->windowEnergy), 1e-12) << b;
    }
}

TEST (SpectralBinMap, DcAndNyquistNeverMap)
{
    // 4 bands over 20..20000 Hz at 8 kHz: the bottom edge is 0.1 Hz, the top 0.495·rate.
    const auto e = makeSpectralEngine (test::order512, spectralSettings (4, 20.0f, 20000.0f), 8000.0);
    // Asserted, since the bin checks below rely on the bottom edge sitting below bin 1.
    ASSERT_NEAR (e->edgeHz[0], 0.1, 1e-9);

    EXPECT_EQ (e->binBand[0], -1);
    EXPECT_EQ (e->binBand[e->fftSize / 2], -1);
    EXPECT_EQ (e->binBand[1], 0) << "the first bin above DC does map";
}

TEST (SpectralBinMap, CrowdedLowLayoutUsesDirectSums)
{
    // 128 bands squeezed into 20..40 Hz: many catch fewer than four bins.
    const auto e = makeSpectralEngine (test::order512, spectralSettings (128, 20.0f, 40.0f));

    int direct = 0;
    for (int b = 0; b < 128; ++b)
    {
        // A band goes to the direct sum exactly when it holds fewer than four bins.
        EXPECT_EQ (e->usesDirectDft[b], e->binsInBand[b] < 4) << b;
        direct += e->usesDirectDft[b] ? 1 : 0;
    }
    EXPECT_GT (direct, 0);
    for (int k = 0; k <= e->fftSize / 2; ++k)
    {
        if (e->binBand[k] >= 0 && e->usesDirectDft[e->binBand[k]])
        {
            EXPECT_EQ (e->binWeight[k], 0.0) << "a direct-sum band's bins carry no weight";
        }
    }

    // A sine keeps its power whether it lands on direct-sum or FFT bands, and is loudest in
    // its own band.
    for (int band : { 16, 64, 100 })
    {
        // Reset clears the previous sine's state. The 72000 samples, 1.5 s at 48 kHz, let the
        // levels settle.
        e->reset (1);
        const double f = e->centreHz[band];
        for (int i = 0; i < 72000; ++i)
        {
            const double x = std::sin (2.0 * pi * f * i / 48000.0);
            e->pushInput (x, x);
        }

        double total = 0.0;
        int loudest = 0;
        for (int b = 0; b < 128; ++b)
        {
            const double level = e->channels[0].level[b];
            total += level * level;
            if (level > e->channels[0].level[loudest])
                loudest = b;
        }
        // Summed squared band levels of a unit sine should give its mean power, (1/√2)² = 0.5.
        EXPECT_NEAR (total, 0.5, 0.005) << "band " << band << (e->usesDirectDft[band] ? " (direct)" : "");
        EXPECT_EQ (loudest, band);
    }
    // The three bands chosen cover both the direct-sum path and the FFT path.
    EXPECT_TRUE (e->usesDirectDft[16] && e->usesDirectDft[100] && ! e->usesDirectDft[64]);
}

} // namespace
} // namespace sibrel
