// Which latency the frame lines up to while the one the engines need moves: jumps at once,
// ramps with few changes and covered ahead, the exact value once the need rests.

#include "plugin/LatencySchedule.h"

#include <gtest/gtest.h>

#include <functional>

namespace
{

using sibrel::LatencySchedule;

constexpr double rate = 48000.0;
constexpr int block = 256;

struct Trace
{
    int changes = 0;         // changes of the latency in use
    int uncoveredBlocks = 0; // blocks lined up below the need (the output comes late)
    int finalLatency = 0;
    int firstChangeBlock = -1;
};

/** Runs `blocks` blocks with the need `need(k)` at block k; the engines can hold up to
    `holdable(k)`. */
Trace follow (int start, int blocks, const std::function<int (int)>& need, const std::function<int (int)>& holdable)
{
    LatencySchedule schedule;
    schedule.restart (rate, start);
    Trace t;
    int previous = start;
    for (int k = 0; k < blocks; ++k)
    {
        const int latency = schedule.follow (need (k), holdable (k), block);
        if (latency != previous)
        {
            ++t.changes;
            if (t.firstChangeBlock < 0)
                t.firstChangeBlock = k;
        }
        t.uncoveredBlocks += latency < need (k) ? 1 : 0;
        previous = latency;
    }
    t.finalLatency = previous;
    return t;
}

TEST (LatencySchedule, JumpsRampsAndRests)
{
    constexpr int rampBlocks = 281; // 1.5 s of 256-sample blocks
    constexpr int blocks = 500;     // then more than a second at rest
    auto ramp = [] (int from, int to)
    { return [=] (int k) { return k < rampBlocks ? from + (to - from) * (k + 1) / rampBlocks : to; }; };
    auto jump = [] (int from, int to) { return [=] (int k) { return k < 10 ? from : to; }; };
    auto plenty = [] (int) { return 40000; };
    auto onlyTheNeed = [] (int) { return 0; }; // the engines cannot delay their output

    struct Case
    {
        const char* what;
        int start;
        std::function<int (int)> need, holdable;
        int minChanges, maxChanges, maxUncovered;
    };
    const Case cases[] = {
        { "jump up", 1000, jump (1000, 3000), plenty, 1, 1, 0 },
        { "jump down, held", 3000, jump (3000, 1000), plenty, 1, 1, 0 },
        { "jump down, not held", 3000, jump (3000, 1000), onlyTheNeed, 1, 1, 0 },
        // Rising: the first block of the ramp at once, then ahead of it every quarter second
        // at most; late only until the first lead (a quarter second).
        { "rising ramp", 1000, ramp (1000, 2000), plenty, 2, 8, 48 },
        { "steep rising ramp", 500, ramp (500, 24000), plenty, 2, 8, 48 },
        // Falling, held: nothing until the need rests.
        { "falling ramp, held", 2000, ramp (2000, 1000), plenty, 1, 1, 0 },
        // Falling, not held: down with the need, a few times a second.
        { "falling ramp, not held", 2000, ramp (2000, 1000), onlyTheNeed, 2, 8, 0 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        const auto t = follow (c.start, blocks, c.need, c.holdable);
        EXPECT_GE (t.changes, c.minChanges);
        EXPECT_LE (t.changes, c.maxChanges);
        EXPECT_LE (t.uncoveredBlocks, c.maxUncovered);
        EXPECT_EQ (t.finalLatency, c.need (blocks - 1)) << "the exact need once it rests";
    }
}

/** A jump is taken in the block that brings it, even right after a ramp has settled. */
TEST (LatencySchedule, AJumpAfterRestIsTakenAtOnce)
{
    LatencySchedule schedule;
    schedule.restart (rate, 500);
    for (int k = 0; k < 100; ++k)
        schedule.follow (500 + 2 * k, 40000, block);
    for (int k = 0; k < 60; ++k) // rests for 0.32 s: settles on 698
        schedule.follow (698, 40000, block);
    ASSERT_EQ (schedule.current(), 698);
    EXPECT_EQ (schedule.follow (5000, 40000, block), 5000);
}

} // namespace
