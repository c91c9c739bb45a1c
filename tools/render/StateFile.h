#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

namespace sibrel::render
{

/** Restores a state block the plug-in saved (the bytes a host stores, or a --save-state
    file). Throws RenderError (input) when the file is missing or is not a state of this
    processor: its root tag must be the one the processor itself saves. */
void loadStateFile (juce::AudioProcessor& processor, const juce::File& file);

/** Writes the processor's current state block; throws RenderError (output) on failure. */
void saveStateFile (juce::AudioProcessor& processor, const juce::File& file);

} // namespace sibrel::render
