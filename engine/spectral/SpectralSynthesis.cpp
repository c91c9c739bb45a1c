// The spectral engine's block loop: analysis, band synthesis, output stage and the dry path
// delayed by the analysis latency. The band synthesis is the vectorised band loop both
// engines share (BandLoops.h), or the per-band loop below on the shared nextCarrier; the
// stages around the bands are the shared BlockScratch passes.

#include "engine/carriers/BandSynthesis.h"
#include "engine/spectral/SpectralEngine.h"

#include <algorithm>
#include <cmath>

namespace sibrel
{

namespace
{
constexpr double gainSnap = 1e-8;
} // namespace

void SpectralEngine::process (float* left, float* right, int n) noexcept
{
    std::fill (std::begin (peakMeter), std::end (peakMeter), 0.0f);

    const ControlTargets targets = ControlTargets::from (settings);
    const int bands = std::clamp (settings.bandCount, 1, maxBands);
    controls.recover (targets);
    recoverSmoothedGains (bandGainSmoothed, bandGainTarget, maxBands);

    for (int done = 0; done < n;)
    {
        const int chunk = std::min (n - done, BlockScratch::maxSamples);
        scratch.readInputs (left + done, right + done, chunk, controls, targets, smoothingCoef);
        analyseChunk (chunk, bands);

        synthesiseChunk (chunk, bands);
        if (fade.active)
            mixLayoutFade (chunk);

        delayDryChunk (chunk);
        scratch.writeOutputs (left + done, right + done, chunk, subsonic);
        done += chunk;
    }
}

void SpectralEngine::collectBandLevels (float* levels) const noexcept
{
    for (int i = 0; i < maxBands; ++i)
        levels[i] = std::max (levels[i], peakMeter[i]);
}

void SpectralEngine::analyseChunk (int samples, int bands) noexcept
{
    // The analysis does not depend on the synthesis: run it over the whole chunk first and
    // keep the delayed levels each stretch between hops starts with. A hop updates the
    // levels on the very sample that completes it, so that sample starts a new stretch.
    auto keepLevels = [this, bands] (int stretch)
    {
        for (int c = 0; c < 2; ++c)
            std::copy_n (channels[c].delayedLevel, bands, stretchLevel[stretch][c]);
    };

    stretchCount = 1;
    stretchStart[0] = 0;
    keepLevels (0);

    for (int t = 0; t < samples; ++t)
    {
        pushInput (scratch.analysis[0][t], scratch.analysis[1][t]);
        if (hopCounter != 0)
            continue; // no hop on this sample

        if (t > 0)
            stretchStart[stretchCount++] = t;
        keepLevels (stretchCount - 1);
    }
    stretchStart[stretchCount] = samples;
}

void SpectralEngine::setBandLoop (InstructionSet loop) noexcept
{
    loopInUse = bandLoopAvailable (loop) ? loop : fastestBandLoop();
}

void SpectralEngine::synthesiseChunk (int samples, int bands) noexcept
{
    if (loopInUse == InstructionSet::portable || ! vectorSpectralLoopHandles (channels, bands))
    {
        for (int ch = 0; ch < 2; ++ch)
            std::fill (scratch.synth[ch], scratch.synth[ch] + samples, 0.0);
        for (int i = 0; i < bands; ++i)
            synthesiseBand (i, samples);
        return;
    }

    // Both channels of a band smooth its gain from the same start.
    std::copy_n (bandGainSmoothed, bands, gainStart);

    SpectralBandSegment segment;
    segment.output[0] = scratch.synth[0];
    segment.output[1] = scratch.synth[1];
    segment.samples = samples;
    segment.carrier = settings.carrier;
    segment.attackCoef = attackCoef;
    segment.releaseCoef = releaseCoef;
    segment.gainCoef = smoothingCoef;
    segment.gainStart = gainStart;
    segment.gainTarget = bandGainTarget;
    segment.gainEnd = bandGainSmoothed;
    segment.work = bandLoopWork;
    segment.channels = channels;
    segment.carrierNorm = carrierNorm;
    segment.peakMeter = peakMeter;
    segment.bandCount = bands;
    segment.stretchLevel = stretchLevel;
    segment.stretchStart = stretchStart;
    segment.stretchCount = stretchCount;

    // Bands crossfading their noise carrier's width (the lowest, which settle slowest) run
    // per band after the vectorised loop has written the others.
    int perBandBelow = 0;
    for (int i = bands; i > 0 && perBandBelow == 0; --i)
        if (channels[0].carrierFilter[i - 1].isNoiseFading())
            perBandBelow = i;
    segment.firstBand = vectorLoopStart (perBandBelow, bands);
    renderSpectralBands (loopInUse, segment);
    for (int i = 0; i < segment.firstBand; ++i)
        synthesiseBand (i, samples);
}

void SpectralEngine::synthesiseBand (int i, int samples) noexcept
{
    // One band, both channels side by side, over the whole chunk (the levels change only
    // from one stretch to the next). The band's state is used in place; the sums are
    // declared apart from it, so the compiler need not reload the state after each store.
    PinkNoiseGenerator& noiseL = channels[0].noise[i];
    PinkNoiseGenerator& noiseR = channels[1].noise[i];
    CarrierOscillator& oscL = channels[0].oscillator[i];
    CarrierOscillator& oscR = channels[1].oscillator[i];
    CarrierFilter& filterL = channels[0].carrierFilter[i];
    CarrierFilter& filterR = channels[1].carrierFilter[i];
    double envL = channels[0].envelope[i], envR = channels[1].envelope[i];

    const double norm = carrierNorm[i];
    const int32_t carrierSetting = settings.carrier;
    const double attack = attackCoef, release = releaseCoef;
    const double k = smoothingCoef, target = bandGainTarget[i];
    double gain = bandGainSmoothed[i];
    double* __restrict outL = scratch.synth[0];
    double* __restrict outR = scratch.synth[1];
    double peak = 0.0;

    for (int s = 0; s < stretchCount; ++s)
    {
        const double levelL = stretchLevel[s][0][i], levelR = stretchLevel[s][1][i];
        const int end = stretchStart[s + 1];
        for (int t = stretchStart[s]; t < end; ++t)
        {
            // The gain is smoothed for this sample just before the band is synthesised.
            gain = (gain - target) * k + target;
            if (std::abs (gain - target) < gainSnap)
                gain = target;

            envL = followEnvelope (envL, levelL, attack, release);
            envR = followEnvelope (envR, levelR, attack, release);
            const double bL = nextCarrier (noiseL, oscL, filterL, norm, carrierSetting) * envL * gain;
            const double bR = nextCarrier (noiseR, oscR, filterR, norm, carrierSetting) * envR * gain;
            outL[t] += bL;
            outR[t] += bR;
            peak = std::max (peak, std::max (std::abs (bL), std::abs (bR)));
        }
    }

    channels[0].envelope[i] = envL, channels[1].envelope[i] = envR;
    bandGainSmoothed[i] = gain;
    peakMeter[i] = std::max (peakMeter[i], static_cast<float> (peak));
}

void SpectralEngine::delayDryChunk (int samples) noexcept
{
    // The clamped inputs are floats widened to double: the ring stores them exactly.
    for (int t = 0; t < samples; ++t)
    {
        float l = static_cast<float> (scratch.dry[0][t]), r = static_cast<float> (scratch.dry[1][t]);
        delayDry (l, r);
        scratch.dry[0][t] = l;
        scratch.dry[1][t] = r;
    }
}

} // namespace sibrel
