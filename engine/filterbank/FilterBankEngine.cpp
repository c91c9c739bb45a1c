/*
 * Runs the filter-bank mode. prepare fixes the rate and pink table, and builds both band sets
 * alike. reset clears all signal state. applySettings, once per block, sets new gain and envelope
 * targets, glides the carrier width and calls checkLayout. process works in chunks: it reads
 * inputs, synthesises the bands and writes the outputs, then calls checkLayout again. A layout
 * change is designed into the standby set, spread over blocks by designBudget. The engine then
 * crossfades to that set over crossfadeLength samples and swaps activeSet when the fade ends.
 */
#include "engine/filterbank/FilterBankEngine.h"

#include "engine/bands/BandLayout.h"
#include "engine/carriers/CarrierFilter.h"
#include "engine/carriers/PinkNoise.h"

#include <algorithm>
#include <cmath>

namespace sibrel
{

namespace
{
constexpr double layoutTolerance = 0.01; // Hz
} // namespace

FilterBankEngine::FilterBankEngine() { loopInUse = fastestBandLoop(); }

EngineSettings FilterBankEngine::sanitiseSettings (EngineSettings s) noexcept { return sanitisedSettings (s); }

void FilterBankEngine::setBandLoop (InstructionSet loop) noexcept
{
    loopInUse = bandLoopAvailable (loop) ? loop : fastestBandLoop();
}

void FilterBankEngine::updateTargets()
{
    // −60 dB is the bottom of the fader: it means off, not −60 dB.
    for (int i = 0; i < maxBands; ++i)
        bandGainTarget[i] = settings.bandGainDb[i] <= -60.0f ? 0.0 : std::pow (10.0, settings.bandGainDb[i] / 20.0);

    // Example: 10 ms at 48 kHz is 480 samples, so the coefficient is exp(−1/480) ≈ 0.9979.
    attackCoef = std::exp (-1.0 / (settings.attackMs * 0.001 * sampleRate));
    releaseCoef = std::exp (-1.0 / (settings.releaseMs * 0.001 * sampleRate));
}

void FilterBankEngine::prepare (double rate, const EngineSettings& newSettings)
{
    sampleRate = std::isfinite (rate) ? std::clamp (rate, 8000.0, 384000.0) : 48000.0;
    pinkTable.build (sampleRate);

    for (BandSet& set : bandSets)
        for (int b = 0; b < maxBands; ++b)
            for (int ch = 0; ch < 2; ++ch)
                set.bands[b].noise[ch].seed (fixedNoiseSeed, b, ch);

    activeSet = 0;
    crossfading = false;
    crossfadePosition = 0;
    building = false;
    // A full budget lets the first block after prepare design a whole layout at once.
    blockBudget = designBudget = maxBands;
    // At 48 kHz this is 480 samples. The minimum of 1 keeps the division by crossfadeLength in the
    // crossfade defined.
    crossfadeLength = std::max (1, static_cast<int32_t> (0.01 * sampleRate));
    smoothingCoef = smoothingCoefficient (sampleRate);
    subsonic.prepare (sampleRate);

    settings = sanitiseSettings (newSettings);

    const BandRange range =
        effectiveBandRange (settings.minFrequency, settings.maxFrequency, sampleRate, settings.bandCount);
    // Both sets alike: the second is a copy of the first.
    bandSets[0].rebuild (settings.bandCount, range.lo, range.hi, sampleRate, pinkTable);
    bandSets[0].setCarrierBandwidth (effectiveCarrierBandwidth (settings), pinkTable, true);
    // With both sets equal, checkLayout sees no difference until the settings change.
    bandSets[1] = bandSets[0];

    controls.jumpTo (ControlTargets::from (settings));
    updateTargets();
    // Smoothed gains start on their targets, so there is no glide after prepare.
    std::copy (std::begin (bandGainTarget), std::end (bandGainTarget), bandGainSmoothed);

    reset (fixedNoiseSeed);
}

void FilterBankEngine::reset (uint32_t seed)
{
    // During a crossfade the standby set is the incoming one, so flipping ends on the new layout.
    if (crossfading)
        activeSet = 1 - activeSet;
    crossfading = false;
    crossfadePosition = 0;
    building = false; // the standby set is rebuilt from the start when next needed

    for (BandSet& set : bandSets)
    {
        for (int b = 0; b < maxBands; ++b)
        {
            FilterBand& band = set.bands[b];
            for (int ch = 0; ch < 2; ++ch)
            {
                band.noise[ch].seed (seed, b, ch);
                band.analysis[ch].clearState();
                band.carrier[ch].reset();
                band.detector[ch].clearState();
                band.oscillator[ch].reset (settings.carrier);
            }
            band.peakMeter = 0.0f;
        }
    }

    std::copy (std::begin (bandGainTarget), std::end (bandGainTarget), bandGainSmoothed);
    controls.jumpTo (ControlTargets::from (settings));
    subsonic.reset();
}

void FilterBankEngine::applySettings (const EngineSettings& newSettings)
{
    settings = sanitiseSettings (newSettings);
    updateTargets();

    // The standby set is only heard during a crossfade, and every crossfade starts by
    // rebuilding it at the current width, so it need not follow the width otherwise.
    const double width = effectiveCarrierBandwidth (settings);
    const bool noise = carrierIsNoise (settings);
    // Without immediate, the width glides; the active set is the one heard.
    bandSets[activeSet].setCarrierBandwidth (width, pinkTable, false, noise);
    if (crossfading)
        bandSets[1 - activeSet].setCarrierBandwidth (width, pinkTable, false, noise);

    checkLayout();
}

void FilterBankEngine::checkLayout()
{
    if (crossfading)
        return;

    BandSet& standby = bandSets[1 - activeSet];
    if (! building)
    {
        const BandRange range =
            effectiveBandRange (settings.minFrequency, settings.maxFrequency, sampleRate, settings.bandCount);
        const BandSet& active = bandSets[activeSet];
        // Any band count change, or either end moving by 0.01 Hz or more, starts a build.
        if (settings.bandCount == active.bandCount && std::abs (range.lo - active.lowHz) < layoutTolerance
            && std::abs (range.hi - active.highHz) < layoutTolerance)
            return;

        // The layout and range are kept, because the build may span blocks and must finish with
        // what it started.
        buildLayout.compute (settings.bandCount, range.lo, range.hi, sampleRate);
        buildRange = range;
        builtBands = 0;
        building = true;
        buildBeganThisBlock = true;
    }

    if (builtBands < buildLayout.count)
    {
        // Example: with a 64-band budget and 128 bands, one call designs bands 0..64 and returns.
        // A later block designs 64..128 and finishes.
        const int32_t step = std::min (designBudget, buildLayout.count - builtBands);
        standby.designBands (buildLayout, builtBands, builtBands + step, sampleRate, pinkTable);
        builtBands += step;
        designBudget -= step;
        if (builtBands < buildLayout.count)
            return;
        standby.finishRebuild (buildLayout, buildRange.lo, buildRange.hi, sampleRate);
    }

    // The crossfade renders both sets: a build spread over blocks leaves it to a block
    // without design work.
    if (! buildBeganThisBlock && designBudget < blockBudget)
        return;

    // Every crossfade starts at the current width, which is why applySettings may leave the
    // standby width behind.
    standby.setCarrierBandwidth (effectiveCarrierBandwidth (settings), pinkTable, true);
    building = false;
    crossfading = true;
    crossfadePosition = 0;
}

void FilterBankEngine::collectBandLevels (float* levels) const noexcept
{
    const BandSet& active = bandSets[activeSet];
    for (int i = 0; i < active.bandCount; ++i)
        levels[i] = std::max (levels[i], active.bands[i].peakMeter);
}

void FilterBankEngine::process (float* left, float* right, int n) noexcept
{
    // Control targets are taken once per block and shared by every chunk.
    const ControlTargets targets = ControlTargets::from (settings);
    controls.recover (targets);
    recoverSmoothedGains (bandGainSmoothed, bandGainTarget, maxBands);

    // Both sets are cleared, since a crossfade ending inside this block makes the standby set
    // active.
    for (BandSet& set : bandSets)
        for (FilterBand& band : set.bands)
            band.peakMeter = 0.0f;

    for (int done = 0; done < n;)
    {
        // Chunks never exceed BlockScratch::maxSamples, the size of the scratch and standbyOut
        // buffers.
        const int chunk = std::min (n - done, BlockScratch::maxSamples);
        scratch.readInputs (left + done, right + done, chunk, controls, targets, smoothingCoef);
        synthesise (chunk);
        scratch.writeOutputs (left + done, right + done, chunk, subsonic);
        done += chunk;
    }

    // Continues or starts a standby build after the block's audio, using what remains of
    // designBudget.
    checkLayout();

    buildBeganThisBlock = false;
    // Example: n = 16 gives 32, and n = 512 gives 128.
    blockBudget = designBudget = std::clamp (n, static_cast<int> (minBandsPerBlock), static_cast<int> (maxBands));
}

InstructionSet FilterBankEngine::loopForBlock() const noexcept
{
    if (loopInUse == InstructionSet::portable)
        return InstructionSet::portable;
    // The vector loop is used only if it handles the active set and, during a crossfade, the
    // standby set too.
    const bool vectorHandles = vectorBandLoopHandles (bandSets[activeSet])
                               && (! crossfading || vectorBandLoopHandles (bandSets[1 - activeSet]));
    return vectorHandles ? loopInUse : InstructionSet::portable;
}

void FilterBankEngine::synthesise (int samples) noexcept
{
    const InstructionSet loop = loopForBlock();

    // A crossfade ending inside the chunk splits it: afterwards only the new set runs.
    for (int start = 0; start < samples;)
    {
        int count = samples - start;
        // Example: length 480, position 470, 64-sample chunk. The first segment takes 10 samples
        // and ends the fade, and the remaining 54 render only the new set.
        if (crossfading)
            count = std::min (count, crossfadeLength - crossfadePosition);

        synthesiseSegment (start, count, loop);
        start += count;
    }
}

void FilterBankEngine::smoothBandGains (int from, int to, int samples) noexcept
{
    const double k = smoothingCoef;
    for (int i = from; i < to; ++i)
    {
        const double target = bandGainTarget[i];
        double g = bandGainSmoothed[i];
        // Stops early once the gain has snapped to its target.
        for (int t = 0; t < samples && g != target; ++t)
        {
            g = (g - target) * k + target;
            if (std::abs (g - target) < gainSnap)
                g = target;
        }
        bandGainSmoothed[i] = g;
    }
}

void FilterBankEngine::synthesiseSegment (int start, int count, InstructionSet loop) noexcept
{
    // Every band smooths its gain inside the band loop, starting from the values before the
    // segment, so both sets of a crossfade hear identical gains.
    const int smoothed = std::max (bandSets[0].bandCount, bandSets[1].bandCount);
    // renderBandSet writes the end gains into bandGainSmoothed, so the standby render would
    // otherwise start from the active set's results.
    std::copy (bandGainSmoothed, bandGainSmoothed + smoothed, gainStart);

    BandSetSegment segment;
    segment.samples = count;
    segment.carrier = settings.carrier;
    segment.attackCoef = attackCoef;
    segment.releaseCoef = releaseCoef;
    segment.gainCoef = smoothingCoef;
    segment.gainStart = gainStart;
    segment.gainTarget = bandGainTarget;
    segment.gainEnd = bandGainSmoothed;
    segment.work = bandLoopWork;
    segment.input[0] = scratch.analysis[0] + start;
    segment.input[1] = scratch.analysis[1] + start;
    segment.output[0] = scratch.synth[0] + start;
    segment.output[1] = scratch.synth[1] + start;

    BandSet& active = bandSets[activeSet];
    renderBandSet (loop, active, segment);
    int rendered = active.bandCount;

    if (crossfading)
    {
        BandSet& standby = bandSets[1 - activeSet];
        segment.output[0] = standbyOut[0];
        segment.output[1] = standbyOut[1];
        renderBandSet (loop, standby, segment);
        rendered = std::max (rendered, standby.bandCount);

        double* outL = scratch.synth[0] + start;
        double* outR = scratch.synth[1] + start;
        for (int t = 0; t < count; ++t)
        {
            // Equal power: the old set is at full level on the first sample.
            const double g = static_cast<double> (crossfadePosition) / crossfadeLength;
            // oldGain² + newGain² = 1. At g = 0.5 both gains are about 0.707; g only reaches 1
            // after the fade ends.
            const double oldGain = std::sqrt (1.0 - g), newGain = std::sqrt (g);
            outL[t] = oldGain * outL[t] + newGain * standbyOut[0][t];
            outR[t] = oldGain * outR[t] + newGain * standbyOut[1][t];
            ++crossfadePosition;
        }

        // synthesise() cut the segment to end with the crossfade if it ends in this chunk.
        if (crossfadePosition >= crossfadeLength)
        {
            crossfading = false;
            crossfadePosition = 0;
            // The incoming set becomes active, and later segments render only it.
            activeSet = 1 - activeSet;
        }
    }

    // The standby set keeps its last band count, and the gains of its bands keep moving
    // even while it is not heard.
    smoothBandGains (rendered, smoothed, count);
}

} // namespace sibrel
