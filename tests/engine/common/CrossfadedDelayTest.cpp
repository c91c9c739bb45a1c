// The dry path's delay: exact at rest, and a move to a new length crossfades from the old
// read position to the new one instead of jumping or restarting from silence.

#include "engine/common/CrossfadedDelay.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

namespace
{

using sibrel::CrossfadedDelay;

constexpr int fade = 48;

/** Pushes the ramp 1, 2, 3, ... (left) and its negative (right); `moves` maps a sample index
    to a delay asked for just before it. */
std::vector<float> run (CrossfadedDelay& delay, int samples, const std::vector<std::pair<int, int>>& moves)
{
    std::vector<float> out;
    for (int i = 0; i < samples; ++i)
    {
        for (const auto& [at, to] : moves)
            if (at == i)
                delay.moveTo (to);
        float left = (float) (i + 1), right = -(float) (i + 1);
        delay.push (left, right);
        EXPECT_EQ (right, -left) << i;
        out.push_back (left);
    }
    return out;
}

TEST (CrossfadedDelay, RestsExactlyAndMovesThroughAFade)
{
    struct Case
    {
        const char* what;
        int from, to;
    };
    const Case cases[] = { { "longer", 100, 300 }, { "shorter", 300, 100 }, { "from none", 0, 64 } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        CrossfadedDelay delay;
        delay.allocate (1000, fade);
        delay.jumpTo (c.from);
        constexpr int moveAt = 2000;
        const auto out = run (delay, 4000, { { moveAt, c.to } });

        auto delayed = [] (int i, int by) { return i >= by ? (float) (i + 1 - by) : 0.0f; };
        for (int i = 0; i < moveAt; ++i)
            ASSERT_EQ (out[(size_t) i], delayed (i, c.from)) << i;
        for (int i = moveAt + fade; i < 4000; ++i)
            ASSERT_EQ (out[(size_t) i], delayed (i, c.to)) << i;

        // In between, a mix of the two positions whose share of the new one only grows.
        double share = 0.0;
        for (int i = moveAt; i < moveAt + fade; ++i)
        {
            const double oldValue = delayed (i, c.from), newValue = delayed (i, c.to);
            const double now = (out[(size_t) i] - oldValue) / (newValue - oldValue);
            EXPECT_GE (now, share - 1e-4) << i;
            EXPECT_LE (now, 1.0 + 1e-4) << i;
            share = now;
        }
        EXPECT_EQ (delay.delay(), c.to);
    }
}

/** A move asked for during a fade starts when that fade ends; the last one asked for wins. */
TEST (CrossfadedDelay, AMoveDuringAFadeWaitsForIt)
{
    CrossfadedDelay delay;
    delay.allocate (1000, fade);
    delay.jumpTo (100);
    const auto out = run (delay, 3000, { { 1000, 200 }, { 1010, 500 }, { 1020, 400 } });
    for (int i = 1000 + 2 * fade; i < 3000; ++i)
        ASSERT_EQ (out[(size_t) i], (float) (i + 1 - 400)) << i;
    for (int i = 1000 + fade; i < 1000 + 2 * fade; ++i)
        ASSERT_TRUE (out[(size_t) i] <= (float) (i + 1 - 200) && out[(size_t) i] >= (float) (i + 1 - 400)) << i;
}

/** Cleared, it hands back silence until it holds as many samples as its delay. */
TEST (CrossfadedDelay, ClearedItIsSilentUntilFilled)
{
    CrossfadedDelay delay;
    delay.allocate (1000, fade);
    delay.jumpTo (50);
    run (delay, 500, {});
    delay.clear();
    const auto out = run (delay, 100, {});
    for (int i = 0; i < 100; ++i)
        ASSERT_EQ (out[(size_t) i], i >= 50 ? (float) (i + 1 - 50) : 0.0f) << i;
}

} // namespace
