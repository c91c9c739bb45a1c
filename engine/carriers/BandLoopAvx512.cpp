// The band loops of both engines with eight bands per register, for CPUs with AVX-512F.

#include "engine/filterbank/BandLoop.h"
#include "engine/spectral/SpectralBandLoop.h"
#include "engine/spectral/SpectralEngine.h"

#include <cstdint>

#include "engine/simd/DoublesPack.h"
#include "engine/simd/TargetRegion.h"

#if SIBREL_X86_KERNELS

#include <immintrin.h>

// Everything from here to SIBREL_TARGET_END is compiled for AVX-512F (which takes AVX2 and
// FMA with it) and only ever runs after cpuRuns(InstructionSet::avx512); internal linkage and
// no library templates, as in BandLoopAvx2.cpp.
SIBREL_TARGET_AVX512

namespace sibrel
{

namespace
{

SIBREL_DOUBLES_PACK (Avx512Doubles, __m512d, _mm512, 8);

struct Pack : Avx512Doubles
{
    using Mask = __mmask8; // one bit per lane
    using Bits = __m256i;  // eight 32-bit noise states
    static constexpr int lanes = 8;
    static V abs (V a) { return _mm512_abs_pd (a); }

    // The zero-masking forms: the plain ones start from an "undefined" register that GCC 12
    // warns about.
    static constexpr Mask everyLane = 0xff;
    static V min (V a, V b) { return _mm512_maskz_min_pd (everyLane, a, b); }
    static V max (V a, V b) { return _mm512_maskz_max_pd (everyLane, a, b); }
    static V sqrt (V a) { return _mm512_maskz_sqrt_pd (everyLane, a); }

    static Mask laneMask (int valid) { return static_cast<Mask> ((1u << valid) - 1u); }

    static V mulAdd (V a, V b, V c) { return _mm512_fmadd_pd (a, b, c); }
    static V negMulAdd (V a, V b, V c) { return _mm512_fnmadd_pd (a, b, c); }
    static V negMulSub (V a, V b, V c) { return _mm512_fnmsub_pd (a, b, c); }

    static Mask lessThan (V a, V b) { return _mm512_cmp_pd_mask (a, b, _CMP_LT_OQ); }
    static Mask greaterThan (V a, V b) { return _mm512_cmp_pd_mask (a, b, _CMP_GT_OQ); }
    static Mask greaterEqual (V a, V b) { return _mm512_cmp_pd_mask (a, b, _CMP_GE_OQ); }
    static Mask equal (V a, V b) { return _mm512_cmp_pd_mask (a, b, _CMP_EQ_OQ); }
    static V select (Mask mask, V yes, V no) { return _mm512_mask_blend_pd (mask, no, yes); }
    static V keepWhere (Mask mask, V x) { return _mm512_maskz_mov_pd (mask, x); }
    static V clearWhere (Mask mask, V x) { return _mm512_maskz_mov_pd (static_cast<Mask> (~mask), x); }
    static Mask both (Mask a, Mask b) { return static_cast<Mask> (a & b); }
    static bool any (Mask mask) { return mask != 0; }
    static bool all (Mask mask) { return mask == everyLane; }
    static bool isSet (Mask mask, int lane) { return (mask >> lane & 1) != 0; }

    static Bits bitsFromLanes (const uint32_t* p) { return _mm256_loadu_si256 (reinterpret_cast<const __m256i*> (p)); }
    static void bitsToLanes (uint32_t* p, Bits b) { _mm256_storeu_si256 (reinterpret_cast<__m256i*> (p), b); }
    static Bits xorshift (Bits s)
    {
        s = _mm256_xor_si256 (s, _mm256_slli_epi32 (s, 13));
        s = _mm256_xor_si256 (s, _mm256_srli_epi32 (s, 17));
        return _mm256_xor_si256 (s, _mm256_slli_epi32 (s, 5));
    }
    /** The top 24 bits as [−1, 1): exact, like the scalar generator. */
    static V white (Bits s)
    {
        return _mm512_fmsub_pd (_mm512_maskz_cvtepi32_pd (everyLane, _mm256_srli_epi32 (s, 8)),
                                set1 (1.1920928955078125e-07), set1 (1.0));
    }
};

#include "engine/carriers/BandLoopKernel.h"
#include "engine/filterbank/FilterBankLanes.h"
#include "engine/spectral/SpectralLanes.h"

} // namespace

void renderNoiseBandsAvx512 (BandSet& set, const BandSetSegment& segment) noexcept
{
    FilterBankBands bands{ set, segment };
    renderBandsWithPack<Pack> (bands, segment);
}

void renderSpectralBandsAvx512 (const SpectralBandSegment& segment) noexcept
{
    SpectralBands bands{ segment };
    renderBandsWithPack<Pack> (bands, segment);
}

SIBREL_TARGET_END

} // namespace sibrel

#endif // SIBREL_X86_KERNELS
