#include "plugin/SibrelProcessor.h"
#include "editor/SibrelEditor.h"
#include "engine/bands/BandLayout.h"
#include "engine/common/BlockStages.h"
#include "engine/common/InternalBlock.h"
#include "engine/common/Maths.h"
#include "engine/filterbank/FilterBankEngine.h"
#include "engine/spectral/SpectralEngine.h"
#include "plugin/Parameters.h"
#include "plugin/StateFormat.h"

#include <algorithm>
#include <cmath>
#include <initializer_list>

namespace
{
constexpr double minHostRate = 8000.0;
constexpr double maxHostRate = 384000.0;
constexpr double dryFadeSeconds = 0.01;       // the dry read position moves in this long
constexpr int latencyAnnounceIntervalMs = 50; // well within the schedule's quarter second

double limitHostRate (double rate)
{
    if (! std::isfinite (rate))
        return 48000.0;
    return juce::jlimit (minHostRate, maxHostRate, rate);
}

/** The internal rate in use for a requested one: never above the host rate, never below 8 kHz. */
double internalRateFor (double requested, double hostRate)
{
    if (requested > hostRate)
        return hostRate;
    if (requested < minHostRate)
        return minHostRate;
    return requested;
}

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

void limitToFullScale (float* left, float* right, int n)
{
    for (float* channel : { left, right })
        for (int j = 0; j < n; ++j)
            channel[j] = juce::jlimit (-1.0f, 1.0f, channel[j]);
}

/** Folds a new peak into a decaying mailbox the editor empties. */
void foldPeak (std::atomic<float>& cell, float decay, float peak)
{
    const float held = cell.load() * decay;
    cell.exchange (std::isfinite (peak) ? std::max (held, peak) : held);
}
} // namespace

SibrelProcessor::SibrelProcessor()
    : juce::AudioProcessor (BusesProperties()
                                .withInput ("Input", juce::AudioChannelSet::stereo(), true)
                                .withOutput ("Noise", juce::AudioChannelSet::stereo(), true)),
      parameters (*this, nullptr, sibrel::state::stateType, createParameterLayout())
{
    noiseSeed = (uint32_t) juce::Random::getSystemRandom().nextInt();
    handles.lookUp (parameters);

    // Both engines start from the record defaults, not from the parameter defaults.
    filterBankEngine = std::make_unique<sibrel::FilterBankEngine>();
    spectralEngine = std::make_unique<sibrel::SpectralEngine>();

    latencyAnnouncer.startTimer (latencyAnnounceIntervalMs);
}

SibrelProcessor::~SibrelProcessor() { latencyAnnouncer.stopTimer(); }

juce::AudioProcessorValueTreeState::ParameterLayout SibrelProcessor::createParameterLayout()
{
    return sibrel::params::createLayout();
}

const juce::String SibrelProcessor::getName() const { return "Orvanel Sibrel"; }

void SibrelProcessor::prepareToPlay (double sampleRate, int)
{
    hostRate = limitHostRate (sampleRate);
    const auto s = buildSettings();

    if (! rateConverter.hasKernel())
        rateConverter.buildKernel();
    rateConverter.allocate (hostRate);
    rateConverter.configure (hostRate, hostRate);

    // Sized for the host rate, which the internal rate never exceeds: later rate changes
    // need no reallocation.
    spectralEngine->allocateStorage (hostRate);

    const auto dryLength = 256 + (int) (hostRate * 0.6);
    dryDelay.allocate (dryLength, (int) std::lround (hostRate * dryFadeSeconds));

    configureEngines (s);
    restartLatency();
}

void SibrelProcessor::releaseResources() {}

void SibrelProcessor::processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi)
{
    midi.clear();
    processFrame (buffer, false);
}

void SibrelProcessor::processBlockBypassed (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi)
{
    midi.clear();
    processFrame (buffer, true);
}

sibrel::VocoderEngine& SibrelProcessor::activeEngine() noexcept
{
    if (spectralActive)
        return *spectralEngine;
    return *filterBankEngine;
}

bool SibrelProcessor::isPrepared() const noexcept { return dryDelay.maximumDelay() > 0; }

double SibrelProcessor::getTailLengthSeconds() const { return 60.0; }
bool SibrelProcessor::acceptsMidi() const { return false; }
bool SibrelProcessor::producesMidi() const { return false; }
bool SibrelProcessor::isMidiEffect() const { return false; }

void SibrelProcessor::reset()
{
    if (! isPrepared())
        return;
    configureEngines (buildSettings());
    clearDryDelay();
    restartLatency();
}

juce::AudioProcessorParameter* SibrelProcessor::getBypassParameter() const
{
    return parameters.getParameter (sibrel::params::bypass);
}

juce::AudioProcessorEditor* SibrelProcessor::createEditor() { return new SibrelEditor (*this); }

bool SibrelProcessor::hasEditor() const { return true; }

int SibrelProcessor::getNumPrograms() { return 1; }
int SibrelProcessor::getCurrentProgram() { return 0; }
void SibrelProcessor::setCurrentProgram (int) {}
const juce::String SibrelProcessor::getProgramName (int) { return "Default"; }
void SibrelProcessor::changeProgramName (int, const juce::String&) {}

void SibrelProcessor::getStateInformation (juce::MemoryBlock& destData)
{
    // copyState flushes the current values into the tree under the tree lock.
    sibrel::state::save (parameters.copyState(), uiLanguage.load(), destData);
}

void SibrelProcessor::setStateInformation (const void* data, int sizeInBytes) { restoreState (data, sizeInBytes); }

bool SibrelProcessor::restoreState (const void* data, int sizeInBytes)
{
    auto restored = sibrel::state::load (data, sizeInBytes);
    if (! restored)
        return false;

    uiLanguage.exchange (restored->language);
    parameters.replaceState (restored->tree);
    return true;
}

bool SibrelProcessor::isBusesLayoutSupported (const BusesLayout& layouts) const
{
    const auto in = layouts.getMainInputChannelSet();
    const auto out = layouts.getMainOutputChannelSet();
    const auto mono = juce::AudioChannelSet::mono();
    const auto stereo = juce::AudioChannelSet::stereo();

    if (in != mono && in != stereo)
        return false;
    if (out == in)
        return true;
    return in == mono && out == stereo;
}

sibrel::EngineSettings SibrelProcessor::buildSettings() const noexcept { return sibrel::readSettings (handles); }

uint32_t SibrelProcessor::nextSeed (int carrier) noexcept
{
    // "Fixed-seed pink" always starts from the same noise; otherwise each reseed moves this
    // instance's sequence on, so instances and restarts never share noise.
    if (carrier == 1)
        return fixedNoiseSeed;
    noiseSeed += seedStep;
    return noiseSeed;
}

void SibrelProcessor::clearDryDelay() noexcept { dryDelay.clear(); }

void SibrelProcessor::configureEngines (const sibrel::EngineSettings& s, bool activeOnly)
{
    auto c = s;
    internalRate = internalRateFor (s.internalRate, hostRate);
    readouts.effectiveInternalRate.store ((float) internalRate);

    controls.inputWidthSmoothed = s.inputWidth;
    c.inputWidth = 1.0f;
    controls.wetSmoothed = s.bypass ? 0.0 : 1.0;
    if (s.carrier >= 2)
        c.noiseWidth = 1.0f; // periodic carriers are identical in both channels
    c.bypass = false;        // bypass is the frame's business, never the engines'

    rateConverter.configure (hostRate, internalRate);
    spectralActive = s.spectralMode;
    const auto seed = nextSeed (s.carrier);
    for (auto* engine : { static_cast<sibrel::VocoderEngine*> (filterBankEngine.get()),
                          static_cast<sibrel::VocoderEngine*> (spectralEngine.get()) })
    {
        // On the audio thread only the engine in use: the other one is prepared for the rate
        // then in use when its mode is selected (followSettings).
        if (activeOnly && engine != &activeEngine())
            continue;
        engine->prepare (internalRate, c);
        engine->reset (seed);
    }

    wasPlaying = hadSamplePosition = false;
    lastCarrier = s.carrier;
    readouts.spectralLowDelayMs.store ((float) spectralEngine->lowEdgeDelayMs());
    readouts.spectralTapCount.store (spectralEngine->taps());
}

int32_t SibrelProcessor::neededLatency() const noexcept
{
    const auto& engine = spectralActive ? static_cast<const sibrel::VocoderEngine&> (*spectralEngine)
                                        : static_cast<const sibrel::VocoderEngine&> (*filterBankEngine);
    const double enginePart = engine.latency() * hostRate / internalRate;
    return (int32_t) std::ceil (enginePart + rateConverter.latencySamples());
}

void SibrelProcessor::holdEngineLatency (int32_t latency) noexcept
{
    // The engine's share of the host-rate latency, at its own rate; rounding down keeps the
    // engine at or below what the host was told.
    const double enginePart = (latency - rateConverter.latencySamples()) * internalRate / hostRate;
    activeEngine().holdLatency ((int32_t) std::floor (std::max (0.0, enginePart)));
}

void SibrelProcessor::restartLatency()
{
    const int32_t latency = neededLatency();
    latencySchedule.restart (hostRate, latency);
    holdEngineLatency (latency);
    dryDelay.jumpTo (latency);
    linedUpLatency.store (latency);
    announceLatency();
}

void SibrelProcessor::followLatency (int blockLength) noexcept
{
    const int32_t needed = neededLatency();
    const double engineHold = activeEngine().maximumHeldLatency() * hostRate / internalRate;
    const auto holdable =
        (int32_t) std::min<double> (std::floor (engineHold + rateConverter.latencySamples()), dryDelay.maximumDelay());
    const int32_t latency = latencySchedule.follow (needed, std::max (needed, holdable), blockLength);

    holdEngineLatency (latency);
    dryDelay.moveTo (latency);
    linedUpLatency.store (latency);

    readouts.spectralLowDelayMs.store ((float) spectralEngine->lowEdgeDelayMs());
    readouts.spectralTapCount.store (spectralEngine->taps());
}

void SibrelProcessor::announceLatency()
{
    const int32_t latency = linedUpLatency.load();
    if (latency != getLatencySamples())
        setLatencySamples (latency);
}

void SibrelProcessor::followSettings (sibrel::EngineSettings& s)
{
    // A new internal rate: everything is prepared again from a fresh snapshot.
    if (internalRateFor (s.internalRate, hostRate) != internalRate)
        configureEngines (buildSettings(), true);

    // A new mode or frame size: only the engine that takes over is prepared and reseeded.
    auto& engine = s.spectralMode ? static_cast<sibrel::VocoderEngine&> (*spectralEngine)
                                  : static_cast<sibrel::VocoderEngine&> (*filterBankEngine);
    if (s.spectralMode != spectralActive || engine.needsPrepareFor (s))
    {
        engine.prepare (internalRate, s);
        engine.reset (nextSeed (s.carrier));
        spectralActive = s.spectralMode;
        for (auto& level : readouts.bandLevels)
            level.store (0.0f);
    }

    engine.applySettings (s);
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
        activeEngine().reset (fixedNoiseSeed);
        rateConverter.restart();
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
    sibrel::BlockContext context;
    context.engine = &activeEngine();
    context.settings = s;
    context.quantScale = sibrel::quantScaleFor (s.bitDepth);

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

        rateConverter.process (
            left, right, n, [&context] (float* l, float* r, int m) { sibrel::renderInternalBlock (context, l, r, m); });

        // The engine's soft clip keeps the wet signal within full scale at the internal rate;
        // converting back up can overshoot between those samples, so the clip is enforced again.
        if (rateConverter.isActive())
            limitToFullScale (left, right, n);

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
    const int count = activeEngine().displayedBandCount (s);
    for (int i = 0; i < sibrel::maxBands; ++i)
    {
        float level = 0.0f;
        if (i < count)
            level = spectralActive ? bandLevelAccumulator[i]
                                   : std::max (readouts.bandLevels[i].load(), bandLevelAccumulator[i]);
        readouts.bandLevels[i].store (level);
    }

    const auto range = sibrel::effectiveBandRange (s.minFrequency, s.maxFrequency, internalRate, s.bandCount);
    readouts.displayLowFrequency.store ((float) range.lo);
    readouts.displayHighFrequency.store ((float) range.hi);
    readouts.activeBandCount.store (count);
}

// The wrapper's factory entry point.
juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter() { return new SibrelProcessor(); }
