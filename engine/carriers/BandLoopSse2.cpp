// The band loops of both engines with two bands per register: SSE2, which every x86-64 CPU has.

#include "engine/filterbank/BandLoop.h"
#include "engine/spectral/SpectralBandLoop.h"
#include "engine/spectral/SpectralEngine.h"

#include <cstdint>

#include "engine/simd/DoublesPack.h"
#include "engine/simd/TargetRegion.h"

#if SIBREL_X86_KERNELS

#include <immintrin.h>

namespace sibrel
{

namespace
{

// The base supplies V and set1, which the members of Pack below build on.
SIBREL_DOUBLES_PACK (Sse2Doubles, __m128d, _mm, 2);

// The operations the kernels included below use through renderBandsWithPack<Pack>. They are
// included after Pack inside the anonymous namespace, so each instantiation stays local to this
// file.
struct Pack : Sse2Doubles
{
    using Mask = V;       // all bits of a lane set or clear
    using Bits = __m128i; // two 32-bit noise states in the low lanes
    static constexpr int lanes = 2;
    // -0.0 has only the sign bit set, and andnot computes ~mask & a, so only the sign is cleared.
    static V abs (V a) { return _mm_andnot_pd (_mm_set1_pd (-0.0), a); }

    static Mask laneMask (int valid)
    {
        // _mm_set_epi64x takes the high lane first: valid = 1 sets lane 0 only, and valid ≥ 2 sets
        // both.
        return _mm_castsi128_pd (_mm_set_epi64x (valid > 1 ? -1 : 0, valid > 0 ? -1 : 0));
    }

    // SSE2 has no fused multiply-add, so each of these rounds the product before adding.
    static V mulAdd (V a, V b, V c) { return _mm_add_pd (_mm_mul_pd (a, b), c); }
    static V negMulAdd (V a, V b, V c) { return _mm_sub_pd (c, _mm_mul_pd (a, b)); }
    static V negMulSub (V a, V b, V c) { return _mm_sub_pd (_mm_sub_pd (_mm_setzero_pd(), c), _mm_mul_pd (a, b)); }

    // These comparisons are ordered: a NaN in either operand gives a clear lane.
    static Mask lessThan (V a, V b) { return _mm_cmplt_pd (a, b); }
    static Mask greaterThan (V a, V b) { return _mm_cmpgt_pd (a, b); }
    static Mask greaterEqual (V a, V b) { return _mm_cmpge_pd (a, b); }
    static Mask equal (V a, V b) { return _mm_cmpeq_pd (a, b); }
    // A bitwise blend, which holds only because every mask lane is all ones or all zeros.
    static V select (Mask mask, V yes, V no) { return _mm_or_pd (_mm_and_pd (mask, yes), _mm_andnot_pd (mask, no)); }
    static V keepWhere (Mask mask, V x) { return _mm_and_pd (mask, x); }
    static V clearWhere (Mask mask, V x) { return _mm_andnot_pd (mask, x); }
    static Mask both (Mask a, Mask b) { return _mm_and_pd (a, b); }
    // movemask packs the two sign bits into bits 0 and 1, so 3 means both lanes are set.
    static bool any (Mask mask) { return _mm_movemask_pd (mask) != 0; }
    static bool all (Mask mask) { return _mm_movemask_pd (mask) == 3; }
    static bool isSet (Mask mask, int lane) { return (_mm_movemask_pd (mask) >> lane & 1) != 0; }

    static Bits bitsFromLanes (const uint32_t* p)
    {
        // Only the low two 32-bit lanes carry states. The upper two are zero and stay zero through
        // xorshift.
        return _mm_setr_epi32 (static_cast<int> (p[0]), static_cast<int> (p[1]), 0, 0);
    }
    static void bitsToLanes (uint32_t* p, Bits b)
    {
        p[0] = static_cast<uint32_t> (_mm_cvtsi128_si32 (b));
        // Lane 1 is read by shifting it down four bytes into lane 0.
        p[1] = static_cast<uint32_t> (_mm_cvtsi128_si32 (_mm_srli_si128 (b, 4)));
    }
    static Bits xorshift (Bits s)
    {
        // The 32-bit shifts update each lane's state on its own, with no bits crossing between
        // lanes.
        s = _mm_xor_si128 (s, _mm_slli_epi32 (s, 13));
        s = _mm_xor_si128 (s, _mm_srli_epi32 (s, 17));
        return _mm_xor_si128 (s, _mm_slli_epi32 (s, 5));
    }
    /** The top 24 bits as [−1, 1): exact, like the scalar generator. */
    static V white (Bits s)
    {
        // The shift by 8 leaves values below 2^24, which are non-negative as signed 32-bit
        // integers, so the signed conversion of the low two lanes is exact.
        return _mm_sub_pd (_mm_mul_pd (_mm_cvtepi32_pd (_mm_srli_epi32 (s, 8)), set1 (1.1920928955078125e-07)),
                           set1 (1.0));
    }
};

#include "engine/carriers/BandLoopKernel.h"
#include "engine/filterbank/FilterBankLanes.h"
#include "engine/spectral/SpectralLanes.h"

} // namespace

// Wraps the band set and segment for the shared kernel at two bands per register.
void renderNoiseBandsSse2 (BandSet& set, const BandSetSegment& segment) noexcept
{
    FilterBankBands bands{ set, segment };
    renderBandsWithPack<Pack> (bands, segment);
}

void renderSpectralBandsSse2 (const SpectralBandSegment& segment) noexcept
{
    SpectralBands bands{ segment };
    renderBandsWithPack<Pack> (bands, segment);
}

} // namespace sibrel

#endif // SIBREL_X86_KERNELS
