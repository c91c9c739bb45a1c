#include "engine/common/SubsonicFilter.h"

#include "engine/bands/PinkSpectrum.h"
#include "engine/common/Maths.h"

#include "support/Spectrum.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

using namespace sibrel;

namespace
{

constexpr double processingRates[] = {
    8000.0, 11025.0, 16000.0, 22050.0, 44100.0, 48000.0, 96000.0, 192000.0, 384000.0
};

/** Share of the pink carrier's power below 20 Hz after |H|² = `response` (its whole
    spectrum without a filter), integrated on 20000 log-spaced points from 0.001 Hz. */
template <class Response>
double pinkShareBelow20Hz (double rate, Response response)
{
    constexpr int points = 20000;
    const double lo = 0.001, hi = 0.5 * rate, ratio = std::pow (hi / lo, 1.0 / points);
    double below = 0.0, total = 0.0;
    for (int i = 0; i < points; ++i)
    {
        const double f = lo * std::pow (ratio, i + 0.5);
        const double w = 2.0 * pi * f / rate;
        const double p = pinkTransferPower (std::cos (w), std::sin (w)) * response (f) * f * (ratio - 1.0);
        total += p;
        if (f < 20.0)
            below += p;
    }
    return below / total;
}

TEST (SubsonicFilter, PassesFromTwentyHertzAndStopsThePinkNoiseBelowAtEveryRate)
{
    for (const double rate : processingRates)
    {
        SCOPED_TRACE (rate);
        SubsonicFilter filter;
        filter.prepare (rate);

        for (double f = 20.0; f < 0.45 * rate; f *= 1.01)
            ASSERT_NEAR (10.0 * std::log10 (filter.powerResponse (f)), 0.0, 0.011) << f << " Hz";
        for (double f = 0.001; f <= 19.0; f *= 1.05)
            ASSERT_LT (10.0 * std::log10 (filter.powerResponse (f)), -45.0) << f << " Hz";

        // The pink carrier alone (what the carrier filters let through from 190 % on) put
        // 5 % (at 384 kHz) to 43 % (at 8 kHz) of its power below 20 Hz.
        const double unfiltered = pinkShareBelow20Hz (rate, [] (double) { return 1.0; });
        const double filtered = pinkShareBelow20Hz (rate, [&] (double f) { return filter.powerResponse (f); });
        std::printf ("%6.0f Hz: pink below 20 Hz %.1f %% -> %.3f %%\n", rate, 100.0 * unfiltered, 100.0 * filtered);
        EXPECT_GT (unfiltered, 0.05);
        EXPECT_LT (filtered, 0.003);
    }
}

TEST (SubsonicFilter, RunsAsDesignedOnEachChannelAndFallsSilentSoonAfterItsInput)
{
    for (const double rate : { 8000.0, 48000.0 })
    {
        SCOPED_TRACE (rate);
        SubsonicFilter filter;
        filter.prepare (rate);

        // An impulse on the left only, on a floor of 1e-300 so that no sample counts as
        // silence; then silence, in which the ringing stops within two seconds.
        const int n = static_cast<int> (30.0 * rate), quiet = static_cast<int> (2.0 * rate);
        std::vector<double> left (static_cast<std::size_t> (n), 1e-300), right (static_cast<std::size_t> (n), 0.0);
        left[0] = 1.0;
        filter.process (left.data(), right.data(), n);
        for (const double hz : { 15.0, 19.5, 20.0, 25.0, 100.0, 1000.0 })
            EXPECT_NEAR (test::powerGainFromImpulse (left, hz / rate), filter.powerResponse (hz),
                         1e-6 + 1e-6 * filter.powerResponse (hz))
                << hz << " Hz";
        for (const double v : right)
            ASSERT_EQ (v, 0.0) << "the right channel heard the left";

        std::vector<double> ringing (static_cast<std::size_t> (quiet), 0.0), silentRight (ringing);
        ringing[0] = 0.5;
        for (int at = 0; at < quiet; at += 256)
            filter.process (ringing.data() + at, silentRight.data() + at, std::min (256, quiet - at));
        EXPECT_EQ (ringing.back(), 0.0) << "the tail stops exactly, never through denormals";

        // A reset forgets what was playing.
        std::vector<double> loud (256, 0.5), silence (256, 0.0), other (256, 0.0);
        filter.process (loud.data(), other.data(), 256);
        filter.reset();
        filter.process (silence.data(), other.data(), 256);
        for (const double v : silence)
            ASSERT_EQ (v, 0.0);
    }
}

} // namespace
