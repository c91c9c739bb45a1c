// The internal-rate converter: ratio and taps, the delay it adds, unit gain at DC, how many
// internal samples each chunk yields, and exact positions however long it runs.

#include "engine/common/RateConverter.h"
#include "support/SeededRandom.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <functional>
#include <random>
#include <vector>

namespace
{

using sibrel::RateConverter;

/** A converter prepared the way the processor prepares it. */
RateConverter prepared (double hostRate, double internalRate)
{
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
        const int n = (int) std::min<size_t> ((size_t) chunk, input.size() - at);
        c.process (left.data() + at, right.data() + at, n, [] (float*, float*, int) {});
    }
    return left;
}

/** Host blocks of the sizes `nextBlock` gives, each cut into chunks of at most 256 as the
    processor cuts them; counts the internal samples the engine is handed. */
std::vector<float> convertInBlocks (RateConverter& c, const std::vector<float>& input,
                                    const std::function<int()>& nextBlock, int64_t& internalSamples)
{
    std::vector<float> left (input), right (input);
    internalSamples = 0;
    for (size_t at = 0; at < input.size();)
    {
        const auto blockEnd = std::min (input.size(), at + (size_t) nextBlock());
        while (at < blockEnd)
        {
            const int n = (int) std::min<size_t> (RateConverter::maxChunk, blockEnd - at);
            c.process (left.data() + at, right.data() + at, n, [&] (float*, float*, int m) { internalSamples += m; });
            at += (size_t) n;
        }
    }
    return left;
}

/** Internal samples at or before host sample `hostSamples` − 1 when the ratio is
    internalStep / hostStep: the internal sample p sits at host position p·hostStep/internalStep. */
int64_t internalSamplesBefore (int64_t hostSamples, int64_t hostStep, int64_t internalStep)
{
    return hostSamples <= 0 ? 0 : (hostSamples - 1) * internalStep / hostStep + 1;
}

/** Noise with impulses: every misplaced or lost internal sample shows. */
std::vector<float> testSignal (size_t length)
{
    std::mt19937 noise (17);
    std::uniform_real_distribution<float> level (-0.5f, 0.5f);
    std::vector<float> signal (length);
    for (size_t i = 0; i < length; ++i)
        signal[i] = i % 997 == 300 ? 1.0f : level (noise);
    return signal;
}

/** The first sample at which two renders differ, or -1. */
long firstDifference (const std::vector<float>& a, const std::vector<float>& b)
{
    const auto at = std::mismatch (a.begin(), a.end(), b.begin()).first;
    return at == a.end() ? -1L : (long) (at - a.begin());
}

float largestDifference (const std::vector<float>& a, const std::vector<float>& b)
{
    float largest = 0.0f;
    for (size_t i = 0; i < a.size(); ++i)
        largest = std::max (largest, std::abs (a[i] - b[i]));
    return largest;
}

TEST (RateConverter, RatioTapsAndLatency)
{
    struct Case
    {
        double host, internal, ratio;
        bool active;
        int taps;
        double latency;
    };
    const Case cases[] = {
        { 48000, 48000, 1.0, false, 66, 0.0 },
        { 48000, 96000, 1.0, false, 66, 0.0 },
        { 48000, 47999.9, 0.99999792, true, 67, 64.0001 },
        { 48000, 8000, 1.0 / 6.0, true, 386, 384.0 },
        { 48000, 4000, 1.0 / 6.0, true, 386, 384.0 }, // below 8000 Hz is raised to 8000 Hz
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
    EXPECT_EQ (prepared (48000, 48000).historySize(), 512);
    EXPECT_EQ (prepared (384000, 384000).historySize(), 4096);
    EXPECT_EQ (prepared (8000, 8000).historySize(), 128);
}

TEST (RateConverter, InactiveHandsTheHostSamplesToTheEngineUnchanged)
{
    auto c = prepared (48000, 384000);
    float left[5] = { 1, 2, 3, 4, 5 }, right[5] = { 5, 4, 3, 2, 1 };
    float* seenLeft = nullptr;
    int seenCount = 0;
    c.process (left, right, 5,
               [&] (float* l, float*, int m)
               {
                   seenLeft = l;
                   seenCount = m;
               });
    EXPECT_EQ (seenLeft, left);
    EXPECT_EQ (seenCount, 5);
    EXPECT_EQ (left[2], 3.0f);
}

TEST (RateConverter, ImpulseReturnsAfterSixtyFourInternalSamples)
{
    struct Case
    {
        double host, internal;
    };
    for (const auto& rates : { Case{ 48000, 8000 }, Case{ 48000, 16000 }, Case{ 44100, 22050 }, Case{ 96000, 32000 } })
    {
        // From the start and after about 2^24, 2^32 and 2^40 host samples (whole seconds, so
        // the impulse meets the internal samples at the same phase).
        for (const int64_t seconds : { 0, 400, 100000, 25000000 })
        {
            auto c = prepared (rates.host, rates.internal);
            c.restartAt (seconds * (int64_t) rates.host);
            const int at = 1000;
            std::vector<float> input (4000, 0.0f);
            input[at] = 1.0f;
            const auto output = roundTrip (c, input);

            const auto peak = std::max_element (output.begin(), output.end()) - output.begin();
            EXPECT_EQ (peak - at, (long) std::lround (c.latencySamples()))
                << rates.host << " -> " << rates.internal << " after " << seconds << " s";
        }
    }
}

/** Hours into a render the converter still works from exact positions: starting at host sample
    N it continues exactly as it does from N modulo the rate pattern's period (N = 0: from the
    very start), whatever the host's block sizes, with every internal sample made and used once.
    An offset of 1 ends every 441-sample block where an internal sample falls exactly on a host
    sample, the place where down and up conversion must agree to the last bit. Fractional rates
    have long periods, but periods all the same. */
TEST (RateConverter, LongRunsConvertAsAtTheStart)
{
    // The ratio in lowest terms: internalStep internal samples every hostStep (the period) host samples.
    struct Case
    {
        double host, internal;
        int64_t hostStep, internalStep;
    };
    const Case cases[] = {
        { 44100, 26000, 441, 260 },
        { 44100, 13000, 441, 130 },
        { 48000, 33600, 10, 7 },
        { 48000, 8000, 6, 1 },
        { 44100, 8000, 441, 80 },
        { 44100.5, 26000, 88201, 52000 },
        { 48000, 47999.9, 480000, 479999 },
    };
    // About 16 minutes, 2 days and a year at 44.1 kHz: counts where positions kept in floating
    // point have too few fractional bits to tell an exact hit from a near miss.
    const int64_t around[] = { (int64_t) std::ldexp (1.3, 25), (int64_t) std::ldexp (1.8, 32),
                               (int64_t) std::ldexp (1.3, 40) };

    sibrel::test::SeededRandom random;
    const auto input = testSignal (6000);
    for (const auto& rates : cases)
    {
        auto reference = prepared (rates.host, rates.internal);
        auto c = prepared (rates.host, rates.internal);
        for (const auto offset : { int64_t{ 0 }, int64_t{ 1 }, (int64_t) random.integer (2, (int) rates.hostStep - 1) })
        {
            reference.restartAt (offset);
            int64_t referenceInternal = 0;
            const auto expected = convertInBlocks (
                reference, input, [] { return RateConverter::maxChunk; }, referenceInternal);

            for (const auto start : around)
            {
                const auto at = start / rates.hostStep * rates.hostStep + offset;
                for (const bool randomBlocks : { false, true })
                {
                    SCOPED_TRACE (testing::Message() << rates.host << " -> " << rates.internal << " from " << at
                                                     << (randomBlocks ? " in random blocks" : " in blocks of 441"));
                    c.restartAt (at);
                    int64_t internal = 0;
                    const auto output = convertInBlocks (
                        c, input, [&] { return randomBlocks ? random.integer (1, 2048) : 441; }, internal);

                    EXPECT_EQ (internal,
                               internalSamplesBefore (at + (int64_t) input.size(), rates.hostStep, rates.internalStep)
                                   - internalSamplesBefore (at, rates.hostStep, rates.internalStep));
                    EXPECT_EQ (internal, referenceInternal);
                    EXPECT_EQ (firstDifference (output, expected), -1L)
                        << "largest difference " << largestDifference (output, expected);
                }
            }
        }
    }
}

TEST (RateConverter, DirectCurrentPassesAtUnitGain)
{
    auto c = prepared (48000, 8000);
    const auto output = roundTrip (c, std::vector<float> (6000, 0.5f));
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
        EXPECT_TRUE (made == 42 || made == 43) << made;
        total += made;
    }
    EXPECT_EQ (total, 60 * 256 / 6);
}

TEST (RateConverter, LongerRunsAreCutIntoChunks)
{
    const auto input = testSignal (1000);
    auto chunked = prepared (44100, 26000);
    int64_t internal = 0;
    const auto expected = convertInBlocks (
        chunked, input, [] { return RateConverter::maxChunk; }, internal);

    auto whole = prepared (44100, 26000);
    std::vector<float> left (input), right (input);
    int largestRender = 0;
    whole.process (left.data(), right.data(), (int) input.size(),
                   [&] (float*, float*, int m) { largestRender = std::max (largestRender, m); });
    EXPECT_LE (largestRender, RateConverter::maxInternalChunk);
    EXPECT_EQ (firstDifference (left, expected), -1L);
}

TEST (RateConverter, RestartNeverDividesByZero)
{
    auto c = prepared (48000, 11025);
    std::vector<float> signal (700);
    for (size_t i = 0; i < signal.size(); ++i)
        signal[i] = (float) std::sin (0.01 * (double) i);
    roundTrip (c, signal);
    c.restart();
    const auto output = roundTrip (c, signal, 1);
    for (float v : output)
        ASSERT_TRUE (std::isfinite (v) && std::abs (v) <= 1.5f);
}

} // namespace
