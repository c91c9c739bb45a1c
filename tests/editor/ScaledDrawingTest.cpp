// The window on scaled screens (125 %, 150 %, 200 %): what it keeps drawn between repaints is
// drawn at the screen's own pixels, so it matches, pixel for pixel, the same window drawn with
// nothing kept.

#include "EditorFixture.h"
#include "editor/PixelCache.h"
#include "plugin/Parameters.h"

namespace
{

using namespace sibrel;
using sibrel::editor::PixelCache;
using sibrel::test::EditorFixture;

using ScaledDrawing = EditorFixture;

/** The component as a screen scaled by `scale` shows it: the same scale across and down (a
    snapshot would stretch the height to whole pixels). */
juce::Image drawAt (juce::Component& c, float scale, bool cached)
{
    PixelCache::setCachingEnabled (cached);
    juce::Image image (juce::Image::RGB, juce::roundToInt ((float) c.getWidth() * scale),
                       juce::roundToInt ((float) c.getHeight() * scale), true, juce::SoftwareImageType());
    {
        juce::Graphics g (image);
        g.addTransform (juce::AffineTransform::scale (scale));
        c.paintEntireComponent (g, true);
    }
    PixelCache::setCachingEnabled (true);
    return image;
}

/** Pixels where a channel differs by more than antialiasing at a slightly different sub-pixel
    position would make it. */
int pixelsBeyondAntialiasing (const juce::Image& a, const juce::Image& b)
{
    constexpr int slack = 24;
    int n = 0;
    for (int y = 0; y < a.getHeight(); ++y)
        for (int x = 0; x < a.getWidth(); ++x)
        {
            const auto p = a.getPixelAt (x, y), q = b.getPixelAt (x, y);
            n += std::abs (p.getRed() - q.getRed()) > slack || std::abs (p.getGreen() - q.getGreen()) > slack
                         || std::abs (p.getBlue() - q.getBlue()) > slack
                     ? 1
                     : 0;
        }
    return n;
}

TEST_F (ScaledDrawing, KeptLayersMatchTheWindowDrawnWithoutThemAtEveryScale)
{
    struct Setting
    {
        int language, bands;
    };
    // The bank's title shows only beside a small bank, and the strip scrolls past 22 bands.
    for (const auto& setting : { Setting{ 0, 16 }, Setting{ 1, 5 }, Setting{ 2, 40 } })
    {
        editor->setLanguage (setting.language);
        set (params::bands, (float) setting.bands);
        render (*editor); // keeps the layers at 1x first: each scale below must redraw them
        for (const float scale : { 1.25f, 1.5f, 2.0f })
        {
            SCOPED_TRACE ("language " + juce::String (setting.language) + ", " + juce::String (setting.bands)
                          + " bands, scale " + juce::String (scale));
            const auto kept = drawAt (*editor, scale, true), direct = drawAt (*editor, scale, false);
            ASSERT_EQ (kept.getWidth(), juce::roundToInt (960 * scale));
            ASSERT_EQ (kept.getBounds(), direct.getBounds());
            EXPECT_EQ (pixelsBeyondAntialiasing (kept, direct), 0);
        }
    }
}

} // namespace
