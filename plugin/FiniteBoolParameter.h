#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

namespace sibrel::params
{

/** An on/off parameter that behaves as JUCE's bool parameter in every respect a host sees
    (two steps, "On"/"Off", the same text parsing) but never holds a value other than 0 or 1.
    JUCE's own stores whatever it is given, so a NaN from a host would stick, read back as NaN
    and be saved into the project. */
class FiniteBoolParameter : public juce::RangedAudioParameter
{
public:
    FiniteBoolParameter (const juce::ParameterID& id, const juce::String& parameterName, bool defaultValue);

    bool get() const noexcept { return value.load() >= 0.5f; }

    const juce::NormalisableRange<float>& getNormalisableRange() const override { return range; }

    float getValue() const override { return value.load(); }
    void setValue (float newValue) override;
    float getDefaultValue() const override { return valueDefault; }
    int getNumSteps() const override { return 2; }
    bool isDiscrete() const override { return true; }
    bool isBoolean() const override { return true; }
    juce::String getText (float normalisedValue, int maximumLength) const override;
    float getValueForText (const juce::String& text) const override;

private:
    const juce::NormalisableRange<float> range{ 0.0f, 1.0f, 1.0f };
    std::atomic<float> value;
    const float valueDefault;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (FiniteBoolParameter)
};

} // namespace sibrel::params
