#include "editor/Logos.h"

namespace sibrel::editor
{

juce::String brandLogoDocument() { return {}; }
juce::String makerLogoDocument() { return {}; }

} // namespace sibrel::editor
