#include "engine/common/SubsonicFilter.h"

#include "engine/common/Maths.h"

#include <algorithm>
#include <cmath>
#include <complex>

#if defined(__SSE2__) || defined(_M_X64)
#include <emmintrin.h>
#endif

namespace sibrel
{

namespace
{

// The analogue elliptic low-pass prototype of order 10 with 0.02 dB pass-band ripple and
// 50 dB stop-band attenuation, pass-band edge at 1 rad/s: per section its zero pair ±j·Ωz
// and pole pair, the highest-Q poles with the lowest zeros so that no section peaks far.
// (Order 8 cost a fifth less but let through half of what lies between 19 and 20 Hz.)
struct PrototypeSection
{
    double zero;
    std::complex<double> pole;
};

constexpr PrototypeSection prototype[] = {
    { 1.057898257338948, { -0.01236154963506415, 1.012407925807856 } },
    { 1.093062961962896, { -0.04983062953448263, 0.9958087651414204 } },
    { 1.209837474786344, { -0.1350795379518127, 0.941405009629763 } },
    { 1.612936600881241, { -0.3192972044940701, 0.7760494986547394 } },
    { 4.177840452498115, { -0.5666121895650484, 0.3360293184404686 } },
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
        const double b1 = -2.0 * zero.real();
        s.a1 = -2.0 * pole.real();
        s.a2 = std::norm (pole);
        s.gain = (1.0 - s.a1 + s.a2) / (2.0 - b1);
        if (i == 0)
            s.gain *= centring;
        s.gainB1 = s.gain * b1;
    }
    silenceDecay = std::exp (-1.0 / (silenceFadeSeconds * rate));
    reset();
}

void SubsonicFilter::reset() noexcept
{
    for (Section& s : sections)
        for (int ch = 0; ch < 2; ++ch)
            s.x1[ch] = s.x2[ch] = s.y1[ch] = s.y2[ch] = 0.0;
}

void SubsonicFilter::process (double* left, double* right, int n) noexcept
{
    // Both channels side by side, and the sections in direct form I with the older output
    // term added first: each recursion waits on one multiply and one add per sample.
#if defined(__SSE2__) || defined(_M_X64)
    __m128d x1[sectionCount], x2[sectionCount], y1[sectionCount], y2[sectionCount];
    __m128d gain[sectionCount], gainB1[sectionCount], a1[sectionCount], a2[sectionCount];
    for (int k = 0; k < sectionCount; ++k)
    {
        const Section& s = sections[k];
        x1[k] = _mm_loadu_pd (s.x1), x2[k] = _mm_loadu_pd (s.x2);
        y1[k] = _mm_loadu_pd (s.y1), y2[k] = _mm_loadu_pd (s.y2);
        gain[k] = _mm_set1_pd (s.gain), gainB1[k] = _mm_set1_pd (s.gainB1);
        a1[k] = _mm_set1_pd (s.a1), a2[k] = _mm_set1_pd (s.a2);
    }

    for (int t = 0; t < n; ++t)
    {
        __m128d v = _mm_set_pd (right[t], left[t]);
        const int silent = _mm_movemask_pd (_mm_cmpeq_pd (v, _mm_setzero_pd()));
        for (int k = 0; k < sectionCount; ++k)
        {
            const __m128d feed =
                _mm_sub_pd (_mm_add_pd (_mm_mul_pd (gain[k], _mm_add_pd (v, x2[k])), _mm_mul_pd (gainB1[k], x1[k])),
                            _mm_mul_pd (a2[k], y2[k]));
            const __m128d y = _mm_sub_pd (feed, _mm_mul_pd (a1[k], y1[k]));
            x2[k] = x1[k], x1[k] = v, y2[k] = y1[k], y1[k] = y;
            v = y;
        }
        _mm_storel_pd (left + t, v);
        _mm_storeh_pd (right + t, v);

        // Its slowest mode takes 40 s to fall from full scale to the state flush: where the
        // bands are silent, what rings on fades out within a second.
        if (silent != 0)
        {
            const __m128d decay =
                _mm_set_pd ((silent & 2) != 0 ? silenceDecay : 1.0, (silent & 1) != 0 ? silenceDecay : 1.0);
            for (int k = 0; k < sectionCount; ++k)
            {
                x1[k] = _mm_mul_pd (x1[k], decay), x2[k] = _mm_mul_pd (x2[k], decay);
                y1[k] = _mm_mul_pd (y1[k], decay), y2[k] = _mm_mul_pd (y2[k], decay);
            }
        }
    }

    for (int k = 0; k < sectionCount; ++k)
    {
        Section& s = sections[k];
        _mm_storeu_pd (s.x1, x1[k]), _mm_storeu_pd (s.x2, x2[k]);
        _mm_storeu_pd (s.y1, y1[k]), _mm_storeu_pd (s.y2, y2[k]);
    }
#else
    for (int t = 0; t < n; ++t)
    {
        double v[2] = { left[t], right[t] };
        const bool silent[2] = { v[0] == 0.0, v[1] == 0.0 };
        for (Section& s : sections)
            for (int ch = 0; ch < 2; ++ch)
            {
                const double feed = s.gain * (v[ch] + s.x2[ch]) + s.gainB1 * s.x1[ch] - s.a2 * s.y2[ch];
                const double y = feed - s.a1 * s.y1[ch];
                s.x2[ch] = s.x1[ch];
                s.x1[ch] = v[ch];
                s.y2[ch] = s.y1[ch];
                s.y1[ch] = y;
                v[ch] = y;
            }
        left[t] = v[0];
        right[t] = v[1];

        for (int ch = 0; ch < 2; ++ch)
            if (silent[ch])
                for (Section& s : sections)
                {
                    s.x1[ch] *= silenceDecay;
                    s.x2[ch] *= silenceDecay;
                    s.y1[ch] *= silenceDecay;
                    s.y2[ch] *= silenceDecay;
                }
    }
#endif

    // Silence after a signal decays to exactly zero, never through denormals (no state falls
    // from the flush to denormals within a block). All of a section's states at once:
    // zeroing some alone disturbs its mode, which the resonant sections behind keep ringing
    // at about 1e-23 for ever.
    for (Section& s : sections)
        for (int ch = 0; ch < 2; ++ch)
            if (std::max ({ std::abs (s.x1[ch]), std::abs (s.x2[ch]), std::abs (s.y1[ch]), std::abs (s.y2[ch]) })
                < stateFlush)
                s.x1[ch] = s.x2[ch] = s.y1[ch] = s.y2[ch] = 0.0;
}

double SubsonicFilter::powerResponse (double hz) const noexcept
{
    const std::complex<double> zInv = std::polar (1.0, -2.0 * pi * hz / sampleRate);
    std::complex<double> h = 1.0;
    for (const Section& s : sections)
        h *= (s.gain * (1.0 + zInv * zInv) + s.gainB1 * zInv) / (1.0 + s.a1 * zInv + s.a2 * zInv * zInv);
    return std::norm (h);
}

} // namespace sibrel
