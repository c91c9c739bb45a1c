#include "editor/BuildInfo.h"
namespace sibrel::editor
{
juce::String versionText() { return "1.0.0"; }
juce::String buildStamp() { return "unknown"; }
juce::String platformLine (juce::AudioProcessor::WrapperType) { return "Linux x64 / VST3"; }
juce::String makerWebAddress() { return {}; }
} // namespace sibrel::editor
