#pragma once

#include "render/PresetTable.h"

#include <juce_core/juce_core.h>

namespace sibrel::presets
{

/** A preset with the state block it restores. */
struct PresetWithState
{
    render::Preset preset;
    juce::MemoryBlock state;
};

/** The URI of a preset in the LV2 bundle: the plug-in's URI, ":preset:" and the name in lower
    case with every run of other characters as one hyphen ("Lo-fi Radio" -> ...:preset:lo-fi-radio). */
juce::String lv2PresetUri (const juce::String& pluginUri, const juce::String& presetName);

/** presets.ttl: every preset as a pset:Preset with its name, description and state, the state
    as JUCE 7.0.5's LV2 wrapper stores and restores it (the block in JUCE's base-64 text, under
    the plug-in URI's ":StateString" property). */
juce::String lv2PresetsTtl (const juce::String& pluginUri, const std::vector<PresetWithState>& presets);

/** The lines the bundle's manifest.ttl needs so hosts find the presets in presets.ttl. */
juce::String lv2ManifestEntries (const juce::String& pluginUri, const std::vector<PresetWithState>& presets);

} // namespace sibrel::presets
