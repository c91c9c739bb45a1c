#include "editor/Drawing.h"

#include "editor/Palette.h"

namespace sibrel::editor
{

namespace
{
bool systemHasFace (const juce::String& name) { return juce::Font::findAllTypefaceNames().contains (name, true); }
} // namespace

juce::String faceName (bool cjk)
{
    // The font list is read once: the faders ask for fonts on every timer repaint.
    static const bool hasLatinFace = systemHasFace ("Tahoma");
    static const bool hasCjkFace = systemHasFace ("Microsoft YaHei UI");
    if (cjk)
        return hasCjkFace ? juce::String ("Microsoft YaHei UI") : juce::Font::getDefaultSansSerifFontName();
    return hasLatinFace ? juce::String ("Tahoma") : juce::Font::getDefaultSansSerifFontName();
}

juce::Font makeFont (float height, bool cjk) { return juce::Font (faceName (cjk), height, juce::Font::plain); }

void drawTextIn (juce::Graphics& g, const juce::String& text, juce::Rectangle<float> area, float height,
                 juce::Colour colour, juce::Justification justification, bool cjk)
{
    g.setFont (makeFont (height, cjk));
    g.setColour (colour);
    g.drawText (text, area, justification, true);
}

void drawHorizontalLine (juce::Graphics& g, float y, float left, float right, float thickness)
{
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
    drawHorizontalLine (g, top, left, right, 1.0f);
    drawVerticalLine (g, left, top, bottom, 1.0f);
    g.setColour (second);
    drawHorizontalLine (g, bottom, left, right, 1.0f);
    drawVerticalLine (g, right, top, bottom, 1.0f);
}

} // namespace sibrel::editor
