#include "plugin/Parameters.h"
#include "plugin/FiniteBoolParameter.h"

#include <cmath>
#include <memory>

namespace sibrel::params
{
namespace
{

using Layout = juce::AudioProcessorValueTreeState::ParameterLayout;

struct Defaults
{
    const char* id;
    float value;
};

// Band gains default to 0 dB and are not listed.
constexpr Defaults defaults[] = {
    { bands, 22.0f },           { start, 140.0f },     { end, 8000.0f },       { inputWidth, 100.0f },
    { outputWidth, 60.0f },     { attack, 0.5f },      { release, 6.0f },      { gain, -3.0f },
    { bypass, 0.0f },           { mode, 0.0f },        { fftSize, 3.0f },      { fftFrame, 2.0f },
    { carrier, 0.0f },          { fftLowMs, 0.0f },    { sampleRate, 384000.0f }, { bitDepth, 32.0f },
    { carrierBandwidth, 86.2f },
};

/** A float parameter's range: its grid step and, where given, the value at the middle of
    the normalised range (0 for a linear range). */
struct FloatRange
{
    float start, end, step, centre = 0.0f;
};

/** A range that snaps every value exactly as JUCE's own range does, except NaN: JUCE lets a
    NaN from a host or a state through every clamp, and it would then stick in the parameter,
    reach the audio and be saved. Here it becomes the parameter's default. */
juce::NormalisableRange<float> finiteRange (const FloatRange& r, float fallback)
{
    auto snap = [step = r.step, fallback] (float start, float end, float v)
    {
        if (std::isnan (v))
            v = fallback;
        v = start + step * std::floor ((v - start) / step + 0.5f);
        return (v <= start || end <= start) ? start : (v >= end ? end : v);
    };
    juce::NormalisableRange<float> range (r.start, r.end, nullptr, nullptr, snap);
    range.interval = r.step;
    if (r.centre > 0.0f)
        range.skew = std::log (0.5f) / std::log ((r.centre - r.start) / (r.end - r.start));
    return range;
}

void addFloat (Layout& layout, const juce::String& id, const juce::String& name, const FloatRange& range)
{
    const auto fallback = defaultValue (id);
    layout.add (std::make_unique<juce::AudioParameterFloat> (juce::ParameterID { id, versionHint }, name,
                                                             finiteRange (range, fallback), fallback));
}

void addChoice (Layout& layout, const juce::String& id, const juce::String& name, const juce::StringArray& items)
{
    layout.add (std::make_unique<juce::AudioParameterChoice> (juce::ParameterID { id, versionHint },
                                                              name, items, (int) defaultValue (id)));
}

void addBandGains (Layout& layout, int firstBand, int lastBand)
{
    for (int n = firstBand; n <= lastBand; ++n)
        addFloat (layout, bandGainId (n), "Band " + juce::String (n) + " level", { -60.0f, 12.0f, 0.1f });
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
                                                           "Bands", 1, 128, (int) defaultValue (bands)));
    addFloat (layout, start, "Minimum channel frequency", { 20.0f, 20000.0f, 1.0f, 1000.0f });
    addFloat (layout, end, "Maximum channel frequency", { 20.0f, 20000.0f, 1.0f, 1000.0f });
    addFloat (layout, inputWidth, "Input width", { 0.0f, 200.0f, 1.0f });
    addFloat (layout, outputWidth, "Noise width", { 0.0f, 200.0f, 1.0f });
    addFloat (layout, attack, "Attack", { 0.5f, 100.0f, 0.1f, 10.0f });
    addFloat (layout, release, "Release", { 5.0f, 500.0f, 1.0f, 80.0f });
    addFloat (layout, gain, "Output gain", { -36.0f, 12.0f, 0.1f });
    layout.add (std::make_unique<FiniteBoolParameter> (juce::ParameterID { bypass, versionHint }, "Bypass", false));
    addBandGains (layout, 1, 64);
    addChoice (layout, mode, "Processing mode", modeChoices());
    addChoice (layout, fftSize, "Legacy FFT size (ignored)", fftSizeChoices());
    addChoice (layout, fftFrame, "FFT resolution", fftFrameChoices());
    addChoice (layout, carrier, "Carrier waveform", carrierChoices());
    addFloat (layout, fftLowMs, "FFT low-frequency delay", { 0.0f, 500.0f, 0.1f, 50.0f });
    addFloat (layout, sampleRate, "Internal sample rate", { 8000.0f, 384000.0f, 1.0f, 48000.0f });
    addFloat (layout, bitDepth, "Output bit depth", { 4.0f, 32.0f, 0.1f });
    addFloat (layout, carrierBandwidth, "Carrier bandwidth", { 0.0f, 200.0f, 0.1f });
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

namespace sibrel::params
{

float defaultValue (const juce::String& id)
{
    for (const auto& d : defaults)
        if (id == d.id)
            return d.value;
    return 0.0f;
}

} // namespace sibrel::params
