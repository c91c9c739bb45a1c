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

/** How far a pixel lies from the `paper` colour towards the `ink` colour, by the sum of its
    channels: 0 on the paper, 1 at the ink's full colour. */
inline float inkAmount (juce::Colour pixel, juce::Colour ink, juce::Colour paper)
{
    auto sum = [] (juce::Colour c) { return (float) (c.getRed() + c.getGreen() + c.getBlue()); };
    return (sum (pixel) - sum (paper)) / (sum (ink) - sum (paper));
}

/** Of a text's ink pixels (at least a quarter of the way from paper to ink), the share that
    reach the ink's full colour (within a tenth). Sharp text keeps its stems' cores at full
    colour; text drawn small and stretched smears every stem over pixels that never reach it. */
inline double fullInkShare (const juce::Image& image, juce::Rectangle<int> area, juce::Colour ink, juce::Colour paper)
{
    int inked = 0, full = 0;
    for (int y = area.getY(); y < area.getBottom(); ++y)
        for (int x = area.getX(); x < area.getRight(); ++x)
        {
            const float amount = inkAmount (image.getPixelAt (x, y), ink, paper);
            inked += amount >= 0.25f ? 1 : 0;
            full += amount >= 0.9f ? 1 : 0;
        }
    return inked > 0 ? (double) full / (double) inked : 0.0;
}

/** The rows a text's ink spans in an area, from the first row holding a pixel at least a
    quarter of the way from paper to ink to the last; 0 without ink. */
inline int inkHeight (const juce::Image& image, juce::Rectangle<int> area, juce::Colour ink, juce::Colour paper)
{
    int first = -1, last = -1;
    for (int y = area.getY(); y < area.getBottom(); ++y)
        for (int x = area.getX(); x < area.getRight(); ++x)
            if (inkAmount (image.getPixelAt (x, y), ink, paper) >= 0.25f)
            {
                first = first < 0 ? y : first;
                last = y;
                break;
            }
    return first < 0 ? 0 : last - first + 1;
}

} // namespace sibrel::test
