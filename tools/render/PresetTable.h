#pragma once

#include "render/CommandLine.h"

#include <vector>

namespace sibrel::render
{

/** One preset as the preset table gives it: settings in `--set` terms over the defaults. */
struct Preset
{
    juce::String name, description;
    std::vector<ParameterSetting> settings;
};

/** Parses the preset table (presets/factory-presets.txt describes its form). Throws
    RenderError (usage) naming the line for anything malformed: a setting outside a preset,
    a preset without a description, a repeated name or setting, or a name that could not be
    a file name on every system. Settings are checked against the processor when applied. */
std::vector<Preset> parsePresetTable (const juce::String& text);

/** Whether `name` can stand as a preset's name and file name everywhere: letters, digits,
    spaces and - ( ) &, starting with a letter or digit. */
bool isValidPresetName (const juce::String& name);

} // namespace sibrel::render
