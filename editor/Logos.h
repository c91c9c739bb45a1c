#pragma once

#include <juce_core/juce_core.h>

namespace sibrel::editor
{

// The two logos of the About panel as SVG documents carried inside the plug-in.

juce::String brandLogoDocument();
juce::String makerLogoDocument();

} // namespace sibrel::editor
