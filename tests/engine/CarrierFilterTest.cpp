/*
 * These tests cover a band-pass carrier filter for one band, set up in a fixed order. First the
 * pink spectrum table is built for the rate, then the band is designed from its edges and centre,
 * then the width is set. The width is a percentage: 100 is the reference filter, 0 the narrowest,
 * 200 fully open. Each width change either jumps or glides the coefficients and the level gain
 * toward a target. The gain keeps pink noise at the reference power. Separate slots share the
 * coefficients but keep their own state, which can be moved, scaled or cleared.
 */
#include "engine/BandLayout.h"
#include "engine/CarrierFilter.h"
#include "engine/PinkNoise.h"

#include "support/SeededRandom.h"
#include "support/Spectrum.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace sibrel;

namespace
{

// This compares coefficients exactly and ignores the state values s1 and s2, so filters with
// different histories can still match.
bool sameCoefficients(const BandPass& a, const BandPass& b)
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

    // The width is set to 100 with the jump flag, so the filter starts already at the reference
    // with nothing left to glide.
    LayoutBand(int band, double rate = 48000.0)
    {
        table.build(rate);
        BandLayout layout;
        layout.compute(16, 100, 10000, rate);
        filter.design(layout.edgeHz[band], layout.edgeHz[band + 1], rate, table, layout.centreHz[band]);
        filter.setBandwidth(100, table, true);
    }
};

// Band edges whose reference filter has exactly bandwidth `b` around `fc`: with the two
// edges' prewarped product equal to the centre's square, the −3 dB points are the edges.
CarrierFilter filterWithBandwidth(double fc, double b, double fs, const PinkSpectrumTable& table)
{
    // This bisects the lower edge f in [0, fc] until tan(πf/fs)·tan(π(f+b)/fs) equals
    // tan²(πfc/fs). The product grows with f, so a product below the target moves lo up. 200
    // halvings shrink the interval far below double precision.
    const double tc2 = std::pow(std::tan(test::pi * fc / fs), 2);
    double lo = 0.0, hi = fc;
    for (int i = 0; i < 200; ++i)
    {
        const double f = 0.5 * (lo + hi);
        if (std::tan(test::pi * f / fs) * std::tan(test::pi * (f + b) / fs) < tc2)
            lo = f;
        else
            hi = f;
    }
    CarrierFilter filter;
    filter.design(lo, lo + b, fs, table, fc);
    return filter;
}

// Power of the generator's pink noise through the noise slot, level compensation applied.
double measuredNoisePower(CarrierFilter filter, int samples)
{
    PinkNoiseGenerator noise;
    // The generator is seeded with the same values on every call, so measurements at different
    // widths see the same noise.
    noise.seed(fixedNoiseSeed, 3, 0);
    // The first 2¹⁵ outputs are discarded, so the filter's start-up transient is not counted in
    // the power.
    for (int i = 0; i < 1 << 15; ++i)
        filter.process(noise.nextPink(), CarrierFilter::noiseSlot);

    double sum = 0.0;
    for (int i = 0; i < samples; ++i)
    {
        const double y = filter.process(noise.nextPink(), CarrierFilter::noiseSlot) * filter.levelGain;
        sum += y * y;
    }
    return sum / samples;
}

} // namespace

// The point of the level compensation: whatever the width, the pink carrier leaves the
// filter at the reference filter's power, so the band level the analysis promised holds.
TEST(CarrierFilter, NoisePowerStaysAtTheReferenceForEveryWidth)
{
    const double widths[] = { 0, 25, 50, 100, 150, 190, 195, 200 };

    for (int band : { 1, 8, 14 })
    {
        LayoutBand b(band);
        // Each test uses 2²² samples, about 4.2 million, to keep the estimate's spread well under
        // the tolerances.
        const double referenceMeasured = measuredNoisePower(b.filter, 1 << 22);
        // This first confirms that the reference filter's measured power matches its stored
        // referencePower within 0.1 dB.
        EXPECT_NEAR(test::powerToDb(referenceMeasured / b.filter.referencePower), 0.0, 0.1) << "band " << band;

        for (double width : widths)
        {
            CarrierFilter f = b.filter;
            f.setBandwidth(width, b.table, true);
            // Each width is then compared with the measured reference rather than the stored
            // power, so a shared error in the reference cancels out.
            EXPECT_NEAR(test::powerToDb(measuredNoisePower(f, 1 << 22) / referenceMeasured), 0.0, 0.25)
                << "band " << band << " at " << width << " %";
        }
    }
}

TEST(CarrierFilter, ReferenceWidthIsTheReferenceFilter)
{
    LayoutBand b(8);
    b.filter.setBandwidth(37, b.table, true);
    // Returning to 100 after another width must restore the exact reference, not a value close to
    // it, so levelGain compares equal to 1.0.
    b.filter.setBandwidth(100, b.table, true);

    EXPECT_EQ(b.filter.levelGain, 1.0);
    EXPECT_EQ(b.filter.openMix, 0.0);
    EXPECT_TRUE(sameCoefficients(b.filter.current, b.filter.reference));
}

TEST(CarrierFilter, NarrowestWidthHasAQOfAtLeast16)
{
    PinkSpectrumTable table;
    table.build(48000);

    struct Case
    {
        double fc, b, narrowest;
    };
    // The narrowest width is the smaller of B/8 and fc/16: 300/8 = 37.5 is below 1000/16 = 62.5,
    // while 400/16 = 25 is below 37.5.
    const Case cases[] = { { 1000, 300, 37.5 }, { 400, 300, 25 } };   // B/8, fc/16

    for (const auto& c : cases)
    {
        CarrierFilter f = filterWithBandwidth(c.fc, c.b, 48000, table);
        ASSERT_NEAR(f.referenceBandwidthHz, c.b, 1e-6);

        f.setBandwidth(0, table, true);
        EXPECT_NEAR(f.target.bandwidthHz, c.narrowest, 0.01 * c.narrowest) << c.fc << " Hz";
        EXPECT_NEAR(f.target.centreHz, c.fc, 1e-9);
        // This allows 1 % slack: centre over bandwidth, the Q, must be at least 15.84.
        EXPECT_GE(f.target.centreHz / f.target.bandwidthHz, 16.0 * 0.99);
    }
}

TEST(CarrierFilter, OpenShareAboveNinetyPercentWider)
{
    // The open share is zero up to 190 % and then rises linearly, (width − 190)/10: 195 gives 0.5,
    // 199 gives 0.9.
    const std::pair<double, double> cases[] = { { 150, 0.0 }, { 190, 0.0 }, { 195, 0.5 }, { 199, 0.9 }, { 200, 1.0 } };
    for (const auto& [width, mix] : cases)
    {
        LayoutBand b(8);
        b.filter.setBandwidth(width, b.table, true);
        EXPECT_NEAR(b.filter.openMix, mix, 1e-12) << width << " %";
    }
}

TEST(CarrierFilter, FullyOpenPassesBroadbandPinkAtTheBandPower)
{
    LayoutBand b(8);
    b.filter.setBandwidth(200, b.table, true);

    // At 200 % the filter passes the input through unchanged, with no level gain applied inside
    // process.
    for (double x : { 0.25, -1.0, 0.0, 3.0 })
        EXPECT_EQ(b.filter.process(x, CarrierFilter::noiseSlot), x);

    double total = 0.0;
    for (double p : b.table.power)
        total += p;
    // The level gain scales the full pink spectrum, the sum over the table, down to the reference
    // power.
    EXPECT_NEAR(b.filter.levelGain * b.filter.levelGain * total / b.filter.referencePower, 1.0, 1e-12);
}

TEST(CarrierFilter, GlideIsLinearAndLandsExactlyOnTheTarget)
{
    // A glide lasts rate/100 samples, a hundredth of a second: 480 at 48 kHz, 441 at 44.1 kHz, 80
    // at 8 kHz.
    const std::pair<double, int> rates[] = { { 48000, 480 }, { 44100, 441 }, { 8000, 80 } };

    for (const auto& [rate, samples] : rates)
    {
        SCOPED_TRACE(testing::Message() << rate << " Hz");
        LayoutBand b(8, rate);
        CarrierFilter& f = b.filter;
        const BandPass start = f.current;
        const double startGain = f.levelGain;

        f.setBandwidth(40, b.table, false);
        ASSERT_EQ(f.glideRemaining, samples);
        EXPECT_TRUE(sameCoefficients(f.current, start)) << "nothing moves before the first step";

        for (int i = 0; i < samples / 2; ++i)
            f.glideStep();
        // The exact midpoint exists only for an even count, so 441 skips this check.
        if (samples % 2 == 0)
        {
            EXPECT_NEAR(f.current.section1.a1, 0.5 * (start.section1.a1 + f.target.section1.a1), 1e-12);
            EXPECT_NEAR(f.current.section2.gain, 0.5 * (start.section2.gain + f.target.section2.gain), 1e-12);
            EXPECT_NEAR(f.levelGain, 0.5 * (startGain + f.targetLevelGain), 1e-12);
        }

        for (int i = samples / 2; i < samples - 1; ++i)
            f.glideStep();
        // The last step must land exactly on the target, with no error building up from the linear
        // steps.
        EXPECT_FALSE(sameCoefficients(f.current, f.target)) << "one step short";

        f.glideStep();
        EXPECT_TRUE(sameCoefficients(f.current, f.target));
        EXPECT_EQ(f.levelGain, f.targetLevelGain);
        EXPECT_EQ(f.glideRemaining, 0);

        // Asking for the current target again starts no new glide.
        f.setBandwidth(40, b.table, false);
        EXPECT_EQ(f.glideRemaining, 0) << "the same value again starts nothing";
    }
}

TEST(CarrierFilter, RightChannelFollowsTheLeftGlide)
{
    LayoutBand b(5);
    CarrierFilter& left = b.filter;
    CarrierFilter right = left;

    left.setBandwidth(160, b.table, false);
    // followLeft with false starts the same glide as the left channel, so after matching steps
    // both hold identical coefficients and gain.
    right.followLeft(left, false);
    for (int i = 0; i < 200; ++i)
    {
        left.glideStep();
        right.glideStep();
    }
    EXPECT_TRUE(sameCoefficients(left.current, right.current));
    EXPECT_EQ(left.levelGain, right.levelGain);

    const int remaining = right.glideRemaining;
    right.followLeft(left, false);
    EXPECT_EQ(right.glideRemaining, remaining) << "an unchanged value does not restart the glide";

    // With the jump flag set, the right channel takes the left's target at once and has no glide
    // left.
    left.setBandwidth(10, b.table, true);
    right.followLeft(left, true);
    EXPECT_TRUE(sameCoefficients(right.current, left.target));
    EXPECT_EQ(right.levelGain, left.levelGain);
    EXPECT_EQ(right.glideRemaining, 0);
}

TEST(CarrierFilter, ResetCompletesTheGlideAndSilencesEverySlot)
{
    LayoutBand b(8);
    CarrierFilter& f = b.filter;
    f.setBandwidth(20, b.table, false);
    for (int i = 0; i < 100; ++i)
    {
        f.glideStep();
        for (int s = 0; s < CarrierFilter::slotCount; ++s)
            f.process(std::sin(0.3 * i + s), s);
    }

    // The reset ends the glide at the target, rather than back at the start, and clears every
    // slot's state.
    f.reset();
    EXPECT_EQ(f.glideRemaining, 0);
    EXPECT_TRUE(sameCoefficients(f.current, f.target));
    EXPECT_EQ(f.levelGain, f.targetLevelGain);
    for (int s = 0; s < CarrierFilter::slotCount; ++s)
        EXPECT_EQ(f.process(0.0, s), 0.0) << "slot " << s;
}

TEST(CarrierFilter, SlotsKeepSeparateHistories)
{
    LayoutBand b(8);
    CarrierFilter& f = b.filter;
    for (int i = 0; i < 64; ++i)
        f.process(std::sin(0.2 * i), CarrierFilter::periodicSlot);

    // The noise slot has seen nothing; handing over moves the periodic history out.
    EXPECT_EQ(f.process(0.0, CarrierFilter::noiseSlot), 0.0);
    // The copy shows what the periodic slot would output next, without disturbing f.
    CarrierFilter copy = f;
    const double periodicNext = copy.process(0.0, CarrierFilter::periodicSlot);
    ASSERT_NE(periodicNext, 0.0);

    // After the handover, the fading slot continues exactly where the periodic slot was, and the
    // periodic slot starts from silence.
    f.handOverToFadingSlot();
    EXPECT_EQ(f.process(0.0, CarrierFilter::fadingSlot), periodicNext);
    EXPECT_EQ(f.process(0.0, CarrierFilter::periodicSlot), 0.0);
}

// Narrowing lowers the section gain; every slot's state follows it down by the same ratio,
// whether the width glides or jumps, so that history from the wider setting cannot ring out
// in the narrow one. Widening raises the gain and leaves the states alone.
TEST(CarrierFilter, SlotStatesFollowAFallingGainOnly)
{
    struct Case
    {
        double from, to;
        bool immediate;
    };
    const Case cases[] = { { 150, 20, true }, { 150, 20, false }, { 20, 150, true }, { 20, 150, false } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.from << " % to " << c.to << (c.immediate ? " %, a jump" : " %, a glide step"));
        LayoutBand b(8);
        CarrierFilter& f = b.filter;
        f.setBandwidth(c.from, b.table, true);
        for (int i = 0; i < 300; ++i)
            for (int s = 0; s < CarrierFilter::slotCount; ++s)
                f.process(std::sin(0.05 * i + s), s);
        const CarrierFilter before = f;

        f.setBandwidth(c.to, b.table, c.immediate);
        // After a glide starts, this single step is what changes the gain, so k1 and k2 are one
        // step's ratio rather than the full change.
        f.glideStep();  // after a jump there is nothing left to glide
        const double k1 = f.current.section1.gain / before.current.section1.gain;
        const double k2 = f.current.section2.gain / before.current.section2.gain;
        // This checks the premise: the gain falls only when narrowing.
        ASSERT_EQ(k1 < 1.0, c.to < c.from);

        for (int s = 0; s < CarrierFilter::slotCount; ++s)
        {
            const BandPass& was = before.slots[s];
            const BandPass& is = f.slots[s];
            // States scale by min(k, 1): narrowing shrinks them by the gain ratio, and widening
            // leaves them as they were.
            EXPECT_DOUBLE_EQ(is.section1.s1, was.section1.s1 * std::min(k1, 1.0)) << "slot " << s;
            EXPECT_DOUBLE_EQ(is.section1.s2, was.section1.s2 * std::min(k1, 1.0)) << "slot " << s;
            EXPECT_DOUBLE_EQ(is.section2.s1, was.section2.s1 * std::min(k2, 1.0)) << "slot " << s;
            EXPECT_DOUBLE_EQ(is.section2.s2, was.section2.s2 * std::min(k2, 1.0)) << "slot " << s;
        }
    }
}

TEST(CarrierFilter, EffectiveBandwidth)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    struct Case
    {
        int32_t carrier;
        double setting, expected;
    };
    // The cases expect the reference 100 for carrier 2 at any setting and for the non-finite
    // settings on carriers 3 and 4. Settings above 200 clamp to 200, and negative settings clamp
    // to 0.
    const Case cases[] = {
        { 2, 30, 100 },      // the sine is never filtered
        { 2, 200, 100 },
        { 0, 30, 30 },
        { 1, 195, 195 },
        { 3, nan, 100 },
        { 4, inf, 100 },
        { 5, 250, 200 },
        { 6, -5, 0 },
        { 9, 50, 50 },       // out-of-range carrier counts as the half sine
    };

    for (const auto& c : cases)
    {
        EngineSettings settings;
        settings.carrier = c.carrier;
        settings.carrierBandwidth = static_cast<float>(c.setting);
        EXPECT_EQ(effectiveCarrierBandwidth(settings), c.expected) << "carrier " << c.carrier << " setting " << c.setting;
    }
}

bool isStable(const BiquadSection& s)
{
    // These are the usual bounds for a two-pole denominator with coefficients a1 and a2: both
    // poles lie inside the unit circle.
    return std::abs(s.a2) < 1.0 && std::abs(s.a1) < 1.0 + s.a2;
}

// Any layout, rate and width: stable designs, a finite positive level compensation, and
// output that stays finite through glides and bounded once settled, for noise and
// full-scale steps alike.
TEST(CarrierFilter, RandomLayoutsAndWidthsStayBounded)
{
    test::SeededRandom random;
    PinkSpectrumTable table;

    for (int trial = 0; trial < 60; ++trial)
    {
        const double rate = random.logUniform(8000, 384000);
        const int bands = random.integer(1, 128);
        BandLayout layout;
        // The two edge frequencies are drawn independently, and the band index uses layout.count,
        // the number of bands the layout actually made.
        layout.compute(bands, random.logUniform(20, 20000), random.logUniform(20, 20000), rate);
        const int band = random.integer(0, layout.count - 1);
        table.build(rate);
        SCOPED_TRACE(testing::Message() << "rate " << rate << " band " << band << " of " << layout.count
                                        << " edges " << layout.edgeHz[band] << ".." << layout.edgeHz[band + 1]);

        CarrierFilter f;
        f.design(layout.edgeHz[band], layout.edgeHz[band + 1], rate, table, layout.centreHz[band]);
        // This starts at the reference, so each width below glides from wherever the previous one
        // ended.
        f.setBandwidth(100, table, true);

        // The widths always include both ends, 0 and 200, plus two random widths.
        for (double width : { 0.0, 200.0, random.uniform(0, 200), random.uniform(0, 200) })
        {
            SCOPED_TRACE(testing::Message() << width << " %");
            f.setBandwidth(width, table, false);
            ASSERT_TRUE(std::isfinite(f.targetLevelGain) && f.targetLevelGain > 0.0);
            ASSERT_TRUE(isStable(f.target.section1) && isStable(f.target.section2));

            const int glide = f.glideRemaining;
            for (int i = 0; i < glide; ++i)
            {
                f.glideStep();
                // During the glide, inputs of up to ±16 are spread round-robin over the slots, and
                // every output must be finite.
                ASSERT_TRUE(std::isfinite(f.process(random.uniform(-16, 16), i % CarrierFilter::slotCount)));
            }

            f.reset();
            double peak = 0.0;
            for (int i = 0; i < 8000; ++i)
            {
                // The first 4000 samples are noise. The rest form a ±16 square wave that flips
                // every 500 samples, so the filter is driven with full-scale steps.
                const double x = i < 4000 ? random.uniform(-16, 16) : ((i / 500) % 2 ? 16.0 : -16.0);
                peak = std::max(peak, std::abs(f.process(x, i % CarrierFilter::slotCount)));
            }
            // The peak must stay below four times the largest input.
            EXPECT_LT(peak, 16.0 * 4.0);
        }
    }
}
