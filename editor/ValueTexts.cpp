/*
 * Turns control values into the texts the editor shows, and typed texts back into values. Each
 * parse undoes its format, so a shown text read back gives about the same value. The words for
 * narrow, open and automatic come from the editor's text table in the current language. The parser
 * for narrow accepts the word in any language.
 */
#include "editor/ValueTexts.h"
#include "editor/EditorTexts.h"

#include <cmath>

namespace sibrel::editor
{

double leadingNumber (const juce::String& text) { return text.getDoubleValue(); }

juce::String formatHz (double hz)
{
    // 1000 Hz and above use kHz, with two decimals below 10 kHz and one from there up. Lower
    // values are rounded to whole hertz.
    if (hz >= 1000.0)
        return juce::String (hz / 1000.0, hz < 10000.0 ? 2 : 1) + "k Hz";
    return juce::String (juce::roundToInt (hz)) + " Hz";
}

double parseHz (const juce::String& text)
{
    // A "k" anywhere counts, so "2k" and "2 kHz" both give 2000.
    return leadingNumber (text) * (text.containsIgnoreCase ("k") ? 1000.0 : 1.0);
}

juce::String formatBandwidth (double percent, int language)
{
    if (percent <= 0.0)
        return texts::bandwidthNarrow.in (language);
    if (percent >= 200.0)
        return texts::bandwidthOpen.in (language);

    // Below 100 % the width narrows by 0.03 octaves per percent, above it widens by 0.1.
    const double multiple = std::exp2 ((percent - 100.0) * (percent <= 100.0 ? 0.03 : 0.1));
    // Example: 50 % gives exp2(−1.5) ≈ "0.354x", and 150 % gives exp2(5) = "32.00x".
    return juce::String (multiple, percent < 100.0 ? 3 : 2) + "x";
}

double parseBandwidth (const juce::String& text)
{
    if (text.containsIgnoreCase (texts::bandwidthNarrow.english)
        || text.contains (juce::String::fromUTF8 (texts::bandwidthNarrow.chinese))
        || text.contains (juce::String::fromUTF8 (texts::bandwidthNarrow.japanese)))
        return 0.0;

    const double multiple = leadingNumber (text);
    if (multiple > 0.0)
        return std::log2 (multiple) / (multiple <= 1.0 ? 0.03 : 0.1) + 100.0;
    return 200.0;
}

juce::String formatBandGain (double db)
{
    if (db <= -60.0)
        return "-inf";
    return juce::String (db, 1);
}

double parseBandGain (const juce::String& text)
{
    if (text.containsIgnoreCase ("inf"))
        return -60.0;
    return leadingNumber (text);
}

juce::String formatLowDelay (double ms, int language)
{
    // Only exactly zero gives the word; any other delay is shown in milliseconds.
    if (ms == 0.0)
        return texts::lowDelayAuto.in (language);
    return juce::String (ms, 1) + " ms";
}

juce::String formatBitDepth (double bits) { return juce::String (bits, 1) + " bit"; }

} // namespace sibrel::editor
