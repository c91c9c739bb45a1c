// The carrier filter's width glide: waypoints through designed filters, the level model that
// compensates them, and carrying the slot states along with the coefficients.

#include "engine/carriers/CarrierFilter.h"
#include "engine/common/Maths.h"

#include "engine/carriers/PinkNoise.h"

#include <algorithm>
#include <cmath>

namespace sibrel
{

namespace
{
constexpr double ln2 = 0.69314718055994531;
constexpr double maxWaypointStep = 0.5 * ln2; // half an octave of width between waypoints

// |1 + p|² of upper poles p at 1/8 from z = −1.
constexpr double upperPoleDistanceAnyway = 1.0 / 64.0;

// The pink carrier's lowest pole, in cycles per sample: below it the spectrum is flat.
constexpr double pinkCorner = (1.0 - PinkNoiseGenerator::poles[0]) / (2.0 * pi);

/** BandPass::design's filter for the prewarped centre² `w2` and width `b`, in closed form.
    The upper pole S of s² − p·b·s + w² = 0 (p = (−1 + j)/√2) needs no cancelling sums; the
    lower one is w²/S, their product. Each maps to z by the bilinear transform, and the gain
    b/(|1 − S₁|·|1 − S₂|) gives exactly 0 dB at the centre. Sets the coefficients only. */
void designOnPath (BandPass& filter, double w2, double b)
{
    const double r = std::sqrt (0.5);
    const double b2 = b * b;

    // √d for d = −4w² − j·b²: real part b²/(2·|imaginary part|), imaginary part negative.
    const double modulus = std::sqrt (16.0 * w2 * w2 + b2 * b2);
    const double rootIm = std::sqrt (0.5 * (modulus + 4.0 * w2));
    const double rootRe = 0.5 * b2 / rootIm;

    const double upperRe = -0.5 * (r * b + rootRe), upperIm = 0.5 * (r * b + rootIm);
    const double upperNorm = upperRe * upperRe + upperIm * upperIm;
    const double lowerRe = w2 * upperRe / upperNorm, lowerIm = w2 * upperIm / upperNorm;

    // Returns |1 − S|².
    auto setPolePair = [] (BiquadSection& section, double re, double im)
    {
        const double below = (1.0 - re) * (1.0 - re) + im * im;
        section.a1 = -2.0 * (1.0 - re * re - im * im) / below;
        section.a2 = ((1.0 + re) * (1.0 + re) + im * im) / below;
        return below;
    };
    const double upperBelow = setPolePair (filter.section1, upperRe, upperIm);
    const double lowerBelow = setPolePair (filter.section2, lowerRe, lowerIm);
    filter.section1.gain = filter.section2.gain = b / std::sqrt (upperBelow * lowerBelow);
}

/** A model of the pink carrier's power through a design of prewarped centre² `w2` and width
    `b` with open share `mix`: 1/f noise, flat below the generator's lowest pole, through a
    brick wall between the −3 dB points, the open share adding the whole spectrum. Wrong by
    a near-constant factor, it follows the true power's shape across all widths to within
    about 2 dB; the glide carries the factor from the exact values at both ends. */
double modelledPinkPower (double w2, double b, double mix)
{
    const double upper = 0.5 * (b + std::sqrt (b * b + 4.0 * w2));
    const double lower = w2 / upper;
    const double fu = std::atan (upper) / pi, fl = std::atan (lower) / pi; // cycles per sample
    const double c2 = pinkCorner * pinkCorner;
    const double band = 0.5 * std::log ((fu * fu + c2) / (fl * fl + c2));
    const double whole = 0.5 * std::log ((0.25 + c2) / c2);
    return (1.0 - mix * mix) * band + mix * mix * whole;
}

/** A complex number in two doubles: the few operations the state carrying needs, without
    the library's general division. */
struct Complex
{
    double re, im;
    Complex operator* (Complex o) const { return { re * o.re - im * o.im, re * o.im + im * o.re }; }
    Complex operator* (double k) const { return { re * k, im * k }; }
    Complex operator+ (Complex o) const { return { re + o.re, im + o.im }; }
    Complex operator- (Complex o) const { return { re - o.re, im - o.im }; }
};

/** z⁻¹ and z⁻² at the band centre, and the fixed numerator 1 − z⁻² there. */
struct CentrePoint
{
    Complex zi, zi2, numerator;

    CentrePoint (double cosW, double sinW) : zi{ cosW, -sinW }, zi2{ zi * zi }, numerator{ 1.0 - zi2.re, -zi2.im } {}

    /** H(e^jω) of a section. */
    Complex response (const BiquadSection& s) const
    {
        const Complex d = Complex{ 1.0, 0.0 } + zi * s.a1 + zi2 * s.a2;
        const double k = s.gain / (d.re * d.re + d.im * d.im);
        return numerator * Complex{ d.re * k, -d.im * k };
    }
};

/** A section's TDF-II states in steady state for an input phasor `input` at the centre,
    V = (s1, s2) with s = Re(V·c) for the input's complex amplitude c at that sample, as the
    real matrix [Re V | −Im V] acting on (Re c, Im c). */
struct PhasorStates
{
    double m00, m01, m10, m11;
};

PhasorStates phasorStates (const BiquadSection& s, const CentrePoint& at, Complex input)
{
    const Complex y = at.response (s) * input;
    const Complex v2 = input * -s.gain - y * s.a2; // s2 = −g·x − a2·y
    const Complex v1 = v2 * at.zi - y * s.a1;      // s1 = s2 a sample earlier − a1·y
    return { v1.re, -v1.im, v2.re, -v2.im };
}

/** The map of states that takes each steady state under `from` to the one for the same
    phasor under `to`: to·from⁻¹. */
PhasorStates carryMatrix (const PhasorStates& from, const PhasorStates& to)
{
    const double inv = 1.0 / (from.m00 * from.m11 - from.m01 * from.m10);
    const double i00 = from.m11 * inv, i01 = -from.m01 * inv, i10 = -from.m10 * inv, i11 = from.m00 * inv;
    return { to.m00 * i00 + to.m01 * i10, to.m00 * i01 + to.m01 * i11, to.m10 * i00 + to.m11 * i10,
             to.m10 * i01 + to.m11 * i11 };
}

bool isFinite (const PhasorStates& t)
{
    return std::isfinite (t.m00) && std::isfinite (t.m01) && std::isfinite (t.m10) && std::isfinite (t.m11);
}

void carrySection (BiquadSection& s, const PhasorStates& t)
{
    const double s1 = t.m00 * s.s1 + t.m01 * s.s2;
    s.s2 = t.m10 * s.s1 + t.m11 * s.s2;
    s.s1 = s1;
}
} // namespace

void CarrierFilter::preparePath (double lowHz, double highHz, double centreHz)
{
    const double tl = std::tan (pi * lowHz / sampleRate), th = std::tan (pi * highHz / sampleRate);
    const double tc = std::tan (pi * centreHz / sampleRate);
    centreSquared = centreHz > 0.0 ? tc * tc : tl * th;
    referenceLogWidth = std::log (th - tl);

    const double w = 2.0 * pi * reference.centreHz / sampleRate;
    centreCos = std::cos (w);
    centreSin = std::sin (w);

    // Carrying holds while the upper poles are no nearer z = −1 than the reference's (or than
    // 1/8, where what they hold dies out within a checkpoint interval anyway) and the lower
    // ones no nearer z = 1 than a quarter of the reference's frequency; below that a settled
    // filter's slow modes hold a sixteenth or less of what passes the band.
    upperPoleDistance = std::min (1.0 - reference.section1.a1 + reference.section1.a2, upperPoleDistanceAnyway);
    lowerPoleDistance = (1.0 + reference.section2.a1 + reference.section2.a2) / 16.0;
}

void CarrierFilter::setPathTarget (double widthDivisor)
{
    targetLogWidth = referenceLogWidth - std::log (widthDivisor);
    const double model = modelledPinkPower (centreSquared, std::exp (targetLogWidth), targetOpenMix);
    targetLogLevel = std::log (targetLevelGain * targetLevelGain * model);
}

void CarrierFilter::startOrComplete (bool immediate) noexcept
{
    if (immediate)
        completeGlide();
    else if (glideRemaining > 0 && waypointSteps == 0)
        setOut(); // from rest; a step under way first reaches its waypoint
}

void CarrierFilter::completeGlide() noexcept
{
    carryTo (target);
    const double builtUnder = isNoiseFading() ? fadeLevelGain : levelGain;
    fadeRemaining = 0;
    followLevelCompensation (builtUnder, targetLevelGain);
    current = waypoint = target;
    levelGain = waypointLevelGain = targetLevelGain;
    openMix = waypointOpenMix = targetOpenMix;
    pathLogWidth = targetLogWidth;
    pathLogLevel = targetLogLevel;
    glideRemaining = 0;
    waypointSteps = 0;
    settleSlowModes();
}

void CarrierFilter::glideCheckpoint() noexcept
{
    carryTo (current);

    if (waypointSteps > 0)
        return;

    settleSlowModes();
    if (glideRemaining > 0)
        setOut();
}

double CarrierFilter::settleSamples (double fromLogWidth, double toLogWidth) const noexcept
{
    if (toLogWidth >= fromLogWidth)
        return 0.0;
    return settleDensity * (std::exp (-toLogWidth) - std::exp (-fromLogWidth));
}

int32_t CarrierFilter::glideLength() const noexcept
{
    // Whole checkpoint intervals, so that bands gliding together reach their checkpoints
    // together (the vector loops carry the states of a whole group at once).
    const double samples = std::max (glideSeconds * sampleRate, settleSamples (pathLogWidth, targetLogWidth));
    const auto intervals =
        static_cast<int32_t> (std::ceil (std::min (samples, maxGlideSeconds * sampleRate) / checkpointInterval));
    return std::max (1, intervals) * checkpointInterval;
}

void CarrierFilter::setOut() noexcept
{
    const double before = waypointLevelGain;
    const double span = std::abs (targetLogWidth - pathLogWidth);
    const int32_t intervals = glideRemaining / checkpointInterval;
    const int32_t count = std::min (intervals, static_cast<int32_t> (std::ceil (span / maxWaypointStep)));

    if (count <= 1)
    {
        waypoint = target;
        waypointLevelGain = targetLevelGain;
        waypointOpenMix = targetOpenMix;
        waypointSteps = glideRemaining;
        pathLogWidth = targetLogWidth;
        pathLogLevel = targetLogLevel;
    }
    else
    {
        // Equal steps of width, each given time by what it costs: a share of the glide's
        // least length, and time in proportion to how much longer the filter needs to
        // settle at the narrower end, so that its history can follow the change. Steps
        // take whole checkpoint intervals; a glide restarted while a step was under way
        // puts its odd samples in the first.
        const double next = pathLogWidth + (targetLogWidth - pathLogWidth) / count;
        const double perWidth = glideSeconds * sampleRate / span;
        const double step = perWidth * (span / count) + settleSamples (pathLogWidth, next);
        const double rest = perWidth * span + settleSamples (pathLogWidth, targetLogWidth);
        const auto share = static_cast<int32_t> (std::lround (intervals * step / rest));
        waypointSteps = std::clamp (share, int32_t{ 1 }, intervals - (count - 1)) * checkpointInterval
                        + glideRemaining % checkpointInterval;
        pathLogLevel += (targetLogLevel - pathLogLevel) / count;
        pathLogWidth = next;

        const double width = std::exp (pathLogWidth);
        designOnPath (waypoint, centreSquared, width);
        // The open share as setBandwidth has it: 190 % is 2^9 times the reference width.
        waypointOpenMix = std::clamp ((pathLogWidth - referenceLogWidth) / ln2 - 9.0, 0.0, 1.0);
        const double model = modelledPinkPower (centreSquared, width, waypointOpenMix);
        waypointLevelGain = std::exp (0.5 * (pathLogLevel - std::log (model)));
    }

    followLevelCompensation (before, waypointLevelGain);
}

void CarrierFilter::followLevelCompensation (double before, double after) noexcept
{
    // A noise slot fading in runs under its own compensation (fadeNoise).
    if (after == before || isNoiseFading())
        return;

    const double k = before / after;
    slots[noiseSlot].section1.scaleState (k);
    slots[noiseSlot].section2.scaleState (k);
}

namespace
{
/** carryTo's matrices for `f`: those of its first and second section, the second's input
    being the first's output (its phasor H1 times the input's). */
void centrePhasorStates (const BandPass& f, double cosW, double sinW, double* matrices)
{
    const CentrePoint at (cosW, sinW);
    const PhasorStates first = phasorStates (f.section1, at, { 1.0, 0.0 });
    const PhasorStates second = phasorStates (f.section2, at, at.response (f.section1));
    const double values[8] = { first.m00,  first.m01,  first.m10,  first.m11,
                               second.m00, second.m01, second.m10, second.m11 };
    std::copy (values, values + 8, matrices);
}
} // namespace

void CarrierFilter::setCarried (const BandPass& f) noexcept
{
    carried = f;
    centrePhasorStates (f, centreCos, centreSin, carriedPhasors);
}

void CarrierFilter::carryTo (const BandPass& to) noexcept
{
    double next[8];
    centrePhasorStates (to, centreCos, centreSin, next);
    const PhasorStates t1 = carryMatrix ({ carriedPhasors[0], carriedPhasors[1], carriedPhasors[2], carriedPhasors[3] },
                                         { next[0], next[1], next[2], next[3] });
    const PhasorStates t2 = carryMatrix ({ carriedPhasors[4], carriedPhasors[5], carriedPhasors[6], carriedPhasors[7] },
                                         { next[4], next[5], next[6], next[7] });

    // A degenerate reading (never for designs near the band) leaves the states alone.
    const bool upper = upperPolesNearBand (carried) && upperPolesNearBand (to) && isFinite (t1);
    const bool lower = lowerPolesNearBand (carried) && lowerPolesNearBand (to) && isFinite (t2);
    if (upper || lower)
    {
        // Noise holds the whole band, not a phasor at its centre: read as one, it bursts by
        // up to 10 dB when a coarse band narrows. The noise slot only follows the level
        // compensation.
        for (int i = periodicSlot; i < slotCount; ++i)
        {
            BandPass& slot = slots[i];
            if (upper)
                carrySection (slot.section1, t1);
            if (lower)
                carrySection (slot.section2, t2);
        }
    }

    carried = to;
    std::copy (next, next + 8, carriedPhasors);
}

void CarrierFilter::settleSlowModes() noexcept
{
    const BiquadSection& upper = current.section1;
    const BiquadSection& lower = current.section2;

    // 1 + a1 + a2 = |1 − p|² for the lower poles p: their distance from z = 1, squared.
    if (lowerPolesNearBand (current))
        return;

    // With ζ = z⁻¹ and TDF-II states (u1, u2) of the first section, (v1, v2) of the second,
    // the free response is N(ζ)/(D1(ζ)·D2(ζ)) with
    //     N = g2·(1 − ζ²)·(u1 + u2·ζ) + (v1 + v2·ζ)·D1(ζ).
    // It has no part in the second section's modes when D2 divides N: both coefficients
    // of N mod D2 vanish. With ζ² ≡ −β1·ζ − β0 (β1 = a1/a2, β0 = 1/a2 of the second section)
    // that is two linear equations M·v = −g2·K·u.
    const double c1 = upper.a1, c2 = upper.a2;
    const double b1 = lower.a1 / lower.a2, b0 = 1.0 / lower.a2;
    const double cube = b1 * b1 - b0; // ζ³ ≡ cube·ζ + β1·β0

    const double m00 = 1.0 - b0 * c2, m01 = -b0 * c1 + b1 * b0 * c2;
    const double m10 = c1 - b1 * c2, m11 = 1.0 - b1 * c1 + cube * c2;
    const double k00 = 1.0 + b0, k01 = -b1 * b0;
    const double k10 = b1, k11 = 1.0 - cube;

    // v = T·u with T = −g2·M⁻¹·K. (M is singular only if the two sections shared a pole.)
    const double scale = -lower.gain / (m00 * m11 - m01 * m10);
    if (! std::isfinite (scale))
        return;
    const double t00 = scale * (m11 * k00 - m01 * k10), t01 = scale * (m11 * k01 - m01 * k11);
    const double t10 = scale * (m00 * k10 - m10 * k00), t11 = scale * (m00 * k11 - m10 * k01);

    for (int i = 0; i < slotCount; ++i)
    {
        if (i == noiseSlot && isNoiseFading())
            continue; // at rest, and not under these coefficients
        BandPass& slot = slots[i];
        const double u1 = slot.section1.s1, u2 = slot.section1.s2;
        slot.section2.s1 = t00 * u1 + t01 * u2;
        slot.section2.s2 = t10 * u1 + t11 * u2;
    }
}

} // namespace sibrel
