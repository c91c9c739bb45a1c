#pragma once

#include <juce_core/juce_core.h>

namespace sibrel::editor
{

// The texts the editor's controls show for their values and the values they read back from
// typed text. Free functions of the value (and the language where the text has words), so
// they can be tested alone.

/** 140 → "140 Hz", 8000 → "8.00k Hz", 12000 → "12.0k Hz", 384000 → "384.0k Hz". */
juce::String formatHz (double hz);

/** The leading number, times 1000 when the text holds a "k" in either case: "8.00k Hz" → 8000. */
double parseHz (const juce::String& text);

/** The carrier-bandwidth percentage as a multiple of the reference bandwidth: 100 → "1.00x";
    0 and below the word for narrow, 200 and above the word for open. */
juce::String formatBandwidth (double percent, int language);

/** Back from a multiple (or the word for narrow in any language) to the percentage; a text
    without a positive number, such as "Open", gives 200. */
double parseBandwidth (const juce::String& text);

/** A band fader: "-inf" at the bottom (−60 dB), else the value with one decimal. */
juce::String formatBandGain (double db);

/** "inf" anywhere (any case) is the bottom, −60; else the leading number. */
double parseBandGain (const juce::String& text);

/** The spectral low-frequency delay: 0 is the word for automatic, else ms with one decimal. */
juce::String formatLowDelay (double ms, int language);

/** The output bit depth with one decimal and " bit". */
juce::String formatBitDepth (double bits);

/** JUCE's leading number of a text (0 when there is none), for the controls that parse so. */
double leadingNumber (const juce::String& text);

} // namespace sibrel::editor
