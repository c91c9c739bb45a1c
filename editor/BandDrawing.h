#pragma once

#include <juce_core/juce_core.h>

#include <vector>

namespace sibrel::editor
{

// The arithmetic of drawing band gains across the channel bank with the mouse: which band lies
// under a point, which level a height on a fader's track means, and which bands a drag between
// two points sets. Positions are in the strip's coordinates unless said otherwise.

/** A press starts drawing only at the height of the fader tracks: y from 43 up to, not including, 190. */
constexpr double drawingTop = 43.0;
constexpr double drawingBottom = 190.0;
bool startsDrawing (double stripY) noexcept;

/** The band whose slot holds `stripX`; may lie outside the shown bands (left of 0 or in the
    empty part of a bank of fewer than 8), which a single press then leaves alone. */
int bandAt (double stripX, double slotWidth) noexcept;

/** A point in the viewport at a horizontal scroll offset, in the strip's coordinates. */
double stripXAt (double viewportX, int scrollOffset) noexcept;

/** Whether `band` is one of the `bandCount` faders shown. */
bool isShownBand (int band, int bandCount) noexcept;

/** The ends of a fader's track in strip coordinates: where its maximum and its minimum sit. */
struct TrackEnds
{
    double top = 0.0, bottom = 0.0;
};

/** How far up the track `y` lies, 0 at the bottom to 1 at the top; above the track is 1 and
    below it is 0. A track shorter than a pixel counts as one pixel long. */
double trackProportion (double y, TrackEnds track) noexcept;

/** The level a fader with `range` takes for `y`, snapped to the range's step: above the track
    the range's end (+12 dB for a band gain), below it the start (−60 dB). */
float levelForY (double y, TrackEnds track, const juce::NormalisableRange<float>& range) noexcept;

/** One band a drag sets and the height it takes the level from. */
struct BandPoint
{
    int band = 0;
    double y = 0.0;

    bool operator== (const BandPoint& other) const noexcept { return band == other.band && y == other.y; }
};

/** The bands a drag from the previous point to the current one sets, in ascending order. Both
    ends are limited to the shown bands, so a drag beyond either end sets the first or last.
    The previous point's band was set by the previous event and is left out unless the drag
    stayed in it; the current band takes the current height, and the bands in between the
    height where the straight line between the points crosses their centres. */
std::vector<BandPoint> bandsAlongDrag (double lastX, double lastY, double x, double y, double slotWidth, int bandCount);

} // namespace sibrel::editor
