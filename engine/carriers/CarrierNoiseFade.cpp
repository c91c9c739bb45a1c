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
    // A restart keeps the held filter: it has run all along at its own settled level, and the
    // new one starts again from rest, so the held one takes over again in full.
    if (! isNoiseFading())
    {
        held = slots[noiseSlot];
        copyCoefficients (held.section1, current.section1);
        copyCoefficients (held.section2, current.section2);
        heldLevelGain = levelGain;
        heldOpenMix = openMix;
    }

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

double CarrierFilter::fadeNoise (double pink) noexcept
{
    heldShare *= heldDecay;
    const double weight = std::sqrt (std::max (0.0, (heldShare - endShare) / (1.0 - endShare)));
    const double old = ((1.0 - heldOpenMix) * held.process (pink) + heldOpenMix * pink) * heldLevelGain;

    BandPass& fresh = slots[noiseSlot];
    copyCoefficients (fresh.section1, fadeTarget.section1);
    copyCoefficients (fresh.section2, fadeTarget.section2);
    const double now = ((1.0 - fadeOpenMix) * fresh.process (pink) + fadeOpenMix * pink) * fadeLevelGain;

    --fadeRemaining;
    return weight * old + now;
}

} // namespace sibrel
