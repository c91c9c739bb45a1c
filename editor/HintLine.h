#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace sibrel::editor
{

/** The hint line's text for the component under the pointer: the first non-empty tooltip on
    the way from that component up to, not including, the window; empty when the pointer is on
    the window's own background or outside it. */
juce::String hintFor (const juce::Component* underPointer, const juce::Component& window);

} // namespace sibrel::editor
