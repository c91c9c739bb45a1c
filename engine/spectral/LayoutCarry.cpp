// Carrying the spectral analysis across a layout change ("bands", "start", "end",
// "fftLowMs"): the warped delay line goes on, and every band of the new layout goes on from
// the levels, history and envelope of the previous layout's band nearest to it, so that the
// output keeps its level while the layout moves instead of restarting from silence.
//
// The levels are carried as they are, not rescaled to the new band widths: while a layout
// moves steadily the bands read levels from up to a latency ago, and rescaling each rebuild
// by the ratio of band widths overshoots (measured: +3 dB at the end of a one-second ramp from
// 128 to 16 bands at "4096", -3 dB the other way), where carrying them unscaled stays within
// 2 dB.

#include "engine/spectral/SpectralEngine.h"

#include "engine/bands/BandLayout.h"

#include <algorithm>
#include <cmath>

namespace sibrel
{

namespace
{
constexpr double maxWarpStep = 0.05;     // about three of the warp search's candidates
constexpr double maxRangeStepBark = 1.0; // of the lowest and the highest band centre
} // namespace

bool SpectralEngine::canCarryFrom (const BuiltLayout& previous) const noexcept
{
    // A chain state warped far from the new coefficient would measure one band's signal in
    // another for a whole frame; levels carried far from their frequencies mean as little.
    const int n = built.bandCount, m = previous.bandCount;
    return m > 0 && n > 0 && std::abs (built.warpCoef - previous.warpCoef) <= maxWarpStep
           && std::abs (built.centreBark[0] - previous.centreBark[0]) <= maxRangeStepBark
           && std::abs (built.centreBark[n - 1] - previous.centreBark[m - 1]) <= maxRangeStepBark
           && std::max (n, m) <= 2 * std::min (n, m);
}

void SpectralEngine::carryAnalysis (const BuiltLayout& previous)
{
    const int n = std::clamp (settings.bandCount, 1, maxBands);
    const int mask = historyLength - 1;

    // Stages a shorter chain left standing hold an old signal: they start from rest. With a
    // new warping coefficient the chain's state is kept as it is; it settles into the new
    // warping within the frame, while the levels stay close.
    if (tapCount > previous.tapCount)
        delayLine.clearStages (previous.tapCount, tapCount);

    // The band of the previous layout whose centre (in Bark) is nearest to each new band's.
    int source[maxBands];
    for (int b = 0, j = 0; b < n; ++b)
    {
        const double z = built.centreBark[b];
        while (j + 1 < previous.bandCount
               && std::abs (previous.centreBark[j + 1] - z) <= std::abs (previous.centreBark[j] - z))
            ++j;
        source[b] = j;
    }

    auto rowOf = [this] (int channel, int row)
    { return levelHistory.data() + (static_cast<size_t> (channel) * maxBands + row) * historyLength; };
    // Hops back that band b reads at its next hop (the two around its delay).
    auto readBack = [this] (int b) { return static_cast<int> (bandDelaySamples[b] / hopSize) + 1; };

    // Each band keeps its source's row; where several share a source, the first takes the row
    // and the others a copy of what they will read, in rows no band uses.
    bool taken[maxBands] = {};
    int32_t rows[maxBands];
    int32_t fills[maxBands];
    for (int b = 0; b < n; ++b)
    {
        const int32_t row = previous.bandCount > 0 ? historyRow[source[b]] : b;
        rows[b] = taken[row] ? -1 : row;
        taken[row] = true;
    }
    for (int b = 0, free = 0; b < n; ++b)
    {
        const int32_t from = historyRow[source[b]];
        if (rows[b] >= 0)
        {
            fills[b] = rowFill[rows[b]];
            continue;
        }
        while (taken[free])
            ++free;
        taken[free] = true;
        rows[b] = free;
        fills[b] = std::min (readBack (b), rowFill[from]);
        for (int c = 0; c < 2; ++c)
        {
            const float* src = rowOf (c, from);
            float* dst = rowOf (c, free);
            for (int k = 1; k <= fills[b]; ++k)
                dst[(historyWritePos - k) & mask] = src[(historyWritePos - k) & mask];
        }
    }

    for (int b = 0; b < n; ++b)
    {
        historyRow[b] = rows[b];
        rowFill[rows[b]] = fills[b];
    }

    for (SpectralChannel& ch : channels)
    {
        double level[maxBands], delayed[maxBands], envelope[maxBands];
        std::copy (std::begin (ch.level), std::end (ch.level), level);
        std::copy (std::begin (ch.delayedLevel), std::end (ch.delayedLevel), delayed);
        std::copy (std::begin (ch.envelope), std::end (ch.envelope), envelope);
        for (int b = 0; b < maxBands; ++b)
        {
            const bool carried = b < n && previous.bandCount > 0;
            ch.level[b] = carried ? level[source[b]] : 0.0;
            ch.delayedLevel[b] = carried ? delayed[source[b]] : 0.0;
            ch.envelope[b] = carried ? envelope[source[b]] : 0.0;
        }
    }
}

} // namespace sibrel
