// The warped delay line with one stereo pair per register: SSE2, which every x86-64 CPU has.

#include "engine/spectral/WarpedDelayLine.h"

#include "engine/simd/DoublesPack.h"
#include "engine/simd/TargetRegion.h"

#if SIBREL_X86_KERNELS

#include <immintrin.h>

namespace sibrel
{

namespace
{

using Pair = WarpedDelayLine::Pair;

SIBREL_DOUBLES_PACK (Sse2Doubles, __m128d, _mm, 2);

struct Pack : Sse2Doubles
{
    // The previous register and p are ignored: one register is exactly one pair, left in the low
    // lane.
    template <int p>
    static V setPair (V, const Pair& pair)
    {
        return _mm_loadu_pd (&pair.left);
    }
    template <int p>
    static Pair getPair (V v)
    {
        Pair pair;
        _mm_storeu_pd (&pair.left, v);
        return pair;
    }
    template <int p>
    static void storeTap (V v, float* left, float* right)
    {
        // Both doubles narrow into the two low floats. The shuffle moves the right one to lane 0
        // so that _mm_store_ss can write it.
        const __m128 f = _mm_cvtpd_ps (v);
        _mm_store_ss (left, f);
        _mm_store_ss (right, _mm_shuffle_ps (f, f, 1));
    }
};

#include "engine/spectral/WarpedDelayLineKernel.h"

} // namespace

// Never declines, having no pipeline minimum, so a hop that the wider kernels turn down always
// ends here.
bool runWarpedStagesSse2 (WarpedDelayLine::Pair* states, WarpedDelayLine::Pair* signal, int count, int stages,
                          double lambda, float* snapLeft, float* snapRight) noexcept
{
    runStagesByGroup<Pack> (states, signal, count, stages, lambda, snapLeft, snapRight);
    return true;
}

} // namespace sibrel

#endif // SIBREL_X86_KERNELS
