/*
 * Text and line helpers that draw only with rectangle fills and a per-script font. baseFont and
 * heightFactor from Fonts.h supply the face and a size correction. needsCjkFace picks the script
 * for text whose language is unknown, and drawBevel is built from the two line helpers.
 */
#include "editor/Drawing.h"

#include "editor/Fonts.h"
#include "editor/Palette.h"

namespace sibrel::editor
{

juce::String faceName (bool cjk) { return baseFont (cjk).getTypefaceName(); }

// Scaling by heightFactor makes the CJK face look the same size as the Latin face at one nominal
// height.
juce::Font makeFont (float height, bool cjk) { return baseFont (cjk).withHeight (height * heightFactor (cjk)); }

bool needsCjkFace (const juce::String& text)
{
    // CJK punctuation, kana, ideographs and the full-width forms all lie from U+2E80 up.
    for (auto p = text.getCharPointer(); ! p.isEmpty(); ++p)
        if (*p >= 0x2e80)
            return true;
    return false;
}

juce::Font fontFor (const juce::String& text, float height) { return makeFont (height, needsCjkFace (text)); }

void drawTextIn (juce::Graphics& g, const juce::String& text, juce::Rectangle<float> area, float height,
                 juce::Colour colour, juce::Justification justification, bool cjk)
{
    g.setFont (makeFont (height, cjk));
    g.setColour (colour);
    // The final true lets drawText shorten the text with an ellipsis when it overflows the area.
    g.drawText (text, area, justification, true);
}

void drawHorizontalLine (juce::Graphics& g, float y, float left, float right, float thickness)
{
    // The rectangle is centred on y: thickness 1 at y 10 fills 9.5 to 10.5.
    g.fillRect (juce::Rectangle<float> (left, y - thickness * 0.5f, right - left, thickness));
}

void drawVerticalLine (juce::Graphics& g, float x, float top, float bottom, float thickness)
{
    g.fillRect (juce::Rectangle<float> (x - thickness * 0.5f, top, thickness, bottom - top));
}

void drawBevel (juce::Graphics& g, juce::Rectangle<float> area, bool sunken)
{
    const auto first = sunken ? palette::bevelDark : palette::bevelLight;
    const auto second = sunken ? palette::bevelLight : palette::bevelDark;
    const float left = area.getX(), top = area.getY(), right = area.getRight(), bottom = area.getBottom();

    g.setColour (first);
    // The lines are centred on the area's edges, so each one straddles its edge by half its
    // thickness.
    drawHorizontalLine (g, top, left, right, 1.0f);
    drawVerticalLine (g, left, top, bottom, 1.0f);
    g.setColour (second);
    drawHorizontalLine (g, bottom, left, right, 1.0f);
    drawVerticalLine (g, right, top, bottom, 1.0f);
}

} // namespace sibrel::editor
