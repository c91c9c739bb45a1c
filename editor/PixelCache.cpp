/*
 * Keeps a component's drawing in an image laid on the physical pixel grid of the context it is
 * copied into. placementFor measures the logical size, the physical scale and the sub-pixel offset
 * of the component's origin. The template draw compares that placement with the stored one. On a
 * change or a stale flag, beginRedraw sizes the image and hands back a Graphics mapped from
 * logical to physical pixels. copyInto then maps the image back through the inverse transform.
 */
#include "editor/PixelCache.h"

#include <cmath>

namespace sibrel::editor
{

bool PixelCache::Placement::operator== (const Placement& o) const noexcept
{
    // Phases within 1/64 of a physical pixel count as equal, so rounding noise in the scale
    // product does not force a redraw every paint.
    constexpr float tolerance = 1.0f / 64.0f; // of a physical pixel
    return width == o.width && height == o.height && std::abs (scale - o.scale) < 1.0e-4f
           && std::abs (phaseX - o.phaseX) < tolerance && std::abs (phaseY - o.phaseY) < tolerance;
}

PixelCache::Placement PixelCache::placementFor (juce::Graphics& g, juce::Rectangle<int> bounds)
{
    Placement p;
    p.width = bounds.getWidth();
    p.height = bounds.getHeight();
    p.scale = g.getInternalContext().getPhysicalPixelScaleFactor();
    auto phase = [s = p.scale] (int position)
    {
        // The phase is the fractional part of the origin in physical pixels: x = 3 at scale 1.5
        // gives 4.5, so the phase is 0.5.
        const float physical = (float) position * s;
        return physical - std::floor (physical);
    };
    p.phaseX = phase (bounds.getX());
    p.phaseY = phase (bounds.getY());
    return p;
}

std::unique_ptr<juce::Graphics> PixelCache::beginRedraw (const Placement& wanted)
{
    // The image is enlarged by the phase so that shifted content still fits. For example, width
    // 100 at scale 1.5 with phase 0.5 gives ceil(150.5) = 151 pixels. The minimum of 1 keeps an
    // empty area from making an invalid image.
    const int w = juce::jmax (1, (int) std::ceil (wanted.phaseX + (float) wanted.width * wanted.scale));
    const int h = juce::jmax (1, (int) std::ceil (wanted.phaseY + (float) wanted.height * wanted.scale));
    // The image is only reallocated when the pixel size changes. It is uncleared and has no alpha,
    // so the painted content is expected to cover it.
    if (image.getWidth() != w || image.getHeight() != h)
        image = juce::Image (juce::Image::RGB, w, h, false, juce::SoftwareImageType());
    placement = wanted;
    auto layer = std::make_unique<juce::Graphics> (image);
    // The transform scales first and then shifts by the phase, so the logical origin lands at the
    // same fraction of a pixel as on screen.
    layer->addTransform (juce::AffineTransform::scale (wanted.scale).translated (wanted.phaseX, wanted.phaseY));
    return layer;
}

void PixelCache::copyInto (juce::Graphics& g) const
{
    // Each of the image's pixels lands on one of the context's: the renderer copies them unresampled.
    g.setOpacity (1.0f);
    // This is the exact inverse of beginRedraw's transform: undo the phase shift, then the scale.
    g.drawImageTransformed (
        image,
        juce::AffineTransform::translation (-placement.phaseX, -placement.phaseY).scaled (1.0f / placement.scale));
}

} // namespace sibrel::editor
