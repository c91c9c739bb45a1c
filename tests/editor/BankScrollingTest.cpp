// Scrolling the channel bank with the wheel.

#include "editor/BankScrolling.h"
#include "editor/EditorLayout.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{

using namespace sibrel::editor;

TEST (BankScrolling, OnlyTheBankAndItsMarginsScrollFromTheWindow)
{
    const std::pair<int, bool> cases[] = { { 131, false }, { 132, true }, { 300, true },
                                           { 390, true },  { 395, true }, { 396, false } };
    for (const auto& [y, scrolls] : cases)
        EXPECT_EQ (wheelScrollsBank (y), scrolls) << y;
}

TEST (BankScrolling, TheLargerWheelAxisMovesTheViewWithinTheStrip)
{
    EXPECT_EQ (dominantWheelDelta (0.5, 0.25), 0.5);
    EXPECT_EQ (dominantWheelDelta (-0.5, 0.25), -0.5);
    EXPECT_EQ (dominantWheelDelta (0.25, -0.25), -0.25); // a tie goes to the vertical axis

    const int strip = channelBankLayout (40).stripWidth; // 1520: scrolls up to 684
    struct Case
    {
        int viewX;
        double delta;
        int expected;
    };
    const Case cases[] = {
        { 0, -1.0, 384 },         // wheel down (or right) moves the bank left
        { 384, -1.0, 684 },       // limited at the right end
        { 684, 1.0, 300 },        //
        { 300, 1.0, 0 },          // limited at the left end
        { 100, -0.125, 148 },     // 48 pixels
        { 100, -1.0 / 768, 100 }, // half a pixel rounds to even: nothing
        { 100, -3.0 / 768, 102 }, // 1.5 pixels round to 2
        { 100, std::nan (""), 100 },
        { 100, -HUGE_VAL, 684 },
        { 100, 1.0e300, 0 },
    };
    for (const auto& c : cases)
        EXPECT_EQ (scrolledViewX (c.viewX, c.delta, strip, bankViewWidth), c.expected) << c.viewX << " " << c.delta;

    // A bank that fits the view does not scroll at all.
    EXPECT_EQ (scrolledViewX (0, -1.0, channelBankLayout (22).stripWidth, bankViewWidth), 0);
}

} // namespace
