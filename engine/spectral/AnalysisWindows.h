#pragma once

namespace sibrel
{

/** One analysis window table: `size` values with a peak of exactly 1.0. */
struct AnalysisWindow
{
    const double* values = nullptr;
    int size = 0;
};

/** What a window table must satisfy; the generator fits each table to these figures. */
struct AnalysisWindowTarget
{
    int size;
    int peakIndex;
    int minimumIndex; // −1: positive everywhere, no negative lobe to place
    double minimumValue;
    double energy;   // Σ w²
    double centroid; // Σ i·w² / Σ w²
};

constexpr int analysisWindowCount = 6;

/** 128 and 256: near-symmetric bells. 512 .. 4096: one asymmetric shape with its energy
    early and a negative lobe, which buys a short delay for the length. The centroid fixes
    the full-frame delay (and with it the tap count), so it is matched exactly. */
constexpr AnalysisWindowTarget analysisWindowTargets[analysisWindowCount] = {
    { 128, 63, -1, 0.0, 35.3726, 63.289 },
    { 256, 127, -1, 0.0, 70.9204, 127.392 },
    { 512, 195, 344, -0.108621, 99.9014, 192.419 },
    { 1024, 390, 688, -0.108887, 199.8618, 385.279 },
    { 2048, 780, 1377, -0.109181, 399.838, 771.163 },
    { 4096, 1559, 2753, -0.108913, 799.5349, 1541.404 },
};

/** The table for a frame size; any size other than the six uses the 128-point table.
    The tables are generated on first use (a few milliseconds); SpectralEngine's constructor
    makes that first use, so the audio thread only ever reads them. */
AnalysisWindow analysisWindow (int frameSize);

} // namespace sibrel
