#pragma once

#include <cmath>
#include <cstdint>
#include <vector>

namespace sibrel
{

/** Converts host-rate chunks down to the internal processing rate, lets the engine render
    them and converts the result back up. One windowed-sinc table (Blackman over ±32 zero
    crossings, cutoff at 0.9 of the Nyquist frequency of the rate it is applied at) serves
    both directions, read with linear interpolation. Down and up together delay the signal
    by 64/ratio host samples.

    Positions are exact: the ratio is a reduced fraction of whole numbers (the rates taken to
    the millihertz), and both directions decide when an internal sample falls due by the same
    integer test, so they never disagree however long the converter runs.

    Storage is sized in allocate() and never again; process() allocates nothing. */
class RateConverter
{
public:
    static constexpr int kernelSize = 32769; // arguments 0 .. 32 in steps of 1/1024
    static constexpr int ringSize = 128;     // internal-rate samples waiting to go up
    static constexpr int maxChunk = 256;     // host samples per process() call
    static constexpr int maxInternalChunk = maxChunk + 2;
    static constexpr int upTaps = 66;

    /** Fills the kernel table. Once per lifetime, the first time it is found empty. */
    void buildKernel();
    bool hasKernel() const noexcept { return ! kernel.empty(); }

    /** Sizes the input histories for a host rate (8000 .. 384000 Hz). */
    void allocate (double hostRate);

    /** Sets the ratio for a host and internal rate and clears every position and count. */
    void configure (double hostRate, double internalRate) noexcept;

    /** Forgets everything taken in so far; history and ring contents stay but are not read. */
    void restart() noexcept { restartAt (0); }

    /** Like restart(), but positioned as if `hostSamples` host samples had already been
        converted: the next internal samples fall where they would at that point of a long run
        (0 or less: the very start). */
    void restartAt (int64_t hostSamples) noexcept;

    /** Converts n host samples of left and right in place, in chunks of at most 256.
        `render (l, r, m)` renders m internal-rate samples in place (it receives the host
        samples directly when the converter is inactive). */
    template <typename Render>
    void process (float* left, float* right, int n, Render&& render) noexcept;

    bool isActive() const noexcept { return active; }
    double getRatio() const noexcept { return ratio; }
    int historySize() const noexcept { return historyMask + 1; }
    int getTaps() const noexcept { return taps; }

    /** Host samples of delay the conversion adds (0 when inactive). */
    double latencySamples() const noexcept { return active ? 64.0 / ratio : 0.0; }

    /** The interpolated table value K(x) for x ≥ 0. */
    double kernelAt (double x) const noexcept
    {
        const double e = 1024.0 * x;
        if (e >= 32768.0)
            return 0.0;
        const auto j = (int) e;
        const double k0 = kernel[(size_t) j];
        return k0 + ((double) kernel[(size_t) j + 1] - k0) * (e - j);
    }

private:
    int convertDown (const float* left, const float* right, int n) noexcept;
    void convertUp (float* left, float* right, int n, int made) noexcept;

    std::vector<float> kernel;
    std::vector<float> historyLeft, historyRight;
    int32_t historyMask = 0;

    // ratio = internalStep / hostStep, a reduced fraction (both below 2^29).
    int64_t internalStep = 1, hostStep = 1;
    double ratio = 1.0;
    bool active = false;
    int32_t taps = 66;

    // Where each direction stands: (host samples so far)·internalStep − (internal samples so
    // far)·hostStep. The next internal sample falls due once its phase is ≥ 0; a host sample
    // adds internalStep, an internal sample takes hostStep. Both stay within ±hostStep.
    int64_t downPhase = 0, upPhase = 0;

    int32_t historyWrite = 0, historyFill = 0;
    float ringLeft[ringSize] = {}, ringRight[ringSize] = {};
    int32_t ringWrite = 0, ringFill = 0;

    float internalLeft[maxInternalChunk] = {}, internalRight[maxInternalChunk] = {};
    // Input-side weights, one per tap (sized in allocate()), kept for the phase they were made for.
    std::vector<double> weights;
    int64_t downWeightsPhase = -1;
    double downWeightSum = 1.0;

    // Output-side weights of the last few phases.
    struct UpPhase
    {
        int64_t phase = -1;
        double sum = 1.0;
        double weights[upTaps] = {};
    };
    static constexpr int upPhaseCache = 8;
    UpPhase upPhases[upPhaseCache];
    int nextUpPhase = 0;

    const UpPhase& upPhaseFor (int64_t phaseSinceNewest) noexcept;
    void forgetWeights() noexcept;
};

template <typename Render>
void RateConverter::process (float* left, float* right, int n, Render&& render) noexcept
{
    if (! active)
    {
        render (left, right, n);
        return;
    }

    for (int done = 0; done < n; done += maxChunk)
    {
        const int chunk = n - done < maxChunk ? n - done : maxChunk;
        const int made = convertDown (left + done, right + done, chunk);
        if (made > 0)
            render (internalLeft, internalRight, made);
        convertUp (left + done, right + done, chunk, made);
    }
}

} // namespace sibrel
