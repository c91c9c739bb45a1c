#include "engine/WarpedDelayLine.h"

#include <algorithm>
#include <iterator>

namespace sibrel
{

namespace
{
using Pair = WarpedDelayLine::Pair;

/** One all-pass stage; `d` is its state, `x` enters and leaves as the stage output. */
inline void stage(double& d, double& x, double lambda) noexcept
{
    const double out = d - lambda * x;
    d = lambda * out + x;
    x = out;
}

/** K consecutive stages over the whole hop. The states live in registers for the group,
    and sample s + 1 can enter the first stage while sample s is still in the later ones. */
template <int K>
void runGroup(Pair* states, Pair* signal, int count, double lambda, float* snapLeft,
              float* snapRight) noexcept
{
    double dl[K], dr[K];
    for (int m = 0; m < K; ++m)
    {
        dl[m] = states[m].left;
        dr[m] = states[m].right;
    }

    for (int s = 0; s < count - 1; ++s)
    {
        double xl = signal[s].left, xr = signal[s].right;
        for (int m = 0; m < K; ++m)
        {
            stage(dl[m], xl, lambda);
            stage(dr[m], xr, lambda);
        }
        signal[s] = { xl, xr };
    }

    // The last sample of the hop is the one whose taps are captured.
    double xl = signal[count - 1].left, xr = signal[count - 1].right;
    for (int m = 0; m < K; ++m)
    {
        stage(dl[m], xl, lambda);
        stage(dr[m], xr, lambda);
        snapLeft[m] = static_cast<float>(xl);
        snapRight[m] = static_cast<float>(xr);
    }
    signal[count - 1] = { xl, xr };

    for (int m = 0; m < K; ++m)
        states[m] = { dl[m], dr[m] };
}
} // namespace

void WarpedDelayLine::clear() noexcept
{
    std::fill(std::begin(stages), std::end(stages), Pair{});
}

void WarpedDelayLine::processHop(const Pair* input, int count, int taps, double lambda,
                                 float* snapLeft, float* snapRight) noexcept
{
    constexpr int groupSize = 8;

    count = std::clamp(count, 1, maxHop);
    taps = std::clamp(taps, 1, maxTaps);

    Pair signal[maxHop];
    std::copy(input, input + count, signal);
    snapLeft[0] = static_cast<float>(signal[count - 1].left);
    snapRight[0] = static_cast<float>(signal[count - 1].right);

    int j = 1;
    for (; j + groupSize <= taps; j += groupSize)
        runGroup<groupSize>(stages + j, signal, count, lambda, snapLeft + j, snapRight + j);
    for (; j < taps; ++j)
        runGroup<1>(stages + j, signal, count, lambda, snapLeft + j, snapRight + j);
}

void WarpedDelayLine::processSampleReference(Pair input, int taps, double lambda,
                                             float* snapLeft, float* snapRight) noexcept
{
    taps = std::clamp(taps, 1, maxTaps);

    double xl = input.left, xr = input.right;
    if (snapLeft != nullptr)
    {
        snapLeft[0] = static_cast<float>(xl);
        snapRight[0] = static_cast<float>(xr);
    }

    for (int j = 1; j < taps; ++j)
    {
        stage(stages[j].left, xl, lambda);
        stage(stages[j].right, xr, lambda);
        if (snapLeft != nullptr)
        {
            snapLeft[j] = static_cast<float>(xl);
            snapRight[j] = static_cast<float>(xr);
        }
    }
}

} // namespace sibrel
