#pragma once

#include <juce_core/juce_core.h>

namespace sibrel::editor
{

// The two status readouts above the channel bank, as texts of their values.

/** The spectral analysis in use: "LF analysis 12.3 ms / 512 taps" in English. */
juce::String spectralReadout (int language, float lowDelayMs, int taps);

/** The delay the host compensates: "PDC 10.7 ms" for 512 samples at 48 kHz. A rate that is not
    positive (no host rate yet) reads as 48 kHz. */
juce::String latencyReadout (int latencySamples, double sampleRate);

} // namespace sibrel::editor
