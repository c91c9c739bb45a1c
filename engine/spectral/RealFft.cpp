#include "engine/spectral/RealFft.h"

#include <algorithm>
#include <cmath>

namespace sibrel
{

namespace
{
constexpr double twoPi = 6.283185307179586476925286766559;

// The butterfly rows take every array as its own restrict pointer so that the compiler can
// vectorise along j without run-time overlap checks. The stages are decimation in time: the
// frame is stored in bit-reversed order when it is packed, and the spectrum comes out in
// natural order, so that the final separation reads it with plain strides.

/** Radix-2 DIT row: (a, b) → (a + w^j·b, a − w^j·b). */
inline void radix2Row (float* __restrict r0, float* __restrict i0, float* __restrict r1, float* __restrict i1,
                       const float* __restrict wr, const float* __restrict wi, int span) noexcept
{
    for (int j = 0; j < span; ++j)
    {
        const float br = r1[j] * wr[j] - i1[j] * wi[j];
        const float bi = r1[j] * wi[j] + i1[j] * wr[j];
        r1[j] = r0[j] - br;
        i1[j] = i0[j] - bi;
        r0[j] += br;
        i0[j] += bi;
    }
}

/** Radix-4 DIT row, two radix-2 stages in one pass. The inputs at j + m, j + 2m, j + 3m are
    turned by w^2j, w^j and w^3j (b1, b2, b3); then with u = a0 ± b1 and v = b2 ± b3:
    slot 0 ← u+ + v+, slot 1 ← u− − j·v−, slot 2 ← u+ − v+, slot 3 ← u− + j·v−. */
inline void radix4Row (float* __restrict r0, float* __restrict i0, float* __restrict r1, float* __restrict i1,
                       float* __restrict r2, float* __restrict i2, float* __restrict r3, float* __restrict i3,
                       const float* __restrict w1r, const float* __restrict w1i, const float* __restrict w2r,
                       const float* __restrict w2i, const float* __restrict w3r, const float* __restrict w3i,
                       int span) noexcept
{
    for (int j = 0; j < span; ++j)
    {
        const float b1r = r1[j] * w2r[j] - i1[j] * w2i[j], b1i = r1[j] * w2i[j] + i1[j] * w2r[j];
        const float b2r = r2[j] * w1r[j] - i2[j] * w1i[j], b2i = r2[j] * w1i[j] + i2[j] * w1r[j];
        const float b3r = r3[j] * w3r[j] - i3[j] * w3i[j], b3i = r3[j] * w3i[j] + i3[j] * w3r[j];

        const float upr = r0[j] + b1r, upi = i0[j] + b1i;
        const float umr = r0[j] - b1r, umi = i0[j] - b1i;
        const float vpr = b2r + b3r, vpi = b2i + b3i;
        const float vmr = b2r - b3r, vmi = b2i - b3i;

        r0[j] = upr + vpr;
        i0[j] = upi + vpi;
        r2[j] = upr - vpr;
        i2[j] = upi - vpi;
        r1[j] = umr + vmi; // u− − j·v−
        i1[j] = umi - vmr;
        r3[j] = umr - vmi; // u− + j·v−
        i3[j] = umi + vmr;
    }
}

/** The first radix-4 stage (span 1, all twiddles 1), over groups of four neighbours. With
    `oddAreZero` the odd positions, where the zero second half of the frame lands after the
    bit reversal, are not read. */
template <bool oddAreZero>
void radix4Span1 (float* __restrict re, float* __restrict im, int n) noexcept
{
    for (int g = 0; g < n; g += 4)
    {
        float* r = re + g;
        float* i = im + g;
        const float a1r = oddAreZero ? 0.0f : r[1], a1i = oddAreZero ? 0.0f : i[1];
        const float a3r = oddAreZero ? 0.0f : r[3], a3i = oddAreZero ? 0.0f : i[3];
        const float upr = r[0] + a1r, upi = i[0] + a1i;
        const float umr = r[0] - a1r, umi = i[0] - a1i;
        const float vpr = r[2] + a3r, vpi = i[2] + a3i;
        const float vmr = r[2] - a3r, vmi = i[2] - a3i;
        r[0] = upr + vpr;
        i[0] = upi + vpi;
        r[2] = upr - vpr;
        i[2] = upi - vpi;
        r[1] = umr + vmi;
        i[1] = umi - vmr;
        r[3] = umr - vmi;
        i[3] = umi + vmr;
    }
}

/** Bins k and M − k of the real transform, for 0 < k < M/2, from the complex spectrum Z of
    the packed frame (M = N/2 points, natural order): X[k] = E[k] + W^k·O[k] and
    X[M − k] = conj(E[k] − W^k·O[k]), W = e^(−j2π/N), where E = (Z[k] + conj Z[M − k]) / 2
    and O = (Z[k] − conj Z[M − k]) / 2j are the spectra of the even and odd samples.
    X goes to separate real and imaginary arrays: with interleaved stores running backwards
    the loop would not vectorise. */
void separate (const float* __restrict zr, const float* __restrict zi, const float* __restrict c,
               const float* __restrict s, int half, float* __restrict xr, float* __restrict xi) noexcept
{
    const float* __restrict zrBack = zr + half; // zrBack[−k] = Re Z[M − k]
    const float* __restrict ziBack = zi + half;
    float* __restrict xrBack = xr + half;
    float* __restrict xiBack = xi + half;

    for (int k = 1; k < half / 2; ++k)
    {
        const float ar = zr[k], ai = zi[k];
        const float br = zrBack[-k], bi = -ziBack[-k]; // conj Z[M − k]
        const float er = 0.5f * (ar + br), ei = 0.5f * (ai + bi);
        const float orr = 0.5f * (ai - bi), oi = 0.5f * (br - ar);
        const float tr = c[k] * orr - s[k] * oi, ti = c[k] * oi + s[k] * orr;
        xr[k] = er + tr;
        xi[k] = ei + ti;
        xrBack[-k] = er - tr;
        xiBack[-k] = ti - ei;
    }
}

void interleave (const float* __restrict re, const float* __restrict im, int count, float* __restrict out) noexcept
{
    for (int k = 0; k < count; ++k)
    {
        out[2 * k] = re[k];
        out[2 * k + 1] = im[k];
    }
}

void fillTwiddles (float* re, float* im, int count, int power, int length)
{
    for (int j = 0; j < count; ++j)
    {
        const double angle = -twoPi * static_cast<double> (power) * j / length;
        re[j] = static_cast<float> (std::cos (angle));
        im[j] = static_cast<float> (std::sin (angle));
    }
}
} // namespace

RealFft::RealFft (int order)
{
    order = std::clamp (order, 1, maxOrder);
    size = 1 << order;
    half = size / 2;
    const int bits = order - 1; // log2 of the complex length

    // Stage plan: radix-4 stages of growing length, and a last radix-2 stage over the whole
    // frame when the complex length is not a power of four.
    size_t tableSize = 0;
    int length = 4;
    for (; length <= half; length *= 4)
    {
        stages[stageCount++] = { 4, length / 4, tableSize };
        tableSize += 6 * static_cast<size_t> (length / 4);
    }
    if (bits % 2 == 1)
    {
        stages[stageCount++] = { 2, half / 2, tableSize };
        tableSize += static_cast<size_t> (half);
    }

    twiddleTable.assign (tableSize, 0.0f);
    for (int s = 0; s < stageCount; ++s)
    {
        const Stage& st = stages[s];
        float* t = twiddleTable.data() + st.twiddles;
        const int stageLength = st.span * st.radix;
        for (int p = 1; p < st.radix; ++p)
            fillTwiddles (t + 2 * (p - 1) * st.span, t + (2 * p - 1) * st.span, st.span, st.radix == 2 ? 1 : p,
                          stageLength);
    }

    bitReverse.assign (static_cast<size_t> (half), 0);
    for (int k = 0; k < half; ++k)
    {
        int r = 0;
        for (int b = 0; b < bits; ++b)
            r |= ((k >> b) & 1) << (bits - 1 - b);
        bitReverse[static_cast<size_t> (k)] = r;
    }

    splitCos.assign (static_cast<size_t> (half / 2 + 1), 1.0f);
    splitSin.assign (static_cast<size_t> (half / 2 + 1), 0.0f);
    fillTwiddles (splitCos.data(), splitSin.data(), half / 2 + 1, 1, size);

    re.assign (static_cast<size_t> (half), 0.0f);
    im.assign (static_cast<size_t> (half), 0.0f);
    binRe.assign (static_cast<size_t> (half) + 1, 0.0f);
    binIm.assign (static_cast<size_t> (half) + 1, 0.0f);
}

void RealFft::runStages (bool oddAreZero) noexcept
{
    float* const r = re.data();
    float* const i = im.data();

    for (int s = 0; s < stageCount; ++s)
    {
        const Stage& st = stages[s];
        const int span = st.span;
        const float* t = twiddleTable.data() + st.twiddles;

        if (st.radix == 2)
        {
            // Never the first stage when odd positions are skipped (that needs N/2 ≥ 4).
            for (int g = 0; g < half; g += 2 * span)
                radix2Row (r + g, i + g, r + g + span, i + g + span, t, t + span, span);
        }
        else if (span == 1)
        {
            if (oddAreZero)
                radix4Span1<true> (r, i, half);
            else
                radix4Span1<false> (r, i, half);
        }
        else
        {
            const float *w1r = t, *w1i = t + span, *w2r = t + 2 * span, *w2i = t + 3 * span, *w3r = t + 4 * span,
                        *w3i = t + 5 * span;
            for (int g = 0; g < half; g += 4 * span)
            {
                float *r0 = r + g, *r1 = r0 + span, *r2 = r1 + span, *r3 = r2 + span;
                float *i0 = i + g, *i1 = i0 + span, *i2 = i1 + span, *i3 = i2 + span;
                radix4Row (r0, i0, r1, i1, r2, i2, r3, i3, w1r, w1i, w2r, w2i, w3r, w3i, span);
            }
        }
    }
}

void RealFft::forward (const float* input, int count, float* spectrum) noexcept
{
    count = std::clamp (count, 0, size);
    const int32_t* rev = bitReverse.data();
    float* const r = re.data();
    float* const i = im.data();

    // Pack z[n] = x[2n] + j·x[2n + 1] into bit-reversed position. When the frame's second
    // half is zero (z[n] = 0 for n ≥ M/2, which land on the odd positions) those positions
    // are neither written here nor read by the first stage.
    const int pairs = count / 2;
    for (int n = 0; n < pairs; ++n)
    {
        r[rev[n]] = input[2 * n];
        i[rev[n]] = input[2 * n + 1];
    }
    int filled = pairs;
    if (count % 2 != 0)
    {
        r[rev[pairs]] = input[count - 1];
        i[rev[pairs]] = 0.0f;
        ++filled;
    }
    const bool oddAreZero = half >= 4 && filled <= half / 2;
    const int zeroEnd = oddAreZero ? half / 2 : half;
    for (int n = filled; n < zeroEnd; ++n)
        r[rev[n]] = i[rev[n]] = 0.0f;

    runStages (oddAreZero);

    // DC and Nyquist from Z[0], bin N/4 is conj Z[M/2] exactly, the rest in pairs of bins.
    float* const xr = binRe.data();
    float* const xi = binIm.data();
    xr[0] = r[0] + i[0];
    xi[0] = 0.0f;
    xr[half] = r[0] - i[0];
    xi[half] = 0.0f;
    if (half >= 2)
    {
        xr[half / 2] = r[half / 2];
        xi[half / 2] = -i[half / 2];
    }
    separate (r, i, splitCos.data(), splitSin.data(), half, xr, xi);
    interleave (xr, xi, half + 1, spectrum);
}

} // namespace sibrel
