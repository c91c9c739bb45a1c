// "Carrier bandwidth" changes across the whole space a session reaches: every band count,
// every carrier, internal rates from 8 to 384 kHz, jumps and a new value every block.

#include "FilterBankTestEngine.h"
#include "engine/spectral/SpectralEngine.h"
#include "support/SeededRandom.h"
#include "support/Spectrum.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <memory>
#include <vector>

namespace sibrel
{
namespace
{
struct Excursion
{
    double loudestDb = -1e9, quietestDb = 1e9;
};

struct WidthChange
{
    int bands;
    float lowHz, highHz;
    int onlyBand; // the others muted; −1 for all
    int32_t carrier;
    double rate;
    float from, to;
    int rampBlocks; // 1: a jump; otherwise a new value every 5 ms block for that many blocks
    bool spectral = false;
};

bool isNoise (int32_t carrier) { return carrier <= 1; }

std::unique_ptr<VocoderEngine> makeEngine (const EngineSettings& s, double rate, uint32_t seed)
{
    if (! s.spectralMode)
        return test::makeFilterBank (s, rate, fastestBandLoop(), seed);
    auto engine = std::make_unique<SpectralEngine>();
    engine->allocateStorage (rate);
    engine->prepare (rate, s);
    engine->reset (seed);
    engine->applySettings (s);
    return engine;
}

const BlockScratch& scratchOf (const VocoderEngine& engine)
{
    if (const auto* spectral = dynamic_cast<const SpectralEngine*> (&engine))
        return spectral->scratch;
    return dynamic_cast<const FilterBankEngine&> (engine).scratch;
}

CarrierFilter& carrierFilterOf (VocoderEngine& engine, int band, int ch)
{
    if (auto* spectral = dynamic_cast<SpectralEngine*> (&engine))
        return spectral->channels[ch].carrierFilter[band];
    return dynamic_cast<FilterBankEngine&> (engine).activeBands().bands[band].carrier[ch];
}

/** Copies every carrier filter state of `from` into `to`: the control for noise carriers,
    a filter that ran on other noise at the same setting. */
void swapInCarrierStates (VocoderEngine& to, VocoderEngine& from)
{
    for (int i = 0; i < maxBands; ++i)
        for (int ch = 0; ch < 2; ++ch)
            for (int slot = 0; slot < CarrierFilter::slotCount; ++slot)
            {
                BandPass& s = carrierFilterOf (to, i, ch).slots[slot];
                const BandPass& o = carrierFilterOf (from, i, ch).slots[slot];
                s.section1.s1 = o.section1.s1;
                s.section1.s2 = o.section1.s2;
                s.section2.s1 = o.section2.s1;
                s.section2.s2 = o.section2.s2;
            }
}

/** Samples of the window a carrier's level is read over: 5 ms, or for a periodic carrier
    the whole periods of its lowest sounding band that span at least that. A 20 Hz wave's
    5 ms window reads a tenth of its cycle, whose power swings by 15 dB with the phase: it
    measures the waveform's shape, which a width change alters (it removes harmonics and
    shifts their phases), not its level. */
std::size_t levelWindow (const WidthChange& c, VocoderEngine& engine, int block)
{
    if (isNoise (c.carrier))
        return static_cast<std::size_t> (block);
    const double period = c.rate / carrierFilterOf (engine, std::max (c.onlyBand, 0), 0).referenceCentreHz;
    return static_cast<std::size_t> (std::lround (std::ceil (block / period) * period));
}

/** Loudest and quietest level window (levelWindow, one starting every 5 ms) of the summed
    bands from the change on, each against the louder and the quieter of two engines settled
    at the old and the new width (same seed, same input). With `control`, the engine changed
    is one already at the new width whose carrier states are swapped at the change for those
    of an engine on other noise; with `steadyAt` (0..200) one left at that width throughout. */
Excursion windowsAfter (const WidthChange& c, bool control, uint32_t seed, float steadyAt = -1.0f)
{
    EngineSettings s = test::filterBankSettings (c.bands, c.lowHz, c.highHz);
    s.spectralMode = c.spectral;
    s.carrier = c.carrier;
    if (c.onlyBand >= 0)
        for (int i = 0; i < maxBands; ++i)
            s.bandGainDb[i] = i == c.onlyBand ? 0.0f : -60.0f;

    const int block = static_cast<int> (c.rate * 0.005);
    const int before = 120, after = c.lowHz < 60.0f ? 200 : 100; // 5 ms blocks
    s.carrierBandwidth = c.to;
    auto settledNew = makeEngine (s, c.rate, seed);
    auto otherNoise = makeEngine (s, c.rate, ~seed);
    s.carrierBandwidth = steadyAt >= 0.0f ? steadyAt : control ? c.to : c.from;
    auto changed = makeEngine (s, c.rate, seed);
    s.carrierBandwidth = c.from;
    auto settledOld = makeEngine (s, c.rate, seed);
    const test::Stereo input = test::pinkNoise (static_cast<std::size_t> ((before + after) * block), 0.5, seed);

    // Each engine's summed bands, block by block in chunks the engine's scratch holds, as
    // running sums of the power, so that windows of any length read off a difference.
    constexpr int chunk = BlockScratch::maxSamples;
    auto runBlock = [&] (VocoderEngine& engine, std::size_t at, std::vector<double>* energy)
    {
        for (int done = 0; done < block; done += chunk)
        {
            const int n = std::min (chunk, block - done);
            float left[chunk], right[chunk];
            std::copy_n (input.left.begin() + static_cast<std::ptrdiff_t> (at + done), n, left);
            std::copy_n (input.right.begin() + static_cast<std::ptrdiff_t> (at + done), n, right);
            engine.process (left, right, n);
            if (energy != nullptr)
                for (int t = 0; t < n; ++t)
                {
                    const double l = scratchOf (engine).synth[0][t], r = scratchOf (engine).synth[1][t];
                    energy->push_back (energy->back() + 0.5 * (l * l + r * r));
                }
        }
    };
    std::vector<double> changedEnergy{ 0.0 }, oldEnergy{ 0.0 }, newEnergy{ 0.0 };

    for (int b = 0; b < before + after; ++b)
    {
        if (b == before && control)
            swapInCarrierStates (*changed, *otherNoise);
        if (b >= before && ! control && steadyAt < 0.0f)
        {
            const float share =
                std::min (1.0f, static_cast<float> (b - before + 1) / static_cast<float> (c.rampBlocks));
            s.carrierBandwidth = c.from + (c.to - c.from) * share;
            changed->applySettings (s);
        }

        const auto at = static_cast<std::size_t> (b * block);
        runBlock (*changed, at, &changedEnergy);
        runBlock (*settledOld, at, &oldEnergy);
        runBlock (*settledNew, at, &newEnergy);
        runBlock (*otherNoise, at, nullptr);
    }

    Excursion range;
    const std::size_t window = levelWindow (c, *settledNew, block);
    for (auto at = static_cast<std::size_t> (before * block); at + window < changedEnergy.size();
         at += static_cast<std::size_t> (block))
    {
        auto power = [&] (const std::vector<double>& energy) { return energy[at + window] - energy[at]; };
        const double level = power (changedEnergy), old = power (oldEnergy), now = power (newEnergy);
        range.loudestDb = std::max (range.loudestDb, test::powerToDb (level / std::max (old, now)));
        range.quietestDb = std::min (range.quietestDb, test::powerToDb (level / std::min (old, now)));
    }
    return range;
}

const char* carrierName (int32_t carrier)
{
    static const char* const names[] = { "pink",   "fixed-seed pink", "sine",     "triangle",
                                         "square", "sawtooth",        "half-sine" };
    return names[carrier];
}
} // namespace

// A width change should sound like a sweep between the two settled widths: no level window
// (5 ms, or whole periods of a slow periodic carrier) more than 3 dB beyond the louder or
// below the quieter of them. Where the carrier is noise, a filter at the new width that ran
// on other noise already strays from the settled one for as long as its history lasts; only
// what goes beyond that is the change's doing. The fixed rows are faults once found (coarse
// layouts burst by up to 10 dB, periodic carriers sagged by 9, the lowest band of a layout
// from 20 Hz by 15, pink noise on it rose 4 to 7 dB beyond the control) and the lowest
// bands of layouts from 20 to 30 Hz both ways, jumped and ramped; the random rows sample band count, carrier, rate, range and change from the
// whole space.
TEST (CarrierBandwidthJumps, StayWithinThreeDecibelsOfTheSettledWidths)
{
    std::vector<WidthChange> cases = {
        { 4, 100, 10000, -1, 0, 48000, 200, 0, 1 },       // burst +8.8 dB
        { 4, 100, 10000, -1, 0, 48000, 200, 0, 1, true }, // spectral mode
        { 2, 100, 10000, -1, 0, 48000, 200, 0, 1 },       // +5.6 dB
        { 1, 100, 10000, -1, 0, 48000, 200, 0, 1 },       //
        { 4, 100, 10000, 3, 0, 48000, 200, 0, 1 },        // top band alone, +9.8 dB
        { 22, 100, 10000, -1, 0, 96000, 200, 0, 1 },      //
        { 1, 100, 10000, -1, 5, 48000, 200, 0, 1 },       // sawtooth −9.0 dB
        { 3, 100, 3500, -1, 3, 8000, 150, 5, 1 },         // triangle at 8 kHz, +4.0 dB
        { 22, 20, 10000, 0, 4, 48000, 200, 0, 1 },        // lowest band from 20 Hz, square: −15.4 dB
        { 128, 20, 20000, 0, 4, 48000, 200, 0, 1 },       // finest layout's lowest band: −12.2 dB
        { 22, 20, 10000, 0, 5, 48000, 200, 0, 1 },        // sawtooth: −16.5 dB
        { 22, 20, 10000, 0, 5, 48000, 0, 200, 1 },        // and back
        { 8, 20, 4000, 0, 3, 48000, 200, 0, 20 },         // triangle, ramped
        { 8, 20, 4000, 0, 3, 48000, 200, 0, 20, true },   // the same in spectral mode
        { 64, 30, 20000, 1, 6, 96000, 150, 10, 1 },       // half-sine, second band
        { 40, 25, 16000, 0, 4, 22050, 5, 180, 20 },       // square, widening ramp
        { 22, 20, 10000, 0, 0, 48000, 0, 200, 1 },        // pink, widening
        { 22, 20, 10000, -1, 0, 48000, 0, 200, 1 },       // all bands, pink, widening
        { 22, 20, 10000, 0, 0, 48000, 200, 0, 1 },        // pink, narrowing: +6.6 dB beyond the control
        { 22, 20, 10000, -1, 0, 48000, 200, 0, 1 },       // all bands, pink: +4.4 dB
        { 8, 20, 4000, 0, 0, 48000, 200, 0, 1 },          // +6.9 dB
        { 8, 20, 4000, 0, 0, 48000, 200, 0, 20 },         // ramped: +7.4 dB
        { 8, 20, 4000, 0, 0, 48000, 200, 0, 1, true },    // spectral mode: +5.8 dB
    };

    test::SeededRandom random;
    const double rates[] = { 8000, 22050, 48000, 96000, 192000, 384000 };
    for (int i = 0; i < 24; ++i)
    {
        const int bands = i < 8 ? i + 1 : i == 8 ? maxBands : static_cast<int> (random.logUniform (1, 128.99));
        const float low = static_cast<float> (random.logUniform (100, 2000));
        const float high = std::min (static_cast<float> (random.logUniform (low * 2.0, 20000)), 20000.0f);
        const auto carrier = static_cast<int32_t> (i % 7 == 2 ? 0 : i % 7);
        const double rate = rates[i % std::size (rates)];
        const float from = static_cast<float> (random.uniform (0, 200)),
                    to = static_cast<float> (random.uniform (0, 200));
        const int ramp = i % 3 == 0 ? 20 : 1;
        cases.push_back ({ bands, low, std::min (high, static_cast<float> (0.45 * rate)), -1, carrier, rate,
                           i % 2 ? from : 200.0f, i % 2 ? to : 0.0f, ramp });
    }

    // Where the carrier is noise, each case is three changes on other noise: how far one
    // strays depends on what the filters held at that moment.
    for (const WidthChange& c : cases)
    {
        Excursion r, floor{ 0.0, 0.0 };
        for (uint32_t trial = 0; trial < (isNoise (c.carrier) ? 3u : 1u); ++trial)
        {
            const uint32_t seed = 0x5EEDu + trial;
            const Excursion e = windowsAfter (c, false, seed);
            r = { std::max (r.loudestDb, e.loudestDb), std::min (r.quietestDb, e.quietestDb) };
            if (isNoise (c.carrier))
            {
                const Excursion k = windowsAfter (c, true, seed);
                floor = { std::max (floor.loudestDb, k.loudestDb), std::min (floor.quietestDb, k.quietestDb) };
            }
            // A ramp sounds the widths it passes, and narrow noise at each of them swells and
            // fades in 5 ms windows independently of both ends: the floor includes engines
            // left at widths along the way.
            if (isNoise (c.carrier) && c.rampBlocks > 1)
                for (const float along : { 0.25f, 0.5f, 0.75f })
                {
                    const Excursion k = windowsAfter (c, false, seed, c.from + (c.to - c.from) * along);
                    floor = { std::max (floor.loudestDb, k.loudestDb), std::min (floor.quietestDb, k.quietestDb) };
                }
        }
        std::printf (
            "[          ] %s%3d bands %5.0f-%5.0f Hz%s, %s, %6.0f Hz, %3.0f %% -> %3.0f %% %s: %+.1f to %+.1f dB "
            "(control %+.1f to %+.1f)\n",
            c.spectral ? "spectral " : "", c.bands, c.lowHz, c.highHz, c.onlyBand >= 0 ? " (one band)" : "",
            carrierName (c.carrier), c.rate, c.from, c.to, c.rampBlocks > 1 ? "ramped" : "jump", r.quietestDb,
            r.loudestDb, floor.quietestDb, floor.loudestDb);
        EXPECT_LT (r.loudestDb - floor.loudestDb, 3.0) << c.bands << " bands, " << carrierName (c.carrier);
        EXPECT_GT (r.quietestDb - floor.quietestDb, -3.0) << c.bands << " bands, " << carrierName (c.carrier);
    }
}

// Automation is heard as it happens: along a 2 s narrowing ramp on pink noise, the share of
// a band's output that passes its narrowest design (how narrow the carrier sounds) stays
// with engines settled at the values the ramp passes. Fades that restarted from the held
// old filter at every new value kept the band at the width from before the ramp.
TEST (CarrierBandwidthJumps, NarrowingRampIsFollowedWhileItRuns)
{
    constexpr int band = 10, rampBlocks = 400, window = 20; // 5 ms blocks
    const double rate = 48000.0;
    const int block = static_cast<int> (rate * 0.005);
    EngineSettings s = test::filterBankSettings (22, 100, 10000);
    s.carrier = 0;
    for (int i = 0; i < maxBands; ++i)
        s.bandGainDb[i] = i == band ? 0.0f : -60.0f;

    auto valueAt = [] (int b) { return 200.0f * (1.0f - std::min (1.0f, static_cast<float> (b + 1) / rampBlocks)); };
    const int checkpoints[] = { rampBlocks / 4, rampBlocks / 2, 3 * rampBlocks / 4, rampBlocks };
    const auto seed = static_cast<uint32_t> (test::SeededRandom().seed());

    s.carrierBandwidth = 200.0f;
    std::vector<std::unique_ptr<VocoderEngine>> engines;
    engines.push_back (makeEngine (s, rate, seed)); // the one automated
    engines.push_back (makeEngine (s, rate, seed)); // left at the start
    for (const int at : checkpoints)
    {
        s.carrierBandwidth = valueAt (at - window / 2);
        engines.push_back (makeEngine (s, rate, seed));
    }
    s.carrierBandwidth = 0.0f;
    BandPass narrowest = carrierFilterOf (*engines.back(), band, 0).current;

    // Per engine: its left output through the narrowest design, and unfiltered, over the
    // window before each checkpoint.
    std::vector<BandPass> probes (engines.size(), narrowest);
    for (BandPass& p : probes)
        p.clearState();
    std::vector<std::vector<double>> narrowPower (engines.size(), std::vector<double> (std::size (checkpoints))),
        totalPower = narrowPower;

    const test::Stereo input = test::pinkNoise (static_cast<std::size_t> (rampBlocks + 100) * block, 0.5, seed);
    s.carrierBandwidth = 200.0f;
    for (int b = 0; b < rampBlocks + 100; ++b)
    {
        if (b >= 100)
        {
            s.carrierBandwidth = valueAt (b - 100);
            engines[0]->applySettings (s);
        }
        for (std::size_t e = 0; e < engines.size(); ++e)
        {
            float left[BlockScratch::maxSamples], right[BlockScratch::maxSamples];
            const auto at = static_cast<std::ptrdiff_t> (b) * block;
            std::copy_n (input.left.begin() + at, block, left);
            std::copy_n (input.right.begin() + at, block, right);
            engines[e]->process (left, right, block);
            for (int t = 0; t < block; ++t)
            {
                const double y = scratchOf (*engines[e]).synth[0][t];
                const double z = probes[e].process (y);
                for (std::size_t k = 0; k < std::size (checkpoints); ++k)
                    if (b - 100 >= checkpoints[k] - window && b - 100 < checkpoints[k])
                    {
                        narrowPower[e][k] += z * z;
                        totalPower[e][k] += y * y;
                    }
            }
        }
    }

    for (std::size_t k = 0; k < std::size (checkpoints); ++k)
    {
        auto shareDb = [&] (std::size_t e) { return test::powerToDb (narrowPower[e][k] / totalPower[e][k]); };
        std::printf ("[          ] seed %u, %3.0f %% of the ramp (%3.0f %%): narrow share %+.1f dB, settled there "
                     "%+.1f dB, before the ramp %+.1f dB\n",
                     seed, 100.0 * checkpoints[k] / rampBlocks, valueAt (checkpoints[k] - window / 2), shareDb (0),
                     shareDb (k + 2), shareDb (1));
        EXPECT_NEAR (shareDb (0), shareDb (k + 2), 3.0) << "at " << checkpoints[k] << " blocks";
    }
}

} // namespace sibrel
