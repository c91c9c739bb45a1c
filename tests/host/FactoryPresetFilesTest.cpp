// The .vstpreset files the build writes, loaded into the built plug-in the way a DAW's preset
// browser does (through JUCE's VST3 hosting, which reads them with the VST3 SDK's own preset
// reader): one file per preset, each setting the values the preset table gives, and each
// exactly what the plug-in itself saves as a preset with those values.

#include "HostedPlugin.h"

#include "render/FactoryPresets.h"

#include "plugin/SibrelProcessor.h"

#include <gtest/gtest.h>

namespace
{

using namespace sibrel;

const juce::File presetFolder = juce::File (SIBREL_PRESETS_DIR).getChildFile ("vst3");

/** The preset's values as the processor's own parameters hold them, in host index order. */
std::vector<float> expectedValues (const render::Preset& preset)
{
    SibrelProcessor processor;
    render::loadFactoryPreset (processor, preset.name);
    std::vector<float> values;
    for (auto* parameter : processor.getParameters())
        values.push_back (parameter->getValue());
    return values;
}

TEST (FactoryPresetFiles, OneFilePerPresetNamedForIt)
{
    juce::StringArray expected, found;
    for (const auto& preset : render::factoryPresets())
        expected.add (preset.name + ".vstpreset");
    for (const auto& entry : juce::RangedDirectoryIterator (presetFolder, false, "*"))
        found.add (entry.getFile().getFileName());
    expected.sort (false);
    found.sort (false);
    EXPECT_EQ (found.joinIntoString ("\n"), expected.joinIntoString ("\n"));
    EXPECT_GE (found.size(), 24);
}

TEST (FactoryPresetFiles, EachSetsItsValuesAndIsWhatThePluginSavesForThem)
{
    auto loaded = test::load();
    ASSERT_NE (loaded, nullptr);
    auto fresh = test::load();
    ASSERT_NE (fresh, nullptr);
    loaded->prepareToPlay (48000.0, 512);
    fresh->prepareToPlay (48000.0, 512);
    const auto& hostedParameters = fresh->getParameters();

    for (const auto& preset : render::factoryPresets())
    {
        SCOPED_TRACE (preset.name);
        juce::MemoryBlock file;
        ASSERT_TRUE (presetFolder.getChildFile (preset.name + ".vstpreset").loadFileAsData (file));
        ASSERT_GT (file.getSize(), 48u);
        EXPECT_EQ (juce::String::fromUTF8 ((const char*) file.getData() + 8, 32), "ABCDEF019182FAEB4B72766E5362726C")
            << "the processor's class ID, as the factory reports it";

        // Loaded as a preset browser loads it: the SDK's reader refuses another class ID.
        bool accepted = false;
        accepted = test::loadPreset (*loaded, file);
        ASSERT_TRUE (accepted);
        const auto expected = expectedValues (preset);
        ASSERT_EQ (loaded->getParameters().size(), (int) expected.size());
        for (size_t i = 0; i < expected.size(); ++i)
            EXPECT_NEAR (loaded->getParameters()[(int) i]->getValue(), expected[i], 1.0e-6)
                << loaded->getParameters()[(int) i]->getName (64);
        EXPECT_EQ (test::savedPreset (*loaded), file) << "saved back other bytes than it loaded";

        // Another instance given the same values by hand saves the same bytes: the file holds
        // exactly what the plug-in's own IComponent::getState writes for this preset.
        for (size_t i = 0; i < expected.size(); ++i)
            hostedParameters[(int) i]->setValueNotifyingHost (expected[i]);
        test::playOneBlock (*fresh);
        EXPECT_EQ (test::savedPreset (*fresh), file);
    }
}

} // namespace
