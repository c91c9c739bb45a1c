#include "plugin/SibrelProcessor.h"
#include "plugin/Parameters.h"
#include "plugin/StateFormat.h"

#include <cmath>

namespace
{
constexpr double minHostRate = 8000.0;
constexpr double maxHostRate = 384000.0;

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
}

SibrelProcessor::~SibrelProcessor() = default;

juce::AudioProcessorValueTreeState::ParameterLayout SibrelProcessor::createParameterLayout()
{
    return sibrel::params::createLayout();
}

const juce::String SibrelProcessor::getName() const { return "Orvanel Sibrel"; }

void SibrelProcessor::prepareToPlay (double sampleRate, int)
{
    hostRate = limitHostRate (sampleRate);
    configureEngines (buildSettings());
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

double SibrelProcessor::getTailLengthSeconds() const { return 60.0; }
bool SibrelProcessor::acceptsMidi() const { return false; }
bool SibrelProcessor::producesMidi() const { return false; }
bool SibrelProcessor::isMidiEffect() const { return false; }

void SibrelProcessor::reset()
{
    configureEngines (buildSettings());
}

juce::AudioProcessorParameter* SibrelProcessor::getBypassParameter() const
{
    return parameters.getParameter (sibrel::params::bypass);
}

juce::AudioProcessorEditor* SibrelProcessor::createEditor()
{
    // Placeholder until the dedicated editor exists: every parameter as a generic control.
    return new juce::GenericAudioProcessorEditor (*this);
}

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

void SibrelProcessor::setStateInformation (const void* data, int sizeInBytes)
{
    auto restored = sibrel::state::load (data, sizeInBytes);
    if (! restored)
        return;

    uiLanguage.exchange (restored->language);
    parameters.replaceState (restored->tree);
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

sibrel::EngineSettings SibrelProcessor::buildSettings() const noexcept
{
    return sibrel::readSettings (handles);
}

void SibrelProcessor::configureEngines (const sibrel::EngineSettings& s)
{
    internalRate = s.internalRate > hostRate ? hostRate : (s.internalRate < minHostRate ? minHostRate : s.internalRate);
    readouts.effectiveInternalRate.store ((float) internalRate);

    inputWidthSmoothed = s.inputWidth;
    wetMix = s.bypass ? 0.0 : 1.0;
    spectralActive = s.spectralMode;

    // The first seed of a run: the fixed one for "Fixed-seed pink", otherwise the next
    // step of this instance's random sequence, so instances never share noise.
    if (s.carrier != 1)
        noiseSeed += seedStep;

    wasPlaying = hadSamplePosition = false;
    lastCarrier = s.carrier;
    updateLatency();
}

void SibrelProcessor::updateLatency()
{
    // No analysis delay or rate conversion yet: nothing to report.
    if (getLatencySamples() != 0)
        setLatencySamples (0);
}

void SibrelProcessor::processFrame (juce::AudioBuffer<float>& buffer, bool)
{
    juce::ScopedNoDenormals noDenormals;

    if (buffer.getNumChannels() == 0 || buffer.getNumSamples() == 0)
        return;

    // NOT FINISHED: the vocoder engines are not wired in yet, so audio passes through
    // unchanged (a mono input is copied to both sides of a stereo output).
    const int inputs = getTotalNumInputChannels();
    const int outputs = buffer.getNumChannels();
    if (inputs == 1)
        for (int ch = 1; ch < outputs; ++ch)
            buffer.copyFrom (ch, 0, buffer, 0, 0, buffer.getNumSamples());
}

// The wrapper's factory entry point.
juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
    return new SibrelProcessor();
}
