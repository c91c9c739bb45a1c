#include "engine/bands/PinkFilterPower.h"
#include "engine/bands/BandLayout.h"
#include "engine/bands/PinkSpectrum.h"
#include "engine/carriers/PinkNoise.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>

using namespace sibrel;

namespace
{

// Σ over a fine logarithmic frequency grid of the pink density through (1 − m)·H + m: slow,
// but right for any width and open share.
double finePinkPower (const BandPass& filter, double mix, double fs)
{
    constexpr int points = 400000;
    const double lowest = 1e-9 * fs, step = std::log (0.5 * fs / lowest) / points;
    double sum = 0.0;
    for (int i = 0; i < points; ++i)
    {
        const double f = lowest * std::exp ((i + 0.5) * step);
        const double w = 2.0 * 3.14159265358979323846 * f / fs;
        const double c = std::cos (w), s = std::sin (w);
        const std::complex<double> r = (1.0 - mix) * filter.response (c, s) + mix;
        sum += std::norm (r) * 2.0 / 3.0 / fs * pinkTransferPower (c, s) * f * step;
    }
    return sum;
}

} // namespace

// Where the 512-point integral fits the filter (every band of ordinary layouts, analysis and
// reference widths, low to high rates) the closed form agrees with it to its own accuracy.
TEST (PinkFilterPower, AgreesWithTheIntegralOverLayoutBands)
{
    struct Case
    {
        double rate;
        int bands;
        double lo, hi;
    };
    const Case cases[] = {
        { 48000, 16, 100, 10000 }, { 8000, 22, 140, 3000 },   { 44100, 128, 20, 20000 },
        { 384000, 128, 20, 40 },   { 96000, 64, 500, 30000 },
    };
    for (const Case& c : cases)
    {
        PinkSpectrumTable table;
        table.build (c.rate);
        BandLayout layout;
        layout.compute (c.bands, c.lo, c.hi, c.rate);
        for (int b = 0; b < layout.count; ++b)
            for (const double widthDivisor : { 1.0, 1.5 })
            {
                BandPass filter;
                filter.design (layout.edgeHz[b], layout.edgeHz[b + 1], c.rate, widthDivisor, layout.centreHz[b]);
                const double rule = pinkBandPower (table, filter, filter.centreHz, filter.bandwidthHz, 512);
                ASSERT_NEAR (pinkPowerThrough (filter) / rule, 1.0, 1e-6)
                    << c.rate << " Hz, " << c.bands << " bands, band " << b << ", divisor " << widthDivisor;
            }
    }

    BandPass worked;
    worked.design (1000, 1300, 48000, 1.5, 1140);
    EXPECT_NEAR (pinkPowerThrough (worked), 7.8765e-4, 0.00005e-4);
}

// Very wide designs (the carrier filter's upper range, two-band layouts) and open shares,
// where a few hundred points do not fit: against a fine integral.
TEST (PinkFilterPower, ExactForWideDesignsAndOpenShares)
{
    struct Case
    {
        double lo, hi, centre, divisor, mix, rate;
    };
    const Case cases[] = {
        { 20, 1900, 20, 1.0, 0.0, 8000 },         // a band far wider than its centre
        { 3000, 30000, 20000, 1.0, 0.0, 384000 }, // the same at a high rate
        { 500, 700, 600, 1.0 / 512, 0.0, 48000 }, // the carrier filter near 190 %
        { 500, 700, 600, 1.0 / 512, 0.5, 48000 }, // half open
        { 500, 700, 600, 16.0, 0.3, 48000 },      // narrow, partly open
        { 100, 120, 110, 1.0, 1.0, 44100 },       // fully open: the whole pink power
    };
    for (const Case& c : cases)
    {
        BandPass filter;
        filter.design (c.lo, c.hi, c.rate, c.divisor, c.centre);
        EXPECT_NEAR (pinkPowerThrough (filter, c.mix) / finePinkPower (filter, c.mix, c.rate), 1.0, 1e-5)
            << c.lo << ".." << c.hi << " Hz, divisor " << c.divisor << ", open " << c.mix;
    }
}
