// What projects saved with the released plug-in depend on: the VST3 parameter IDs in host
// index order, and states saved by it loading to the same values and value texts. The
// fixtures in released/ were recorded with the release before anything around the
// parameters' metadata changed:
//   parameters.tsv       index, VST3 parameter ID, title and normalised default of each one
//   NAME.state           a component state as a host stores it (IComponent::getState): the
//                        render-* ones saved by sibrel-render --save-state, host-random by a
//                        host after random automation
//   NAME.values.tsv      index, normalised value and value text of each parameter once
//                        NAME.state is loaded
// SIBREL_RECORD_RELEASED=1 writes parameters.tsv, host-random.state and every values file
// anew from the build under test: only ever for a build of the release itself.

#include "HostedPlugin.h"
#include "Vst3Module.h"
#include "support/SeededRandom.h"

#include <gtest/gtest.h>
#include <juce_audio_processors/juce_audio_processors.h>

#include <cstdlib>

namespace
{

using namespace Steinberg;

const juce::File fixtures (SIBREL_RELEASED_FIXTURES);

bool recording()
{
    const char* record = std::getenv ("SIBREL_RECORD_RELEASED");
    return record != nullptr && juce::String (record) == "1";
}

/** Compares `actual` with the fixture, or writes it there when recording. */
void expectFixture (const juce::String& fileName, const juce::String& actual)
{
    const auto file = fixtures.getChildFile (fileName);
    if (recording())
    {
        ASSERT_TRUE (file.replaceWithText (actual, false, false, "\n")) << file.getFullPathName();
        return;
    }
    ASSERT_TRUE (file.existsAsFile()) << file.getFullPathName();
    EXPECT_EQ (actual.toStdString(), file.loadFileAsString().toStdString()) << fileName;
}

juce::String number (double value) { return juce::String::formatted ("%.9g", value); }

/** The raw component state wrapped as JUCE's VST3 hosting keeps a plug-in's state. */
juce::MemoryBlock hostStateFor (const juce::MemoryBlock& componentState)
{
    juce::XmlElement state ("VST3PluginState");
    state.createNewChildElement ("IComponent")->addTextElement (componentState.toBase64Encoding());
    juce::MemoryBlock wrapped;
    juce::AudioProcessor::copyXmlToBinary (state, wrapped);
    return wrapped;
}

juce::MemoryBlock componentStateOf (juce::AudioPluginInstance& plugin)
{
    juce::MemoryBlock saved;
    plugin.getStateInformation (saved);
    juce::MemoryBlock component;
    if (auto xml = juce::AudioProcessor::getXmlFromBinary (saved.getData(), (int) saved.getSize()))
        if (auto* element = xml->getChildByName ("IComponent"))
            component.fromBase64Encoding (element->getAllSubText());
    return component;
}

juce::String valuesOf (juce::AudioPluginInstance& plugin)
{
    juce::String lines;
    const auto& params = plugin.getParameters();
    for (int i = 0; i < params.size(); ++i)
    {
        const float value = params[i]->getValue();
        lines << i << "\t" << number (value) << "\t" << params[i]->getText (value, 1024) << "\n";
    }
    return lines;
}

TEST (ReleasedParameters, Vst3IdsInHostIndexOrder)
{
    sibrel::test::Module module;
    ASSERT_NE (module.factory, nullptr) << sibrel::test::Module::lastError();
    sibrel::test::ConnectedPlugin plugin (*module.factory);
    ASSERT_TRUE (plugin.connected);

    juce::String lines;
    for (int32 i = 0; i < plugin.controller->getParameterCount(); ++i)
    {
        Vst::ParameterInfo info{};
        ASSERT_EQ (plugin.controller->getParameterInfo (i, info), kResultOk);
        lines << i << "\t" << (juce::int64) info.id << "\t" << sibrel::test::textOf (info.title) << "\t"
              << number (info.defaultNormalizedValue) << "\n";
    }
    expectFixture ("parameters.tsv", lines);
}

TEST (ReleasedParameters, SavedStatesLoadToTheSameValuesAndTexts)
{
    if (recording())
    {
        // A host's project after random automation of every parameter.
        auto source = sibrel::test::load();
        ASSERT_NE (source, nullptr);
        sibrel::test::SeededRandom random (0x5EED0020u);
        for (auto* p : source->getParameters())
            p->setValueNotifyingHost ((float) random.uniform (0.0, 1.0));
        const auto state = componentStateOf (*source);
        ASSERT_GT (state.getSize(), 0u);
        ASSERT_TRUE (fixtures.getChildFile ("host-random.state").replaceWithData (state.getData(), state.getSize()));
    }

    const auto states = fixtures.findChildFiles (juce::File::findFiles, false, "*.state");
    ASSERT_GE (states.size(), 4);
    for (const auto& file : states)
    {
        SCOPED_TRACE (file.getFileName());
        auto plugin = sibrel::test::load();
        ASSERT_NE (plugin, nullptr);
        juce::MemoryBlock componentState;
        ASSERT_TRUE (file.loadFileAsData (componentState));
        const auto hostState = hostStateFor (componentState);
        plugin->setStateInformation (hostState.getData(), (int) hostState.getSize());
        expectFixture (file.getFileNameWithoutExtension() + ".values.tsv", valuesOf (*plugin));
    }
}

} // namespace
