/*
 * Builds the strings the channel bank shows and reads out for one band, from its zero-based index
 * and its frequencies. Words that depend on the language come from the texts tables through in
 * (language).
 */
#include "editor/BandTexts.h"
#include "editor/EditorTexts.h"

namespace sibrel::editor
{

juce::String bandNumberText (int band) { return juce::String (band + 1).paddedLeft ('0', 2); }

juce::String centreFrequencyText (double hz)
{
    // The test uses the unrounded value, so 999.6 Hz reads "1000" with no suffix.
    return hz >= 1000.0 ? juce::String (hz / 1000.0, 1) + "k" : juce::String (juce::roundToInt (hz));
}

juce::String faderTooltip (double lowerHz, double upperHz, int language)
{
    return juce::String (lowerHz, 1) + " - " + juce::String (upperHz, 1) + " Hz / " + texts::drawingHint.in (language);
}

juce::String bandAccessibleTitle (int band, double centreHz, int language)
{
    const auto frequency = centreHz >= 1000.0 ? juce::String (centreHz / 1000.0, 1) + " kHz"
                                              : juce::String (juce::roundToInt (centreHz)) + " Hz";
    return texts::bandWord.in (language) + " " + juce::String (band + 1) + texts::listComma.in (language) + frequency;
}

} // namespace sibrel::editor
