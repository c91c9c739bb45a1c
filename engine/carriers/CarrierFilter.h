#pragma once

#include "engine/bands/BandPass.h"
#include "engine/bands/PinkSpectrum.h"
#include "engine/common/EngineSettings.h"

#include <cstdint>

namespace sibrel
{

/** The band filter every non-sine carrier passes through. Its width follows the "Carrier
    bandwidth" control (0..200 %, 100 = the band's reference filter) while the pink carrier
    keeps the reference filter's output power; width changes glide over 10 ms, or longer
    where the filter narrows so far that it needs longer to settle.

    Three state slots share the coefficients in use: slot 0 filters the noise carrier,
    slot 1 the sounding periodic waveform and slot 2 a periodic waveform being faded out.

    A glide passes through designed filters, so that a sweep sounds like one: the prewarped
    width moves geometrically from where it is to the target through waypoints at most half
    an octave apart, each a designed band-pass with its own level compensation, and the
    coefficients step linearly from one waypoint to the next. (One straight line from a wide
    to a narrow design passes through filters far louder than either end.) The slot states
    are carried along with the filter (glideCheckpoint), so that neither gaps nor bursts
    open up where the filter changes faster than its history can follow.

    The noise slot does not glide where the filter narrows to a width that settles slowly
    (fadeSettleSeconds): noise filtered at in-between widths for that long strays from both
    settled widths, by up to 7 dB beyond what noise at the new width does. It crossfades
    instead from the old filter (held with its history) to a filter at the new width starting
    from rest, both on the same noise: the new one at its full level compensation, the held
    one making up the power the new one has yet to build up (CarrierNoiseFade.cpp). A
    further change during the fade leaves it running to the width it set out for; once
    there, the filter faded in is held in turn and a new fade sets out for the latest value,
    so a ramp is followed in steps of one fade. The periodic slots glide as ever. */
struct CarrierFilter
{
    static constexpr int noiseSlot = 0;
    static constexpr int periodicSlot = 1;
    static constexpr int fadingSlot = 2;
    static constexpr int slotCount = 3;

    /** Glide samples between two carries of the slot states (glideCheckpoint). */
    static constexpr int32_t checkpointInterval = 8;

    /** A glide's least length and its most. A narrowing glide also takes settleDensity
        samples for every sample that 1/(prewarped width) grows by (about a time constant of
        the narrower filter): a narrow filter builds up its response slowly, and a faster
        narrowing left a periodic carrier 9 dB down for 5 ms. */
    static constexpr double glideSeconds = 0.01;
    static constexpr double maxGlideSeconds = 2.0;
    static constexpr double settleDensity = 1.5;

    /** The noise slot crossfades a narrowing (see above) towards a width that takes longer
        than this to settle (settleDensity samples per 1/(prewarped width)). Faster ones glide.
        A fading band is rendered on its own, outside the vectorised band loop, so this is
        also what keeps width automation cheap: at 2.5 ms most bands of a fine layout faded
        and a width ramp cost three times the glide, at 30 ms only the lowest bands fade. */
    static constexpr double fadeSettleSeconds = 0.03;

    BandPass reference; // boundary to boundary (width divisor 1)
    BandPass current;   // coefficients in use
    BandPass target;    // where the glide is heading
    BandPass waypoint;  // where the coefficients are stepping to: on the way, or `target`
    BandPass carried;   // the coefficients the slot states were last carried to
    BandPass slots[slotCount];

    double referenceCentreHz = 1000.0;
    double referenceBandwidthHz = 100.0;
    double lowEdgeHz = 0.0, highEdgeHz = 0.0;
    double sampleRate = 48000.0;
    double designCentreHz = 0.0;
    double bandwidthPercent = 100.0;
    double levelGain = 1.0, targetLevelGain = 1.0, waypointLevelGain = 1.0;
    double openMix = 0.0, targetOpenMix = 0.0, waypointOpenMix = 0.0; // share of the unfiltered input
    double referencePower = 1.0;                                      // pink power through `reference`
    int32_t glideRemaining = 0;                                       // samples left until `current` is `target`
    int32_t waypointSteps = 0;                                        // samples left until `current` is `waypoint`

    // The noise slot's crossfade: the old filter with its history and its mix, and the
    // width faded to (the noise slot's coefficients and mix meanwhile).
    BandPass held, fadeTarget;
    double heldLevelGain = 1.0, heldOpenMix = 0.0, fadeLevelGain = 1.0, fadeOpenMix = 0.0;
    double heldShare = 1.0, heldDecay = 1.0;          // the held filter's share of the power, its fall per sample
    double fadeLogWidth = 0.0, fadeCorrelation = 0.0; // the width faded to, the two filters' correlation
    int32_t fadeRemaining = 0, fadeLength = 0;

    // The glide's path on the prewarped axis of BandPass::design: the centre's square, and
    // logarithms of the width (at 100 %, at the last waypoint, at the target) and of the
    // level model's factor, levelGain² times the modelled pink power (at the last waypoint
    // and at the target).
    double centreSquared = 0.0;
    double referenceLogWidth = 0.0;
    double pathLogWidth = 0.0, targetLogWidth = 0.0;
    double pathLogLevel = 0.0, targetLogLevel = 0.0;

    // Where the state carrying applies, from the reference design: its centre angle, and
    // squared pole distances (upper pair from z = −1, lower pair from z = 1) below which a
    // section's poles count as far outside the band.
    double centreCos = 1.0, centreSin = 0.0;
    double upperPoleDistance = 0.0, lowerPoleDistance = 0.0;
    double carriedPhasors[8] = {}; // carryTo's matrices for `carried`, two per section

    /** At a band rebuild (left channel; the right one is then a copy): the reference
        design at 100 %, its pink power, and silent slots. */
    void design (double lowHz, double highHz, double sampleRate, const PinkSpectrumTable& table, double centreHz);

    /** Applies a "Carrier bandwidth" value. A new value designs a target and starts a
        glide towards it (glideLength); `immediate` jumps to the target (whether or not it
        changed). `noiseSounds` (the carrier is noise) lets the noise slot crossfade instead
        (see above); under a periodic carrier it glides along, unheard, and its band stays on
        the vectorised loops. */
    void setBandwidth (double percent, const PinkSpectrumTable& table, bool immediate, bool noiseSounds = false);

    /** For the right channel after setBandwidth on the left: takes over the left's targets
        and glide so that both channels move identically. */
    void followLeft (const CarrierFilter& left, bool immediate, bool noiseSounds = false);

    /** Silences all slots and completes any pending glide. */
    void reset();

    /** On a carrier-type change: the waveform fading out keeps its filter history in the
        fading slot, the new one starts from rest. */
    void handOverToFadingSlot() noexcept
    {
        slots[fadingSlot] = slots[periodicSlot];
        slots[periodicSlot].clearState();
    }

    /** Once per sample and channel, before filtering: one step towards the waypoint, and a
        checkpoint every checkpointInterval samples and on reaching the waypoint. */
    void glideStep() noexcept
    {
        if (glideRemaining <= 0)
            return;

        if (waypointSteps == 1)
        {
            // The last step lands exactly on the waypoint, not a rounding away from it.
            copyCoefficients (current.section1, waypoint.section1);
            copyCoefficients (current.section2, waypoint.section2);
            levelGain = waypointLevelGain;
            openMix = waypointOpenMix;
        }
        else
        {
            const double k = 1.0 / waypointSteps;
            glideSection (current.section1, waypoint.section1, k);
            glideSection (current.section2, waypoint.section2, k);
            levelGain += (waypointLevelGain - levelGain) * k;
            openMix += (waypointOpenMix - openMix) * k;
        }
        --waypointSteps;
        --glideRemaining;

        if (waypointSteps % checkpointInterval == 0)
            glideCheckpoint();
    }

    /** Carries the slot states from the coefficients `carried` to those in use, and, when
        the waypoint is reached, settles the slow modes and sets out for the next waypoint
        (or ends the glide). Reads `current` but not `levelGain`; the vector band loops call
        it for their lanes after writing back the coefficients and slot states they hold. */
    void glideCheckpoint() noexcept;

    bool isNoiseFading() const noexcept { return fadeRemaining > 0; }

    /** One sample of the level-compensated noise carrier during the noise slot's crossfade
        (isNoiseFading): the held old filter fading out, the new one building up from rest. */
    double fadeNoise (double pink) noexcept;

    /** One sample of slot `slot` with the coefficients in use, mixed with the open share. */
    double process (double x, int slot) noexcept
    {
        BandPass& s = slots[slot];
        copyCoefficients (s.section1, current.section1);
        copyCoefficients (s.section2, current.section2);
        const double y = s.process (x);
        return (1.0 - openMix) * y + openMix * x;
    }

    /** Width divisor for BandPass::design that gives `percent` (0..200) for this band. */
    double widthDivisorFor (double percent) const;

    /** Whether the upper (lower) pole pair of `f` lies near this band, where a section's state
        can be read as the oscillation it rings with. Far outside it (wide settings: the upper
        pair towards z = −1, the lower towards z = 1) the state holds frequencies far from its
        poles', which such a reading blows up many times over. */
    bool upperPolesNearBand (const BandPass& f) const noexcept
    {
        return 1.0 - f.section1.a1 + f.section1.a2 >= upperPoleDistance;
    }
    bool lowerPolesNearBand (const BandPass& f) const noexcept
    {
        return 1.0 + f.section2.a1 + f.section2.a2 >= lowerPoleDistance;
    }

    /** Once the lower pole pair of the design in use lies far below the band (wide
        settings), where a settled filter holds next to nothing in its slow modes while a
        glide into it, or states carried in from another band, can leave them full, swinging
        for seconds: rewrites each slot's second-section state so that the slot's free
        response has no part in those modes. */
    void settleSlowModes() noexcept;

private:
    /** At design: the centre, the reference width and the pole distances the glide works
        with, from the band the way BandPass::design takes it. */
    void preparePath (double lowHz, double highHz, double centreHz);

    /** For a target designed with `widthDivisor`, after its level compensation and open
        share: where the glide path ends. */
    void setPathTarget (double widthDivisor);

    /** Glide samples the filter needs to settle from prewarped log width `fromLogWidth` to
        `toLogWidth`, beyond the least length. */
    double settleSamples (double fromLogWidth, double toLogWidth) const noexcept;

    /** Samples for a glide from where the path is to the target. */
    int32_t glideLength() const noexcept;

    /** After a new value: jumps to the target, or sets out towards it if resting. */
    void startOrComplete (bool immediate) noexcept;

    void completeGlide() noexcept;

    /** Whether a change of the noise slot from where the path is to the target crossfades
        rather than glides: one under way, or, where the noise sounds, a narrowing to a
        slowly settling width. */
    bool crossfadesNoise (bool noiseSounds) const noexcept;

    /** Unless a fade is under way: holds the noise slot's filter in use and fades from it
        towards the target (fadeFrom). */
    void startNoiseFade() noexcept;

    /** Sets the noise slot's crossfade from the held filter (of prewarped log width
        `heldLogWidth`) out towards the target, the new filter from rest, for as long as it
        takes to build up its power and at least the glide. */
    void fadeFrom (double heldLogWidth) noexcept;

    /** At the end of a fade while the glide still heads elsewhere: holds the filter faded in
        and fades from it towards the target. */
    void fadeOnToTarget() noexcept;

    /** Designs the next waypoint on the way to the target, at most half an octave of width
        on, with its level compensation and open share, and has the noise slot follow the
        change of that compensation. */
    void setOut() noexcept;

    /** The noise slot's history, built under level compensation `before`, scaled to
        `after`: the pink carrier then stays at its level where the filter changes faster
        than its history can follow (the compensation tracks the pink power through the
        filter, which is what the history holds). */
    void followLevelCompensation (double before, double after) noexcept;

    /** Rewrites the periodic slots' states for new coefficients so that a sinusoid at the band centre
        keeps its steady state: each section's state is read as the centre-frequency input
        phasor that would produce it under `carried` and rewritten as the state that phasor
        produces under `to`, which becomes `carried`. In the transposed form a narrow low resonance holds its phase
        in a direction scaled down by its pole angle, so leaving the state as it is while the
        coefficients move misreads it by that factor: a narrowing would ring out far above
        the new level or empty the filter. Each section only while both designs keep its
        poles near the band: far outside it the state holds other frequencies than the centre
        (a wide design's state is little more than the last inputs), which the reading would
        blow up; there the state is left alone, or settled (settleSlowModes). */
    void carryTo (const BandPass& to) noexcept;

    /** Makes `f` the coefficients the states were last carried to. */
    void setCarried (const BandPass& f) noexcept;

    static void glideSection (BiquadSection& s, const BiquadSection& t, double k) noexcept
    {
        s.gain += (t.gain - s.gain) * k;
        s.a1 += (t.a1 - s.a1) * k;
        s.a2 += (t.a2 - s.a2) * k;
    }

    static void copyCoefficients (BiquadSection& to, const BiquadSection& from) noexcept
    {
        to.gain = from.gain;
        to.a1 = from.a1;
        to.a2 = from.a2;
    }
};

/** The bandwidth both engines apply: 100 for the sine (which is never filtered), otherwise
    "carrierBandwidth" made finite (100) and limited to 0..200. */
double effectiveCarrierBandwidth (const EngineSettings& settings);

/** Whether the carrier setting is one of the noises (setBandwidth's `noiseSounds`). */
bool carrierIsNoise (const EngineSettings& settings);

} // namespace sibrel
