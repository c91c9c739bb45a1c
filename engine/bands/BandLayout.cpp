#include "engine/bands/BandLayout.h"

#include <algorithm>

namespace sibrel
{

namespace
{
constexpr double minCentreHz = 20.0;
constexpr double minSpanHz = 20.0;                   // lowest centre stays this far below the highest
constexpr double maxCentreRatio = 0.45;              // of the sample rate
constexpr double maxEdgeRatio = 0.495;               // of the sample rate
constexpr double minEdgeBark = -0.14933738074588032; // hzToBark (0.1 Hz)
} // namespace

double hzToBark (double hz)
{
    double z = 26.81 * hz / (1960.0 + hz) - 0.53;

    if (z < 2.0)
        z = 0.85 * z + 0.3; // = z + 0.15·(2 − z)
    else if (z > 20.1)
        z = 1.22 * z - 4.422; // = z + 0.22·(z − 20.1)

    return z;
}

double barkToHz (double bark)
{
    double z = bark;

    if (z < 2.0)
        z = (z - 0.3) / 0.85;
    else if (z > 20.1)
        z = (z + 4.422) / 1.22;

    return std::max (1960.0 * (z + 0.53) / (26.28 - z), 0.0);
}

BandRange effectiveBandRange (double start, double end, double sampleRate, int count)
{
    const double top = maxCentreRatio * sampleRate;
    BandRange range;

    if (count == 1)
    {
        double centre = start;
        if (centre > top)
            centre = top;
        else if (centre < minCentreHz)
            centre = minCentreHz;

        range.lo = range.hi = centre;
        return range;
    }

    range.hi = std::max (start, end);
    if (range.hi > top)
        range.hi = top;
    else if (range.hi < minCentreHz + minSpanHz)
        range.hi = minCentreHz + minSpanHz;

    range.lo = std::min (start, end);
    if (range.lo > range.hi - minSpanHz)
        range.lo = range.hi - minSpanHz;
    else if (range.lo < minCentreHz)
        range.lo = minCentreHz;

    return range;
}

void BandLayout::compute (int bandCount, double start, double end, double sampleRate)
{
    *this = BandLayout{};

    count = std::clamp (bandCount, 1, maxBands);

    const BandRange range = effectiveBandRange (start, end, sampleRate, count);
    const double zLo = hzToBark (range.lo);
    const double zHi = hzToBark (range.hi);
    const double step = count > 1 ? (zHi - zLo) / (count - 1) : 1.0;

    // The outer centres are the range itself, not a Bark round trip of it.
    centreHz[0] = range.lo;
    for (int i = 1; i < count - 1; ++i)
        centreHz[i] = barkToHz (zLo + (zHi - zLo) * i / (count - 1));
    if (count > 1)
        centreHz[count - 1] = range.hi;

    // Boundaries lie half a step from the centres on either side; the outer two are kept
    // between 0.1 Hz and just below Nyquist so the filters built on them stay valid.
    const double zMax = hzToBark (maxEdgeRatio * sampleRate);
    for (int j = 0; j <= count; ++j)
    {
        double z = zLo + (j - 0.5) * step;
        if (z > zMax)
            z = zMax;
        else
            z = std::max (z, minEdgeBark);

        edgeHz[j] = barkToHz (z);
    }
}

} // namespace sibrel
