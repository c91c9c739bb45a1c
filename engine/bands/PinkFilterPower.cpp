#include "engine/bands/PinkFilterPower.h"

#include "engine/carriers/PinkNoise.h"

#include <algorithm>
#include <cmath>

namespace sibrel
{

namespace
{
using Pink = PinkNoiseGenerator;

constexpr double whiteVariance = 1.0 / 3.0; // uniform on [−1, 1)
constexpr double minPower = 1e-12;
constexpr int pinkPoles = Pink::poleCount;

/** Complex arithmetic without the library's checked division (which costs more than the
    rest of this file together); every divisor here is well away from 0. */
struct Cx
{
    double re, im;
    Cx operator+ (Cx o) const { return { re + o.re, im + o.im }; }
    Cx operator- (Cx o) const { return { re - o.re, im - o.im }; }
    Cx operator* (Cx o) const { return { re * o.re - im * o.im, re * o.im + im * o.re }; }
    Cx operator* (double k) const { return { re * k, im * k }; }
    Cx operator/ (Cx o) const
    {
        const double k = 1.0 / (o.re * o.re + o.im * o.im);
        return { (re * o.re + im * o.im) * k, (im * o.re - re * o.im) * k };
    }
    Cx conj() const { return { re, -im }; }
};

Cx oneMinus (Cx z) { return { 1.0 - z.re, -z.im }; }

/** g·(1 − w²) / (1 + a1·w + a2·w²) at w = z⁻¹. */
Cx sectionAt (const BiquadSection& s, Cx w)
{
    const Cx w2 = w * w;
    return oneMinus (w2) * s.gain / Cx{ 1.0 + s.a1 * w.re + s.a2 * w2.re, s.a1 * w.im + s.a2 * w2.im };
}

double sectionAt (const BiquadSection& s, double w) { return s.gain * (1.0 - w * w) / (1.0 + s.a1 * w + s.a2 * w * w); }

/** The pink filter P at w = z⁻¹, output scale included. */
Cx pinkAt (Cx w)
{
    Cx sum{ Pink::directGain + Pink::delayedGain * w.re, Pink::delayedGain * w.im };
    for (int k = 0; k < pinkPoles; ++k)
        sum = sum + Cx{ Pink::poleGains[k], 0.0 } / oneMinus (w * Pink::poles[k]);
    return sum * Pink::outputScale;
}

/** 1/(1 − aᵢ·aⱼ) for the pink filter's poles: fixed, so computed once. */
struct PinkPairs
{
    double inverse[pinkPoles][pinkPoles];
    double firstSample = 0.0, secondSample = 0.0; // of the pink filter's impulse response

    PinkPairs()
    {
        firstSample = Pink::directGain;
        secondSample = Pink::delayedGain;
        for (int i = 0; i < pinkPoles; ++i)
        {
            firstSample += Pink::poleGains[i];
            secondSample += Pink::poleGains[i] * Pink::poles[i];
            for (int j = 0; j < pinkPoles; ++j)
                inverse[i][j] = 1.0 / (1.0 - Pink::poles[i] * Pink::poles[j]);
        }
        firstSample *= Pink::outputScale;
        secondSample *= Pink::outputScale;
    }
};

const PinkPairs pinkPairs;
} // namespace

double pinkPowerThrough (const BandPass& filter, double openMix) noexcept
{
    // G = P·F with F = (1 − m)·H + m, as Σ rᵢ/(1 − qᵢ·z⁻¹) + f₀ + f₁·z⁻¹ (all poles simple: the
    // pink filter's six, real, and the two conjugate pairs of the band-pass). Its impulse
    // response gₙ = hₙ + fₙ, hₙ = Σ rᵢ·qᵢⁿ, has the energy Σᵢⱼ rᵢ·rⱼ/(1 − qᵢ·qⱼ)
    // + 2·(f₀·h₀ + f₁·h₁) + f₀² + f₁². A conjugate pair's terms add up to twice the real part
    // of one of them.
    const double filtered = 1.0 - openMix;

    double pinkResidue[pinkPoles];
    for (int k = 0; k < pinkPoles; ++k)
    {
        const double w = 1.0 / Pink::poles[k];
        const double open = filtered * sectionAt (filter.section1, w) * sectionAt (filter.section2, w) + openMix;
        pinkResidue[k] = Pink::outputScale * Pink::poleGains[k] * open;
    }

    Cx pole[2], residue[2]; // the upper pole of each section and its residue
    const BiquadSection* sections[2] = { &filter.section1, &filter.section2 };
    for (int i = 0; i < 2; ++i)
    {
        const BiquadSection& own = *sections[i];
        const double re = -0.5 * own.a1;
        const Cx p{ re, std::sqrt (std::max (own.a2 - re * re, 0.0)) };
        const Cx w = Cx{ 1.0, 0.0 } / p;
        const Cx ownPart = oneMinus (w * w) * own.gain / oneMinus (p.conj() * w);
        pole[i] = p;
        residue[i] = ownPart * sectionAt (*sections[1 - i], w) * pinkAt (w) * filtered;
    }

    double energy = 0.0, h0 = 0.0, h1 = 0.0;
    for (int i = 0; i < pinkPoles; ++i)
    {
        h0 += pinkResidue[i];
        h1 += pinkResidue[i] * Pink::poles[i];
        for (int j = 0; j < pinkPoles; ++j)
            energy += pinkResidue[i] * pinkResidue[j] * pinkPairs.inverse[i][j];
        for (int s = 0; s < 2; ++s)
            energy += 4.0 * (residue[s] * pinkResidue[i] / oneMinus (pole[s] * Pink::poles[i])).re;
    }
    for (int s = 0; s < 2; ++s)
    {
        h0 += 2.0 * residue[s].re;
        h1 += 2.0 * (residue[s] * pole[s]).re;
        for (int t = 0; t < 2; ++t)
        {
            energy += 2.0 * (residue[s] * residue[t] / oneMinus (pole[s] * pole[t])).re;
            energy += 2.0 * (residue[s] * residue[t].conj() / oneMinus (pole[s] * pole[t].conj())).re;
        }
    }

    // The first two samples of the impulse response, from those of the two filters.
    const double gains = filter.section1.gain * filter.section2.gain;
    const double open0 = filtered * gains + openMix;
    const double open1 = -filtered * gains * (filter.section1.a1 + filter.section2.a1);
    const double f0 = pinkPairs.firstSample * open0 - h0;
    const double f1 = pinkPairs.firstSample * open1 + pinkPairs.secondSample * open0 - h1;
    energy += 2.0 * (f0 * h0 + f1 * h1) + f0 * f0 + f1 * f1;

    const double power = whiteVariance * energy;
    return std::isfinite (power) ? std::max (power, minPower) : minPower;
}

} // namespace sibrel
