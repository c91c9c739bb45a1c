#include "engine/common/SubsonicFilter.h"

#include "engine/common/Maths.h"

#include <cmath>
#include <complex>

namespace sibrel
{

namespace
{

// The analogue elliptic low-pass prototype of order 10 with 0.02 dB pass-band ripple and
// 60 dB stop-band attenuation, pass-band edge at 1 rad/s: per section its zero pair ±j·Ωz
// and pole pair, the highest-Q poles with the lowest zeros so that no section peaks far.
struct PrototypeSection
{
    double zero;
    std::complex<double> pole;
};

constexpr PrototypeSection prototype[] = {
    { 1.098671928229405, { -0.01741323447879498, 1.016764587640856 } },
    { 1.14654405017337, { -0.06563493807602441, 0.9905150345236269 } },
    { 1.296246104428531, { -0.1590954315952367, 0.9132443822201877 } },
    { 1.781631120856856, { -0.3278159827403578, 0.7157522671437477 } },
    { 4.735716021503355, { -0.5156196946402065, 0.2909692763071259 } },
};

constexpr double passBandEdgeHz = 20.0;

// The sections have unit gain at the Nyquist frequency, where the ripple peaks: half the
// ripple down centres the pass band on 0 dB.
constexpr double rippleDb = 0.02;

constexpr double stateFlush = 1e-25;

// The time constant of the fade of what rings on in silence.
constexpr double silenceFadeSeconds = 0.02;

std::complex<double> bilinear (std::complex<double> s) { return (1.0 + s) / (1.0 - s); }
} // namespace

double SubsonicFilter::Section::process (double x, int ch) noexcept
{
    const double gx = gain * x;
    const double y = gx + s1[ch];
    s1[ch] = s2[ch] + b1 * gx - a1 * y;
    s2[ch] = gx - a2 * y;

    // Silence after a signal decays to exactly zero, never through denormals. Both states at
    // once: zeroing one alone disturbs the other's mode, which the resonant sections behind
    // keep ringing at about 1e-23 for ever.
    if (std::abs (s1[ch]) < stateFlush && std::abs (s2[ch]) < stateFlush)
        s1[ch] = s2[ch] = 0.0;
    return y;
}

void SubsonicFilter::prepare (double rate) noexcept
{
    sampleRate = rate;

    // Low-pass to high-pass s → ωp/s on the prewarped axis of BandPass::design, then the
    // bilinear map: the pass-band edge lands exactly at passBandEdgeHz at any rate.
    const double edge = std::tan (pi * passBandEdgeHz / rate);
    const double centring = std::pow (10.0, -rippleDb / 40.0);
    for (int i = 0; i < sectionCount; ++i)
    {
        const std::complex<double> zero = bilinear (edge / std::complex<double> (0.0, prototype[i].zero));
        const std::complex<double> pole = bilinear (edge / prototype[i].pole);
        Section& s = sections[i];
        s.b1 = -2.0 * zero.real();
        s.a1 = -2.0 * pole.real();
        s.a2 = std::norm (pole);
        s.gain = (1.0 - s.a1 + s.a2) / (2.0 - s.b1);
        if (i == 0)
            s.gain *= centring;
    }
    silenceDecay = std::exp (-1.0 / (silenceFadeSeconds * rate));
    reset();
}

void SubsonicFilter::reset() noexcept
{
    for (Section& s : sections)
        for (int ch = 0; ch < 2; ++ch)
            s.s1[ch] = s.s2[ch] = 0.0;
}

void SubsonicFilter::process (double* left, double* right, int n) noexcept
{
    double* channels[2] = { left, right };
    for (int ch = 0; ch < 2; ++ch)
    {
        double* x = channels[ch];
        for (int t = 0; t < n; ++t)
        {
            const bool silent = x[t] == 0.0;
            for (Section& s : sections)
                x[t] = s.process (x[t], ch);

            // Its slowest mode takes 30 s to fall from full scale to the state flush: where the
            // bands are silent, what rings on fades out within a second.
            if (silent)
                for (Section& s : sections)
                {
                    s.s1[ch] *= silenceDecay;
                    s.s2[ch] *= silenceDecay;
                }
        }
    }
}

double SubsonicFilter::powerResponse (double hz) const noexcept
{
    const std::complex<double> zInv = std::polar (1.0, -2.0 * pi * hz / sampleRate);
    std::complex<double> h = 1.0;
    for (const Section& s : sections)
        h *= s.gain * (1.0 + s.b1 * zInv + zInv * zInv) / (1.0 + s.a1 * zInv + s.a2 * zInv * zInv);
    return std::norm (h);
}

} // namespace sibrel
