// The editor's faces as Windows offers them: Latin text in "Tahoma", which every Windows (and
// Wine with its own fonts) has, read through the system's font list and drawn by its renderer;
// Chinese and Japanese text in "Microsoft YaHei UI" where it is installed, else the CJK face the
// plug-in carries (Wine has no YaHei).

#include "editor/Drawing.h"

#include <gtest/gtest.h>
#include <juce_graphics/juce_graphics.h>

namespace
{

/** How many pixels of a white image the text darkens. */
int inkedPixels (const juce::String& text, const juce::Font& font)
{
    juce::Image image (juce::Image::RGB, 200, 40, true);
    juce::Graphics g (image);
    g.fillAll (juce::Colours::white);
    g.setColour (juce::Colours::black);
    g.setFont (font);
    g.drawText (text, image.getBounds(), juce::Justification::centredLeft, false);

    int inked = 0;
    for (int y = 0; y < image.getHeight(); ++y)
        for (int x = 0; x < image.getWidth(); ++x)
            inked += image.getPixelAt (x, y).getBrightness() < 0.5f ? 1 : 0;
    return inked;
}

TEST (WindowsFonts, LatinTextIsDrawnInTahoma)
{
    ASSERT_TRUE (juce::Font::findAllTypefaceNames().contains ("Tahoma"))
        << juce::Font::findAllTypefaceNames().joinIntoString (", ");
    EXPECT_EQ (sibrel::editor::faceName (false), "Tahoma");

    const auto font = sibrel::editor::makeFont (14.0f, false);
    ASSERT_NE (font.getTypefacePtr(), nullptr);
    EXPECT_EQ (font.getTypefacePtr()->getName(), "Tahoma");
    EXPECT_GT (inkedPixels ("Orvanel Sibrel", font), 50);
}

TEST (WindowsFonts, CjkTextInYaHeiUiWhereInstalled)
{
    const bool installed = juce::Font::findAllTypefaceNames().contains ("Microsoft YaHei UI");
    EXPECT_EQ (sibrel::editor::faceName (true), installed ? "Microsoft YaHei UI" : "Sibrel Sans CJK");
    EXPECT_GT (inkedPixels ("Bands", sibrel::editor::makeFont (14.0f, true)), 20);
    EXPECT_GT (inkedPixels (juce::String::fromUTF8 ("中文 日本語"), sibrel::editor::makeFont (14.0f, true)), 40);
}

} // namespace
