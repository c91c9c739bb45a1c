#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace sibrel
{

/** The "carrier" choice, in parameter order. */
enum class CarrierType : int32_t
{
    PinkNoise = 0,     // reseeded at every engine reset
    FixedSeedPink = 1, // reseeded from the fixed seed, restarted with the transport
    Sine = 2,
    Triangle = 3,
    Square = 4,
    Sawtooth = 5,
    HalfSine = 6, // half-wave-rectified sine without its DC term
};

constexpr CarrierType toCarrierType (int32_t value) noexcept
{
    return static_cast<CarrierType> (value < 0 ? 0 : (value > 6 ? 6 : value));
}

/** Periodic types from Triangle up have harmonics and pass through the carrier filter;
    the sine does not, and the noise types arrive already filtered. */
constexpr bool isFilteredWaveform (CarrierType type) noexcept { return type >= CarrierType::Triangle; }

namespace carrier
{
constexpr double minIncrement = 1e-07;
constexpr double maxIncrement = 0.45;
constexpr int fadeSamples = 96;
constexpr double fadeStep = 1.0 / fadeSamples; // 0.010416666666666666
constexpr int maxHalfSineHarmonics = 64;
constexpr double sqrt2 = 1.4142135623730951;
constexpr double sqrt3 = 1.7320508075688772;
constexpr double twoPi = 6.283185307179586;
constexpr double twoOverPi = 0.6366197723675814;
constexpr double halfSineRms = 0.3855889214664527; // √(1/4 − 1/π²)
} // namespace carrier

/** Phase and carrier-type state of one band and channel. Both channels of a band share
    the increment and start at phase 0 after a reset, so their periodic carriers match. */
struct CarrierOscillator
{
    double phase = 0.0;                       // 0 ≤ phase < 1
    double increment = carrier::minIncrement; // cycles per sample
    double fade = 1.0;                        // 1 = no type crossfade running
    CarrierType type = CarrierType::PinkNoise;
    CarrierType previousType = CarrierType::PinkNoise;

    /** Band centre over processing rate, held within [1e-7, 0.45]; the phase is kept. */
    void setIncrement (double centreHz, double sampleRate) noexcept
    {
        increment = std::clamp (centreHz / sampleRate, carrier::minIncrement, carrier::maxIncrement);
    }

    /** Called by every engine reset: phase 0, sounding the current carrier, no fade. */
    void reset (int32_t carrierSetting) noexcept
    {
        phase = 0.0;
        type = previousType = toCarrierType (carrierSetting);
        fade = 1.0;
    }

    /** Once per sample before the waveforms. A change (re)starts the 96-sample fade from
        the sounding type; a type that was already fading out is dropped. Returns true on a
        change, so the caller can hand the periodic filter state over to the fading slot. */
    bool trackType (int32_t carrierSetting) noexcept
    {
        const CarrierType t = toCarrierType (carrierSetting);
        if (t == type)
            return false;

        previousType = type;
        type = t;
        fade = 0.0;
        return true;
    }

    bool isFading() const noexcept { return fade < 1.0; }

    /** After mixing: one 1/96 step; lands on exactly 1 despite the inexact step. */
    void stepFade() noexcept
    {
        fade = std::min (fade + carrier::fadeStep, 1.0);
        if (fade > 0.999999999999)
            fade = 1.0;
    }

    /** Every sample, for every type, so a periodic carrier stays in phase with its band. */
    void advance() noexcept
    {
        phase += increment;
        if (phase >= 1.0)
            phase -= 1.0;
    }
};

/** Two-sample polynomial band-limited step residual (for a rising step of 2). */
inline double polyBlep (double t, double dt) noexcept
{
    if (t < dt)
    {
        const double u = t / dt;
        return 2.0 * u - u * u - 1.0;
    }
    if (t > 1.0 - dt)
    {
        const double u = (t - 1.0) / dt;
        return u * u + 2.0 * u + 1.0;
    }
    return 0.0;
}

/** Integral of polyBlep (over phase, divided by dt): rounds the corners of the triangle. */
inline double polyBlamp (double t, double dt) noexcept
{
    if (t < dt)
    {
        const double u = 1.0 - t / dt;
        return u * u * u / 3.0;
    }
    if (t > 1.0 - dt)
    {
        const double u = (t - 1.0) / dt + 1.0;
        return u * u * u / 3.0;
    }
    return 0.0;
}

namespace carrier
{
/** The half sine's even-harmonic amplitudes 2/(π·(4k² − 1)), k = 1 .. 64: a table, so that
    the waveform, summed up to 64 terms per band and sample, divides nowhere. */
struct HalfSineAmplitudes
{
    double of[maxHalfSineHarmonics + 1] = {};

    constexpr HalfSineAmplitudes()
    {
        for (int k = 1; k <= maxHalfSineHarmonics; ++k)
            of[k] = twoOverPi / (4.0 * k * k - 1.0);
    }
};
inline constexpr HalfSineAmplitudes halfSineAmplitudes{};
} // namespace carrier

/** Number of even harmonics 2k·f below Nyquist that the half sine uses, at most 64. */
inline int halfSineHarmonicCount (double increment) noexcept
{
    // Limited before the conversion so that a tiny increment cannot overflow the int.
    const double n =
        std::min (std::trunc (0.499999 / (2.0 * increment)), static_cast<double> (carrier::maxHalfSineHarmonics));
    return static_cast<int> (n);
}

/** Half-wave-rectified sines of unit RMS without DC for `Lanes` oscillators side by side,
    each summed only up to Nyquist so it cannot alias. The even harmonics come from a
    Chebyshev recurrence: no trig call per term. The lanes' sums run together, a lane past
    its own harmonic count adding nothing, so that the recurrences overlap instead of each
    waiting on its own previous term. */
template <int Lanes>
inline void halfSineWaves (const double* phase, const double* increment, double* out) noexcept
{
    int most = 0;
    double harmonics[Lanes], x[Lanes], twoC[Lanes], previous[Lanes], current[Lanes];
    for (int j = 0; j < Lanes; ++j)
    {
        const int count = halfSineHarmonicCount (increment[j]);
        most = std::max (most, count);
        harmonics[j] = count; // as a double, so that the lanes' comparisons vectorise
        const double s = std::sin (carrier::twoPi * phase[j]);
        const double c = 1.0 - 2.0 * s * s; // cos 2θ without a second call
        x[j] = 0.5 * s;
        twoC[j] = 2.0 * c;
        previous[j] = 1.0; // cos(0·2θ)
        current[j] = c;    // cos(1·2θ)
    }

    for (int k = 1; k <= most; ++k)
    {
        const double amplitude = carrier::halfSineAmplitudes.of[k];
        const double kth = k;
        for (int j = 0; j < Lanes; ++j)
        {
            x[j] -= (kth <= harmonics[j] ? amplitude : 0.0) * current[j];
            const double next = twoC[j] * current[j] - previous[j];
            previous[j] = current[j];
            current[j] = next;
        }
    }

    for (int j = 0; j < Lanes; ++j)
        out[j] = x[j] / carrier::halfSineRms;
}

/** One oscillator's half sine: halfSineWaves for a single lane. */
inline double halfSineWave (double phase, double increment) noexcept
{
    double out;
    halfSineWaves<1> (&phase, &increment, &out);
    return out;
}

/** Waveform `type` at the oscillator's phase, band-limited for its increment, at unit RMS.
    The noise types return the (already filtered) noise value handed in. */
inline double carrierWaveform (const CarrierOscillator& osc, CarrierType type, double noise) noexcept
{
    const double phi = osc.phase;
    const double dt = osc.increment;

    switch (type)
    {
        case CarrierType::Sine:
            return carrier::sqrt2 * std::sin (carrier::twoPi * phi);

        case CarrierType::Triangle:
        {
            const double shifted = phi < 0.5 ? phi + 0.5 : phi - 0.5;
            const double naive = 1.0 - 4.0 * std::abs (phi - 0.5);
            return carrier::sqrt3 * (naive + 4.0 * dt * (polyBlamp (phi, dt) - polyBlamp (shifted, dt)));
        }

        case CarrierType::Square:
        {
            const double shifted = phi < 0.5 ? phi + 0.5 : phi - 0.5;
            const double naive = phi < 0.5 ? 1.0 : -1.0;
            return polyBlep (phi, dt) + naive - polyBlep (shifted, dt);
        }

        case CarrierType::Sawtooth:
            return carrier::sqrt3 * (2.0 * phi - 1.0 - polyBlep (phi, dt));

        case CarrierType::HalfSine:
            return halfSineWave (phi, dt);

        case CarrierType::PinkNoise:
        case CarrierType::FixedSeedPink:
        default:
            return noise;
    }
}

} // namespace sibrel
