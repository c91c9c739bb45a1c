// The warped delay line as a wavefront with two stereo pairs per register, for CPUs with AVX.

#include "engine/spectral/WarpedDelayLine.h"

#include "engine/simd/DoublesPack.h"
#include "engine/simd/TargetRegion.h"

#if SIBREL_X86_KERNELS

#include <immintrin.h>

// Everything from here to SIBREL_TARGET_END is compiled for AVX and only ever runs after
// cpuRuns(InstructionSet::avx). It all has internal linkage and uses no library templates, so the linker can
// never pick an AVX copy of a function for code that runs on older CPUs. Not "fma": the
// compiler would fuse the stage's multiplies and adds, and the results would no longer match
// the plain order bit for bit.
SIBREL_TARGET_AVX

namespace sibrel
{

namespace
{

using Pair = WarpedDelayLine::Pair;

SIBREL_DOUBLES_PACK (AvxDoubles, __m256d, _mm256, 4);

struct Pack : AvxDoubles
{
    static constexpr int pairs = 2;

    static V shiftPairs (V v) { return _mm256_permute2f128_pd (v, v, 0x08); }
    template <int p>
    static V setPair (V v, const Pair& pair)
    {
        return _mm256_insertf128_pd (v, _mm_loadu_pd (&pair.left), p);
    }
    template <int p>
    static Pair getPair (V v)
    {
        Pair pair;
        _mm_storeu_pd (&pair.left, _mm256_extractf128_pd (v, p));
        return pair;
    }
};

#include "engine/spectral/WarpedDelayLineKernel.h"
#include "engine/spectral/WarpedDelayLineWavefront.h"

} // namespace

bool runWarpedStagesAvx (WarpedDelayLine::Pair* states, WarpedDelayLine::Pair* signal, int count, int stages,
                         double lambda, float* snapLeft, float* snapRight) noexcept
{
    // Blocks of 4 stages, 3 per pair: 12 states in 16 registers. A 4-stage block's output
    // takes about as long as 4 iterations. The fastest of the shapes tried at 512 and 4096 taps.
    return runWavefront<Pack, 4, 3, 4> (states, signal, count, stages, lambda, snapLeft, snapRight);
}

SIBREL_TARGET_END

} // namespace sibrel

#endif // SIBREL_X86_KERNELS
