#include "plugin/SibrelProcessor.h"
#include "editor/SibrelEditor.h"
#include "engine/spectral/SpectralEngine.h"
#include "plugin/Parameters.h"
#include "plugin/StateFormat.h"

#include <cmath>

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
} // namespace

SibrelProcessor::SibrelProcessor()
    : juce::AudioProcessor (BusesProperties()
                                .withInput ("Input", juce::AudioChannelSet::stereo(), true)
                                .withOutput ("Noise", juce::AudioChannelSet::stereo(), true)),
      parameters (*this, nullptr, sibrel::state::stateType, createParameterLayout())
{
    noiseSeed = (uint32_t) juce::Random::getSystemRandom().nextInt();
    handles.lookUp (parameters);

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

    // Both configurations of the wet path, sized for the host rate, which the internal rate
    // never exceeds: later changes need no reallocation.
    wetPaths.allocate (hostRate);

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

double SibrelProcessor::internalRateFor (double requested) const noexcept
{
    if (requested > hostRate)
        return hostRate;
    if (requested < minHostRate)
        return minHostRate;
    return requested;
}

void SibrelProcessor::configureEngines (const sibrel::EngineSettings& s)
{
    auto c = s;
    const double internalRate = internalRateFor (s.internalRate);
    readouts.effectiveInternalRate.store ((float) internalRate);

    controls.inputWidthSmoothed = s.inputWidth;
    c.inputWidth = 1.0f;
    controls.wetSmoothed = s.bypass ? 0.0 : 1.0;
    if (s.carrier >= 2)
        c.noiseWidth = 1.0f; // periodic carriers are identical in both channels
    c.bypass = false;        // bypass is the frame's business, never the engines'

    wetPaths.configure (internalRate, c, nextSeed (s.carrier));
    spectralHeard = s.spectralMode;

    wasPlaying = hadSamplePosition = false;
    lastCarrier = s.carrier;
    readouts.spectralLowDelayMs.store ((float) wetPaths.heard().spectral().lowEdgeDelayMs());
    readouts.spectralTapCount.store (wetPaths.heard().spectral().taps());
}

// The wrapper's factory entry point.
juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter() { return new SibrelProcessor(); }
