/*
 * Checks each delay-line kernel against WarpedDelayLine's per-sample reference chain. Both suites
 * take the kernel as a parameter and skip any kernel that kernelAvailable rejects. One suite
 * checks that with lambda 0 the taps form a plain delay. The other runs random hops of varying
 * length through a kernel's processHop and through processSampleReference side by side, then
 * compares the outputs, a guard margin past the last tap, and the internal state. Test and
 * parameter names come from kernelName so gtest accepts them.
 */
#include "engine/spectral/WarpedDelayLine.h"

#include "support/SeededRandom.h"

#include <gtest/gtest.h>

#include <cctype>
#include <cmath>
#include <memory>
#include <ostream>
#include <string>
#include <tuple>
#include <vector>

namespace sibrel
{
namespace
{

using Pair = WarpedDelayLine::Pair;
using Kernel = InstructionSet;

// The sets with a delay-line kernel (there is no AVX2 one).
constexpr Kernel allKernels[] = { InstructionSet::portable, InstructionSet::sse2, InstructionSet::avx,
                                  InstructionSet::avx512 };

/** nameOf's letters and digits: gtest's parameter names allow nothing else. */
std::string kernelName (Kernel kernel)
{
    // Each char is cast to unsigned char before isalnum, because a negative char value is
    // undefined behaviour there.
    std::string name;
    for (const char* c = nameOf (kernel); *c != 0; ++c)
        if (std::isalnum (static_cast<unsigned char> (*c)))
            name += *c;
    return name;
}

} // namespace

// Readable parameters in gtest's messages (found by argument-dependent lookup).
void PrintTo (InstructionSet kernel, std::ostream* os) { *os << kernelName (kernel); }

namespace
{

std::unique_ptr<WarpedDelayLine> lineWith (Kernel kernel)
{
    auto line = std::make_unique<WarpedDelayLine>();
    line->setKernel (kernel);
    return line;
}

class WarpedDelayLineKernels : public ::testing::TestWithParam<Kernel>
{
protected:
    void SetUp() override
    {
        // Skipping in SetUp means the test body never calls a kernel the CPU or build cannot run.
        if (! WarpedDelayLine::kernelAvailable (GetParam()))
            GTEST_SKIP() << kernelName (GetParam()) << " does not run on this CPU or build";
    }
};

// Three hops of 32 samples feed 1..96 on the left and the negated values on the right. With lambda
// 0, tap j holds 96 - j, so tap 0 is the newest input (96) and tap 63 is 33.
TEST_P (WarpedDelayLineKernels, WithoutWarpTapJIsTheInputJSamplesAgo)
{
    const auto line = lineWith (GetParam());
    std::vector<float> left (64), right (64);

    Pair hop[32];
    for (int h = 0; h < 3; ++h)
    {
        for (int s = 0; s < 32; ++s)
        {
            const double t = 32 * h + s + 1; // 1, 2, 3, ...
            hop[s] = { t, -t };
        }
        // 64 taps span two hops, so taps 32..63 read the second hop's inputs 33..64 and exercise
        // history carried across hop boundaries.
        line->processHop (hop, 32, 64, 0.0, left.data(), right.data());
    }

    for (int j = 0; j < 64; ++j)
    {
        EXPECT_EQ (left[j], static_cast<float> (96 - j)) << j;
        EXPECT_EQ (right[j], -static_cast<float> (96 - j)) << j;
    }
}

INSTANTIATE_TEST_SUITE_P (AllKernels, WarpedDelayLineKernels, ::testing::ValuesIn (allKernels),
                          [] (const auto& tested) { return kernelName (tested.param); });

struct ChainCase
{
    int taps;
    double lambda;
    std::vector<int> hops; // hop lengths, repeated
};

// Prints taps, lambda and every hop length, so a failing parameter set can be identified from
// gtest's message.
void PrintTo (const ChainCase& c, std::ostream* os)
{
    *os << "taps " << c.taps << ", lambda " << c.lambda << ", hops of";
    for (int count : c.hops)
        *os << " " << count;
}

class WarpedDelayLineOrders : public ::testing::TestWithParam<std::tuple<Kernel, ChainCase>>
{
};

// Every kernel must give exactly what the straightforward per-sample chain gives, and touch no
// tap or state past the chain's end. The tap counts leave the wide kernels' rows (24 stages
// with AVX, 64 with AVX-512) full, one short and one over; the hop lengths include ones too
// short for their pipelines, which pass the hop to a narrower kernel mid-stream.
TEST_P (WarpedDelayLineOrders, HopOrderMatchesPerSampleOrderExactly)
{
    const auto [kernel, c] = GetParam();
    if (! WarpedDelayLine::kernelAvailable (kernel))
        GTEST_SKIP() << kernelName (kernel) << " does not run on this CPU or build";

    // Output vectors are filled with a sentinel and compared whole, so any kernel write past
    // c.taps shows up as a mismatch in the margin.
    constexpr int margin = 80; // past the last tap: must stay untouched
    const float untouched = -1234.5f;
    test::SeededRandom random;
    const auto fast = lineWith (kernel);
    auto plain = std::make_unique<WarpedDelayLine>();
    std::vector<float> fastLeft (c.taps + margin, untouched), fastRight (c.taps + margin, untouched);
    std::vector<float> plainLeft (c.taps + margin, untouched), plainRight (c.taps + margin, untouched);

    for (int h = 0; h < 20; ++h)
    {
        // Hop lengths cycle by h modulo the list size. With eight lengths over 20 hops, each
        // length is used at least twice.
        const int count = c.hops[h % c.hops.size()];
        Pair hop[WarpedDelayLine::maxHop];
        for (int s = 0; s < count; ++s)
            hop[s] = { random.uniform (-1.0, 1.0), random.uniform (-16.0, 16.0) };

        fast->processHop (hop, count, c.taps, c.lambda, fastLeft.data(), fastRight.data());
        for (int s = 0; s < count; ++s)
        {
            // The reference's left output pointer is non-null only on the hop's last sample, while
            // the right pointer is passed on every sample, so both sides end a hop with comparable
            // buffers.
            const bool last = s == count - 1;
            plain->processSampleReference (hop[s], c.taps, c.lambda, last ? plainLeft.data() : nullptr,
                                           plainRight.data());
        }

        ASSERT_EQ (fastLeft, plainLeft) << "hop " << h << " of " << count;
        ASSERT_EQ (fastRight, plainRight) << "hop " << h << " of " << count;
    }
    // The comparison covers states 1 through maxTaps - 1, including stages beyond c.taps, so a
    // kernel that updates stages past the chain's end fails here.
    for (int j = 1; j < WarpedDelayLine::maxTaps; ++j)
    {
        ASSERT_EQ (fast->state (j).left, plain->state (j).left) << j;
        ASSERT_EQ (fast->state (j).right, plain->state (j).right) << j;
    }
}

const ChainCase chainCases[] = {
    { 32, 0.5, { 32 } },
    { 327, 0.77306, { 32 } },
    { 512, 0.77306, { 32 } },
    { 4096, 0.995, { 32 } },
    { 100, 0.0, { 32 } },
    { 1, 0.6, { 32 } },
    { 2, 0.6, { 32 } },
    { 24, 0.6, { 32 } },
    { 25, 0.6, { 32 } },
    { 64, 0.6, { 32 } },
    { 65, 0.6, { 32 } },
    { 129, 0.9, { 32, 31, 22, 21, 32, 7, 1, 32 } },
    { 4096, 0.3, { 31, 32, 22 } },
};

INSTANTIATE_TEST_SUITE_P (TapsAndWarps, WarpedDelayLineOrders,
                          ::testing::Combine (::testing::ValuesIn (allKernels), ::testing::ValuesIn (chainCases)),
                          [] (const auto& tested)
                          {
                              const ChainCase& c = std::get<1> (tested.param);
                              // Lambda is scaled by 1e5 and rounded because to_string of a double
                              // adds a decimal point, which gtest names reject. For example,
                              // 0.77306 gives "_taps327_lambda77306_hops32" after the kernel name.
                              return kernelName (std::get<0> (tested.param)) + "_taps" + std::to_string (c.taps)
                                     + "_lambda" + std::to_string (static_cast<int> (std::lround (c.lambda * 1e5)))
                                     + (c.hops.size() == 1 ? "_hops" + std::to_string (c.hops[0]) : "_mixedHops");
                          });

} // namespace
} // namespace sibrel
