/*
 * Tests the warped delay line, which takes a hop of stereo sample pairs and writes one output per
 * tap for each channel. With zero warp it must act as a plain delay. Processing a whole hop at
 * once must give bit-identical outputs and internal state to feeding the same samples one by one
 * through processSampleReference.
 */
#include "engine/WarpedDelayLine.h"

#include "support/SeededRandom.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace sibrel
{
namespace
{

using Pair = WarpedDelayLine::Pair;

TEST(WarpedDelayLine, WithoutWarpTapJIsTheInputJSamplesAgo)
{
    auto line = std::make_unique<WarpedDelayLine>();
    std::vector<float> left(64), right(64);

    Pair hop[32];
    for (int h = 0; h < 3; ++h)
    {
        for (int s = 0; s < 32; ++s)
        {
            // Across three hops the samples run 1..96, so after the last hop tap j must hold 96 −
            // j on the left and its negative on the right.
            const double t = 32 * h + s + 1; // 1, 2, 3, ...
            hop[s] = { t, -t };
        }
        line->processHop(hop, 32, 64, 0.0, left.data(), right.data());
    }

    for (int j = 0; j < 64; ++j)
    {
        EXPECT_EQ(left[j], static_cast<float>(96 - j)) << j;
        EXPECT_EQ(right[j], -static_cast<float>(96 - j)) << j;
    }
}

struct ChainCase
{
    int taps;
    double lambda;
};

class WarpedDelayLineOrders : public ::testing::TestWithParam<ChainCase>
{
};

// The hop-at-a-time order must give exactly what the straightforward per-sample chain gives.
TEST_P(WarpedDelayLineOrders, HopOrderMatchesPerSampleOrderExactly)
{
    const ChainCase c = GetParam();
    test::SeededRandom random;
    auto fast = std::make_unique<WarpedDelayLine>();
    auto plain = std::make_unique<WarpedDelayLine>();
    std::vector<float> fastLeft(c.taps), fastRight(c.taps), plainLeft(c.taps), plainRight(c.taps);

    for (int h = 0; h < 20; ++h)
    {
        Pair hop[32];
        for (Pair& p : hop)
            p = { random.uniform(-1.0, 1.0), random.uniform(-16.0, 16.0) };

        fast->processHop(hop, 32, c.taps, c.lambda, fastLeft.data(), fastRight.data());
        // A null left pointer on every sample but the hop's last means only the final sample's
        // taps are collected, at the same moment processHop writes its own.
        for (int s = 0; s < 32; ++s)
            plain->processSampleReference(hop[s], c.taps, c.lambda, s == 31 ? plainLeft.data() : nullptr,
                                          plainRight.data());

        // The comparison is exact, not within a tolerance, so both orders must round identically.
        ASSERT_EQ(fastLeft, plainLeft) << "hop " << h;
        ASSERT_EQ(fastRight, plainRight) << "hop " << h;
    }
    for (int j = 1; j < c.taps; ++j)
    {
        ASSERT_EQ(fast->state(j).left, plain->state(j).left) << j;
        ASSERT_EQ(fast->state(j).right, plain->state(j).right) << j;
    }
}

INSTANTIATE_TEST_SUITE_P(TapsAndWarps, WarpedDelayLineOrders,
                         ::testing::Values(ChainCase{ 32, 0.5 }, ChainCase{ 327, 0.77306 },
                                           ChainCase{ 512, 0.77306 }, ChainCase{ 4096, 0.995 },
                                           ChainCase{ 100, 0.0 }));

} // namespace
} // namespace sibrel
