// Drawing band gains with the mouse: the band under a point, the level for a height and the
// bands a drag between two points sets.

#include "editor/BandDrawing.h"
#include "plugin/SibrelProcessor.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{

using namespace sibrel::editor;

constexpr double slot38 = 38.0;   // 22 or more bands
constexpr double slot104 = 104.5; // fewer than 8 bands

TEST (BandDrawing, OnlyTheHeightOfTheTracksStartsDrawing)
{
    const std::pair<double, bool> cases[] = { { 0.0, false },   { 42.99, false },        { 43.0, true },
                                              { 120.0, true },  { 189.99, true },        { 190.0, false },
                                              { 300.0, false }, { std::nan (""), false } };
    for (const auto& [y, starts] : cases)
        EXPECT_EQ (startsDrawing (y), starts) << y;
}

TEST (BandDrawing, TheBandUnderAPointFollowsTheSlotWidthAndTheScrollOffset)
{
    struct Case
    {
        double x, slotWidth;
        int band;
    };
    const Case cases[] = {
        { 0.0, slot38, 0 },
        { 37.99, slot38, 0 },
        { 38.0, slot38, 1 },
        { -0.01, slot38, -1 },
        { 4863.9, slot38, 127 },
        { 4864.0, slot38, 128 },
        { 104.49, slot104, 0 },
        { 104.5, slot104, 1 },
        { 522.5, slot104, 5 }, // past the fifth of five
        { stripXAt (10.0, 380), slot38, 10 },
        { stripXAt (835.0, 4028), slot38, 127 }, // scrolled fully right
    };
    for (const auto& c : cases)
        EXPECT_EQ (bandAt (c.x, c.slotWidth), c.band) << c.x;

    EXPECT_TRUE (isShownBand (4, 5));
    EXPECT_FALSE (isShownBand (5, 5));
    EXPECT_FALSE (isShownBand (-1, 5));
    EXPECT_LT (bandAt (-1.0e300, slot38), 0);
    EXPECT_FALSE (isShownBand (bandAt (1.0e300, slot38), 128));
    EXPECT_FALSE (isShownBand (bandAt (std::nan (""), slot38), 128));
}

TEST (BandDrawing, HeightsOnAndBeyondTheTrackGiveSnappedBandGains)
{
    SibrelProcessor processor;
    const auto range = processor.parameters.getParameter ("bandGain7")->getNormalisableRange();

    const TrackEnds track{ 50.0, 180.0 };
    struct Case
    {
        double y;
        float db;
    };
    const Case cases[] = {
        { 50.0, 12.0f },    // top of the track
        { 180.0, -60.0f },  // bottom
        { 115.0, -24.0f },  // middle
        { 100.0, -15.7f },  // −15.69… snapped to the 0.1 dB step
        { -500.0, 12.0f },  // above the track
        { 1000.0, -60.0f }, // below it
        { std::nan (""), -60.0f },
    };
    for (const auto& c : cases)
        EXPECT_FLOAT_EQ (levelForY (c.y, track, range), range.snapToLegalValue (c.db)) << c.y;

    // A degenerate track counts as one pixel long rather than dividing by zero.
    EXPECT_DOUBLE_EQ (trackProportion (99.5, { 100.0, 100.0 }), 0.5);
    EXPECT_DOUBLE_EQ (trackProportion (99.5, { 120.0, 100.0 }), 0.5);
}

TEST (BandDrawing, AQuickDragSetsEveryBandOnTheWayAlongAStraightLine)
{
    // From the centre of band index 2 to the centre of index 8: the first was set by the press,
    // the last takes the pointer's height, those between the line's height at their centres.
    const auto right = bandsAlongDrag (2.5 * slot38, 50.0, 8.5 * slot38, 170.0, slot38, 40);
    const std::vector<BandPoint> expectedRight = { { 3, 70.0 },  { 4, 90.0 },  { 5, 110.0 },
                                                   { 6, 130.0 }, { 7, 150.0 }, { 8, 170.0 } };
    ASSERT_EQ (right.size(), expectedRight.size());
    for (size_t i = 0; i < right.size(); ++i)
    {
        EXPECT_EQ (right[i].band, expectedRight[i].band);
        EXPECT_NEAR (right[i].y, expectedRight[i].y, 1e-9);
    }

    // The same stroke leftwards: ascending order, the previous band left out, the current one set.
    const auto left = bandsAlongDrag (8.5 * slot38, 170.0, 2.5 * slot38, 50.0, slot38, 40);
    const std::vector<BandPoint> expectedLeft = { { 2, 50.0 },  { 3, 70.0 },  { 4, 90.0 },
                                                  { 5, 110.0 }, { 6, 130.0 }, { 7, 150.0 } };
    ASSERT_EQ (left.size(), expectedLeft.size());
    for (size_t i = 0; i < left.size(); ++i)
    {
        EXPECT_EQ (left[i].band, expectedLeft[i].band);
        EXPECT_NEAR (left[i].y, expectedLeft[i].y, 1e-9);
    }
}

TEST (BandDrawing, DragsInsideOneBandOrBeyondTheEndsSetOnlyTheBandsThatExist)
{
    struct Case
    {
        const char* drag;
        double lastX, lastY, x, y, slotWidth;
        int bandCount;
        std::vector<BandPoint> expected;
    };
    const Case cases[] = {
        { "back and forth inside one band", 45.0, 60.0, 40.0, 80.0, slot38, 22, { { 1, 80.0 } } },
        { "straight down", 45.0, 60.0, 45.0, 150.0, slot38, 22, { { 1, 150.0 } } },
        { "past the right end", 30.0 * slot38, 60.0, 9000.0, 80.0, slot38, 32, { { 31, 80.0 } } },
        { "past the left end", 0.5 * slot38, 60.0, -400.0, 80.0, slot38, 32, { { 0, 80.0 } } },
        // With five bands a press right of the fifth sets nothing, dragging on sets the fifth.
        { "in the empty part", 600.0, 60.0, 650.0, 90.0, slot104, 5, { { 4, 90.0 } } },
        { "from the empty part leftwards", 600.0, 60.0, 4.5 * slot104, 90.0, slot104, 5, { { 4, 90.0 } } },
        { "no bands shown", 10.0, 60.0, 100.0, 90.0, slot38, 0, {} },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.drag);
        const auto points = bandsAlongDrag (c.lastX, c.lastY, c.x, c.y, c.slotWidth, c.bandCount);
        EXPECT_EQ (points, c.expected);
    }

    // Out of the empty part across two bands: the clamped previous band (the fifth) is skipped
    // and the fourth takes the line's height at its centre.
    const auto across = bandsAlongDrag (700.0, 60.0, 300.0, 100.0, slot104, 5);
    ASSERT_EQ (across.size(), 2u);
    EXPECT_EQ (across[0], (BandPoint{ 2, 100.0 }));
    EXPECT_EQ (across[1].band, 3);
    EXPECT_NEAR (across[1].y, 60.0 + 40.0 * (3.5 * slot104 - 700.0) / -400.0, 1e-9);
}

} // namespace
