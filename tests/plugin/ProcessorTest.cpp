// What a host sees of the processor object itself, where JUCE's hosting layer would
// hide it (single program, disabled buses).

#include "plugin/SibrelProcessor.h"

#include <gtest/gtest.h>

namespace
{

using juce::AudioChannelSet;

// The processor exposes exactly one program, always current and named "Default"; selecting it
// again and renaming it are accepted calls but change nothing a host can read back.
TEST (Processor, OneProgramNamedDefault)
{
    SibrelProcessor p;
    EXPECT_EQ (p.getNumPrograms(), 1);
    EXPECT_EQ (p.getCurrentProgram(), 0);
    EXPECT_EQ (p.getProgramName (0), "Default");

    p.setCurrentProgram (0);
    p.changeProgramName (0, "Renamed");
    EXPECT_EQ (p.getProgramName (0), "Default");
    EXPECT_EQ (p.getCurrentProgram(), 0);
}

// One input bus and one output bus, named "Input" and "Noise", both stereo by default.
TEST (Processor, BusLayouts)
{
    SibrelProcessor p;
    ASSERT_EQ (p.getBusCount (true), 1);
    ASSERT_EQ (p.getBusCount (false), 1);
    EXPECT_EQ (p.getBus (true, 0)->getName(), "Input");
    EXPECT_EQ (p.getBus (false, 0)->getName(), "Noise");
    EXPECT_EQ (p.getBus (true, 0)->getDefaultLayout(), AudioChannelSet::stereo());
    EXPECT_EQ (p.getBus (false, 0)->getDefaultLayout(), AudioChannelSet::stereo());

    struct Case
    {
        AudioChannelSet in, out;
        bool accepted;
    };
    // Only mono to mono, stereo to stereo and mono to stereo pass; an output narrower than the
    // input, any disabled bus and 5.1 on either side are refused.
    const Case cases[] = {
        { AudioChannelSet::mono(), AudioChannelSet::mono(), true },
        { AudioChannelSet::stereo(), AudioChannelSet::stereo(), true },
        { AudioChannelSet::mono(), AudioChannelSet::stereo(), true },
        { AudioChannelSet::stereo(), AudioChannelSet::mono(), false },
        { AudioChannelSet::disabled(), AudioChannelSet::stereo(), false },
        { AudioChannelSet::disabled(), AudioChannelSet::disabled(), false },
        { AudioChannelSet::stereo(), AudioChannelSet::disabled(), false },
        { AudioChannelSet::create5point1(), AudioChannelSet::create5point1(), false },
        { AudioChannelSet::stereo(), AudioChannelSet::create5point1(), false },
    };
    for (const auto& c : cases)
    {
        // Each layout gets exactly one input and one output bus, matching the bus counts asserted
        // above, so only the channel sets vary between cases.
        juce::AudioProcessor::BusesLayout layout;
        layout.inputBuses.add (c.in);
        layout.outputBuses.add (c.out);
        EXPECT_EQ (p.checkBusesLayoutSupported (layout), c.accepted)
            << c.in.getDescription() << " -> " << c.out.getDescription();
    }
}

TEST (Processor, HostFacingConstants)
{
    SibrelProcessor p;
    EXPECT_EQ (p.getName(), "Orvanel Sibrel");
    // The 60 s tail is checked both before and after prepareToPlay at 44.1 kHz, so it must not
    // depend on the host rate.
    EXPECT_EQ (p.getTailLengthSeconds(), 60.0);
    p.prepareToPlay (44100.0, 512);
    EXPECT_EQ (p.getTailLengthSeconds(), 60.0);
    EXPECT_FALSE (p.acceptsMidi());
    EXPECT_FALSE (p.producesMidi());
    EXPECT_FALSE (p.isMidiEffect());
    EXPECT_FALSE (p.supportsDoublePrecisionProcessing());
    EXPECT_TRUE (p.hasEditor());
    ASSERT_NE (p.getBypassParameter(), nullptr);
    // The host's bypass must be the same object as the "bypass" parameter in the state tree, not a
    // second control beside it.
    EXPECT_EQ (p.getBypassParameter(), p.parameters.getParameter ("bypass"));
    // 145 is 17 named parameters plus 128 band gains; adding or removing a parameter changes this
    // count.
    EXPECT_EQ (p.getParameters().size(), 145);
}

// The readouts start at the EngineSettings record defaults (16 bands, 100 Hz to 10 kHz), not at
// the parameter defaults (22 bands, 140 Hz to 8 kHz).
TEST (Processor, ReadoutsStartAtTheirConstructionValues)
{
    SibrelProcessor p;
    const auto& r = p.readouts;
    for (const auto& level : r.bandLevels)
        EXPECT_EQ (level.load(), 0.0f);
    EXPECT_EQ (r.activeBandCount.load(), 16);
    EXPECT_EQ (r.displayLowFrequency.load(), 100.0f);
    EXPECT_EQ (r.displayHighFrequency.load(), 10000.0f);
    EXPECT_EQ (r.inputPeak.load(), 0.0f);
    EXPECT_EQ (r.outputPeak.load(), 0.0f);
    EXPECT_EQ (r.effectiveInternalRate.load(), 48000.0f);
    EXPECT_EQ (r.spectralLowDelayMs.load(), 0.0f);
    EXPECT_EQ (r.spectralTapCount.load(), 512);
    EXPECT_EQ (p.uiLanguage.load(), 0);
}

TEST (Processor, InternalRateNeverExceedsTheHostRate)
{
    struct Case
    {
        double hostRate;
        float requested;
        float expected;
    };
    // The readout is the requested rate capped at the host rate, with the host rate floored at 8
    // kHz: a 4 kHz host with 384 kHz requested gives 8000, a 1 MHz host leaves 384000, and a NaN
    // host rate gives 48000.
    const Case cases[] = {
        { 48000.0, 384000.0f, 48000.0f }, { 48000.0, 8000.0f, 8000.0f },
        { 4000.0, 384000.0f, 8000.0f }, // host rates below 8 kHz are treated as 8 kHz
        { 1.0e6, 384000.0f, 384000.0f },  { std::numeric_limits<double>::quiet_NaN(), 384000.0f, 48000.0f },
    };
    for (const auto& c : cases)
    {
        SibrelProcessor p;
        // Stored straight into the raw cell before prepareToPlay, which reads it when it sets up
        // the internal rate.
        p.parameters.getRawParameterValue ("sampleRate")->store (c.requested);
        p.prepareToPlay (c.hostRate, 256);
        EXPECT_EQ (p.readouts.effectiveInternalRate.load(), c.expected) << c.hostRate;
    }
}

} // namespace
