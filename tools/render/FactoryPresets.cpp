/*
 * Parses the compiled-in preset text once, on first use, and looks presets up by name, ignoring
 * case and surrounding spaces. A preset becomes a state block by applying its settings to a fresh
 * processor and saving it, so any parameter the preset leaves out keeps its default. Loading
 * passes that block to the target processor's own state loader.
 */
#include "render/FactoryPresets.h"
#include "render/ParameterValues.h"
#include "render/RenderError.h"

#include "plugin/SibrelProcessor.h"

namespace sibrel::render
{

// The text of presets/factory-presets.txt, compiled in by the build.
extern const char* const factoryPresetText;

const std::vector<Preset>& factoryPresets()
{
    // A function-local static: the text is parsed at the first call only, and every later call
    // returns the same table.
    static const std::vector<Preset> presets = parsePresetTable (juce::String::fromUTF8 (factoryPresetText));
    return presets;
}

const Preset& findFactoryPreset (const juce::String& name)
{
    juce::StringArray names;
    for (const auto& preset : factoryPresets())
    {
        if (preset.name.equalsIgnoreCase (name.trim()))
            return preset;
        names.add (preset.name);
    }
    throw RenderError (ExitCode::usage,
                       "no preset named '" + name + "'; the presets are: " + names.joinIntoString (", "));
}

juce::MemoryBlock presetState (const Preset& preset)
{
    SibrelProcessor processor;
    for (const auto& setting : preset.settings)
        applySetting (processor, setting);

    juce::MemoryBlock state;
    processor.getStateInformation (state);
    return state;
}

void loadFactoryPreset (juce::AudioProcessor& processor, const juce::String& name)
{
    const auto state = presetState (findFactoryPreset (name));
    processor.setStateInformation (state.getData(), (int) state.getSize());
}

juce::String presetList()
{
    juce::String list;
    for (const auto& preset : factoryPresets())
        list << preset.name << '\t' << preset.description << '\n';
    return list;
}

} // namespace sibrel::render
