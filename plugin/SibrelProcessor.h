#pragma once

#include "engine/common/BlockStages.h"
#include "engine/common/CrossfadedDelay.h"
#include "engine/common/EngineSettings.h"
#include "plugin/CheckedStateRestore.h"
#include "plugin/LatencySchedule.h"
#include "plugin/ProcessorReadouts.h"
#include "plugin/SettingsSnapshot.h"
#include "plugin/WetHandover.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <atomic>
#include <cstdint>
#include <vector>

/** The processor a host loads: identity, buses, parameters, saved state and the
    per-block frame around the vocoder engines. */
class SibrelProcessor : public juce::AudioProcessor, public sibrel::CheckedStateRestore
{
public:
    SibrelProcessor();
    ~SibrelProcessor() override;

    const juce::String getName() const override;

    void prepareToPlay (double sampleRate, int maximumExpectedSamplesPerBlock) override;
    void releaseResources() override;

    // Single precision only: hosts never get a double-precision offer.
    using juce::AudioProcessor::processBlock;
    using juce::AudioProcessor::processBlockBypassed;
    void processBlock (juce::AudioBuffer<float>&, juce::MidiBuffer&) override;
    void processBlockBypassed (juce::AudioBuffer<float>&, juce::MidiBuffer&) override;

    double getTailLengthSeconds() const override;
    bool acceptsMidi() const override;
    bool producesMidi() const override;
    bool isMidiEffect() const override;

    void reset() override;

    juce::AudioProcessorParameter* getBypassParameter() const override;

    juce::AudioProcessorEditor* createEditor() override;
    bool hasEditor() const override;

    int getNumPrograms() override;
    int getCurrentProgram() override;
    void setCurrentProgram (int index) override;
    const juce::String getProgramName (int index) override;
    void changeProgramName (int index, const juce::String& newName) override;

    void getStateInformation (juce::MemoryBlock& destData) override;
    void setStateInformation (const void* data, int sizeInBytes) override;
    /** setStateInformation, telling whether the block was applied: false when it was refused,
        and then nothing changed. */
    bool restoreState (const void* data, int sizeInBytes) override;

    bool isBusesLayoutSupported (const BusesLayout& layouts) const override;

    //==============================================================================
    /** Every parameter read once, clamped for the engines. Lock- and allocation-free. */
    sibrel::EngineSettings buildSettings() const noexcept;

    /** Rates, converter and both engines for the settings, at once (prepare and reset time). */
    void configureEngines (const sibrel::EngineSettings& settings);

    /** Tells the host the latency the audio path is lined up to, if it changed. Message
        thread (or the thread that prepares): a host's listeners run under a lock. A timer
        calls it while the processor lives. */
    void announceLatency();

    static juce::AudioProcessorValueTreeState::ParameterLayout createParameterLayout();

    juce::AudioProcessorValueTreeState parameters;
    std::atomic<int32_t> uiLanguage{ 0 };
    sibrel::ProcessorReadouts readouts;

    static constexpr uint32_t fixedNoiseSeed = 0x8C35A17Du;
    static constexpr uint32_t seedStep = 0x9E3779B9u;

    static constexpr int chunkLength = 256;

private:
    /** The internal rate in use for a requested one: never above the host rate, never below 8 kHz. */
    double internalRateFor (double requested) const noexcept;

    /** Whether prepareToPlay has sized the audio path yet. */
    bool isPrepared() const noexcept;
    void processFrame (juce::AudioBuffer<float>& buffer, bool bypassedByHost);
    uint32_t nextSeed (int carrier) noexcept;
    void clearDryDelay() noexcept;

    /** The latency the engines need now and the one the audio path lines up to: at once and
        exactly (prepare time), or as the latency schedule allows after a block. */
    void restartLatency();
    void followLatency (int blockLength) noexcept;
    int32_t neededLatency() const noexcept;
    void followSettings (sibrel::EngineSettings& s);
    void followHeardMode() noexcept;
    bool followTransport (const sibrel::EngineSettings& s, int blockLength);
    void publishReadouts (const sibrel::EngineSettings& s, float inputPeakNow, float outputPeakNow,
                          const float* bandLevelAccumulator, int blockLength);

    sibrel::ParameterHandles handles;

    // The wet path (converter and engines, handing over on a change of rate, mode or frame)
    // and the dry path: audio thread only.
    sibrel::WetHandover wetPaths;
    sibrel::CrossfadedDelay dryDelay; // the dry input, delayed by the lined-up latency
    sibrel::LatencySchedule latencySchedule;

    // The latency the audio path is lined up to, for the host; the timer announces it.
    std::atomic<int32_t> linedUpLatency{ 0 };
    struct LatencyAnnouncer : juce::Timer
    {
        explicit LatencyAnnouncer (SibrelProcessor& p) : processor (p) {}
        void timerCallback() override { processor.announceLatency(); }
        SibrelProcessor& processor;
    };
    LatencyAnnouncer latencyAnnouncer{ *this };

    // Frame state.
    bool spectralHeard = false; // the mode of the path heard, whose band levels the meters show
    double hostRate = 48000.0;
    sibrel::SmoothedControls controls; // input width and wet amount, at the host rate
    bool wasPlaying = false;
    bool hadSamplePosition = false;
    int64_t expectedSamplePosition = 0;
    int32_t lastCarrier = 0;
    uint32_t noiseSeed = 0;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SibrelProcessor)
};
