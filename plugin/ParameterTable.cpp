#include "plugin/ParameterTable.h"
#include "plugin/Parameters.h"

#include <unordered_map>

namespace sibrel::params
{
namespace
{

// Positional, in the order of ParameterSpec's fields.
ParameterSpec real (juce::String id, juce::String name, const char* unit, float start, float end, float step,
                    float skewCentre, float defaultValue, float nonFiniteFallback)
{
    return { std::move (id), std::move (name),  Kind::real, start, end, step, skewCentre,
             defaultValue,   nonFiniteFallback, false,      0.0f,  {},  unit, {} };
}

ParameterSpec choice (const char* id, const char* name, juce::StringArray items, int defaultIndex, int fallbackIndex)
{
    const auto last = (float) (items.size() - 1);
    return { id,    name, Kind::choice,      0.0f, last, 1.0f, 0.0f, (float) defaultIndex, (float) fallbackIndex,
             false, 0.0f, std::move (items), {},   {} };
}

/** Marks a parameter the first release did not have, with the value older states get. */
ParameterSpec added (ParameterSpec p, float migratedValue)
{
    p.addedAfterFirstRelease = true;
    p.migratedValue = migratedValue;
    return p;
}

/** Band gains firstBand to lastBand, in a folder of their own. */
void addBandGains (std::vector<ParameterSpec>& table, int firstBand, int lastBand)
{
    const auto folder = "Band gains " + juce::String (firstBand) + juce::String::fromUTF8 ("\xe2\x80\x93") // en dash
                        + juce::String (lastBand);
    for (int n = firstBand; n <= lastBand; ++n)
    {
        // Older states carry 64 bands or none; every missing band sounds at 0 dB.
        auto gain = added (
            real (bandGainId (n), "Band " + juce::String (n) + " level", "dB", -60.0f, 12.0f, 0.1f, 0.0f, 0.0f, 0.0f),
            0.0f);
        gain.group = folder;
        table.push_back (std::move (gain));
    }
}

std::vector<ParameterSpec> makeTable()
{
    std::vector<ParameterSpec> t;

    // A count; a non-finite value reads as the engines' own record default.
    t.push_back ({ bands, "Bands", Kind::integer, 1.0f, 128.0f, 1.0f, 0.0f, 22.0f, 16.0f, false, 0.0f, {}, {}, {} });

    //                 ID, name, unit, start, end, step, skew centre, default, non-finite fallback
    t.push_back (real (start, "Minimum channel frequency", "Hz", 20.0f, 20000.0f, 1.0f, 1000.0f, 140.0f, 140.0f));
    t.push_back (real (end, "Maximum channel frequency", "Hz", 20.0f, 20000.0f, 1.0f, 1000.0f, 8000.0f, 8000.0f));
    t.push_back (real (inputWidth, "Input width", "%", 0.0f, 200.0f, 1.0f, 0.0f, 100.0f, 100.0f));
    t.push_back (real (outputWidth, "Noise width", "%", 0.0f, 200.0f, 1.0f, 0.0f, 60.0f, 60.0f));
    t.push_back (real (attack, "Attack", "ms", 0.5f, 100.0f, 0.1f, 10.0f, 0.5f, 0.5f));
    t.push_back (real (release, "Release", "ms", 5.0f, 500.0f, 1.0f, 80.0f, 6.0f, 6.0f));
    t.push_back (real (gain, "Output gain", "dB", -36.0f, 12.0f, 0.1f, 0.0f, -3.0f, -3.0f));

    t.push_back ({ bypass, "Bypass", Kind::toggle, 0.0f, 1.0f, 1.0f, 0.0f, 0.0f, 0.0f, false, 0.0f, {}, {}, {} });

    addBandGains (t, 1, 64);
    t.push_back (added (choice (mode, "Processing mode", { "Filter bank (IIR)", "Spectral (FFT)" }, 0, 0), 0.0f));
    t.push_back (added (
        choice (fftSize, "Legacy FFT size (ignored)", { "2048", "4096", "8192", "16384", "32768" }, 3, 3), 3.0f));
    t.push_back (added (
        choice (fftFrame, "FFT resolution", { "128 Fast", "256 Balanced", "512 Fine", "1024", "2048", "4096" }, 2, 2),
        0.0f));
    t.push_back (added (
        choice (carrier, "Carrier waveform",
                { "Pink noise", "Fixed-seed pink", "Sine", "Triangle", "Square", "Sawtooth", "Half sine (DC-free)" }, 0,
                0),
        0.0f));
    t.push_back (added (real (fftLowMs, "FFT low-frequency delay", "ms", 0.0f, 500.0f, 0.1f, 50.0f, 0.0f, 0.0f), 0.0f));
    t.push_back (added (
        real (sampleRate, "Internal sample rate", "Hz", 8000.0f, 384000.0f, 1.0f, 48000.0f, 384000.0f, 384000.0f),
        384000.0f));
    t.push_back (added (real (bitDepth, "Output bit depth", "bits", 4.0f, 32.0f, 0.1f, 0.0f, 32.0f, 32.0f), 32.0f));
    // Older projects had no bandwidth control: their carriers sounded at 100 %.
    t.push_back (
        added (real (carrierBandwidth, "Carrier bandwidth", "%", 0.0f, 200.0f, 0.1f, 0.0f, 86.2f, 100.0f), 100.0f));
    addBandGains (t, 65, 128);

    jassert ((int) t.size() == parameterCount);
    return t;
}

} // namespace

const std::vector<ParameterSpec>& parameterTable()
{
    static const std::vector<ParameterSpec> table = makeTable();
    return table;
}

const ParameterSpec* findParameter (const juce::String& id)
{
    // Hashed: a state block may name many thousands of elements, each looked up here.
    static const auto byId = []
    {
        std::unordered_map<juce::String, const ParameterSpec*> map;
        for (const auto& p : parameterTable())
            map.emplace (p.id, &p);
        return map;
    }();
    const auto found = byId.find (id);
    return found != byId.end() ? found->second : nullptr;
}

} // namespace sibrel::params
