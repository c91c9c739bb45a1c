// Which controls the settings enable, after each change that matters.

#include "editor/Enablement.h"

#include <gtest/gtest.h>

#include <functional>

namespace
{

using namespace sibrel;
using namespace sibrel::editor;

// The five controls whose enablement depends on the settings, in the same order as the Case flags.
// One expected array can then check both controlEnablement and the lookup by component ID.
const char* const changingIds[] = { "fftSize", "fftLowMs", "outputWidth", "carrierBandwidth", "end" };

TEST (Enablement, EachSettingEnablesExactlyItsControls)
{
    struct Case
    {
        const char* change;
        std::function<void (EngineSettings&)> apply;
        bool frame, lowDelay, noiseWidth, bandwidth, end; // in the order of changingIds
    };
    // Each case changes default settings. Frame size and low delay are on only in spectral mode.
    // Noise width is on only for carriers 0 and 1. Carrier bandwidth is off only for sine (carrier
    // 2). The end knob is off with a single band.
    const Case cases[] = {
        { "filter bank, pink noise, 16 bands", [] (EngineSettings&) {}, false, false, true, true, true },
        { "spectral mode", [] (EngineSettings& s) { s.spectralMode = true; }, true, true, true, true, true },
        { "fixed-seed pink", [] (EngineSettings& s) { s.carrier = 1; }, false, false, true, true, true },
        { "sine", [] (EngineSettings& s) { s.carrier = 2; }, false, false, false, false, true },
        { "triangle", [] (EngineSettings& s) { s.carrier = 3; }, false, false, false, true, true },
        { "square", [] (EngineSettings& s) { s.carrier = 4; }, false, false, false, true, true },
        { "sawtooth", [] (EngineSettings& s) { s.carrier = 5; }, false, false, false, true, true },
        { "half sine", [] (EngineSettings& s) { s.carrier = 6; }, false, false, false, true, true },
        { "one band", [] (EngineSettings& s) { s.bandCount = 1; }, false, false, true, true, false },
        { "two bands", [] (EngineSettings& s) { s.bandCount = 2; }, false, false, true, true, true },
        { "spectral, sine, one band",
          [] (EngineSettings& s)
          {
              s.spectralMode = true;
              s.carrier = 2;
              s.bandCount = 1;
          },
          true, true, false, false, false },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.change);
        EngineSettings s;
        c.apply (s);
        const auto enabled = controlEnablement (s);
        EXPECT_EQ (enabled.frameBox, c.frame);
        EXPECT_EQ (enabled.lowDelaySlider, c.lowDelay);
        EXPECT_EQ (enabled.noiseWidthSlider, c.noiseWidth);
        EXPECT_EQ (enabled.carrierBandwidth, c.bandwidth);
        EXPECT_EQ (enabled.endKnob, c.end);

        // The ID lookup must agree with the struct flags, so a control found by ID gets the same
        // state as the one named in the struct.
        const bool expected[] = { c.frame, c.lowDelay, c.noiseWidth, c.bandwidth, c.end };
        for (int i = 0; i < 5; ++i)
            EXPECT_EQ (isComponentEnabled (changingIds[i], s), expected[i]) << changingIds[i];
    }
}

// Enablement comes only from the current settings: going back to carrier 0 turns both carrier
// controls on again.
TEST (Enablement, SwitchingToSineAndBackRestoresBothCarrierControls)
{
    EngineSettings s;
    s.carrier = 2;
    ASSERT_FALSE (controlEnablement (s).noiseWidthSlider);
    ASSERT_FALSE (controlEnablement (s).carrierBandwidth);
    s.carrier = 0;
    EXPECT_TRUE (controlEnablement (s).noiseWidthSlider);
    EXPECT_TRUE (controlEnablement (s).carrierBandwidth);
}

// These IDs, including both ends of the fader range and the viewport, must stay enabled even in
// the most restrictive settings.
TEST (Enablement, EveryOtherControlIsAlwaysEnabled)
{
    EngineSettings s;
    s.carrier = 2;
    s.bandCount = 1; // everything that can be disabled is
    for (const char* id : { "language", "bypass", "bands", "carrier", "mode", "gain", "start", "attack", "release",
                            "inputWidth", "sampleRate", "bitDepth", "bandGain1", "bandGain128", "channelViewport" })
        EXPECT_TRUE (isComponentEnabled (id, s)) << id;
}

} // namespace
