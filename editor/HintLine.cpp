/*
 * Finds the hint line's text by walking from the component under the pointer up through its
 * parents until one gives a tooltip that is not empty.
 */
#include "editor/HintLine.h"

namespace sibrel::editor
{

juce::String hintFor (const juce::Component* underPointer, const juce::Component& window)
{
    // Returns nothing when the pointer is over another window or over no component.
    if (underPointer != &window && ! window.isParentOf (underPointer))
        return {};
    for (auto* c = underPointer; c != nullptr && c != &window; c = c->getParentComponent())
        if (auto* client = dynamic_cast<const juce::TooltipClient*> (c))
            if (auto tip = const_cast<juce::TooltipClient*> (client)->getTooltip(); tip.isNotEmpty())
                return tip;
    return {};
}

} // namespace sibrel::editor
