/*
 * Draws the editor's controls in its own style by overriding JUCE's look-and-feel hooks, and picks
 * a face for each text from the text itself. Vertical faders also draw a segmented level meter and
 * a peak-hold line. Both are read at paint time from two amplitude properties stored on the
 * slider. The file-local helpers hold the drawing, and the overrides only choose among them and
 * lay them over the control's bounds. Every slider drawing ends with a translucent slate cover
 * when the control is disabled. A value box's typing editor gets an input filter that re-chooses
 * the face as text arrives.
 */
#include "editor/SibrelLookAndFeel.h"

#include "editor/Drawing.h"
#include "editor/Palette.h"

#include <cmath>

namespace sibrel::editor
{

namespace
{
// One height for every control's text; the popup menu font is two points larger.
constexpr float controlFontHeight = 13.0f;

// The fader's meter: 24 segments of 3 dB from −60 dB, so it reaches +12 dB.
constexpr int meterSegments = 24;
constexpr float meterFloorDb = -60.0f;
constexpr float meterStepDb = 3.0f;
// The meter's full span of 72 dB, used to turn the hold level into a fraction of the fader's
// height.
constexpr float meterRangeDb = meterStepDb * meterSegments;
// An amplitude of 0.001 is 20·log10(0.001) = −60 dB, the meter floor; at or below it no segment
// lights and no hold line is drawn.
constexpr double meterThreshold = 0.001;

// Non-positive amplitudes and NaN fail the `> 0` test and give the floor; anything quieter than
// −60 dB is clamped to it. Example: 0.5 gives 20·log10(0.5) ≈ −6.02 dB.
float toMeterDb (double amplitude)
{
    if (! (amplitude > 0.0))
        return meterFloorDb;
    return std::max (meterFloorDb, static_cast<float> (20.0 * std::log10 (amplitude)));
}

// A property that holds infinity or NaN reads as 0, so the meter shows nothing rather than a full
// or undefined bar.
double readAmplitude (const juce::Slider& slider, const char* property)
{
    const auto& value = slider.getProperties()[property];
    const double amplitude = static_cast<double> (value);
    return std::isfinite (amplitude) ? amplitude : 0.0;
}

// With the 3 dB grid from −60, this makes the four segments at 0, 3, 6 and 9 dB red, the three at
// −9, −6 and −3 yellow, and the other seventeen green.
juce::Colour segmentColour (float levelDb)
{
    if (levelDb >= 0.0f)
        return palette::meterRed;
    if (levelDb >= -9.0f)
        return palette::meterYellow;
    return palette::accentGreen;
}

// What a disabled control is drawn under, so that it reads as disabled at a glance.
void coverDisabled (juce::Graphics& g, juce::Rectangle<float> area)
{
    // A 55 % slate wash over the whole control, drawn last by each slider routine.
    g.setColour (palette::buttonSlate.withAlpha (0.55f));
    g.fillRect (area);
}

// A value box keeps, while typed in, the face it had when editing began; Chinese or Japanese
// typed into a Latin box would show as empty boxes. So the face is chosen again for every
// arrival (keys, an input method's result, a paste) before it lands.
class FaceFollowsTypedText : public juce::TextEditor::InputFilter
{
public:
    // Chooses the face for the text as it would stand with the new input added, and restyles the
    // whole editor only when the face name changes. The input is returned unchanged, so this
    // filter never rejects or alters anything typed.
    juce::String filterNewText (juce::TextEditor& typing, const juce::String& newInput) override
    {
        const auto font = fontFor (typing.getText() + newInput, controlFontHeight);
        if (font.getTypefaceName() != typing.getFont().getTypefaceName())
            typing.applyFontToAllText (font);
        return newInput;
    }
};

// A point at radius rho and angle theta, clockwise from straight up.
juce::Point<float> polar (float cx, float cy, float rho, float theta)
{
    // Screen y grows downward, hence the minus on cosine: theta 0 points up and π/2 points right.
    return { cx + rho * std::sin (theta), cy - rho * std::cos (theta) };
}

void drawRadialLine (juce::Graphics& g, float cx, float cy, float from, float to, float theta, float thickness)
{
    g.drawLine (juce::Line<float> (polar (cx, cy, from, theta), polar (cx, cy, to, theta)), thickness);
}

// Upper-left half of a ring in the light colour, lower-right half in the dark one.
void drawRingBevel (juce::Graphics& g, float cx, float cy, float radius, float thickness, juce::Colour light,
                    juce::Colour dark)
{
    // Knobs too small for a positive ring radius draw no ring.
    if (radius <= 0.0f)
        return;
    const float pi = juce::MathConstants<float>::pi;
    const juce::PathStrokeType stroke (thickness);
    juce::Path upperLeft, lowerRight;
    // JUCE measures these angles clockwise from twelve o'clock. This arc runs from lower-left
    // through the top to upper-right, and the second one continues from there through the bottom
    // back to lower-left.
    upperLeft.addCentredArc (cx, cy, radius, radius, 0.0f, -0.75f * pi, 0.25f * pi, true);
    lowerRight.addCentredArc (cx, cy, radius, radius, 0.0f, 0.25f * pi, 1.25f * pi, true);
    g.setColour (light);
    g.strokePath (upperLeft, stroke);
    g.setColour (dark);
    g.strokePath (lowerRight, stroke);
}

// `thumb` is the thumb's centre x in pixels. A 4 px dark groove sits on the vertical centre with a
// 1 px light edge under it, and the 10 × 16 thumb is centred on that point.
void drawHorizontalSlider (juce::Graphics& g, float x, float y, float w, float h, float thumb)
{
    const float c = y + h / 2.0f;
    g.setColour (palette::bevelDark);
    g.fillRect (juce::Rectangle<float> (x, c - 2.0f, w, 4.0f));
    g.setColour (palette::bevelLight);
    drawHorizontalLine (g, c + 2.0f, x, x + w, 1.0f);

    const juce::Rectangle<float> thumbArea (thumb - 5.0f, c - 8.0f, 10.0f, 16.0f);
    g.setColour (palette::buttonSlate);
    g.fillRect (thumbArea);
    drawBevel (g, thumbArea, false);
}

// Rectangle fills only: up to 128 of these are repainted on every timer tick.
void drawFaderWithMeter (juce::Graphics& g, float x, float y, float w, float h, float thumb, const juce::Slider& slider)
{
    // Tick length is capped at 21 px from the centre, or half the width less 2 on narrow faders.
    const float cx = x + w / 2.0f;
    const float tickReach = std::min (w / 2.0f - 2.0f, 21.0f);

    const juce::Rectangle<float> track (cx - 7.0f, y, 14.0f, h);
    g.setColour (palette::fieldBlack);
    g.fillRect (track);
    drawBevel (g, track, true);

    const double meter = readAmplitude (slider, meterProperty);
    const double hold = readAmplitude (slider, holdProperty);
    const float meterDb = toMeterDb (meter);
    const bool meterShown = meter > meterThreshold;
    // Segment i counts up from the bottom. Each one is a pitch h/24 tall, drawn with a 1 px gap
    // above and below, and never shorter than 1 px.
    const float segmentPitch = h / static_cast<float> (meterSegments);
    for (int i = 0; i < meterSegments; ++i)
    {
        const float levelDb = meterFloorDb + meterStepDb * static_cast<float> (i);
        // A segment lights when the level reaches its lower edge. Example: amplitude 0.5 is −6.02
        // dB, so the segments from −60 up to −9 light (i = 0…17), and the one at −6 stays dark.
        const bool lit = meterShown && meterDb >= levelDb;
        const auto colour = segmentColour (levelDb);
        // Unlit segments keep their zone colour at 10 % alpha, so the scale stays visible at rest.
        g.setColour (lit ? colour : colour.withAlpha (0.1f));
        g.fillRect (juce::Rectangle<float> (cx - 5.0f, y + h - static_cast<float> (i + 1) * segmentPitch + 1.0f, 10.0f,
                                            std::max (segmentPitch - 2.0f, 1.0f)));
    }

    if (hold > meterThreshold)
    {
        // The hold level as a fraction of the 72 dB span from the bottom. Example: hold 1.0 is 0
        // dB, giving k = 60/72 ≈ 0.83, so the line is drawn one sixth of the height below the top.
        // Holds above +12 dB are clamped to the top.
        const float k = juce::jlimit (0.0f, 1.0f, (toMeterDb (hold) - meterFloorDb) / meterRangeDb);
        g.setColour (palette::holdLine);
        drawHorizontalLine (g, y + (1.0f - k) * h, cx - 6.0f, cx + 6.0f, 1.0f);
    }

    g.setColour (palette::bevelLight.withAlpha (0.6f));
    // Seven ticks, one every sixth of the height with both ends included, drawn on both sides of
    // the track.
    for (int j = 0; j <= 6; ++j)
    {
        const float tickY = y + static_cast<float> (j) * h / 6.0f;
        drawHorizontalLine (g, tickY, cx - tickReach, cx - 10.0f, 1.0f);
        drawHorizontalLine (g, tickY, cx + 10.0f, cx + tickReach, 1.0f);
    }

    // Half the cap's width, at most 18 px. A 10 px shadow is drawn first, shifted 1 px right and 2
    // px down, then the bevelled cap centred on `thumb` with a grip line along its middle.
    const float u = std::min (w / 2.0f - 1.0f, 18.0f);
    g.setColour (palette::textGrey.withAlpha (0.4f));
    g.fillRect (juce::Rectangle<float> (cx - u + 1.0f, thumb - 3.0f, 2.0f * u, 10.0f));
    const juce::Rectangle<float> cap (cx - u, thumb - 5.0f, 2.0f * u, 10.0f);
    g.setColour (palette::faderCap);
    g.fillRect (cap);
    drawBevel (g, cap, false);
    g.setColour (palette::textGrey);
    drawHorizontalLine (g, thumb, cx - u + 3.0f, cx + u - 3.0f, 1.0f);
}
} // namespace

// Colours for the stock JUCE parts this class does not draw itself: slider text boxes, button
// text, scroll bars, popup menus and tooltips.
SibrelLookAndFeel::SibrelLookAndFeel()
{
    setColour (juce::Slider::textBoxTextColourId, palette::accentGreen);
    setColour (juce::Slider::textBoxBackgroundColourId, palette::fieldBlack);
    setColour (juce::Slider::textBoxOutlineColourId, palette::bevelDark);
    setColour (juce::TextButton::textColourOffId, palette::textGrey);
    setColour (juce::TextButton::textColourOnId, palette::accentGreen);
    setColour (juce::ScrollBar::thumbColourId, palette::scrollThumb);
    setColour (juce::ScrollBar::backgroundColourId, palette::scrollTrack);
    setColour (juce::PopupMenu::backgroundColourId, palette::fieldBlack);
    setColour (juce::PopupMenu::textColourId, palette::textGrey);
    setColour (juce::PopupMenu::highlightedBackgroundColourId, palette::buttonSlate);
    setColour (juce::PopupMenu::highlightedTextColourId, palette::accentGreen);
    setColour (juce::TooltipWindow::backgroundColourId, palette::tooltipBackground);
    setColour (juce::TooltipWindow::textColourId, palette::textGrey);
    setColour (juce::TooltipWindow::outlineColourId, palette::bevelDark);
}

SibrelLookAndFeel::~SibrelLookAndFeel() = default;

void SibrelLookAndFeel::drawButtonBackground (juce::Graphics& g, juce::Button& button, const juce::Colour&,
                                              bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown)
{
    // The colour JUCE passes in is ignored. A toggled-on button is drawn black and sunken like a
    // pressed one, whatever its hover state.
    const bool on = button.getToggleState();
    // The fill is inset 1 px on every side and clamped to zero size for buttons narrower or
    // shorter than 2 px.
    const juce::Rectangle<float> area (1.0f, 1.0f, static_cast<float> (std::max (button.getWidth() - 2, 0)),
                                       static_cast<float> (std::max (button.getHeight() - 2, 0)));
    if (on)
        g.setColour (palette::fieldBlack);
    else if (shouldDrawButtonAsHighlighted)
        g.setColour (palette::buttonSlate.brighter (0.15f));
    else
        g.setColour (palette::buttonSlate);
    g.fillRect (area);
    editor::drawBevel (g, area, shouldDrawButtonAsDown || on);
}

// The controls use the Latin face in every language; a caption or item that is Chinese or
// Japanese text gets the CJK face, which the Latin face cannot draw.
juce::Font SibrelLookAndFeel::getTextButtonFont (juce::TextButton& button, int)
{
    return fontFor (button.getButtonText(), controlFontHeight);
}

void SibrelLookAndFeel::drawComboBox (juce::Graphics& g, int width, int height, bool, int, int, int, int,
                                      juce::ComboBox& box)
{
    const juce::Rectangle<float> field (0.0f, 0.0f, static_cast<float> (width), static_cast<float> (height));
    g.setColour (palette::fieldBlack);
    g.fillRect (field);
    editor::drawBevel (g, field, true);

    // Integer half height, so odd heights put the arrow on the upper of the two middle rows.
    const float middle = static_cast<float> (height / 2);
    // The arrow is an 8 × 5 px downward triangle whose right point is 6 px from the right edge.
    const float w = static_cast<float> (width);
    juce::Path arrow;
    arrow.addTriangle (w - 14.0f, middle - 2.0f, w - 6.0f, middle - 2.0f, w - 10.0f, middle + 3.0f);
    // A disabled box's arrow dims as its text does (drawn by its label at half strength).
    g.setColour (palette::accentGreen.withMultipliedAlpha (box.isEnabled() ? 1.0f : 0.5f));
    g.fillPath (arrow);
}

juce::Font SibrelLookAndFeel::getComboBoxFont (juce::ComboBox& box)
{
    return fontFor (box.getText(), controlFontHeight);
}

// Label, combo box and button fonts all follow their current text, so a caption is redrawn in the
// CJK face as soon as its text needs it.
juce::Font SibrelLookAndFeel::getLabelFont (juce::Label& label) { return fontFor (label.getText(), controlFontHeight); }

juce::Label* SibrelLookAndFeel::createSliderTextBox (juce::Slider& slider)
{
    // A value box changes only with its value, but the faders around it repaint at 30 frames
    // a second: it keeps its drawing until its text changes.
    auto* box = juce::LookAndFeel_V4::createSliderTextBox (slider);
    box->setBufferedToImage (true);
    // The filter is installed each time an editor is shown. The `true` hands its ownership to the
    // text editor.
    box->onEditorShow = [box]
    {
        if (auto* typing = box->getCurrentTextEditor())
            typing->setInputFilter (new FaceFollowsTypedText(), true);
    };
    return box;
}

// The size the menu items are laid out for. The CJK branch of drawPopupMenuItem caps this height
// by the item's height.
juce::Font SibrelLookAndFeel::getPopupMenuFont() { return makeFont (controlFontHeight + 2.0f, false); }

void SibrelLookAndFeel::drawPopupMenuItem (juce::Graphics& g, const juce::Rectangle<int>& area, bool isSeparator,
                                           bool isActive, bool isHighlighted, bool isTicked, bool hasSubMenu,
                                           const juce::String& text, const juce::String& shortcutKeyText,
                                           const juce::Drawable* icon, const juce::Colour* textColour)
{
    // The base class draws every item in one menu font; the combo boxes' items change language.
    if (isSeparator || hasSubMenu || icon != nullptr || shortcutKeyText.isNotEmpty() || ! needsCjkFace (text))
    {
        juce::LookAndFeel_V4::drawPopupMenuItem (g, area, isSeparator, isActive, isHighlighted, isTicked, hasSubMenu,
                                                 text, shortcutKeyText, icon, textColour);
        return;
    }

    // From here the base class's item layout is repeated with a face chosen for this item's text:
    // a 1 px inset, the highlight fill, a small horizontal margin, a square tick column and a
    // single fitted line.
    auto r = area.reduced (1);
    if (isHighlighted && isActive)
    {
        g.setColour (findColour (juce::PopupMenu::highlightedBackgroundColourId));
        g.fillRect (r);
        g.setColour (findColour (juce::PopupMenu::highlightedTextColourId));
    }
    else
    {
        const auto colour = textColour != nullptr ? *textColour : findColour (juce::PopupMenu::textColourId);
        // Inactive items are drawn at half strength, and a colour the caller gives for the item
        // takes the place of the menu text colour.
        g.setColour (colour.withMultipliedAlpha (isActive ? 1.0f : 0.5f));
    }
    r.reduce (juce::jmin (5, area.getWidth() / 20), 0);

    // Example: a 20 px item leaves r 18 px high, giving a 13.85 px cap, so the font is the smaller
    // of that and the menu font. The tick column is 14 px wide.
    const float maxFontHeight = (float) r.getHeight() / 1.3f;
    g.setFont (fontFor (text, juce::jmin (getPopupMenuFont().getHeight(), maxFontHeight)));
    const auto tickArea = r.removeFromLeft (juce::roundToInt (maxFontHeight)).toFloat();
    if (isTicked)
    {
        const auto tick = getTickShape (1.0f);
        g.fillPath (tick, tick.getTransformToScaleToFit (tickArea.reduced (tickArea.getWidth() / 5, 0), true));
    }
    r.removeFromRight (3);
    g.drawFittedText (text, r, juce::Justification::centredLeft, 1);
}

void SibrelLookAndFeel::drawLinearSlider (juce::Graphics& g, int x, int y, int width, int height, float sliderPos,
                                          float, float, juce::Slider::SliderStyle style, juce::Slider& slider)
{
    // `sliderPos` is the thumb's pixel coordinate along the slider. It is used as y for the fader
    // and as x for every other linear style.
    const auto fx = static_cast<float> (x), fy = static_cast<float> (y);
    const auto fw = static_cast<float> (width), fh = static_cast<float> (height);
    // Only LinearVertical gets the meter fader; every other linear style falls through to the
    // horizontal drawing.
    if (style == juce::Slider::LinearVertical)
        drawFaderWithMeter (g, fx, fy, fw, fh, sliderPos, slider);
    else
        drawHorizontalSlider (g, fx, fy, fw, fh, sliderPos);
    if (! slider.isEnabled())
        coverDisabled (g, { fx, fy, fw, fh });
}

void SibrelLookAndFeel::drawRotarySlider (juce::Graphics& g, int x, int y, int width, int height,
                                          float sliderPosProportional, float rotaryStartAngle, float rotaryEndAngle,
                                          juce::Slider& slider)
{
    // Restores the graphics state when the knob is done, so the colours and paths set here do not
    // reach later drawing.
    const juce::Graphics::ScopedSaveState savedState (g);
    const float pi = juce::MathConstants<float>::pi;
    const auto fx = static_cast<float> (x), fy = static_cast<float> (y);
    const auto fw = static_cast<float> (width), fh = static_cast<float> (height);
    const float cx = fx + fw / 2.0f, cy = fy + fh / 2.0f;
    // Knob radius: half the shorter side less 6 px for the scale, at most 26. Example: a 60 × 60
    // slider gives r = 24.
    const float r = std::min (std::min (fw, fh) / 2.0f - 6.0f, 26.0f);
    const float s = sliderPosProportional;

    // Eleven scale ticks spread evenly from the start angle to the end angle, just outside the
    // body. Tick i is amber while 10·s ≥ i, so the first is lit even at s = 0, and s = 0.55 lights
    // ticks 0 to 5.
    for (int i = 0; i <= 10; ++i)
    {
        const float theta = rotaryStartAngle + (rotaryEndAngle - rotaryStartAngle) * static_cast<float> (i) / 10.0f;
        g.setColour (10.0f * s >= static_cast<float> (i) ? palette::knobScaleAmber
                                                         : palette::bevelLight.withAlpha (0.5f));
        drawRadialLine (g, cx, cy, r + 3.0f, r + 5.0f, theta, 1.0f);
    }

    // The shadow is 2 px wider than the body and centred 1.5 px right and 2.5 px below it. The
    // diameters are clamped at 0 for knobs too small for their rings.
    const float shadowDiameter = std::max (2.0f * r + 2.0f, 0.0f);
    g.setColour (palette::knobShadow);
    g.fillEllipse (cx - r + 0.5f, cy - r + 1.5f, shadowDiameter, shadowDiameter);
    const float bodyDiameter = std::max (2.0f * r, 0.0f);
    g.setColour (palette::knobBody);
    g.fillEllipse (cx - bodyDiameter / 2.0f, cy - bodyDiameter / 2.0f, bodyDiameter, bodyDiameter);

    drawRingBevel (g, cx, cy, r - 1.0f, 2.0f, palette::knobOuterRimLight, palette::knobOuterRimDark);
    drawRingBevel (g, cx, cy, r - 3.5f, 2.0f, palette::knobInnerRimLight, palette::knobInnerRimDark);

    // Twenty-four knurl marks on the rim. The first twelve run clockwise from the top over the
    // right half and are dark; the left half's marks are light.
    for (int j = 0; j < 24; ++j)
    {
        g.setColour (j < 12 ? palette::knobKnurlDark : palette::knobKnurlLight);
        drawRadialLine (g, cx, cy, r - 5.0f, r - 3.0f, 2.0f * pi * static_cast<float> (j) / 24.0f, 1.0f);
    }

    // The cap's radius is r − 6, so the box starting at cx − r + 6 centres it. The cap rim below
    // uses the same radius.
    const float capDiameter = std::max (2.0f * r - 12.0f, 0.0f);
    g.setColour (palette::knobCap);
    g.fillEllipse (cx - r + 6.0f, cy - r + 6.0f, capDiameter, capDiameter);
    drawRingBevel (g, cx, cy, r - 6.0f, 1.0f, palette::knobCapRimLight, palette::knobCapRimDark);

    const float theta = rotaryStartAngle + s * (rotaryEndAngle - rotaryStartAngle);
    // The pointer runs from a quarter to about three quarters of the radius, over a 4 px shadow
    // offset 1.2 px down and right.
    const juce::Line<float> pointer (polar (cx, cy, 0.25f * r, theta), polar (cx, cy, 0.76f * r, theta));
    g.setColour (palette::knobPointerShadow);
    const juce::Point<float> shadowOffset (1.2f, 1.2f);
    g.drawLine (juce::Line<float> (pointer.getStart() + shadowOffset, pointer.getEnd() + shadowOffset), 4.0f);
    g.setColour (palette::knobPointer);
    g.drawLine (pointer, 3.0f);

    if (! slider.isEnabled())
        coverDisabled (g, { fx, fy, fw, fh });
}

} // namespace sibrel::editor
