#include "engine/bands/BandPass.h"
#include "engine/common/Maths.h"

#include <cmath>
#include <complex>

namespace sibrel
{

namespace
{

void setPolePair (BiquadSection& section, std::complex<double> z)
{
    section.a1 = -2.0 * z.real();
    section.a2 = std::norm (z);
    section.gain = 1.0;
    section.clearState();
}
} // namespace

void BandPass::design (double lo, double hi, double fs, double q, double centre)
{
    // Everything below works on the prewarped axis t = tan(π·f/fs), where the bilinear
    // transform maps the analogue design exactly onto the band edges.
    const double tl = std::tan (pi * lo / fs);
    const double th = std::tan (pi * hi / fs);

    double w2 = tl * th;
    if (centre > 0.0)
    {
        const double tc = std::tan (pi * centre / fs);
        w2 = tc * tc;
    }

    const double bw = (th - tl) / q;

    centreHz = std::atan (std::sqrt (w2)) * fs / pi;

    // −3 dB points are the roots of t² ∓ B·t − w² = 0: u/2 above, 2w²/u below.
    const double u = bw + std::sqrt (bw * bw + 4.0 * w2);
    bandwidthHz = (std::atan (u / 2.0) - std::atan (2.0 * w2 / u)) * fs / pi;

    // Butterworth prototype pole, then the low-pass to band-pass substitution
    // s → (s² + w²)/(B·s): each prototype pole gives the roots of s² − pB·s + w² = 0.
    const double r = std::sqrt (0.5);
    const std::complex<double> pB (-r * bw, r * bw);
    const std::complex<double> sqrtD = std::sqrt (std::complex<double> (-4.0 * w2, -bw * bw));
    const std::complex<double> s1 = (pB + sqrtD) * 0.5;
    const std::complex<double> s2 = (pB - sqrtD) * 0.5;

    // s2 is always the upper pole (Im s2 = (rB − Im √d)/2 > |Im s1|, since Im √d < 0): it
    // goes first, so that the section near z = 1 never integrates the raw input.
    setPolePair (section1, (1.0 + s2) / (1.0 - s2));
    setPolePair (section2, (1.0 + s1) / (1.0 - s1));

    // One common gain for both sections gives exactly 0 dB at the centre.
    const double w = 2.0 * pi * centreHz / fs;
    const double p1 = section1.powerResponse (std::cos (w), std::sin (w));
    const double p2 = section2.powerResponse (std::cos (w), std::sin (w));
    const double g = std::pow (p1 * p2, -0.25);
    section1.gain = section2.gain = g;
}

} // namespace sibrel
