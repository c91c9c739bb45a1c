#include "engine/RealFft.h"

#include <algorithm>
#include <cmath>

namespace sibrel
{

namespace
{
constexpr double twoPi = 6.283185307179586476925286766559;

// The butterfly rows take every array as its own restrict pointer so that the compiler can
// vectorise along j without run-time overlap checks.

/** Radix-2 DIF row: (a, b) → (a + b, (a − b)·w^j). */
inline void radix2Row(float* __restrict r0, float* __restrict i0, float* __restrict r1,
                      float* __restrict i1, const float* __restrict wr,
                      const float* __restrict wi, int span) noexcept
{
    for (int j = 0; j < span; ++j)
    {
        const float dr = r0[j] - r1[j], di = i0[j] - i1[j];
        r0[j] += r1[j];
        i0[j] += i1[j];
        r1[j] = dr * wr[j] - di * wi[j];
        i1[j] = dr * wi[j] + di * wr[j];
    }
}

/** The same row when b is known to be zero: (a, 0) → (a, a·w^j). */
inline void radix2RowZeroTail(const float* __restrict r0, const float* __restrict i0,
                              float* __restrict r1, float* __restrict i1,
                              const float* __restrict wr, const float* __restrict wi,
                              int span) noexcept
{
    for (int j = 0; j < span; ++j)
    {
        r1[j] = r0[j] * wr[j] - i0[j] * wi[j];
        i1[j] = r0[j] * wi[j] + i0[j] * wr[j];
    }
}

/** Twiddle tables of a radix-4 stage: w^j, w^2j, w^3j as (re, im) arrays of `span`. */
struct Radix4Twiddles
{
    const float *w1r, *w1i, *w2r, *w2i, *w3r, *w3i;

    Radix4Twiddles(const float* t, int span)
        : w1r(t), w1i(t + span), w2r(t + 2 * span), w2i(t + 3 * span), w3r(t + 4 * span),
          w3i(t + 5 * span)
    {
    }
};

/** Radix-4 DIF row, two radix-2 stages in one pass. With t3 = −j·(a1 − a3):
    slot 0 ← a0 + a1 + a2 + a3, slot 1 ← (a0 + a2 − a1 − a3)·w^2j,
    slot 2 ← (a0 − a2 + t3)·w^j, slot 3 ← (a0 − a2 − t3)·w^3j.
    Slots 1 and 2 hold the outputs a pair of radix-2 stages would put there, so the result
    stays in plain bit-reversed order whatever mix of radices ran. */
inline void radix4Row(float* __restrict r0, float* __restrict i0, float* __restrict r1,
                      float* __restrict i1, float* __restrict r2, float* __restrict i2,
                      float* __restrict r3, float* __restrict i3, const float* __restrict w1r,
                      const float* __restrict w1i, const float* __restrict w2r,
                      const float* __restrict w2i, const float* __restrict w3r,
                      const float* __restrict w3i, int span) noexcept
{
    for (int j = 0; j < span; ++j)
    {
        const float sr = r0[j] + r2[j], si = i0[j] + i2[j];
        const float dr = r0[j] - r2[j], di = i0[j] - i2[j];
        const float pr = r1[j] + r3[j], pi = i1[j] + i3[j];
        const float tr = i1[j] - i3[j], ti = r3[j] - r1[j]; // −j·(a1 − a3)

        r0[j] = sr + pr;
        i0[j] = si + pi;
        const float ur = sr - pr, ui = si - pi;
        r1[j] = ur * w2r[j] - ui * w2i[j];
        i1[j] = ur * w2i[j] + ui * w2r[j];
        const float vr = dr + tr, vi = di + ti;
        r2[j] = vr * w1r[j] - vi * w1i[j];
        i2[j] = vr * w1i[j] + vi * w1r[j];
        const float xr = dr - tr, xi = di - ti;
        r3[j] = xr * w3r[j] - xi * w3i[j];
        i3[j] = xr * w3i[j] + xi * w3r[j];
    }
}

/** The same row when a2 and a3 are known to be zero (the second half of the input). */
inline void radix4RowZeroTail(float* __restrict r0, float* __restrict i0,
                              float* __restrict r1, float* __restrict i1,
                              float* __restrict r2, float* __restrict i2,
                              float* __restrict r3, float* __restrict i3,
                              const float* __restrict w1r, const float* __restrict w1i,
                              const float* __restrict w2r, const float* __restrict w2i,
                              const float* __restrict w3r, const float* __restrict w3i,
                              int span) noexcept
{
    for (int j = 0; j < span; ++j)
    {
        const float ar = r0[j], ai = i0[j], br = r1[j], bi = i1[j];

        r0[j] = ar + br;
        i0[j] = ai + bi;
        const float ur = ar - br, ui = ai - bi;
        r1[j] = ur * w2r[j] - ui * w2i[j];
        i1[j] = ur * w2i[j] + ui * w2r[j];
        const float vr = ar + bi, vi = ai - br; // a0 − j·a1
        r2[j] = vr * w1r[j] - vi * w1i[j];
        i2[j] = vr * w1i[j] + vi * w1r[j];
        const float xr = ar - bi, xi = ai + br; // a0 + j·a1
        r3[j] = xr * w3r[j] - xi * w3i[j];
        i3[j] = xr * w3i[j] + xi * w3r[j];
    }
}

/** The last radix-4 stage (span 1): every twiddle is 1. */
void radix4Span1(float* __restrict re, float* __restrict im, int n) noexcept
{
    for (int g = 0; g < n; g += 4)
    {
        float* r = re + g;
        float* i = im + g;
        const float sr = r[0] + r[2], si = i[0] + i[2];
        const float dr = r[0] - r[2], di = i[0] - i[2];
        const float pr = r[1] + r[3], pi = i[1] + i[3];
        const float tr = i[1] - i[3], ti = r[3] - r[1];
        r[0] = sr + pr;
        i[0] = si + pi;
        r[1] = sr - pr;
        i[1] = si - pi;
        r[2] = dr + tr;
        i[2] = di + ti;
        r[3] = dr - tr;
        i[3] = di - ti;
    }
}

void fillTwiddles(float* re, float* im, int count, int power, int length)
{
    for (int j = 0; j < count; ++j)
    {
        const double angle = -twoPi * static_cast<double>(power) * j / length;
        re[j] = static_cast<float>(std::cos(angle));
        im[j] = static_cast<float>(std::sin(angle));
    }
}
} // namespace

RealFft::RealFft(int order)
{
    order = std::clamp(order, 1, maxOrder);
    size = 1 << order;
    half = size / 2;
    const int bits = order - 1; // log2 of the complex length

    // Stage plan: a radix-2 stage first when the complex length is not a power of four.
    size_t tableSize = 0;
    int length = half;
    if (bits % 2 == 1)
    {
        stages[stageCount++] = { 2, length / 2, tableSize };
        tableSize += static_cast<size_t>(length);
        length /= 2;
    }
    for (; length >= 4; length /= 4)
    {
        stages[stageCount++] = { 4, length / 4, tableSize };
        tableSize += 6 * static_cast<size_t>(length / 4);
    }

    twiddleTable.assign(tableSize, 0.0f);
    for (int s = 0; s < stageCount; ++s)
    {
        const Stage& st = stages[s];
        float* t = twiddleTable.data() + st.twiddles;
        const int stageLength = st.span * st.radix;
        for (int p = 1; p < st.radix; ++p)
            fillTwiddles(t + 2 * (p - 1) * st.span, t + (2 * p - 1) * st.span, st.span,
                         st.radix == 2 ? 1 : p, stageLength);
    }

    bitReverse.assign(static_cast<size_t>(half), 0);
    for (int k = 0; k < half; ++k)
    {
        int r = 0;
        for (int b = 0; b < bits; ++b)
            r |= ((k >> b) & 1) << (bits - 1 - b);
        bitReverse[static_cast<size_t>(k)] = r;
    }

    splitCos.assign(static_cast<size_t>(half / 2 + 1), 1.0f);
    splitSin.assign(static_cast<size_t>(half / 2 + 1), 0.0f);
    fillTwiddles(splitCos.data(), splitSin.data(), half / 2 + 1, 1, size);

    re.assign(static_cast<size_t>(half), 0.0f);
    im.assign(static_cast<size_t>(half), 0.0f);
}

void RealFft::runStages(bool tailIsZero) noexcept
{
    float* const r = re.data();
    float* const i = im.data();

    for (int s = 0; s < stageCount; ++s)
    {
        const Stage& st = stages[s];
        const int span = st.span;
        const float* t = twiddleTable.data() + st.twiddles;
        const bool pruned = tailIsZero && s == 0; // the first stage spans the whole input

        if (st.radix == 2)
        {
            for (int g = 0; g < half; g += 2 * span)
            {
                if (pruned)
                    radix2RowZeroTail(r + g, i + g, r + g + span, i + g + span, t, t + span, span);
                else
                    radix2Row(r + g, i + g, r + g + span, i + g + span, t, t + span, span);
            }
        }
        else if (span == 1 && !pruned)
        {
            radix4Span1(r, i, half);
        }
        else
        {
            const Radix4Twiddles w(t, span);
            for (int g = 0; g < half; g += 4 * span)
            {
                float *r0 = r + g, *r1 = r0 + span, *r2 = r1 + span, *r3 = r2 + span;
                float *i0 = i + g, *i1 = i0 + span, *i2 = i1 + span, *i3 = i2 + span;
                if (pruned)
                    radix4RowZeroTail(r0, i0, r1, i1, r2, i2, r3, i3, w.w1r, w.w1i, w.w2r, w.w2i,
                                      w.w3r, w.w3i, span);
                else
                    radix4Row(r0, i0, r1, i1, r2, i2, r3, i3, w.w1r, w.w1i, w.w2r, w.w2i, w.w3r,
                              w.w3i, span);
            }
        }
    }
}

void RealFft::forward(const float* input, int count, float* spectrum) noexcept
{
    count = std::clamp(count, 0, size);

    // Pack: z[n] = x[2n] + j·x[2n + 1].
    const int pairs = count / 2;
    int filled = pairs;
    for (int n = 0; n < pairs; ++n)
    {
        re[static_cast<size_t>(n)] = input[2 * n];
        im[static_cast<size_t>(n)] = input[2 * n + 1];
    }
    if (count % 2 != 0)
    {
        re[static_cast<size_t>(pairs)] = input[count - 1];
        im[static_cast<size_t>(pairs)] = 0.0f;
        ++filled;
    }

    // When the whole second half is zero the first stage never reads it.
    const bool tailIsZero = half >= 2 && filled <= half / 2;
    const int zeroEnd = tailIsZero ? half / 2 : half;
    std::fill(re.begin() + filled, re.begin() + zeroEnd, 0.0f);
    std::fill(im.begin() + filled, im.begin() + zeroEnd, 0.0f);

    runStages(tailIsZero);

    // Separate the even- and odd-sample spectra E and O from Z (bit-reversed) and combine
    // them: X[k] = E[k] + W^k·O[k] and X[N/2 − k] = conj(E[k] − W^k·O[k]), W = e^(−j2π/N),
    // with E = (Z[k] + conj Z[M − k]) / 2 and O = (Z[k] − conj Z[M − k]) / 2j, M = N/2.
    const float* r = re.data();
    const float* i = im.data();
    const int32_t* rev = bitReverse.data();

    const float z0r = r[0], z0i = i[0];
    spectrum[0] = z0r + z0i;
    spectrum[1] = 0.0f;
    spectrum[size] = z0r - z0i;
    spectrum[size + 1] = 0.0f;

    for (int k = 1; k < half - k; ++k)
    {
        const int p = rev[k], q = rev[half - k];
        const float ar = r[p], ai = i[p];
        const float br = r[q], bi = -i[q]; // conj Z[M − k]
        const float er = 0.5f * (ar + br), ei = 0.5f * (ai + bi);
        const float orr = 0.5f * (ai - bi), oi = 0.5f * (br - ar);
        const float c = splitCos[static_cast<size_t>(k)], s = splitSin[static_cast<size_t>(k)];
        const float tr = c * orr - s * oi, ti = c * oi + s * orr;
        spectrum[2 * k] = er + tr;
        spectrum[2 * k + 1] = ei + ti;
        spectrum[2 * (half - k)] = er - tr;
        spectrum[2 * (half - k) + 1] = ti - ei;
    }

    // Bin N/4 is conj Z[M/2] exactly.
    if (half >= 2)
    {
        const int p = rev[half / 2];
        spectrum[half] = r[p];
        spectrum[half + 1] = -i[p];
    }
}

} // namespace sibrel
