// The warped delay line as a wavefront, for registers of several stereo pairs.
//
// Not a standalone header: included after WarpedDelayLineKernel.h, inside the anonymous
// namespace of an instruction-set file that only GCC and Clang compile (it forces inlining and
// uses empty asm statements to keep the states in registers).
//
// Stage k of sample t needs stage k − 1 of sample t and stage k of sample t − 1, so the cells of
// an anti-diagonal of the stage × sample grid are independent. The chain is cut into rows of
// pairs × NB blocks of B stages. Block j of a row (pair j / NB, block j % NB; lane pair p of
// register m holds stage m of pair p's part of the row) takes sample t of the hop in iteration
// t + j·Lag and hands its output to block j + 1, which takes it Lag iterations later. So the
// blocks of an iteration never wait on one another, only on the iteration before (for their
// states) and on results Lag iterations old: the processor sees many short independent chains
// instead of one long one, and the states' own feedback (subtract, multiply, add) and the
// arithmetic throughput set the pace. The per-sample chain through all stages would take a
// multiply and a subtract per stage, one after the other.
//
// Rows run back to back: block j starts the next row j·Lag iterations after block 0 does. So
// in every period of `count` iterations, block j moves to its next row at iteration j·Lag
// (storing the finished row's states, loading the next one's) and has the last sample of the
// row it leaves, whose outputs are the taps, in the iteration before (block 0 in the period's
// last iteration). A row takes its input from the hop's sample slots and its last block writes
// its output back into them, which the next row reads a period later: so the last block's
// delay, (span − 1)·Lag, must be below count − 1. An extra period lets the last blocks finish;
// blocks outside any row work on scratch slots and on states that are stored already or not
// loaded yet.

#define SIBREL_WAVEFRONT_INLINE inline __attribute__ ((always_inline))

/** Where row ρ's states and taps live: in the chain's own arrays, except for a last row only
    partly filled with real stages, which works on padded copies. */
struct RowLayout
{
    Pair* states;
    float *snapLeft, *snapRight;
    int rowSize, fullRows;
    Pair* tailStates;
    float *tailLeft, *tailRight;

    int offset (int row, int stage) const noexcept { return row < fullRows ? row * rowSize + stage : stage; }
    Pair& state (int row, int stage) const noexcept
    {
        return (row < fullRows ? states : tailStates)[offset (row, stage)];
    }
    float* left (int row, int stage) const noexcept
    {
        return (row < fullRows ? snapLeft : tailLeft) + offset (row, stage);
    }
    float* right (int row, int stage) const noexcept
    {
        return (row < fullRows ? snapRight : tailRight) + offset (row, stage);
    }
};

template <class P, int B, int NB, int Lag>
struct Wavefront
{
    using V = typename P::V;
    static constexpr int pairs = P::pairs, K = B * NB, span = pairs * NB;
    static constexpr int rowChanges = (span - 1) * Lag + 1; // iterations 0 .. (span − 1)·Lag

    const RowLayout& layout;
    const int rows, count;
    Pair* const signal;
    const V lambda;

    /** Entries of the ring that passes each block's output on, written Lag iterations before
        they are read. */
    static constexpr int ring = Lag < 4 ? 4 : (Lag < 8 ? 8 : 16);
    static_assert (Lag < 16, "ring too short");

    /** All blocks, one sample each, in iteration i: pair 0's first block takes the hop's
        sample slot inSlot, the row's last block gives its output to slot outSlot, and every
        other block takes what the block before it put into `passing` Lag iterations ago.
        Block `captured` of each pair (none if negative) also leaves every stage's output in
        `lanes`. */
    SIBREL_WAVEFRONT_INLINE void iterate (V (&d)[K], V (*passing)[NB], int i, int inSlot, int outSlot,
                                          int captured = -1, double (*lanes)[2 * pairs] = nullptr) const noexcept
    {
        V* const now = passing[i & (ring - 1)];
        V* const later = passing[(i + Lag) & (ring - 1)];
#pragma GCC unroll 32
        for (int b = 0; b < NB; ++b)
        {
            V x = b == 0 ? P::template setPair<0> (now[0], signal[inSlot]) : now[b];
#pragma GCC unroll 32
            for (int m = b * B; m < b * B + B; ++m)
            {
                // Through an empty asm statement, so that the compiler computes the state
                // here rather than where the next iteration needs it, which keeps both operands
                // alive and spills them; and on a copy, as an array element there would keep
                // the whole array in memory.
                V state = d[m];
                allPass<P> (state, x, lambda);
                __asm__("" : "+v"(state));
                d[m] = state;
                if (b == captured)
                    P::toLanes (lanes[m - b * B], x);
            }
            if (b + 1 < NB)
                later[b + 1] = x;
            else
            {
                signal[outSlot] = P::template getPair<pairs - 1> (x);
                later[0] = P::shiftPairs (x); // pair p's output is pair p + 1's input
            }
        }
    }

    /** Where a period stores the states and taps of the rows its blocks leave and loads the
        states of the rows they enter (a scratch row where there is no such row: first and
        extra period), and where the hop's samples are: sample s of the row before (s < 0) in
        slot s + beforeRows, of the row entered in slot s + afterRows. */
    struct Period
    {
        Pair *leaving, *entering;
        float *leavingLeft, *leavingRight;
        int beforeRows, afterRows;
    };

    /** Block j (dispatched to J) leaves one row and enters the next. */
    template <int J>
    SIBREL_WAVEFRONT_INLINE void changeRows (V (&d)[K], int j, const Period& period) const noexcept
    {
        if constexpr (J < span)
        {
            if (j != J)
                return changeRows<J + 1> (d, j, period);
            constexpr int p = J / NB, firstStage = (J % NB) * B;
#pragma GCC unroll 32
            for (int m = firstStage; m < firstStage + B; ++m)
            {
                period.leaving[p * K + m] = P::template getPair<p> (d[m]);
                d[m] = P::template setPair<p> (d[m], period.entering[p * K + m]);
            }
        }
    }

    /** Block j's stage outputs in `lanes` (its pair's lanes), as the taps of its stages in a
        row whose taps start at snapLeft / snapRight. */
    static void storeTaps (const double (*lanes)[2 * pairs], int j, float* snapLeft, float* snapRight) noexcept
    {
        const int p = j / NB, first = p * K + (j % NB) * B;
        for (int i = 0; i < B; ++i)
        {
            snapLeft[first + i] = static_cast<float> (lanes[i][2 * p]);
            snapRight[first + i] = static_cast<float> (lanes[i][2 * p + 1]);
        }
    }

    SIBREL_WAVEFRONT_INLINE void run() const noexcept
    {
        V d[K];
        for (V& v : d)
            v = P::zero();

        constexpr int rowSize = pairs * K;
        Pair scratchStates[rowSize] = {};
        float scratchTaps[rowSize];
        double lanes[B][2 * pairs];
        V passing[ring][NB];
        for (auto& entry : passing)
            for (V& v : entry)
                v = P::zero();

        constexpr int lastBlock = (span - 1) * Lag; // its sample is u − lastBlock
        int i = 0;                                  // iterations so far, for `passing`
        for (int r = 0; r <= rows; ++r)
        {
            // Sample s of the row before is in slot s + count (s < 0 here), of this row in
            // slot s; slots count .. 2·count − 1 are scratch for blocks outside any row.
            const Period period{ r > 0 ? &layout.state (r - 1, 0) : scratchStates,
                                 r < rows ? &layout.state (r, 0) : scratchStates,
                                 r > 0 ? layout.left (r - 1, 0) : scratchTaps,
                                 r > 0 ? layout.right (r - 1, 0) : scratchTaps,
                                 r > 0 ? count : 2 * count,
                                 r < rows ? 0 : count };

            // Block j changes rows at iteration j·Lag, and has the last sample of the row it
            // leaves in the iteration before.
            for (int u = 0; u < rowChanges; ++u, ++i)
            {
                if (u % Lag == 0)
                    changeRows<0> (d, u / Lag, period);
                const int ending = (u + 1) % Lag == 0 && (u + 1) / Lag < span ? (u + 1) / Lag : -1;
                const int out = u - lastBlock + (u >= lastBlock ? period.afterRows : period.beforeRows);
                iterate (d, passing, i, u + period.afterRows, out, ending >= 0 ? ending % NB : -1, lanes);
                if (ending >= 0)
                    storeTaps (lanes, ending, period.leavingLeft, period.leavingRight);
            }
            if (r == rows)
                break;

            int u = rowChanges;
            for (; u < count - 1; ++u, ++i)
                iterate (d, passing, i, u, u - lastBlock);
            iterate (d, passing, i, u, u - lastBlock, 0, lanes); // block 0 has the row's last sample
            ++i;
            storeTaps (lanes, 0, layout.left (r, 0), layout.right (r, 0));
        }
    }
};

/** Runs `stages` stages from `states` over `count` samples of `signal` (2·count slots, the
    second half scratch) as rows of pairs × NB·B stages, a last, partly filled row on padded
    copies, and writes the taps of the last sample. Returns false, doing nothing, when the hop
    is too short for this shape. */
template <class P, int B, int NB, int Lag>
bool runWavefront (Pair* states, Pair* signal, int count, int stages, double lambda, float* snapLeft,
                   float* snapRight) noexcept
{
    using W = Wavefront<P, B, NB, Lag>;
    constexpr int rowSize = P::pairs * B * NB;
    if (W::rowChanges >= count)
        return false;
    if (stages <= 0)
        return true;

    const int fullRows = stages / rowSize, tail = stages - fullRows * rowSize;
    Pair tailStates[rowSize];
    float tailLeft[rowSize], tailRight[rowSize];
    Pair* const tailOrigin = states + fullRows * rowSize;
    for (int i = 0; i < rowSize; ++i)
        tailStates[i] = i < tail ? tailOrigin[i] : Pair{};

    const RowLayout layout{ states, snapLeft, snapRight, rowSize, fullRows, tailStates, tailLeft, tailRight };
    const W wavefront{ layout, fullRows + (tail > 0 ? 1 : 0), count, signal, P::set1 (lambda) };
    wavefront.run();

    for (int i = 0; i < tail; ++i)
    {
        tailOrigin[i] = tailStates[i];
        snapLeft[fullRows * rowSize + i] = tailLeft[i];
        snapRight[fullRows * rowSize + i] = tailRight[i];
    }
    return true;
}

#undef SIBREL_WAVEFRONT_INLINE
