#pragma once

#include "engine/common/EngineSettings.h"

#include <juce_core/juce_core.h>

namespace sibrel::editor
{

/** Which controls the current settings make meaningful. Disabled controls keep their values;
    every control not listed here is always enabled. */
struct ControlEnablement
{
    bool frameBox = true;         // "fftSize": the frame size exists only in spectral mode
    bool lowDelaySlider = true;   // "fftLowMs": likewise the low-frequency delay
    bool noiseWidthSlider = true; // "outputWidth": applies to the two pink-noise carriers only
    bool carrierBandwidth = true; // a sine carrier bypasses the carrier filter
    bool endKnob = true;          // a single band uses only the start frequency
};

ControlEnablement controlEnablement (const EngineSettings& settings) noexcept;

/** The same by component ID; true for every control whose enablement never changes. */
bool isComponentEnabled (const juce::String& componentId, const EngineSettings& settings);

} // namespace sibrel::editor
