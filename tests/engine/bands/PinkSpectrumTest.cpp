/*
 * Checks the pink reference table and the `pinkBandPower` integral against each other and against
 * the running pink generator. `tableSum` weights each table bin's power by the filter's power
 * response at that bin's cosine and sine, and `tableTotal` sums the bins unweighted.
 * `measuredPinkPower` feeds generator output through a filter. The tests compare these with ratios
 * near one or with dB differences near zero, and also check the value returned for a point count
 * that is zero or negative.
 */
#include "engine/bands/PinkSpectrum.h"
#include "engine/carriers/PinkNoise.h"

#include "support/Spectrum.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace sibrel;

namespace
{

double tableSum (const PinkSpectrumTable& table, const BandPass& filter)
{
    double sum = 0.0;
    // This is the discrete form of the band integral, so a ratio near one shows that the table and
    // `pinkBandPower` describe the same density.
    for (int i = 0; i < PinkSpectrumTable::binCount; ++i)
        sum += filter.powerResponse (table.cosW[i], table.sinW[i]) * table.power[i];
    return sum;
}

double tableTotal (const PinkSpectrumTable& table)
{
    double sum = 0.0;
    for (double p : table.power)
        sum += p;
    return sum;
}

// Mean square of the generator's pink noise through `filter` (after it has settled).
double measuredPinkPower (BandPass filter, int samples, uint32_t seed)
{
    // The filter arrives by value, so running it here leaves the caller's copy untouched.
    PinkNoiseGenerator noise;
    noise.seed (seed, 0, 0);
    // The first 32768 outputs are thrown away so that the filter's start-up transient stays out of
    // the mean square.
    for (int i = 0; i < 1 << 15; ++i)
        filter.process (noise.nextPink());

    double sum = 0.0;
    for (int i = 0; i < samples; ++i)
    {
        const double y = filter.process (noise.nextPink());
        sum += y * y;
    }
    return sum / samples;
}

} // namespace

TEST (PinkSpectrum, WorkedExample)
{
    PinkSpectrumTable table;
    table.build (48000);
    BandPass filter;
    filter.design (1000, 1300, 48000, 1.5, 1140);

    const double integral = pinkBandPower (table, filter, filter.centreHz, filter.bandwidthHz, 512);
    EXPECT_NEAR (integral, 7.8765e-4, 0.00005e-4);
    EXPECT_NEAR (tableSum (table, filter) / integral, 1.0, 1e-4) << "table and integral agree to four digits";
    EXPECT_NEAR (tableTotal (table), 0.03757, 0.000005);
}

// The reference is only useful if it describes the generator that actually runs.
TEST (PinkSpectrum, TableTotalIsTheGeneratorsVariance)
{
    PinkSpectrumTable table;
    table.build (48000);

    PinkNoiseGenerator noise;
    noise.seed (fixedNoiseSeed, 0, 0);
    // Uses 2^23 samples so that the estimated variance lands within 0.1 dB of the table total.
    const int n = 1 << 23;
    double sum = 0.0;
    for (int i = 0; i < n; ++i)
    {
        const double p = noise.nextPink();
        sum += p * p;
    }

    EXPECT_NEAR (test::powerToDb (sum / n / tableTotal (table)), 0.0, 0.1);
}

TEST (PinkSpectrum, BandPowerMatchesMeasuredGeneratorOutput)
{
    struct Case
    {
        double lo, hi, fs, widthDivisor, centre;
    };
    const Case cases[] = {
        { 34.61, 169.82, 48000, 1.5, 100 }, // lowest default analysis band
        { 1000, 1300, 48000, 1.5, 1140 },   { 8599.73, 11828.41, 48000, 1.0, 10000 },
        { 2332.21, 3960, 8000, 1.0, 3600 }, // near Nyquist at a low rate
        { 0.1, 284.78, 8000, 1.0, 20 },     // down to 0.1 Hz
    };

    for (const auto& c : cases)
    {
        PinkSpectrumTable table;
        table.build (c.fs);
        BandPass filter;
        filter.design (c.lo, c.hi, c.fs, c.widthDivisor, c.centre);

        const double predicted = pinkBandPower (table, filter, filter.centreHz, filter.bandwidthHz, 512);
        // Uses 2^22 settled samples; the 0.15 dB tolerance covers estimation noise, and the table
        // sum must agree to within 0.2 %.
        const double measured = measuredPinkPower (filter, 1 << 22, fixedNoiseSeed);
        EXPECT_NEAR (test::powerToDb (measured / predicted), 0.0, 0.15)
            << "band " << c.lo << ".." << c.hi << " at " << c.fs;
        EXPECT_NEAR (tableSum (table, filter) / predicted, 1.0, 2e-3);
    }
}

TEST (PinkSpectrum, NoPointsGiveTheFloor)
{
    PinkSpectrumTable table;
    table.build (48000);
    BandPass filter;
    filter.design (1000, 1300, 48000, 1.0, 0);

    // Both a zero and a negative point count give exactly 1e-12, not zero.
    EXPECT_EQ (pinkBandPower (table, filter, filter.centreHz, filter.bandwidthHz, 0), 1e-12);
    EXPECT_EQ (pinkBandPower (table, filter, filter.centreHz, filter.bandwidthHz, -3), 1e-12);
}
