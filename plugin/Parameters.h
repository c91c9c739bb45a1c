#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

namespace sibrel::params
{

// Parameter IDs: the shared vocabulary of the processor, the saved state and the editor.
inline constexpr const char* bands = "bands";
inline constexpr const char* start = "start";
inline constexpr const char* end = "end";
inline constexpr const char* inputWidth = "inputWidth";
inline constexpr const char* outputWidth = "outputWidth";
inline constexpr const char* attack = "attack";
inline constexpr const char* release = "release";
inline constexpr const char* gain = "gain";
inline constexpr const char* bypass = "bypass";
inline constexpr const char* bandGainPrefix = "bandGain";
inline constexpr const char* mode = "mode";
inline constexpr const char* fftSize = "fftSize";
inline constexpr const char* fftFrame = "fftFrame";
inline constexpr const char* carrier = "carrier";
inline constexpr const char* fftLowMs = "fftLowMs";
inline constexpr const char* sampleRate = "sampleRate";
inline constexpr const char* bitDepth = "bitDepth";
inline constexpr const char* carrierBandwidth = "carrierBandwidth";

inline constexpr int parameterCount = 145;
inline constexpr int versionHint = 1;

/** "bandGain" followed by the band number, 1 to 128, without leading zeros. */
juce::String bandGainId (int bandNumber);

/** The 145 parameters in host index order. Band gains 65 to 128 come after
    "carrierBandwidth": they were added after the first release and hosts address
    parameters by index, so the order can never change. */
juce::AudioProcessorValueTreeState::ParameterLayout createLayout();

/** Every parameter ID in host index order (for tests and tools). */
juce::StringArray allIds();

/** A parameter's default in its own units (choices by index, bools 0 or 1); 0 for an ID that
    is not a parameter. */
float defaultValue (const juce::String& id);

/** What a non-finite value of the parameter becomes, from a host, a saved state or the
    settings snapshot alike (its default, except "carrierBandwidth": 100 against 86.2). */
float nonFiniteFallback (const juce::String& id);

} // namespace sibrel::params
