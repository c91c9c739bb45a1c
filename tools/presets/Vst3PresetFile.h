#pragma once

#include <juce_core/juce_core.h>

namespace sibrel::presets
{

/** The class ID of the plug-in's VST3 processor component as 32 hex digits, the way JUCE
    7.0.5's VST3 wrapper derives it from the maker's and the plug-in's four-character codes
    (ABCDEF01 9182FAEB, then the two codes), and the way .vstpreset files spell it. */
juce::String componentClassId (const juce::String& manufacturerCode, const juce::String& pluginCode);

/** What the plug-in's IComponent::getState writes for a processor state block: the block
    followed by JUCE's private-data trailer. The processor has a bypass parameter of its own,
    so the trailer carries no private data: an empty field, its size (0) and the marker. */
juce::MemoryBlock componentState (const juce::MemoryBlock& processorState);

/** A whole .vstpreset file: the "VST3" header with the class ID, the component state as the
    "Comp" chunk, an empty "Cont" chunk (JUCE's edit controller keeps no state of its own, and
    hosts saving a preset write it empty) and the chunk list. */
juce::MemoryBlock vst3PresetFile (const juce::String& classId, const juce::MemoryBlock& processorState);

} // namespace sibrel::presets
