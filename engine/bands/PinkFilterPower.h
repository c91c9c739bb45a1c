#pragma once

#include "engine/bands/BandPass.h"

namespace sibrel
{

/** Power of the pink carrier after `filter`, whose output is mixed with the unfiltered
    carrier at the share `openMix` (0: the filter alone): the variance of uniform white noise
    through the pink filter and (1 − openMix)·H(z) + openMix, in closed form from their poles
    and independent of the sample rate. It is the value pinkBandPower approaches with more
    points, for a small fixed cost (a hundred complex divisions), and is exact also where a
    few points do not fit the filter (widths far beyond the centre, an open share). Never
    below 1e-12. */
double pinkPowerThrough (const BandPass& filter, double openMix = 0.0) noexcept;

} // namespace sibrel
