#pragma once

#include "render/FileReplacement.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <memory>

namespace sibrel::render
{

/** Restores a state block the plug-in saved (the bytes a host stores, or a --save-state
    file). Throws RenderError (input) when the file is missing, is not a regular file (nothing
    is read from a device or pipe), is a VST3 preset file, or is not a state of this processor:
    it must pass the guarded loader the processor itself uses, and no more than that loader's
    size bound is read. */
void loadStateFile (juce::AudioProcessor& processor, const juce::File& file);

/** Writes the processor's current state block under a hidden temporary name next to
    `file` (an existing one is replaced only with `replaceExisting`, see FileReplacement);
    it takes the name when the result is committed, and never if it is destroyed first.
    Throws RenderError (output) on failure. */
std::unique_ptr<FileReplacement> writeStateFile (juce::AudioProcessor& processor, const juce::File& file,
                                                 bool replaceExisting);

/** writeStateFile, committed at once. */
void saveStateFile (juce::AudioProcessor& processor, const juce::File& file, bool replaceExisting);

} // namespace sibrel::render
