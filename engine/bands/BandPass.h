#pragma once

#include <algorithm>
#include <cmath>
#include <complex>

namespace sibrel
{

/** One band-pass second-order section, H(z) = g·(1 − z⁻²) / (1 + a1·z⁻¹ + a2·z⁻²), run in
    transposed direct form II. The numerator is fixed: zeros at 0 Hz and at Nyquist. */
struct BiquadSection
{
    // Below this a state is set to exactly 0, so silent tails never reach denormal range.
    static constexpr double stateFlush = 1e-25;

    double gain = 0.0;
    double a1 = 0.0, a2 = 0.0;
    double s1 = 0.0, s2 = 0.0;

    double process (double x) noexcept
    {
        const double gx = gain * x;
        const double y = gx + s1;
        s1 = s2 - a1 * y;
        s2 = -gx - a2 * y;

        if (std::abs (s1) < stateFlush)
            s1 = 0.0;
        if (std::abs (s2) < stateFlush)
            s2 = 0.0;

        return y;
    }

    void clearState() noexcept { s1 = s2 = 0.0; }

    void scaleState (double k) noexcept
    {
        s1 *= k;
        s2 *= k;
    }

    /** |H(e^jω)|² for the angle whose cosine and sine are given. */
    double powerResponse (double cosW, double sinW) const noexcept
    {
        const double cos2 = 2.0 * cosW * cosW - 1.0;
        const double sin2 = 2.0 * sinW * cosW;

        const double numRe = gain * sin2;
        const double numIm = gain * (1.0 - cos2);
        const double denRe = 1.0 + a1 * cosW + a2 * cos2;
        const double denIm = -a1 * sinW - a2 * sin2;

        const double den = std::max (denRe * denRe + denIm * denIm, 1e-30);
        return (numRe * numRe + numIm * numIm) / den;
    }

    /** Complex H(e^jω), needed where a filtered and an unfiltered signal are mixed. */
    std::complex<double> response (double cosW, double sinW) const noexcept
    {
        const std::complex<double> zInv (cosW, -sinW);
        const std::complex<double> zInv2 = zInv * zInv;
        return gain * (1.0 - zInv2) / (1.0 + a1 * zInv + a2 * zInv2);
    }
};

/** Fourth-order Butterworth band-pass of two sections with unit gain at its centre: the
    analysis filter of the filter-bank engine and the carrier filter of both engines.
    A plain value: copying it copies coefficients and state alike.

    `section1`, which runs first, holds the upper pole pair. At wide settings the lower pair
    sits within 1e-5 of z = 1 and, alone, integrates the low end of pink noise to a thousand
    times its level; run second, it only ever sees what the upper section has already
    differentiated, so the signal between the sections stays at the input's level. */
struct BandPass
{
    BiquadSection section1, section2;
    double centreHz = 1000.0;   // the centre the design settled on
    double bandwidthHz = 100.0; // distance between the two −3 dB frequencies

    /** Designs from the band boundaries `lo`, `hi` (Hz). `widthDivisor` narrows the band
        (1 = boundary to boundary, in the prewarped domain); `centre` is the requested
        centre in Hz, or ≤ 0 for the prewarped geometric centre of the boundaries.
        Clears the state. */
    void design (double lo, double hi, double sampleRate, double widthDivisor, double centre);

    double process (double x) noexcept { return section2.process (section1.process (x)); }

    void clearState() noexcept
    {
        section1.clearState();
        section2.clearState();
    }

    double powerResponse (double cosW, double sinW) const noexcept
    {
        return section1.powerResponse (cosW, sinW) * section2.powerResponse (cosW, sinW);
    }

    std::complex<double> response (double cosW, double sinW) const noexcept
    {
        return section1.response (cosW, sinW) * section2.response (cosW, sinW);
    }
};

} // namespace sibrel
