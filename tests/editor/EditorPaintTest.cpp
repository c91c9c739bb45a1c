// The window's own painting, read back from pixels of the rendered editor, and the texts of its
// readouts and hint line.

#include "EditorFixture.h"
#include "editor/HintLine.h"
#include "editor/Palette.h"
#include "editor/ReadoutTexts.h"
#include "plugin/Parameters.h"
#include "support/ImageProbes.h"

namespace
{

using namespace sibrel;
using namespace sibrel::editor;
using juce::Colour;
using sibrel::test::EditorFixture;
using sibrel::test::inkAmount;
using sibrel::test::inkHeight;

using EditorPaint = EditorFixture;

const Colour background{ 0xff363e43 };

bool near (Colour a, Colour b, int tolerance = 1)
{
    return std::abs (a.getRed() - b.getRed()) <= tolerance && std::abs (a.getGreen() - b.getGreen()) <= tolerance
           && std::abs (a.getBlue() - b.getBlue()) <= tolerance;
}

/** The brightest pixel in an area, by its sum of channels: the ink of a caption. */
Colour brightestIn (const juce::Image& image, juce::Rectangle<int> area)
{
    Colour best = Colour (0xff000000);
    for (int y = area.getY(); y < area.getBottom(); ++y)
        for (int x = area.getX(); x < area.getRight(); ++x)
        {
            const auto c = image.getPixelAt (x, y);
            if (c.getRed() + c.getGreen() + c.getBlue() > best.getRed() + best.getGreen() + best.getBlue())
                best = c;
        }
    return best;
}

TEST_F (EditorPaint, FrameScanlinesTitleBarAndPanelsSitWherePainted)
{
    const auto image = render (*editor);
    const auto scanlineOver = background.overlaidWith (Colour (0x06000000));
    // Bevel lines are one pixel thick centred on the panel's edge, so they cover two pixel rows
    // by half each.
    auto halfOver = [] (Colour under, Colour edge) { return under.interpolatedWith (edge, 0.5f); };
    struct Probe
    {
        int x, y;
        Colour expected;
        const char* what;
    };
    const Probe probes[] = {
        { 500, 400, background, "background between the panels" },
        { 500, 399, scanlineOver, "a scanline row (43 + 4k)" },
        { 500, 403, scanlineOver, "the next scanline row" },
        { 600, 20, Colour (0xff202b32), "title bar" },
        { 2, 300, background, "inside the outer bevel" },
        { 1, 300, halfOver (background, palette::bevelLight), "outer bevel, raised: light left edge" },
        { 958, 300, halfOver (background, palette::bevelDark), "outer bevel, raised: dark right edge" },
        { 300, 132, halfOver (scanlineOver, palette::bevelDark), "bank panel, sunken: dark top edge" },
        { 300, 396, halfOver (background, palette::bevelLight), "bank panel, sunken: light bottom edge" },
        { 300, 411, halfOver (scanlineOver, palette::bevelLight), "knob panel, raised: light top edge" },
        { 300, 536, halfOver (background, palette::bevelDark), "knob panel, raised: dark bottom edge" },
        { 131, 430, palette::bevelDark, "divider between the first two knob columns" },
        { 827, 430, palette::bevelDark, "divider before the last knob column" },
        { 879, 300, palette::bevelDark, "divider between the bank and the output" },
    };
    for (const auto& p : probes)
        EXPECT_TRUE (near (image.getPixelAt (p.x, p.y), p.expected, 2))
            << p.what << " at " << p.x << "," << p.y << ": " << image.getPixelAt (p.x, p.y).toDisplayString (true);
}

TEST_F (EditorPaint, TitleAreaLightsUnderThePointer)
{
    EXPECT_TRUE (near (render (*editor).getPixelAt (212, 38), Colour (0xff202b32)));
    editor->mouseMove (mouseAt (*editor, { 100.0f, 20.0f }));
    EXPECT_TRUE (near (render (*editor).getPixelAt (212, 38), Colour (0xff3e4b50)));
    EXPECT_TRUE (near (render (*editor).getPixelAt (220, 38), Colour (0xff202b32))) << "only the title area";
    editor->mouseMove (mouseAt (*editor, { 300.0f, 20.0f }));
    EXPECT_TRUE (near (render (*editor).getPixelAt (212, 38), Colour (0xff202b32)));
}

TEST_F (EditorPaint, NoiseWidthCaptionDimsWhileItsSliderIsDisabled)
{
    const juce::Rectangle<int> caption (659, 56, 82, 24);
    EXPECT_TRUE (near (brightestIn (render (*editor), caption), palette::textGrey, 3));
    set (params::carrier, 2.0f);
    EXPECT_TRUE (near (brightestIn (render (*editor), caption), palette::bevelLight, 3));
    set (params::carrier, 0.0f);
    EXPECT_TRUE (near (brightestIn (render (*editor), caption), palette::textGrey, 3));
}

TEST_F (EditorPaint, SmallBankShowsItsTitleInTheFreePart)
{
    set (params::bands, 5.0f);
    const auto image = render (strip());
    // Five slots end at 522 pixels; the title is centred in the rest of the strip.
    EXPECT_TRUE (near (image.getPixelAt (700, 60), Colour (0xff293237)));
    EXPECT_TRUE (near (brightestIn (image, { 532, 83, 294, 28 }), Colour (0xff849097), 3));
}

TEST_F (EditorPaint, ChineseAndJapaneseTextsStandAsTallAsEnglish)
{
    // Ink heights in pixel rows: the CJK face set to the Latin face's visual size, not to its
    // nominal height, whose ascent and descent are far larger.
    struct Text
    {
        const char* what;
        bool inStrip;
        juce::Rectangle<int> area;
        Colour ink, paper;
    };
    const Text measured[] = {
        { "Output caption", false, { 885, 158, 56, 24 }, palette::accentGreen, background },
        { "Channels caption", false, { 17, 56, 78, 24 }, palette::textGrey, background },
        { "bank title", true, { 532, 83, 294, 28 }, Colour (0xff849097), Colour (0xff293237) },
    };
    set (params::bands, 5.0f);
    int english[3] = {};
    for (int language = 0; language < 3; ++language)
    {
        editor->setLanguage (language);
        const auto window = render (*editor), bank = render (strip());
        for (int i = 0; i < 3; ++i)
        {
            const auto& t = measured[i];
            const int height = inkHeight (t.inStrip ? bank : window, t.area, t.ink, t.paper);
            std::cout << t.what << " in language " << language << ": " << height << " rows\n";
            if (language == 0)
                english[i] = height;
            else
                EXPECT_GE (height, english[i] - 1) << t.what << " in language " << language;
        }
    }
}

/** The middle of the rows in an area where a colour reaches at least `least` of the way from
    paper to ink, weighted by how far; -1 without any. */
float inkCentreRow (const juce::Image& image, juce::Rectangle<int> area, Colour ink, Colour paper, float least)
{
    float weighted = 0.0f, total = 0.0f;
    for (int y = area.getY(); y < area.getBottom(); ++y)
        for (int x = area.getX(); x < area.getRight(); ++x)
        {
            const float amount = inkAmount (image.getPixelAt (x, y), ink, paper);
            if (amount >= least)
            {
                weighted += amount * (float) y;
                total += amount;
            }
        }
    return total > 0.0f ? weighted / total : -1.0f;
}

/** Runs of rows where one column of a picture differs from the paper, top down: each run's
    middle, weighted by how far from the paper its pixels are. */
std::vector<float> markedRows (const juce::Image& image, int column, juce::Range<int> rows, Colour ink, Colour paper)
{
    std::vector<float> middles;
    float weighted = 0.0f, total = 0.0f;
    for (int y = rows.getStart(); y <= rows.getEnd(); ++y)
    {
        const float amount = y < rows.getEnd() ? inkAmount (image.getPixelAt (column, y), ink, paper) : 0.0f;
        if (amount >= 0.1f)
        {
            weighted += amount * (float) y;
            total += amount;
        }
        else if (total > 0.0f)
        {
            middles.push_back (weighted / total);
            weighted = total = 0.0f;
        }
    }
    return middles;
}

TEST_F (EditorPaint, ScaleNumbersSitOnTheRowsOfTheFadersTicks)
{
    auto& fader = control<juce::Slider> ("bandGain1");
    const auto area = editor->getLocalArea (&fader, fader.getLocalBounds());
    const int column = area.getCentreX() - 15;                             // left of the track, inside the ticks' reach
    const juce::Range<int> trackRows (area.getY(), area.getBottom() - 23); // above the value box
    const Colour stripFill (0xff293237);
    for (const bool capAtTop : { false, true })
    {
        // The fader's cap hides the tick at its end of the track: the other six are measured.
        set ("bandGain1", capAtTop ? 12.0f : -60.0f);
        const auto image = render (*editor);
        const auto marks = markedRows (image, column, trackRows, palette::bevelLight, stripFill);
        ASSERT_GE (marks.size(), 7u);
        for (int i = capAtTop ? 1 : 0; i < (capAtTop ? 7 : 6); ++i)
        {
            // Counted from the end away from the cap, whose drawing may make more than one run.
            const float tick = capAtTop ? marks[marks.size() - 7 + (size_t) i] : marks[(size_t) i];
            const auto rows = juce::Rectangle<int> (14, juce::roundToInt (tick) - 10, 20, 21);
            const float number = inkCentreRow (image, rows, palette::bevelLight, background, 0.25f);
            EXPECT_NEAR (number, tick, 1.0f) << "the number for " << 12 - 12 * i << " dB";
        }
    }
}

TEST (ReadoutTexts, LatencyAndSpectralReadouts)
{
    EXPECT_EQ (latencyReadout (512, 48000.0), "PDC 10.7 ms");
    EXPECT_EQ (latencyReadout (512, 0.0), "PDC 10.7 ms") << "no host rate yet divides by 48000";
    EXPECT_EQ (latencyReadout (0, 44100.0), "PDC 0.0 ms");
    EXPECT_EQ (latencyReadout (4410, 44100.0), "PDC 100.0 ms");
    EXPECT_EQ (spectralReadout (0, 12.34f, 512), "LF analysis 12.3 ms / 512 taps");
    EXPECT_EQ (spectralReadout (1, 12.34f, 512), juce::String::fromUTF8 ("低频分析 12.3 ms / 512 抽头"));
}

TEST_F (EditorPaint, HintLineFollowsThePointer)
{
    auto& knob = control<juce::Slider> (params::start);
    EXPECT_EQ (hintFor (&knob, *editor), knob.getTooltip());
    EXPECT_TRUE (knob.getTooltip().startsWith ("First channel centre frequency"));
    EXPECT_EQ (hintFor (knob.getChildComponent (0), *editor), knob.getTooltip()) << "a part of a control";
    auto& fader = control<juce::Slider> ("bandGain3");
    render (strip());
    EXPECT_TRUE (hintFor (&fader, *editor).endsWith ("Hz / Drag across bands to draw gains; double-click: 0 dB."));
    EXPECT_EQ (hintFor (editor.get(), *editor), "") << "empty background";
    EXPECT_EQ (hintFor (&strip(), *editor), "");
    juce::Component elsewhere;
    EXPECT_EQ (hintFor (&elsewhere, *editor), "");
    EXPECT_EQ (hintFor (nullptr, *editor), "");

    editor->mouseMove (mouseAt (*editor, { 100.0f, 20.0f }));
    editor->timerCallback();
    EXPECT_EQ (editor->getHintText(), "About Orvanel Sibrel");
}

} // namespace
