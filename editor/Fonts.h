#pragma once

#include <juce_graphics/juce_graphics.h>

namespace sibrel::editor
{

// JUCE draws nothing for a character its face lacks, and neither "Tahoma" nor "Microsoft YaHei UI"
// exists on most Linux desktops, many of which have no CJK font at all. So the plug-in carries two
// faces of its own, cut down to the characters of the editor's texts (tools/subset-fonts.py).

/** The system face the editor's design names for Latin text ("Tahoma") or for Chinese and
    Japanese text ("Microsoft YaHei UI"). */
juce::String designedFaceName (bool cjk);

/** The face embedded in the plug-in for Latin or for CJK text, created once and shared. */
juce::Typeface::Ptr embeddedTypeface (bool cjk);

/** A plain font of height 1 in the designed face when the system has it, else in the embedded
    face; looked up once, so that deriving fonts from it stays cheap on every paint. */
juce::Font baseFont (bool cjk);

/** What a text size is multiplied by to give a font of this face its height: 1 for the Latin
    face; for the CJK face, the factor that makes its capitals as tall as the Latin face's, so
    its ideographs stand at the Latin text's visual size rather than at its nominal height. */
float heightFactor (bool cjk);

} // namespace sibrel::editor
