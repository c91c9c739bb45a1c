// The look and feel measured on pixels: single controls drawn by the software renderer into
// an image, then the geometry and colours read back.

#include "editor/Drawing.h"
#include "editor/Palette.h"
#include "editor/SibrelLookAndFeel.h"

#include <gtest/gtest.h>

#include <cmath>
#include <set>

namespace
{

using namespace sibrel::editor;
using juce::Colour;
using juce::Image;

// Knob angles are measured clockwise from twelve o'clock: the tests below place points at x = sin,
// y = −cos. The sweep runs 288° from the lower left, over the top, to the lower right.
constexpr float knobStart = 1.2f * juce::MathConstants<float>::pi;
constexpr float knobEnd = 2.8f * juce::MathConstants<float>::pi;

// The image is transparent and in software, so pixels can be read back, and untouched ones read as
// Colour() with alpha 0.
Image blank (int width, int height) { return Image (Image::ARGB, width, height, true, juce::SoftwareImageType()); }

// A fader 40 × 240 at y = 10 in a taller image, so lines on its top and bottom edges stay
// visible; its cap is drawn far above the image so that it hides no segment.
constexpr int faderTop = 10, faderHeight = 240, faderCentre = 20;

// The slider value arguments are fixed, so only the slider's meter and hold properties change what
// is drawn. The fader sits at x 0..40, y 10..250 of a 260-pixel image.
Image drawFader (SibrelLookAndFeel& laf, juce::Slider& fader)
{
    auto image = blank (40, faderTop + faderHeight + 10);
    juce::Graphics g (image);
    laf.drawLinearSlider (g, 0, faderTop, 40, faderHeight, -100.0f, 0.0f, 0.0f, juce::Slider::LinearVertical, fader);
    return image;
}

// Segment i counts from the bottom: 0..16 are green, 17..19 yellow, 20..23 red.
Colour segmentColour (int i)
{
    return i >= 20 ? palette::meterRed : (i >= 17 ? palette::meterYellow : palette::accentGreen);
}

// Segments whose centre shows their colour at full strength, from the bottom.
int litSegments (const Image& image)
{
    int lit = 0;
    // Each of the 24 segments is 10 pixels tall, which fills the 240-pixel fader. Segment i is
    // sampled at its middle row: i = 0 at y = 245, i = 23 at y = 15. The colour must match
    // exactly.
    for (int i = 0; i < 24; ++i)
        if (image.getPixelAt (faderCentre, faderTop + faderHeight - 10 * i - 5) == segmentColour (i))
            ++lit;
    return lit;
}

// This returns the rows where any pixel in columns [left, right) differs, across the whole image
// height. That includes rows above and below the fader.
std::set<int> rowsThatDiffer (const Image& a, const Image& b, int left, int right)
{
    std::set<int> rows;
    for (int y = 0; y < a.getHeight(); ++y)
        for (int x = left; x < right; ++x)
            if (a.getPixelAt (x, y) != b.getPixelAt (x, y))
                rows.insert (y);
    return rows;
}

// The cases fit a scale that starts at −60 dB with 3 dB per segment. A level above the threshold
// lights one segment for each step it reaches, counting the first: −6.02 dB gives 17.99 steps and
// 18 segments; 0 dB gives 20 steps and 21 segments, so one red is lit; +12 dB is capped at all 24.
TEST (LookAndFeel, FaderMeterLightsOneSegmentPerThreeDecibels)
{
    struct Case
    {
        const char* what;
        bool present;
        double meter;
        int lit;
    };
    // A missing property, a level at or below the 0.001 threshold, a negative value and NaN all
    // light nothing.
    const Case cases[] = {
        { "no meter property", false, 0.0, 0 },
        { "at the threshold", true, 0.001, 0 },
        { "just above the threshold, -59 dB", true, 0.00112, 1 },
        { "-6 dB", true, 0.5, 18 },
        { "0 dB, the top three stay dark", true, 1.0, 21 },
        { "+12 dB, all", true, 4.0, 24 },
        { "negative", true, -1.0, 0 },
        { "not a number", true, std::nan (""), 0 },
    };
    SibrelLookAndFeel laf;
    for (const auto& c : cases)
    {
        // A fresh slider per case, so a meter property from one case cannot carry into the next.
        juce::Slider fader (juce::Slider::LinearVertical, juce::Slider::NoTextBox);
        if (c.present)
            fader.getProperties().set (meterProperty, c.meter);
        EXPECT_EQ (litSegments (drawFader (laf, fader)), c.lit) << c.what;
    }
}

// The line is compared against a fader drawn with no hold property, in the 12 columns around the
// centre. The cases expect two rows straddling the level's position on a 72 dB scale: +12 dB at
// the top edge, 0 dB at 12/72 = 1/6 of 240 = 40 pixels down, and −60 dB at the bottom edge.
TEST (LookAndFeel, HoldLineSitsAtItsLevelWithinTheFader)
{
    struct Case
    {
        const char* what;
        double hold;
        std::set<int> rows;
    };
    // Levels above +12 dB clamp to the top edge. A level at or below the threshold draws no line,
    // so no row differs.
    const Case cases[] = {
        { "+20 dB is held at the top edge", 10.0, { faderTop - 1, faderTop } },
        { "+12 dB", 4.0, { faderTop - 1, faderTop } },
        { "0 dB, one sixth down", 1.0, { faderTop + 39, faderTop + 40 } },
        { "just above -60 dB, the bottom edge", 0.0010001, { faderTop + faderHeight - 1, faderTop + faderHeight } },
        { "-60 dB is the threshold, no line", 0.001, {} },
        { "-80 dB, no line", 1.0e-4, {} },
    };
    SibrelLookAndFeel laf;
    juce::Slider plain (juce::Slider::LinearVertical, juce::Slider::NoTextBox);
    const auto withoutHold = drawFader (laf, plain);
    for (const auto& c : cases)
    {
        juce::Slider fader (juce::Slider::LinearVertical, juce::Slider::NoTextBox);
        fader.getProperties().set (holdProperty, c.hold);
        EXPECT_EQ (rowsThatDiffer (drawFader (laf, fader), withoutHold, faderCentre - 6, faderCentre + 6), c.rows)
            << c.what;
    }
}

// Through a real slider's painting: horizontal styles get the groove and thumb, the vertical
// style the metered fader.
TEST (LookAndFeel, SlidersPaintTheirStyle)
{
    SibrelLookAndFeel laf;
    juce::Slider horizontal (juce::Slider::LinearHorizontal, juce::Slider::NoTextBox);
    horizontal.setLookAndFeel (&laf);
    horizontal.setBounds (0, 0, 200, 30);
    horizontal.setRange (0.0, 1.0);
    horizontal.setValue (0.5, juce::dontSendNotification);
    auto image = blank (200, 30);
    {
        juce::Graphics g (image);
        horizontal.paintEntireComponent (g, true);
    }
    // getPositionOfValue gives the thumb centre in component pixels. Row 15 is the middle of the
    // 30-pixel slider.
    const int thumb = static_cast<int> (horizontal.getPositionOfValue (0.5));
    EXPECT_EQ (image.getPixelAt (thumb, 15), palette::buttonSlate);
    // At 7 pixels right of the centre, row 8 must still be transparent, which bounds the thumb's
    // width.
    EXPECT_EQ (image.getPixelAt (thumb + 7, 8), Colour()) << "thumb wider than 10 pixels";
    EXPECT_EQ (image.getPixelAt (thumb - 40, 14), palette::bevelDark) << "groove";
    horizontal.setLookAndFeel (nullptr);

    juce::Slider vertical (juce::Slider::LinearVertical, juce::Slider::NoTextBox);
    vertical.setLookAndFeel (&laf);
    vertical.setBounds (0, 0, 40, 240);
    // +12 dB is enough to reach the red segments, which only the metered vertical style draws.
    vertical.getProperties().set (meterProperty, 4.0);
    auto faderImage = blank (40, 240);
    {
        juce::Graphics g (faderImage);
        vertical.paintEntireComponent (g, true);
    }
    int redRows = 0;
    for (int y = 0; y < 240; ++y)
        if (faderImage.getPixelAt (faderCentre, y) == palette::meterRed)
            ++redRows;
    EXPECT_GT (redRows, 0);
    // The look and feel is detached before the local `laf` goes out of scope, for both sliders.
    vertical.setLookAndFeel (nullptr);
}

// Knob radius read back twice: the top scale tick ends 5 pixels above the rim, and the body
// starts R pixels left of the centre.
TEST (LookAndFeel, KnobRadiusFollowsItsSizeUpToTheLimit)
{
    struct Case
    {
        int size, radius;
    };
    // The radius follows the size below the limit: 20 pixels gives 4, 60 gives 24. A 200-pixel
    // knob stops at 26.
    const Case cases[] = { { 20, 4 }, { 60, 24 }, { 200, 26 } };
    SibrelLookAndFeel laf;
    for (const auto& c : cases)
    {
        juce::Slider knob (juce::Slider::RotaryHorizontalVerticalDrag, juce::Slider::NoTextBox);
        auto image = blank (c.size, c.size);
        {
            juce::Graphics g (image);
            laf.drawRotarySlider (g, 0, 0, c.size, c.size, 1.0f, knobStart, knobEnd, knob);
        }
        // Only pixels more than a quarter opaque count, so faint antialiasing at the rim does not
        // shift the edges found.
        const auto drawn = [&] (int x, int y) { return image.getPixelAt (x, y).getAlpha() > 64; };
        const int centre = c.size / 2;
        int top = 0;
        // Two columns are checked because an even size puts the centre between pixels centre−1 and
        // centre.
        while (top < c.size && ! drawn (centre - 1, top) && ! drawn (centre, top))
            ++top;
        int left = 0;
        while (left < c.size && ! drawn (left, centre))
            ++left;
        // For 60 pixels, the centre is 30 and the expected radius 24, so the first drawn row of
        // the top tick must be 1.
        EXPECT_EQ (centre - 5 - top, c.radius) << c.size << " pixels, scale";
        EXPECT_EQ (centre - left, c.radius) << c.size << " pixels, body";
    }
}

TEST (LookAndFeel, KnobScaleIsAmberUpToTheValue)
{
    struct Case
    {
        float position;
        int amberTicks;
    };
    // The cases expect tick i to be amber when i/10 does not exceed the position. Position 0
    // lights tick 0 only; 0.55 lights ticks 0..5, six of them; 1.0 lights all 11.
    const Case cases[] = { { 0.0f, 1 }, { 0.3f, 4 }, { 0.55f, 6 }, { 1.0f, 11 } };
    SibrelLookAndFeel laf;
    juce::Slider knob (juce::Slider::RotaryHorizontalVerticalDrag, juce::Slider::NoTextBox);
    for (const auto& c : cases)
    {
        auto image = blank (200, 200);
        {
            juce::Graphics g (image);
            laf.drawRotarySlider (g, 0, 0, 200, 200, c.position, knobStart, knobEnd, knob);
        }
        // Each tick runs from radius 29 to 31 of the 200-pixel knob; amber is red, the unlit
        // grey is bluish.
        int amber = 0;
        for (int i = 0; i <= 10; ++i)
        {
            // Tick i sits at a tenth of the sweep, so tick 5 is at 2π, straight up.
            const float angle = knobStart + (knobEnd - knobStart) * static_cast<float> (i) / 10.0f;
            // Truncating the coordinates to int picks the pixel holding the point at radius 30.5.
            const auto pixel = image.getPixelAt (static_cast<int> (100.0f + 30.5f * std::sin (angle)),
                                                 static_cast<int> (100.0f - 30.5f * std::cos (angle)));
            if (pixel.getRed() > pixel.getBlue())
                ++amber;
        }
        EXPECT_EQ (amber, c.amberTicks) << c.position;
    }
}

TEST (LookAndFeel, RegistersThePanelColours)
{
    struct Case
    {
        int id;
        juce::uint32 argb;
    };
    // Each id must report exactly this ARGB value from the look and feel itself, with no component
    // involved.
    const Case cases[] = {
        { juce::Slider::textBoxTextColourId, 0xffb4d779 },
        { juce::Slider::textBoxBackgroundColourId, 0xff10181a },
        { juce::Slider::textBoxOutlineColourId, 0xff171c20 },
        { juce::TextButton::textColourOffId, 0xffc1c9c9 },
        { juce::TextButton::textColourOnId, 0xffb4d779 },
        { juce::ScrollBar::thumbColourId, 0xff65737a },
        { juce::ScrollBar::backgroundColourId, 0xff1b2429 },
        { juce::PopupMenu::backgroundColourId, 0xff10181a },
        { juce::PopupMenu::textColourId, 0xffc1c9c9 },
        { juce::PopupMenu::highlightedBackgroundColourId, 0xff363e43 },
        { juce::PopupMenu::highlightedTextColourId, 0xffb4d779 },
        { juce::TooltipWindow::backgroundColourId, 0xffffffe2 },
        { juce::TooltipWindow::textColourId, 0xffc1c9c9 },
        { juce::TooltipWindow::outlineColourId, 0xff171c20 },
    };
    SibrelLookAndFeel laf;
    for (const auto& c : cases)
        EXPECT_EQ (laf.findColour (c.id).getARGB(), c.argb) << std::hex << c.id;
}

TEST (LookAndFeel, ControlsUseOnePlainThirteenPixelFont)
{
    SibrelLookAndFeel laf;
    juce::TextButton button;
    juce::ComboBox box;
    juce::Label label;
    // Three controls must return the same font: the plain face, 13 pixels high, with no bold or
    // italic. The 40 passed for the button is its height, which must not change the font.
    for (const auto& font : { laf.getTextButtonFont (button, 40), laf.getComboBoxFont (box), laf.getLabelFont (label) })
    {
        EXPECT_EQ (font.getTypefaceName(), faceName (false));
        EXPECT_FLOAT_EQ (font.getHeight(), 13.0f);
        EXPECT_EQ (font.getStyleFlags(), juce::Font::plain);
    }
}

TEST (LookAndFeel, DisabledKnobIsCoveredInSlate)
{
    struct Case
    {
        const char* what;
        bool enabled, parentEnabled;
        juce::uint8 coverAlpha;
    };
    // A knob counts as disabled when it or its parent is: JUCE's isEnabled checks the parent
    // chain.
    const Case cases[] = {
        { "enabled", true, true, 0 },
        { "disabled", false, true, 140 },
        { "inside a disabled parent", true, false, 140 },
    };
    SibrelLookAndFeel laf;
    for (const auto& c : cases)
    {
        juce::Component parent;
        juce::Slider knob (juce::Slider::RotaryHorizontalVerticalDrag, juce::Slider::NoTextBox);
        // addChildComponent adds the knob without making it visible. Only the enabled states
        // matter here.
        parent.addChildComponent (knob);
        knob.setEnabled (c.enabled);
        parent.setEnabled (c.parentEnabled);
        auto image = blank (60, 60);
        {
            juce::Graphics g (image);
            laf.drawRotarySlider (g, 0, 0, 60, 60, 0.5f, knobStart, knobEnd, knob);
        }
        // Pixel (0, 0) lies outside the knob's round body, so it shows only the cover, or nothing
        // when the knob is enabled.
        const auto corner = image.getPixelAt (0, 0);
        EXPECT_EQ (corner.getAlpha(), c.coverAlpha) << c.what;
        if (c.coverAlpha != 0)
        {
            // The image stores premultiplied pixels, so a channel may come back one step off.
            EXPECT_NEAR (corner.getRed(), palette::buttonSlate.getRed(), 1) << c.what;
            EXPECT_NEAR (corner.getGreen(), palette::buttonSlate.getGreen(), 1) << c.what;
            EXPECT_NEAR (corner.getBlue(), palette::buttonSlate.getBlue(), 1) << c.what;
        }
    }
}

/** The largest distance, as a sum over the channels, between a pixel of an area and a colour. */
int contrastAgainst (const Image& image, juce::Rectangle<int> area, Colour against)
{
    // The result ranges from 0, when every pixel matches, to 765, when all three channels are as
    // far apart as they can be.
    int most = 0;
    for (int y = area.getY(); y < area.getBottom(); ++y)
        for (int x = area.getX(); x < area.getRight(); ++x)
        {
            const auto c = image.getPixelAt (x, y);
            most =
                std::max (most, std::abs (c.getRed() - against.getRed()) + std::abs (c.getGreen() - against.getGreen())
                                    + std::abs (c.getBlue() - against.getBlue()));
        }
    return most;
}

TEST (LookAndFeel, DisabledSliderAndComboArrowReadAsDisabled)
{
    // A disabled slider's groove and thumb keep less than half their contrast, as a disabled knob
    // under its slate cover does; a disabled combo box's arrow half, as the box's text does.
    SibrelLookAndFeel laf;
    auto drawSlider = [&] (bool enabled)
    {
        juce::Slider slider (juce::Slider::LinearHorizontal, juce::Slider::NoTextBox);
        slider.setEnabled (enabled);
        // This is an opaque RGB image, so the slate fill stands for the panel and contrast is
        // measured against the same colour.
        auto image = Image (Image::RGB, 120, 30, false);
        juce::Graphics g (image);
        g.fillAll (palette::buttonSlate); // the panel behind the slider
        // The slider is drawn at x 5..115 with its position at 60 pixels, so both the groove and
        // the thumb appear.
        laf.drawLinearSlider (g, 5, 0, 110, 30, 60.0f, 0.0f, 0.0f, juce::Slider::LinearHorizontal, slider);
        return contrastAgainst (image, image.getBounds(), palette::buttonSlate);
    };
    auto drawArrow = [&] (bool enabled)
    {
        juce::ComboBox box;
        box.setEnabled (enabled);
        auto image = blank (100, 24);
        juce::Graphics g (image);
        laf.drawComboBox (g, 100, 24, false, 0, 0, 0, 0, box);
        // The area is x 84..96, y 8..15, around the arrow. It is measured against the field's
        // black, which the box is drawn on.
        return contrastAgainst (image, { 84, 8, 13, 8 }, palette::fieldBlack);
    };
    EXPECT_LT (drawSlider (false) * 2, drawSlider (true)) << "slider";
    // The arrow's contrast must halve within 4 of the 765 range, not merely drop.
    EXPECT_NEAR (drawArrow (false) * 2, drawArrow (true), 4) << "combo box arrow";
}

TEST (LookAndFeel, ButtonFillAndBevelFollowItsState)
{
    struct Case
    {
        const char* what;
        bool toggledOn, mouseOver, down;
        Colour fill;
        bool sunken;
    };
    // Hover and pressed share this slate. Toggled on uses the field black whether or not the mouse
    // is over the button.
    const Colour hoverSlate (0xff50575b);
    const Case cases[] = {
        { "resting", false, false, false, palette::buttonSlate, false },
        { "mouse over", false, true, false, hoverSlate, false },
        { "pressed", false, true, true, hoverSlate, true },
        { "toggled on", true, false, false, palette::fieldBlack, true },
        { "toggled on, mouse over", true, true, false, palette::fieldBlack, true },
    };
    SibrelLookAndFeel laf;
    for (const auto& c : cases)
    {
        juce::TextButton button;
        button.setSize (60, 24);
        button.setToggleState (c.toggledOn, juce::dontSendNotification);
        auto image = blank (60, 24);
        {
            juce::Graphics g (image);
            // The red background argument does not show up in any expected fill: the fill comes
            // from the button's state alone.
            laf.drawButtonBackground (g, button, juce::Colours::red, c.mouseOver, c.down);
        }
        EXPECT_EQ (image.getPixelAt (30, 12), c.fill) << c.what;
        // Both bevel rows lie half over the fill: the top one is the darker when sunken.
        const bool topDarker = image.getPixelAt (30, 1).getBrightness() < image.getPixelAt (30, 22).getBrightness();
        EXPECT_EQ (topDarker, c.sunken) << c.what;
    }
}

TEST (LookAndFeel, ComboArrowSitsOnTheIntegerMiddle)
{
    struct Case
    {
        int height, firstRow, lastRow;
    };
    // The arrow spans five rows centred on height / 2 in integer division: 24 and 25 both give 12,
    // so rows 10..14; 26 gives 13, so rows 11..15.
    const Case cases[] = { { 24, 10, 14 }, { 25, 10, 14 }, { 26, 11, 15 } };
    SibrelLookAndFeel laf;
    juce::ComboBox box;
    for (const auto& c : cases)
    {
        auto image = blank (100, c.height);
        {
            juce::Graphics g (image);
            laf.drawComboBox (g, 100, c.height, false, 0, 0, 0, 0, box);
        }
        std::set<int> rows;
        // Two rows are skipped at the top and bottom, and only the arrow's columns 84..96 are
        // scanned.
        for (int y = 2; y < c.height - 2; ++y)
            for (int x = 84; x < 97; ++x)
                if (image.getPixelAt (x, y) != palette::fieldBlack)
                    rows.insert (y);
        ASSERT_FALSE (rows.empty()) << c.height;
        EXPECT_EQ (*rows.begin(), c.firstRow) << c.height;
        EXPECT_EQ (*rows.rbegin(), c.lastRow) << c.height;
        // The row below the first must be solid accent green, not an antialiased blend.
        EXPECT_EQ (image.getPixelAt (90, c.firstRow + 1), palette::accentGreen) << c.height;
    }
}

} // namespace
