// Carrying the spectral engine across a layout change ("bands", "start", "end", "fftLowMs"):
// the warped delay line goes on, and every band of the new layout goes on from the levels,
// history and envelopes of the previous layout's bands it overlaps, so that the output keeps
// its level while the layout moves instead of restarting from silence; the carrier filters go
// on from the states of the nearest previous band.
//
// Levels are carried as power: a new band takes each previous band's power in the share of
// that band's width (in Bark) it covers, as if the spectrum were flat within each previous
// band. Sixteen bands split into sixty-four each carry a quarter of their power, sixty-four
// joined into sixteen add four up, and the total stays what it was; a ramp that moves a
// little every block carries its history the same way each time, so nothing accumulates.
// Parts of a new band beyond the previous range take the density of the previous edge band.

#include "engine/spectral/SpectralEngine.h"

#include "engine/bands/BandLayout.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace sibrel
{

namespace
{
constexpr double maxWarpStep = 0.05;     // about three of the warp search's candidates
constexpr double maxRangeStepBark = 1.0; // of the lowest and the highest band centre
constexpr double minWidthBark = 1e-9;    // a collapsed band still has a density
} // namespace

bool SpectralEngine::movedLittleFrom (const BuiltLayout& previous) const noexcept
{
    // Within these bounds the layouts sound alike and the carried analysis fits the new one
    // closely, as between the blocks of an automation ramp; beyond them the change is heard
    // as a jump, and the output crossfades to the new layout.
    const int n = built.bandCount, m = previous.bandCount;
    return m > 0 && n > 0 && std::abs (built.warpCoef - previous.warpCoef) <= maxWarpStep
           && std::abs (built.centreBark[0] - previous.centreBark[0]) <= maxRangeStepBark
           && std::abs (built.centreBark[n - 1] - previous.centreBark[m - 1]) <= maxRangeStepBark
           && std::max (n, m) <= 2 * std::min (n, m);
}

void SpectralEngine::mapFromPrevious (const BuiltLayout& previous) noexcept
{
    const int n = built.bandCount, m = previous.bandCount;

    // The band of the previous layout whose centre (in Bark) is nearest to each new band's.
    for (int b = 0, j = 0; b < n; ++b)
    {
        const double z = built.centreBark[b];
        while (j + 1 < m && std::abs (previous.centreBark[j + 1] - z) <= std::abs (previous.centreBark[j] - z))
            ++j;
        carry.nearest[b] = j;
    }

    // The power shares: previous band j gives new band b the part of j's width b covers.
    // The outermost previous bands reach on without end, at their own density.
    constexpr double infinity = std::numeric_limits<double>::infinity();
    auto lowerOf = [&] (int j) { return j == 0 ? -infinity : previous.edgeBark[j]; };
    auto upperOf = [&] (int j) { return j == m - 1 ? infinity : previous.edgeBark[j + 1]; };
    int count = 0;
    for (int b = 0, j = 0; b < n; ++b)
    {
        const double lo = built.edgeBark[b], hi = built.edgeBark[b + 1];
        while (j + 1 < m && upperOf (j) <= lo)
            ++j;
        carry.shareStart[b] = count;
        for (int k = j; k < m && lowerOf (k) < hi; ++k)
        {
            const double covered = std::min (hi, upperOf (k)) - std::max (lo, lowerOf (k));
            const double width = std::max (previous.edgeBark[k + 1] - previous.edgeBark[k], minWidthBark);
            if (covered > 0.0)
                carry.shares[count++] = { k, covered / width };
        }
        // A band of no width inside the range covers nothing: it takes the nearest band's
        // density over no width, which is silence, as its own analysis would say.
    }
    carry.shareStart[n] = count;
}

double SpectralEngine::carriedPower (int band, const double* power) const noexcept
{
    double sum = 0.0;
    for (int s = carry.shareStart[band]; s < carry.shareStart[band + 1]; ++s)
        sum += carry.shares[s].weight * power[carry.shares[s].from];
    return sum;
}

void SpectralEngine::carryAnalysis (const BuiltLayout& previous)
{
    const int n = built.bandCount, m = previous.bandCount;
    const int mask = historyLength - 1;

    // Stages a shorter chain left standing hold an old signal: they start from rest. With a
    // new warping coefficient the chain's state is kept as it is; it settles into the new
    // warping within the frame, while the levels stay close.
    if (tapCount > previous.tapCount)
        delayLine.clearStages (previous.tapCount, tapCount);

    // Band b takes row b; it holds as many hops as all its sources do, and as many as it
    // reads at its next hop (the two around its delay): older entries are never read.
    int32_t fills[maxBands];
    int readBack = 0;
    for (int b = 0; b < n; ++b)
    {
        int32_t fill = static_cast<int32_t> (bandDelaySamples[b] / hopSize) + 1;
        for (int s = carry.shareStart[b]; s < carry.shareStart[b + 1]; ++s)
            fill = std::min (fill, rowFill[historyRow[carry.shares[s].from]]);
        fills[b] = carry.shareStart[b] < carry.shareStart[b + 1] ? fill : 0;
        readBack = std::max (readBack, fills[b]);
    }

    // Hop by hop: every previous band's entry is read before any new band's is written, so
    // a row can change hands within the same pass.
    for (int c = 0; c < 2; ++c)
    {
        float* history = levelHistory.data() + static_cast<size_t> (c) * maxBands * historyLength;
        for (int k = 1; k <= readBack; ++k)
        {
            const int32_t at = (historyWritePos - k) & mask;
            double power[maxBands];
            for (int j = 0; j < m; ++j)
            {
                const double level = history[static_cast<size_t> (historyRow[j]) * historyLength + at];
                power[j] = level * level;
            }
            for (int b = 0; b < n; ++b)
                if (k <= fills[b])
                    history[static_cast<size_t> (b) * historyLength + at] =
                        static_cast<float> (std::sqrt (carriedPower (b, power)));
        }
    }

    for (int b = 0; b < maxBands; ++b)
    {
        historyRow[b] = b;
        rowFill[b] = b < n ? fills[b] : 0;
    }

    for (int c = 0; c < 2; ++c)
    {
        SpectralChannel& ch = channels[c];
        double level[maxBands], delayed[maxBands], envelope[maxBands], direct[maxBands];
        for (int j = 0; j < m; ++j)
        {
            level[j] = ch.level[j] * ch.level[j];
            delayed[j] = ch.delayedLevel[j] * ch.delayedLevel[j];
            envelope[j] = ch.envelope[j] * ch.envelope[j];
            direct[j] = directPower[c][j];
        }
        for (int b = 0; b < maxBands; ++b)
        {
            const bool carried = b < n;
            ch.level[b] = carried ? std::sqrt (carriedPower (b, level)) : 0.0;
            ch.delayedLevel[b] = carried ? std::sqrt (carriedPower (b, delayed)) : 0.0;
            ch.envelope[b] = carried ? std::sqrt (carriedPower (b, envelope)) : 0.0;
            directPower[c][b] = carried ? carriedPower (b, direct) : 0.0;
        }
    }
}

} // namespace sibrel
