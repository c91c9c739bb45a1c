// Drawing band gains with the mouse and the other multi-parameter gestures, counted the way a
// host sees them: one open gesture per touched band until the stroke ends, never unbalanced.

#include "EditorFixture.h"
#include "plugin/Parameters.h"

namespace
{

using namespace sibrel;
using sibrel::test::EditorFixture;

// Helpers take a zero-based band index and map it to the one-based parameter ID with bandGainId
// (band + 1), so band 0 is bandGain1. Mouse events go to the strip inside the channel viewport, in
// the strip's own coordinates, so the view's scroll position does not shift centreX.
class BandGestures : public EditorFixture
{
protected:
    juce::Slider& fader (int band) { return control<juce::Slider> (params::bandGainId (band + 1)); }
    float gain (int band) { return valueOf (params::bandGainId (band + 1)); }
    int bandIndex (int band) { return indexOf (params::bandGainId (band + 1)); }
    // The middle of the band's slot: with 38-pixel slots, band 3 sits at 3.5 × 38 = 133.
    float centreX (int band) { return (float) ((band + 0.5) * editor->getChannelWidth()); }

    void press (float x, float y, juce::ModifierKeys mods = juce::ModifierKeys::leftButtonModifier)
    {
        strip().mouseDown (mouseAt (strip(), { x, y }, mods));
    }
    void drag (float x, float y) { strip().mouseDrag (mouseAt (strip(), { x, y })); }
    void release (float x, float y) { strip().mouseUp (mouseAt (strip(), { x, y })); }

    /** The level a single press at this height on this band stores, by the press path alone. */
    float levelOfPress (int band, float y)
    {
        // The press and release happen at one point with no drag between, so only the press path
        // stores the level. The caller must clear the gesture and change this leaves in the
        // recorder.
        press (centreX (band), y);
        release (centreX (band), y);
        return gain (band);
    }

    int changesOf (int band)
    {
        // Counts every value change recorded for this band's parameter index since the last clear,
        // whatever caused it.
        int n = 0;
        for (const auto& change : recorder.changes)
            n += change.index == bandIndex (band) ? 1 : 0;
        return n;
    }
};

TEST_F (BandGestures, StrokeSetsTheBandsItCrossesAlongTheStraightLine)
{
    // Expected levels: each band pressed alone at the height where the line crosses its centre.
    std::vector<float> expected;
    // The stroke runs from band 3's centre at y 60 to band 9's centre at y 160, six slots apart,
    // so it crosses band b at 60 + 100 × (b − 3) / 6. Band 6, for example, is crossed at y 110.
    for (int band = 4; band <= 9; ++band)
        expected.push_back (levelOfPress (band, 60.0f + (160.0f - 60.0f) * (float) (band - 3) / 6.0f));
    // Bands 3 to 9 return to bandGain1's default and the recorder is cleared, so the reference
    // presses leave no trace in the counts below.
    for (int band = 3; band <= 9; ++band)
        parameter (params::bandGainId (band + 1)).setValueNotifyingHost (parameter ("bandGain1").getDefaultValue());
    recorder.clear();

    press (centreX (3), 60.0f);
    drag (centreX (9), 160.0f);
    EXPECT_EQ (recorder.totalEnded(), 0) << "gestures stay open until the stroke ends";
    release (centreX (9), 160.0f);

    EXPECT_EQ (changesOf (3), 1) << "the band pressed is not set again by the drag";
    for (int band = 4; band <= 9; ++band)
    {
        EXPECT_EQ (changesOf (band), 1) << band;
        EXPECT_FLOAT_EQ (gain (band), expected[(size_t) band - 4]) << band;
        EXPECT_DOUBLE_EQ (fader (band).getValue(), gain (band)) << "the fader shows the stored value";
    }
    EXPECT_EQ (changesOf (2) + changesOf (10), 0);
    // Bands 3 to 9 are seven bands: the press opens band 3's gesture and the drag opens one for
    // each of the other six, and each is closed once at release.
    EXPECT_EQ (recorder.totalBegun(), 7);
    EXPECT_EQ (recorder.totalEnded(), 7);
}

TEST_F (BandGestures, AStrokeOverTenBandsEndsTenGestures)
{
    press (centreX (0), 100.0f);
    // The drag doubles back over bands already set (4 back to 2, then on to 7) and moves within
    // band 9. In all it touches bands 0 to 9, and each must still begin and end a single gesture.
    for (float x : { centreX (4), centreX (2), centreX (7), centreX (9), centreX (9) + 3.0f, centreX (5) })
        drag (x, 120.0f);
    release (centreX (5), 120.0f);
    EXPECT_EQ (recorder.totalBegun(), 10);
    EXPECT_EQ (recorder.totalEnded(), 10);
    for (int band = 0; band < 10; ++band)
        EXPECT_EQ (recorder.ended[bandIndex (band)], 1) << band;
}

TEST_F (BandGestures, OnlyALeftPressAtTheTrackHeightStartsDrawing)
{
    struct Case
    {
        float y;
        juce::ModifierKeys mods;
        bool draws;
    };
    // Only a left press at a height from 43 up to just below 190 starts drawing; a right press
    // inside that range draws nothing.
    const Case cases[] = { { 43.0f, juce::ModifierKeys::leftButtonModifier, true },
                           { 189.9f, juce::ModifierKeys::leftButtonModifier, true },
                           { 42.9f, juce::ModifierKeys::leftButtonModifier, false },
                           { 190.0f, juce::ModifierKeys::leftButtonModifier, false },
                           { 100.0f, juce::ModifierKeys::rightButtonModifier, false } };
    for (const auto& c : cases)
    {
        // The recorder is cleared for each case so its counts stand alone. A drawing press on band
        // 4 dragged to band 6 opens gestures for bands 4, 5 and 6.
        recorder.clear();
        press (centreX (4), c.y, c.mods);
        drag (centreX (6), 100.0f);
        release (centreX (6), 100.0f);
        EXPECT_EQ (recorder.totalBegun(), c.draws ? 3 : 0) << c.y;
        EXPECT_EQ (recorder.totalEnded(), recorder.totalBegun());
    }
}

TEST_F (BandGestures, AboveTheTrackIsTheTopAndBelowItTheBottom)
{
    press (centreX (1), 100.0f);
    // A height far above the track clamps to the top of the range and one far below clamps to the
    // bottom, which the fader shows as "-inf".
    drag (centreX (1), -300.0f);
    EXPECT_FLOAT_EQ (gain (1), 12.0f);
    drag (centreX (1), 900.0f);
    release (centreX (1), 900.0f);
    EXPECT_FLOAT_EQ (gain (1), -60.0f);
    EXPECT_EQ (fader (1).getTextFromValue (fader (1).getValue()), "-inf");
}

TEST_F (BandGestures, FiveBandsPressBeyondTheLastSetsNothingDraggingOnSetsTheLast)
{
    set (params::bands, 5.0f);
    // With five bands each slot is 104.5 wide, so the fifth band (index 4) spans 418 to 522.5, and
    // the press at 574.75 lands in the empty part to its right.
    ASSERT_DOUBLE_EQ (editor->getChannelWidth(), 104.5);
    recorder.clear();

    press (5.5f * 104.5f, 100.0f);
    EXPECT_EQ (recorder.totalBegun(), 0);
    // At 550.25 the pointer is still past 522.5. The drag is clamped to the last band and opens
    // that band's gesture.
    drag (4.5f * 104.5f + 80.0f, 50.0f); // still right of the fifth band's slot
    EXPECT_EQ (recorder.begun[bandIndex (4)], 1);
    // Releasing at x 400, inside the fourth band's slot (313.5 to 418), opens no further gesture.
    release (400.0f, 50.0f);
    EXPECT_EQ (recorder.totalBegun(), 1);
    EXPECT_EQ (recorder.totalEnded(), 1);
    EXPECT_GT (gain (4), 0.0f);
}

TEST_F (BandGestures, DoubleClickOnAFaderEndsAtZeroDecibels)
{
    auto& f = fader (2);
    const juce::Point<float> onTrack (f.getWidth() / 2.0f, 20.0f);
    // A single click at y 20 in the fader's coordinates draws a level above 0 dB. The second click
    // is delivered in JUCE's order (down, double-click, up) with a click count of 2.
    f.mouseDown (mouseAt (f, onTrack));
    f.mouseUp (mouseAt (f, onTrack));
    EXPECT_GT (gain (2), 0.0f) << "the first click draws";
    const auto second = mouseAt (f, onTrack, juce::ModifierKeys::leftButtonModifier, 2);
    f.mouseDown (second);
    f.mouseDoubleClick (second);
    f.mouseUp (second);
    EXPECT_FLOAT_EQ (gain (2), 0.0f);
    EXPECT_EQ (recorder.totalBegun(), recorder.totalEnded());
}

TEST_F (BandGestures, FlatLevelsResetsAll128BandsAsGesturesOfTheirOwn)
{
    set (params::bands, 8.0f);
    // Band 100 is set while only 8 bands are shown, so the reset must also reach hidden bands.
    set ("bandGain100", 7.0f);
    set ("bandGain2", -20.0f);
    recorder.clear();
    // Every direct TextButton child of the editor that has no component ID is clicked; the counts
    // below require this to produce exactly one gesture per band.
    for (auto* child : editor->getChildren())
        if (auto* button = dynamic_cast<juce::TextButton*> (child);
            button != nullptr && button->getComponentID().isEmpty())
            button->onClick();
    EXPECT_EQ (recorder.totalBegun(), 128);
    EXPECT_EQ (recorder.totalEnded(), 128);
    for (int band = 0; band < 128; ++band)
        EXPECT_FLOAT_EQ (gain (band), 0.0f) << band;
}

TEST_F (BandGestures, ClosingTheEditorMidGestureEndsEveryOpenGesture)
{
    // The stroke opens gestures for bands 2 to 5, and the knob press opens a fifth one on the
    // sample rate; all five stay open.
    press (centreX (2), 100.0f);
    drag (centreX (5), 100.0f);
    auto& knob = control<juce::Slider> (params::sampleRate);
    knob.mouseDown (mouseAt (knob, { 50.0f, 30.0f }));
    ASSERT_EQ (recorder.totalBegun(), 5);
    ASSERT_EQ (recorder.totalEnded(), 0);

    // closeEditor destroys the editor before removing the recorder, so gestures the editor ends
    // while it is torn down are still counted.
    closeEditor();
    EXPECT_EQ (recorder.totalEnded(), 5);
    EXPECT_EQ (recorder.ended[indexOf (params::sampleRate)], 1) << "ended once, not again by the knob's own drag end";
}

TEST_F (BandGestures, WheelScrollsTheBankOverGapsAndMarginsAndChangesGainOverAFader)
{
    set (params::bands, 40.0f);
    auto& viewport = control<juce::Viewport> ("channelViewport");
    juce::MouseWheelDetails wheel{};
    // A wheel delta of -0.5 moves the view 192 pixels, half the 384 that a full step moves.
    wheel.deltaY = -0.5f;

    // The event's origin is the strip, as when the wheel turns over the bank, so the view scrolls
    // from 0 to 192. With a fader as origin, the fader takes the wheel instead.
    viewport.mouseWheelMove (mouseAt (viewport, { 10.0f, 20.0f }, {}, 1, &strip()), wheel);
    EXPECT_EQ (viewport.getViewPositionX(), 192);
    viewport.mouseWheelMove (mouseAt (viewport, { 10.0f, 100.0f }, {}, 1, &fader (0)), wheel);
    EXPECT_EQ (viewport.getViewPositionX(), 192) << "a fader keeps the wheel";

    struct Margin
    {
        float y;
        int viewX;
    };
    // Wheel events on the window itself scroll the bank only for y from 132 to 395: 395 scrolls to
    // 384, 396 and 131 leave it there, and 132 scrolls on to 576.
    for (const auto& m : { Margin{ 395.0f, 384 }, Margin{ 396.0f, 384 }, Margin{ 131.0f, 384 }, Margin{ 132.0f, 576 } })
    {
        editor->mouseWheelMove (mouseAt (*editor, { 20.0f, m.y }, {}, 1), wheel);
        EXPECT_EQ (viewport.getViewPositionX(), m.viewX) << m.y;
    }
}

} // namespace
