// The product's lettering as a path: its proportions, its fill rule and hollow counters.

#include "editor/Wordmark.h"

#include <gtest/gtest.h>

namespace
{

using namespace sibrel::editor;

int countSubPaths (const juce::Path& path)
{
    int count = 0;
    for (juce::Path::Iterator it (path); it.next();)
        count += it.elementType == juce::Path::Iterator::startNewSubPath ? 1 : 0;
    return count;
}

TEST (Wordmark, IsTheLetteringAtItsProportions)
{
    juce::Path path;
    path.addRectangle (-50.0f, -50.0f, 10.0f, 10.0f); // replaced, not added to
    buildWordmark (path);
    const auto bounds = path.getBounds();
    EXPECT_NEAR (bounds.getX(), 0.0f, 0.01f);
    EXPECT_NEAR (bounds.getY(), 0.0f, 0.01f);
    EXPECT_NEAR (bounds.getWidth() / bounds.getHeight(), 8.4f, 0.2f);
    EXPECT_FALSE (path.isUsingNonZeroWinding());
    // "Orvanel Sibrel": 13 letters, the counters of O, a, e, i's dot, b and e again make 19.
    EXPECT_EQ (countSubPaths (path), 19);
}

TEST (Wordmark, FillsLettersAndLeavesCountersOpen)
{
    juce::Path path;
    buildWordmark (path);
    juce::Image image (juce::Image::SingleChannel, 700, 80, true);
    juce::Graphics (image).fillPath (path);

    // The "O" at the left edge: ink on its left stroke, nothing in its counter.
    const auto o = path.getBounds().withWidth (path.getBounds().getHeight() * 0.88f);
    EXPECT_GT (image.getPixelAt (juce::roundToInt (o.getX() + 4.0f), juce::roundToInt (o.getCentreY())).getAlpha(),
               200);
    EXPECT_EQ (image.getPixelAt (juce::roundToInt (o.getCentreX()), juce::roundToInt (o.getCentreY())).getAlpha(), 0);

    int inked = 0;
    for (int y = 0; y < image.getHeight(); ++y)
        for (int x = 0; x < image.getWidth(); ++x)
            inked += image.getPixelAt (x, y).getAlpha() > 128 ? 1 : 0;
    // Bold letters cover a good part of their box, far from all of it.
    const double share = inked / (double) (path.getBounds().getWidth() * path.getBounds().getHeight());
    EXPECT_GT (share, 0.2);
    EXPECT_LT (share, 0.6);
}

} // namespace
