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
// Parts of a new band just beyond the previous range (within a Bark) take the density of the
// previous edge band, at most its whole power; further out a new band has nothing to go on and
// waits for its own levels: a range moved far away says nothing about what sounds there.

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
constexpr double minWidthBark = 1e-9;    // a collapsed band still has a density
constexpr double maxChainWarpStep = 0.2; // beyond it the chain restarts
constexpr double maxReachBark = 1.0;     // how far beyond its range a layout's levels carry
constexpr double minPoleRadiusSquared = 0.25;

/** The last two outputs of a section (newest first). */
struct Outputs
{
    double y0, y1;
};

/** Outputs `y` of a resonance under `from` read as the phasor of its poles, y[n] = Re(C·pⁿ)
    (the amplitude and phase of the narrow band of noise or the partial it rings with), and
    the last two outputs that the same phasor gives under the poles of `to`. Keeping the two
    samples instead would keep the phase's rate of change at the old pole angle: read under
    a lower one it is a larger amplitude, under a higher one a smaller, and a layout moving
    back and forth pumps the lowest bands up by 10 dB and more. */
Outputs samePhasor (const BiquadSection& from, const BiquadSection& to, Outputs y) noexcept
{
    // Complex poles only (a1² < 4·a2), which every narrow band section has.
    const double fromRadius = std::sqrt (from.a2), toRadius = std::sqrt (to.a2);
    const double fromCos = -from.a1 / (2.0 * fromRadius), toCos = -to.a1 / (2.0 * toRadius);
    if (std::abs (fromCos) >= 1.0 || std::abs (toCos) >= 1.0)
        return y;
    const double fromSin = std::sqrt (1.0 - fromCos * fromCos), toSin = std::sqrt (1.0 - toCos * toCos);
    const double quadrature = (fromRadius * y.y1 - y.y0 * fromCos) / fromSin; // Im C, with Re C = y0
    return { y.y0, (y.y0 * toCos + quadrature * toSin) / toRadius };
}

/** Whether a section's poles ring within an octave of the band centre, at angle `centre`: only
    there does the state of a band of noise or a partial read as the oscillation of its poles.
    Further out, a reading at the poles' angle takes the band's faster change between samples
    for an oscillation that much larger, and a moved pole angle lets it out. */
bool ringsNearCentre (const BiquadSection& s, double centre) noexcept
{
    if (s.a2 <= 0.0)
        return false;
    const double cosine = -s.a1 / (2.0 * std::sqrt (s.a2));
    if (std::abs (cosine) >= 1.0)
        return false;
    const double angle = std::acos (cosine);
    return angle >= 0.5 * centre && angle <= 2.0 * centre;
}

/** A section's outputs as read under the old coefficients, and as rewritten under the new. */
struct Rewritten
{
    Outputs read, written;
};

/** Rewrites a section's state for new coefficients. In the transposed form the state of a
    narrow low resonance holds its last outputs scaled by its pole terms; left as it is under
    other coefficients it is misread, and the band rings out far above its level or empties.
    So the state is read as the section's last two outputs (for the inputs `x`, newest first)
    and rewritten as the state that the same phasor times `scale` leaves under `to` (for
    inputs `newX`). The state after sample n is s1 = −a1·y[n] − a2·y[n−1] − g·x[n−1] and
    s2 = −a2·y[n] − g·x[n]. Where either design's poles lie far from the unit circle, or far
    from the band (`nearBand` false: wide settings), the state does not ring at its poles'
    frequency, and reading it so would blow it up: it is scaled as it is. */
Rewritten rewriteSection (const BiquadSection& from, const BiquadSection& to, BiquadSection& state, Outputs x,
                          Outputs newX, double scale, bool nearBand) noexcept
{
    if (! nearBand || std::abs (from.a2) < minPoleRadiusSquared || std::abs (to.a2) < minPoleRadiusSquared)
    {
        state.s1 *= scale;
        state.s2 *= scale;
        return {}; // not known: the next section takes its inputs as small
    }
    const double y0 = -(state.s2 + from.gain * x.y0) / from.a2;
    const double y1 = -(state.s1 + from.a1 * y0 + from.gain * x.y1) / from.a2;
    const Outputs kept = samePhasor (from, to, { y0, y1 });
    const Outputs y = { scale * kept.y0, scale * kept.y1 };
    state.s2 = -to.a2 * y.y0 - to.gain * newX.y0;
    state.s1 = -to.a1 * y.y0 - to.a2 * y.y1 - to.gain * newX.y1;
    return { { y0, y1 }, y };
}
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

    // A small move of the same bands (a ramp of "start", "end" or "fftLowMs") carries each
    // band as it is, its analysis and its carrier: each moved only a little.
    if (n == m && movedLittleFrom (previous))
    {
        for (int b = 0; b < n; ++b)
            carry.nearest[b] = b;
        carry.sameBands = true;
        return;
    }

    carry.sameBands = false;

    // The power shares: previous band j gives new band b the part of j's width b covers.
    // The outermost previous bands reach a Bark further, at their own density.
    auto lowerOf = [&] (int j) { return previous.edgeBark[j] - (j == 0 ? maxReachBark : 0.0); };
    auto upperOf = [&] (int j) { return previous.edgeBark[j + 1] + (j == m - 1 ? maxReachBark : 0.0); };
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
                carry.shares[count++] = { k, std::min (covered / width, 1.0) };
        }
        // A band of no width inside the range covers nothing: it takes the nearest band's
        // density over no width, which is silence, as its own analysis would say.
    }
    carry.shareStart[n] = count;
}

void SpectralEngine::keepCarrierStates (int bandCount) noexcept
{
    for (int c = 0; c < 2; ++c)
        for (int j = 0; j < bandCount; ++j)
        {
            const CarrierFilter& f = channels[c].carrierFilter[j];
            keptCarriers[c][j].coefficients = f.current;
            keptCarriers[c][j].centre = std::atan2 (f.centreSin, f.centreCos);
            std::copy (std::begin (f.slots), std::end (f.slots), keptCarriers[c][j].slots);
        }
    for (int j = 0; j < bandCount; ++j)
        keptReferencePower[j] = channels[0].carrierFilter[j].referencePower;
}

void SpectralEngine::carryCarrierStates (const BuiltLayout& previous) noexcept
{
    // The noise slot's outputs are scaled by the ratio of the two bands' pink power, so that
    // the new band's first samples come out at the level its own input would have built up;
    // a periodic carrier at the band centre passes at unit gain in either.
    // A state is carried once, to the band nearest to its own: two bands from one state
    // would sound the same noise for as long as the narrower one rings, louder together than
    // two bands of their own; the others ring up from rest under their carried envelopes.
    int32_t heir[maxBands];
    std::fill (std::begin (heir), std::end (heir), -1);
    for (int b = 0; b < built.bandCount; ++b)
    {
        const int j = carry.nearest[b];
        if (heir[j] < 0
            || std::abs (built.centreBark[b] - previous.centreBark[j])
                   < std::abs (built.centreBark[heir[j]] - previous.centreBark[j]))
            heir[j] = b;
    }

    for (int b = 0; b < built.bandCount; ++b)
    {
        const int j = carry.nearest[b];
        if (heir[j] != b)
        {
            for (int c = 0; c < 2; ++c)
                for (BandPass& slot : channels[c].carrierFilter[b].slots)
                    slot.clearState();
            continue;
        }
        const double power = channels[0].carrierFilter[b].referencePower;
        const double noiseScale = std::sqrt (power / std::max (keptReferencePower[j], 1e-30));
        for (int c = 0; c < 2; ++c)
        {
            CarrierFilter& to = channels[c].carrierFilter[b];
            const KeptCarrier& from = keptCarriers[c][j];
            const double centre = std::atan2 (to.centreSin, to.centreCos);
            const bool upperNear = to.upperPolesNearBand (from.coefficients) && to.upperPolesNearBand (to.current)
                                   && ringsNearCentre (from.coefficients.section1, from.centre)
                                   && ringsNearCentre (to.current.section1, centre);
            const bool lowerNear = to.lowerPolesNearBand (from.coefficients) && to.lowerPolesNearBand (to.current)
                                   && ringsNearCentre (from.coefficients.section2, from.centre)
                                   && ringsNearCentre (to.current.section2, centre);
            for (int slot = 0; slot < CarrierFilter::slotCount; ++slot)
            {
                // Section 1's inputs are the carrier's last samples, unknown here and small
                // beside a resonance's outputs; section 2's are section 1's outputs.
                const double scale = slot == CarrierFilter::noiseSlot ? noiseScale : 1.0;
                const double half = std::sqrt (scale);
                BandPass state = from.slots[slot];
                const Rewritten first = rewriteSection (from.coefficients.section1, to.current.section1, state.section1,
                                                        { 0.0, 0.0 }, { 0.0, 0.0 }, half, upperNear);
                rewriteSection (from.coefficients.section2, to.current.section2, state.section2, first.read,
                                first.written, half, lowerNear);
                to.slots[slot].section1.s1 = state.section1.s1;
                to.slots[slot].section1.s2 = state.section1.s2;
                to.slots[slot].section2.s1 = state.section2.s1;
                to.slots[slot].section2.s2 = state.section2.s2;
            }
            // Under a wide design the slow modes of the lower poles, near z = 1, hold next to
            // nothing once settled; states from another band leave them full, swinging far
            // above the band's level for seconds.
            to.settleSlowModes();
        }
    }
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
    // warping within the frame, while the levels stay close. Warped much further, or for a
    // range out of the previous one's reach, it would measure other frequencies for a whole
    // frame (heard as bursts): the chain starts from rest, while the bands read on in the
    // history they carried.
    const bool farWarp = std::abs (built.warpCoef - previous.warpCoef) > maxChainWarpStep;
    if (farWarp || (! carry.sameBands && carry.shareStart[n] == 0))
        delayLine.clear();
    else if (tapCount > previous.tapCount)
        delayLine.clearStages (previous.tapCount, tapCount);

    // The same bands moved a little: each keeps its row, levels and envelope as they are.
    if (carry.sameBands)
        return;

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

    // A stretch of hops at a time, the same stretch of every row: every previous band's
    // entries are read before any new band's are written, so a row can change hands within
    // the pass, and each row is read and written in runs rather than a hop across all rows.
    // Only the rows some band takes a share of are read; a band with one source scales it.
    // Entries beyond a band's fill are written too but never read.
    bool used[maxBands] = {};
    for (int k = 0; k < carry.shareStart[n]; ++k)
        used[carry.shares[k].from] = true;
    for (int c = 0; c < 2; ++c)
    {
        float* history = levelHistory.data() + static_cast<size_t> (c) * maxBands * historyLength;
        for (int first = (historyWritePos - readBack) & mask, left = readBack; left > 0;)
        {
            const int run = std::min ({ left, carryRun, historyLength - first });
            for (int j = 0; j < m; ++j)
                if (used[j])
                    std::copy_n (history + static_cast<size_t> (historyRow[j]) * historyLength + first, run,
                                 carryLevel[j]);
            for (int b = 0; b < n; ++b)
            {
                float* to = history + static_cast<size_t> (b) * historyLength + first;
                const int shareCount = carry.shareStart[b + 1] - carry.shareStart[b];
                if (shareCount == 1)
                {
                    const PowerShare share = carry.shares[carry.shareStart[b]];
                    const float gain = static_cast<float> (std::sqrt (share.weight));
                    for (int i = 0; i < run; ++i)
                        to[i] = gain * carryLevel[share.from][i];
                    continue;
                }
                float sum[carryRun] = {};
                for (int k = carry.shareStart[b]; k < carry.shareStart[b + 1]; ++k)
                {
                    const float w = static_cast<float> (carry.shares[k].weight);
                    const float* level = carryLevel[carry.shares[k].from];
                    for (int i = 0; i < run; ++i)
                        sum[i] += w * level[i] * level[i];
                }
                for (int i = 0; i < run; ++i)
                    to[i] = std::sqrt (sum[i]);
            }
            first = (first + run) & mask;
            left -= run;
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
