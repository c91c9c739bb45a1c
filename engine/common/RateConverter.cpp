#include "engine/common/RateConverter.h"
#include "engine/common/Maths.h"

#include <algorithm>
#include <numeric>

namespace sibrel
{
namespace
{

/** Sum of weights[0..count), in four interleaved partial sums: the single running sum of a
    plain loop is bound by the adder's latency, not by the work. */
double sumOf (const double* weights, int count) noexcept
{
    double s[4] = {};
    int i = 0;
    for (; i + 4 <= count; i += 4)
        for (int lane = 0; lane < 4; ++lane)
            s[lane] += weights[i + lane];
    for (; i < count; ++i)
        s[0] += weights[i];
    return (s[0] + s[1]) + (s[2] + s[3]);
}

/** Σ weights[i] · samples[first − i] for i in [0, count), over a contiguous run of samples
    read backwards, likewise in interleaved partial sums. */
double dotBackwards (const double* weights, const float* samples, int first, int count) noexcept
{
    double s[4] = {};
    int i = 0;
    for (; i + 4 <= count; i += 4)
        for (int lane = 0; lane < 4; ++lane)
            s[lane] += weights[i + lane] * (double) samples[first - i - lane];
    for (; i < count; ++i)
        s[0] += weights[i] * (double) samples[first - i];
    return (s[0] + s[1]) + (s[2] + s[3]);
}

} // namespace

void RateConverter::buildKernel()
{
    kernel.assign ((size_t) kernelSize, 0.0f);

    for (int i = 0; i < kernelSize; ++i)
    {
        const double x = i * 0.0009765625;
        const double sinc = i == 0 ? 0.9 : std::sin (2.8274333882308138 * x) / (pi * x);
        const double window = 0.42 + 0.5 * std::cos (pi * x * 0.03125) + 0.08 * std::cos (2.0 * pi * x * 0.03125);
        kernel[(size_t) i] = (float) (window * sinc);
    }
}

void RateConverter::allocate (double hostRate)
{
    const auto needed = 8 + (int64_t) (64.0 * hostRate / 8000.0);
    int64_t size = 1;
    while (size < needed)
        size <<= 1;

    historyLeft.assign ((size_t) size, 0.0f);
    historyRight.assign ((size_t) size, 0.0f);
    historyMask = (int32_t) (size - 1);

    // The most input-side taps any ratio at this host rate can need (ratio 8000/host).
    weights.assign ((size_t) std::ceil (64.0 * hostRate / 8000.0) + 3, 0.0);
}

void RateConverter::configure (double hostRate, double internalRate) noexcept
{
    // Internal rates above the host rate run at the host rate (inactive), below 8000 Hz at 8000 Hz.
    const double r = internalRate / hostRate;
    double internal = internalRate;
    if (! (r < 1.0))
        internal = hostRate;
    else if (r < 8000.0 / hostRate)
        internal = 8000.0;

    // Whole millihertz make an exact fraction of every rate a host uses.
    const auto hostMilli = std::max<int64_t> (1, std::llround (hostRate * 1000.0));
    const auto internalMilli = std::clamp<int64_t> (std::llround (internal * 1000.0), 1, hostMilli);
    const auto common = std::gcd (hostMilli, internalMilli);
    internalStep = internalMilli / common;
    hostStep = hostMilli / common;

    ratio = (double) internalStep / (double) hostStep;
    active = ratio < 0.999999999;
    taps = (int32_t) std::ceil (64.0 / ratio) + 2;
    // allocate() for this host rate leaves room for every tap; stay inside it regardless.
    taps = std::min (taps, (int32_t) weights.size());
    forgetWeights();
    restart();
}

void RateConverter::forgetWeights() noexcept
{
    downWeightsPhase = -1;
    for (auto& phase : upPhases)
        phase.phase = -1;
}

void RateConverter::restartAt (int64_t hostSamples) noexcept
{
    historyWrite = ringWrite = 0;
    historyFill = ringFill = 0;

    // After N host samples, floor ((N − 1)·ratio) + 1 internal samples have been made and used,
    // which leaves the phase N·internalStep − that count·hostStep; in remainders, free of overflow.
    downPhase = upPhase = 0;
    if (hostSamples > 0)
        downPhase = upPhase = internalStep - hostStep + (hostSamples - 1) % hostStep * internalStep % hostStep;
}

int RateConverter::convertDown (const float* left, const float* right, int n) noexcept
{
    int made = 0;

    for (int j = 0; j < n; ++j)
    {
        historyLeft[(size_t) historyWrite] = left[j];
        historyRight[(size_t) historyWrite] = right[j];
        historyFill = std::min (historyFill, historyMask) + 1;

        // Every internal sample due by this host sample. It lies downPhase / internalStep host
        // samples back, downPhase / hostStep internal samples; the kernel, stretched by 1/ratio,
        // sits 32/ratio host samples before it.
        for (; downPhase >= 0; downPhase -= hostStep)
        {
            // Weights for every tap (the sum includes taps with no history yet), then the
            // products over the taps that have history.
            // At whole-number rate ratios every internal sample lands at the same phase, so
            // its weights are those of the previous one.
            if (downPhase != downWeightsPhase)
            {
                const double offset = (double) downPhase / (double) hostStep + 32.0;
                for (int k = 0; k < taps; ++k)
                    weights[(size_t) k] = kernelAt (std::abs (offset - k * ratio));
                downWeightSum = sumOf (weights.data(), taps);
                downWeightsPhase = downPhase;
            }
            const double weightSum = downWeightSum;

            // The ring is read backwards from the newest sample, in at most two contiguous runs.
            const int filled = std::min (taps, historyFill);
            const int firstRun = std::min (filled, historyWrite + 1);
            const int secondRun = filled - firstRun;
            const int wrapTo = historyMask;
            double sumLeft = dotBackwards (weights.data(), historyLeft.data(), historyWrite, firstRun);
            double sumRight = dotBackwards (weights.data(), historyRight.data(), historyWrite, firstRun);
            sumLeft += dotBackwards (weights.data() + firstRun, historyLeft.data(), wrapTo, secondRun);
            sumRight += dotBackwards (weights.data() + firstRun, historyRight.data(), wrapTo, secondRun);

            // Dividing by the full weight sum gives unit gain at DC, and never divides by zero
            // right after a restart.
            internalLeft[made] = (float) (sumLeft / weightSum);
            internalRight[made] = (float) (sumRight / weightSum);
            ++made;
        }

        historyWrite = (historyWrite + 1) & historyMask;
        downPhase += internalStep;
    }

    return made;
}

const RateConverter::UpPhase& RateConverter::upPhaseFor (int64_t phaseSinceNewest) noexcept
{
    // Simple rate ratios revisit a handful of output phases over and over.
    for (const auto& phase : upPhases)
        if (phase.phase == phaseSinceNewest)
            return phase;

    auto& phase = upPhases[nextUpPhase];
    nextUpPhase = (nextUpPhase + 1) % upPhaseCache;
    const double d = (double) phaseSinceNewest / (double) hostStep;
    for (int l = 0; l < upTaps; ++l)
        phase.weights[l] = kernelAt (std::abs (32.0 - l - d));
    phase.sum = sumOf (phase.weights, upTaps);
    phase.phase = phaseSinceNewest;
    return phase;
}

void RateConverter::convertUp (float* left, float* right, int n, int made) noexcept
{
    int k = 0;

    for (int j = 0; j < n; ++j)
    {
        // Every internal sample due by this output sample, by the same test as convertDown(),
        // which therefore has made it in this chunk.
        for (; upPhase >= 0 && k < made; upPhase -= hostStep)
        {
            ringLeft[ringWrite] = internalLeft[k];
            ringRight[ringWrite] = internalRight[k];
            ringWrite = (ringWrite + 1) & (ringSize - 1);
            ringFill = std::min (ringFill + 1, ringSize);
            ++k;
        }

        // The output lies (upPhase + hostStep) / hostStep internal samples after the newest one.
        const auto& phase = upPhaseFor (upPhase + hostStep);
        const double* upWeights = phase.weights;
        const double weightSum = phase.sum;

        const int filled = std::min (upTaps, ringFill);
        const int newest = (ringWrite - 1) & (ringSize - 1);
        const int firstRun = std::min (filled, newest + 1);
        double sumLeft = dotBackwards (upWeights, ringLeft, newest, firstRun);
        double sumRight = dotBackwards (upWeights, ringRight, newest, firstRun);
        sumLeft += dotBackwards (upWeights + firstRun, ringLeft, ringSize - 1, filled - firstRun);
        sumRight += dotBackwards (upWeights + firstRun, ringRight, ringSize - 1, filled - firstRun);

        left[j] = (float) (sumLeft / weightSum);
        right[j] = (float) (sumRight / weightSum);
        upPhase += internalStep;
    }
}

} // namespace sibrel
