#pragma once

#include <juce_core/juce_core.h>

namespace sibrel::editor
{

// The texts the channel bank shows for a band.

/** The band number of index `band`, at least two digits: "01" .. "128". */
juce::String bandNumberText (int band);

/** A centre frequency above the fader: "1.2k" from 1 kHz up, else whole hertz ("238"). */
juce::String centreFrequencyText (double hz);

/** A fader's tooltip: its band edges and the drawing hint of the language,
    "34.6 - 169.8 Hz / Drag across bands to draw gains; double-click: 0 dB." in English. */
juce::String faderTooltip (double lowerHz, double upperHz, int language);

/** What a screen reader calls a fader: "Band 12, 1.2 kHz" in English. */
juce::String bandAccessibleTitle (int band, double centreHz, int language);

} // namespace sibrel::editor
