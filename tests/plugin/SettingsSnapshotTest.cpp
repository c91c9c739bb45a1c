// The settings snapshot: every rule, fallback and clamp, driven through raw parameter
// cells the way a host (or a damaged state) can leave them.

#include "plugin/Parameters.h"
#include "plugin/SibrelProcessor.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>
#include <tuple>

namespace
{

constexpr float inf = std::numeric_limits<float>::infinity();
constexpr float nan = std::numeric_limits<float>::quiet_NaN();

using Check = std::function<void (const sibrel::EngineSettings&)>;

// A parameter id, the raw value to leave in its cell, and a check on the snapshot built from it.
struct Case
{
    const char* what;
    const char* id;
    float raw;
    Check check;
};

// Writes the atomic cell directly, bypassing the parameter's range, so out-of-range and non-finite
// values reach buildSettings. On an unknown id the ASSERT records a failure and returns from this
// helper only, without storing.
void setRaw (SibrelProcessor& p, const juce::String& id, float raw)
{
    auto* cell = p.parameters.getRawParameterValue (id);
    ASSERT_NE (cell, nullptr) << id;
    cell->store (raw);
}

TEST (SettingsSnapshot, RulesFallbacksAndClamps)
{
    using S = sibrel::EngineSettings;
    // Worked rules: a frame index maps to fftOrder as index + 7, clamped to 7..12 (2.9 truncates
    // to 2, giving 9; -1 gives 7; 9 gives 12). Carrier truncates, then clamps to 0..6. Frequencies
    // and release round half up. Bypass and mode switch on at 0.5. Non-finite values mostly take
    // the parameter default, but carrier bandwidth NaN and bands NaN take the record defaults
    // (100, 16), and fftLowMs +inf gives 0 rather than the 500 limit.
    const Case cases[] = {
        { "frame index 5", "fftFrame", 5.0f, [] (const S& s) { EXPECT_EQ (s.fftOrder, 12); } },
        { "corrupt frame index 9", "fftFrame", 9.0f, [] (const S& s) { EXPECT_EQ (s.fftOrder, 12); } },
        { "frame index -1", "fftFrame", -1.0f, [] (const S& s) { EXPECT_EQ (s.fftOrder, 7); } },
        { "frame index 2.9 truncates", "fftFrame", 2.9f, [] (const S& s) { EXPECT_EQ (s.fftOrder, 9); } },
        { "carrier 6.9 truncates", "carrier", 6.9f, [] (const S& s) { EXPECT_EQ (s.carrier, 6); } },
        { "carrier 40 limits", "carrier", 40.0f, [] (const S& s) { EXPECT_EQ (s.carrier, 6); } },
        { "carrier -3 limits", "carrier", -3.0f, [] (const S& s) { EXPECT_EQ (s.carrier, 0); } },
        { "start 140.5 rounds up", "start", 140.5f, [] (const S& s) { EXPECT_EQ (s.minFrequency, 141.0f); } },
        { "start 140.4 rounds down", "start", 140.4f, [] (const S& s) { EXPECT_EQ (s.minFrequency, 140.0f); } },
        { "end 999.5 rounds up", "end", 999.5f, [] (const S& s) { EXPECT_EQ (s.maxFrequency, 1000.0f); } },
        { "release 6.5 rounds up", "release", 6.5f, [] (const S& s) { EXPECT_EQ (s.releaseMs, 7.0f); } },
        { "bypass at 0.5 is on", "bypass", 0.5f, [] (const S& s) { EXPECT_TRUE (s.bypass); } },
        { "bypass below 0.5 is off", "bypass", 0.49999f, [] (const S& s) { EXPECT_FALSE (s.bypass); } },
        { "mode at 0.5 is spectral", "mode", 0.5f, [] (const S& s) { EXPECT_TRUE (s.spectralMode); } },
        { "mode below 0.5 is filter bank", "mode", 0.49999f, [] (const S& s) { EXPECT_FALSE (s.spectralMode); } },
        { "internal rate below 8000", "sampleRate", 4000.0f, [] (const S& s) { EXPECT_EQ (s.internalRate, 8000.0f); } },
        { "internal rate above 384000", "sampleRate", 1.0e6f,
          [] (const S& s) { EXPECT_EQ (s.internalRate, 384000.0f); } },
        { "bit depth below 4", "bitDepth", 1.0f, [] (const S& s) { EXPECT_EQ (s.bitDepth, 4.0f); } },
        { "carrier bandwidth above 200", "carrierBandwidth", 250.0f,
          [] (const S& s) { EXPECT_EQ (s.carrierBandwidth, 200.0f); } },
        { "low delay above 500", "fftLowMs", 900.0f, [] (const S& s) { EXPECT_EQ (s.fftLowDelayMs, 500.0f); } },
        { "input width in percent", "inputWidth", 150.0f, [] (const S& s) { EXPECT_FLOAT_EQ (s.inputWidth, 1.5f); } },
        { "noise width in percent", "outputWidth", 25.0f, [] (const S& s) { EXPECT_FLOAT_EQ (s.noiseWidth, 0.25f); } },
        { "bands truncates", "bands", 12.7f, [] (const S& s) { EXPECT_EQ (s.bandCount, 12); } },
        // Non-finite values fall back before any rounding or limiting.
        { "start NaN", "start", nan, [] (const S& s) { EXPECT_EQ (s.minFrequency, 140.0f); } },
        { "end +inf", "end", inf, [] (const S& s) { EXPECT_EQ (s.maxFrequency, 8000.0f); } },
        { "release -inf", "release", -inf, [] (const S& s) { EXPECT_EQ (s.releaseMs, 6.0f); } },
        { "carrier bandwidth NaN", "carrierBandwidth", nan,
          [] (const S& s) { EXPECT_EQ (s.carrierBandwidth, 100.0f); } },
        { "low delay +inf", "fftLowMs", inf, [] (const S& s) { EXPECT_EQ (s.fftLowDelayMs, 0.0f); } },
        { "internal rate NaN", "sampleRate", nan, [] (const S& s) { EXPECT_EQ (s.internalRate, 384000.0f); } },
        { "internal rate -inf", "sampleRate", -inf, [] (const S& s) { EXPECT_EQ (s.internalRate, 384000.0f); } },
        { "bit depth NaN", "bitDepth", nan, [] (const S& s) { EXPECT_EQ (s.bitDepth, 32.0f); } },
        { "bypass NaN is off", "bypass", nan, [] (const S& s) { EXPECT_FALSE (s.bypass); } },
        // Integer fields stay defined for values no integer can hold.
        { "bands NaN keeps the record default", "bands", nan, [] (const S& s) { EXPECT_EQ (s.bandCount, 16); } },
        { "carrier +inf", "carrier", inf, [] (const S& s) { EXPECT_EQ (s.carrier, 0); } },
        { "frame index 1e30", "fftFrame", 1.0e30f, [] (const S& s) { EXPECT_EQ (s.fftOrder, 12); } },
        { "band gain 128 lands in the last element", "bandGain128", -12.5f,
          [] (const S& s) { EXPECT_EQ (s.bandGainDb[127], -12.5f); } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        // A fresh processor per case, so only the one cell under test differs from the defaults.
        SibrelProcessor processor;
        setRaw (processor, c.id, c.raw);
        c.check (processor.buildSettings());
    }
}

// The parameter defaults build a snapshot that differs from the record defaults tested below in
// band count, range, release and carrier bandwidth.
TEST (SettingsSnapshot, ParameterDefaultsGiveTheDefaultSnapshot)
{
    SibrelProcessor processor;
    const auto s = processor.buildSettings();

    EXPECT_EQ (s.bandCount, 22);
    EXPECT_EQ (s.minFrequency, 140.0f);
    EXPECT_EQ (s.maxFrequency, 8000.0f);
    EXPECT_FLOAT_EQ (s.inputWidth, 1.0f);
    EXPECT_FLOAT_EQ (s.noiseWidth, 0.6f);
    EXPECT_FLOAT_EQ (s.attackMs, 0.5f);
    EXPECT_EQ (s.releaseMs, 6.0f);
    EXPECT_FLOAT_EQ (s.outputGainDb, -3.0f);
    for (float g : s.bandGainDb)
        EXPECT_EQ (g, 0.0f);
    EXPECT_FALSE (s.bypass);
    EXPECT_FALSE (s.spectralMode);
    EXPECT_EQ (s.carrier, 0);
    EXPECT_FLOAT_EQ (s.carrierBandwidth, 86.2f);
    EXPECT_EQ (s.fftOrder, 9);
    EXPECT_EQ (s.fftLowDelayMs, 0.0f);
    // Without prepareToPlay nothing caps the rate, so the snapshot carries the full 384 kHz
    // default.
    EXPECT_EQ (s.internalRate, 384000.0f);
    EXPECT_EQ (s.bitDepth, 32.0f);
}

// fftSize is still a parameter but feeds no field: setting it to 0 leaves every field unchanged.
TEST (SettingsSnapshot, LegacyFftSizeChangesNothing)
{
    SibrelProcessor processor;
    const auto before = processor.buildSettings();
    setRaw (processor, "fftSize", 0.0f);
    const auto after = processor.buildSettings();
    // Every scalar field goes into one tuple so a single comparison covers them all; the band gain
    // array is compared separately below.
    auto fields = [] (const sibrel::EngineSettings& x)
    {
        return std::make_tuple (x.bandCount, x.minFrequency, x.maxFrequency, x.inputWidth, x.noiseWidth, x.attackMs,
                                x.releaseMs, x.outputGainDb, x.bypass, x.spectralMode, x.carrier, x.carrierBandwidth,
                                x.fftOrder, x.fftLowDelayMs, x.internalRate, x.bitDepth);
    };
    EXPECT_EQ (fields (before), fields (after));
    EXPECT_TRUE (
        std::equal (std::begin (before.bandGainDb), std::end (before.bandGainDb), std::begin (after.bandGainDb)));
}

// The plain EngineSettings record before buildSettings fills it: these values appear only where a
// rule keeps the record default, as with bands NaN.
TEST (SettingsSnapshot, RecordDefaultsBeforeAnySnapshot)
{
    const sibrel::EngineSettings s;
    EXPECT_EQ (s.bandCount, 16);
    EXPECT_EQ (s.minFrequency, 100.0f);
    EXPECT_EQ (s.maxFrequency, 10000.0f);
    EXPECT_EQ (s.releaseMs, 5.0f);
    EXPECT_EQ (s.carrierBandwidth, 100.0f);
    EXPECT_EQ (s.fftOrder, 9);
}

} // namespace
