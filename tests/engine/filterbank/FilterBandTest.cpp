// The filter-bank analysis: band envelopes, their coefficients, and silence.

#include "engine/filterbank/FilterBankTestEngine.h"

#include "engine/bands/BandLayout.h"
#include "engine/filterbank/FilterBand.h"

#include "support/Spectrum.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>

using namespace sibrel;

// The detector's promise: band and quadrature are equal and 90° apart at the centre, so a
// steady sine there gives a constant power, no emphasis, and an envelope at its RMS.
TEST (FilterBandAnalysis, SteadySineAtTheCentreSettlesOnItsRms)
{
    struct Case
    {
        double rate;
        int bands;
        float start, end;
        int band;
        double amplitude;
    };
    const Case cases[] = {
        { 48000, 16, 100, 10000, 5, 0.5 },   // mid band
        { 48000, 16, 100, 10000, 0, 1.0 },   // 100 Hz: full emphasis
        { 44100, 22, 100, 10000, 21, 0.25 }, // top band
        { 8000, 8, 100, 10000, 7, 1.0 },     // top centre limited to 3600 Hz
        { 96000, 128, 20, 20000, 64, 0.1 },  // narrow bands
        { 48000, 1, 140, 140, 0, 2.0 },      // one band
    };

    for (const Case& c : cases)
    {
        SCOPED_TRACE (testing::Message() << c.bands << " bands at " << c.rate << " Hz, band " << c.band);
        auto engine = test::makeFilterBank (test::filterBankSettings (c.bands, c.start, c.end), c.rate);
        FilterBand& band = engine->activeBands().bands[c.band];
        const double f = band.centreHz / c.rate;

        const int settle = static_cast<int> (c.rate), measure = static_cast<int> (0.2 * c.rate);
        double lo = 1e300, hi = 0.0;
        for (int i = 0; i < settle + measure; ++i)
        {
            const double x = c.amplitude * std::sin (2.0 * test::pi * f * i);
            const double e =
                band.analyse (0, x, engine->activeBands().powerCoef, engine->attackCoef, engine->releaseCoef);
            if (i >= settle)
                lo = std::min (lo, e), hi = std::max (hi, e);
        }

        const double rms = c.amplitude / std::sqrt (2.0);
        EXPECT_LT (std::abs (lo / rms - 1.0), 0.01);
        EXPECT_LT (std::abs (hi / rms - 1.0), 0.01);
    }
}

TEST (FilterBandAnalysis, EmphasisFallsWithTheSquareOfTheCentreAbove140Hz)
{
    PinkSpectrumTable table;
    table.build (48000);
    auto set = std::make_unique<BandSet>();

    const std::pair<double, double> cases[] = { { 60, 4.0 }, { 140, 4.0 }, { 280, 1.0 }, { 1400, 0.04 } };
    for (const auto& [centre, emphasis] : cases)
    {
        const BandRange range = effectiveBandRange (centre, centre, 48000, 1);
        set->rebuild (1, range.lo, range.hi, 48000, table);
        ASSERT_NEAR (set->bands[0].centreHz, centre, 1e-9);
        for (const EnvelopeDetector& d : set->bands[0].detector)
            EXPECT_NEAR (d.emphasis, emphasis, 1e-12) << centre << " Hz";
    }
}

TEST (FilterBandAnalysis, EnvelopeCoefficientsFollowAttackAndRelease)
{
    struct Case
    {
        double rate;
        float attackMs, releaseMs;
        double attackCoef, releaseCoef;
    };
    const Case cases[] = {
        { 48000, 0.5f, 5.0f, std::exp (-1.0 / 24.0), std::exp (-1.0 / 240.0) },
        { 8000, 100.0f, 500.0f, std::exp (-1.0 / 800.0), std::exp (-1.0 / 4000.0) },
        { 48000, 0.1f, 1000.0f, std::exp (-1.0 / 24.0), std::exp (-1.0 / 24000.0) }, // limited to 0.5 / 500
    };

    for (const Case& c : cases)
    {
        EngineSettings s = test::filterBankSettings();
        s.attackMs = c.attackMs;
        s.releaseMs = c.releaseMs;
        auto engine = test::makeFilterBank (s, c.rate);
        EXPECT_DOUBLE_EQ (engine->attackCoef, c.attackCoef) << c.attackMs << " ms at " << c.rate;
        EXPECT_DOUBLE_EQ (engine->releaseCoef, c.releaseCoef) << c.releaseMs << " ms at " << c.rate;
    }
}

// Flushing thresholds in every state: after the release, silence leaves exact zeros behind,
// not denormals, and the output is exactly silent.
TEST (FilterBandAnalysis, SilenceDrivesEveryEnvelopeToExactlyZero)
{
    for (const int bands : { 16, 128 })
    {
        for (const InstructionSet loop : test::availableBandLoops())
        {
            SCOPED_TRACE (testing::Message() << bands << " bands, " << test::loopName (loop));
            auto engine = test::makeFilterBank (test::filterBankSettings (bands, 20, 20000), 48000, loop);

            test::Stereo noise = test::pinkNoise (24000, 4.0);
            test::processInBlocks (*engine, noise);
            test::Stereo silence (4 * 48000); // the narrowest low bands ring for seconds
            test::processInBlocks (*engine, silence);

            // The narrowest bands' filters may still ring, far below the envelope's threshold,
            // but no filter state is left between 0 and its own.
            auto flushed = [] (double x) { return x == 0.0 || std::abs (x) >= BiquadSection::stateFlush; };
            const BandSet& set = engine->activeBands();
            for (int i = 0; i < set.bandCount; ++i)
            {
                for (const EnvelopeDetector& d : set.bands[i].detector)
                {
                    ASSERT_EQ (d.envelope, 0.0) << "band " << i;
                    ASSERT_EQ (d.fastPower, 0.0) << "band " << i;
                    ASSERT_EQ (d.slowPower, 0.0) << "band " << i;
                    ASSERT_TRUE (flushed (d.lastQuadrature)) << "band " << i;
                }
                for (const BandPass& analysis : set.bands[i].analysis)
                    for (const BiquadSection* section : { &analysis.section1, &analysis.section2 })
                        ASSERT_TRUE (flushed (section->s1) && flushed (section->s2)) << "band " << i;
            }
            for (std::size_t i = silence.size() - 256; i < silence.size(); ++i)
                ASSERT_TRUE (silence.left[i] == 0.0f && silence.right[i] == 0.0f) << i;
        }
    }
}

TEST (FilterBandAnalysis, OverlapCompensationOnlyEverTurnsBandsDown)
{
    PinkSpectrumTable table;
    table.build (48000);
    auto set = std::make_unique<BandSet>();

    for (const int bands : { 1, 4, 16, 128 })
    {
        set->rebuild (bands, 100, 10000, 48000, table);
        double lowest = 1.0;
        for (int i = 0; i < bands; ++i)
        {
            EXPECT_LE (set->bands[i].overlapNorm, 1.0);
            lowest = std::min (lowest, set->bands[i].overlapNorm);
        }
        // Neighbouring carrier filters overlap; a single band has none.
        if (bands == 1)
        {
            EXPECT_EQ (lowest, 1.0);
        }
        else
        {
            EXPECT_LT (lowest, 1.0);
        }
    }
}
