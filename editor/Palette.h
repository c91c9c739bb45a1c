#pragma once

#include <juce_graphics/juce_graphics.h>

namespace sibrel::editor::palette
{

// The editor's colours, shared by the look and feel, the window's own painting and the
// channel bank, so one panel never drifts into two shades of the same grey.

inline const juce::Colour textGrey{ 0xffc1c9c9 };
inline const juce::Colour bevelLight{ 0xff849097 };
inline const juce::Colour bevelDark{ 0xff171c20 };
inline const juce::Colour buttonSlate{ 0xff363e43 };
inline const juce::Colour fieldBlack{ 0xff10181a };
inline const juce::Colour accentGreen{ 0xffb4d779 };

inline const juce::Colour scrollThumb{ 0xff65737a };
inline const juce::Colour scrollTrack{ 0xff1b2429 };
inline const juce::Colour tooltipBackground{ 0xffffffe2 };

// Band fader: meter segments by level, the peak-hold line and the cap.
inline const juce::Colour meterRed{ 0xffee664a };
inline const juce::Colour meterYellow{ 0xffe6cf67 };
inline const juce::Colour holdLine{ 0xffffee8a };
inline const juce::Colour faderCap{ 0xffadb6af };

// Knob: scale, body, rims, knurl, cap and pointer.
inline const juce::Colour knobScaleAmber{ 0xffc79b63 };
inline const juce::Colour knobShadow{ 0xff101616 };
inline const juce::Colour knobBody{ 0xff737e7b };
inline const juce::Colour knobOuterRimLight{ 0xffc1c7bd };
inline const juce::Colour knobOuterRimDark{ 0xff232b2b };
inline const juce::Colour knobInnerRimLight{ 0xff929c92 };
inline const juce::Colour knobInnerRimDark{ 0xff424c49 };
inline const juce::Colour knobKnurlDark{ 0xff303b38 };
inline const juce::Colour knobKnurlLight{ 0xffa2ada1 };
inline const juce::Colour knobCap{ 0xff67736b };
inline const juce::Colour knobCapRimLight{ 0xffb0b9a9 };
inline const juce::Colour knobCapRimDark{ 0xff28312e };
inline const juce::Colour knobPointerShadow{ 0xff1b2420 };
inline const juce::Colour knobPointer{ 0xffecebd3 };

} // namespace sibrel::editor::palette
