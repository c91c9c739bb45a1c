#pragma once

// Eight doubles per register (AVX-512F): the arithmetic every kernel family shares, for one instruction set. A kernel file's
// Pack derives from it and adds what only its family needs. Include it inside the kernel
// file's target region (TargetRegion.h). The anonymous namespace is deliberate: each kernel
// file gets its own copy with internal linkage, so no copy built for a wider set can ever be
// shared with code that runs on older CPUs.

#include <immintrin.h>

namespace sibrel::simd
{
namespace
{

struct Avx512Doubles
{
    using V = __m512d;
    static constexpr int doubles = 8;

    static V zero() { return _mm512_setzero_pd(); }
    static V set1 (double x) { return _mm512_set1_pd (x); }
    static V fromLanes (const double* p) { return _mm512_loadu_pd (p); }
    static void toLanes (double* p, V v) { _mm512_storeu_pd (p, v); }
    static V add (V a, V b) { return _mm512_add_pd (a, b); }
    static V sub (V a, V b) { return _mm512_sub_pd (a, b); }
    static V mul (V a, V b) { return _mm512_mul_pd (a, b); }
    static V div (V a, V b) { return _mm512_div_pd (a, b); }
    static V min (V a, V b) { return _mm512_min_pd (a, b); }
    static V max (V a, V b) { return _mm512_max_pd (a, b); }
    static V sqrt (V a) { return _mm512_sqrt_pd (a); }
    static V abs (V a) { return _mm512_abs_pd (a); }
};

} // namespace
} // namespace sibrel::simd
