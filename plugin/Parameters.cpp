#include "plugin/Parameters.h"

#include <cmath>
#include <memory>

namespace sibrel::params
{
namespace
{

using Layout = juce::AudioProcessorValueTreeState::ParameterLayout;

/** A float range whose skew puts `centre` at the middle of the normalised range. */
juce::NormalisableRange<float> skewedRange (float start, float end, float step, float centre)
{
    juce::NormalisableRange<float> range (start, end, step);
    range.skew = std::log (0.5f) / std::log ((centre - start) / (end - start));
    return range;
}

juce::NormalisableRange<float> linearRange (float start, float end, float step)
{
    return { start, end, step };
}

void addFloat (Layout& layout, const juce::String& id, const juce::String& name,
               juce::NormalisableRange<float> range, float defaultValue)
{
    layout.add (std::make_unique<juce::AudioParameterFloat> (juce::ParameterID { id, versionHint },
                                                             name, range, defaultValue));
}

void addChoice (Layout& layout, const juce::String& id, const juce::String& name,
                const juce::StringArray& items, int defaultIndex)
{
    layout.add (std::make_unique<juce::AudioParameterChoice> (juce::ParameterID { id, versionHint },
                                                              name, items, defaultIndex));
}

void addBandGains (Layout& layout, int firstBand, int lastBand)
{
    for (int n = firstBand; n <= lastBand; ++n)
        addFloat (layout, bandGainId (n), "Band " + juce::String (n) + " level",
                  linearRange (-60.0f, 12.0f, 0.1f), 0.0f);
}

} // namespace

juce::String bandGainId (int bandNumber)
{
    return juce::String (bandGainPrefix) + juce::String (bandNumber);
}

const juce::StringArray& modeChoices()
{
    static const juce::StringArray items { "Filter bank (IIR)", "Spectral (FFT)" };
    return items;
}

const juce::StringArray& fftSizeChoices()
{
    static const juce::StringArray items { "2048", "4096", "8192", "16384", "32768" };
    return items;
}

const juce::StringArray& fftFrameChoices()
{
    static const juce::StringArray items { "128 Fast", "256 Balanced", "512 Fine", "1024", "2048", "4096" };
    return items;
}

const juce::StringArray& carrierChoices()
{
    static const juce::StringArray items { "Pink noise", "Fixed-seed pink", "Sine", "Triangle",
                                           "Square", "Sawtooth", "Half sine (DC-free)" };
    return items;
}

Layout createLayout()
{
    Layout layout;

    layout.add (std::make_unique<juce::AudioParameterInt> (juce::ParameterID { bands, versionHint },
                                                           "Bands", 1, 128, 22));
    addFloat (layout, start, "Minimum channel frequency", skewedRange (20.0f, 20000.0f, 1.0f, 1000.0f), 140.0f);
    addFloat (layout, end, "Maximum channel frequency", skewedRange (20.0f, 20000.0f, 1.0f, 1000.0f), 8000.0f);
    addFloat (layout, inputWidth, "Input width", linearRange (0.0f, 200.0f, 1.0f), 100.0f);
    addFloat (layout, outputWidth, "Noise width", linearRange (0.0f, 200.0f, 1.0f), 60.0f);
    addFloat (layout, attack, "Attack", skewedRange (0.5f, 100.0f, 0.1f, 10.0f), 0.5f);
    addFloat (layout, release, "Release", skewedRange (5.0f, 500.0f, 1.0f, 80.0f), 6.0f);
    addFloat (layout, gain, "Output gain", linearRange (-36.0f, 12.0f, 0.1f), -3.0f);
    layout.add (std::make_unique<juce::AudioParameterBool> (juce::ParameterID { bypass, versionHint },
                                                            "Bypass", false));
    addBandGains (layout, 1, 64);
    addChoice (layout, mode, "Processing mode", modeChoices(), 0);
    addChoice (layout, fftSize, "Legacy FFT size (ignored)", fftSizeChoices(), 3);
    addChoice (layout, fftFrame, "FFT resolution", fftFrameChoices(), 2);
    addChoice (layout, carrier, "Carrier waveform", carrierChoices(), 0);
    addFloat (layout, fftLowMs, "FFT low-frequency delay", skewedRange (0.0f, 500.0f, 0.1f, 50.0f), 0.0f);
    addFloat (layout, sampleRate, "Internal sample rate", skewedRange (8000.0f, 384000.0f, 1.0f, 48000.0f), 384000.0f);
    addFloat (layout, bitDepth, "Output bit depth", linearRange (4.0f, 32.0f, 0.1f), 32.0f);
    addFloat (layout, carrierBandwidth, "Carrier bandwidth", linearRange (0.0f, 200.0f, 0.1f), 86.2f);
    addBandGains (layout, 65, 128);

    return layout;
}

juce::StringArray allIds()
{
    juce::StringArray ids { bands, start, end, inputWidth, outputWidth, attack, release, gain, bypass };
    for (int n = 1; n <= 64; ++n)
        ids.add (bandGainId (n));
    ids.addArray (juce::StringArray { mode, fftSize, fftFrame, carrier, fftLowMs, sampleRate, bitDepth, carrierBandwidth });
    for (int n = 65; n <= 128; ++n)
        ids.add (bandGainId (n));
    return ids;
}

} // namespace sibrel::params
