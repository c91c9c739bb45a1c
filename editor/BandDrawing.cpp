/*
 * Pure geometry for drawing band gains with the mouse. It maps a strip x to a band index and a y
 * on a fader track to a 0..1 proportion and then a parameter level, and it expands one drag
 * segment into the band and height pairs to set. Nothing here keeps state: the caller holds the
 * previous point between mouse events and passes it back as lastX and lastY.
 */
#include "editor/BandDrawing.h"

#include <algorithm>
#include <cmath>

namespace sibrel::editor
{

bool startsDrawing (double stripY) noexcept { return stripY >= drawingTop && stripY < drawingBottom; }

int bandAt (double stripX, double slotWidth) noexcept
{
    // floor rather than truncation, so x −10 with 38-pixel slots gives band −1, not 0.
    const double band = std::floor (stripX / slotWidth);
    // A point far outside the strip (or not a number) is no band at all.
    if (! (std::abs (band) < 1.0e6))
        return band > 0.0 ? 1000000 : -1000000;
    return static_cast<int> (band);
}

double stripXAt (double viewportX, int scrollOffset) noexcept { return viewportX + scrollOffset; }

bool isShownBand (int band, int bandCount) noexcept { return band >= 0 && band < bandCount; }

double trackProportion (double y, TrackEnds track) noexcept
{
    // Example: top 50, bottom 150, y 75 gives (150 − 75) / 100 = 0.75.
    const double proportion = (track.bottom - y) / std::max (track.bottom - track.top, 1.0);
    return std::isnan (proportion) ? 0.0 : std::clamp (proportion, 0.0, 1.0);
}

float levelForY (double y, TrackEnds track, const juce::NormalisableRange<float>& range) noexcept
{
    return range.snapToLegalValue (range.convertFrom0to1 (static_cast<float> (trackProportion (y, track))));
}

std::vector<BandPoint> bandsAlongDrag (double lastX, double lastY, double x, double y, double slotWidth, int bandCount)
{
    std::vector<BandPoint> points;
    // Returning here also keeps the clamps below valid, since bandCount − 1 must not fall below 0.
    if (bandCount < 1)
        return points;

    const int lastBand = std::clamp (bandAt (lastX, slotWidth), 0, bandCount - 1);
    const int band = std::clamp (bandAt (x, slotWidth), 0, bandCount - 1);
    const double dx = x - lastX;
    for (int i = std::min (lastBand, band); i <= std::max (lastBand, band); ++i)
    {
        if (i == lastBand && lastBand != band)
            continue;
        if (i == band)
        {
            points.push_back ({ i, y });
            continue;
        }
        // Where the line from the previous point to this one crosses band i's centre.
        const double along =
            std::abs (dx) <= 1.0e-5 ? 1.0 : std::clamp (((i + 0.5) * slotWidth - lastX) / dx, 0.0, 1.0);
        points.push_back ({ i, lastY + (y - lastY) * along });
    }
    return points;
}

} // namespace sibrel::editor
