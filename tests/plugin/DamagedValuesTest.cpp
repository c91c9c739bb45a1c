// What a careless or broken host can hand the processor: NaN and infinite parameter values,
// processing before preparing, a sample rate that is not a number, and settings that push the
// output past full scale. Each case has a defined result and leaves nothing stuck.

#include "plugin/Parameters.h"
#include "plugin/SibrelProcessor.h"
#include "support/ProcessorHarness.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace
{

using namespace sibrel::test;

constexpr float notANumber = std::numeric_limits<float>::quiet_NaN();
constexpr float infinity = std::numeric_limits<float>::infinity();

juce::RangedAudioParameter& parameter (SibrelProcessor& p, const juce::String& id)
{
    return *p.parameters.getParameter (id);
}

float peakOf (const juce::AudioBuffer<float>& buffer, int from = 0)
{
    float peak = 0.0f;
    for (int c = 0; c < buffer.getNumChannels(); ++c)
        for (int i = from; i < buffer.getNumSamples(); ++i)
            peak = std::max (peak, std::abs (buffer.getSample (c, i)));
    return peak;
}

bool allFinite (const juce::AudioBuffer<float>& buffer)
{
    for (int c = 0; c < buffer.getNumChannels(); ++c)
        for (int i = 0; i < buffer.getNumSamples(); ++i)
            if (! std::isfinite (buffer.getSample (c, i)))
                return false;
    return true;
}

/** A host automating every parameter with a non-finite normalised value: each reads back as a
    finite value in range, NaN as the value the settings snapshot gives a non-finite one (the
    default, except "carrierBandwidth": 100 %, not its default 86.2 %), and the plain value the
    audio reads is finite too. */
TEST (DamagedValues, NonFiniteHostValuesNeverStick)
{
    SibrelProcessor p;
    for (auto* param : p.getParameters())
    {
        auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (param);
        const auto id = ranged->getParameterID();
        for (float sent : { notANumber, infinity, -infinity })
        {
            param->setValue (sent);
            const float normalised = param->getValue();
            ASSERT_TRUE (normalised >= 0.0f && normalised <= 1.0f) << id << " sent " << sent;
            ASSERT_TRUE (std::isfinite (p.parameters.getRawParameterValue (id)->load())) << id << " sent " << sent;
            const bool fallsBackToDefault =
                dynamic_cast<juce::AudioParameterFloat*> (param) != nullptr || param->isBoolean();
            if (std::isnan (sent) && fallsBackToDefault)
            {
                EXPECT_FLOAT_EQ (ranged->convertFrom0to1 (normalised), sibrel::params::nonFiniteFallback (id)) << id;
            }
        }
    }

    juce::MemoryBlock state;
    p.getStateInformation (state);
    EXPECT_FALSE (state.toString().containsIgnoreCase ("nan"));
    EXPECT_FALSE (state.toString().containsIgnoreCase ("inf\""));
}

/** A control that once received NaN plays normally again once it is set back, in both modes:
    neither a smoother nor the output is left stuck. */
TEST (DamagedValues, ControlsRecoverFromNaN)
{
    const char* controls[] = { "inputWidth", "gain", "outputWidth", "attack", "bandGain1" };
    for (int mode : { 0, 1 })
        for (const char* id : controls)
        {
            SCOPED_TRACE (juce::String (id) + (mode == 1 ? ", spectral" : ", filter bank"));
            SibrelProcessor p, reference;
            for (auto* q : { &p, &reference })
            {
                setParameter (*q, "mode", (float) mode);
                setParameter (*q, "carrier", 2); // a sine carrier: the same output in both
                q->prepareToPlay (48000, 512);
            }
            const auto input = noiseBuffer (2, 12000, 3);
            const auto value = parameter (p, id).getValue();

            parameter (p, id).setValue (notANumber);
            const auto during = render (p, input, 2, fixedBlocks (512));
            EXPECT_TRUE (allFinite (during));

            // The raw cell itself damaged, as only a fault elsewhere could leave it.
            p.parameters.getRawParameterValue (id)->store (notANumber);
            EXPECT_TRUE (allFinite (render (p, input, 2, fixedBlocks (512))));

            parameter (p, id).setValue (value);
            render (reference, input, 2, fixedBlocks (512));
            render (reference, input, 2, fixedBlocks (512));
            render (p, input, 2, fixedBlocks (512)); // 250 ms to settle
            const auto after = render (p, input, 2, fixedBlocks (512));
            const auto expected = render (reference, input, 2, fixedBlocks (512));
            ASSERT_TRUE (allFinite (after));
            const float level = after.getRMSLevel (0, 0, 12000);
            const float expectedLevel = expected.getRMSLevel (0, 0, 12000);
            EXPECT_GT (expectedLevel, 1.0e-3f);
            EXPECT_NEAR (level, expectedLevel, 0.05f * expectedLevel);
        }
}

/** The soft clip keeps the output within full scale, also where the conversion back from a
    lower internal rate or a fractional bit depth could round or ring past it. */
TEST (DamagedValues, OutputStaysWithinFullScale)
{
    struct Case
    {
        const char* what;
        int mode;
        float internalRate, gainDb, bits;
    };
    const Case cases[] = {
        { "16 kHz internal, default gain", 0, 16000, -3, 32 }, { "16 kHz internal, +12 dB", 0, 16000, 12, 32 },
        { "8 kHz internal, +12 dB", 0, 8000, 12, 32 },         { "spectral at 11025 Hz, +12 dB", 1, 11025, 12, 32 },
        { "4.1 bits, +12 dB", 0, 384000, 12, 4.1f },           { "4.1 bits at 16 kHz, +12 dB", 0, 16000, 12, 4.1f },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        SibrelProcessor p;
        setParameter (p, "mode", (float) c.mode);
        setParameter (p, "sampleRate", c.internalRate);
        setParameter (p, "gain", c.gainDb);
        setParameter (p, "bitDepth", c.bits);
        setParameter (p, "carrier", 4); // square carriers: the most overshoot
        p.prepareToPlay (48000, 512);
        const auto output = render (p, sineBuffer (2, 48000, 1000, 48000, 1.0f), 2, fixedBlocks (512));
        EXPECT_LE (peakOf (output), 1.0f);
        EXPECT_GT (peakOf (output), 0.5f) << "driven into the clip";
    }
}

TEST (DamagedValues, ProcessingBeforePreparingIsSilent)
{
    SibrelProcessor p;
    p.reset();
    auto block = noiseBuffer (2, 512, 1);
    juce::MidiBuffer midi;
    p.processBlock (block, midi);
    EXPECT_EQ (peakOf (block), 0.0f);
    p.processBlockBypassed (block, midi);

    // Preparing afterwards works as always.
    p.prepareToPlay (48000, 512);
    EXPECT_GT (peakOf (render (p, noiseBuffer (2, 24000, 2), 2, fixedBlocks (512)), 12000), 1.0e-3f);
}

TEST (DamagedValues, SampleRateThatIsNotANumber)
{
    SibrelProcessor p;
    p.prepareToPlay (std::numeric_limits<double>::quiet_NaN(), 512);
    const auto output = render (p, noiseBuffer (2, 24000, 5), 2, fixedBlocks (512));
    EXPECT_TRUE (allFinite (output));
    EXPECT_TRUE (std::isfinite (p.readouts.inputPeak.load()) && p.readouts.inputPeak.load() > 0.0f);
    EXPECT_TRUE (std::isfinite (p.readouts.outputPeak.load()) && p.readouts.outputPeak.load() > 0.0f);
    EXPECT_EQ (p.readouts.effectiveInternalRate.load(), 48000.0f);
}

} // namespace
