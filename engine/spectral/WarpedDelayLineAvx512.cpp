// The warped delay line as a wavefront with four stereo pairs per register, for CPUs with
// AVX-512F.

#include "engine/spectral/WarpedDelayLine.h"

#include "engine/simd/DoublesPack.h"
#include "engine/simd/TargetRegion.h"

#if SIBREL_X86_KERNELS

#include <immintrin.h>

// Everything from here to SIBREL_TARGET_END is compiled for AVX-512 and only ever runs after
// cpuRuns(InstructionSet::avx512); internal linkage and no library templates, as in WarpedDelayLineAvx.cpp.
SIBREL_TARGET_AVX512

namespace sibrel
{

namespace
{

using Pair = WarpedDelayLine::Pair;

SIBREL_DOUBLES_PACK (Avx512Doubles, __m512d, _mm512, 8);

struct Pack : Avx512Doubles
{
    static constexpr int pairs = 4;

    static V mul (V a, V b)
    {
        // AVX-512 has fused multiply-adds of its own, and GCC would fuse this product into
        // the add or subtract that uses it; an opaque step keeps the plain order's rounding.
        V product = _mm512_mul_pd (a, b);
        __asm__("" : "+v"(product));
        return product;
    }
    static V shiftPairs (V v)
    {
        // The zero-masking forms: the plain ones start from an "undefined" register that
        // GCC 12 warns about.
        return _mm512_castsi512_pd (
            _mm512_maskz_alignr_epi64 (0xff, _mm512_castpd_si512 (v), _mm512_castpd_si512 (v), 6));
    }
    template <int p>
    static __m128d pairOf (V v)
    {
        return _mm_castps_pd (_mm512_maskz_extractf32x4_ps (0xf, _mm512_castpd_ps (v), p));
    }
    template <int p>
    static V setPair (V v, const Pair& pair)
    {
        return _mm512_castps_pd (
            _mm512_insertf32x4 (_mm512_castpd_ps (v), _mm_castpd_ps (_mm_loadu_pd (&pair.left)), p));
    }
    template <int p>
    static Pair getPair (V v)
    {
        Pair pair;
        _mm_storeu_pd (&pair.left, pairOf<p> (v));
        return pair;
    }
};

#include "engine/spectral/WarpedDelayLineKernel.h"
#include "engine/spectral/WarpedDelayLineWavefront.h"

} // namespace

bool runWarpedStagesAvx512 (WarpedDelayLine::Pair* states, WarpedDelayLine::Pair* signal, int count, int stages,
                            double lambda, float* snapLeft, float* snapRight) noexcept
{
    // Blocks of 4 stages, 4 per pair: 16 states in 32 registers, and iterations about twice as
    // long as with AVX, so a lag of 2. The fastest of the shapes tried at 512 and 4096 taps; its
    // 16 blocks need the whole 32-sample hop (shorter hops go to the AVX kernel).
    return runWavefront<Pack, 4, 4, 2> (states, signal, count, stages, lambda, snapLeft, snapRight);
}

SIBREL_TARGET_END

} // namespace sibrel

#endif // SIBREL_X86_KERNELS
