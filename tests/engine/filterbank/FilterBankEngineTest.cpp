// The filter-bank engine's lifecycle: settings, layout crossfades, band gains and meters,
// and the vectorised band loop against the per-band loop.

#include "engine/filterbank/FilterBankTestEngine.h"

#include "engine/common/InternalBlock.h"
#include "engine/filterbank/BandLoop.h"
#include "engine/filterbank/FilterBankEngine.h"

#include "support/BoundsFixture.h"
#include "support/SeededRandom.h"
#include "support/Spectrum.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <functional>
#include <iterator>
#include <limits>
#include <memory>
#include <vector>

using namespace sibrel;

namespace
{
// Non-finite values for the sanitising cases and the bounds test. A NaN compares unequal to
// everything, so the case that keeps a NaN bandwidth checks it with std::isnan rather than ==.
constexpr float notANumber = std::numeric_limits<float>::quiet_NaN();
constexpr float infinity = std::numeric_limits<float>::infinity();

// Forks a running engine through FilterBankEngine's copy constructor. The crossfade test alters
// each fork (active set, crossfading flag) and runs it alone next to the original.
std::unique_ptr<FilterBankEngine> copyOf (const FilterBankEngine& engine)
{
    return std::make_unique<FilterBankEngine> (engine);
}

// Largest magnitude over n samples. It returns 0 when n is 0 because m starts at 0. Callers use it
// as a level for tolerances, never as a divisor on its own.
double maxAbs (const double* x, int n)
{
    double m = 0.0;
    for (int i = 0; i < n; ++i)
        m = std::max (m, std::abs (x[i]));
    return m;
}

/** Runs 5 s of noise through `loop` and the per-band loop side by side, with a change of
    settings every 0.3 s, and compares the summed bands of every block. */
void expectSameAsPerBand (InstructionSet loop)
{
    // Pass/fail for every block hangs on the summed-band difference and the per-band meters. The
    // worst relative difference is printed once at the end.
    SCOPED_TRACE (test::loopName (loop));
    EngineSettings s = test::filterBankSettings (22);
    // Both engines use the same seed, so noise carriers draw the same sequence and any difference
    // comes from the band loop alone. InstructionSet::portable is the per-band reference.
    auto vector = test::makeFilterBank (s, 48000, loop, 0xC0FFEEu);
    auto perBand = test::makeFilterBank (s, 48000, InstructionSet::portable, 0xC0FFEEu);
    // Guards against the factory handing back a different loop. That would turn the comparison
    // into portable against itself.
    ASSERT_EQ (vector->bandLoop(), loop);

    // Each entry edits the one `s` kept across steps, so changes accumulate. Band 3 stays at −60
    // dB from step 2 on, and the bandwidth set in step 6 holds until step 9 changes it. Band-count
    // and minFrequency edits start layout crossfades; carrier and bandwidth edits start fades and
    // glides.
    const std::function<void (EngineSettings&)> automation[] = {
        [] (auto& e) { e.carrierBandwidth = 0.0f; },
        [] (auto& e) { e.bandGainDb[3] = -60.0f, e.bandGainDb[10] = 12.0f; },
        [] (auto& e) { e.bandCount = 23; },
        [] (auto& e) { e.carrierBandwidth = 200.0f, e.carrier = 1; },
        [] (auto& e) { e.noiseWidth = 0.3f, e.inputWidth = 2.0f; },
        [] (auto& e) { e.carrierBandwidth = 54.0f, e.minFrequency = 40.0f; },
        [] (auto& e) { e.bandCount = 128, e.carrier = 0; },
        [] (auto& e) { e.attackMs = 30.0f, e.releaseMs = 200.0f, e.bandGainDb[100] = -20.0f; },
        [] (auto& e) { e.bandCount = 7, e.carrierBandwidth = 195.0f; },
        [] (auto& e) { e.outputGainDb = 6.0f, e.carrier = 4, e.bandCount = 30; },
        [] (auto& e) { e.carrierBandwidth = 20.0f; },
        [] (auto& e) { e.carrier = 2, e.bandGainDb[5] = -10.0f; },
        [] (auto& e) { e.carrier = 6, e.minFrequency = 100.0f; },
        [] (auto& e) { e.carrier = 3, e.carrierBandwidth = 198.0f; },
        [] (auto& e) { e.carrier = 5, e.bandCount = 64; },
        [] (auto& e) { e.carrier = 1; },
    };
    // 16 automation steps.
    constexpr int steps = static_cast<int> (std::size (automation));

    // 64 × 225 = 14400 samples, 0.3 s at 48 kHz. A 480-sample crossfade is 2 × 225 + 30, so it
    // ends 30 samples into a third block.
    const int blocksPerStep = 64, block = 225; // 0.3 s a step, blocks that do not divide the crossfade
    // 16 × 64 × 225 = 230400 samples of pink noise at 3.0, seed 4242, so the input is the same on
    // every run.
    test::Stereo input = test::pinkNoise (static_cast<std::size_t> (steps * blocksPerStep * block), 3.0, 4242u);
    double worst = 0.0;

    for (int step = 0; step < steps; ++step)
    {
        // The same mutated settings go to both engines before the step's first block, so both
        // start each change on the same sample.
        automation[step](s);
        vector->applySettings (s);
        perBand->applySettings (s);

        for (int b = 0; b < blocksPerStep; ++b)
        {
            const std::size_t at = static_cast<std::size_t> ((step * blocksPerStep + b) * block);
            // Engines process in place, so `a` goes to the vector loop and its copy `p` to the
            // per-band loop, both from the same slice.
            test::Stereo a (block);
            std::copy_n (input.left.begin() + at, block, a.left.begin());
            std::copy_n (input.right.begin() + at, block, a.right.begin());
            test::Stereo p = a;
            vector->process (a.left.data(), a.right.data(), block);
            perBand->process (p.left.data(), p.right.data(), block);

            // Rounding differences scale with the signal: relative to full scale or to the
            // block's level where that is higher (the wide-to-narrow glide rings far above it).
            const double level = std::max (
                { 1.0, maxAbs (perBand->scratch.synth[0], block), maxAbs (perBand->scratch.synth[1], block) });
            // Each difference is divided by max(1, the reference's peak). A quiet block is judged
            // against full scale; a ringing block louder than 1 is judged against its own peak.
            // For example, a peak of 40 turns an absolute difference of 4e-8 into 1e-9.
            for (int ch = 0; ch < 2; ++ch)
                for (int t = 0; t < block; ++t)
                {
                    const double difference = std::abs (vector->scratch.synth[ch][t] - perBand->scratch.synth[ch][t]);
                    worst = std::max (worst, difference / level);
                }
            // Meters are floats, so they are held to a relative 1e-6 with a floor of 1e-6 absolute
            // below full scale. Only the active set's bands are compared.
            for (int i = 0; i < vector->activeBandCount(); ++i)
            {
                const float peak = perBand->activeBands().bands[i].peakMeter;
                ASSERT_NEAR (vector->activeBands().bands[i].peakMeter, peak, 1e-6f * std::max (1.0f, peak))
                    << "band " << i;
            }
        }
    }

    std::printf ("[          ] %s: largest difference of the summed bands: %.3g of full scale or of the level\n",
                 test::loopName (loop), worst);
    // 1e-9 of full scale or of the level is far below a float sample's resolution, so only
    // double-precision rounding is tolerated.
    EXPECT_LT (worst, 1e-9);
}

/** Every carrier type followed by every other: a change held 48 samples (the next change
    interrupts its fade) and then one held until its fade is over, in blocks that start the
    fades anywhere. Some changes come with a carrier-filter glide or a layout crossfade. The
    vectorised loop must agree with the per-band loop and render every block itself. */
void expectCarrierChangesSameAsPerBand (InstructionSet loop)
{
    SCOPED_TRACE (test::loopName (loop));
    // 21 bands at 54 % width. The band-count toggle below switches between 21 and 26.
    EngineSettings s = test::filterBankSettings (21);
    s.carrierBandwidth = 54.0f;
    auto vector = test::makeFilterBank (s, 48000, loop, 0xC0FFEEu);
    auto perBand = test::makeFilterBank (s, 48000, InstructionSet::portable, 0xC0FFEEu);

    // Lengths cycle 64, 1, 37, 96, 13, 200 (411 samples a cycle). Successive changes therefore
    // land at different offsets inside a block, including single-sample blocks.
    const int blockLengths[] = { 64, 1, 37, 96, 13, 200 };
    test::Stereo input = test::pinkNoise (48000, 3.0, 4242u);
    // `position` is the read point in the input. `block` only counts blocks to pick the next
    // length from the cycle.
    std::size_t position = 0, block = 0;
    int pair = 0, fadingBlocks = 0;
    double worst = 0.0;

    auto run = [&] (int samples)
    {
        for (int done = 0; done < samples;)
        {
            // The next length in the cycle, cut to what remains of the run, so a run of 48 samples
            // ends exactly 48 samples after the change.
            const int n = std::min (blockLengths[block++ % std::size (blockLengths)], samples - done);
            // The vector loop must accept the active set, and the standby set while crossfading,
            // before every block. A fall-back to another loop would let the comparison pass
            // without exercising it.
            ASSERT_TRUE (vectorBandLoopHandles (vector->activeBands())
                         && (! vector->crossfading || vectorBandLoopHandles (vector->standbyBands())))
                << "sample " << position;
            test::Stereo a (static_cast<std::size_t> (n));
            std::copy_n (input.left.begin() + static_cast<long> (position), n, a.left.begin());
            std::copy_n (input.right.begin() + static_cast<long> (position), n, a.right.begin());
            test::Stereo p = a;
            vector->process (a.left.data(), a.right.data(), n);
            perBand->process (p.left.data(), p.right.data(), n);
            // Counts blocks in which band 0's left oscillator is still fading. The final check
            // uses this count to prove that fades were actually rendered.
            fadingBlocks += vector->activeBands().bands[0].oscillator[0].isFading() ? 1 : 0;

            const double level =
                std::max ({ 1.0, maxAbs (perBand->scratch.synth[0], n), maxAbs (perBand->scratch.synth[1], n) });
            for (int ch = 0; ch < 2; ++ch)
                for (int t = 0; t < n; ++t)
                    worst = std::max (worst,
                                      std::abs (vector->scratch.synth[ch][t] - perBand->scratch.synth[ch][t]) / level);
            for (int i = 0; i < vector->activeBandCount(); ++i)
            {
                const float peak = perBand->activeBands().bands[i].peakMeter;
                ASSERT_NEAR (vector->activeBands().bands[i].peakMeter, peak, 1e-6f * std::max (1.0f, peak))
                    << "band " << i << ", sample " << position;
            }
            position += static_cast<std::size_t> (n);
            done += n;
        }
    };
    // The same carrier value goes to both engines before the same sample.
    auto change = [&] (int carrier)
    {
        s.carrier = carrier;
        vector->applySettings (s);
        perBand->applySettings (s);
    };

    // Carriers 0 to 6, every ordered pair except a carrier to itself: 42 transitions.
    for (int from = 0; from < 7; ++from)
        for (int to = 0; to < 7; ++to)
        {
            if (from == to)
                continue;
            SCOPED_TRACE (::testing::Message() << "carrier " << from << " to " << to);
            // Every fifth pair, from the second on, swaps the width between 180 and 30. The first
            // swap goes from 54 to 180 because 54 < 100. The glide then runs under the carrier
            // fade.
            if (pair % 5 == 1)
                s.carrierBandwidth = s.carrierBandwidth < 100.0f ? 180.0f : 30.0f; // a glide under the fade
            // Pairs 4, 13, 22, 31 and 40 toggle 21 and 26 bands, starting a layout crossfade under
            // the fade.
            if (pair % 9 == 4)
                s.bandCount = s.bandCount == 21 ? 26 : 21; // a layout crossfade under the fade
            ++pair;
            // Switching to `from` and holding it 48 samples leaves that fade unfinished when `to`
            // arrives. The following run of fadeSamples + 60 lets the second fade finish with 60
            // samples to spare.
            change (from);
            run (48);
            change (to);
            run (carrier::fadeSamples + 60);
        }

    // More fading blocks than ordered pairs, so on average each transition was observed mid-fade
    // in over one block.
    EXPECT_GT (fadingBlocks, 42);
    std::printf ("[          ] %s: largest difference of the summed bands: %.3g of full scale or of the level\n",
                 test::loopName (loop), worst);
    EXPECT_LT (worst, 1e-9);
}
} // namespace

TEST (FilterBankEngine, SanitisesSettingsWithDefaultsAndLimits)
{
    // One case per field: a mutation of a default EngineSettings and a predicate on the sanitised
    // copy.
    struct Case
    {
        const char* name;
        std::function<void (EngineSettings&)> set;
        std::function<bool (const EngineSettings&)> holds;
    };
    // Out-of-range values clamp to the nearest limit (500 bands to 128, start 5 Hz to 20, gain 40
    // dB to 12). Non-finite values take the default (start NaN to 100, gain NaN to −3, band gain
    // NaN to 0). Carrier bandwidth and bit depth pass through unchanged, even as NaN or 2.
    const Case cases[] = {
        { "bands 0", [] (auto& s) { s.bandCount = 0; }, [] (auto& s) { return s.bandCount == 1; } },
        { "bands 500", [] (auto& s) { s.bandCount = 500; }, [] (auto& s) { return s.bandCount == 128; } },
        { "carrier -3", [] (auto& s) { s.carrier = -3; }, [] (auto& s) { return s.carrier == 0; } },
        { "carrier 9", [] (auto& s) { s.carrier = 9; }, [] (auto& s) { return s.carrier == 6; } },
        { "start NaN", [] (auto& s) { s.minFrequency = notANumber; },
          [] (auto& s) { return s.minFrequency == 100.0f; } },
        { "start 5", [] (auto& s) { s.minFrequency = 5; }, [] (auto& s) { return s.minFrequency == 20.0f; } },
        { "end inf", [] (auto& s) { s.maxFrequency = infinity; }, [] (auto& s) { return s.maxFrequency == 10000.0f; } },
        { "end 30000", [] (auto& s) { s.maxFrequency = 30000; }, [] (auto& s) { return s.maxFrequency == 20000.0f; } },
        { "input width -1", [] (auto& s) { s.inputWidth = -1; }, [] (auto& s) { return s.inputWidth == 0.0f; } },
        { "noise width NaN", [] (auto& s) { s.noiseWidth = notANumber; },
          [] (auto& s) { return s.noiseWidth == 1.0f; } },
        { "noise width 3", [] (auto& s) { s.noiseWidth = 3; }, [] (auto& s) { return s.noiseWidth == 2.0f; } },
        { "attack -inf", [] (auto& s) { s.attackMs = -infinity; }, [] (auto& s) { return s.attackMs == 0.5f; } },
        { "release 0", [] (auto& s) { s.releaseMs = 0; }, [] (auto& s) { return s.releaseMs == 5.0f; } },
        { "gain NaN", [] (auto& s) { s.outputGainDb = notANumber; }, [] (auto& s) { return s.outputGainDb == -3.0f; } },
        { "gain 40", [] (auto& s) { s.outputGainDb = 40; }, [] (auto& s) { return s.outputGainDb == 12.0f; } },
        { "band gain NaN", [] (auto& s) { s.bandGainDb[7] = notANumber; },
          [] (auto& s) { return s.bandGainDb[7] == 0.0f; } },
        { "band gain -100", [] (auto& s) { s.bandGainDb[0] = -100; },
          [] (auto& s) { return s.bandGainDb[0] == -60.0f; } },
        { "bandwidth untouched", [] (auto& s) { s.carrierBandwidth = notANumber; },
          [] (auto& s) { return std::isnan (s.carrierBandwidth); } },
        { "bit depth untouched", [] (auto& s) { s.bitDepth = 2; }, [] (auto& s) { return s.bitDepth == 2.0f; } },
    };

    // Every case starts from a fresh default EngineSettings, so each checks one field with all the
    // others at their defaults.
    for (const Case& c : cases)
    {
        EngineSettings s;
        c.set (s);
        // sanitiseSettings is static and returns the corrected settings; `s` itself is only read.
        EXPECT_TRUE (c.holds (FilterBankEngine::sanitiseSettings (s))) << c.name;
    }
}

// The crossfading engine against two copies taken when the crossfade starts, one that only
// hears the old set and one that only hears the new: every sample must be the equal-power
// mix of the two, the old set at full level on the first sample, the new alone at the end.
TEST (FilterBankEngine, LayoutChangeCrossfadesWithEqualPowerOverTenMilliseconds)
{
    // `length` is the expected crossfade in samples, 10 ms at `rate`: 480 at 48 kHz, 80 at 8 kHz,
    // 441 at 44.1 kHz.
    struct Case
    {
        double rate;
        int length;
        InstructionSet loop;
    };
    const InstructionSet fastest = fastestBandLoop();
    const Case cases[] = { { 48000, 480, fastest },
                           { 48000, 480, InstructionSet::portable },
                           { 8000, 80, fastest },
                           { 44100, 441, fastest } };

    for (const Case& c : cases)
    {
        SCOPED_TRACE (testing::Message() << c.rate << " Hz, " << test::loopName (c.loop));
        // The 4096-sample warm-up fills filter and envelope states, so the copies below fork an
        // engine with history rather than a silent one.
        EngineSettings s = test::filterBankSettings (16);
        auto engine = test::makeFilterBank (s, c.rate, c.loop);
        test::Stereo warmUp = test::pinkNoise (4096, 1.0);
        test::processInBlocks (*engine, warmUp);

        // 17 instead of 16 bands is a layout change. It must start the crossfade at once, with the
        // 17-band set in standby.
        s.bandCount = 17;
        engine->applySettings (s);
        ASSERT_TRUE (engine->crossfading);
        ASSERT_EQ (engine->crossfadeLength, c.length);
        ASSERT_EQ (engine->standbyBands().bandCount, 17);

        // This fork keeps playing the active 16-band set alone. Its stored band count goes back to
        // 16 to match that set.
        auto oldOnly = copyOf (*engine);
        oldOnly->crossfading = false;
        oldOnly->settings.bandCount = 16;
        // activeSet is 0 or 1, so 1 − activeSet makes this fork play the 17-band standby set
        // alone, without a crossfade.
        auto newOnly = copyOf (*engine);
        newOnly->crossfading = false;
        newOnly->activeSet = 1 - engine->activeSet;

        // At 48 kHz the block is 240, so the fade ends exactly at the end of the second block. At
        // 8 kHz it is 40. Three blocks always run past the end of the fade.
        const int block = (c.length + 1) / 2; // 441 at 44.1 kHz: ends one sample into the second block
        test::Stereo input = test::pinkNoise (static_cast<std::size_t> (3 * block), 1.0, 99u);
        for (int b = 0; b < 3; ++b)
        {
            float* l = input.left.data() + b * block;
            float* r = input.right.data() + b * block;
            // `o` and `n` are copies of the slice for the two forks. The crossfading engine
            // processes the input buffer itself in place.
            test::Stereo o (block), n (block);
            std::copy_n (l, block, o.left.begin()), std::copy_n (r, block, o.right.begin());
            n = o;
            oldOnly->process (o.left.data(), o.right.data(), block);
            newOnly->process (n.left.data(), n.right.data(), block);
            engine->process (l, r, block);

            for (int ch = 0; ch < 2; ++ch)
            {
                const double* mixed = engine->scratch.synth[ch];
                const double* before = oldOnly->scratch.synth[ch];
                const double* after = newOnly->scratch.synth[ch];
                // The tolerance is 1e-12 of the two peaks added, so it scales with the block's
                // level.
                const double scale = maxAbs (before, block) + maxAbs (after, block);
                for (int t = 0; t < block; ++t)
                {
                    const int position = b * block + t;
                    // Past the fade the engine must give exactly the new set's output, not merely
                    // a close one.
                    if (position >= c.length)
                    {
                        ASSERT_EQ (mixed[t], after[t]) << "after the crossfade, sample " << position;
                        continue;
                    }
                    // Gains are √(1−g) and √g, whose squares add to 1. At 48 kHz, sample 120 has g
                    // = 0.25, so the gains are about 0.866 on the old set and 0.5 on the new.
                    const double g = static_cast<double> (position) / c.length;
                    const double expected = std::sqrt (1.0 - g) * before[t] + std::sqrt (g) * after[t];
                    ASSERT_NEAR (mixed[t], expected, 1e-12 * scale) << "sample " << position;
                }
                if (b == 0)
                {
                    // At position 0, g is 0 and the new set's gain is √0 = 0, so the mix must
                    // equal the old set's sample exactly.
                    EXPECT_EQ (mixed[0], before[0]) << "the old set alone on the first sample";
                }
            }
            // At 48 kHz the crossfade is still running after block 0 (240 < 480) and over after
            // block 1 (480 is not < 480).
            EXPECT_EQ (engine->crossfading, (b + 1) * block < c.length) << "block " << b;
        }
        // Once the fade ends, the 17-band set is the active one.
        EXPECT_EQ (engine->activeBandCount(), 17);
    }
}

// A large layout is designed over several blocks, at most max(32, block) bands a block, and
// its crossfade starts in a block of its own; it must end where a one-step build ends, and
// still fade over 10 ms.
TEST (FilterBankEngine, LargeLayoutIsBuiltOverBlocksAndEndsLikeAOneStepBuild)
{
    // `blocksBeforeFade` is how many blocks the 128-band build needs before its crossfade starts.
    struct Case
    {
        int block;
        int blocksBeforeFade;
    };
    // The build does max(32, block) bands a block. 256 covers all 128 at once, so the fade starts
    // in applySettings itself. 64 needs 2 blocks, 48 needs 3 (48, 96, 128), and 16 is raised to
    // 32, so 4.
    const Case cases[] = { { 256, 0 }, { 64, 2 }, { 48, 3 }, { 16, 4 } };

    for (const Case& c : cases)
    {
        SCOPED_TRACE (testing::Message() << c.block << "-sample blocks");
        EngineSettings s = test::filterBankSettings (16);
        auto engine = test::makeFilterBank (s);
        // 4608 = 18 × 256 = 72 × 64 = 96 × 48 = 288 × 16, so every case processes whole blocks.
        test::Stereo audio = test::pinkNoise (4608, 1.0); // whole blocks of every size
        test::processInBlocks (*engine, audio, c.block);

        s.bandCount = 128;
        s.minFrequency = 20.0f;
        s.maxFrequency = 20000.0f;
        s.carrierBandwidth = 150.0f;
        int blocks = 0;
        // The same settings are applied again after each block, as a session hands them in before
        // every block. The cap of 10 blocks ends the loop if the crossfade never starts.
        for (engine->applySettings (s); ! engine->crossfading && blocks < 10; engine->applySettings (s))
        {
            EXPECT_EQ (engine->activeBandCount(), 16) << "the old layout is heard until the crossfade";
            engine->process (audio.left.data(), audio.right.data(), c.block);
            ++blocks;
        }
        EXPECT_EQ (blocks, c.blocksBeforeFade);
        ASSERT_TRUE (engine->crossfading);

        // Reference built in one call from the same effective range, rate and pink table as the
        // engine. Every compared coefficient must then be bit-identical to the incremental build.
        const BandRange range = effectiveBandRange (20.0, 20000.0, 48000.0, 128);
        auto oneStep = std::make_unique<BandSet>();
        oneStep->rebuild (128, range.lo, range.hi, 48000.0, engine->pinkTable);
        oneStep->setCarrierBandwidth (150.0, engine->pinkTable, true);
        const BandSet& built = engine->standbyBands();
        ASSERT_EQ (built.bandCount, 128);
        EXPECT_EQ (built.lowHz, oneStep->lowHz);
        EXPECT_EQ (built.highHz, oneStep->highHz);
        EXPECT_EQ (built.powerCoef, oneStep->powerCoef);
        for (int b = 0; b < 128; ++b)
        {
            const FilterBand& x = built.bands[b];
            const FilterBand& y = oneStep->bands[b];
            for (int ch = 0; ch < 2; ++ch)
            {
                // Pointers to members walk both biquad sections of the analysis and carrier
                // filters with one loop body.
                for (auto section : { &BandPass::section1, &BandPass::section2 })
                {
                    EXPECT_EQ ((x.analysis[ch].*section).a1, (y.analysis[ch].*section).a1) << "band " << b;
                    EXPECT_EQ ((x.analysis[ch].*section).gain, (y.analysis[ch].*section).gain) << "band " << b;
                    EXPECT_EQ ((x.carrier[ch].current.*section).a2, (y.carrier[ch].current.*section).a2)
                        << "band " << b;
                    EXPECT_EQ ((x.carrier[ch].current.*section).gain, (y.carrier[ch].current.*section).gain)
                        << "band " << b;
                }
                EXPECT_EQ (x.detector[ch].quadratureCoef, y.detector[ch].quadratureCoef) << "band " << b;
                EXPECT_EQ (x.detector[ch].emphasis, y.detector[ch].emphasis) << "band " << b;
                EXPECT_EQ (x.carrier[ch].levelGain, y.carrier[ch].levelGain) << "band " << b;
            }
            EXPECT_EQ (x.analysisNorm, y.analysisNorm) << "band " << b;
            EXPECT_EQ (x.overlapNorm, y.overlapNorm) << "band " << b;
            EXPECT_EQ (x.centreHz, y.centreHz) << "band " << b;
        }

        // One sample at a time, so the count is the exact fade length: 480 samples, 10 ms at 48
        // kHz. It is capped at 2000 in case the fade never ends.
        int faded = 0;
        while (engine->crossfading && faded < 2000)
        {
            engine->process (audio.left.data(), audio.right.data(), 1);
            ++faded;
        }
        EXPECT_EQ (faded, 480) << "10 ms";
        EXPECT_EQ (engine->activeBandCount(), 128);
    }
}

TEST (FilterBankEngine, LayoutChangesBelowAHundredthOfAHertzStartNoCrossfade)
{
    struct Case
    {
        const char* name;
        std::function<void (EngineSettings&)> change;
        bool crossfades;
    };
    // Moves of either end below 0.01 Hz (0.004, 0.005) keep the layout, while 0.02 Hz and a 10 Hz
    // move rebuild it. Swapping start and end gives the same layout. Gain, width and carrier
    // changes never touch it.
    const Case cases[] = {
        { "nothing", [] (auto&) {}, false },
        { "start +0.004 Hz", [] (auto& s) { s.minFrequency = 100.004f; }, false },
        { "end +0.005 Hz", [] (auto& s) { s.maxFrequency = 10000.005f; }, false },
        { "start +0.02 Hz", [] (auto& s) { s.minFrequency = 100.02f; }, true },
        { "end 9990 Hz", [] (auto& s) { s.maxFrequency = 9990.0f; }, true },
        { "17 bands", [] (auto& s) { s.bandCount = 17; }, true },
        { "start and end swapped", [] (auto& s) { std::swap (s.minFrequency, s.maxFrequency); }, false },
        { "band gain, width, carrier", [] (auto& s) { s.bandGainDb[2] = -6, s.noiseWidth = 0, s.carrier = 5; }, false },
    };

    for (const Case& c : cases)
    {
        EngineSettings s = test::filterBankSettings (16);
        auto engine = test::makeFilterBank (s);
        c.change (s);
        engine->applySettings (s);
        EXPECT_EQ (engine->crossfading, c.crossfades) << c.name;
    }
}

TEST (FilterBankEngine, ChangeDuringACrossfadeIsPickedUpWhenItEnds)
{
    // Two layout changes before any audio: the second arrives while the first crossfade is
    // running.
    EngineSettings s = test::filterBankSettings (16);
    auto engine = test::makeFilterBank (s);
    s.bandCount = 17;
    engine->applySettings (s);
    s.bandCount = 30;
    engine->applySettings (s);
    // The standby set still holds the first change, 17 bands. The 30-band request waits.
    EXPECT_EQ (engine->standbyBands().bandCount, 17) << "the running crossfade is not disturbed";

    // 480 samples of silence, one full 10 ms fade as in the other tests, in a single block.
    test::Stereo block (480);
    test::processInBlocks (*engine, block, 480);
    EXPECT_EQ (engine->activeBandCount(), 17);
    EXPECT_TRUE (engine->crossfading) << "the next change starts at the end of the same block";
    EXPECT_EQ (engine->standbyBands().bandCount, 30);
}

TEST (FilterBankEngine, ResetDuringACrossfadeMakesTheNewLayoutActive)
{
    EngineSettings s = test::filterBankSettings (16);
    auto engine = test::makeFilterBank (s);
    s.bandCount = 17;
    engine->applySettings (s);
    test::Stereo block = test::pinkNoise (100, 1.0);
    test::processInBlocks (*engine, block);
    ASSERT_TRUE (engine->crossfading);

    // A reset mid-fade completes the switch instead of returning to the old layout. 17 bands
    // become active, with no fade and the position at 0.
    engine->reset (42u);
    EXPECT_FALSE (engine->crossfading);
    EXPECT_EQ (engine->crossfadePosition, 0);
    EXPECT_EQ (engine->activeBandCount(), 17);
    // Re-applying the same 17-band settings finds nothing to change, so no crossfade follows the
    // reset.
    engine->applySettings (s);
    EXPECT_FALSE (engine->crossfading) << "nothing left to change";
}

// Blocks are cut into chunks and crossfade segments internally; none of it may show.
TEST (FilterBankEngine, OutputDoesNotDependOnTheBlockSize)
{
    // A noise carrier (0) and a periodic one (4), on every band loop the CPU and build offer.
    for (const int carrier : { 0, 4 })
    {
        for (const InstructionSet loop : test::availableBandLoops())
        {
            SCOPED_TRACE (testing::Message() << "carrier " << carrier << ", " << test::loopName (loop));
            EngineSettings s = test::filterBankSettings (16);
            s.carrier = carrier;
            const test::Stereo input = test::pinkNoise (3000, 2.0);
            test::Stereo reference;

            // The first length, 3000, runs the whole input in one call and becomes the reference.
            // Every other length must match it bit for bit, including single samples and blocks
            // that split the 480-sample fade.
            for (const int block : { 3000, 1, 7, 256, 480, 1000 })
            {
                // Each length builds a new engine at 16 bands, then asks for 20 bands and a −12 dB
                // gain on band 2. A crossfade and a gain move both run from sample 0. The reset is
                // needed because the previous length left `s` at 20 bands.
                s.bandCount = 16;
                s.bandGainDb[2] = 0.0f;
                auto engine = test::makeFilterBank (s, 48000, loop);
                s.bandCount = 20; // a crossfade from the first sample
                s.bandGainDb[2] = -12.0f;
                engine->applySettings (s);

                test::Stereo out = input;
                test::processInBlocks (*engine, out, block);
                if (block == 3000)
                    reference = out;
                else
                    ASSERT_TRUE (out.left == reference.left && out.right == reference.right) << "blocks of " << block;
            }
        }
    }
}

// -60 dB is the bottom of the fader, which means off; anything above it still sounds.
TEST (FilterBankEngine, BandGainAtMinus60SilencesTheBand)
{
    for (const InstructionSet loop : test::availableBandLoops())
    {
        SCOPED_TRACE (test::loopName (loop));
        EngineSettings s = test::filterBankSettings (16);
        s.bandGainDb[3] = -60.0f;
        s.bandGainDb[4] = -59.0f;
        auto engine = test::makeFilterBank (s, 48000, loop);
        // −60 dB maps to an exact zero gain. −59 dB maps to 10^(−59/20), about 0.00112.
        EXPECT_EQ (engine->bandGainTarget[3], 0.0);
        EXPECT_DOUBLE_EQ (engine->bandGainTarget[4], std::pow (10.0, -59.0 / 20.0));

        test::Stereo noise = test::pinkNoise (4096, 2.0);
        for (std::size_t done = 0; done < noise.size(); done += 256)
        {
            engine->process (noise.left.data() + done, noise.right.data() + done, 256);
            // Checked in every 256-sample block: the muted band's meter is exactly zero, while the
            // band 1 dB above it still registers.
            EXPECT_EQ (engine->activeBands().bands[3].peakMeter, 0.0f);
            EXPECT_GT (engine->activeBands().bands[4].peakMeter, 0.0f);
        }
    }
}

// With only one band audible the summed bands are that band's output, so its meter must be
// the block's largest absolute sample of the two channels: the output, not the envelope.
TEST (FilterBankEngine, BandMetersReportTheLargestBandOutputOfTheBlock)
{
    for (const int carrier : { 0, 4 })
    {
        for (const InstructionSet loop : test::availableBandLoops())
        {
            EngineSettings s = test::filterBankSettings (16);
            s.carrier = carrier;
            // Every band muted except band 6 at +6 dB, so the summed output is band 6 alone.
            for (float& db : s.bandGainDb)
                db = -60.0f;
            s.bandGainDb[6] = 6.0f;
            auto engine = test::makeFilterBank (s, 48000, loop);

            test::Stereo noise = test::pinkNoise (2000, 2.0);
            for (std::size_t done = 0; done < noise.size(); done += 200)
            {
                engine->process (noise.left.data() + done, noise.right.data() + done, 200);
                // The larger peak of the two channels, converted to float, must equal the meter
                // exactly. So the meter takes a max over both channels of the band's output.
                const double peak =
                    std::max (maxAbs (engine->scratch.synth[0], 200), maxAbs (engine->scratch.synth[1], 200));
                ASSERT_GT (peak, 0.0);
                EXPECT_EQ (engine->activeBands().bands[6].peakMeter, static_cast<float> (peak))
                    << "carrier " << carrier << ", " << test::loopName (loop) << ", block at " << done;
                // The meter must differ from the left detector's envelope, which shows it is not
                // read from the envelope.
                EXPECT_NE (engine->activeBands().bands[6].peakMeter,
                           static_cast<float> (engine->activeBands().bands[6].detector[0].envelope));
            }
        }
    }
}

TEST (FilterBankEngine, BlockEntryCollectsBandPeaksAndQuantises)
{
    EngineSettings s = test::filterBankSettings (16);
    // 4 bits, so the quantised output lies on a grid of 1/8, as the last loop checks.
    s.bitDepth = 4.0f;
    auto engine = test::makeFilterBank (s);

    BlockContext context;
    context.engine = engine.get();
    context.settings = s;
    context.quantScale = quantScaleFor (s.bitDepth);
    // Index 20 lies beyond the 16 bands. Its value must survive both blocks untouched.
    context.bandLevelAccumulator[20] = 0.5f; // beyond the band count: left alone

    test::Stereo loud = test::pinkNoise (256, 4.0), quiet = test::pinkNoise (256, 0.01, 5u);
    // Both blocks render in place through the block entry, which also folds each band's meter into
    // the context's accumulator.
    renderInternalBlock (context, loud.left.data(), loud.right.data(), 256);
    float afterLoud[maxBands];
    std::copy_n (context.bandLevelAccumulator, maxBands, afterLoud);
    renderInternalBlock (context, quiet.left.data(), quiet.right.data(), 256);

    for (int i = 0; i < 16; ++i)
    {
        EXPECT_GT (afterLoud[i], 0.0f) << i;
        // The accumulator keeps the larger of its previous value and the new block's meter. After
        // a quiet block it still holds the loud block's peaks wherever those are larger.
        EXPECT_EQ (context.bandLevelAccumulator[i], std::max (afterLoud[i], engine->activeBands().bands[i].peakMeter))
            << i;
    }
    EXPECT_EQ (context.bandLevelAccumulator[20], 0.5f);

    // y × 8 must be a whole number: every output sample is a multiple of 1/8.
    for (const test::Stereo* block : { &loud, &quiet })
        for (const auto* channel : { &block->left, &block->right })
            for (float y : *channel)
                ASSERT_EQ (y * 8.0f, std::round (y * 8.0f)) << "4 bits: multiples of 1/8";
}

// The vectorised loops must sound like the per-band loop through everything a session does:
// width glides, gain moves, layout crossfades, every carrier and the switches between them.
class FilterBankVectorLoops : public ::testing::TestWithParam<InstructionSet>
{
protected:
    void SetUp() override
    {
        // Instruction sets that this CPU or build cannot run are skipped rather than failed.
        if (! bandLoopAvailable (GetParam()))
            GTEST_SKIP() << test::loopName (GetParam()) << " does not run on this CPU or build";
    }
};

TEST_P (FilterBankVectorLoops, AgreeWithThePerBandLoop) { expectSameAsPerBand (GetParam()); }

TEST_P (FilterBankVectorLoops, RenderCarrierChangesLikeThePerBandLoop)
{
    expectCarrierChangesSameAsPerBand (GetParam());
}

// One instance per entry of test::vectorBandLoops, named by test::loopTestName.
INSTANTIATE_TEST_SUITE_P (EveryInstructionSet, FilterBankVectorLoops, ::testing::ValuesIn (test::vectorBandLoops),
                          [] (const auto& tested) { return test::loopTestName (tested.param); });

namespace
{
struct WindowRange
{
    double loudestDb = -1e9, quietestDb = 1e9;
};

/** Loudest and quietest 5 ms windows of the summed bands over 0.5 s from a "Carrier
    bandwidth" change, window by window against two engines that stayed at the old and at
    the new width (same seeds, so the same noise): above the louder of the two, below the
    quieter. The change is a jump, or a sweep in equal steps over `sweepBlocks` windows. */
WindowRange windowsAfterWidthChange (InstructionSet loop, EngineSettings s, float from, float to, int sweepBlocks)
{
    // Windows are 240 samples, 5 ms at 48 kHz. `settledNew` starts at `to`, while `settledOld` and
    // `changed` both start at `from`.
    constexpr int block = 240, before = 200, after = 100; // 5 ms windows: 1 s, then 0.5 s
    s.carrierBandwidth = to;
    auto settledNew = test::makeFilterBank (s, 48000, loop);
    s.carrierBandwidth = from;
    auto settledOld = test::makeFilterBank (s, 48000, loop);
    auto changed = test::makeFilterBank (s, 48000, loop);
    const test::Stereo input = test::pinkNoise (static_cast<std::size_t> ((before + after) * block), 0.5);

    // Mean power of the last processed block, averaged over the two channels of the summed bands.
    auto window = [] (const FilterBankEngine& engine)
    {
        return 0.5
               * (test::meanSquare (engine.scratch.synth[0], block)
                  + test::meanSquare (engine.scratch.synth[1], block));
    };

    WindowRange range;
    for (int b = 0; b < before + after; ++b)
    {
        // From block 200 on, the width moves by (to − from) / sweepBlocks a block and then holds.
        // With 10 blocks from 200 to 0 it reads 180, 160, … and reaches 0 in the tenth block. With
        // 1 it jumps at once.
        if (b >= before)
        {
            const float share = std::min (1.0f, static_cast<float> (b - before + 1) / static_cast<float> (sweepBlocks));
            s.carrierBandwidth = from + (to - from) * share;
            changed->applySettings (s);
        }

        const std::size_t at = static_cast<std::size_t> (b * block);
        // Each engine gets its own copy of the same slice, because process overwrites its input.
        for (FilterBankEngine* engine : { changed.get(), settledOld.get(), settledNew.get() })
        {
            std::vector<float> left (input.left.begin() + at, input.left.begin() + at + block);
            std::vector<float> right (input.right.begin() + at, input.right.begin() + at + block);
            engine->process (left.data(), right.data(), block);
        }
        if (b >= before)
        {
            // The changed engine is compared with the louder settled engine for the upper bound
            // and the quieter one for the lower bound. For example, old 1.0, new 0.25 and changed
            // 0.5 give ratios of 0.5 and 2, both inside a band where a ratio between the two ends
            // reads 0 or less and 0 or more.
            const double level = window (*changed), old = window (*settledOld), now = window (*settledNew);
            range.loudestDb = std::max (range.loudestDb, test::powerToDb (level / std::max (old, now)));
            range.quietestDb = std::min (range.quietestDb, test::powerToDb (level / std::min (old, now)));
        }
    }
    return range;
}
} // namespace

// A "Carrier bandwidth" change on a running engine should sound like a sweep: every 5 ms
// window stays near the levels of the old and the new width. Glides between coefficient sets
// rang 40 to 110 dB above the new level for up to a second, and once states were scaled down
// with the filter gain, narrowing emptied the filters instead (−14 dB for a square carrier
// from 100 % to 20 %, −46 dB in band 0 from 200 % to 0 %) while wide jumps still burst by
// 16 to 24 dB. The glide now passes through designed filters and carries the filter states
// along; the limits sit about 1.5 dB beyond today's figures. Bands of a layout from 20 Hz
// reach 1.25 Hz at 0 %, a 250 ms filter, and keep more of a transient.
TEST (FilterBankEngine, CarrierBandwidthChangesStayBetweenTheOldAndNewLevels)
{
    // `loudestDb` and `quietestDb` are this case's limits on the window range, in dB against the
    // settled engines.
    struct Case
    {
        const char* name;
        int bands;
        float lowHz;
        int onlyBand; // the others muted; −1 for all
        int32_t carrier;
        float from, to;
        int sweepBlocks;
        double loudestDb, quietestDb;
    };
    const Case cases[] = {
        { "square, band 0 of 128, 100 % to 20 %", 128, 100, 0, 4, 100, 20, 1, 1.5, -1.5 },
        { "square, 128 bands, 100 % to 20 %", 128, 100, -1, 4, 100, 20, 1, 1.5, -1.5 },
        { "square, band 0 of 128, 200 % to 0 %", 128, 100, 0, 4, 200, 0, 1, 1.5, -5 },
        { "square, 22 bands, 200 % to 0 %", 22, 100, -1, 4, 200, 0, 1, 4, -1.5 },
        { "triangle, 22 bands, 200 % to 0 %", 22, 100, -1, 3, 200, 0, 1, 1.5, -2 },
        { "triangle, 22 bands, 0 % to 180 %", 22, 100, -1, 3, 0, 180, 1, 1.5, -1.5 },
        { "noise, 22 bands, 200 % to 0 %", 22, 100, -1, 0, 200, 0, 1, 4.5, -2.5 },
        { "noise, 128 bands, 200 % to 0 %", 128, 100, -1, 0, 200, 0, 1, 4.5, -2.5 },
        { "noise, 22 bands, 200 % to 54 %", 22, 100, -1, 0, 200, 54, 1, 1.5, -2 },
        { "noise, 128 bands, 200 % to 54 %", 128, 100, -1, 0, 200, 54, 1, 4, -2 },
        { "noise, 22 bands, 0 % to 200 %", 22, 100, -1, 0, 0, 200, 1, 2, -1.5 },
        { "noise, 128 bands, 0 % to 200 %", 128, 100, -1, 0, 0, 200, 1, 2, -1.5 },
        { "noise, 22 bands, 200 % to 0 % over 50 ms", 22, 100, -1, 0, 200, 0, 10, 2.5, -2.5 },
        { "noise, 128 bands, 200 % to 0 % over 50 ms", 128, 100, -1, 0, 200, 0, 10, 4.5, -2 },
        { "noise, 22 bands from 20 Hz, 200 % to 0 %", 22, 20, -1, 0, 200, 0, 1, 10, -4.5 },
    };

    // The reference loop and the fastest; VectorLoopsAgreeWithThePerBandLoop holds the others
    // to the reference through width glides.
    for (const InstructionSet loop : { InstructionSet::portable, fastestBandLoop() })
    {
        for (const auto& c : cases)
        {
            // The top is fixed at 10000 Hz. With `onlyBand` set, every other band sits at −60 dB,
            // which silences it exactly.
            EngineSettings s = test::filterBankSettings (c.bands, c.lowHz, 10000);
            s.carrier = c.carrier;
            if (c.onlyBand >= 0)
                for (int i = 0; i < maxBands; ++i)
                    s.bandGainDb[i] = i == c.onlyBand ? 0.0f : -60.0f;

            // Each case builds three fresh engines, so cases do not share history.
            const WindowRange r = windowsAfterWidthChange (loop, s, c.from, c.to, c.sweepBlocks);
            std::printf ("[          ] %s, %s: 5 ms windows %+.1f to %+.1f dB\n", test::loopName (loop), c.name,
                         r.quietestDb, r.loudestDb);
            // Both limits are checked on each loop, so the portable and fastest loops meet the
            // same figures.
            EXPECT_LT (r.loudestDb, c.loudestDb) << test::loopName (loop) << ", " << c.name;
            EXPECT_GT (r.quietestDb, c.quietestDb) << test::loopName (loop) << ", " << c.name;
        }
    }
}

// Everything a host can throw at it, through the block entry: finite output, never beyond
// full scale (and half an output step), and never beyond the ±16 input limit with the dry
// signal mixed in.
TEST (FilterBankEngine, OutputStaysFiniteAndBounded)
{
    struct Signal
    {
        const char* name;
        // Sample as a function of position, channel and the shared generator. Only the random
        // signal draws from it.
        float (*sample) (std::size_t, int, test::SeededRandom&);
    };
    // Constants at the ±16 limit, alternation at full scale and at 1e6, and random ±20 with a NaN
    // every 97th sample.
    const Signal signals[] = {
        { "zeros", [] (std::size_t, int, test::SeededRandom&) { return 0.0f; } },
        { "+16", [] (std::size_t, int, test::SeededRandom&) { return 16.0f; } },
        { "-16", [] (std::size_t, int, test::SeededRandom&) { return -16.0f; } },
        { "alternating full scale", [] (std::size_t i, int, test::SeededRandom&) { return i % 2 ? 1.0f : -1.0f; } },
        { "alternating 1e6", [] (std::size_t i, int ch, test::SeededRandom&) { return (i + ch) % 2 ? 1e6f : -1e6f; } },
        { "random ±20 with NaN", [] (std::size_t i, int, test::SeededRandom& r)
          { return i % 97 == 0 ? notANumber : static_cast<float> (r.uniform (-20, 20)); } },
    };

    test::SeededRandom random;
    // Trials 0 to 5 play each signal once with default settings at 48 kHz. Trials 6 to 11 play
    // each again with random settings and a rate drawn log-uniformly from 8 to 192 kHz.
    for (int trial = 0; trial < 12; ++trial)
    {
        const Signal& signal = signals[trial % std::size (signals)];
        // True for trials 0 to 5 only: these keep the defaults and 48 kHz.
        const bool defaults = trial < static_cast<int> (std::size (signals));
        const double rate = defaults ? 48000.0 : random.logUniform (8000, 192000);

        // Defaults, or random settings with a bit depth of either 32 or drawn from 4 to 32, and
        // bypass on when integer(0, 5) gives 0.
        auto randomSettings = [&]
        {
            EngineSettings s = test::filterBankSettings();
            if (defaults)
                return s;
            s = test::randomEngineSettings (s, random);
            s.bitDepth = random.integer (0, 2) == 0 ? 32.0f : static_cast<float> (random.uniform (4, 32));
            s.bypass = random.integer (0, 5) == 0;
            return s;
        };

        EngineSettings s = randomSettings();
        // Sticky: once any settings in this trial bypass, dry input of up to ±16 may have reached
        // the output, and the looser bound applies from then on.
        bool everBypassed = s.bypass;
        auto engine = test::makeFilterBank (s, rate, fastestBandLoop(), random.bits32());
        BlockContext context;
        context.engine = engine.get();

        // Buffers of 258 samples, the largest random block length.
        std::vector<float> left (258), right (258);
        std::size_t position = 0;
        for (int block = 0; block < 60; ++block)
        {
            // New random settings before blocks 14, 29, 44 and 59.
            if (block % 15 == 14)
            {
                s = randomSettings();
                everBypassed = everBypassed || s.bypass;
                engine->applySettings (s);
            }
            context.settings = s;
            // The block entry takes settings and quantisation scale from the context, so both
            // follow `s` every block.
            context.quantScale = quantScaleFor (s.bitDepth);

            // `position` runs across blocks, so alternating signals keep their phase over block
            // edges.
            const int n = random.integer (1, 258);
            for (int i = 0; i < n; ++i, ++position)
            {
                left[i] = signal.sample (position, 0, random);
                right[i] = signal.sample (position, 1, random);
            }
            renderInternalBlock (context, left.data(), right.data(), n);

            // Rounding to a fractional bit depth's steps may go half a step past full scale.
            const double bound = (everBypassed ? 16.0 : 1.0) + (s.bitDepth < 32.0f ? 0.5 / context.quantScale : 0.0);
            // abs(NaN) <= bound is false, so this one check rejects NaN and infinite output as
            // well as overshoot.
            for (int i = 0; i < n; ++i)
                ASSERT_TRUE (std::abs (left[i]) <= bound && std::abs (right[i]) <= bound)
                    << signal.name << ", trial " << trial << ": " << left[i] << ", " << right[i];
        }
    }
}
