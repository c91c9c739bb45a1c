#pragma once

#include "engine/BandPass.h"
#include "engine/EngineSettings.h"
#include "engine/PinkSpectrum.h"

#include <cstdint>

namespace sibrel
{

/** The band filter every non-sine carrier passes through. Its width follows the "Carrier
    bandwidth" control (0..200 %, 100 = the band's reference filter) while the pink carrier
    keeps the reference filter's output power; width changes glide over 10 ms.

    Three state slots share the coefficients in use: slot 0 filters the noise carrier,
    slot 1 the sounding periodic waveform and slot 2 a periodic waveform being faded out.
    While the filter narrows, the slots' states follow its falling gain, so that history from
    a wider, louder setting does not ring out in the narrow one. */
struct CarrierFilter
{
    static constexpr int noiseSlot = 0;
    static constexpr int periodicSlot = 1;
    static constexpr int fadingSlot = 2;
    static constexpr int slotCount = 3;

    BandPass reference;   // boundary to boundary (width divisor 1)
    BandPass current;     // coefficients in use
    BandPass target;      // where the glide is heading
    BandPass slots[slotCount];

    double referenceCentreHz = 1000.0;
    double referenceBandwidthHz = 100.0;
    double lowEdgeHz = 0.0, highEdgeHz = 0.0;
    double sampleRate = 48000.0;
    double designCentreHz = 0.0;
    double bandwidthPercent = 100.0;
    double levelGain = 1.0, targetLevelGain = 1.0;
    double openMix = 0.0, targetOpenMix = 0.0;   // share of the unfiltered input
    double referencePower = 1.0;                 // pink power through `reference`
    int32_t glideRemaining = 0;                  // samples left in the coefficient glide

    /** At a band rebuild (left channel; the right one is then a copy): the reference
        design at 100 %, its pink power, and silent slots. */
    void design(double lowHz, double highHz, double sampleRate, const PinkSpectrumTable& table,
                double centreHz);

    /** Applies a "Carrier bandwidth" value. A new value designs a target and starts a
        10 ms glide towards it; `immediate` jumps to the target (whether or not it changed). */
    void setBandwidth(double percent, const PinkSpectrumTable& table, bool immediate);

    /** For the right channel after setBandwidth on the left: takes over the left's targets
        and glide so that both channels move identically. */
    void followLeft(const CarrierFilter& left, bool immediate);

    /** Silences all slots and completes any pending glide. */
    void reset();

    /** On a carrier-type change: the waveform fading out keeps its filter history in the
        fading slot, the new one starts from rest. */
    void handOverToFadingSlot() noexcept
    {
        slots[fadingSlot] = slots[periodicSlot];
        slots[periodicSlot].clearState();
    }

    /** Once per sample and channel, before filtering: one linear glide step. */
    void glideStep() noexcept
    {
        if (glideRemaining <= 0)
            return;

        if (glideRemaining == 1)
        {
            // The last step lands exactly on the target, not a rounding away from it.
            completeGlide();
            return;
        }

        const double k = 1.0 / glideRemaining;
        const double gain1 = current.section1.gain, gain2 = current.section2.gain;
        glideSection(current.section1, target.section1, k);
        glideSection(current.section2, target.section2, k);
        levelGain += (targetLevelGain - levelGain) * k;
        openMix += (targetOpenMix - openMix) * k;
        --glideRemaining;
        followFallingGain(gain1, gain2);
    }

    /** One sample of slot `slot` with the coefficients in use, mixed with the open share. */
    double process(double x, int slot) noexcept
    {
        BandPass& s = slots[slot];
        copyCoefficients(s.section1, current.section1);
        copyCoefficients(s.section2, current.section2);
        const double y = s.process(x);
        return (1.0 - openMix) * y + openMix * x;
    }

    /** Width divisor for BandPass::design that gives `percent` (0..200) for this band. */
    double widthDivisorFor(double percent) const;

private:
    void completeGlide() noexcept;

    static void glideSection(BiquadSection& s, const BiquadSection& t, double k) noexcept
    {
        s.gain += (t.gain - s.gain) * k;
        s.a1 += (t.a1 - s.a1) * k;
        s.a2 += (t.a2 - s.a2) * k;
    }

    /** After `current` moved from section gains `before1`, `before2`: where a gain fell (the
        filter narrowed), every slot's state follows it down (BiquadSection::gainFall). */
    void followFallingGain(double before1, double before2) noexcept
    {
        const double k1 = BiquadSection::gainFall(before1, current.section1.gain);
        const double k2 = BiquadSection::gainFall(before2, current.section2.gain);
        if (k1 == 1.0 && k2 == 1.0)
            return;
        for (BandPass& slot : slots)
        {
            slot.section1.scaleState(k1);
            slot.section2.scaleState(k2);
        }
    }

    static void copyCoefficients(BiquadSection& to, const BiquadSection& from) noexcept
    {
        to.gain = from.gain;
        to.a1 = from.a1;
        to.a2 = from.a2;
    }
};

/** The bandwidth both engines apply: 100 for the sine (which is never filtered), otherwise
    "carrierBandwidth" made finite (100) and limited to 0..200. */
double effectiveCarrierBandwidth(const EngineSettings& settings);

} // namespace sibrel
