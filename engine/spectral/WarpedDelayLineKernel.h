// The hop-at-a-time warped delay line: the parts shared by every register width, and the
// kernel for one stereo pair per register.
//
// Not a standalone header: each instruction-set file (WarpedDelayLine.cpp for plain C++,
// WarpedDelayLineSse2.cpp, WarpedDelayLineAvx.cpp, WarpedDelayLineAvx512.cpp) defines its
// `Pack` and includes this inside an anonymous namespace, so the kernels are compiled once per
// instruction set with internal linkage. They call nothing from the standard library for the
// same reason.
//
// A register (`Pack::V`) holds one or more (left, right) pairs. Every lane performs exactly the
// operations of the plain per-sample order (no fused multiply-adds), so every pack gives the
// same bits. `Pack` provides zero(), set1(x), add, sub, mul and, for a pair index p known at
// compile time, setPair<p>(v, pair) and getPair<p>(v); for the kernel below also
// storeTap<0>(v, left, right) (the pair as floats); for WarpedDelayLineWavefront.h `pairs`,
// toLanes(double*, v) and shiftPairs(v) (pair p + 1 of the result is pair p of v).

using Pair = WarpedDelayLine::Pair;

/** One all-pass stage on every lane; `d` is its state, `x` enters and leaves as the stage's
    output: out = d − λ·x, d = λ·out + x. */
template <class P>
inline void allPass (typename P::V& d, typename P::V& x, typename P::V lambda) noexcept
{
    const typename P::V out = P::sub (d, P::mul (lambda, x));
    d = P::add (P::mul (lambda, out), x);
    x = out;
}

// Stage group by stage group (one pair per register). K consecutive stages keep their states
// in registers over the whole hop, and sample s + 1 can enter the first stage while sample s
// is still in the later ones: the processor overlaps the samples on its own.

template <class P, int K>
void runGroup (Pair* states, Pair* signal, int count, typename P::V lambda, float* snapLeft, float* snapRight) noexcept
{
    using V = typename P::V;
    V d[K];
    for (int m = 0; m < K; ++m)
        d[m] = P::template setPair<0> (P::zero(), states[m]);

    for (int s = 0; s < count - 1; ++s)
    {
        V x = P::template setPair<0> (P::zero(), signal[s]);
        for (int m = 0; m < K; ++m)
            allPass<P> (d[m], x, lambda);
        signal[s] = P::template getPair<0> (x);
    }

    // The last sample of the hop is the one whose taps are captured.
    V x = P::template setPair<0> (P::zero(), signal[count - 1]);
    for (int m = 0; m < K; ++m)
    {
        allPass<P> (d[m], x, lambda);
        P::template storeTap<0> (x, snapLeft + m, snapRight + m);
    }
    signal[count - 1] = P::template getPair<0> (x);

    for (int m = 0; m < K; ++m)
        states[m] = P::template getPair<0> (d[m]);
}

/** `stages` stages in groups of 8, the rest one by one. */
template <class P>
void runStagesByGroup (Pair* states, Pair* signal, int count, int stages, double lambda, float* snapLeft,
                       float* snapRight) noexcept
{
    constexpr int groupSize = 8;
    const typename P::V l = P::set1 (lambda);
    int j = 0;
    for (; j + groupSize <= stages; j += groupSize)
        runGroup<P, groupSize> (states + j, signal, count, l, snapLeft + j, snapRight + j);
    for (; j < stages; ++j)
        runGroup<P, 1> (states + j, signal, count, l, snapLeft + j, snapRight + j);
}
