#pragma once

#include "render/PresetTable.h"

#include <juce_audio_processors/juce_audio_processors.h>

namespace sibrel::render
{

/** The factory presets built into the program from presets/factory-presets.txt. */
const std::vector<Preset>& factoryPresets();

/** The factory preset called `name` (case ignored). Throws RenderError (usage) naming every
    preset when there is none. */
const Preset& findFactoryPreset (const juce::String& name);

/** The state block of a preset: what a fresh processor saves after taking its settings over
    the defaults. Loading it anywhere restores exactly the preset. Throws RenderError (usage)
    for a setting the processor refuses. */
juce::MemoryBlock presetState (const Preset& preset);

/** Restores a factory preset through the processor's own state loader. */
void loadFactoryPreset (juce::AudioProcessor& processor, const juce::String& name);

/** Every factory preset as "name<TAB>description", one a line. */
juce::String presetList();

} // namespace sibrel::render
