// What the filter-bank vocoder does to signals, measured on its output: band levels follow
// the input's, spectral peaks land in their bands, periodic carriers sound at band centres.

#include "engine/filterbank/FilterBankTestEngine.h"

#include "engine/bands/BandLayout.h"
#include "engine/bands/BandPass.h"

#include "support/Spectrum.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

using namespace sibrel;

namespace
{
constexpr double rate = 48000.0;

/** Level in dB of each band of the default 16-band layout, measured through band-passes
    like the analysis filters after a 0.2 s settling time. */
std::vector<double> bandLevelsDb (const std::vector<float>& x, const BandLayout& layout)
{
    std::vector<double> levels (static_cast<std::size_t> (layout.count));
    for (int i = 0; i < layout.count; ++i)
    {
        BandPass filter;
        filter.design (layout.edgeHz[i], layout.edgeHz[i + 1], rate, 1.5, layout.centreHz[i]);
        double sum = 0.0;
        const std::size_t skip = static_cast<std::size_t> (0.2 * rate);
        for (std::size_t t = 0; t < x.size(); ++t)
        {
            const double y = filter.process (x[t]);
            if (t >= skip)
                sum += y * y;
        }
        levels[static_cast<std::size_t> (i)] = test::powerToDb (sum / static_cast<double> (x.size() - skip));
    }
    return levels;
}

BandLayout defaultLayout()
{
    BandLayout layout;
    layout.compute (16, 100, 10000, rate);
    return layout;
}
} // namespace

// The pink reference normalisation: pink noise in gives band levels that follow the input
// band by band, for a flat pink input and for one tilted a further 6 dB per octave above
// 1 kHz. The attack/release follower holds peaks, which lifts every band by 1.7 dB (1.6 to
// 1.8 dB over input seeds); the window around it is narrow enough that a normalisation by
// the wrong filter (the carrier's reference filter, 1.7 dB off) fails, let alone a missing
// one or one by the power instead of its square root.
TEST (Vocoding, PinkNoiseBandLevelsFollowTheInput)
{
    const BandLayout layout = defaultLayout();
    constexpr double followerLiftDb = 1.7;

    for (const bool tilted : { false, true })
    {
        SCOPED_TRACE (tilted ? "tilted pink" : "pink");
        test::Stereo x = test::pinkNoise (static_cast<std::size_t> (2 * rate), 1.0, 99u);
        if (tilted)
        {
            const double a = 1.0 - std::exp (-2.0 * test::pi * 1000.0 / rate);
            double yl = 0.0, yr = 0.0;
            for (std::size_t t = 0; t < x.size(); ++t)
            {
                yl += a * (x.left[t] - yl), yr += a * (x.right[t] - yr);
                x.left[t] = static_cast<float> (3.0 * yl), x.right[t] = static_cast<float> (3.0 * yr);
            }
        }
        const std::vector<double> in = bandLevelsDb (x.left, layout);

        auto engine = test::makeFilterBank (test::filterBankSettings (16));
        test::processInBlocks (*engine, x);
        const std::vector<double> out = bandLevelsDb (x.left, layout);

        double mean = 0.0;
        for (int i = 0; i < 16; ++i)
            mean += (out[i] - in[i]) / 16.0;
        EXPECT_NEAR (mean, followerLiftDb, 0.5);
        for (int i = 0; i < 16; ++i)
            EXPECT_NEAR (out[i] - in[i], mean, 1.0) << "band " << i << " at " << layout.centreHz[i] << " Hz";
        if (tilted)
        {
            EXPECT_GT (out[0] - out[15], 20.0);
        }
    }
}

// A vowel-like input: a 110 Hz pulse train through resonances at the centres of bands 4 and
// 10. The output's two strongest local peaks are those bands, well above the valley between.
TEST (Vocoding, FormantsOfTheInputBecomePeaksInTheirBands)
{
    const BandLayout layout = defaultLayout();
    const int formantBands[] = { 4, 10 };

    BandPass first, second;
    first.design (layout.centreHz[4] - 50, layout.centreHz[4] + 50, rate, 1.0, layout.centreHz[4]);
    second.design (layout.centreHz[10] - 100, layout.centreHz[10] + 100, rate, 1.0, layout.centreHz[10]);

    test::Stereo x (static_cast<std::size_t> (2 * rate));
    for (std::size_t t = 0; t < x.size(); ++t)
    {
        const double pulse = t % 436 == 0 ? 1.0 : 0.0;
        x.left[t] = x.right[t] = static_cast<float> (2.0 * first.process (pulse) + second.process (pulse));
    }

    auto engine = test::makeFilterBank (test::filterBankSettings (16));
    test::processInBlocks (*engine, x);
    const std::vector<double> out = bandLevelsDb (x.left, layout);

    std::vector<int> peaks;
    for (int i = 0; i < 16; ++i)
        if ((i == 0 || out[i] > out[i - 1]) && (i == 15 || out[i] > out[i + 1]))
            peaks.push_back (i);
    std::sort (peaks.begin(), peaks.end(), [&] (int a, int b) { return out[a] > out[b]; });

    ASSERT_GE (peaks.size(), 2u);
    EXPECT_EQ (std::min (peaks[0], peaks[1]), formantBands[0]);
    EXPECT_EQ (std::max (peaks[0], peaks[1]), formantBands[1]);
    EXPECT_GT (out[10] - out[7], 10.0) << "valley between the formants";
    EXPECT_GT (out[4] - out[0], 10.0);
    EXPECT_GT (out[10] - out[15], 10.0);
}

// With the sine carrier every band sounds a tone at its centre: nearly all the output power
// sits at the centres, far above the spectrum halfway between neighbouring bands.
TEST (Vocoding, SineCarrierSoundsATonePerBandAtItsCentre)
{
    EngineSettings s = test::filterBankSettings (16);
    s.carrier = 2;
    s.attackMs = 100.0f; // slow envelopes keep the tones' sidebands narrow
    s.releaseMs = 500.0f;
    auto engine = test::makeFilterBank (s);

    test::Stereo x = test::pinkNoise (static_cast<std::size_t> (2 * rate), 1.0, 17u);
    x.right = x.left;
    test::processInBlocks (*engine, x);
    const std::vector<double> y (x.left.begin() + static_cast<long> (rate), x.left.end());

    const BandSet& bands = engine->activeBands();
    double tonePower = 0.0;
    for (int i = 0; i < 16; ++i)
    {
        const double centre = bands.bands[i].centreHz;
        const double between = i < 15 ? std::sqrt (centre * bands.bands[i + 1].centreHz) : 1.1 * centre;
        const double tone = test::sinusoidPower (y, centre / rate);
        tonePower += tone;
        EXPECT_GT (test::powerToDb (tone / test::sinusoidPower (y, between / rate)), 30.0)
            << "band " << i << " at " << centre << " Hz";
    }
    EXPECT_GT (tonePower / test::meanSquare (y), 0.98);
}
