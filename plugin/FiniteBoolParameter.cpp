/*
 * Keeps an on/off parameter at exactly 0 or 1, whatever the host sets, and reads typed text by
 * matching translated words before falling back to a number.
 */
#include "plugin/FiniteBoolParameter.h"

namespace sibrel::params
{

// The live value and the default both start at exactly 0 or 1.
FiniteBoolParameter::FiniteBoolParameter (const juce::ParameterID& id, const juce::String& parameterName,
                                          bool defaultValue)
    : juce::RangedAudioParameter (id, parameterName), value (defaultValue ? 1.0f : 0.0f),
      valueDefault (defaultValue ? 1.0f : 0.0f)
{
}

void FiniteBoolParameter::setValue (float newValue)
{
    // At or above one half is on, as the host's view of a two-step parameter; NaN is off.
    value.store (newValue >= 0.5f ? 1.0f : 0.0f);
}

juce::String FiniteBoolParameter::getText (float normalisedValue, int) const
{
    return normalisedValue >= 0.5f ? TRANS ("On") : TRANS ("Off");
}

float FiniteBoolParameter::getValueForText (const juce::String& text) const
{
    const auto lower = text.toLowerCase();
    for (const auto* on : { "on", "yes", "true" })
        if (lower == TRANS (on))
            return 1.0f;
    for (const auto* off : { "off", "no", "false" })
        if (lower == TRANS (off))
            return 0.0f;
    // No word matched, so any nonzero integer means on: "2" is on and "abc", which reads as 0, is
    // off.
    return text.getIntValue() != 0 ? 1.0f : 0.0f;
}

} // namespace sibrel::params
