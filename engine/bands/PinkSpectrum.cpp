/*
 * Evaluates the pink carrier filter's power response at a given angle, and uses it in two ways.
 * The first tabulates the response as power per log-spaced bin at one sample rate. The second
 * integrates the response through a band-pass by the midpoint rule, after a tangent substitution.
 * pinkBandPower reads only the table's sampleRate, so build should already have run for the rate
 * in use.
 */
#include "engine/bands/PinkSpectrum.h"
#include "engine/common/Maths.h"

#include "engine/carriers/PinkNoise.h"

#include <algorithm>
#include <cmath>

namespace sibrel
{

namespace
{
constexpr double whiteVariance = 1.0 / 3.0; // uniform on [−1, 1)
constexpr double lowestBinHz = 0.01;
constexpr double minPower = 1e-12;
} // namespace

double pinkTransferPower (double cosW, double sinW)
{
    using P = PinkNoiseGenerator;

    // Σ cₖ / (1 − aₖ·z⁻¹) plus the direct terms d + d1·z⁻¹, at z⁻¹ = cos ω − j·sin ω.
    double re = P::directGain + P::delayedGain * cosW;
    double im = -P::delayedGain * sinW;

    for (int k = 0; k < P::poleCount; ++k)
    {
        const double a = P::poles[k];
        const double c = P::poleGains[k];
        // The pole term is c/(1 − a·z⁻¹), with the divisor (1 − a·cos ω) + j·a·sin ω; multiplying
        // by its conjugate over |d|² gives the re and im updates below.
        const double dRe = 1.0 - a * cosW;
        const double dIm = a * sinW;
        const double d = dRe * dRe + dIm * dIm;
        re += c * dRe / d;
        im -= c * dIm / d;
    }

    return P::outputScale * P::outputScale * (re * re + im * im);
}

void PinkSpectrumTable::build (double fs)
{
    if (fs == sampleRate && power[0] > 0.0)
        return; // built for this rate already: the same values again
    sampleRate = fs;

    // Chosen so that lowestBinHz·ratio^binCount reaches Nyquist. At 48 kHz, (24000/0.01)^(1/768) ≈
    // 1.0193 per bin.
    const double ratio = std::pow (0.5 * fs / lowestBinHz, 1.0 / binCount);
    double lower = lowestBinHz;

    for (int i = 0; i < binCount; ++i)
    {
        const double upper = lower * ratio;
        const double w = 2.0 * pi * std::sqrt (lower * upper) / fs;
        cosW[i] = std::cos (w);
        sinW[i] = std::sin (w);
        // The one-sided density 2·σ²/fs·|P|² is taken at the bin's geometric centre and multiplied
        // by the bin width in Hz.
        power[i] = 2.0 * whiteVariance / fs * pinkTransferPower (cosW[i], sinW[i]) * (upper - lower);
        lower = upper;
    }
}

double pinkBandPower (const PinkSpectrumTable& table, const BandPass& filter, double centreHz, double bandwidthHz,
                      int points)
{
    const double fs = table.sampleRate;
    const double b = 0.5 * bandwidthHz;

    // The negated comparison also sends a NaN bandwidth to the floor.
    if (points <= 0 || ! (b > 0.0))
        return minPower;

    // θ runs from the angle of f = 0 to that of f = fs/2, so the whole 0..Nyquist range is covered
    // however narrow the band is.
    const double theta0 = std::atan (-centreHz / b);
    const double theta1 = std::atan ((0.5 * fs - centreHz) / b);
    const double step = (theta1 - theta0) / points;

    double sum = 0.0;
    for (int i = 0; i < points; ++i)
    {
        const double theta = theta0 + (i + 0.5) * step;
        const double f = centreHz + b * std::tan (theta);
        const double w = 2.0 * pi * f / fs;
        const double c = std::cos (w), s = std::sin (w);
        const double cosTheta = std::cos (theta);
        const double density = 2.0 * whiteVariance / fs * pinkTransferPower (c, s);
        // df = b/cos²θ·dθ: the Jacobian of the tangent substitution.
        sum += filter.powerResponse (c, s) * density * b / (cosTheta * cosTheta) * step;
    }

    return std::max (sum, minPower);
}

} // namespace sibrel
