/*
 * Works out from the engine settings which editor controls have any effect. controlEnablement
 * fills all five flags in one pass. isComponentEnabled maps a parameter ID to the matching flag
 * and returns true for any other ID.
 */
#include "editor/Enablement.h"
#include "engine/carriers/CarrierOscillator.h"
#include "plugin/Parameters.h"

namespace sibrel::editor
{

ControlEnablement controlEnablement (const EngineSettings& settings) noexcept
{
    constexpr auto sine = static_cast<int32_t> (CarrierType::Sine);
    ControlEnablement enabled;
    enabled.frameBox = settings.spectralMode;
    enabled.lowDelaySlider = settings.spectralMode;
    // Every carrier ordered before Sine counts as a pink noise, so a carrier added ahead of Sine
    // would enable the width control.
    enabled.noiseWidthSlider = settings.carrier < sine; // the two pink noises come first
    enabled.carrierBandwidth = settings.carrier != sine;
    // A band count of zero or one disables the end knob.
    enabled.endKnob = settings.bandCount > 1;
    return enabled;
}

bool isComponentEnabled (const juce::String& componentId, const EngineSettings& settings)
{
    const auto enabled = controlEnablement (settings);
    if (componentId == params::fftSize)
        return enabled.frameBox;
    if (componentId == params::fftLowMs)
        return enabled.lowDelaySlider;
    if (componentId == params::outputWidth)
        return enabled.noiseWidthSlider;
    if (componentId == params::carrierBandwidth)
        return enabled.carrierBandwidth;
    if (componentId == params::end)
        return enabled.endKnob;
    return true;
}

} // namespace sibrel::editor
