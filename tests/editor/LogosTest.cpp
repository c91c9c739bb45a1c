// The About panel's two logos parse as SVG documents and draw light artwork into their slots.

#include <SibrelResources.h>

#include <gtest/gtest.h>
#include <juce_gui_basics/juce_gui_basics.h>

namespace
{

struct Logo
{
    const char* name;
    const char* data;
    int size;
    juce::Rectangle<float> slot; // where the panel draws it
};

// Both slots lie inside the 960 × 566 image drawn below. The maker slot starts 424 pixels left of
// the right edge, at x = 536.
const Logo logos[] = {
    { "brand", SibrelResources::BrandLogo_svg, SibrelResources::BrandLogo_svgSize, { 49, 508, 338, 36 } },
    { "maker", SibrelResources::MakerLogo_svg, SibrelResources::MakerLogo_svgSize, { 960 - 424, 509, 375, 34 } },
};

TEST (Logos, ParseAndDrawLightArtworkAcrossTheirSlots)
{
    for (const auto& logo : logos)
    {
        SCOPED_TRACE (logo.name);
        // fromUTF8 reads exactly `size` bytes, so the resource data need not end in a zero byte.
        const auto xml = juce::XmlDocument::parse (juce::String::fromUTF8 (logo.data, logo.size));
        ASSERT_NE (xml, nullptr);
        ASSERT_TRUE (xml->hasTagName ("svg"));
        const auto drawable = juce::Drawable::createFromSVG (*xml);
        ASSERT_NE (drawable, nullptr);

        const juce::Colour slate (0xff363e43);
        juce::Image image (juce::Image::RGB, 960, 566, false);
        {
            juce::Graphics g (image);
            g.fillAll (slate);
            drawable->drawWithin (g, logo.slot, juce::RectanglePlacement::centred, 1.0f);
        }

        // The `left` and `right` fields start at opposite extremes, so the first drawn pixel sets
        // both.
        int drawn = 0, light = 0, outside = 0, left = image.getWidth(), right = 0;
        for (int y = 0; y < image.getHeight(); ++y)
            for (int x = 0; x < image.getWidth(); ++x)
            {
                const auto pixel = image.getPixelAt (x, y);
                // Any pixel that differs from the slate fill counts as artwork, antialiased edge
                // pixels included.
                if (pixel == slate)
                    continue;
                ++drawn;
                light += pixel.getPerceivedBrightness() > 0.5f ? 1 : 0;
                // The test uses the pixel's centre, so a pixel that only touches the slot's right
                // or bottom edge counts as outside.
                outside += logo.slot.contains ((float) x + 0.5f, (float) y + 0.5f) ? 0 : 1;
                left = std::min (left, x);
                right = std::max (right, x);
            }
        EXPECT_EQ (outside, 0);
        // For the brand slot, 338 × 36 = 12168 pixels, so at least 609 must differ from the slate.
        EXPECT_GT (drawn, (int) (logo.slot.getWidth() * logo.slot.getHeight() * 0.05f));
        EXPECT_GT (light, drawn / 2) << "light on the dark panel";
        // For the brand slot this is more than 202 pixels (338 × 0.6 = 202.8, truncated), so
        // artwork shrunk into a corner fails.
        EXPECT_GT (right - left, (int) (logo.slot.getWidth() * 0.6f)) << "spans its slot";
    }
}

} // namespace
