// The noise slot's crossfade from the old width to the new, where the filter narrows to a
// width that settles slowly.

#include "engine/carriers/CarrierFilter.h"

#include <algorithm>
#include <cmath>

namespace sibrel
{

namespace
{
// A filter of prewarped width b started from rest on noise delivers about 1 − e^(−k·b·t) of
// its settled power t samples on (fitted: a faster model left 5 ms windows 2 dB down); the
// held filter makes up the rest. The fade ends where the rest falls to `endShare`.
constexpr double riseRate = 0.7;
constexpr double endShare = 0.01;
} // namespace

bool CarrierFilter::crossfadesNoise (bool noiseSounds) const noexcept
{
    if (isNoiseFading())
        return true;
    return noiseSounds && targetLogWidth < pathLogWidth
           && settleDensity * std::exp (-targetLogWidth) > fadeSettleSeconds * sampleRate;
}

void CarrierFilter::startNoiseFade() noexcept
{
    // A fade under way goes on to the width it set out for; it hands over to the latest
    // value when it completes (fadeNoise).
    if (! isNoiseFading())
    {
        held = slots[noiseSlot];
        copyCoefficients (held.section1, current.section1);
        copyCoefficients (held.section2, current.section2);
        heldLevelGain = levelGain;
        heldOpenMix = openMix;
        fadeFrom (pathLogWidth);
    }
}

void CarrierFilter::fadeFrom (double heldLogWidth) noexcept
{
    // Band-passes at one centre whose widths differ by a factor e^d pass noise with a
    // correlation of about 1/cosh(d/2) (as single resonances do): close widths sound alike.
    fadeCorrelation = 1.0 / std::cosh (0.5 * (heldLogWidth - targetLogWidth));
    fadeLogWidth = targetLogWidth;

    // Starting the new filter from the old one's history instead bursts by up to 45 dB.
    fadeTarget = target;
    fadeLevelGain = targetLevelGain;
    fadeOpenMix = targetOpenMix;
    slots[noiseSlot].clearState();

    // Not shorter than the glide, so that the noise slot meets the coefficients in use at the target.
    const double rate = riseRate * std::exp (targetLogWidth);
    const double samples = std::min (std::log (1.0 / endShare) / rate, maxGlideSeconds * sampleRate);
    heldShare = 1.0;
    heldDecay = std::exp (-rate);
    fadeLength = fadeRemaining = std::max (glideRemaining, static_cast<int32_t> (std::ceil (samples)));
}

void CarrierFilter::fadeOnToTarget() noexcept
{
    // The filter faded in becomes the held one: it has run its full length and stands at
    // its settled level.
    held = slots[noiseSlot];
    heldLevelGain = fadeLevelGain;
    heldOpenMix = fadeOpenMix;
    fadeFrom (fadeLogWidth);
}

double CarrierFilter::fadeNoise (double pink) noexcept
{
    // The held filter's weight w keeps the sum at the settled power: with q its share of
    // the power and the new filter's part, built up to 1 − q, correlated with it by ρ,
    // w² + (1 − q) + 2·w·ρ·(1 − q) = 1. (Adding power alone rose 3 dB where the widths were
    // close, as on a ramp a fade at a time.)
    heldShare *= heldDecay;
    const double q = std::max (0.0, (heldShare - endShare) / (1.0 - endShare));
    const double built = fadeCorrelation * (1.0 - q);
    const double weight = std::sqrt (built * built + q) - built;
    const double old = ((1.0 - heldOpenMix) * held.process (pink) + heldOpenMix * pink) * heldLevelGain;

    BandPass& fresh = slots[noiseSlot];
    copyCoefficients (fresh.section1, fadeTarget.section1);
    copyCoefficients (fresh.section2, fadeTarget.section2);
    const double now = ((1.0 - fadeOpenMix) * fresh.process (pink) + fadeOpenMix * pink) * fadeLevelGain;

    // Values that came during the fade left the glide heading elsewhere: the next fade
    // sets out for the latest one, so that a ramp is followed a fade at a time.
    if (--fadeRemaining == 0 && glideRemaining > 0)
        fadeOnToTarget();
    return weight * old + now;
}

} // namespace sibrel
