#include "engine/spectral/RealFft.h"

#include "support/SeededRandom.h"

#include <juce_dsp/juce_dsp.h>

#include <gtest/gtest.h>

#include <cmath>
#include <ostream>
#include <string>
#include <vector>

namespace sibrel
{
namespace
{

struct FftCase
{
    const char* name;
    int order;
    int count; // samples given; the rest of the frame is zero
};

void PrintTo (const FftCase& c, std::ostream* os) { *os << c.name; }

class RealFftAgainstJuce : public ::testing::TestWithParam<FftCase>
{
};

// Bins 0 .. N/2 of our transform against JUCE's real forward transform of the same frame,
// as the error norm relative to the spectrum's norm.
TEST_P (RealFftAgainstJuce, MatchesOnRandomInput)
{
    const FftCase c = GetParam();
    const int n = 1 << c.order;
    test::SeededRandom random;

    std::vector<float> input (static_cast<size_t> (n));
    for (float& x : input)
        x = static_cast<float> (random.uniform (-1.0, 1.0));

    std::vector<float> reference (2 * static_cast<size_t> (n), 0.0f);
    std::copy (input.begin(), input.begin() + c.count, reference.begin());
    juce::dsp::FFT (c.order).performRealOnlyForwardTransform (reference.data(), true);

    // Samples past `count` hold noise here: the transform must take them as zeros.
    RealFft fft (c.order);
    ASSERT_EQ (fft.getSize(), n);
    std::vector<float> spectrum (static_cast<size_t> (n) + 2, 123.0f);
    fft.forward (input.data(), c.count, spectrum.data());

    double error = 0.0, norm = 0.0;
    for (int k = 0; k <= n / 2; ++k)
    {
        const double dr = spectrum[2 * k] - reference[2 * k];
        const double di = spectrum[2 * k + 1] - reference[2 * k + 1];
        error += dr * dr + di * di;
        norm += static_cast<double> (reference[2 * k]) * reference[2 * k]
                + static_cast<double> (reference[2 * k + 1]) * reference[2 * k + 1];
    }
    EXPECT_LT (std::sqrt (error / norm), 1e-5);
    EXPECT_EQ (spectrum[1], 0.0f) << "DC is real";
    EXPECT_EQ (spectrum[n + 1], 0.0f) << "Nyquist is real";
}

// 4096 and 8192 points are the hop's sizes (a radix-2 stage first, and radix-4 only); the
// short frames are the edges of the stage plan. Counts: full, exactly half (the first stage
// skips the zero half), odd, and a single sample.
INSTANTIATE_TEST_SUITE_P (Sizes, RealFftAgainstJuce,
                          ::testing::Values (FftCase{ "N2", 1, 2 }, FftCase{ "N4", 2, 4 }, FftCase{ "N8", 3, 8 },
                                             FftCase{ "N8Half", 3, 4 }, FftCase{ "N16Odd", 4, 11 },
                                             FftCase{ "N32Half", 5, 16 }, FftCase{ "N4096", 12, 4096 },
                                             FftCase{ "N4096Taps512", 12, 512 }, FftCase{ "N4096Half", 12, 2048 },
                                             FftCase{ "N4096OddTaps", 12, 327 }, FftCase{ "N8192", 13, 8192 },
                                             FftCase{ "N8192Half", 13, 4096 }, FftCase{ "N8192OneSample", 13, 1 }),
                          [] (const auto& p) { return std::string (p.param.name); });

TEST (RealFft, InPlaceGivesTheSameSpectrum)
{
    test::SeededRandom random;
    RealFft fft (12);
    std::vector<float> buffer (4096 + 2), separate (4096 + 2);
    for (int i = 0; i < 4096; ++i)
        buffer[static_cast<size_t> (i)] = static_cast<float> (random.uniform (-1.0, 1.0));

    fft.forward (buffer.data(), 4096, separate.data());
    fft.forward (buffer.data(), 4096, buffer.data());
    EXPECT_EQ (buffer, separate);
}

// The scratch still holds the previous frame; a silent, zero-padded frame must not see it.
TEST (RealFft, SilenceAfterAFullFrameGivesExactZeros)
{
    RealFft fft (13);
    std::vector<float> input (8192, 1.0f), spectrum (8192 + 2, 1.0f);
    fft.forward (input.data(), 8192, spectrum.data());
    ASSERT_EQ (spectrum[0], 8192.0f);

    fft.forward (input.data(), 0, spectrum.data());
    for (float x : spectrum)
        ASSERT_EQ (x, 0.0f);
}

} // namespace
} // namespace sibrel
