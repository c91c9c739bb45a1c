#pragma once

#include <juce_graphics/juce_graphics.h>

#include <memory>

namespace sibrel::editor
{

/** A drawing kept as an image and copied at every repaint, like Component::setBufferedToImage
    but on the screen's own pixel grid: the image holds the physical pixels of the context it is
    copied into (the host's content scale, the display's scaling and the editor's own scale all
    count), placed at the same fraction of a pixel as the component, so text drawn once looks
    exactly like text drawn every time. Redrawn when its owner says the content changed, or
    when the size, the scale or that fraction did. */
class PixelCache
{
public:
    /** Copies the drawing of a component into `g`, first redrawing it with
        `paintContent (juce::Graphics&)` (in the component's own coordinates) when `stale` or when
        the placement moved. `bounds` is the component's area in the editor, whose origin lies on a
        screen pixel as a host and the snapshot tool place it. With caching switched off, paints
        straight into `g` instead. */
    template <typename PaintContent>
    void draw (juce::Graphics& g, juce::Rectangle<int> bounds, bool stale, PaintContent&& paintContent)
    {
        if (! cachingEnabled)
        {
            paintContent (g);
            return;
        }
        const auto wanted = placementFor (g, bounds);
        if (stale || ! image.isValid() || ! (wanted == placement))
            paintContent (*beginRedraw (wanted));
        copyInto (g);
    }

    /** Off makes every cache paint straight into its context: what tests compare the cached
        drawing with. On by default; message thread only. */
    static void setCachingEnabled (bool enabled) noexcept { cachingEnabled = enabled; }
    static bool isCachingEnabled() noexcept { return cachingEnabled; }

private:
    /** Where the image lies on the screen's pixels. */
    struct Placement
    {
        int width = 0, height = 0;          // logical
        float scale = 0.0f;                 // physical pixels per logical pixel
        float phaseX = 0.0f, phaseY = 0.0f; // where in a physical pixel the component's origin falls

        bool operator== (const Placement& o) const noexcept;
    };

    static Placement placementFor (juce::Graphics& g, juce::Rectangle<int> bounds);
    std::unique_ptr<juce::Graphics> beginRedraw (const Placement& wanted);
    void copyInto (juce::Graphics& g) const;

    juce::Image image;
    Placement placement;

    static inline bool cachingEnabled = true;
};

} // namespace sibrel::editor
