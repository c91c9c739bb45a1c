#pragma once

// Four doubles per register (AVX; AVX2 kernels use it too): the arithmetic every kernel family shares, for one instruction set. A kernel file's
// Pack derives from it and adds what only its family needs. Include it inside the kernel
// file's target region (TargetRegion.h). The anonymous namespace is deliberate: each kernel
// file gets its own copy with internal linkage, so no copy built for a wider set can ever be
// shared with code that runs on older CPUs.

#include <immintrin.h>

namespace sibrel::simd
{
namespace
{

struct AvxDoubles
{
    using V = __m256d;
    static constexpr int doubles = 4;

    static V zero() { return _mm256_setzero_pd(); }
    static V set1 (double x) { return _mm256_set1_pd (x); }
    static V fromLanes (const double* p) { return _mm256_loadu_pd (p); }
    static void toLanes (double* p, V v) { _mm256_storeu_pd (p, v); }
    static V add (V a, V b) { return _mm256_add_pd (a, b); }
    static V sub (V a, V b) { return _mm256_sub_pd (a, b); }
    static V mul (V a, V b) { return _mm256_mul_pd (a, b); }
    static V div (V a, V b) { return _mm256_div_pd (a, b); }
    static V min (V a, V b) { return _mm256_min_pd (a, b); }
    static V max (V a, V b) { return _mm256_max_pd (a, b); }
    static V sqrt (V a) { return _mm256_sqrt_pd (a); }
    static V abs (V a) { return _mm256_andnot_pd (_mm256_set1_pd (-0.0), a); }
};

} // namespace
} // namespace sibrel::simd
