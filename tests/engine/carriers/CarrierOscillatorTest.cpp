/*
 * Checks the carrier oscillator through `carrierWaveform`, `advance`, `setIncrement` and the type
 * cross-fade (`reset`, `trackType`, `stepFade`). `render` samples one type at a fixed increment.
 * `aliasing` reads an exact-bin power spectrum and collects the power in bins that are not
 * harmonics. The tests cover unit RMS, alias limits compared with the unlimited shapes from
 * `naiveWaveform`, the half-sine harmonic count and its series, the clamping of the increment,
 * phase wrapping, and the 96-step fade, including a type change during a fade.
 */
#include "engine/carriers/CarrierOscillator.h"

#include "support/Spectrum.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

using namespace sibrel;

namespace
{

// Takes the waveform before each `advance`, so the first sample uses the oscillator's starting
// phase. The noise argument is 0.0, and only noise types pass it through.
std::vector<double> render (CarrierType type, double increment, int samples)
{
    CarrierOscillator osc;
    osc.increment = increment;
    std::vector<double> out (static_cast<std::size_t> (samples));
    for (auto& v : out)
    {
        v = carrierWaveform (osc, type, 0.0);
        osc.advance();
    }
    return out;
}

// The same shapes without band-limiting, to show what the corrections remove.
double naiveWaveform (CarrierType type, double phase)
{
    // The factor √3 gives unit RMS, because a ramp running uniformly over [−√3, √3] has variance
    // 1. For example, the triangle is −√3 at phase 0 and +√3 at phase 0.5. A ±1 square already has
    // unit RMS.
    switch (type)
    {
        case CarrierType::Triangle:
            return std::sqrt (3.0) * (1.0 - 4.0 * std::abs (phase - 0.5));
        case CarrierType::Square:
            return phase < 0.5 ? 1.0 : -1.0;
        case CarrierType::Sawtooth:
            return std::sqrt (3.0) * (2.0 * phase - 1.0);
        // Only the three shapes above are compared against a naive version; the test skips this
        // for the other types.
        default:
            return 0.0;
    }
}

struct AliasFigures
{
    // −400 dB stays in place when no bin holds any alias power.
    double worstDb = -400.0; // strongest non-harmonic bin, dB re the fundamental
    double totalDb = -400.0; // all non-harmonic power, dB re the fundamental
};

// A whole number of cycles in the window puts every harmonic and every alias exactly on
// a bin; bins that are not multiples of the fundamental's bin hold only aliases.
AliasFigures aliasing (const std::vector<double>& x, int fundamentalBin)
{
    const auto bins = test::powerSpectrum (x);
    const double fundamental = bins[static_cast<std::size_t> (fundamentalBin)];
    double worst = 0.0, total = 0.0;
    // Bin 0 (DC) is skipped. With 409 cycles, bin 818 is the second harmonic and is left out,
    // while bin 410 counts as an alias.
    for (std::size_t b = 1; b < bins.size(); ++b)
        if (b % static_cast<std::size_t> (fundamentalBin) != 0)
        {
            worst = std::max (worst, bins[b]);
            total += bins[b];
        }
    AliasFigures f;
    // Without alias power the ratios would be zero and their dB values infinite, so the −400
    // defaults are kept.
    if (worst > 0.0)
    {
        f.worstDb = test::powerToDb (worst / fundamental);
        f.totalDb = test::powerToDb (total / fundamental);
    }
    return f;
}

} // namespace

// Sine and half sine must have unit RMS just as the shapes built to it do; tolerance 0.005.
TEST (CarrierOscillator, PeriodicWaveformsHaveUnitRms)
{
    // 512 samples per cycle (about 94 Hz at 48 kHz), over 64 whole cycles.
    const CarrierType types[] = { CarrierType::Sine, CarrierType::Triangle, CarrierType::Square, CarrierType::Sawtooth,
                                  CarrierType::HalfSine };
    for (CarrierType type : types)
        EXPECT_NEAR (test::rms (render (type, 1.0 / 512, 512 * 64)), 1.0, 0.005) << static_cast<int> (type);
}

TEST (CarrierOscillator, HighCarriersAreBandLimited)
{
    // 409 cycles in 4096 samples: increment ≈ 0.0999 (4.8 kHz at 48 kHz), five harmonics
    // below Nyquist; everything that folds back lands between them.
    const int n = 4096, cycles = 409;
    const double increment = static_cast<double> (cycles) / n;

    struct Case
    {
        CarrierType type;
        double worstDb;         // limit for the strongest alias
        double betterThanNaive; // total alias power below the naive shape's, dB
    };
    // Sine and half sine have no naive counterpart, so `betterThanNaive` is 0 and only their
    // strongest alias is limited, to −200 dB.
    const Case cases[] = {
        { CarrierType::Sine, -200, 0 },   { CarrierType::HalfSine, -200, 0 }, { CarrierType::Triangle, -45, 15 },
        { CarrierType::Square, -30, 15 }, { CarrierType::Sawtooth, -25, 15 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << "type " << static_cast<int> (c.type));
        const AliasFigures limited = aliasing (render (c.type, increment, n), cycles);
        EXPECT_LT (limited.worstDb, c.worstDb);

        if (c.betterThanNaive > 0)
        {
            std::vector<double> naive (n);
            for (int i = 0; i < n; ++i)
                naive[static_cast<std::size_t> (i)] = naiveWaveform (c.type, std::fmod (i * increment, 1.0));
            // The band-limited shape's total alias power must lie at least 15 dB below the naive
            // shape's.
            EXPECT_LT (limited.totalDb, aliasing (naive, cycles).totalDb - c.betterThanNaive);
        }
    }
}

TEST (CarrierOscillator, HalfSineHarmonicCount)
{
    // The count is 0 for increments 0.3 and 0.2499996, 1 for 0.2499994, 2 for 0.1 and 62 for
    // 0.004. It stops at 64 from 0.0038 downwards, so 1e-7 also gives 64.
    const std::pair<double, int> cases[] = {
        { 0.3, 0 },    { 0.2499996, 0 }, { 0.2499994, 1 }, { 0.1, 2 },
        { 0.004, 62 }, { 0.0038, 64 },   { 0.001, 64 },    { 1e-7, 64 },
    };
    for (const auto& [increment, harmonics] : cases)
        EXPECT_EQ (halfSineHarmonicCount (increment), harmonics) << increment;
}

// The band loops sum four bands' harmonics together; a lane with fewer harmonics than the
// others must come out as it does alone (no terms beyond its own count, none missing).
TEST (CarrierOscillator, HalfSineLanesAgreeWithOneBandAtATime)
{
    const double increments[4] = { 0.3, 0.1, 1e-4, 0.004 }; // 0, 2, 64 and 62 harmonics
    double phase[4] = { 0.0, 0.37, 0.81, 0.5 };
    for (int t = 0; t < 200; ++t)
    {
        double lanes[4];
        // One call fills all four lanes; lanes are compared with single-band calls and then
        // advanced separately, modulo 1.
        halfSineWaves<4> (phase, increments, lanes);
        for (int j = 0; j < 4; ++j)
        {
            EXPECT_NEAR (lanes[j], halfSineWave (phase[j], increments[j]), 1e-13) << "lane " << j << ", sample " << t;
            phase[j] = std::fmod (phase[j] + increments[j], 1.0);
        }
    }
}

TEST (CarrierOscillator, HalfSineAboveAQuarterOfTheRateIsItsFundamentalAlone)
{
    CarrierOscillator osc;
    osc.increment = 0.3;
    // Only after the check does `advance` run, so each expected value uses the phase the waveform
    // saw.
    for (int i = 0; i < 50; ++i, osc.advance())
        EXPECT_NEAR (carrierWaveform (osc, CarrierType::HalfSine, 0.0),
                     0.5 * std::sin (2.0 * test::pi * osc.phase) / std::sqrt (0.25 - 1.0 / (test::pi * test::pi)),
                     1e-12);
}

TEST (CarrierOscillator, HalfSineSpectrumIsTheRectifiedSineSeries)
{
    // 1024 samples per cycle: 64 even harmonics (up to bin 128), none above.
    const auto bins = test::powerSpectrum (render (CarrierType::HalfSine, 1.0 / 1024, 1024));
    // 0.25 − 1/π² is the variance of a half-wave rectified unit sine once its mean 1/π is removed,
    // so this scale brings the shape to unit RMS.
    const double scale = 1.0 / std::sqrt (0.25 - 1.0 / (test::pi * test::pi));

    // A bin holds half the squared amplitude: the fundamental has amplitude 0.5·scale, and even
    // harmonic 2k has 2/(π(4k²−1))·scale, which for k = 1 is about 0.212·scale.
    EXPECT_NEAR (bins[1], 0.5 * std::pow (0.5 * scale, 2), 1e-12);
    for (int k : { 1, 2, 10, 64 })
    {
        const double amplitude = 2.0 / test::pi / (4.0 * k * k - 1.0) * scale;
        EXPECT_NEAR (bins[static_cast<std::size_t> (2 * k)] / (0.5 * amplitude * amplitude), 1.0, 1e-6)
            << "harmonic " << 2 * k;
    }
    EXPECT_LT (bins[0], 1e-24) << "no DC";
    EXPECT_LT (bins[3], 1e-24) << "no odd harmonics above the fundamental";
    // Bin 130 would be the 65th even harmonic, one beyond the count at this increment.
    EXPECT_LT (bins[130], 1e-24) << "nothing beyond the 64th even harmonic";
}

TEST (CarrierOscillator, NoiseTypesPassTheNoiseValue)
{
    CarrierOscillator osc;
    osc.phase = 0.3;
    EXPECT_EQ (carrierWaveform (osc, CarrierType::PinkNoise, 0.123), 0.123);
    EXPECT_EQ (carrierWaveform (osc, CarrierType::FixedSeedPink, -0.456), -0.456);
}

TEST (CarrierOscillator, IncrementIsLimited)
{
    struct Case
    {
        double centre, rate, increment;
    };
    // 0 Hz and −5 Hz clamp up to 1e-7. At 8000 Hz, 3600 Hz gives exactly 0.45, and 10000 Hz (1.25)
    // clamps down to 0.45. The comparisons are exact.
    const Case cases[] = { { 1000, 48000, 1000.0 / 48000 },
                           { 0, 48000, 1e-7 },
                           { 3600, 8000, 0.45 },
                           { 10000, 8000, 0.45 },
                           { -5, 48000, 1e-7 } };
    for (const auto& c : cases)
    {
        CarrierOscillator osc;
        osc.setIncrement (c.centre, c.rate);
        EXPECT_EQ (osc.increment, c.increment) << c.centre << " Hz at " << c.rate;
    }
}

TEST (CarrierOscillator, PhaseWrapsOncePerCycle)
{
    CarrierOscillator osc;
    // 1000 · 0.375 is exactly 375, so no rounding can add or drop a wrap.
    osc.increment = 0.375; // exact in binary: 375 whole cycles in 1000 samples
    int wraps = 0;
    for (int i = 0; i < 1000; ++i)
    {
        const double before = osc.phase;
        osc.advance();
        ASSERT_GE (osc.phase, 0.0);
        ASSERT_LT (osc.phase, 1.0);
        // A wrap shows up as the phase falling below its value before the step.
        wraps += osc.phase < before;
    }
    EXPECT_EQ (wraps, 375);
}

TEST (CarrierOscillator, ResetStartsAtPhaseZeroWithoutAFade)
{
    // Settings 4, −3 and 9 map to Square, PinkNoise and HalfSine. `trackType (5)` first starts a
    // fade, which `reset` must then clear.
    const std::pair<int32_t, CarrierType> cases[] = { { 4, CarrierType::Square },
                                                      { -3, CarrierType::PinkNoise },
                                                      { 9, CarrierType::HalfSine } };
    for (const auto& [setting, expected] : cases)
    {
        CarrierOscillator osc;
        osc.increment = 0.01;
        osc.trackType (5);
        for (int i = 0; i < 10; ++i)
            osc.advance();

        osc.reset (setting);
        EXPECT_EQ (osc.phase, 0.0);
        EXPECT_EQ (osc.type, expected);
        EXPECT_EQ (osc.previousType, expected);
        EXPECT_EQ (osc.fade, 1.0);
        EXPECT_FALSE (osc.trackType (setting)) << "the reset carrier is already sounding";
    }
}

TEST (CarrierOscillator, TypeChangeFadesOverExactly96Samples)
{
    CarrierOscillator osc;
    osc.reset (static_cast<int32_t> (CarrierType::Square));

    // `trackType` returns true only when the setting starts a new fade; asking again for the
    // sounding type returns false.
    ASSERT_TRUE (osc.trackType (static_cast<int32_t> (CarrierType::Sine)));
    EXPECT_EQ (osc.previousType, CarrierType::Square);
    EXPECT_EQ (osc.type, CarrierType::Sine);

    int fadingSamples = 0;
    // The cap of 1000 keeps a fade that never ends from hanging the test.
    while (osc.isFading() && fadingSamples < 1000)
    {
        EXPECT_FALSE (osc.trackType (static_cast<int32_t> (CarrierType::Sine)));
        osc.stepFade();
        ++fadingSamples;
    }
    EXPECT_EQ (fadingSamples, 96);
    EXPECT_EQ (osc.fade, 1.0);
}

TEST (CarrierOscillator, ChangeDuringAFadeRestartsItFromTheSoundingType)
{
    CarrierOscillator osc;
    osc.reset (static_cast<int32_t> (CarrierType::Square));
    osc.trackType (static_cast<int32_t> (CarrierType::Sine));
    for (int i = 0; i < 50; ++i)
        osc.stepFade();
    // After 50 of 96 steps the fade stands at 50/96, so it rises linearly by 1/96 per step.
    ASSERT_NEAR (osc.fade, 50.0 / 96.0, 1e-12);

    // A change during the fade makes the type fading in, Sine, the previous type and restarts the
    // fade from 0 for a full 96 steps.
    ASSERT_TRUE (osc.trackType (static_cast<int32_t> (CarrierType::Sawtooth)));
    EXPECT_EQ (osc.previousType, CarrierType::Sine) << "the square is dropped";
    EXPECT_EQ (osc.type, CarrierType::Sawtooth);
    EXPECT_EQ (osc.fade, 0.0);

    int fadingSamples = 0;
    for (; osc.isFading() && fadingSamples < 1000; ++fadingSamples)
        osc.stepFade();
    EXPECT_EQ (fadingSamples, 96);
}
