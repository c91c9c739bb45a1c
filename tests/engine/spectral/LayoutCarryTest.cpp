// A layout change in the spectral mode carries the analysis over: the bands of the new
// layout go on from the levels of the previous bands they overlap instead of restarting
// from silence, and never read another band's history.

#include "engine/carriers/BandSynthesis.h"
#include "engine/spectral/SpectralTestEngine.h"

#include "support/SeededRandom.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <functional>
#include <set>

namespace sibrel
{
namespace
{

using test::makeSpectralEngine;
using test::spectralSettings;

double toDb (double power) { return 10.0 * std::log10 (std::max (power, 1e-30)); }

/** Σ over bands of the squared envelopes of channel 0: the power the synthesis imposes. */
double envelopePower (const SpectralEngine& e)
{
    double sum = 0.0;
    for (int b = 0; b < e.settings.bandCount; ++b)
        sum += e.channels[0].envelope[b] * e.channels[0].envelope[b];
    return sum;
}

struct Feed
{
    SpectralEngine& engine;
    test::SeededRandom random{};

    /** `samples` of white noise; the mean envelope power at the hops. */
    double run (int samples)
    {
        double sum = 0.0;
        int hops = 0;
        for (int i = 0; i < samples; ++i)
        {
            const double x = random.uniform (-0.5, 0.5);
            engine.pushInput (x, -x);
            for (int b = 0; b < engine.settings.bandCount; ++b)
                engine.updateEnvelope (b, 0);
            if (engine.hopCounter == 0)
            {
                sum += envelopePower (engine);
                ++hops;
            }
        }
        return hops > 0 ? sum / hops : 0.0;
    }
};

struct CarryCase
{
    const char* name;
    std::function<void (EngineSettings&)> change;
};

// White noise, steady; then one layout change. The mean envelope power through the following
// latency (while the new layout's own levels are still on their way) stays within 2 dB of the
// steady power of the new layout; a restart from silence drops it by far more.
TEST (SpectralLayoutCarry, LevelsGoOnThroughALayoutChange)
{
    const CarryCase cases[] = {
        { "start", [] (EngineSettings& s) { s.minFrequency = 130.0f; } },
        { "end", [] (EngineSettings& s) { s.maxFrequency = 9000.0f; } },
        { "more bands", [] (EngineSettings& s) { s.bandCount = 20; } },
        { "fewer bands", [] (EngineSettings& s) { s.bandCount = 12; } },
        { "delay budget", [] (EngineSettings& s) { s.fftLowDelayMs = 20.0f; } },
    };
    for (const CarryCase& c : cases)
    {
        EngineSettings s = spectralSettings();
        s.attackMs = 5.0f;
        s.releaseMs = 50.0f;
        EngineSettings changed = s;
        c.change (changed);

        // The steady power of the new layout, for comparison.
        const auto reference = makeSpectralEngine (test::order512, changed);
        const double steady = toDb (Feed{ *reference }.run (96000));

        const auto e = makeSpectralEngine (test::order512, s);
        Feed feed{ *e };
        feed.run (48000);
        test::applyBlockSettings (*e, changed, true);
        EXPECT_NEAR (toDb (feed.run (e->latencySamples + 64)), steady, 2.0) << c.name;
    }
}

// A random walk of layout changes, small and large, with signal between them: every band reads its own history row, and a row holds no
// more hops than were written or carried for its band.
TEST (SpectralLayoutCarry, BandsKeepRowsOfTheirOwn)
{
    test::SeededRandom random;
    const auto e = makeSpectralEngine (test::order512, spectralSettings());
    Feed feed{ *e };
    EngineSettings s = spectralSettings();
    int hopsSinceReset = 0;
    for (int k = 0; k < 200; ++k)
    {
        s.bandCount = std::clamp (s.bandCount + random.integer (-6, 6), 1, 128);
        s.minFrequency =
            std::clamp (s.minFrequency * static_cast<float> (random.logUniform (0.8, 1.25)), 20.0f, 20000.0f);
        s.maxFrequency =
            std::clamp (s.maxFrequency * static_cast<float> (random.logUniform (0.8, 1.25)), 20.0f, 20000.0f);
        s.fftLowDelayMs = random.integer (0, 1) == 0 ? 0.0f : static_cast<float> (random.uniform (1.0, 100.0));
        test::applyBlockSettings (*e, s, true);

        const int samples = 32 * random.integer (0, 40);
        feed.run (samples);
        hopsSinceReset += samples / 32;

        std::set<int> rows;
        for (int b = 0; b < e->settings.bandCount; ++b)
        {
            rows.insert (e->historyRow[b]);
            ASSERT_LE (e->rowFill[e->historyRow[b]], std::min (hopsSinceReset, e->historyLength)) << "change " << k;
        }
        ASSERT_EQ (static_cast<int> (rows.size()), e->settings.bandCount) << "change " << k;
        for (int b = 0; b < e->settings.bandCount; ++b)
            ASSERT_TRUE (std::isfinite (e->channels[0].envelope[b])) << "change " << k;
    }
}

struct MovingRange
{
    const char* name;
    int bands;
    float low, high; // "start" moves between these
    enum Path
    {
        steady,
        jitter,   // a random value every block
        sweeping, // up and down, a new value every block
    } path;
};

// The carrier filters of the narrow lowest bands go on from their states while "start" moves
// every block: each band's pink carrier keeps the power its normalisation gives it, on
// average over ten seconds. Rewriting a state for its last two samples instead of the phasor
// it rings with pumped the four lowest carriers up by 2 to 3.5 dB under a jitter of 20 to 60 Hz.
TEST (SpectralLayoutCarry, LowBandCarriersKeepTheirPowerWhileTheRangeMoves)
{
    constexpr int block = 240, warmUp = 200, blocks = 2000, lowest = 4, sweepBlocks = 100;
    const MovingRange cases[] = {
        { "steady at 20 Hz, 128 bands", 128, 20.0f, 20.0f, MovingRange::steady },
        { "jitter start 20-60 at 128 bands", 128, 20.0f, 60.0f, MovingRange::jitter },
        { "jitter start 20-60 at 100 bands", 100, 20.0f, 60.0f, MovingRange::jitter },
        { "sweeps of start 20-200 at 128 bands", 128, 20.0f, 200.0f, MovingRange::sweeping },
    };
    test::SeededRandom random;
    for (const MovingRange& c : cases)
    {
        EngineSettings s = spectralSettings (c.bands, c.low);
        const auto e = makeSpectralEngine (test::order512, s);
        double power = 0.0, expected = 0.0;
        for (int k = 0; k < warmUp + blocks; ++k)
        {
            double share = 0.0;
            if (c.path == MovingRange::jitter)
                share = random.uniform (0.0, 1.0);
            else if (c.path == MovingRange::sweeping)
                share = std::abs (k % (2 * sweepBlocks) - sweepBlocks) / static_cast<double> (sweepBlocks);
            s.minFrequency = static_cast<float> (c.low * std::pow (c.high / c.low, share));
            test::applyBlockSettings (*e, s, true);

            SpectralChannel& ch = e->channels[0];
            for (int b = 0; b < lowest; ++b)
            {
                CarrierFilter& filter = ch.carrierFilter[b];
                const double norm = e->carrierNorm[b];
                for (int t = 0; t < block; ++t)
                {
                    const double v = nextCarrier (ch.noise[b], ch.oscillator[b], filter, norm, 0);
                    if (k >= warmUp)
                        power += v * v;
                }
                if (k >= warmUp)
                    expected += block * norm * norm * filter.referencePower * filter.levelGain * filter.levelGain;
            }
        }
        const double db = toDb (power) - toDb (expected);
        std::printf ("[          ] %-36s lowest %d carriers %+.2f dB\n", c.name, lowest, db);
        EXPECT_NEAR (db, 0.0, 1.0) << c.name;
    }
}

} // namespace
} // namespace sibrel
