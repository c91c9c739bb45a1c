// Spectral layout changes ("bands", "start", "end"), ramped or in one jump, at every frame
// size: the output moves from the old layout's sound to the new one's without dips, gaps or
// clicks, measured against two engines settled at the old and the new layout.

#include "engine/filterbank/FilterBankTestEngine.h"
#include "engine/spectral/SpectralTestEngine.h"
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
constexpr double rate = 48000.0;
constexpr int window = 240; // 5 ms: one block, one measuring window
constexpr int slice = 48;   // 1 ms: where a cut carrier shows

struct Layout
{
    int bands;
    float start, end;
};

struct LayoutChange
{
    const char* name;
    int order;
    Layout from, to;
    int rampBlocks;       // 1: a jump; otherwise a new layout every block for that many blocks
    bool jitter = false;  // each ramp block a random layout between the two
    float width = 100.0f; // "carrierBandwidth", %
    int carrier = 0;      // pink noise
};

struct Excursion
{
    double loudestDb = -1e9, quietestDb = 1e9;
    double largestStep = 0.0;        // of the engine changed, over the change and 20 ms after it
    double largestSettledStep = 0.0; // of either settled engine over the same samples
    double quietestSliceDb = 1e9;    // 1 ms slices over the change and 20 ms after it
};

EngineSettings settingsFor (const LayoutChange& c, const Layout& l)
{
    EngineSettings s = test::spectralSettings (l.bands, l.start, l.end);
    s.outputGainDb = 0.0f;
    s.carrierBandwidth = c.width;
    s.carrier = c.carrier;
    return s;
}

std::unique_ptr<SpectralEngine> makeEngine (int order, const EngineSettings& s, uint32_t seed)
{
    auto engine = test::makeSpectralEngine (order, s, rate);
    engine->reset (seed);
    engine->applySettings (s);
    return engine;
}

/** Swaps in the carrier filter states of `from`: the control for noise carriers, a filter at
    the same setting that ran on other noise. */
void swapInCarrierStates (SpectralEngine& to, const SpectralEngine& from)
{
    for (int c = 0; c < 2; ++c)
        for (int b = 0; b < maxBands; ++b)
            for (int slot = 0; slot < CarrierFilter::slotCount; ++slot)
            {
                BandPass& s = to.channels[c].carrierFilter[b].slots[slot];
                const BandPass& o = from.channels[c].carrierFilter[b].slots[slot];
                s.section1.s1 = o.section1.s1;
                s.section1.s2 = o.section1.s2;
                s.section2.s1 = o.section2.s1;
                s.section2.s2 = o.section2.s2;
            }
}

/** One engine fed block by block: the power of each block's summed bands, and of its 1 ms
    slices, and the largest step between neighbouring samples of the left channel. */
struct Run
{
    std::unique_ptr<SpectralEngine> engine;
    double last = 0.0, largestStep = 0.0;
    double slices[window / slice] = {};

    double block (const test::Stereo& input, std::size_t at)
    {
        float left[window], right[window];
        std::copy_n (input.left.begin() + static_cast<std::ptrdiff_t> (at), window, left);
        std::copy_n (input.right.begin() + static_cast<std::ptrdiff_t> (at), window, right);
        engine->process (left, right, window);
        const BlockScratch& s = engine->scratch;
        for (int t = 0; t < window; ++t)
        {
            largestStep = std::max (largestStep, std::abs (s.synth[0][t] - last));
            last = s.synth[0][t];
        }
        for (int i = 0; i < window / slice; ++i)
            slices[i] =
                0.5
                * (test::meanSquare (s.synth[0] + i * slice, slice) + test::meanSquare (s.synth[1] + i * slice, slice));
        return 0.5 * (test::meanSquare (s.synth[0], window) + test::meanSquare (s.synth[1], window));
    }
};

/** Loudest and quietest 5 ms window from the change on, each against the louder and the
    quieter of two engines settled at the old and the new layout (same seed, same input).
    With `control`, the engine changed is one already at the new layout whose carrier states
    are swapped at the change for those of an engine on other noise. */
Excursion windowsAfter (const LayoutChange& c, bool control, uint32_t seed, test::SeededRandom& random)
{
    const EngineSettings from = settingsFor (c, c.from), to = settingsFor (c, c.to);
    Run settledOld{ makeEngine (c.order, from, seed) }, settledNew{ makeEngine (c.order, to, seed) };
    Run changed{ makeEngine (c.order, control ? to : from, seed) };
    Run otherNoise{ makeEngine (c.order, to, ~seed) };

    // Settled well past both latencies before the change; measured until the new layout's
    // own levels have long arrived after the ramp.
    const int latency = std::max (settledOld.engine->latencySamples, settledNew.engine->latencySamples);
    const int settle = 60 + 2 * latency / window;
    const int before = settle, after = c.rampBlocks + settle;
    const test::Stereo input = test::pinkNoise (static_cast<std::size_t> ((before + after) * window), 0.5, seed);

    Excursion e;
    for (int b = 0; b < before + after; ++b)
    {
        // A jitter changes the layout every block: its control is swapped every block.
        if (control && (b == before || (c.jitter && b > before && b < before + c.rampBlocks)))
            swapInCarrierStates (*changed.engine, *otherNoise.engine);
        if (b >= before && ! control)
        {
            const int step = b - before + 1;
            EngineSettings s = to;
            if (step < c.rampBlocks)
            {
                const double share = c.jitter ? random.uniform (0.0, 1.0) : static_cast<double> (step) / c.rampBlocks;
                auto between = [share] (double x, double y) { return x + (y - x) * share; };
                s.bandCount = static_cast<int> (std::lround (between (c.from.bands, c.to.bands)));
                s.minFrequency =
                    static_cast<float> (std::exp (between (std::log (c.from.start), std::log (c.to.start))));
                s.maxFrequency = static_cast<float> (std::exp (between (std::log (c.from.end), std::log (c.to.end))));
            }
            changed.engine->applySettings (s);
        }

        const auto at = static_cast<std::size_t> (b) * window;
        if (b == before)
            settledOld.largestStep = settledNew.largestStep = changed.largestStep = 0.0;
        const double level = changed.block (input, at), old = settledOld.block (input, at),
                     now = settledNew.block (input, at);
        otherNoise.block (input, at);
        if (b == before + c.rampBlocks + 3)
            e.largestStep = changed.largestStep;
        if (b >= before && b < before + c.rampBlocks + 4)
            for (int i = 0; i < window / slice; ++i)
                e.quietestSliceDb = std::min (
                    e.quietestSliceDb,
                    test::powerToDb (changed.slices[i] / std::min (settledOld.slices[i], settledNew.slices[i])));
        if (b >= before)
        {
            e.loudestDb = std::max (e.loudestDb, test::powerToDb (level / std::max (old, now)));
            e.quietestDb = std::min (e.quietestDb, test::powerToDb (level / std::min (old, now)));
        }
    }
    e.largestSettledStep = std::max (settledOld.largestStep, settledNew.largestStep);
    return e;
}

std::vector<LayoutChange> layoutChanges()
{
    using test::order128, test::order512, test::order4096;
    std::vector<LayoutChange> rows = {
        // Faults once measured: the carriers cut on every band-count change (a click and
        // 2 ms of silence), ramps of the band count dipping 9 to 10 dB, "start" ramps 4.5 dB,
        // and large jumps restarting the analysis from silence for 10 to 15 ms.
        { "16 -> 24 bands", order512, { 16, 100, 10000 }, { 24, 100, 10000 }, 1 },
        { "64 -> 128 bands", order512, { 64, 100, 10000 }, { 128, 100, 10000 }, 100 },
        { "16 -> 128 bands", order512, { 16, 100, 10000 }, { 128, 100, 10000 }, 100 },
        { "100 -> 128 bands", order512, { 100, 100, 10000 }, { 128, 100, 10000 }, 100 },
        { "jitter 100-128 bands, start 20-60", order512, { 128, 20, 10000 }, { 100, 60, 10000 }, 100, true },
        { "start 20 -> 200 at 128 bands", order512, { 128, 20, 10000 }, { 128, 200, 10000 }, 100 },
        // A jitter of "start" alone pumped the narrow lowest bands' carrier filters up, 7 to
        // 9 dB (control 3 to 6). From the quieter layout, so that the control (at the layout
        // changed to) sounds the louder one the jitter reaches.
        { "jitter start 20-60 at 128 bands", order512, { 128, 60, 10000 }, { 128, 20, 10000 }, 100, true },
        { "jitter start 20-60 at 100 bands", order512, { 100, 60, 10000 }, { 100, 20, 10000 }, 100, true },
        { "16 -> 32 bands", order128, { 16, 100, 10000 }, { 32, 100, 10000 }, 100 },
        { "16 -> 33 bands", order512, { 16, 100, 10000 }, { 33, 100, 10000 }, 1 },
        { "16 -> 64 bands", order512, { 16, 100, 10000 }, { 64, 100, 10000 }, 1 },
        { "start 100 -> 1000", order512, { 16, 100, 10000 }, { 16, 1000, 10000 }, 1 },
        { "end 10000 -> 2000", order512, { 16, 100, 10000 }, { 16, 100, 2000 }, 1 },
    };
    // A sample of them at every frame size.
    for (int order = order128; order <= order4096; ++order)
    {
        rows.push_back ({ "16 -> 64 bands", order, { 16, 100, 10000 }, { 64, 100, 10000 }, 1 });
        rows.push_back ({ "64 -> 128 bands", order, { 64, 100, 10000 }, { 128, 100, 10000 }, 40 });
        rows.push_back ({ "start 100 -> 1000, 40 bands", order, { 40, 100, 10000 }, { 40, 1000, 10000 }, 1 });
    }
    // Wide and narrow carrier filters: from about 130 % up a small jump once blasted the
    // output 7 to 32 dB above both layouts for up to 6 s (carried states misread under the
    // wide designs' slow modes), at every frame size and with filtered periodic carriers too.
    const std::vector<LayoutChange> widths = {
        { "start 100 -> 150, width 0", order512, { 16, 100, 10000 }, { 16, 150, 10000 }, 1, false, 0.0f },
        { "start 100 -> 150, width 130", order512, { 16, 100, 10000 }, { 16, 150, 10000 }, 1, false, 130.0f },
        { "start 100 -> 150, width 150", order512, { 16, 100, 10000 }, { 16, 150, 10000 }, 1, false, 150.0f },
        { "start 100 -> 150, width 199", order512, { 16, 100, 10000 }, { 16, 150, 10000 }, 1, false, 199.0f },
        { "start 100 -> 150, width 200", order512, { 16, 100, 10000 }, { 16, 150, 10000 }, 1, false, 200.0f },
        { "16 -> 17 bands, width 150", order512, { 16, 100, 10000 }, { 17, 100, 10000 }, 1, false, 150.0f },
        { "16 -> 17 bands, width 190", order512, { 16, 100, 10000 }, { 17, 100, 10000 }, 1, false, 190.0f },
        { "end 10000 -> 9000, width 180", order512, { 16, 100, 10000 }, { 16, 100, 9000 }, 1, false, 180.0f },
        { "start 100 -> 150, width 180, triangle",
          order512,
          { 16, 100, 10000 },
          { 16, 150, 10000 },
          1,
          false,
          180.0f,
          3 },
        { "start 100 -> 300, width 180", order512, { 16, 100, 10000 }, { 16, 300, 10000 }, 40, false, 180.0f },
        { "16 -> 24 bands, width 170", order512, { 16, 100, 10000 }, { 24, 100, 10000 }, 40, false, 170.0f },
    };
    rows.insert (rows.end(), widths.begin(), widths.end());
    for (int order = order128; order <= order4096; ++order)
        rows.push_back (
            { "start 100 -> 150, width 180", order, { 16, 100, 10000 }, { 16, 150, 10000 }, 1, false, 180.0f });
    return rows;
}
} // namespace

// A ramp of the layout should sound like a sweep between the two settled layouts: no 5 ms
// window more than 3 dB beyond the louder or below the quieter of them. A jump crossfades:
// no window more than 6 dB below the quieter layout, not even a 1 ms slice (carriers that
// restarted from rest left 2 ms gaps), and no step between samples larger than the settled
// layouts make. The carrier is noise: a carrier filter at the new layout
// that ran on other noise already strays from the settled one, and only what goes beyond
// that is the change's doing.
TEST (SpectralLayoutChanges, StayWithinTheSettledLayouts)
{
    test::SeededRandom random;
    for (const LayoutChange& c : layoutChanges())
    {
        const uint32_t seed = random.bits32();
        const Excursion e = windowsAfter (c, false, seed, random);
        const Excursion floor = windowsAfter (c, true, seed, random);
        const bool jump = c.rampBlocks == 1;
        std::printf ("[          ] frame %4d, %-34s %s: %+6.1f to %+5.1f dB (control %+5.1f to %+5.1f), "
                     "step %.4f (settled %.4f), 1 ms %+.1f dB (control %+.1f)\n",
                     1 << c.order, c.name, jump ? "jump  " : "ramped", e.quietestDb, e.loudestDb, floor.quietestDb,
                     floor.loudestDb, e.largestStep, e.largestSettledStep, e.quietestSliceDb, floor.quietestSliceDb);
        EXPECT_LT (e.loudestDb - floor.loudestDb, 3.0) << c.name << ", frame " << (1 << c.order);
        EXPECT_GT (e.quietestDb - floor.quietestDb, jump ? -6.0 : -3.0) << c.name << ", frame " << (1 << c.order);
        if (jump)
        {
            // Wide carriers sound close to white noise, whose largest step over the span is a
            // draw of its own: on other noise the changed engine's may beat both settled ones.
            const double stepAllowance = c.width > 100.0f ? 1.25 : 1.0;
            EXPECT_LE (e.largestStep, stepAllowance * e.largestSettledStep) << c.name << ", frame " << (1 << c.order);
            EXPECT_GT (e.quietestSliceDb - floor.quietestSliceDb, -6.0) << c.name << ", frame " << (1 << c.order);
        }
    }
}

} // namespace sibrel
