#pragma once
#include <juce_audio_processors/juce_audio_processors.h>
namespace sibrel::editor
{
juce::String versionText();
juce::String buildStamp();
juce::String platformLine (juce::AudioProcessor::WrapperType wrapper);
juce::String makerWebAddress();
} // namespace sibrel::editor
