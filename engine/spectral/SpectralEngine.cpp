/*
 * Runs the analysis side of the spectral engine, from setup through each hop's band levels.
 * Construction builds real FFTs for 4096 and 8192 points and the direct-DFT storage, and
 * allocateStorage sizes the dry delay and the level history from the host rate. prepare picks the
 * frame order, sanitises the settings, rebuilds the layout, computes gains and resets. Each hop,
 * analyseHop windows both channels' tap snapshots and transforms them. It then sums weighted bin
 * powers per band, or uses a direct DFT for narrow bands, and stores each level in the band's
 * history row. The delayed level is read back from that row by interpolation. analyseHop wraps
 * positions with historyLength − 1, so it relies on allocateStorage having made historyLength a
 * power of two.
 */
#include "engine/spectral/SpectralEngine.h"

#include "engine/spectral/AnalysisWindows.h"

#include "engine/common/Maths.h"

#include <algorithm>
#include <cmath>

namespace sibrel
{

namespace
{
} // namespace

// Orders 12 and 13 give the 4096- and 8192-point transforms that configureWindow chooses between.
// The direct tables hold, for each band and each point, a cosine part and a sine part of
// directBlock entries.
SpectralEngine::SpectralEngine()
    : levelHistory (2 * maxBands, 0.0f),
      directTables (static_cast<size_t> (maxBands) * directPoints * 2 * directBlock, 0.0f),
      directBlockPhasors (static_cast<size_t> (maxBands) * directPoints * 2 * directBlocks, 0.0), realFftSmall (12),
      realFftLarge (13)
{
    analysisWindow (128); // generate the window tables here, never on the audio thread
    // The value -1 marks a bin that belongs to no band.
    std::fill (std::begin (binBand), std::end (binBand), -1);
}

SpectralEngine::~SpectralEngine() = default;

void SpectralEngine::allocateStorage (double hostRate)
{
    // Half a second of pairs plus a hop covers the largest latency (the delay budget stops
    // at 500 ms); the history needs one entry per hop of that, and a little slack.
    const int64_t frames = 36 + static_cast<int64_t> (std::trunc (hostRate * 0.5));
    dryDelay.allocate (frames);
    // At 48 kHz, frames is 36 + 24000 = 24036. The hop count is rounded up to a power of two, so
    // positions can wrap with a mask.
    historyLength = static_cast<int32_t> (nextPowerOfTwo (frames / hopSize + 4));

    // The layout is channel, then history row, then historyLength entries per row, which is the
    // indexing analyseHop uses.
    levelHistory.assign (2 * static_cast<size_t> (maxBands) * historyLength, 0.0f);
    historyWritePos = historyFill = 0;
}

void SpectralEngine::setSampleRate (double rate)
{
    sampleRate = rate;
    // prepare (double, …) calls this before the layout is rebuilt, because the carrier design
    // reads the pink table and the sample rate.
    pinkTable.build (rate);
}

void SpectralEngine::prepare (int order, const EngineSettings& newSettings)
{
    // Orders outside 7 to 12 fall back to 7: order 10 gives frameSize 1024, while order 13 gives
    // 128.
    fftOrder = order >= 7 && order <= 12 ? order : 7;
    frameSize = 1 << fftOrder;
    hopCounter = 0;
    analysisRunning = false; // the reset below starts it from silence
    heldLatency = 0;
    settings = sanitisedSettings (newSettings);

    smoothingCoef = smoothingCoefficient (sampleRate);
    subsonic.prepare (sampleRate);
    jumpSmoothedControls();
    for (SpectralChannel& ch : channels)
        std::fill (std::begin (ch.fftBuffer), std::end (ch.fftBuffer), 0.0f);

    std::fill (std::begin (peakMeter), std::end (peakMeter), 0.0f);
    rebuild();
    applySettings();
    // Smoothed gains start exactly at their targets, so a fresh prepare does not ramp.
    std::copy (std::begin (bandGainTarget), std::end (bandGainTarget), bandGainSmoothed);

    // A fixed seed makes the noise carriers repeat the same sequence after every prepare.
    reset (fixedNoiseSeed);
}

void SpectralEngine::prepare (double rate, const EngineSettings& newSettings)
{
    setSampleRate (rate);
    prepare (newSettings.fftOrder, newSettings);
}

void SpectralEngine::applySettings (const EngineSettings& newSettings)
{
    // NaN compares unequal, so a damaged value counts as a change.
    const bool layoutChanged =
        settings.bandCount != newSettings.bandCount || settings.minFrequency != newSettings.minFrequency
        || settings.maxFrequency != newSettings.maxFrequency || settings.fftLowDelayMs != newSettings.fftLowDelayMs;
    settings = newSettings;
    if (layoutChanged)
        rebuild();
    // Passes immediate as false, unlike rebuild, which passes true.
    updateCarrierBandwidth (false);
    applySettings();
}

void SpectralEngine::reset (uint32_t seed)
{
    clearAnalysis();
    // Marks the analysis as running, so a later layout rebuild carries the state over instead of
    // starting from silence.
    analysisRunning = true;
    fade.active = false;
    std::copy (std::begin (bandGainTarget), std::end (bandGainTarget), bandGainSmoothed);
    jumpSmoothedControls();
    subsonic.reset();

    for (int c = 0; c < 2; ++c)
    {
        SpectralChannel& ch = channels[c];
        // Every band up to maxBands is reseeded and reset, not just the active ones. The seed
        // depends on the band and channel indices.
        for (int b = 0; b < maxBands; ++b)
        {
            ch.noise[b].seed (seed, b, c);
            ch.oscillator[b].reset (settings.carrier);
            ch.carrierFilter[b].reset();
        }
    }
}

void SpectralEngine::applySettings()
{
    settings = sanitisedSettings (settings);

    // A NaN time compares false and so takes the minimum.
    const double attackMs = settings.attackMs >= 0.5f ? settings.attackMs : 0.5;
    const double releaseMs = settings.releaseMs >= 5.0f ? settings.releaseMs : 5.0;
    // For example, an attack of 10 ms at 48 kHz gives exp(−1/480) ≈ 0.99792.
    attackCoef = std::exp (-1.0 / (attackMs * 0.001 * sampleRate));
    releaseCoef = std::exp (-1.0 / (releaseMs * 0.001 * sampleRate));

    for (int b = 0; b < maxBands; ++b)
    {
        const double db = std::isfinite (settings.bandGainDb[b]) ? settings.bandGainDb[b] : 0.0;
        // For example, −6 dB gives a gain of about 0.501. Anything at or below −60 dB gives
        // exactly zero, and a non-finite value counts as 0 dB, giving unity.
        bandGainTarget[b] = db <= -60.0 ? 0.0 : std::pow (10.0, db / 20.0);
    }
}

double SpectralEngine::groupDelayMs (double hz) const
{
    // The window's centroid in samples, converted to milliseconds and scaled by the warped
    // group-delay factor (1 − λ²)/(1 + λ² − 2λ·cos ω). For example, with warpCoef 0.5 at 0 Hz the
    // factor is 0.75/0.25 = 3.
    return windowMoment / windowEnergy * 1000.0 / sampleRate * (1.0 - warpCoef * warpCoef)
           / (1.0 + warpCoef * warpCoef - 2.0 * warpCoef * std::cos (2.0 * pi * hz / sampleRate));
}

void SpectralEngine::jumpSmoothedControls() { controls.jumpTo (ControlTargets::from (settings)); }

void SpectralEngine::clearAnalysis()
{
    delayLine.clear();
    for (SpectralChannel& ch : channels)
    {
        std::fill (std::begin (ch.tapSnapshot), std::end (ch.tapSnapshot), 0.0f);
        std::fill (std::begin (ch.level), std::end (ch.level), 0.0);
        std::fill (std::begin (ch.delayedLevel), std::end (ch.delayedLevel), 0.0);
        std::fill (std::begin (ch.envelope), std::end (ch.envelope), 0.0);
    }
    hopCounter = 0;
    hopsSinceFlush = 0;
    historyWritePos = historyFill = 0;
    for (int b = 0; b < maxBands; ++b)
    {
        // Each band starts on its own history row. A fill of zero makes the history read as
        // silence until new levels arrive.
        historyRow[b] = b;
        rowFill[b] = 0;
    }
    dryDelay.clear();
    std::fill (std::begin (peakMeter), std::end (peakMeter), 0.0f);
    for (auto& powers : directPower)
        std::fill (std::begin (powers), std::end (powers), 0.0);
    // Direct-DFT bands restart from zero power, and the turns begin again with the first of them.
    directTurn = 0;
}

//==============================================================================================

float* SpectralEngine::directTable (int band, int point, int part) noexcept
{
    // Part 0 is the cosine table and part 1 the sine table, as buildDirectTables writes them.
    return directTables.data() + ((static_cast<size_t> (band) * directPoints + point) * 2 + part) * directBlock;
}

const float* SpectralEngine::directTable (int band, int point, int part) const noexcept
{
    return directTables.data() + ((static_cast<size_t> (band) * directPoints + point) * 2 + part) * directBlock;
}

double* SpectralEngine::directBlockPhasor (int band, int point, int part) noexcept
{
    return directBlockPhasors.data() + ((static_cast<size_t> (band) * directPoints + point) * 2 + part) * directBlocks;
}

const double* SpectralEngine::directBlockPhasor (int band, int point, int part) const noexcept
{
    return directBlockPhasors.data() + ((static_cast<size_t> (band) * directPoints + point) * 2 + part) * directBlocks;
}

double SpectralEngine::directBandPower (int band, const float* taps) const noexcept
{
    double sum = 0.0;
    for (int s = 0; s < directPoints; ++s)
    {
        const float* cosTable = directTable (band, s, 0);
        const float* sinTable = directTable (band, s, 1);
        const double* blockCos = directBlockPhasor (band, s, 0);
        const double* blockSin = directBlockPhasor (band, s, 1);
        double re = 0.0, im = 0.0;
        // Taps are summed in blocks of directBlock, and the last block is shorter when tapCount is
        // not a multiple of it.
        for (int m = 0, first = 0; first < tapCount; ++m, first += directBlock)
        {
            // Σ x·e^(jθ·r) over the block, turned by the block's own phasor.
            const float* x = taps + first;
            const int count = std::min (directBlock, tapCount - first);
            double blockRe = 0.0, blockIm = 0.0;
            for (int r = 0; r < count; ++r)
            {
                blockRe += static_cast<double> (x[r]) * cosTable[r];
                blockIm += static_cast<double> (x[r]) * sinTable[r];
            }
            re += blockCos[m] * blockRe - blockSin[m] * blockIm;
            // Subtracting the imaginary part conjugates the sum, giving X(θ) = Σ x·e^(−jθi), the
            // same sign convention as the FFT.
            im -= blockSin[m] * blockRe + blockCos[m] * blockIm;
        }
        sum += re * re + im * im;
    }
    // Midpoint rule over the band's warped width with four points.
    return (warpedEdge[band + 1] - warpedEdge[band]) * sum / (4.0 * pi * windowEnergy);
}

void SpectralEngine::windowAndTransform() noexcept
{
    const int taps = tapCount;
    // The FFT is chosen from the fftSize that configureWindow set, which is either 4096 or 8192.
    RealFft& fft = fftSize == 8192 ? realFftLarge : realFftSmall;
    for (int c = 0; c < 2; ++c)
    {
        for (int i = 0; i < taps; ++i)
            windowedTaps[c][i] = window[i] * channels[c].tapSnapshot[i];
        fft.forward (windowedTaps[c], taps, channels[c].fftBuffer); // the zero padding is implied
    }
}

void SpectralEngine::sumBinPowers (const float* spectrum, double* power) const noexcept
{
    // All maxBands entries are cleared, so bands with no run read as zero power.
    std::fill (power, power + maxBands, 0.0);
    for (int r = 0; r < binRunCount; ++r)
    {
        // Two partial sums: the adds of neighbouring bins need not wait for each other.
        const BinRun run = binRuns[r];
        double even = 0.0, odd = 0.0;
        // For example, a run with first 5 and end 8 sums bins 5 and 6 in the paired loop and bin 7
        // in the tail.
        int k = run.first;
        for (; k + 1 < run.end; k += 2)
        {
            const double re0 = spectrum[2 * k], im0 = spectrum[2 * k + 1];
            const double re1 = spectrum[2 * k + 2], im1 = spectrum[2 * k + 3];
            even += (re0 * re0 + im0 * im0) * binWeight[k];
            odd += (re1 * re1 + im1 * im1) * binWeight[k + 1];
        }
        if (k < run.end)
        {
            const double re = spectrum[2 * k], im = spectrum[2 * k + 1];
            even += (re * re + im * im) * binWeight[k];
        }
        power[run.band] += even + odd;
    }
}

void SpectralEngine::analyseHop() noexcept
{
    const int bandCount = std::clamp (settings.bandCount, 1, maxBands);
    const int historyMask = historyLength - 1;

    windowAndTransform();

    // A direct sum passes over every tap, and a layout of many very narrow bands (a range that
    // collapsed, or a hundred bands within an octave) would spend several blocks' time on them
    // in one hop. Beyond the budget they take turns, each keeping its last power in between:
    // so narrow a band's level moves slowly against the frame they are measured over.
    int directBands = 0;
    for (int b = 0; b < bandCount; ++b)
        directBands += usesDirectDft[b] ? 1 : 0;
    // For example, with 5 direct bands, perHop 2 and directTurn 0, one hop measures ordinals 0 and
    // 1, the next 2 and 3. The one after that measures 4 and 0, because (0 − 4 + 5) % 5 = 1 < 2.
    const int perHop = std::max (1, directTapBudget / tapCount);
    const bool inTurns = directBands > perHop;
    const int firstTurn = inTurns ? directTurn % directBands : 0;
    auto measuredNow = [&] (int ordinal)
    { return ! inTurns || (ordinal - firstTurn + directBands) % directBands < perHop; };

    for (int c = 0; c < 2; ++c)
    {
        SpectralChannel& ch = channels[c];
        double power[maxBands];
        sumBinPowers (ch.fftBuffer, power);
        for (int b = 0, ordinal = 0; b < bandCount; ++b)
            if (usesDirectDft[b])
            {
                if (measuredNow (ordinal++))
                    directPower[c][b] = directBandPower (b, windowedTaps[c]);
                // A band that is not measured this hop reuses the power stored at its last turn.
                power[b] = directPower[c][b];
            }

        float* history = levelHistory.data() + static_cast<size_t> (c) * maxBands * historyLength;
        for (int b = 0; b < bandCount; ++b)
        {
            // Negative power from rounding is clamped to zero before the square root.
            const double level = std::sqrt (std::max (power[b], 0.0));
            ch.level[b] = level;

            const int32_t row = historyRow[b];
            float* bandHistory = history + static_cast<size_t> (row) * historyLength;
            bandHistory[historyWritePos] = static_cast<float> (level);

            // Linear interpolation between the two hops around the band's delay. Entries
            // older than the last reset (or than what a layout change carried over) read as
            // silence, never as stale levels.
            const double d = bandDelaySamples[b] / hopSize;
            // For example, d = 2.25 reads the entries 2 and 3 hops back and gives a + 0.25·(bOlder
            // − a). When whole is 0, it reads the entry just written. The mask also wraps negative
            // positions, because the length is a power of two.
            const int whole = static_cast<int> (d);
            const int32_t fill = rowFill[row];
            const double a = fill >= whole ? bandHistory[(historyWritePos - whole) & historyMask] : 0.0;
            const double bOlder = fill > whole ? bandHistory[(historyWritePos - whole - 1) & historyMask] : 0.0;
            ch.delayedLevel[b] = a + (d - whole) * (bOlder - a);
        }
    }

    // In the example above, the turn moves to (4 + 2) % 5 = 1.
    directTurn = inTurns ? (firstTurn + perHop) % directBands : 0;
    historyWritePos = (historyWritePos + 1) & historyMask;
    historyFill = std::min (historyFill + 1, historyLength);
    for (int b = 0; b < bandCount; ++b)
        rowFill[historyRow[b]] = std::min (rowFill[historyRow[b]] + 1, historyLength);
}

} // namespace sibrel
