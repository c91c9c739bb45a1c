#pragma once

namespace sibrel
{

/** A chain of identical first-order all-passes (z⁻¹ − λ)/(1 − λ·z⁻¹), run on a stereo pair:
    the frequency-warped delay line of the spectral analysis. Tap j is the input through j
    stages; stage 0 is the input itself and holds no state.

    Only the taps at the end of each hop are ever looked at, so the chain is run one hop of
    samples at a time. That lets the loops go stage-group by stage-group over the whole hop
    instead of sample by sample through every stage: each stage waits on two dependent
    multiply-adds, and the per-sample order is a single chain of up to 4095 of them, while the
    hop order gives the processor many independent chains (one per sample in flight) to
    overlap. Both orders perform the same operations on the same values, so the results are
    bit-identical; `processSampleReference` keeps the straightforward order for comparison. */
class WarpedDelayLine
{
public:
    static constexpr int maxTaps = 4096;
    static constexpr int maxHop = 32;

    struct Pair
    {
        double left = 0.0, right = 0.0;
    };

    void clear() noexcept;

    /** Runs `count` (1..maxHop) input pairs through taps − 1 stages and writes the taps of the
        last of them, as floats, into snapLeft / snapRight [0 .. taps − 1]. */
    void processHop(const Pair* input, int count, int taps, double lambda, float* snapLeft,
                    float* snapRight) noexcept;

    /** One sample through the chain in the plain per-sample order; when `snapLeft` is not
        null the taps of this sample are written as in processHop. */
    void processSampleReference(Pair input, int taps, double lambda, float* snapLeft,
                                float* snapRight) noexcept;

    const Pair& state(int stage) const noexcept { return stages[stage]; }

private:
    Pair stages[maxTaps] = {}; // stages[j]: state of stage j (j ≥ 1)
};

} // namespace sibrel
