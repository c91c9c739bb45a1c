// The per-block frame around the wet path: settings and transport followed, the input stage
// (sanitising, input width), the wet path, the dry/wet mix against the delayed dry input, and
// the meters and readouts for the editor.

#include "engine/bands/BandLayout.h"
#include "engine/common/BlockStages.h"
#include "engine/common/InternalBlock.h"
#include "engine/common/VocoderEngine.h"
#include "plugin/SibrelProcessor.h"

#include <algorithm>
#include <cmath>

namespace
{
/** Largest absolute sample of the first `channels` channels (a buffer flagged clear counts 0). */
float peakOf (const juce::AudioBuffer<float>& buffer, int channels)
{
    if (buffer.hasBeenCleared())
        return 0.0f;
    float peak = 0.0f;
    for (int c = 0; c < std::min (channels, buffer.getNumChannels()); ++c)
    {
        const auto range = buffer.findMinMax (c, 0, buffer.getNumSamples());
        peak = std::max ({ peak, std::abs (range.getStart()), std::abs (range.getEnd()) });
    }
    return std::isfinite (peak) ? peak : 0.0f;
}

/** Folds a new peak into a decaying mailbox the editor empties. */
void foldPeak (std::atomic<float>& cell, float decay, float peak)
{
    const float held = cell.load() * decay;
    cell.exchange (std::isfinite (peak) ? std::max (held, peak) : held);
}
} // namespace

void SibrelProcessor::followSettings (sibrel::EngineSettings& s)
{
    // A new internal rate, mode or frame size: a configuration for it is prepared beside the
    // one playing and takes over when it sounds (a newer change waits for that).
    const double internalRate = internalRateFor (s.internalRate);
    wetPaths.startBlock();
    if (! wetPaths.isChanging() && wetPaths.needsHandover (internalRate, s))
    {
        wetPaths.begin (internalRate, s, nextSeed (s.carrier), linedUpLatency.load());
        readouts.effectiveInternalRate.store ((float) internalRate);
    }

    wetPaths.applySettings (s);
}

void SibrelProcessor::followHeardMode() noexcept
{
    // The meters of the other mode read their levels otherwise: they start from nothing.
    if (wetPaths.heard().isSpectral() == spectralHeard)
        return;
    spectralHeard = wetPaths.heard().isSpectral();
    for (auto& level : readouts.bandLevels)
        level.store (0.0f);
}

bool SibrelProcessor::followTransport (const sibrel::EngineSettings& s, int blockLength)
{
    bool isPlaying = false, hasPosition = false;
    int64_t position = 0;

    if (auto* head = getPlayHead())
        if (const auto info = head->getPosition())
        {
            isPlaying = info->getIsPlaying();
            if (const auto samples = info->getTimeInSamples())
            {
                hasPosition = true;
                position = *samples;
            }
        }

    const bool restart =
        isPlaying && (! wasPlaying || (hasPosition && hadSamplePosition && position != expectedSamplePosition));

    // "Fixed-seed pink" sounds the same every time playback starts or jumps.
    if (s.carrier == 1 && (restart || lastCarrier != 1))
    {
        wetPaths.restart (fixedNoiseSeed);
        clearDryDelay();
    }

    wasPlaying = isPlaying;
    hadSamplePosition = isPlaying && hasPosition;
    expectedSamplePosition = position + blockLength;
    lastCarrier = s.carrier;
    return restart;
}

void SibrelProcessor::processFrame (juce::AudioBuffer<float>& buffer, bool bypassedByHost)
{
    juce::ScopedNoDenormals noDenormals;

    const int numSamples = buffer.getNumSamples();
    const int numChannels = buffer.getNumChannels();
    if (numChannels == 0 || numSamples == 0)
        return;

    // Some hosts process before they prepare: nothing is sized yet, so the block is silent.
    if (! isPrepared())
    {
        buffer.clear();
        return;
    }

    auto s = buildSettings();
    const bool bypassNow = s.bypass || bypassedByHost;

    // Input width is applied here, never in the engines; the engines never see bypass.
    const double widthTarget = s.inputWidth;
    s.inputWidth = 1.0f;
    if (s.carrier >= 2)
        s.noiseWidth = 1.0f;
    s.bypass = false;

    followSettings (s);
    followLatency (numSamples);
    followTransport (s, numSamples);

    const int inputChannels = std::min (getTotalNumInputChannels(), numChannels);
    const float inputPeakNow = peakOf (buffer, inputChannels);

    const double w = sibrel::smoothingCoefficient (hostRate);
    sibrel::BlockContext context, incomingContext;
    context.settings = s;
    context.quantScale = sibrel::quantScaleFor (s.bitDepth);
    incomingContext.settings = s;
    incomingContext.quantScale = context.quantScale;

    float left[chunkLength] = {}, right[chunkLength] = {}, dryLeft[chunkLength] = {}, dryRight[chunkLength] = {};
    double wet[chunkLength] = {};

    // The frame smooths its own two controls (input width, wet amount) at the host rate with
    // the engines' smoother; noise width and gain are the engines' business.
    sibrel::ControlTargets targets;
    targets.inputWidth = widthTarget;
    targets.wet = bypassNow ? 0.0 : 1.0;
    controls.recover (targets);

    for (int offset = 0; offset < numSamples; offset += chunkLength)
    {
        const int n = std::min (chunkLength, numSamples - offset);

        // Input stage: non-finite samples become silence; width as mid/side.
        const float* inL = inputChannels > 0 ? buffer.getReadPointer (0, offset) : nullptr;
        const float* inR = inputChannels > 1 ? buffer.getReadPointer (1, offset) : inL;
        for (int j = 0; j < n; ++j)
        {
            double l = inL != nullptr ? inL[j] : 0.0;
            double r = inR != nullptr ? inR[j] : 0.0;
            if (! std::isfinite (l))
                l = 0.0;
            if (! std::isfinite (r))
                r = 0.0;
            dryLeft[j] = (float) l;
            dryRight[j] = (float) r;

            controls.step (targets, w);
            wet[j] = controls.wetSmoothed;
            const auto widened = sibrel::applyInputWidth (l, r, controls.inputWidthSmoothed);
            left[j] = (float) widened.left;
            right[j] = (float) widened.right;
        }

        wetPaths.render (context, incomingContext, left, right, n);

        // Output stage: the wet signal against the dry input delayed by the lined-up latency.
        for (int j = 0; j < n; ++j)
        {
            float delayedLeft = dryLeft[j], delayedRight = dryRight[j];
            dryDelay.push (delayedLeft, delayedRight);

            const double outL = sibrel::mixDryWetExact (delayedLeft, left[j], wet[j]);
            const double outR = sibrel::mixDryWetExact (delayedRight, right[j], wet[j]);
            if (numChannels == 1)
                buffer.setSample (0, offset + j, (float) ((outL + outR) * 0.5));
            else
            {
                buffer.setSample (0, offset + j, (float) outL);
                buffer.setSample (1, offset + j, (float) outR);
            }
        }
    }

    const float outputPeakNow = peakOf (buffer, getTotalNumOutputChannels());
    followHeardMode();
    publishReadouts (s, inputPeakNow, outputPeakNow, context.bandLevelAccumulator, numSamples);
}

void SibrelProcessor::publishReadouts (const sibrel::EngineSettings& s, float inputPeakNow, float outputPeakNow,
                                       const float* bandLevelAccumulator, int blockLength)
{
    // The clamped rate in use: the host's own may be anything, NaN included.
    const auto decay = (float) std::exp (-blockLength / (hostRate * 0.3));
    foldPeak (readouts.inputPeak, decay, inputPeakNow);
    foldPeak (readouts.outputPeak, decay, outputPeakNow);

    // Spectral mode overwrites each band with this block's maximum; the filter bank folds it
    // into the mailbox the editor empties.
    const int count = wetPaths.heard().engine().displayedBandCount (s);
    for (int i = 0; i < sibrel::maxBands; ++i)
    {
        float level = 0.0f;
        if (i < count)
            level = spectralHeard ? bandLevelAccumulator[i]
                                  : std::max (readouts.bandLevels[i].load(), bandLevelAccumulator[i]);
        readouts.bandLevels[i].store (level);
    }

    const auto range =
        sibrel::effectiveBandRange (s.minFrequency, s.maxFrequency, wetPaths.newest().internalRate(), s.bandCount);
    readouts.displayLowFrequency.store ((float) range.lo);
    readouts.displayHighFrequency.store ((float) range.hi);
    readouts.activeBandCount.store (count);
}
