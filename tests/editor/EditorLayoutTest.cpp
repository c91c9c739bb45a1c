// Where the window's controls and the channel bank's faders sit, by component ID and band count.

#include "editor/EditorLayout.h"

#include <gtest/gtest.h>

namespace
{

using namespace sibrel::editor;
using Rect = juce::Rectangle<int>;

TEST (EditorLayout, EveryControlSitsAtItsFixedBoundsByComponentId)
{
    struct Case
    {
        const char* id;
        Rect bounds;
    };
    const Case cases[] = {
        { "language", { 876, 10, 72, 25 } },
        { "bypass", { 796, 10, 72, 25 } },
        { "bands", { 96, 55, 260, 26 } },
        { "carrier", { 432, 55, 212, 26 } },
        { "outputWidth", { 742, 55, 202, 26 } },
        { "mode", { 96, 96, 180, 25 } },
        { "fftSize", { 326, 96, 108, 25 } },
        { "fftLowMs", { 544, 96, 223, 25 } },
        { "channelViewport", { 36, 154, 836, 235 } },
        { "gain", { 886, 197, 54, 170 } },
        { "start", { 16, 443, 116, 82 } },
        { "end", { 132, 443, 116, 82 } },
        { "attack", { 248, 443, 116, 82 } },
        { "release", { 364, 443, 116, 82 } },
        { "inputWidth", { 480, 443, 116, 82 } },
        { "carrierBandwidth", { 596, 443, 116, 82 } },
        { "sampleRate", { 712, 443, 116, 82 } },
        { "bitDepth", { 828, 443, 116, 82 } },
        // Faders in strip coordinates, here with 38-pixel slots.
        { "bandGain1", { 2, 43, 34, 170 } },
        { "bandGain2", { 40, 43, 34, 170 } },
        { "bandGain128", { 127 * 38 + 2, 43, 34, 170 } },
    };
    const auto bank = channelBankLayout (40);
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.id);
        const auto bounds = boundsOfComponent (c.id, bank);
        ASSERT_TRUE (bounds.has_value());
        EXPECT_EQ (*bounds, c.bounds);
    }
    // The reset button has no component ID; it sits right of the low-delay slider.
    EXPECT_EQ (editorLayout().resetButton, Rect (810, 96, 134, 25));
}

TEST (EditorLayout, EveryControlLiesInsideTheWindowAndNoTwoOverlap)
{
    const auto layout = editorLayout();
    std::vector<Rect> all = { layout.languageButton,   layout.bypassButton,    layout.bandsSlider, layout.carrierBox,
                              layout.noiseWidthSlider, layout.resetButton,     layout.modeBox,     layout.frameBox,
                              layout.lowDelaySlider,   layout.channelViewport, layout.gainSlider };
    all.insert (all.end(), std::begin (layout.knobs), std::end (layout.knobs));
    const Rect window (0, 0, editorWidth, editorHeight);
    for (size_t i = 0; i < all.size(); ++i)
    {
        EXPECT_TRUE (window.contains (all[i])) << all[i].toString();
        for (size_t j = i + 1; j < all.size(); ++j)
            EXPECT_FALSE (all[i].intersects (all[j])) << all[i].toString() << " / " << all[j].toString();
    }
}

TEST (EditorLayout, UnknownComponentIdsHaveNoBounds)
{
    const auto bank = channelBankLayout (22);
    for (const char* id : { "", "reset", "channelStrip", "bandGain", "bandGain0", "bandGain129", "bandGain01",
                            "bandGain1x", "fftFrame" })
        EXPECT_FALSE (boundsOfComponent (id, bank).has_value()) << id;
}

TEST (ChannelBankLayout, SlotWidthStripWidthAndVisibleFadersFollowTheBandCount)
{
    struct Case
    {
        int bands, slots;
        double slotWidth;
        int stripWidth;
    };
    const Case cases[] = {
        { 1, 8, 104.5, 836 },                          // one fader in a bank laid out for eight
        { 5, 8, 104.5, 836 },                          // the rest of the strip stays empty
        { 8, 8, 104.5, 836 },                          // 8 to 22 bands fill the view exactly
        { 22, 22, 38.0, 836 },  { 23, 22, 38.0, 874 }, // from 23 on the strip is wider than the view and scrolls
        { 40, 22, 38.0, 1520 }, { 128, 22, 38.0, 4864 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.bands);
        const auto bank = channelBankLayout (c.bands);
        EXPECT_EQ (bank.bandCount, c.bands);
        EXPECT_EQ (bank.slots, c.slots);
        EXPECT_DOUBLE_EQ (bank.slotWidth, c.slotWidth);
        EXPECT_EQ (bank.stripWidth, c.stripWidth);
    }
    EXPECT_DOUBLE_EQ (channelBankLayout (15).slotWidth, 836.0 / 15);

    // From 8 to 22 bands the last fader's slot ends exactly at the view's right edge.
    for (int bands = 8; bands <= 22; ++bands)
        EXPECT_EQ (slotEdges (bands - 1, channelBankLayout (bands).slotWidth).right, bankViewWidth) << bands;
}

TEST (ChannelBankLayout, BandCountsOutsideTheRangeAreLimited)
{
    EXPECT_EQ (channelBankLayout (0).bandCount, 1);
    EXPECT_EQ (channelBankLayout (-5).bandCount, 1);
    EXPECT_EQ (channelBankLayout (129).bandCount, 128);
    EXPECT_EQ (channelBankLayout (129).stripWidth, 4864);

    struct Case
    {
        double value;
        int shown;
    };
    const Case cases[] = { { 0.0, 1 },     { -3.0, 1 },    { 0.99, 1 },          { 1.0, 1 },        { 22.9, 22 },
                           { 128.0, 128 }, { 500.0, 128 }, { std::nan (""), 1 }, { HUGE_VAL, 128 }, { -HUGE_VAL, 1 } };
    for (const auto& c : cases)
        EXPECT_EQ (shownBandCount (c.value), c.shown) << c.value;
}

TEST (ChannelBankLayout, HalfPixelSlotsRoundToEvenAndShareTheirEdges)
{
    // 104.5-pixel slots: edges at 0, 104, 209, 314, 418, 522, 627, 732, 836.
    const int edges[] = { 0, 104, 209, 314, 418, 522, 627, 732, 836 };
    const double width = channelBankLayout (5).slotWidth;
    for (int i = 0; i < 8; ++i)
    {
        SCOPED_TRACE (i);
        EXPECT_EQ (slotEdges (i, width).left, edges[i]);
        EXPECT_EQ (slotEdges (i, width).right, edges[i + 1]);
        EXPECT_EQ (faderBounds (i, width), Rect (edges[i] + 2, 43, edges[i + 1] - edges[i] - 4, 170));
        EXPECT_EQ (faderTextBoxWidth (i, width), 62); // the fader is wider than the box may be
    }
    EXPECT_EQ (faderTextBoxWidth (3, 38.0), 34);

    // Across a whole bank of 15 the slots tile the view without gaps.
    const double fifteen = channelBankLayout (15).slotWidth;
    for (int i = 0; i < 14; ++i)
        EXPECT_EQ (slotEdges (i, fifteen).right, slotEdges (i + 1, fifteen).left);
    EXPECT_EQ (slotEdges (14, fifteen).right, 836);
}

} // namespace
