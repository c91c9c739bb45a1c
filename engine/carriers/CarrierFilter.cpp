/*
 * Sets up a band's carrier filter and applies the bandwidth control to it. design fixes the
 * reference band-pass at 100 % and its pink power. setBandwidth turns a percentage into a width
 * divisor, designs a target with its level compensation and open share, and hands off to the
 * glide. followLeft copies the left channel's outcome to the right. design must run first, since
 * the others read the reference centre, width, edges, sample rate and power it stores.
 */
#include "engine/carriers/CarrierFilter.h"
#include "engine/common/Maths.h"

#include "engine/bands/PinkFilterPower.h"
#include "engine/carriers/CarrierOscillator.h"

#include <algorithm>
#include <cmath>

namespace sibrel
{

namespace
{
constexpr double referencePercent = 100.0;

// Examples: NaN gives 100, 250 gives 200 and −5 gives 0.
double sanitisePercent (double percent)
{
    if (! std::isfinite (percent))
        return referencePercent;
    return std::clamp (percent, 0.0, 200.0);
}
} // namespace

void CarrierFilter::design (double lowHz, double highHz, double fs, const PinkSpectrumTable& table, double centreHz)
{
    lowEdgeHz = lowHz;
    highEdgeHz = highHz;
    sampleRate = fs;
    designCentreHz = centreHz;

    reference.design (lowHz, highHz, fs, 1.0, centreHz);
    referenceCentreHz = reference.centreHz;
    referenceBandwidthHz = reference.bandwidthHz;

    target = current = waypoint = reference;
    bandwidthPercent = referencePercent;
    levelGain = targetLevelGain = 1.0;
    openMix = targetOpenMix = 0.0;
    // preparePath must come before setPathTarget and setCarried, which read its log width, centre
    // square and centre angle.
    preparePath (lowHz, highHz, centreHz);
    setPathTarget (1.0);
    setCarried (reference);

    referencePower = pinkPowerThrough (reference);
    // Runs last: completeGlide reads the target and path values set above.
    reset();
}

double CarrierFilter::widthDivisorFor (double x) const
{
    // Each 10 % above 100 halves the divisor, so 150 % gives 1/32 and a wider filter.
    if (x >= referencePercent)
        return std::exp2 (-0.1 * (x - referencePercent)); // 1 at 100 %, 1/1024 at 200 %

    const double fc = referenceCentreHz;
    const double b = referenceBandwidthHz;
    const double fs = sampleRate;

    // Narrower: 0.03 octave per percent, plus (below 50 %) an extra squeeze so that at 0 %
    // the width is min(B/8, fc/16), a Q of at least 16.
    double h = 0.03 * (x - referencePercent);
    if (x < 50.0)
    {
        const double shape = 1.0 - x / 50.0;
        // The extra term counts only when B/8 exceeds fc/16. At 25 % the shape is 0.5, so a
        // quarter of the term is taken off h = −2.25.
        h -= std::max (std::log2 ((0.125 * b) / (0.0625 * fc)), 0.0) * shape * shape;
    }
    const double m = std::exp2 (h);

    // Prewarped width of the wanted m·B around the centre, via d tan = (1 + tan²)·dθ.
    const double tc = std::tan (pi * fc / fs);
    return (std::tan (pi * highEdgeHz / fs) - std::tan (pi * lowEdgeHz / fs))
           / (std::tan (pi * m * b / fs) * (tc * tc + 1.0));
}

void CarrierFilter::setBandwidth (double percent, const PinkSpectrumTable& table, bool immediate, bool noiseSounds)
{
    const double x = sanitisePercent (percent);

    // An unchanged value skips the redesign, but startOrComplete below still lets `immediate` snap
    // to the target.
    if (x != bandwidthPercent)
    {
        bandwidthPercent = x;
        const double divisor = widthDivisorFor (x);
        target.design (lowEdgeHz, highEdgeHz, sampleRate, divisor, designCentreHz);

        // From 190 % up the filter opens by crossfading towards its unfiltered input.
        targetOpenMix = std::clamp ((x - 190.0) / 10.0, 0.0, 1.0);

        if (x == referencePercent)
        {
            // At 100 % the target is designed exactly like the reference, so the power ratio would
            // be 1 anyway.
            targetLevelGain = 1.0;
        }
        else
        {
            const double power = pinkPowerThrough (target, targetOpenMix);

            // The pink carrier keeps the reference filter's power at every width.
            targetLevelGain = std::sqrt (referencePower / std::max (power, 1e-12));
        }

        // Must follow the level gain and open share, which setPathTarget reads. glideLength in
        // turn reads the target log width that setPathTarget sets.
        setPathTarget (divisor);
        glideRemaining = glideLength();
        if (! immediate && crossfadesNoise (noiseSounds))
            startNoiseFade();
    }

    startOrComplete (immediate);
}

void CarrierFilter::followLeft (const CarrierFilter& left, bool immediate, bool noiseSounds)
{
    // Copying rather than redesigning, including glideRemaining, keeps both channels' coefficients
    // and checkpoints identical.
    if (bandwidthPercent != left.bandwidthPercent)
    {
        bandwidthPercent = left.bandwidthPercent;
        target = left.target;
        targetLevelGain = left.targetLevelGain;
        targetOpenMix = left.targetOpenMix;
        targetLogWidth = left.targetLogWidth;
        targetLogLevel = left.targetLogLevel;
        glideRemaining = left.glideRemaining;
        if (! immediate && crossfadesNoise (noiseSounds))
            startNoiseFade();
    }

    startOrComplete (immediate);
}

void CarrierFilter::reset()
{
    for (auto& slot : slots)
        slot.clearState();

    // Jumps the coefficients and level to the target after the states are cleared.
    completeGlide();
}

double effectiveCarrierBandwidth (const EngineSettings& settings)
{
    // The sine ignores the control.
    if (toCarrierType (settings.carrier) == CarrierType::Sine)
        return referencePercent;

    return sanitisePercent (static_cast<double> (settings.carrierBandwidth));
}

bool carrierIsNoise (const EngineSettings& settings)
{
    const CarrierType type = toCarrierType (settings.carrier);
    return type == CarrierType::PinkNoise || type == CarrierType::FixedSeedPink;
}

} // namespace sibrel
