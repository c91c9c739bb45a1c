#include "engine/carriers/CarrierFilter.h"
#include "engine/bands/BandLayout.h"
#include "engine/carriers/PinkNoise.h"

#include "support/SeededRandom.h"
#include "support/Spectrum.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

using namespace sibrel;

namespace
{

bool sameCoefficients (const BandPass& a, const BandPass& b)
{
    return a.section1.gain == b.section1.gain && a.section1.a1 == b.section1.a1 && a.section1.a2 == b.section1.a2
           && a.section2.gain == b.section2.gain && a.section2.a1 == b.section2.a1 && a.section2.a2 == b.section2.a2;
}

// A band of the default layout (16 bands, 100..10000 Hz) at `rate`, designed as the
// engines do it, at the reference width.
struct LayoutBand
{
    PinkSpectrumTable table;
    CarrierFilter filter;

    LayoutBand (int band, double rate = 48000.0)
    {
        table.build (rate);
        BandLayout layout;
        layout.compute (16, 100, 10000, rate);
        filter.design (layout.edgeHz[band], layout.edgeHz[band + 1], rate, table, layout.centreHz[band]);
        filter.setBandwidth (100, table, true);
    }
};

// Band edges whose reference filter has exactly bandwidth `b` around `fc`: with the two
// edges' prewarped product equal to the centre's square, the −3 dB points are the edges.
CarrierFilter filterWithBandwidth (double fc, double b, double fs, const PinkSpectrumTable& table)
{
    const double tc2 = std::pow (std::tan (test::pi * fc / fs), 2);
    double lo = 0.0, hi = fc;
    for (int i = 0; i < 200; ++i)
    {
        const double f = 0.5 * (lo + hi);
        if (std::tan (test::pi * f / fs) * std::tan (test::pi * (f + b) / fs) < tc2)
            lo = f;
        else
            hi = f;
    }
    CarrierFilter filter;
    filter.design (lo, lo + b, fs, table, fc);
    return filter;
}

// Power of the generator's pink noise through the noise slot, level compensation applied.
double measuredNoisePower (CarrierFilter filter, int samples)
{
    PinkNoiseGenerator noise;
    noise.seed (fixedNoiseSeed, 3, 0);
    for (int i = 0; i < 1 << 15; ++i)
        filter.process (noise.nextPink(), CarrierFilter::noiseSlot);

    double sum = 0.0;
    for (int i = 0; i < samples; ++i)
    {
        const double y = filter.process (noise.nextPink(), CarrierFilter::noiseSlot) * filter.levelGain;
        sum += y * y;
    }
    return sum / samples;
}

} // namespace

// The point of the level compensation: whatever the width, the pink carrier leaves the
// filter at the reference filter's power, so the band level the analysis promised holds.
TEST (CarrierFilter, NoisePowerStaysAtTheReferenceForEveryWidth)
{
    const double widths[] = { 0, 25, 50, 100, 150, 190, 195, 200 };

    for (int band : { 1, 8, 14 })
    {
        LayoutBand b (band);
        const double referenceMeasured = measuredNoisePower (b.filter, 1 << 22);
        EXPECT_NEAR (test::powerToDb (referenceMeasured / b.filter.referencePower), 0.0, 0.1) << "band " << band;

        for (double width : widths)
        {
            CarrierFilter f = b.filter;
            f.setBandwidth (width, b.table, true);
            EXPECT_NEAR (test::powerToDb (measuredNoisePower (f, 1 << 22) / referenceMeasured), 0.0, 0.25)
                << "band " << band << " at " << width << " %";
        }
    }
}

TEST (CarrierFilter, ReferenceWidthIsTheReferenceFilter)
{
    LayoutBand b (8);
    b.filter.setBandwidth (37, b.table, true);
    b.filter.setBandwidth (100, b.table, true);

    EXPECT_EQ (b.filter.levelGain, 1.0);
    EXPECT_EQ (b.filter.openMix, 0.0);
    EXPECT_TRUE (sameCoefficients (b.filter.current, b.filter.reference));
}

TEST (CarrierFilter, NarrowestWidthHasAQOfAtLeast16)
{
    PinkSpectrumTable table;
    table.build (48000);

    struct Case
    {
        double fc, b, narrowest;
    };
    const Case cases[] = { { 1000, 300, 37.5 }, { 400, 300, 25 } }; // B/8, fc/16

    for (const auto& c : cases)
    {
        CarrierFilter f = filterWithBandwidth (c.fc, c.b, 48000, table);
        ASSERT_NEAR (f.referenceBandwidthHz, c.b, 1e-6);

        f.setBandwidth (0, table, true);
        EXPECT_NEAR (f.target.bandwidthHz, c.narrowest, 0.01 * c.narrowest) << c.fc << " Hz";
        EXPECT_NEAR (f.target.centreHz, c.fc, 1e-9);
        EXPECT_GE (f.target.centreHz / f.target.bandwidthHz, 16.0 * 0.99);
    }
}

TEST (CarrierFilter, OpenShareAboveNinetyPercentWider)
{
    const std::pair<double, double> cases[] = { { 150, 0.0 }, { 190, 0.0 }, { 195, 0.5 }, { 199, 0.9 }, { 200, 1.0 } };
    for (const auto& [width, mix] : cases)
    {
        LayoutBand b (8);
        b.filter.setBandwidth (width, b.table, true);
        EXPECT_NEAR (b.filter.openMix, mix, 1e-12) << width << " %";
    }
}

TEST (CarrierFilter, FullyOpenPassesBroadbandPinkAtTheBandPower)
{
    LayoutBand b (8);
    b.filter.setBandwidth (200, b.table, true);

    for (double x : { 0.25, -1.0, 0.0, 3.0 })
        EXPECT_EQ (b.filter.process (x, CarrierFilter::noiseSlot), x);

    // The pink carrier's whole power: white noise of variance 1/3 through its filter, whose
    // impulse response is summed here sample by sample.
    using P = PinkNoiseGenerator;
    double total = 0.0;
    for (int n = 0; n < 60000; ++n)
    {
        double h = n == 0 ? P::directGain : (n == 1 ? P::delayedGain : 0.0);
        for (int k = 0; k < P::poleCount; ++k)
            h += P::poleGains[k] * std::pow (P::poles[k], n);
        total += h * h * P::outputScale * P::outputScale / 3.0;
    }
    EXPECT_NEAR (b.filter.levelGain * b.filter.levelGain * total / b.filter.referencePower, 1.0, 1e-9);
}

// A width change glides for at least 10 ms, in whole checkpoint intervals and longer where
// the narrower filter needs longer to settle, through designed band-passes: waypoints at most
// half an octave of width apart, each the design for its width, with unit gain at the centre all the
// way (the steps between waypoints stay within a fraction of a dB of it), landing exactly on
// the target.
TEST (CarrierFilter, GlidePassesThroughDesignedFiltersAndLandsOnTheTarget)
{
    struct Case
    {
        double rate;
        int leastSamples;
        double to;
    };
    const Case cases[] = {
        { 48000, 480, 0 }, { 48000, 480, 200 }, { 48000, 480, 40 }, { 44100, 448, 170 }, { 8000, 80, 0 }
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << c.rate << " Hz to " << c.to << " %");
        LayoutBand b (8, c.rate);
        CarrierFilter& f = b.filter;
        const BandPass start = f.current;
        const double w = 2.0 * test::pi * f.reference.centreHz / c.rate;

        f.setBandwidth (c.to, b.table, false);
        const int samples = f.glideRemaining;
        ASSERT_GE (samples, c.leastSamples);
        EXPECT_EQ (samples % CarrierFilter::checkpointInterval, 0);
        EXPECT_TRUE (sameCoefficients (f.current, start)) << "nothing moves before the first step";

        int waypoints = 0;
        double lastWidth = f.referenceLogWidth, worstCentreDb = 0.0;
        for (int i = 0; i < samples; ++i)
        {
            if (f.pathLogWidth != lastWidth)
            {
                // A new waypoint: the design for its width, no more than half an octave on.
                ++waypoints;
                EXPECT_LE (std::abs (f.pathLogWidth - lastWidth), 0.5 * std::log (2.0) + 1e-12);
                lastWidth = f.pathLogWidth;
                BandPass designed;
                designed.design (f.lowEdgeHz, f.highEdgeHz, c.rate, std::exp (f.referenceLogWidth - f.pathLogWidth),
                                 f.designCentreHz);
                for (const auto& [is, want] : { std::pair{ f.waypoint.section1, designed.section1 },
                                                std::pair{ f.waypoint.section2, designed.section2 } })
                {
                    EXPECT_NEAR (is.a1, want.a1, 1e-9 * std::abs (want.a1) + 1e-15);
                    EXPECT_NEAR (is.a2, want.a2, 1e-9 * std::abs (want.a2) + 1e-15);
                    EXPECT_NEAR (is.gain, want.gain, 1e-9 * want.gain);
                }
            }
            f.glideStep();
            worstCentreDb = std::max (
                worstCentreDb, std::abs (test::powerToDb (f.current.powerResponse (std::cos (w), std::sin (w)))));
        }
        EXPECT_GE (waypoints, 1);
        EXPECT_LT (worstCentreDb, 0.3);
        EXPECT_TRUE (sameCoefficients (f.current, f.target));
        EXPECT_EQ (f.levelGain, f.targetLevelGain);
        EXPECT_EQ (f.openMix, f.targetOpenMix);
        EXPECT_EQ (f.glideRemaining, 0);

        f.setBandwidth (c.to, b.table, false);
        EXPECT_EQ (f.glideRemaining, 0) << "the same value again starts nothing";
    }
}

TEST (CarrierFilter, RightChannelFollowsTheLeftGlide)
{
    LayoutBand b (5);
    CarrierFilter& left = b.filter;
    CarrierFilter right = left;

    left.setBandwidth (160, b.table, false);
    right.followLeft (left, false);
    for (int i = 0; i < 200; ++i)
    {
        left.glideStep();
        right.glideStep();
    }
    EXPECT_TRUE (sameCoefficients (left.current, right.current));
    EXPECT_EQ (left.levelGain, right.levelGain);

    const int remaining = right.glideRemaining;
    right.followLeft (left, false);
    EXPECT_EQ (right.glideRemaining, remaining) << "an unchanged value does not restart the glide";

    left.setBandwidth (10, b.table, true);
    right.followLeft (left, true);
    EXPECT_TRUE (sameCoefficients (right.current, left.target));
    EXPECT_EQ (right.levelGain, left.levelGain);
    EXPECT_EQ (right.glideRemaining, 0);
}

TEST (CarrierFilter, ResetCompletesTheGlideAndSilencesEverySlot)
{
    LayoutBand b (8);
    CarrierFilter& f = b.filter;
    f.setBandwidth (20, b.table, false);
    for (int i = 0; i < 100; ++i)
    {
        f.glideStep();
        for (int s = 0; s < CarrierFilter::slotCount; ++s)
            f.process (std::sin (0.3 * i + s), s);
    }

    f.reset();
    EXPECT_EQ (f.glideRemaining, 0);
    EXPECT_TRUE (sameCoefficients (f.current, f.target));
    EXPECT_EQ (f.levelGain, f.targetLevelGain);
    for (int s = 0; s < CarrierFilter::slotCount; ++s)
        EXPECT_EQ (f.process (0.0, s), 0.0) << "slot " << s;
}

TEST (CarrierFilter, SlotsKeepSeparateHistories)
{
    LayoutBand b (8);
    CarrierFilter& f = b.filter;
    for (int i = 0; i < 64; ++i)
        f.process (std::sin (0.2 * i), CarrierFilter::periodicSlot);

    // The noise slot has seen nothing; handing over moves the periodic history out.
    EXPECT_EQ (f.process (0.0, CarrierFilter::noiseSlot), 0.0);
    CarrierFilter copy = f;
    const double periodicNext = copy.process (0.0, CarrierFilter::periodicSlot);
    ASSERT_NE (periodicNext, 0.0);

    f.handOverToFadingSlot();
    EXPECT_EQ (f.process (0.0, CarrierFilter::fadingSlot), periodicNext);
    EXPECT_EQ (f.process (0.0, CarrierFilter::periodicSlot), 0.0);
}

// Setting out on a glide, the noise slot's history follows the level compensation, down
// where the filter narrows and up where it widens, so that the pink carrier keeps its level
// where the filter changes faster than its history can follow; the periodic slots keep theirs.
TEST (CarrierFilter, NoiseSlotFollowsTheLevelCompensation)
{
    for (const auto& [from, to] : { std::pair{ 90.0, 20.0 }, std::pair{ 20.0, 90.0 } })
    {
        SCOPED_TRACE (testing::Message() << from << " % to " << to << " %");
        LayoutBand b (8);
        CarrierFilter& f = b.filter;
        f.setBandwidth (from, b.table, true);
        for (int i = 0; i < 300; ++i)
            for (int s = 0; s < CarrierFilter::slotCount; ++s)
                f.process (std::sin (0.05 * i + s), s);
        const CarrierFilter before = f;

        f.setBandwidth (to, b.table, false);
        const double k = before.levelGain / f.waypointLevelGain;
        ASSERT_EQ (k < 1.0, to < from);

        for (int s = 0; s < CarrierFilter::slotCount; ++s)
        {
            const double expected = s == CarrierFilter::noiseSlot ? k : 1.0;
            const BandPass& was = before.slots[s];
            const BandPass& is = f.slots[s];
            EXPECT_DOUBLE_EQ (is.section1.s1, was.section1.s1 * expected) << "slot " << s;
            EXPECT_DOUBLE_EQ (is.section1.s2, was.section1.s2 * expected) << "slot " << s;
            EXPECT_DOUBLE_EQ (is.section2.s1, was.section2.s1 * expected) << "slot " << s;
            EXPECT_DOUBLE_EQ (is.section2.s2, was.section2.s2 * expected) << "slot " << s;
        }
    }
}

/** Amplitude of the sinusoid of angular step `step` that best fits `y` (least squares over
    cosine and sine at that frequency): exact for a steady sinusoid whatever the length. */
double fittedAmplitude (const std::vector<double>& y, double step, int firstSample)
{
    double cc = 0.0, ss = 0.0, cs = 0.0, yc = 0.0, ys = 0.0;
    for (std::size_t i = 0; i < y.size(); ++i)
    {
        const double c = std::cos (step * (firstSample + static_cast<double> (i)));
        const double s = std::sin (step * (firstSample + static_cast<double> (i)));
        cc += c * c, ss += s * s, cs += c * s, yc += y[i] * c, ys += y[i] * s;
    }
    const double det = cc * ss - cs * cs;
    const double a = (yc * ss - ys * cs) / det, b = (ys * cc - yc * cs) / det;
    return std::hypot (a, b);
}

// A sine at the band centre passes every design at unit gain, so whatever the width does its
// level should stay put, although the glide is fast next to narrow filters' own time
// constants: in both directions (the transposed form misreads the states of narrow low
// resonances as the coefficients move, giving gaps and bursts of 10 to 50 dB), and into wide
// settings whose slow modes would otherwise swing for seconds. Out of the widest settings,
// whose state holds little of the centre frequency, a few dB remain.
TEST (CarrierFilter, ACentreFrequencySineKeepsItsLevelThroughWidthChanges)
{
    struct Case
    {
        int bands;
        double lowHz;
        int band;
        double from, to;
        double limitDb; // largest level deviation of a 5 ms window
    };
    const Case cases[] = {
        { 22, 100, 0, 100, 0, 1 },    { 22, 100, 0, 0, 100, 1 }, { 22, 100, 0, 0, 180, 1 }, // into slow lower poles
        { 22, 100, 0, 200, 0, 5.5 },                             // out of a design that holds little of the centre
        { 128, 100, 60, 150, 10, 1 }, { 7, 20, 0, 100, 0, 1 },   // 20 Hz wide to 1.25 Hz wide
        { 7, 20, 0, 0, 180, 1 },      { 7, 100, 6, 200, 54, 1 }, // a top band reaching Nyquist
    };

    for (const auto& c : cases)
    {
        PinkSpectrumTable table;
        table.build (48000);
        BandLayout layout;
        layout.compute (c.bands, c.lowHz, 16000, 48000);
        CarrierFilter f;
        f.design (layout.edgeHz[c.band], layout.edgeHz[c.band + 1], 48000, table, layout.centreHz[c.band]);
        f.setBandwidth (c.from, table, true);
        const double step = 2.0 * test::pi * f.reference.centreHz / 48000;

        int n = 0;
        auto run = [&] (bool glide)
        {
            if (glide)
                f.glideStep();
            return f.process (std::sin (step * n++), CarrierFilter::periodicSlot);
        };
        for (int i = 0; i < 96000; ++i)
            run (false);

        f.setBandwidth (c.to, table, false);
        double worst = 0.0;
        std::vector<double> window (240);
        for (int w = 0; w < 200; ++w)
        {
            const int first = n;
            for (double& y : window)
                y = run (true);
            worst = std::max (worst, std::abs (test::amplitudeToDb (fittedAmplitude (window, step, first))));
        }
        std::printf ("[          ] %d bands from %g Hz, band %d, %g %% to %g %%: worst 5 ms window %.2f dB\n", c.bands,
                     c.lowHz, c.band, c.from, c.to, worst);
        EXPECT_LT (worst, c.limitDb) << c.bands << " bands from " << c.lowHz << " Hz, band " << c.band << ", " << c.from
                                     << " % to " << c.to << " %";
    }
}

TEST (CarrierFilter, EffectiveBandwidth)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    struct Case
    {
        int32_t carrier;
        double setting, expected;
    };
    const Case cases[] = {
        { 2, 30, 100 }, // the sine is never filtered
        { 2, 200, 100 }, { 0, 30, 30 }, { 1, 195, 195 }, { 3, nan, 100 }, { 4, inf, 100 },
        { 5, 250, 200 }, { 6, -5, 0 },  { 9, 50, 50 }, // out-of-range carrier counts as the half sine
    };

    for (const auto& c : cases)
    {
        EngineSettings settings;
        settings.carrier = c.carrier;
        settings.carrierBandwidth = static_cast<float> (c.setting);
        EXPECT_EQ (effectiveCarrierBandwidth (settings), c.expected)
            << "carrier " << c.carrier << " setting " << c.setting;
    }
}

bool isStable (const BiquadSection& s) { return std::abs (s.a2) < 1.0 && std::abs (s.a1) < 1.0 + s.a2; }

// Any layout, rate and width: stable designs, a finite positive level compensation, and
// output that stays finite through glides and bounded once settled, for noise and
// full-scale steps alike.
TEST (CarrierFilter, RandomLayoutsAndWidthsStayBounded)
{
    test::SeededRandom random;
    PinkSpectrumTable table;

    for (int trial = 0; trial < 60; ++trial)
    {
        const double rate = random.logUniform (8000, 384000);
        const int bands = random.integer (1, 128);
        BandLayout layout;
        layout.compute (bands, random.logUniform (20, 20000), random.logUniform (20, 20000), rate);
        const int band = random.integer (0, layout.count - 1);
        table.build (rate);
        SCOPED_TRACE (testing::Message() << "rate " << rate << " band " << band << " of " << layout.count << " edges "
                                         << layout.edgeHz[band] << ".." << layout.edgeHz[band + 1]);

        CarrierFilter f;
        f.design (layout.edgeHz[band], layout.edgeHz[band + 1], rate, table, layout.centreHz[band]);
        f.setBandwidth (100, table, true);

        for (double width : { 0.0, 200.0, random.uniform (0, 200), random.uniform (0, 200) })
        {
            SCOPED_TRACE (testing::Message() << width << " %");
            f.setBandwidth (width, table, false);
            ASSERT_TRUE (std::isfinite (f.targetLevelGain) && f.targetLevelGain > 0.0);
            ASSERT_TRUE (isStable (f.target.section1) && isStable (f.target.section2));

            const int glide = f.glideRemaining;
            for (int i = 0; i < glide; ++i)
            {
                f.glideStep();
                ASSERT_TRUE (std::isfinite (f.process (random.uniform (-16, 16), i % CarrierFilter::slotCount)));
            }

            f.reset();
            double peak = 0.0;
            for (int i = 0; i < 8000; ++i)
            {
                const double x = i < 4000 ? random.uniform (-16, 16) : ((i / 500) % 2 ? 16.0 : -16.0);
                peak = std::max (peak, std::abs (f.process (x, i % CarrierFilter::slotCount)));
            }
            EXPECT_LT (peak, 16.0 * 4.0);
        }
    }
}
