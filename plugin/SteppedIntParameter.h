#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

namespace sibrel::params
{

/** A whole-number parameter that tells hosts it is one: JUCE's own reports its steps but says
    it is continuous, so a VST3 host draws its automation as a line and shows fractions. In
    every other respect (range, default, normalisation, text) it is JUCE's. */
class SteppedIntParameter : public juce::AudioParameterInt
{
public:
    using juce::AudioParameterInt::AudioParameterInt;

    bool isDiscrete() const override { return true; }
};

} // namespace sibrel::params
