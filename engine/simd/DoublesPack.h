#pragma once

// The arithmetic every kernel family shares, written once for every instruction set: a kernel
// file names the register type and intrinsic prefix of its set, e.g.
//     SIBREL_DOUBLES_PACK (AvxDoubles, __m256d, _mm256, 4);
// inside its anonymous namespace and target region (TargetRegion.h), and its Pack derives
// from the struct and adds what only its family needs. The anonymous namespace is the point:
// each kernel file gets its own copy with internal linkage, so no copy built for a wider set
// can ever be shared with code that runs on older CPUs.

#define SIBREL_DOUBLES_PACK(Name, Vector, prefix, count)                                                               \
    struct Name                                                                                                        \
    {                                                                                                                  \
        using V = Vector;                                                                                              \
        static constexpr int doubles = count;                                                                          \
                                                                                                                       \
        static V zero() { return prefix##_setzero_pd(); }                                                              \
        static V set1 (double x) { return prefix##_set1_pd (x); }                                                      \
        static V fromLanes (const double* p) { return prefix##_loadu_pd (p); }                                         \
        static void toLanes (double* p, V v) { prefix##_storeu_pd (p, v); }                                            \
        static V add (V a, V b) { return prefix##_add_pd (a, b); }                                                     \
        static V sub (V a, V b) { return prefix##_sub_pd (a, b); }                                                     \
        static V mul (V a, V b) { return prefix##_mul_pd (a, b); }                                                     \
        static V div (V a, V b) { return prefix##_div_pd (a, b); }                                                     \
        static V min (V a, V b) { return prefix##_min_pd (a, b); }                                                     \
        static V max (V a, V b) { return prefix##_max_pd (a, b); }                                                     \
        static V sqrt (V a) { return prefix##_sqrt_pd (a); }                                                           \
    }
