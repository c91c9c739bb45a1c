#pragma once
#include <juce_graphics/juce_graphics.h>
namespace sibrel::editor
{
void buildWordmark (juce::Path& path);
}
