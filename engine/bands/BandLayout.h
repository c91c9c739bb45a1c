#pragma once

#include "engine/common/EngineSettings.h"

#include <cstdint>

namespace sibrel
{

/** Corrected Bark value of a frequency (Traunmüller 1990, with both range corrections). */
double hzToBark (double hz);

/** Exact inverse of hzToBark over the range the layout uses; never negative. */
double barkToHz (double bark);

/** Lowest and highest band centre in Hz. */
struct BandRange
{
    double lo = 0.0, hi = 0.0;
};

/** The centre range a layout of `count` bands (already clamped to 1..128) will use:
    one band sits at `start` limited to [20, 0.45·rate]; several bands put the two
    settings in order and keep the top at most 0.45·rate (at least 40 Hz) and the bottom
    at least 20 Hz and at least 20 Hz below the top. */
BandRange effectiveBandRange (double start, double end, double sampleRate, int count);

/** Bark-spaced band centres and the boundaries between them. Shared by both engines and
    the editor's band labels, so everything that shows or uses a band agrees on it. */
struct BandLayout
{
    int32_t count = 0;
    double centreHz[maxBands] = {};   // valid for i < count
    double edgeHz[maxBands + 1] = {}; // band i spans [edgeHz[i], edgeHz[i + 1]]; valid for i <= count

    /** Clears the record, then lays out `bandCount` (clamped to 1..128) bands for the
        "start"/"end" settings at the asking engine's processing rate. Allocates nothing. */
    void compute (int bandCount, double start, double end, double sampleRate);
};

} // namespace sibrel
