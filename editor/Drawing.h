#pragma once

#include <juce_graphics/juce_graphics.h>

namespace sibrel::editor
{

// Small drawing helpers shared by the look and feel, the window's painting and the channel bank.

/** The typeface for Latin text ("Tahoma") or for Chinese and Japanese text ("Microsoft YaHei UI"),
    or the plug-in's own face for that text where the system lacks the named one (editor/Fonts.h). */
juce::String faceName (bool cjk);

/** A plain font of the given text size in faceName (cjk): that height for the Latin face, the
    same visual size for the CJK face (editor/Fonts.h, heightFactor). */
juce::Font makeFont (float height, bool cjk);

/** Whether a text holds Chinese or Japanese characters (or their full-width punctuation), which
    only the CJK face draws. */
bool needsCjkFace (const juce::String& text);

/** makeFont for a text whose language is not known: the CJK face when the text needs it. */
juce::Font fontFor (const juce::String& text, float height);

/** One line of text inside `area`, shortened with an ellipsis when it does not fit. */
void drawTextIn (juce::Graphics& g, const juce::String& text, juce::Rectangle<float> area, float height,
                 juce::Colour colour, juce::Justification justification, bool cjk);

/** A one-pixel two-tone border: top and left in the first colour, bottom and right in the second;
    light over dark when raised, dark over light when sunken. Rectangle fills only, no paths. */
void drawBevel (juce::Graphics& g, juce::Rectangle<float> area, bool sunken);

/** A straight line of the given thickness between two points on one row, as a rectangle fill. */
void drawHorizontalLine (juce::Graphics& g, float y, float left, float right, float thickness);

/** A straight line of the given thickness between two points in one column, as a rectangle fill. */
void drawVerticalLine (juce::Graphics& g, float x, float top, float bottom, float thickness);

} // namespace sibrel::editor
