#include "engine/spectral/SpectralTestEngine.h"

#include "support/SeededRandom.h"

#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_dsp/juce_dsp.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

namespace sibrel
{
namespace
{

using test::makeSpectralEngine;
using test::spectralSettings;

constexpr double pi = 3.14159265358979323846;
constexpr double fs = 48000.0;

struct SineCase
{
    int band;
    double hz;
};

class SpectralSineLevel : public ::testing::TestWithParam<SineCase>
{
};

// A steady sine at a band centre reads its RMS value in that band and almost nothing in the
// neighbours; the right channel is measured on its own.
TEST_P (SpectralSineLevel, ReadsItsRmsInItsBandOnly)
{
    const SineCase c = GetParam();
    const auto e = makeSpectralEngine (test::order512, spectralSettings());
    ASSERT_NEAR (e->centreHz[c.band], c.hz, 0.05);

    double lowest = 1.0, highest = 0.0;
    for (int i = 0; i < 12000; ++i)
    {
        const double x = std::sin (2.0 * pi * c.hz * i / fs);
        e->pushInput (x, 0.5 * x);
        if (i > 6000 && e->hopCounter == 0)
        {
            lowest = std::min (lowest, e->channels[0].level[c.band]);
            highest = std::max (highest, e->channels[0].level[c.band]);
        }
    }

    EXPECT_NEAR (lowest, 0.70711, 5e-5);
    EXPECT_NEAR (highest, 0.70711, 5e-5);
    EXPECT_NEAR (e->channels[1].level[c.band], 0.5 * 0.70711, 5e-5);
    EXPECT_LT (e->channels[0].level[c.band - 1], 1e-4);
    EXPECT_LT (e->channels[0].level[c.band + 1], 1e-4);
}

INSTANTIATE_TEST_SUITE_P (DefaultLayout, SpectralSineLevel,
                          ::testing::Values (SineCase{ 3, 535.2 }, SineCase{ 8, 1806.4 }, SineCase{ 13, 5718.2 }));

struct ReferenceCase
{
    const char* name;
    int order, bands;
    float start, end;
    bool directBands; // the layout has bands measured by direct sums
};

class SpectralReferenceLevels : public ::testing::TestWithParam<ReferenceCase>
{
};

/** A band's level recomputed from the hop's own taps, with JUCE's transform for the bins
    and plain double-precision Fourier sums for the sparse bands. */
double referenceLevel (const SpectralEngine& e, const std::vector<float>& spectrum, const std::vector<float>& windowed,
                       int band)
{
    double power = 0.0;
    if (e.usesDirectDft[band])
    {
        const double lo = e.warpedEdge[band], hi = e.warpedEdge[band + 1];
        for (int s = 0; s < SpectralEngine::directPoints; ++s)
        {
            const double theta = lo + (hi - lo) * (s + 0.5) * 0.25;
            double c = 0.0, sn = 0.0;
            for (int i = 0; i < e.tapCount; ++i)
            {
                c += windowed[static_cast<size_t> (i)] * std::cos (theta * i);
                sn += windowed[static_cast<size_t> (i)] * std::sin (theta * i);
            }
            power += c * c + sn * sn;
        }
        power *= (hi - lo) / (4.0 * pi * e.windowEnergy);
    }
    else
    {
        for (int k = 1; k < e.fftSize / 2; ++k)
        {
            if (e.binBand[k] != band)
                continue;
            const double re = spectrum[2 * static_cast<size_t> (k)], im = spectrum[2 * static_cast<size_t> (k) + 1];
            power += (re * re + im * im) * e.binWeight[k];
        }
    }
    return std::sqrt (std::max (power, 0.0));
}

// The hop's levels, both channels, against the same analysis done the plain way: this pins
// the transform, the bin sums and the per-channel direct sums to float rounding. Where more
// bands need direct sums than one hop's budget allows, they take turns: each such band's level
// is then the plain analysis of one of the last hops of a round of turns.
TEST_P (SpectralReferenceLevels, MatchJucesTransformOfTheSameTaps)
{
    const ReferenceCase c = GetParam();
    const auto e = makeSpectralEngine (c.order, spectralSettings (c.bands, c.start, c.end));
    int direct = 0;
    for (int b = 0; b < c.bands; ++b)
        direct += e->usesDirectDft[b] ? 1 : 0;
    ASSERT_EQ (direct > 0, c.directBands) << direct << " bands use direct sums";
    const int perHop = std::max (1, SpectralEngine::directTapBudget / e->tapCount);
    const int round = (direct + perHop - 1) / perHop; // hops until every direct band had its turn

    // Independent noise per channel, until the slowest band has filled its chain.
    test::SeededRandom random;
    const int hops = e->latencySamples / 32 + 2;
    for (int i = 0; i < hops * 32; ++i)
        e->pushInput (random.uniform (-1.0, 1.0), random.uniform (-1.0, 1.0));

    const int fftOrder = e->fftSize == 8192 ? 13 : 12;
    const juce::dsp::FFT fft (fftOrder);
    std::vector<std::vector<double>> expected[2]; // per channel, per hop of the last round
    for (int hop = 0; hop < std::max (round, 1); ++hop)
    {
        for (int i = 0; i < 32; ++i)
            e->pushInput (random.uniform (-1.0, 1.0), random.uniform (-1.0, 1.0));
        ASSERT_EQ (e->hopCounter, 0);
        for (int ch = 0; ch < 2; ++ch)
        {
            std::vector<float> windowed (static_cast<size_t> (e->tapCount));
            std::vector<float> spectrum (2 * static_cast<size_t> (e->fftSize), 0.0f);
            for (int i = 0; i < e->tapCount; ++i)
                spectrum[static_cast<size_t> (i)] = windowed[static_cast<size_t> (i)] =
                    e->window[i] * e->channels[ch].tapSnapshot[i];
            fft.performRealOnlyForwardTransform (spectrum.data(), true);

            std::vector<double> levels (static_cast<size_t> (c.bands));
            for (int b = 0; b < c.bands; ++b)
                levels[static_cast<size_t> (b)] = referenceLevel (*e, spectrum, windowed, b);
            expected[ch].push_back (levels);
        }
    }

    for (int ch = 0; ch < 2; ++ch)
    {
        // Float rounding of the transform scales with the whole spectrum, so the tolerance
        // is relative to the strongest band.
        const auto& last = expected[ch].back();
        const double strongest = *std::max_element (last.begin(), last.end());
        ASSERT_GT (strongest, 0.0);
        for (int b = 0; b < c.bands; ++b)
        {
            const double level = e->channels[ch].level[b];
            double nearest = std::abs (level - last[static_cast<size_t> (b)]);
            if (e->usesDirectDft[b])
                for (const auto& hop : expected[ch])
                    nearest = std::min (nearest, std::abs (level - hop[static_cast<size_t> (b)]));
            EXPECT_LE (nearest, 1e-5 * strongest) << "channel " << ch << " band " << b;
        }
    }
}

INSTANTIATE_TEST_SUITE_P (Frames, SpectralReferenceLevels,
                          ::testing::Values (ReferenceCase{ "Fast128", 7, 16, 100, 10000, false },
                                             ReferenceCase{ "Fine512", 9, 16, 100, 10000, false },
                                             ReferenceCase{ "Frame4096", 12, 16, 100, 10000, false },
                                             ReferenceCase{ "Fine512Bands128", 9, 128, 20, 40, true },
                                             ReferenceCase{ "Frame4096Bands128", 12, 128, 20, 60, true }),
                          [] (const auto& p) { return std::string (p.param.name); });

TEST (SpectralTiming, FirstHopAfterResetIsOnThe32ndSample)
{
    const auto e = makeSpectralEngine (test::order512, spectralSettings());

    for (int i = 0; i < 10; ++i)
        e->pushInput (0.25, 0.25);
    e->reset (7); // mid-hop: the hop phase restarts

    for (int i = 1; i <= 64; ++i)
    {
        e->pushInput (0.001 * i, -0.002 * i);
        const int hops = e->historyFill;
        EXPECT_EQ (hops, i / 32) << "sample " << i;
        if (i % 32 == 0)
        {
            // The hop analyses the taps of the very call that triggered it.
            EXPECT_EQ (e->channels[0].tapSnapshot[0], static_cast<float> (0.001 * i));
            EXPECT_EQ (e->channels[1].tapSnapshot[0], static_cast<float> (-0.002 * i));
        }
    }
}

struct ClickCase
{
    const char* name;
    int order;
    int bands;
    float start, end, lowDelayMs;
};

class SpectralClickAlignment : public ::testing::TestWithParam<ClickCase>
{
};

// A click reaches every band's delayed level at the common latency, within one hop: its
// energy arrival (the centroid of the squared level, each hop's value held for the next 32
// samples) lines up, although the undelayed levels arrive far apart.
TEST_P (SpectralClickAlignment, EveryBandArrivesAtTheLatency)
{
    const ClickCase c = GetParam();
    const auto e = makeSpectralEngine (c.order, spectralSettings (c.bands, c.start, c.end, c.lowDelayMs));
    const int n = c.bands;

    std::vector<double> moment (n), energy (n), rawMoment (n), rawEnergy (n);
    const int length = 2 * e->latencySamples + 4096;
    for (int i = 0; i < length; ++i)
    {
        e->pushInput (i == 0 ? 1.0 : 0.0, 0.0);
        if (e->hopCounter != 0)
            continue;
        const double heldCentre = i + 16.0; // the level holds for samples i .. i + 31
        for (int b = 0; b < n; ++b)
        {
            const double d = e->channels[0].delayedLevel[b], r = e->channels[0].level[b];
            moment[b] += heldCentre * d * d;
            energy[b] += d * d;
            rawMoment[b] += heldCentre * r * r;
            rawEnergy[b] += r * r;
        }
    }

    double rawFirst = 1e30, rawLast = -1e30;
    for (int b = 0; b < n; ++b)
    {
        ASSERT_GT (energy[b], 0.0) << b;
        EXPECT_NEAR (moment[b] / energy[b], e->latencySamples, 32.0) << "band " << b;
        rawFirst = std::min (rawFirst, rawMoment[b] / rawEnergy[b]);
        rawLast = std::max (rawLast, rawMoment[b] / rawEnergy[b]);
    }
    EXPECT_GT (rawLast - rawFirst, 4.0 * 32.0) << "without alignment the bands are far apart";
}

INSTANTIATE_TEST_SUITE_P (Frames, SpectralClickAlignment,
                          ::testing::Values (ClickCase{ "Fine512", 9, 16, 100, 10000, 0 },
                                             ClickCase{ "Fine512Budget20ms", 9, 16, 100, 10000, 20 },
                                             ClickCase{ "Fast128", 7, 16, 100, 10000, 0 },
                                             ClickCase{ "Frame4096", 12, 16, 100, 10000, 0 },
                                             ClickCase{ "Fine512Bands128", 9, 128, 20, 20000, 0 }),
                          [] (const auto& p) { return std::string (p.param.name); });

TEST (SpectralTiming, AfterAResetLongDelaysReadSilenceNotStaleLevels)
{
    const auto e = makeSpectralEngine (test::order512, spectralSettings());
    test::SeededRandom random;
    auto noise = [&]
    {
        const double x = random.uniform (-1.0, 1.0);
        e->pushInput (x, -x);
    };

    for (int i = 0; i < 2100 * 32; ++i) // the whole level history (2048 hops) holds levels
        noise();

    e->settings.fftLowDelayMs = 20.0f;
    e->rebuild();
    e->reset (1);

    // Band b must read silence for its first `whole` hops after the reset; a fill count that
    // the reset left standing would skip every check, so the reads are counted.
    int checkedHops = 0, silentReads = 0, expectedSilentReads = 0, longestWhole = 0;
    for (int b = 0; b < 16; ++b)
    {
        const int whole = static_cast<int> (e->bandDelaySamples[b] / 32.0);
        expectedSilentReads += whole;
        longestWhole = std::max (longestWhole, whole);
    }
    for (int i = 0; i < e->latencySamples; ++i)
    {
        noise();
        if (e->hopCounter != 0)
            continue;
        ++checkedHops;
        const int fill = e->historyFill - 1; // frames before the one just written
        for (int b = 0; b < 16; ++b)
        {
            const int whole = static_cast<int> (e->bandDelaySamples[b] / 32.0);
            if (whole > fill)
            {
                EXPECT_EQ (e->channels[0].delayedLevel[b], 0.0) << "band " << b << " hop " << checkedHops;
                ++silentReads;
            }
        }
    }
    EXPECT_EQ (checkedHops, e->latencySamples / 32);
    ASSERT_GT (checkedHops, longestWhole) << "every band's silent stretch ends inside the latency";
    EXPECT_GE (longestWhole, 16) << "the rebuilt layout has long band delays to check";
    EXPECT_EQ (silentReads, expectedSilentReads);
    EXPECT_GT (e->channels[0].delayedLevel[15], 0.0) << "the longest delays are reached by now";
}

TEST (SpectralEnvelope, FollowsTheDelayedLevelAndSilenceEndsInExactZeros)
{
    juce::ScopedNoDenormals noDenormals; // as on the audio thread
    EngineSettings s = spectralSettings();
    s.attackMs = 1.0f;
    s.releaseMs = 20.0f;
    const auto e = makeSpectralEngine (test::order512, s);
    test::SeededRandom random;

    double previous[16] = {};
    for (int i = 0; i < 24000; ++i)
    {
        const double x = random.uniform (-1.0, 1.0);
        e->pushInput (x, 0.3 * x);
        for (int b = 0; b < 16; ++b)
        {
            if (e->hopCounter != 0)
            {
                ASSERT_EQ (e->channels[0].delayedLevel[b], previous[b]) << "levels move only at hops";
            }
            previous[b] = e->channels[0].delayedLevel[b];
            e->updateEnvelope (b, 0);
            e->updateEnvelope (b, 1);
        }
    }
    for (int b = 0; b < 16; ++b)
        EXPECT_GT (e->channels[1].envelope[b], 0.0) << b;

    for (int i = 0; i < 96000; ++i)
    {
        e->pushInput (0.0, 0.0);
        for (int b = 0; b < 16; ++b)
        {
            e->updateEnvelope (b, 0);
            e->updateEnvelope (b, 1);
        }
    }
    for (int c = 0; c < 2; ++c)
        for (int b = 0; b < 16; ++b)
            EXPECT_EQ (e->channels[c].envelope[b], 0.0) << "channel " << c << " band " << b;
}

TEST (SpectralDryPath, DelaysByExactlyTheLatency)
{
    const auto e = makeSpectralEngine (test::order512, spectralSettings());
    const int latency = e->latencySamples;
    ASSERT_EQ (latency, 1519);

    for (int i = 0; i < 3 * latency; ++i)
    {
        float left = static_cast<float> (i + 1), right = -static_cast<float> (i + 1);
        e->delayDry (left, right);
        const float expected = i < latency ? 0.0f : static_cast<float> (i + 1 - latency);
        ASSERT_EQ (left, expected) << i;
        ASSERT_EQ (right, -expected) << i;
    }

    e->reset (1);
    float left = 5.0f, right = 5.0f;
    e->delayDry (left, right);
    EXPECT_EQ (left, 0.0f) << "a reset empties the dry path";
}

// Held at a longer latency, the bands' levels are those of the analysis's own latency, later
// by exactly the difference; a hold below the analysis's own latency changes nothing, one
// beyond what the level history keeps stops there.
TEST (SpectralHeldLatency, DelaysTheLevelsByTheDifference)
{
    struct Case
    {
        const char* what;
        int extraHops; // asked for beyond the analysis's own latency, in hops
        int heldHops;  // what the levels are then delayed by
    };
    const Case cases[] = {
        { "below its own latency", -10, 0 },
        { "64 hops longer", 64, 64 },
        { "beyond the history", 100000, -1 }, // -1: held at the maximum
    };

    test::SeededRandom random;
    std::vector<double> input (48000);
    for (auto& x : input)
        x = random.uniform (-1.0, 1.0);

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        const auto own = makeSpectralEngine (test::order512, spectralSettings());
        const auto held = makeSpectralEngine (test::order512, spectralSettings());
        const int latency = own->latency();
        held->holdLatency (latency + c.extraHops * 32);
        EXPECT_EQ (held->latency(), latency) << "the analysis's own latency stays";
        if (c.heldHops < 0)
        {
            EXPECT_EQ (held->latencySamples, held->maximumHeldLatency());
            EXPECT_GE (held->maximumHeldLatency(), 24000) << "half a second at least";
            continue;
        }
        const int heldHops = c.heldHops;
        EXPECT_EQ (held->latencySamples, latency + heldHops * 32);

        std::vector<double> ownLevels, heldLevels;
        for (size_t i = 0; i < input.size(); ++i)
        {
            own->pushInput (input[i], -input[i]);
            held->pushInput (input[i], -input[i]);
            if (own->hopCounter == 0)
                for (int b = 0; b < 16; ++b)
                {
                    ownLevels.push_back (own->channels[1].delayedLevel[b]);
                    heldLevels.push_back (held->channels[1].delayedLevel[b]);
                }
        }

        const size_t shift = static_cast<size_t> (heldHops) * 16;
        ASSERT_LT (shift + 16 * 200, heldLevels.size());
        for (size_t i = shift; i < heldLevels.size(); ++i)
            ASSERT_NEAR (heldLevels[i], ownLevels[i - shift], 1.0e-9 * (1.0 + ownLevels[i - shift])) << i;
    }
}

} // namespace
} // namespace sibrel
