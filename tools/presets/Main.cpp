// sibrel-presets: writes every shipped preset format from the preset table built into the
// renderer's library (presets/factory-presets.txt). The build runs it as `sibrel_presets`:
//   sibrel-presets OUTPUT_FOLDER
// writes OUTPUT_FOLDER/vst3/<Name>.vstpreset, OUTPUT_FOLDER/lv2/presets.ttl and
// OUTPUT_FOLDER/lv2/manifest-presets.ttl (the lines the LV2 bundle's manifest gains).
// A file whose content is unchanged is left untouched, so nothing downstream rebuilds.

#include "presets/Lv2Presets.h"
#include "presets/Vst3PresetFile.h"
#include "render/FactoryPresets.h"
#include "render/RenderError.h"

#include <iostream>

namespace
{

using namespace sibrel;

void writeIfChanged (const juce::File& file, const void* data, size_t size)
{
    juce::MemoryBlock existing;
    if (file.existsAsFile() && file.loadFileAsData (existing) && existing.matches (data, size))
        return;
    if (! file.getParentDirectory().createDirectory() || ! file.replaceWithData (data, size))
        throw std::runtime_error ("cannot write " + file.getFullPathName().toStdString());
}

void writeIfChanged (const juce::File& file, const juce::String& text)
{
    writeIfChanged (file, text.toRawUTF8(), text.getNumBytesAsUTF8());
}

void writeVst3Presets (const juce::File& folder, const std::vector<presets::PresetWithState>& all)
{
    const auto classId = presets::componentClassId (SIBREL_MANUFACTURER_CODE, SIBREL_PLUGIN_CODE);
    juce::StringArray written;
    for (const auto& [preset, state] : all)
    {
        const auto file = folder.getChildFile (preset.name + ".vstpreset");
        const auto bytes = presets::vst3PresetFile (classId, state);
        writeIfChanged (file, bytes.getData(), bytes.getSize());
        written.add (file.getFileName());
    }

    // A renamed or removed preset must not linger from an earlier build.
    for (const auto& entry : juce::RangedDirectoryIterator (folder, false, "*.vstpreset"))
        if (! written.contains (entry.getFile().getFileName()))
            entry.getFile().deleteFile();
}

int run (const juce::File& output)
{
    std::vector<presets::PresetWithState> all;
    for (const auto& preset : render::factoryPresets())
        all.push_back ({ preset, render::presetState (preset) });

    writeVst3Presets (output.getChildFile ("vst3"), all);
    writeIfChanged (output.getChildFile ("lv2/presets.ttl"), presets::lv2PresetsTtl (SIBREL_LV2_URI, all));
    writeIfChanged (output.getChildFile ("lv2/manifest-presets.ttl"),
                    presets::lv2ManifestEntries (SIBREL_LV2_URI, all));
    std::cout << "sibrel-presets: " << all.size() << " presets in " << output.getFullPathName() << '\n';
    return 0;
}

} // namespace

int main (int argc, char* argv[])
{
    if (argc != 2)
    {
        std::cerr << "usage: sibrel-presets OUTPUT_FOLDER\n";
        return 2;
    }

    try
    {
        // Parameter trees need a message manager, even with no loop running.
        const juce::ScopedJuceInitialiser_GUI juceRuntime;
        return run (juce::File::getCurrentWorkingDirectory().getChildFile (juce::String::fromUTF8 (argv[1])));
    }
    catch (const std::exception& error)
    {
        std::cerr << "sibrel-presets: " << error.what() << '\n';
        return 1;
    }
}
