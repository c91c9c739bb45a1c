// The band loops of both engines with four bands per register, for CPUs with AVX2 and FMA.

#include "engine/filterbank/BandLoop.h"
#include "engine/spectral/SpectralBandLoop.h"
#include "engine/spectral/SpectralEngine.h"

#include <cstdint>

#include "engine/simd/DoublesPack.h"
#include "engine/simd/TargetRegion.h"

#if SIBREL_X86_KERNELS

#include <immintrin.h>

// Everything from here to SIBREL_TARGET_END is compiled for AVX2 and FMA and only ever runs
// after cpuRuns(InstructionSet::avx2). It all has internal linkage and uses no library templates,
// so the linker can never pick an AVX2 copy of a function for code that runs on older CPUs.
SIBREL_TARGET_AVX2

namespace sibrel
{

namespace
{

SIBREL_DOUBLES_PACK (AvxDoubles, __m256d, _mm256, 4);

struct Pack : AvxDoubles
{
    using Mask = V;       // all bits of a lane set or clear
    using Bits = __m128i; // four 32-bit noise states
    static constexpr int lanes = 4;
    static V abs (V a) { return _mm256_andnot_pd (_mm256_set1_pd (-0.0), a); }

    static Mask laneMask (int valid)
    {
        return _mm256_castsi256_pd (
            _mm256_setr_epi64x (valid > 0 ? -1 : 0, valid > 1 ? -1 : 0, valid > 2 ? -1 : 0, valid > 3 ? -1 : 0));
    }

    static V mulAdd (V a, V b, V c) { return _mm256_fmadd_pd (a, b, c); }
    static V negMulAdd (V a, V b, V c) { return _mm256_fnmadd_pd (a, b, c); }
    static V negMulSub (V a, V b, V c) { return _mm256_fnmsub_pd (a, b, c); }

    static Mask lessThan (V a, V b) { return _mm256_cmp_pd (a, b, _CMP_LT_OQ); }
    static Mask greaterThan (V a, V b) { return _mm256_cmp_pd (a, b, _CMP_GT_OQ); }
    static Mask greaterEqual (V a, V b) { return _mm256_cmp_pd (a, b, _CMP_GE_OQ); }
    static Mask equal (V a, V b) { return _mm256_cmp_pd (a, b, _CMP_EQ_OQ); }
    static V select (Mask mask, V yes, V no) { return _mm256_blendv_pd (no, yes, mask); }
    static V keepWhere (Mask mask, V x) { return _mm256_and_pd (mask, x); }
    static V clearWhere (Mask mask, V x) { return _mm256_andnot_pd (mask, x); }
    static Mask both (Mask a, Mask b) { return _mm256_and_pd (a, b); }
    static bool any (Mask mask) { return _mm256_movemask_pd (mask) != 0; }
    static bool all (Mask mask) { return _mm256_movemask_pd (mask) == 15; }
    static bool isSet (Mask mask, int lane) { return (_mm256_movemask_pd (mask) >> lane & 1) != 0; }

    static Bits bitsFromLanes (const uint32_t* p) { return _mm_loadu_si128 (reinterpret_cast<const __m128i*> (p)); }
    static void bitsToLanes (uint32_t* p, Bits b) { _mm_storeu_si128 (reinterpret_cast<__m128i*> (p), b); }
    static Bits xorshift (Bits s)
    {
        s = _mm_xor_si128 (s, _mm_slli_epi32 (s, 13));
        s = _mm_xor_si128 (s, _mm_srli_epi32 (s, 17));
        return _mm_xor_si128 (s, _mm_slli_epi32 (s, 5));
    }
    /** The top 24 bits as [−1, 1): exact, like the scalar generator. */
    static V white (Bits s)
    {
        return _mm256_fmsub_pd (_mm256_cvtepi32_pd (_mm_srli_epi32 (s, 8)), set1 (1.1920928955078125e-07), set1 (1.0));
    }
};

#include "engine/carriers/BandLoopKernel.h"
#include "engine/filterbank/FilterBankLanes.h"
#include "engine/spectral/SpectralLanes.h"

} // namespace

void renderNoiseBandsAvx2 (BandSet& set, const BandSetSegment& segment) noexcept
{
    FilterBankBands bands{ set, segment };
    renderBandsWithPack<Pack> (bands, segment);
}

void renderSpectralBandsAvx2 (const SpectralBandSegment& segment) noexcept
{
    SpectralBands bands{ segment };
    renderBandsWithPack<Pack> (bands, segment);
}

SIBREL_TARGET_END

} // namespace sibrel

#endif // SIBREL_X86_KERNELS
