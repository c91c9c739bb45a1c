// The stages around the band synthesis that both engines share, and the output quantiser.

#include "engine/filterbank/FilterBankTestEngine.h"

#include "engine/common/BlockStages.h"
#include "engine/common/InternalBlock.h"

#include <gtest/gtest.h>

#include <cmath>
#include <iterator>
#include <limits>
#include <vector>

using namespace sibrel;

namespace
{
// NaN and infinity stand for corrupt host samples, fed both to engineInput directly and to whole
// engines further down.
constexpr float notANumber = std::numeric_limits<float>::quiet_NaN();
constexpr float infinity = std::numeric_limits<float>::infinity();
} // namespace

TEST (OutputStage, SoftClipIsTheIdentityUpTo085ThenATanhKneeToFullScale)
{
    struct Case
    {
        double x, y, tolerance; // to the digits given
    };
    // Up to 0.85 the output must equal the input exactly (tolerance 0); above the knee it rises
    // towards 1, e.g. 1.0 maps to about 0.96424.
    const Case cases[] = {
        { 0.0, 0.0, 0.0 },      { 0.5, 0.5, 0.0 },         { 0.85, 0.85, 0.0 }, { 0.9, 0.89823, 5e-6 },
        { 1.0, 0.96424, 5e-6 }, { 2.0, 0.99999993, 5e-9 }, { 16.0, 1.0, 0.0 },
    };
    for (const Case& c : cases)
    {
        EXPECT_NEAR (softClip (c.x), c.y, c.tolerance) << c.x;
        // The curve must be exactly odd, so a negative input mirrors the positive one bit for bit.
        EXPECT_EQ (softClip (-c.x), -softClip (c.x)) << c.x;
    }
    EXPECT_EQ (softClip (16.0), 1.0) << "exactly full scale where tanh rounds to 1";
    // At 3.5 the output must still be strictly below full scale, unlike at 16.
    EXPECT_LT (softClip (3.5), 1.0);
}

TEST (OutputStage, InputsAreMadeFiniteAndLimitedTo16)
{
    // NaN and ±infinity become 0, magnitudes above 16 are clamped to ±16, and a subnormal such as
    // 1e-40f passes through unchanged rather than being flushed to zero.
    const std::pair<float, double> cases[] = {
        { notANumber, 0.0 }, { infinity, 0.0 }, { -infinity, 0.0 }, { 20.0f, 16.0 },
        { -20.0f, -16.0 },   { 16.0f, 16.0 },   { -0.25f, -0.25 },  { 1e-40f, static_cast<double> (1e-40f) },
    };
    for (const auto& [x, y] : cases)
        EXPECT_EQ (engineInput (x), y) << x;
}

// N = √(2/(W² + 1)) keeps the power of uncorrelated channels: mono gets √2 of the mid.
TEST (OutputStage, NoiseWidthKeepsThePowerOfUncorrelatedChannels)
{
    struct Case
    {
        double width, left, right, gain, expectedLeft, expectedRight;
    };
    // m is the mid, 0.1, and sd the side, 0.2, of left 0.3 and right −0.1. At width 2 the power
    // factor is √(2/(4+1)) = √0.4, so left = √0.4·(0.1 + 0.4) ≈ 0.316. At width 1 the factor is 1
    // and only the gain applies, giving 0.15 and −0.05.
    const double m = 0.5 * (0.3 + -0.1), sd = 0.5 * (0.3 - -0.1);
    const Case cases[] = {
        { 0.0, 0.3, -0.1, 0.5, std::sqrt (2.0) * m * 0.5, std::sqrt (2.0) * m * 0.5 },
        { 1.0, 0.3, -0.1, 0.5, 0.15, -0.05 },
        { 2.0, 0.3, -0.1, 1.0, std::sqrt (0.4) * (m + 2 * sd), std::sqrt (0.4) * (m - 2 * sd) },
    };
    for (const Case& c : cases)
    {
        const StereoSample y = outputStage (c.left, c.right, c.width, c.gain);
        EXPECT_NEAR (y.left, c.expectedLeft, 1e-15) << "width " << c.width;
        EXPECT_NEAR (y.right, c.expectedRight, 1e-15) << "width " << c.width;
    }
}

TEST (OutputStage, BitDepthRoundsToStepsOfTheScale)
{
    struct Case
    {
        double bitDepth;
        float in, out;
    };
    // At 4 bits the scale is 8: 0.3·8 = 2.4 rounds to 2, giving 0.25, and 0.0625·8 = 0.5 rounds
    // away from zero to 1, giving 0.125. At 31.9 bits, 3e-10·2^30.9 ≈ 0.6 rounds to one step.
    const Case cases[] = {
        { 4.0, 0.3f, 0.25f },     // steps of 1/8
        { 4.0, 0.0625f, 0.125f }, // halves away from zero
        { 4.0, -0.0625f, -0.125f },
        { 4.0, 1.0f, 1.0f },
        { 31.9, 3e-10f, static_cast<float> (1.0 / std::exp2 (30.9)) }, // still quantises
        { 32.0, 3e-10f, 3e-10f },                                      // does not
        { 32.0, 0.3f, 0.3f },
    };
    for (const Case& c : cases)
    {
        // The right channel gets the negated input, so rounding must also be symmetric in sign.
        float left = c.in, right = -c.in;
        quantiseToBitDepth (&left, &right, 1, c.bitDepth, quantScaleFor (c.bitDepth));
        EXPECT_EQ (left, c.out) << c.in << " at " << c.bitDepth << " bits";
        EXPECT_EQ (right, -c.out) << c.in << " at " << c.bitDepth << " bits";
    }
}

// A corrupt host sample must act exactly like its sanitised value, in the analysis (output
// with the wet signal) and in the dry path (output in bypass).
TEST (OutputStage, NonFiniteAndHugeInputsActAsZeroAndTheLimit)
{
    for (const bool bypass : { false, true })
    {
        EngineSettings s = test::filterBankSettings (16);
        s.bypass = bypass;
        auto corrupt = test::makeFilterBank (s);
        auto clean = test::makeFilterBank (s);

        test::Stereo a = test::pinkNoise (2048, 1.0);
        // Each corrupt value is paired with the value engineInput turns it into.
        const std::pair<float, float> specials[] = {
            { notANumber, 0.0f }, { infinity, 0.0f }, { -infinity, 0.0f }, { 20.0f, 16.0f }, { -1e9f, -16.0f },
        };
        test::Stereo b = a;
        for (std::size_t i = 0; i < std::size (specials); ++i)
        {
            // The specials sit 300 samples apart from sample 100, and on the right channel 7
            // samples later, so the two channels are hit at different times.
            const std::size_t at = 100 + 300 * i;
            a.left[at] = specials[i].first, b.left[at] = specials[i].second;
            a.right[at + 7] = specials[i].first, b.right[at + 7] = specials[i].second;
        }
        // Kept because processInBlocks overwrites b in place.
        const test::Stereo sanitised = b;

        test::processInBlocks (*corrupt, a);
        test::processInBlocks (*clean, b);
        for (std::size_t i = 0; i < a.size(); ++i)
        {
            ASSERT_EQ (a.left[i], b.left[i]) << i;
            ASSERT_EQ (a.right[i], b.right[i]) << i;
            if (bypass)
            {
                // In bypass the output at each index equals the clamped input at that same index.
                ASSERT_EQ (a.left[i], sanitised.left[i]) << "bypass passes the clamped input, sample " << i;
                ASSERT_EQ (a.right[i], sanitised.right[i]) << "bypass passes the clamped input, sample " << i;
            }
        }
    }
}

TEST (OutputStage, NoiseWidthZeroGivesIdenticalChannelsOfRootTwoTimesTheMid)
{
    EngineSettings s = test::filterBankSettings (16);
    s.noiseWidth = 0.0f;
    s.outputGainDb = -12.0f;
    auto engine = test::makeFilterBank (s);
    // −12 dB as a linear gain, about 0.251.
    const double g = std::pow (10.0, -12.0 / 20.0);

    test::Stereo x = test::pinkNoise (256, 2.0);
    engine->process (x.left.data(), x.right.data(), 256);

    // The output stage hears the summed bands through the subsonic filter.
    std::vector<double> left (engine->scratch.synth[0], engine->scratch.synth[0] + 256);
    std::vector<double> right (engine->scratch.synth[1], engine->scratch.synth[1] + 256);
    // A freshly prepared filter at 48 kHz has the same state as the new engine's, so it reproduces
    // what the output stage receives.
    SubsonicFilter subsonic;
    subsonic.prepare (48000.0);
    subsonic.process (left.data(), right.data(), 256);

    bool stereoSynthesis = false;
    for (int t = 0; t < 256; ++t)
    {
        const double l = left[(size_t) t], r = right[(size_t) t];
        stereoSynthesis = stereoSynthesis || l != r;
        const double expected = std::sqrt (2.0) * 0.5 * (l + r) * g;
        // Keeping the expected value below 0.85 leaves softClip as the identity, so the comparison
        // needs no clip term.
        ASSERT_LT (std::abs (expected), 0.85) << "below the clipper's knee";
        ASSERT_EQ (x.left[t], x.right[t]) << t;
        ASSERT_NEAR (x.left[t], expected, 1e-7) << t;
    }
    EXPECT_TRUE (stereoSynthesis) << "the bands themselves differ between the channels";
}

TEST (OutputStage, WetAmountLandsExactlyOnItsTarget)
{
    SmoothedControls controls;
    ControlTargets bypassed;
    bypassed.wet = 0.0;
    const double k = smoothingCoefficient (48000);

    int steps = 0;
    // The bound of 48000 steps makes a smoother that never reaches exactly 0 fail instead of
    // looping forever.
    while (controls.wetSmoothed != 0.0 && steps < 48000)
    {
        controls.step (bypassed, k);
        ++steps;
    }
    // (1 − 1e-7) needs ln(1e7)·960 ≈ 15474 steps of a 20 ms one-pole at 48 kHz.
    EXPECT_EQ (controls.wetSmoothed, 0.0);
    // The tolerance of 2 steps allows for where rounding lands the final snap to the target.
    EXPECT_NEAR (steps, 15474, 2);
}
