#include "engine/bands/BandPass.h"
#include "engine/carriers/PinkNoise.h"

#include "support/SeededRandom.h"
#include "support/Spectrum.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

using namespace sibrel;

namespace
{

double powerAt (const BandPass& filter, double hz, double fs)
{
    const double w = 2.0 * test::pi * hz / fs;
    return filter.powerResponse (std::cos (w), std::sin (w));
}

// Frequency in [lo, hi] where the power response crosses 0.5, by bisection.
double halfPowerFrequency (const BandPass& filter, double fs, double lo, double hi)
{
    const bool risingAtLo = powerAt (filter, lo, fs) < 0.5;
    for (int i = 0; i < 200; ++i)
    {
        const double mid = 0.5 * (lo + hi);
        if ((powerAt (filter, mid, fs) < 0.5) == risingAtLo)
            lo = mid;
        else
            hi = mid;
    }
    return 0.5 * (lo + hi);
}

// Largest pole radius of a section, z² + a1·z + a2.
double poleRadius (const BiquadSection& s)
{
    const double disc = s.a1 * s.a1 - 4.0 * s.a2;
    if (disc < 0.0)
        return std::sqrt (s.a2);
    return 0.5 * (std::abs (s.a1) + std::sqrt (disc));
}

struct Design
{
    double lo, hi, fs, widthDivisor, centre;
};

// Analysis (1.5) and reference (1) widths, the carrier filter's extremes (16, 1/1024),
// geometric centres (centre 0), and bands near both ends of the spectrum.
const Design designs[] = {
    { 1000, 1300, 48000, 1.5, 1140 },          { 1000, 1300, 48000, 1.0, 0 },
    { 169.82, 305.77, 48000, 1.5, 238.40 },    { 8599.73, 11828.41, 48000, 1.0, 10000 },
    { 8599.73, 11828.41, 48000, 16.0, 10000 }, { 0.1, 284.78, 8000, 1.0, 20 },
    { 2332.21, 3960, 8000, 1.5, 3600 },        { 622.35, 816.31, 48000, 1.0 / 1024, 715.82 },
    { 20000, 30000, 96000, 4.0, 0 },           { 30, 60, 384000, 2.0, 45 },
};

} // namespace

TEST (BandPass, WorkedExample)
{
    BandPass filter;
    filter.design (1000, 1300, 48000, 1.5, 1140);

    EXPECT_NEAR (filter.centreHz, 1140.0, 1e-9);
    EXPECT_NEAR (filter.bandwidthHz, 200.01, 0.005);
}

TEST (BandPass, UnitGainAtTheCentreAndStatedBandwidthForEveryWidth)
{
    for (const auto& d : designs)
    {
        SCOPED_TRACE (testing::Message() << "lo " << d.lo << " hi " << d.hi << " fs " << d.fs << " q " << d.widthDivisor
                                         << " centre " << d.centre);
        BandPass filter;
        filter.design (d.lo, d.hi, d.fs, d.widthDivisor, d.centre);

        const double expectedCentre =
            d.centre > 0.0
                ? d.centre
                : std::atan (std::sqrt (std::tan (test::pi * d.lo / d.fs) * std::tan (test::pi * d.hi / d.fs))) * d.fs
                      / test::pi;
        EXPECT_NEAR (filter.centreHz, expectedCentre, expectedCentre * 1e-12);
        EXPECT_NEAR (powerAt (filter, filter.centreHz, d.fs), 1.0, 1e-9);

        // The stated bandwidth is the distance between the measured half-power points.
        const double lower = halfPowerFrequency (filter, d.fs, 1e-6, filter.centreHz);
        const double upper = halfPowerFrequency (filter, d.fs, filter.centreHz, 0.5 * d.fs - 1e-6);
        EXPECT_NEAR (upper - lower, filter.bandwidthHz, filter.bandwidthHz * 1e-6);
    }
}

TEST (BandPass, ProcessingAgreesWithThePowerResponse)
{
    const Design cases[] = { designs[0], designs[4], designs[5], designs[7] };
    for (const auto& d : cases)
    {
        BandPass filter;
        filter.design (d.lo, d.hi, d.fs, d.widthDivisor, d.centre);

        std::vector<double> impulse (1 << 16, 0.0);
        BandPass running = filter;
        for (std::size_t i = 0; i < impulse.size(); ++i)
            impulse[i] = running.process (i == 0 ? 1.0 : 0.0);

        for (double hz : { filter.centreHz, 0.7 * filter.centreHz, 1.3 * filter.centreHz })
            EXPECT_NEAR (test::powerGainFromImpulse (impulse, hz / d.fs) / powerAt (filter, hz, d.fs), 1.0, 1e-7)
                << "q " << d.widthDivisor << " at " << hz << " Hz";
    }
}

TEST (BandPass, ZerosAtDcAndNyquist)
{
    for (const auto& d : designs)
    {
        BandPass filter;
        filter.design (d.lo, d.hi, d.fs, d.widthDivisor, d.centre);
        EXPECT_EQ (filter.powerResponse (1.0, 0.0), 0.0);
        EXPECT_EQ (filter.powerResponse (-1.0, 0.0), 0.0);
    }
}

// Silence after any signal must never leave denormal states behind (the 1e-25 flush).
// The flush is a dead zone, so a resonant section can end in a tiny limit cycle instead
// of exact zeros; its size is set by the threshold and the pole radius, far below audio.
TEST (BandPass, SilenceAfterSignalNeverLeavesDenormals)
{
    test::SeededRandom random;

    for (const auto& d : designs)
    {
        SCOPED_TRACE (testing::Message() << "lo " << d.lo << " hi " << d.hi << " q " << d.widthDivisor);
        BandPass filter;
        filter.design (d.lo, d.hi, d.fs, d.widthDivisor, d.centre);
        for (int i = 0; i < 4096; ++i)
            filter.process (random.uniform (-16.0, 16.0));

        // Long enough to decay by 10^27 from full scale twice over.
        const double radius = std::max (poleRadius (filter.section1), poleRadius (filter.section2));
        ASSERT_LT (radius, 1.0);
        const long samples = static_cast<long> (2.0 * 27.0 * std::log (10.0) / (1.0 - radius)) + 1000;

        bool sawSubnormal = false;
        double residual = 0.0;
        for (long i = 0; i < samples; ++i)
        {
            const double y = filter.process (0.0);
            for (double v : { y, filter.section1.s1, filter.section1.s2, filter.section2.s1, filter.section2.s2 })
            {
                sawSubnormal = sawSubnormal || std::fpclassify (v) == FP_SUBNORMAL;
                if (i >= samples - 1000)
                    residual = std::max (residual, std::abs (v));
            }
        }

        EXPECT_FALSE (sawSubnormal);
        EXPECT_LE (residual, BiquadSection::stateFlush / (1.0 - radius));
    }
}

TEST (BandPass, SilenceEndsInExactZerosForAWellDampedBand)
{
    BandPass filter;
    filter.design (8599.73, 11828.41, 48000, 1.0, 10000);
    filter.process (1.0);

    int samples = 0;
    while ((filter.section1.s1 != 0.0 || filter.section1.s2 != 0.0 || filter.section2.s1 != 0.0
            || filter.section2.s2 != 0.0)
           && samples < 100000)
    {
        filter.process (0.0);
        ++samples;
    }
    EXPECT_LT (samples, 1000);
    EXPECT_EQ (filter.process (0.0), 0.0);
}

TEST (BandPass, DesignClearsStateAndCopiesCarryIt)
{
    BandPass filter;
    filter.design (1000, 1300, 48000, 1.0, 0);
    for (int i = 0; i < 100; ++i)
        filter.process (1.0);

    BandPass copy = filter;
    EXPECT_EQ (copy.process (0.5), filter.process (0.5)) << "a copy continues from the same state";

    filter.design (1000, 1300, 48000, 1.0, 0);
    BandPass fresh;
    fresh.design (1000, 1300, 48000, 1.0, 0);
    EXPECT_EQ (filter.process (1.0), fresh.process (1.0));
}

// The carrier filter opens to a width divisor of 1/1024. There the lower pole pair sits within
// 1e-5 of z = 1: run first, it integrated pink noise to a thousand times its level, and a
// coefficient glide to a narrow width turned that stored energy into a 95 dB blast. Whatever
// the width, the signal between the sections and every state must stay near the input's level.
TEST (BandPass, SignalBetweenTheSectionsStaysNearTheInputLevelAtEveryWidth)
{
    struct Band
    {
        double lo, hi, fs, centre;
    };
    // Low, middle and top bands (the top ones up against Nyquist), at several rates.
    const Band bands[] = {
        { 20, 30, 48000, 24.5 },        { 1000, 1300, 48000, 1140 },     { 17000, 21000, 48000, 19000 },
        { 18000, 21000, 44100, 19500 }, { 0.1, 284.78, 8000, 20 },       { 2332.21, 3960, 8000, 3600 },
        { 30, 60, 384000, 45 },         { 16000, 20000, 384000, 18000 },
    };

    for (const auto& band : bands)
    {
        for (double widthDivisor : { 16.0, 1.5, 1.0, 1.0 / 32, 1.0 / 1024 })
        {
            SCOPED_TRACE (testing::Message()
                          << band.lo << ".." << band.hi << " Hz at " << band.fs << " Hz, q " << widthDivisor);
            BandPass filter;
            filter.design (band.lo, band.hi, band.fs, widthDivisor, band.centre);
            PinkNoiseGenerator noise;
            noise.seed (fixedNoiseSeed, 0, 0);

            // One second: long enough for a pole 1e-5 from z = 1 to show what it integrates.
            double inputPeak = 0.0, largest = 0.0;
            for (int i = 0; i < static_cast<int> (band.fs); ++i)
            {
                const double x = noise.nextPink();
                const double between = filter.section1.process (x);
                filter.section2.process (between);
                inputPeak = std::max (inputPeak, std::abs (x));
                for (double v :
                     { between, filter.section1.s1, filter.section1.s2, filter.section2.s1, filter.section2.s2 })
                    largest = std::max (largest, std::abs (v));
            }

            // Up to about 18 where the upper pair integrates the (weak) top end next to
            // Nyquist; the lower pair first reached 80 to 1300 in these cases.
            EXPECT_LT (largest / inputPeak, 32.0);
        }
    }
}
