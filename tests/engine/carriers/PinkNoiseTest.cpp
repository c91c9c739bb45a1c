#include "engine/carriers/PinkNoise.h"
#include "engine/common/EngineSettings.h"

#include <gtest/gtest.h>

#include <cmath>
#include <set>
#include <vector>

using namespace sibrel;

namespace
{

// Inverse of the 13/17/5 xorshift step, to put a chosen value into the next output.
uint32_t undoLeft (uint32_t y, int shift)
{
    uint32_t x = y;
    for (int i = 0; i < 32 / shift + 1; ++i)
        x = y ^ (x << shift);
    return x;
}

uint32_t undoRight (uint32_t y, int shift)
{
    uint32_t x = y;
    for (int i = 0; i < 32 / shift + 1; ++i)
        x = y ^ (x >> shift);
    return x;
}

uint32_t stateBefore (uint32_t after) { return undoLeft (undoRight (undoLeft (after, 5), 17), 13); }

std::vector<double> pinkRun (PinkNoiseGenerator g, int n)
{
    std::vector<double> out (static_cast<std::size_t> (n));
    for (auto& v : out)
        v = g.nextPink();
    return out;
}

} // namespace

TEST (PinkNoise, WhiteNoiseExtremesAreMinusOneAndJustBelowOne)
{
    struct Case
    {
        uint32_t stateAfterStep;
        double expected;
    };
    const Case cases[] = {
        { 0x000000FFu, -1.0 }, // top 24 bits all clear
        { 0xFFFFFFFFu, 1.0 - std::ldexp (1.0, -23) },
        { 0x80000000u, 0.0 },
    };

    for (const auto& c : cases)
    {
        PinkNoiseGenerator g;
        g.state = stateBefore (c.stateAfterStep);
        EXPECT_EQ (g.nextWhite(), c.expected);
        EXPECT_EQ (g.state, c.stateAfterStep);
    }
}

TEST (PinkNoise, WhiteNoiseStaysInRangeAndIsCentred)
{
    PinkNoiseGenerator g;
    g.seed (fixedNoiseSeed, 0, 0);
    double sum = 0.0, sumSquares = 0.0;
    const int n = 1 << 20;
    for (int i = 0; i < n; ++i)
    {
        const double w = g.nextWhite();
        ASSERT_GE (w, -1.0);
        ASSERT_LT (w, 1.0);
        sum += w;
        sumSquares += w * w;
    }
    EXPECT_NEAR (sum / n, 0.0, 0.005);
    EXPECT_NEAR (sumSquares / n, 1.0 / 3.0, 0.003);
}

TEST (PinkNoise, SeedHashValues)
{
    EXPECT_EQ (mixSeed (0), 1u) << "a zero hash is replaced by 1";
    EXPECT_EQ (mixSeed (1), 0x85EFE535u);
    EXPECT_EQ (mixSeed (0xFFFFFFFFu), 0x3594ACA8u);

    // Left and right of band 0 and the right channel of the top band, for the fixed seed.
    EXPECT_EQ (bandNoiseState (fixedNoiseSeed, 0, 0), 0x7A1DBFFAu);
    EXPECT_EQ (bandNoiseState (fixedNoiseSeed, 0, 1), 0x3D5F2BAFu);
    EXPECT_EQ (bandNoiseState (fixedNoiseSeed, 127, 1), 0xA78FC291u);
}

TEST (PinkNoise, AZeroHashStillGivesRunningNoise)
{
    // Seed chosen so band 0 left hashes 0: the generator must start from 1, not stick.
    PinkNoiseGenerator g;
    g.seed (0u - seedSpacing, 0, 0);
    EXPECT_EQ (g.state, 1u);

    std::set<double> values;
    for (int i = 0; i < 100; ++i)
        values.insert (g.nextWhite());
    EXPECT_EQ (values.size(), 100u);
}

TEST (PinkNoise, EveryBandAndChannelGetsItsOwnSequence)
{
    for (uint32_t seed : { fixedNoiseSeed, 0u, 12345u })
    {
        std::set<uint32_t> states;
        for (int band = 0; band < maxBands; ++band)
            for (int channel = 0; channel < 2; ++channel)
                states.insert (bandNoiseState (seed, band, channel));
        EXPECT_EQ (states.size(), 256u) << "seed " << seed;
    }
}

// Both engines seed each band and channel with this one call, so one seed must give the
// same sequences however the generators are stored, and a reseed must restart them
// exactly (filter memory included), which is what the fixed-seed restart relies on.
TEST (PinkNoise, ReseedingRestartsTheSameSequence)
{
    PinkNoiseGenerator byBand[4][2], byChannel[2][4];
    for (int b = 0; b < 4; ++b)
        for (int c = 0; c < 2; ++c)
        {
            byBand[b][c].seed (fixedNoiseSeed, b, c);
            byChannel[c][b].seed (fixedNoiseSeed, b, c);
        }

    for (int b = 0; b < 4; ++b)
        for (int c = 0; c < 2; ++c)
        {
            const auto first = pinkRun (byBand[b][c], 5000);
            EXPECT_EQ (first, pinkRun (byChannel[c][b], 5000));

            PinkNoiseGenerator g = byBand[b][c];
            for (int i = 0; i < 777; ++i)
                g.nextPink();
            g.seed (fixedNoiseSeed, b, c);
            EXPECT_EQ (pinkRun (g, 5000), first) << "band " << b << " channel " << c;
        }

    PinkNoiseGenerator left = byBand[0][0], right = byBand[0][1];
    EXPECT_NE (pinkRun (left, 100), pinkRun (right, 100));

    // The processor's next free-running seed gives different noise.
    PinkNoiseGenerator next;
    next.seed (fixedNoiseSeed + seedSpacing, 0, 0);
    EXPECT_NE (pinkRun (next, 100), pinkRun (left, 100));
}
