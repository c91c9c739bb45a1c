/*
 * Runs the stereo chain of all-pass stages one hop at a time through a chosen instruction-set
 * kernel, and keeps a per-sample version for comparison. The constructor or setKernel stores the
 * kernel in kernelInUse. processHop copies the hop into a local buffer twice its length and writes
 * tap 0 itself. It then hands stages 1 .. taps − 1 to that kernel, moving to the next narrower one
 * whenever a kernel returns false. Stage states persist in `stages` between hops, and clear,
 * clearStages and flushTinyStates edit them directly.
 */
#include "engine/spectral/WarpedDelayLine.h"
#include "engine/simd/TargetRegion.h"

#include <algorithm>
#include <cmath>
#include <iterator>

namespace sibrel
{

namespace
{

using Pair = WarpedDelayLine::Pair;

/** A stereo pair in plain C++: the kernel for CPUs other than x86-64. */
struct Pack
{
    // One stereo pair as two plain doubles, so every operation below is the same per-lane
    // arithmetic the wide packs perform.
    struct V
    {
        double left, right;
    };

    static V zero() { return { 0.0, 0.0 }; }
    static V set1 (double x) { return { x, x }; }
    static V add (V a, V b) { return { a.left + b.left, a.right + b.right }; }
    static V sub (V a, V b) { return { a.left - b.left, a.right - b.right }; }
    static V mul (V a, V b) { return { a.left * b.left, a.right * b.right }; }
    // The previous value and the index p are ignored: with one pair per value, the pair is the
    // whole value.
    template <int p>
    static V setPair (V, const Pair& pair)
    {
        return { pair.left, pair.right };
    }
    template <int p>
    static Pair getPair (V v)
    {
        return { v.left, v.right };
    }
    template <int p>
    static void storeTap (V v, float* left, float* right)
    {
        *left = static_cast<float> (v.left);
        *right = static_cast<float> (v.right);
    }
};

#include "engine/spectral/WarpedDelayLineKernel.h"

/** One all-pass stage of one channel in the per-sample order. */
inline void stage (double& d, double& x, double lambda) noexcept
{
    // Worked example: with d = 0, x = 1 and λ = 0.5, out = −0.5, then d = 0.5·(−0.5) + 1 = 0.75,
    // and −0.5 goes on to the next stage.
    const double out = d - lambda * x;
    d = lambda * out + x;
    x = out;
}

} // namespace

namespace
{
// The set passed to fastestOf and familyRuns; `portable` is not in it.
constexpr std::initializer_list<InstructionSet> delayLineKernels{ InstructionSet::sse2, InstructionSet::avx,
                                                                  InstructionSet::avx512 };
} // namespace

InstructionSet WarpedDelayLine::fastestKernel() noexcept { return fastestOf (delayLineKernels); }

bool WarpedDelayLine::kernelAvailable (InstructionSet kernel) noexcept { return familyRuns (kernel, delayLineKernels); }

void WarpedDelayLine::setKernel (InstructionSet kernel) noexcept
{
    // A kernel this CPU cannot run falls back to the fastest one, not to the previous choice.
    kernelInUse = kernelAvailable (kernel) ? kernel : fastestKernel();
}

void WarpedDelayLine::clear() noexcept { std::fill (std::begin (stages), std::end (stages), Pair{}); }

void WarpedDelayLine::clearStages (int from, int to) noexcept
{
    // Both ends are clamped into 0 .. maxTaps, so clearStages(4000, 5000) clears stages 4000 ..
    // 4095.
    std::fill (stages + std::clamp (from, 0, maxTaps), stages + std::clamp (to, 0, maxTaps), Pair{});
}

void WarpedDelayLine::flushTinyStates (int taps) noexcept
{
    // Stage 0 holds no state, so the loop starts at 1; taps of 1 or less flush nothing.
    taps = std::clamp (taps, 1, maxTaps);
    for (int j = 1; j < taps; ++j)
    {
        Pair& p = stages[j];
        p.left = std::abs (p.left) < 1e-25 ? 0.0 : p.left;
        p.right = std::abs (p.right) < 1e-25 ? 0.0 : p.right;
    }
}

void WarpedDelayLine::processHop (const Pair* input, int count, int taps, double lambda, float* snapLeft,
                                  float* snapRight) noexcept
{
    // Clamping keeps the hop within the 2·maxHop buffer and makes signal[count − 1] exist; a count
    // of 0 or less still copies input[0].
    count = std::clamp (count, 1, maxHop);
    taps = std::clamp (taps, 1, maxTaps);

    // The second half is zeroed scratch that the wavefront kernels use for blocks outside any row.
    Pair signal[2 * maxHop] = {}; // the hop, and scratch for the kernels
    std::copy (input, input + count, signal);
    // Tap 0 is the input itself, read here because the kernels overwrite the signal slots.
    snapLeft[0] = static_cast<float> (signal[count - 1].left);
    snapRight[0] = static_cast<float> (signal[count - 1].right);

    // Stages 1 .. taps − 1. A wide kernel declines a hop too short for its pipeline and
    // leaves it to the next narrower one.
    Pair* const chain = stages + 1;
    // With taps of 1, length is 0 and no kernel writes further taps.
    const int length = taps - 1;
    float* const left = snapLeft + 1;
    float* const right = snapRight + 1;
    // Example: avx512 with a 20-sample hop. AVX-512 needs the whole 32 samples and AVX needs 22,
    // so both decline and SSE2, which never declines, runs the hop.
    switch (kernelInUse)
    {
        case InstructionSet::avx512:
            if (runWarpedStagesAvx512 (chain, signal, count, length, lambda, left, right))
                return;
            [[fallthrough]];
        case InstructionSet::avx:
            if (runWarpedStagesAvx (chain, signal, count, length, lambda, left, right))
                return;
            [[fallthrough]];
        case InstructionSet::sse2:
            if (runWarpedStagesSse2 (chain, signal, count, length, lambda, left, right))
                return;
            [[fallthrough]];
        case InstructionSet::portable:
        default:
            runStagesByGroup<Pack> (chain, signal, count, length, lambda, left, right);
    }
}

void WarpedDelayLine::processSampleReference (Pair input, int taps, double lambda, float* snapLeft,
                                              float* snapRight) noexcept
{
    taps = std::clamp (taps, 1, maxTaps);

    double xl = input.left, xr = input.right;
    // A null snapLeft turns off every tap write, so snapRight is only used when snapLeft is given.
    if (snapLeft != nullptr)
    {
        snapLeft[0] = static_cast<float> (xl);
        snapRight[0] = static_cast<float> (xr);
    }

    // Each stage updates its own state and passes its output on as the next stage's input, sample
    // by sample.
    for (int j = 1; j < taps; ++j)
    {
        stage (stages[j].left, xl, lambda);
        stage (stages[j].right, xr, lambda);
        if (snapLeft != nullptr)
        {
            snapLeft[j] = static_cast<float> (xl);
            snapRight[j] = static_cast<float> (xr);
        }
    }
}

} // namespace sibrel

#if ! SIBREL_X86_KERNELS
// Builds without the x86-64 kernels: every wide kernel declines, and the plain C++ one runs.
namespace sibrel
{
// Each stub returns false, so processHop falls through to the plain C++ kernel.
bool runWarpedStagesSse2 (WarpedDelayLine::Pair*, WarpedDelayLine::Pair*, int, int, double, float*, float*) noexcept
{
    return false;
}
bool runWarpedStagesAvx (WarpedDelayLine::Pair*, WarpedDelayLine::Pair*, int, int, double, float*, float*) noexcept
{
    return false;
}
bool runWarpedStagesAvx512 (WarpedDelayLine::Pair*, WarpedDelayLine::Pair*, int, int, double, float*, float*) noexcept
{
    return false;
}
} // namespace sibrel
#endif
