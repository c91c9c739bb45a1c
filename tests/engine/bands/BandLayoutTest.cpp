/*
 * Checks BandLayout::compute, which spaces band centres evenly on the Bark scale across a clamped
 * range and sets count + 1 edges around them. It also checks effectiveBandRange, which gives that
 * range, and the hzToBark/barkToHz conversions both use. Worked figures fix known settings, table
 * cases fix the clamping rules, and a seeded random sweep checks the ordering and bounds that must
 * hold for any input.
 */
#include "engine/bands/BandLayout.h"

#include "support/SeededRandom.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

using namespace sibrel;

namespace
{

struct IndexedValue
{
    int index;
    double hz;
};

// edges indexes the count + 1 edges, so a 16-band layout has an edge 16. In fourWideBandsAt8k the
// 20000 Hz end is cut to 0.45 × 8000 = 3600, and the top edge lies at 0.495 × 8000 = 3960.
struct WorkedLayout
{
    const char* name;
    int bands;
    double start, end, sampleRate;
    int expectedCount;
    std::vector<IndexedValue> centres, edges;
};

// Design figures, rounded to two decimals.
const WorkedLayout workedLayouts[] = {
    { "defaults16",
      16,
      100,
      10000,
      48000,
      16,
      { { 0, 100 },
        { 1, 238.40 },
        { 2, 377.41 },
        { 3, 535.19 },
        { 4, 715.82 },
        { 5, 924.64 },
        { 13, 5718.18 },
        { 14, 7492.98 },
        { 15, 10000 } },
      { { 0, 34.61 },
        { 1, 169.82 },
        { 2, 305.77 },
        { 3, 453.73 },
        { 14, 6596.22 },
        { 15, 8599.73 },
        { 16, 11828.41 } } },
    { "oneBandAt140", 1, 140, 10000, 48000, 1, { { 0, 140 } }, { { 0, 91.77 }, { 1, 190.56 } } },
    { "fourWideBandsAt8k",
      4,
      20,
      20000,
      8000,
      4,
      { { 0, 20 }, { 1, 588.72 }, { 2, 1535.23 }, { 3, 3600 } },
      { { 0, 0.1 }, { 1, 284.78 }, { 2, 987.86 }, { 3, 2332.21 }, { 4, 3960 } } },
    { "full128At44k1",
      128,
      20,
      20000,
      44100,
      128,
      { { 0, 20 }, { 1, 37.16 }, { 2, 54.63 }, { 127, 19845 } },
      { { 128, 20588.38 } } },
};

class WorkedLayoutTest : public testing::TestWithParam<WorkedLayout>
{
};

} // namespace

TEST_P (WorkedLayoutTest, MatchesDesignFigures)
{
    const WorkedLayout& c = GetParam();
    BandLayout layout;
    layout.compute (c.bands, c.start, c.end, c.sampleRate);

    ASSERT_EQ (layout.count, c.expectedCount);
    // The 0.005 tolerance matches the figures' two-decimal rounding.
    for (const auto& v : c.centres)
        EXPECT_NEAR (layout.centreHz[v.index], v.hz, 0.005) << "centre " << v.index;
    for (const auto& v : c.edges)
        EXPECT_NEAR (layout.edgeHz[v.index], v.hz, 0.005) << "edge " << v.index;
}

INSTANTIATE_TEST_SUITE_P (BandLayout, WorkedLayoutTest, testing::ValuesIn (workedLayouts),
                          [] (const auto& param) { return std::string (param.param.name); });

TEST (BandLayout, DefaultLayoutStepIs1Point42158Bark)
{
    BandLayout layout;
    layout.compute (16, 100, 10000, 48000);

    // Consecutive centres must be the same Bark distance apart; for 16 bands from 100 to 10000 Hz
    // that step is 1.42158.
    for (int i = 1; i < layout.count; ++i)
        EXPECT_NEAR (hzToBark (layout.centreHz[i]) - hzToBark (layout.centreHz[i - 1]), 1.42158, 5e-6) << i;
}

TEST (BandLayout, OneBandSpansHalfABarkEachSide)
{
    BandLayout layout;
    // With one band the end frequency, here below the start, is ignored.
    layout.compute (1, 1000, 50, 48000);

    EXPECT_EQ (layout.centreHz[0], 1000.0);
    EXPECT_NEAR (hzToBark (layout.edgeHz[0]), hzToBark (1000) - 0.5, 1e-12);
    EXPECT_NEAR (hzToBark (layout.edgeHz[1]), hzToBark (1000) + 0.5, 1e-12);
}

TEST (BandLayout, BandCountIsClamped)
{
    // Requests below 1 become one band and requests above 128 become 128.
    const std::pair<int, int> cases[] = { { 0, 1 }, { -7, 1 }, { 1, 1 }, { 128, 128 }, { 129, 128 }, { 100000, 128 } };
    for (const auto& [requested, expected] : cases)
    {
        BandLayout layout;
        layout.compute (requested, 100, 10000, 48000);
        EXPECT_EQ (layout.count, expected) << "requested " << requested;
    }
}

TEST (BandLayout, EffectiveRangeLimits)
{
    struct Case
    {
        const char* what;
        double start, end, rate;
        int count;
        double lo, hi;
    };
    // The range is put in order and kept within 20 Hz .. 0.45·rate, with at least 20 Hz between lo
    // and hi for two or more bands. So 1000..1010 widens down to 990..1010, but 20..25 widens up
    // to 20..40 because lo cannot go under 20. At 8000 Hz, 20000 and 19000 both clip to 3600 and
    // lo drops to 3580. One band uses the start alone, clipped to the same limits.
    const Case cases[] = {
        { "plain", 100, 10000, 48000, 16, 100, 10000 },
        { "swapped", 10000, 100, 48000, 16, 100, 10000 },
        { "end above 0.45 rate", 20, 20000, 8000, 4, 20, 3600 },
        { "start within 20 Hz of end", 1000, 1010, 48000, 8, 990, 1010 },
        { "start equal to end", 500, 500, 48000, 2, 480, 500 },
        { "both tiny", 20, 25, 48000, 4, 20, 40 },
        { "both above top", 20000, 19000, 8000, 4, 3580, 3600 },
        { "one band ignores end", 140, 10000, 48000, 1, 140, 140 },
        { "one band above top", 5000, 100, 8000, 1, 3600, 3600 },
        { "one band below 20 Hz", 5, 100, 48000, 1, 20, 20 },
    };

    for (const auto& c : cases)
    {
        const BandRange r = effectiveBandRange (c.start, c.end, c.rate, c.count);
        EXPECT_DOUBLE_EQ (r.lo, c.lo) << c.what;
        EXPECT_DOUBLE_EQ (r.hi, c.hi) << c.what;
    }
}

TEST (BandLayout, SwappedStartAndEndGiveTheSameLayout)
{
    BandLayout a, b;
    a.compute (23, 150, 7000, 44100);
    b.compute (23, 7000, 150, 44100);
    // memcmp compares every byte, so the entries past the count must match too, not just the
    // filled ones.
    EXPECT_EQ (std::memcmp (&a, &b, sizeof (BandLayout)), 0);
}

TEST (BandLayout, RecomputingClearsEntriesBeyondTheCount)
{
    BandLayout layout;
    layout.compute (128, 20, 20000, 48000);
    // Shrinking from 128 to 3 bands must zero the centres from index 3 and the edges from index 4
    // that the first call left behind.
    layout.compute (3, 200, 2000, 48000);

    for (int i = layout.count; i < maxBands; ++i)
        EXPECT_EQ (layout.centreHz[i], 0.0) << i;
    for (int i = layout.count + 1; i <= maxBands; ++i)
        EXPECT_EQ (layout.edgeHz[i], 0.0) << i;
}

// Any settings at any supported rate: outer centres are the range itself (bit for bit),
// centres and edges interleave strictly, and the edges stay within 0.1 Hz .. 0.495·rate.
TEST (BandLayout, RandomSettingsKeepTheLayoutInvariants)
{
    test::SeededRandom random;

    for (int trial = 0; trial < 2000; ++trial)
    {
        // A band count drawn from −2..130 also exercises clamping at both ends.
        const int bands = random.integer (-2, 130);
        const double start = random.logUniform (20, 20000);
        const double end = random.logUniform (20, 20000);
        const double rate = random.logUniform (8000, 384000);
        SCOPED_TRACE (testing::Message() << "bands " << bands << " start " << start << " end " << end << " rate "
                                         << rate);

        BandLayout layout;
        layout.compute (bands, start, end, rate);
        const BandRange range = effectiveBandRange (start, end, rate, layout.count);
        const int n = layout.count;

        ASSERT_GE (n, 1);
        ASSERT_LE (n, maxBands);
        // The outer centres must equal the range limits exactly, not values recomputed through the
        // Bark scale.
        ASSERT_EQ (layout.centreHz[0], range.lo);
        ASSERT_EQ (layout.centreHz[n - 1], range.hi);
        // The tiny relative slack on both bounds allows for rounding when an edge lands on a
        // limit.
        ASSERT_GE (layout.edgeHz[0], 0.1 * (1 - 1e-9));
        ASSERT_LE (layout.edgeHz[n], 0.495 * rate * (1 + 1e-12));
        for (int i = 0; i < n; ++i)
        {
            ASSERT_LT (layout.edgeHz[i], layout.centreHz[i]) << i;
            ASSERT_LT (layout.centreHz[i], layout.edgeHz[i + 1]) << i;
        }
    }
}

TEST (BarkScale, ConversionsInvertEachOtherAcrossBothCorrections)
{
    // 0.1 Hz (lower correction) .. 0.495·384 kHz (upper correction) and the two joins.
    const double frequencies[] = { 0.1,  1,    20,    100,   199.99, 200.0, 200.01,
                                   1000, 6000, 12000, 15000, 20000,  96000, 190080 };
    for (double f : frequencies)
        EXPECT_NEAR (barkToHz (hzToBark (f)), f, f * 1e-12) << f;

    EXPECT_DOUBLE_EQ (hzToBark (0.1), -0.14933738074588032);
    // A Bark value below the bottom of the scale maps to 0 Hz, never to a negative frequency.
    EXPECT_EQ (barkToHz (-5.0), 0.0) << "never negative";
}

TEST (BarkScale, IsContinuousAtTheCorrectionJoins)
{
    // The corrections meet the uncorrected scale at 2 and 20.1 Bark.
    const double joins[] = { 2.0, 20.1 };
    for (double z : joins)
    {
        const double f = barkToHz (z);
        // Points one part in 10^9 either side of each join must both map to within 1e-6 Bark of
        // it, so the scale does not jump there.
        EXPECT_NEAR (hzToBark (f * (1 - 1e-9)), z, 1e-6);
        EXPECT_NEAR (hzToBark (f * (1 + 1e-9)), z, 1e-6);
    }
}
