#pragma once

#include <juce_graphics/juce_graphics.h>

namespace sibrel::editor
{

/** Replaces `path` by the outline of the product's lettering, "Orvanel Sibrel": closed sub-paths of
    lines and cubics for the letters and their counters, to be filled with the even-odd rule (which
    the path is set to). Its bounds start at (0, 0) and are about 8.4 times as wide as high; it is
    always drawn scaled to fit. */
void buildWordmark (juce::Path& path);

} // namespace sibrel::editor
