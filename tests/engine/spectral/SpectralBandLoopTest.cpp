// The spectral engine's vectorised band loops against its per-band loop.

#include "engine/filterbank/FilterBankTestEngine.h" // test::Stereo, test::pinkNoise, loop names
#include "engine/spectral/SpectralTestEngine.h"

#include "engine/spectral/SpectralBandLoop.h"

#include "support/SeededRandom.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <functional>
#include <iterator>
#include <vector>

using namespace sibrel;

namespace
{

double largestAbs (const double* x, int n)
{
    double m = 0.0;
    for (int i = 0; i < n; ++i)
        m = std::max (m, std::abs (x[i]));
    return m;
}

class SpectralVectorLoops : public ::testing::TestWithParam<InstructionSet>
{
protected:
    void SetUp() override
    {
        if (! bandLoopAvailable (GetParam()))
            GTEST_SKIP() << test::loopName (GetParam()) << " does not run on this CPU or build";
    }
};

} // namespace

// Runs a session through the vectorised loop and the per-band loop side by side and compares
// the summed bands of every block (blocks of at most one chunk, so the whole block is in the
// scratch), the meters every block and the envelopes and gains at the end. Blocks of any
// length put the hops, and so the envelopes' stretches, anywhere in a chunk; the band counts
// leave lanes unused; the steps cover carrier-bandwidth glides, gain moves, every carrier,
// attack and release, and rebuilds.
TEST_P (SpectralVectorLoops, AgreeWithThePerBandLoop)
{
    juce::ScopedNoDenormals noDenormals;
    const InstructionSet loop = GetParam();
    struct Step
    {
        const char* what;
        std::function<void (EngineSettings&)> change;
        bool layoutChanged;
    };
    const Step steps[] = {
        { "defaults", [] (EngineSettings&) {}, false },
        { "narrow carrier filter, gliding", [] (EngineSettings& s) { s.carrierBandwidth = 0.0f; }, false },
        { "band gains move", [] (EngineSettings& s) { s.bandGainDb[2] = -60.0f, s.bandGainDb[9] = 12.0f; }, false },
        { "128 bands, open filter, fixed-seed pink",
          [] (EngineSettings& s) {
              s.bandCount = 128, s.minFrequency = 20.0f, s.maxFrequency = 20000.0f, s.carrierBandwidth = 200.0f,
              s.carrier = 1;
          },
          true },
        { "square", [] (EngineSettings& s) { s.carrier = 4, s.carrierBandwidth = 54.0f; }, false },
        { "slow envelopes, gain of band 100",
          [] (EngineSettings& s) { s.attackMs = 30.0f, s.releaseMs = 200.0f, s.bandGainDb[100] = -20.0f; }, false },
        { "sine", [] (EngineSettings& s) { s.carrier = 2; }, false },
        { "23 bands: rebuilt, half sine", [] (EngineSettings& s) { s.bandCount = 23, s.carrier = 6; }, true },
        { "triangle, nearly open", [] (EngineSettings& s) { s.carrier = 3, s.carrierBandwidth = 195.0f; }, false },
        { "sawtooth", [] (EngineSettings& s) { s.carrier = 5; }, false },
        { "7 bands, pink noise", [] (EngineSettings& s) { s.bandCount = 7, s.carrier = 0; }, true },
    };
    const int blockLengths[] = { 1, 5, 31, 32, 33, 64, 200, 255, 256 };
    constexpr std::size_t stepLength = 9600;

    EngineSettings s = test::spectralSettings (16);
    s.outputGainDb = 0.0f;
    auto vector = test::makeSpectralEngine (test::order512, s);
    auto perBand = test::makeSpectralEngine (test::order512, s);
    vector->setBandLoop (loop);
    perBand->setBandLoop (InstructionSet::portable);
    ASSERT_EQ (vector->bandLoop(), loop);
    vector->reset (0xC0FFEEu);
    perBand->reset (0xC0FFEEu);

    const test::Stereo input = test::pinkNoise (std::size (steps) * stepLength, 3.0, 4242u);
    test::SeededRandom random;
    std::size_t position = 0;
    double worst = 0.0;

    for (const Step& step : steps)
    {
        SCOPED_TRACE (step.what);
        step.change (s);
        test::applyBlockSettings (*vector, s, step.layoutChanged);
        test::applyBlockSettings (*perBand, s, step.layoutChanged);

        for (const std::size_t end = position + stepLength; position < end;)
        {
            const std::size_t length = static_cast<std::size_t> (blockLengths[random.integer (0, 8)]);
            const int n = static_cast<int> (std::min (length, end - position));
            std::vector<float> vl (input.left.begin() + position, input.left.begin() + position + n);
            std::vector<float> vr (input.right.begin() + position, input.right.begin() + position + n);
            std::vector<float> pl = vl, pr = vr;
            vector->process (vl.data(), vr.data(), n);
            perBand->process (pl.data(), pr.data(), n);

            // Rounding differences scale with the signal, as in the filter bank's comparison.
            const double level = std::max (
                { 1.0, largestAbs (perBand->scratch.synth[0], n), largestAbs (perBand->scratch.synth[1], n) });
            for (int ch = 0; ch < 2; ++ch)
                for (int t = 0; t < n; ++t)
                    worst = std::max (worst,
                                      std::abs (vector->scratch.synth[ch][t] - perBand->scratch.synth[ch][t]) / level);
            for (int i = 0; i < maxBands; ++i)
                ASSERT_NEAR (vector->peakMeter[i], perBand->peakMeter[i],
                             1e-6f * std::max (1.0f, perBand->peakMeter[i]))
                    << "band " << i << ", sample " << position;
            position += static_cast<std::size_t> (n);
        }

        // The fades are over: the rest of the step ran on the vectorised loop.
        EXPECT_TRUE (vectorSpectralLoopHandles (vector->channels, s.bandCount));
    }

    for (int i = 0; i < maxBands; ++i)
    {
        EXPECT_NEAR (vector->bandGainSmoothed[i], perBand->bandGainSmoothed[i], 1e-12) << i;
        for (int ch = 0; ch < 2; ++ch)
            EXPECT_NEAR (vector->channels[ch].envelope[i], perBand->channels[ch].envelope[i],
                         1e-9 * std::max (1.0, perBand->channels[ch].envelope[i]))
                << "band " << i << ", channel " << ch;
    }

    std::printf ("[          ] %s: largest difference of the summed bands: %.3g of full scale or of the level\n",
                 test::loopName (loop), worst);
    EXPECT_LT (worst, 1e-9);
}

// Every carrier type followed by every other: a change held 48 samples (the next change
// interrupts its fade) and then one held until its fade is over, in blocks that start the
// fades anywhere, some under a carrier-filter glide. The vectorised loop renders every block
// itself, fades included, and agrees with the per-band loop.
TEST_P (SpectralVectorLoops, RenderCarrierChangesLikeThePerBandLoop)
{
    juce::ScopedNoDenormals noDenormals;
    const InstructionSet loop = GetParam();
    EngineSettings s = test::spectralSettings (21);
    s.outputGainDb = 0.0f;
    s.carrierBandwidth = 54.0f;
    auto vector = test::makeSpectralEngine (test::order512, s);
    auto perBand = test::makeSpectralEngine (test::order512, s);
    vector->setBandLoop (loop);
    perBand->setBandLoop (InstructionSet::portable);
    vector->reset (0xC0FFEEu);
    perBand->reset (0xC0FFEEu);

    const int blockLengths[] = { 64, 1, 37, 96, 13, 200 };
    const test::Stereo input = test::pinkNoise (48000, 3.0, 4242u);
    std::size_t position = 0, block = 0;
    int pair = 0, fadingBlocks = 0;
    double worst = 0.0;

    auto run = [&] (int samples)
    {
        for (int done = 0; done < samples;)
        {
            const int n = std::min (blockLengths[block++ % std::size (blockLengths)], samples - done);
            ASSERT_TRUE (vectorSpectralLoopHandles (vector->channels, s.bandCount)) << "sample " << position;
            std::vector<float> vl (input.left.begin() + static_cast<long> (position),
                                   input.left.begin() + static_cast<long> (position) + n);
            std::vector<float> vr (input.right.begin() + static_cast<long> (position),
                                   input.right.begin() + static_cast<long> (position) + n);
            std::vector<float> pl = vl, pr = vr;
            vector->process (vl.data(), vr.data(), n);
            perBand->process (pl.data(), pr.data(), n);
            fadingBlocks += vector->channels[0].oscillator[0].isFading() ? 1 : 0;

            const double level = std::max (
                { 1.0, largestAbs (perBand->scratch.synth[0], n), largestAbs (perBand->scratch.synth[1], n) });
            for (int ch = 0; ch < 2; ++ch)
                for (int t = 0; t < n; ++t)
                    worst = std::max (worst,
                                      std::abs (vector->scratch.synth[ch][t] - perBand->scratch.synth[ch][t]) / level);
            for (int i = 0; i < maxBands; ++i)
                ASSERT_NEAR (vector->peakMeter[i], perBand->peakMeter[i],
                             1e-6f * std::max (1.0f, perBand->peakMeter[i]))
                    << "band " << i << ", sample " << position;
            position += static_cast<std::size_t> (n);
            done += n;
        }
    };
    auto change = [&] (int carrier)
    {
        s.carrier = carrier;
        test::applyBlockSettings (*vector, s);
        test::applyBlockSettings (*perBand, s);
    };

    for (int from = 0; from < 7; ++from)
        for (int to = 0; to < 7; ++to)
        {
            if (from == to)
                continue;
            SCOPED_TRACE (::testing::Message() << "carrier " << from << " to " << to);
            if (pair++ % 5 == 1)
                s.carrierBandwidth = s.carrierBandwidth < 100.0f ? 180.0f : 30.0f; // a glide under the fade
            change (from);
            run (48);
            change (to);
            run (carrier::fadeSamples + 60);
        }

    EXPECT_GT (fadingBlocks, 42);
    std::printf ("[          ] %s: largest difference of the summed bands: %.3g of full scale or of the level\n",
                 test::loopName (loop), worst);
    EXPECT_LT (worst, 1e-9);
}

INSTANTIATE_TEST_SUITE_P (EveryInstructionSet, SpectralVectorLoops, ::testing::ValuesIn (test::vectorBandLoops),
                          [] (const auto& tested) { return test::loopTestName (tested.param); });
