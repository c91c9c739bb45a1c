#pragma once

// Reading pictures of the window back: what changed between two of them.

#include <juce_graphics/juce_graphics.h>

namespace sibrel::test
{

/** Pixels that differ between two pictures of the window inside an area. */
inline int differingPixels (const juce::Image& a, const juce::Image& b, juce::Rectangle<int> area)
{
    int n = 0;
    for (int y = area.getY(); y < area.getBottom(); ++y)
        for (int x = area.getX(); x < area.getRight(); ++x)
            n += a.getPixelAt (x, y) != b.getPixelAt (x, y) ? 1 : 0;
    return n;
}

} // namespace sibrel::test
