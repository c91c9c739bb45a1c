// Engines handed settings no snapshot would give them (the processor's snapshot is clean, but
// nothing below it trusts that): every field falls back or is limited, and the output, the
// latency and the states stay defined.

#include "engine/spectral/SpectralTestEngine.h"

#include "engine/common/EngineSettings.h"
#include "engine/filterbank/FilterBankEngine.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <vector>

namespace sibrel
{
namespace
{

constexpr float notANumber = std::numeric_limits<float>::quiet_NaN();
constexpr float infinity = std::numeric_limits<float>::infinity();

struct Damage
{
    const char* what;
    std::function<void (EngineSettings&)> apply;
};

const std::vector<Damage>& damages()
{
    static const std::vector<Damage> list = {
        { "start NaN", [] (auto& s) { s.minFrequency = notANumber; } },
        { "end inf", [] (auto& s) { s.maxFrequency = infinity; } },
        { "input width NaN", [] (auto& s) { s.inputWidth = notANumber; } },
        { "noise width inf", [] (auto& s) { s.noiseWidth = infinity; } },
        { "attack NaN", [] (auto& s) { s.attackMs = notANumber; } },
        { "release -inf", [] (auto& s) { s.releaseMs = -infinity; } },
        { "gain NaN", [] (auto& s) { s.outputGainDb = notANumber; } },
        { "band gain inf", [] (auto& s) { s.bandGainDb[3] = infinity; } },
        { "low delay NaN", [] (auto& s) { s.fftLowDelayMs = notANumber; } },
        { "low delay 1e9", [] (auto& s) { s.fftLowDelayMs = 1.0e9f; } },
        { "bands -5", [] (auto& s) { s.bandCount = -5; } },
        { "everything NaN",
          [] (auto& s)
          {
              s.minFrequency = s.maxFrequency = s.inputWidth = s.noiseWidth = s.attackMs = s.releaseMs = notANumber;
              s.outputGainDb = s.fftLowDelayMs = s.carrierBandwidth = notANumber;
          } },
    };
    return list;
}

std::vector<float> noise (int n, uint32_t seed)
{
    std::vector<float> x (static_cast<size_t> (n));
    for (float& v : x)
    {
        seed = seed * 1664525u + 1013904223u;
        v = 0.5f * (static_cast<float> (seed >> 8) / 8388608.0f - 1.0f);
    }
    return x;
}

TEST (DamagedSettings, SanitisedSettingsAreCleanAndLeaveCleanOnesAlone)
{
    const EngineSettings clean = test::spectralSettings (22, 140.0f, 8000.0f, 20.0f);
    const EngineSettings same = sanitisedSettings (clean);
    EXPECT_EQ (std::memcmp (&same, &clean, sizeof clean), 0);

    for (const Damage& d : damages())
    {
        EngineSettings s = clean;
        d.apply (s);
        const EngineSettings r = sanitisedSettings (s);
        for (float v : { r.minFrequency, r.maxFrequency, r.inputWidth, r.noiseWidth, r.attackMs, r.releaseMs,
                         r.outputGainDb, r.fftLowDelayMs, r.bandGainDb[3] })
            EXPECT_TRUE (std::isfinite (v)) << d.what;
        EXPECT_TRUE (r.bandCount >= 1 && r.bandCount <= maxBands) << d.what;
        EXPECT_TRUE (r.fftLowDelayMs >= 0.0f && r.fftLowDelayMs <= 500.0f) << d.what;
    }
}

/** Damaged settings through the spectral engine as the processor hands them over, before and
    after a rebuild: finite output within full scale, a latency within the delay budget. */
TEST (DamagedSettings, SpectralEngineStaysDefined)
{
    auto engine = test::makeSpectralEngine (test::order512, test::spectralSettings());
    const std::vector<float> input = noise (4096, 7);

    for (const Damage& d : damages())
    {
        EngineSettings s = test::spectralSettings (22, 140.0f, 8000.0f);
        d.apply (s);
        engine->prepare (test::order512, s);
        test::applyBlockSettings (*engine, s, true);

        std::vector<float> left = input, right = input;
        engine->process (left.data(), right.data(), static_cast<int> (left.size()));

        EXPECT_TRUE (engine->latencySamples >= 0 && engine->latencySamples <= 48000)
            << d.what << ": " << engine->latencySamples;
        for (size_t i = 0; i < left.size(); ++i)
            ASSERT_TRUE (std::isfinite (left[i]) && std::abs (left[i]) <= 1.0f && std::isfinite (right[i]))
                << d.what << " at " << i;
    }
}

/** After a burst and then silence no state of the warped delay line is left subnormal: tiny
    values go to exactly 0 (the test runs without the audio thread's denormal flushing). */
TEST (DamagedSettings, WarpedDelayLineSettlesToZeroAfterSilence)
{
    auto engine = test::makeSpectralEngine (test::order512, test::spectralSettings());
    std::vector<float> left = noise (4800, 3), right = noise (4800, 4);
    left.resize (48000 * 4, 0.0f);
    right.resize (left.size(), 0.0f);
    engine->process (left.data(), right.data(), static_cast<int> (left.size()));

    int subnormal = 0, nonZero = 0;
    for (int j = 1; j < engine->tapCount; ++j)
        for (double v : { engine->delayLine.state (j).left, engine->delayLine.state (j).right })
        {
            subnormal += std::fpclassify (v) == FP_SUBNORMAL ? 1 : 0;
            nonZero += v != 0.0 ? 1 : 0;
        }
    EXPECT_EQ (subnormal, 0);
    EXPECT_EQ (nonZero, 0);
}

} // namespace
} // namespace sibrel
