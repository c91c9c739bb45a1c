#pragma once

// Measuring helpers shared by the test suites: levels in dB and a plain DFT. Straightforward
// rather than fast; signals in tests are a few thousand to a few million samples.

#include <cmath>
#include <complex>
#include <cstddef>
#include <vector>

namespace sibrel::test
{

constexpr double pi = 3.14159265358979323846;

inline double meanSquare (const double* x, std::size_t n)
{
    double sum = 0.0;
    for (std::size_t i = 0; i < n; ++i)
        sum += x[i] * x[i];
    return n > 0 ? sum / static_cast<double> (n) : 0.0;
}

inline double meanSquare (const std::vector<double>& x) { return meanSquare (x.data(), x.size()); }
inline double rms (const std::vector<double>& x) { return std::sqrt (meanSquare (x)); }

inline double powerToDb (double power) { return 10.0 * std::log10 (power); }
inline double amplitudeToDb (double amplitude) { return 20.0 * std::log10 (amplitude); }

/** Single-frequency DFT (Goertzel-style direct sum), frequency in cycles per sample. */
inline std::complex<double> dftAt (const double* x, std::size_t n, double cyclesPerSample)
{
    // Rotate a phasor by recurrence; renormalising keeps long sums accurate.
    const std::complex<double> step = std::polar (1.0, -2.0 * pi * cyclesPerSample);
    std::complex<double> phasor = 1.0, sum = 0.0;
    for (std::size_t i = 0; i < n; ++i)
    {
        sum += x[i] * phasor;
        phasor *= step;
        if ((i & 1023) == 1023)
            phasor /= std::abs (phasor);
    }
    return sum;
}

/** Power (mean square) that a sinusoid at this frequency contributes to `x`; exact for a
    component that completes a whole number of cycles in the n samples. */
inline double sinusoidPower (const double* x, std::size_t n, double cyclesPerSample)
{
    const double magnitude = std::abs (dftAt (x, n, cyclesPerSample)) / static_cast<double> (n);
    const bool selfConjugate = cyclesPerSample == 0.0 || 2.0 * cyclesPerSample == 1.0;
    return selfConjugate ? magnitude * magnitude : 2.0 * magnitude * magnitude;
}

inline double sinusoidPower (const std::vector<double>& x, double cyclesPerSample)
{
    return sinusoidPower (x.data(), x.size(), cyclesPerSample);
}

/** Per-bin sinusoid powers for bins 0 .. n/2 of an n-point rectangular-window DFT; they
    add up to the mean square of `x` (Parseval). O(n²): keep n to a few thousand. */
inline std::vector<double> powerSpectrum (const std::vector<double>& x)
{
    const std::size_t n = x.size();
    std::vector<double> bins (n / 2 + 1);
    for (std::size_t k = 0; k <= n / 2; ++k)
        bins[k] = sinusoidPower (x.data(), n, static_cast<double> (k) / static_cast<double> (n));
    return bins;
}

/** Frequency response of a unit from its impulse response: |H|² at `cyclesPerSample`. */
inline double powerGainFromImpulse (const std::vector<double>& impulseResponse, double cyclesPerSample)
{
    return std::norm (dftAt (impulseResponse.data(), impulseResponse.size(), cyclesPerSample));
}

} // namespace sibrel::test
