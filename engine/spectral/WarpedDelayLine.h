#pragma once

#include "engine/simd/InstructionSet.h"

namespace sibrel
{

/** A chain of identical first-order all-passes (z⁻¹ − λ)/(1 − λ·z⁻¹), run on a stereo pair:
    the frequency-warped delay line of the spectral analysis. Tap j is the input through j
    stages; stage 0 is the input itself and holds no state.

    Only the taps at the end of each hop are ever looked at, so the chain is run one hop of
    samples at a time. Each stage waits on a multiply and a subtract, so the per-sample order
    is a single chain of up to 4095 of them; a hop at a time, the processor gets many
    independent chains to overlap (stage k of sample t needs only stage k − 1 of sample t and
    stage k of sample t − 1). The SSE2 and plain C++ kernels run groups of stages over the
    whole hop; the AVX and AVX-512 kernels also put several stage groups side by side in one
    register, each a few samples behind the one before (WarpedDelayLineWavefront.h). Every
    kernel performs the same operations on the same values as the per-sample order, so the
    results are bit-identical; `processSampleReference` keeps that straightforward order for
    comparison. */
class WarpedDelayLine
{
public:
    static constexpr int maxTaps = 4096;
    static constexpr int maxHop = 32;

    struct Pair
    {
        double left = 0.0, right = 0.0;
    };

    /** The code processHop runs, by instruction set: plain C++ (`portable`, any CPU), one
        stereo pair per register (`sse2`, every x86-64 CPU), two (`avx`) or four (`avx512`).
        There is no AVX2 kernel: AVX's runs there. */
    static InstructionSet fastestKernel() noexcept;
    static bool kernelAvailable (InstructionSet kernel) noexcept;

    WarpedDelayLine() noexcept : kernelInUse (fastestKernel()) {}

    /** The fastest kernel this CPU runs unless set; one it cannot run means the fastest. */
    void setKernel (InstructionSet kernel) noexcept;
    InstructionSet kernel() const noexcept { return kernelInUse; }

    void clear() noexcept;

    /** Clears stages from .. to − 1 only: stages a shorter chain left standing hold the
        signal of when they last ran. */
    void clearStages (int from, int to) noexcept;

    /** Runs `count` (1..maxHop) input pairs through taps − 1 stages and writes the taps of the
        last of them, as floats, into snapLeft / snapRight [0 .. taps − 1]. */
    void processHop (const Pair* input, int count, int taps, double lambda, float* snapLeft, float* snapRight) noexcept;

    /** One sample through the chain in the plain per-sample order; when `snapLeft` is not
        null the taps of this sample are written as in processHop. */
    void processSampleReference (Pair input, int taps, double lambda, float* snapLeft, float* snapRight) noexcept;

    /** Sets every state of stages 1 .. taps − 1 below 1e-25 in magnitude to exactly 0. After
        silence the chain would otherwise settle into subnormal values, which cost dearly
        wherever denormals are not flushed. Kept apart from processHop so the kernels stay
        comparable with the per-sample order. */
    void flushTinyStates (int taps) noexcept;

    const Pair& state (int stage) const noexcept { return stages[stage]; }

private:
    InstructionSet kernelInUse;
    Pair stages[maxTaps] = {}; // stages[j]: state of stage j (j ≥ 1)
};

// The instruction-set kernels behind processHop. Each runs `stages` consecutive stages from
// `states` over `count` samples of `signal` (2·count slots, the second half scratch; the
// samples are overwritten) and writes the taps of the last sample to snapLeft / snapRight
// [0 .. stages − 1]. They return false, having done nothing, where they cannot run: off
// x86-64, without the compiler or CPU support, or (AVX, AVX-512) for a hop shorter than their
// pipeline (22 and 32 samples).
bool runWarpedStagesSse2 (WarpedDelayLine::Pair* states, WarpedDelayLine::Pair* signal, int count, int stages,
                          double lambda, float* snapLeft, float* snapRight) noexcept;
bool runWarpedStagesAvx (WarpedDelayLine::Pair* states, WarpedDelayLine::Pair* signal, int count, int stages,
                         double lambda, float* snapLeft, float* snapRight) noexcept;
bool runWarpedStagesAvx512 (WarpedDelayLine::Pair* states, WarpedDelayLine::Pair* signal, int count, int stages,
                            double lambda, float* snapLeft, float* snapRight) noexcept;

} // namespace sibrel
