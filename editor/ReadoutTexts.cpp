/*
 * Formats the two status readouts from their numbers. The spectral one takes its prefix and suffix
 * from the chosen language's text table.
 */
#include "editor/ReadoutTexts.h"
#include "editor/EditorTexts.h"

namespace sibrel::editor
{

juce::String spectralReadout (int language, float lowDelayMs, int taps)
{
    return texts::lfAnalysisPrefix.in (language) + juce::String (lowDelayMs, 1) + " ms / " + juce::String (taps)
           + texts::tapsSuffix.in (language);
}

juce::String latencyReadout (int latencySamples, double sampleRate)
{
    const double rate = sampleRate > 0.0 ? sampleRate : 48000.0;
    // The value is widened before multiplying so large latencies cannot overflow an int. 512
    // samples give 512000 / 48000 = 10.7 ms.
    const auto milliSamples = static_cast<int64_t> (latencySamples) * 1000;
    return "PDC " + juce::String (static_cast<double> (milliSamples) / rate, 1) + " ms";
}

} // namespace sibrel::editor
