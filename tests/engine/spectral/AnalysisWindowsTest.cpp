#include "engine/spectral/AnalysisWindows.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

namespace sibrel
{
namespace
{

struct WindowCase
{
    int size;
    int peakIndex;
    int minimumIndex; // −1: positive everywhere
    double minimumValue;
    double energy;
    double centroid;
    const double* profile;
    double profileTolerance;
};

// The coarse profiles the tables are built from: i = k·N/32 for k = 0..31, then the last entry.
constexpr double shortProfile[33] = { 2.9e-05, 0.0013, 0.0059, 0.0163, 0.0361, 0.0690, 0.1183, 0.1865, 0.2741,
                                      0.3791,  0.4969, 0.6205, 0.7408, 0.8476, 0.9313, 0.9838, 0.9999, 0.9781,
                                      0.9204,  0.8326, 0.7231, 0.6017, 0.4784, 0.3621, 0.2596, 0.1749, 0.1097,
                                      0.0630,  0.0324, 0.0142, 0.0049, 0.0010, 1.9e-05 };
constexpr double longProfile[33] = { 1.3e-06, 0.0017, 0.0087,  0.0275,  0.0659,  0.1322,  0.2318,  0.3644,  0.5220,
                                     0.6877,  0.8385, 0.9494,  0.9988,  0.9745,  0.8772,  0.7206,  0.5291,  0.3315,
                                     0.1551,  0.0195, -0.0664, -0.1046, -0.1056, -0.0838, -0.0537, -0.0259, -0.0064,
                                     0.0038,  0.0066, 0.0054,  0.0028,  0.0009,  1.3e-06 };

// Written out independently of the generator's own target list. The 128-point table sits
// 0.4 samples earlier than the short profile (centroid 63.289), so it follows the profile
// less closely than the others. The 512-point table keeps 0.005 (it is 0.0047 off at the
// profile's fall, points 16 and 17): its shape is held by the spectral engine's selectivity,
// since a band-centre sine leaks 9.9e-5 into the neighbouring bands of the default layout
// against a limit of 1e-4. Fits that bring the table within 0.004 of the profile while
// keeping every tabled figure (0.0035 to 0.0041 tried) raise that leakage to 2.6e-4 .. 3.7e-4.
const WindowCase windowCases[] = {
    { 128, 63, -1, 0.0, 35.3726, 63.289, shortProfile, 0.015 },
    { 256, 127, -1, 0.0, 70.9204, 127.392, shortProfile, 0.005 },
    { 512, 195, 344, -0.108621, 99.9014, 192.419, longProfile, 0.005 },
    { 1024, 390, 688, -0.108887, 199.8618, 385.279, longProfile, 0.004 },
    { 2048, 780, 1377, -0.109181, 399.838, 771.163, longProfile, 0.004 },
    { 4096, 1559, 2753, -0.108913, 799.5349, 1541.404, longProfile, 0.005 },
};

class AnalysisWindowTable : public ::testing::TestWithParam<WindowCase>
{
};

TEST_P (AnalysisWindowTable, HasTheTabledPropertiesAndFollowsItsProfile)
{
    const WindowCase& c = GetParam();
    const AnalysisWindow w = analysisWindow (c.size);
    ASSERT_EQ (w.size, c.size);
    const double* v = w.values;

    const int peak = static_cast<int> (std::max_element (v, v + c.size) - v);
    EXPECT_EQ (peak, c.peakIndex);
    EXPECT_EQ (v[peak], 1.0); // exactly
    EXPECT_LT (std::count (v, v + c.size, 1.0), 2);

    const int minimum = static_cast<int> (std::min_element (v, v + c.size) - v);
    if (c.minimumIndex < 0)
    {
        EXPECT_GT (v[minimum], 0.0) << "positive everywhere";
    }
    else
    {
        EXPECT_EQ (minimum, c.minimumIndex);
        EXPECT_NEAR (v[minimum], c.minimumValue, 5e-7);
    }

    double energy = 0.0, moment = 0.0;
    for (int i = 0; i < c.size; ++i)
    {
        energy += v[i] * v[i];
        moment += i * v[i] * v[i];
    }
    EXPECT_NEAR (energy, c.energy, 1e-6 * c.energy);
    EXPECT_NEAR (moment / energy, c.centroid, 1e-6 * c.centroid);

    for (int k = 0; k < 33; ++k)
    {
        const int i = k < 32 ? k * c.size / 32 : c.size - 1;
        EXPECT_NEAR (v[i], c.profile[k], c.profileTolerance) << "profile point " << k;
    }
}

INSTANTIATE_TEST_SUITE_P (SixFrameSizes, AnalysisWindowTable, ::testing::ValuesIn (windowCases),
                          [] (const auto& p) { return "N" + std::to_string (p.param.size); });

TEST (AnalysisWindow, OtherFrameSizesUseThe128PointTable)
{
    const AnalysisWindow small = analysisWindow (128);
    for (int size : { 0, 64, 300, 8192 })
    {
        const AnalysisWindow w = analysisWindow (size);
        EXPECT_EQ (w.size, 128) << size;
        EXPECT_EQ (w.values, small.values) << size;
    }
}

} // namespace
} // namespace sibrel
