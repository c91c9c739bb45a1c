#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace sibrel
{

/** Forward FFT of a real frame of N = 2^order points, in float.

    The frame is packed as N/2 complex points (even samples real, odd samples imaginary) in
    bit-reversed order, transformed by radix-4 decimation-in-time stages (one radix-2 stage
    last when log2(N/2) is odd), and the two interleaved half-spectra are separated
    afterwards. All
    twiddles, the bit-reversal order and the scratch are built by the constructor, so a
    transform allocates nothing, takes no lock and makes no system call. */
class RealFft
{
public:
    static constexpr int maxOrder = 16;

    /** Tables and scratch for 2^order points, 1 ≤ order ≤ maxOrder (clamped). Allocates. */
    explicit RealFft (int order);

    int getSize() const noexcept { return size; }

    /** X[k] = Σ x[i]·e^(−j2πik/N) for k = 0 .. N/2, unscaled: the convention of
        juce::dsp::FFT's real forward transform. `input` holds the first `count` (0 .. N)
        samples of the frame, the rest are zeros, so a zero-padded frame needs no padding in
        memory (a frame at most half full also skips work). `spectrum` receives N + 2 floats,
        bin k as (re, im) at entries 2k and 2k + 1; it may be the input buffer itself.
        Not re-entrant: each object has one scratch. */
    void forward (const float* input, int count, float* spectrum) noexcept;

private:
    struct Stage
    {
        int radix;            // 2 or 4
        int span;             // distance between a butterfly's inputs: length / radix
        std::size_t twiddles; // offset of the stage's tables in `twiddleTable`
    };

    static constexpr int maxStages = maxOrder; // ≥ the number of stages of any size

    void runStages (bool oddAreZero) noexcept;

    int size = 2; // N
    int half = 1; // N/2, the complex length
    int stageCount = 0;
    Stage stages[maxStages] = {};
    std::vector<float> twiddleTable;       // per stage: (re, im) arrays of w^j (radix 2) or w^j, w^2j, w^3j
    std::vector<int32_t> bitReverse;       // packed position of complex point n
    std::vector<float> splitCos, splitSin; // e^(−j2πk/N), k < N/4, for separating the halves
    std::vector<float> re, im;             // the complex scratch, N/2 each
    std::vector<float> binRe, binIm;       // bins 0 .. N/2 before they are interleaved
};

} // namespace sibrel
