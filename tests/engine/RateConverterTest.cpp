// The internal-rate converter: ratio and taps, the delay it adds, unit gain at DC and how many
// internal samples each chunk yields.

#include "engine/RateConverter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

namespace
{

using sibrel::RateConverter;

/** A converter prepared the way the processor prepares it. */
RateConverter prepared (double hostRate, double internalRate)
{
    // Same call order as the processor: build the kernel, size the history from the host rate
    // alone, and only then turn the two rates into a ratio.
    RateConverter c;
    c.buildKernel();
    c.allocate (hostRate);
    c.configure (hostRate, internalRate);
    return c;
}

/** Runs a mono signal through down-conversion, an untouched internal block and up-conversion. */
std::vector<float> roundTrip (RateConverter& c, const std::vector<float>& input, int chunk = 256)
{
    std::vector<float> left (input), right (input);
    for (size_t at = 0; at < input.size(); at += (size_t) chunk)
    {
        // The last chunk may be short: 4000 samples in chunks of 256 give fifteen full chunks and
        // one of 160.
        const int n = (int) std::min<size_t> ((size_t) chunk, input.size() - at);
        // The engine callback leaves the internal block untouched, so any change to the signal
        // comes from the down- and up-conversion alone.
        c.process (left.data() + at, right.data() + at, n, [] (float*, float*, int) {});
    }
    return left;
}

TEST (RateConverter, RatioTapsAndLatency)
{
    struct Case { double host, internal, ratio; bool active; int taps; double latency; };
    // In every row the taps are two more than 64 divided by the ratio, rounded up: 64 × 6 = 384
    // gives 386, and 64 × 44100 / 8000 = 352.8 gives 355. An internal rate at or above the host
    // rate leaves the ratio at 1 and the converter inactive, while one just 0.1 Hz below it
    // already makes it active.
    const Case cases[] = {
        { 48000, 48000, 1.0, false, 66, 0.0 },
        { 48000, 96000, 1.0, false, 66, 0.0 },
        { 48000, 47999.9, 0.99999792, true, 67, 64.0001 },
        { 48000, 8000, 1.0 / 6.0, true, 386, 384.0 },
        { 48000, 4000, 1.0 / 6.0, true, 386, 384.0 },   // below 8000 Hz is raised to 8000 Hz
        { 44100, 8000, 8000.0 / 44100.0, true, 355, 352.8 },
        { 384000, 8000, 1.0 / 48.0, true, 3074, 3072.0 },
    };
    for (const auto& c : cases)
    {
        auto converter = prepared (c.host, c.internal);
        SCOPED_TRACE (testing::Message() << c.host << " -> " << c.internal);
        EXPECT_NEAR (converter.getRatio(), c.ratio, 1.0e-8);
        EXPECT_EQ (converter.isActive(), c.active);
        EXPECT_EQ (converter.getTaps(), c.taps);
        EXPECT_NEAR (converter.latencySamples(), c.latency, 1.0e-4);
    }
}

TEST (RateConverter, HistorySizedForTheHostRate)
{
    // Each size is the smallest power of two above the tap count the host rate reaches at the 8000
    // Hz floor: 66 → 128, 386 → 512 and 3074 → 4096.
    EXPECT_EQ (prepared (48000, 48000).historySize(), 512);
    EXPECT_EQ (prepared (384000, 384000).historySize(), 4096);
    EXPECT_EQ (prepared (8000, 8000).historySize(), 128);
}

TEST (RateConverter, InactiveHandsTheHostSamplesToTheEngineUnchanged)
{
    // An internal rate above the host rate makes the converter inactive, so the engine must get
    // the host buffers themselves (the same pointer) and the host count.
    auto c = prepared (48000, 384000);
    float left[5] = { 1, 2, 3, 4, 5 }, right[5] = { 5, 4, 3, 2, 1 };
    float* seenLeft = nullptr;
    int seenCount = 0;
    c.process (left, right, 5, [&] (float* l, float*, int m) { seenLeft = l; seenCount = m; });
    EXPECT_EQ (seenLeft, left);
    EXPECT_EQ (seenCount, 5);
    EXPECT_EQ (left[2], 3.0f);
}

TEST (RateConverter, ImpulseReturnsAfterSixtyFourInternalSamples)
{
    struct Case { double host, internal; };
    for (const auto& rates : { Case { 48000, 8000 }, Case { 48000, 16000 }, Case { 44100, 22050 }, Case { 96000, 32000 } })
    {
        auto c = prepared (rates.host, rates.internal);
        const int at = 1000;
        std::vector<float> input (4000, 0.0f);
        input[at] = 1.0f;
        const auto output = roundTrip (c, input);

        const auto peak = std::max_element (output.begin(), output.end()) - output.begin();
        // At 48000 → 8000 the latency is 384, so the impulse at 1000 must peak at 1384.
        EXPECT_EQ (peak - at, (long) std::lround (c.latencySamples())) << rates.host << " -> " << rates.internal;
    }
}

TEST (RateConverter, DirectCurrentPassesAtUnitGain)
{
    auto c = prepared (48000, 8000);
    const auto output = roundTrip (c, std::vector<float> (6000, 0.5f));
    // The first 2000 samples are skipped so the start-up transient cannot fail the check.
    for (size_t i = 2000; i < output.size(); ++i)
        ASSERT_NEAR (output[i], 0.5f, 2.0e-4f) << i;
}

TEST (RateConverter, ChunksYieldTheirShareOfInternalSamples)
{
    auto c = prepared (48000, 8000);
    std::vector<float> left (256, 0.0f), right (256, 0.0f);
    int total = 0;
    for (int chunk = 0; chunk < 60; ++chunk)
    {
        int made = 0;
        c.process (left.data(), right.data(), 256, [&] (float*, float*, int m) { made = m; });
        // 256 host samples at a ratio of 1/6 are 42.67 internal samples, so a chunk yields 42 or
        // 43, and the fractions carried over add up to exactly 2560 across 60 chunks.
        EXPECT_TRUE (made == 42 || made == 43) << made;
        total += made;
    }
    EXPECT_EQ (total, 60 * 256 / 6);
}

TEST (RateConverter, RestartNeverDividesByZero)
{
    auto c = prepared (48000, 11025);
    std::vector<float> signal (700);
    for (size_t i = 0; i < signal.size(); ++i)
        signal[i] = (float) std::sin (0.01 * (double) i);
    roundTrip (c, signal);
    c.restart();
    // After restart, one-sample chunks at a ratio of 11025/48000 must still give finite output no
    // larger than 1.5 for a sine of amplitude 1.
    const auto output = roundTrip (c, signal, 1);
    for (float v : output)
        ASSERT_TRUE (std::isfinite (v) && std::abs (v) <= 1.5f);
}

} // namespace
