#pragma once

// The built VST3 bundle, found and instantiated through JUCE's VST3 hosting as a DAW does.

#include <gtest/gtest.h>
#include <juce_audio_processors/juce_audio_processors.h>

#include "support/MessageLoop.h"

#include <cstdlib>
#include <functional>
#include <memory>

namespace sibrel::test
{

/** The module the build produced (…/Name.vst3/Contents/<arch>/Name.so or Name.vst3), or the one
    SIBREL_VST3_MODULE in the environment names (an installed one). A Windows build names it
    relative to the test program's folder: Wine and Windows see the build tree under other
    paths than the build machine did. */
inline juce::File moduleFile()
{
    if (const char* installed = std::getenv ("SIBREL_VST3_MODULE"); installed != nullptr && *installed != '\0')
        return juce::File (installed);
#if JUCE_WINDOWS
    return juce::File::getSpecialLocation (juce::File::currentExecutableFile)
        .getParentDirectory()
        .getChildFile (juce::String (SIBREL_VST3_MODULE).replaceCharacter ('/', '\\'));
#else
    return juce::File (SIBREL_VST3_MODULE);
#endif
}

/** What a host hands JUCE's VST3 scanner: the bundle folder around the module on Linux; on
    Windows JUCE 7.0.5 opens the module file itself. */
inline juce::String bundlePath()
{
#if JUCE_WINDOWS
    return moduleFile().getFullPathName();
#else
    return moduleFile().getParentDirectory().getParentDirectory().getParentDirectory().getFullPathName();
#endif
}

inline std::unique_ptr<juce::PluginDescription> describe()
{
    juce::VST3PluginFormat format;
    juce::OwnedArray<juce::PluginDescription> found;
    format.findAllTypesForFile (found, bundlePath());
    if (found.size() != 1)
        return nullptr;
    return std::make_unique<juce::PluginDescription> (*found[0]);
}

inline std::unique_ptr<juce::AudioPluginInstance> load (double sampleRate = 48000.0, int blockSize = 512)
{
    auto description = describe();
    if (description == nullptr)
        return nullptr;
    juce::VST3PluginFormat format;
    juce::String error;
    auto instance = format.createInstanceFromDescription (*description, sampleRate, blockSize, error);
    EXPECT_TRUE (error.isEmpty()) << error;
    return instance;
}

/** Runs `use` with the hosted instance's VST3 preset access (JUCE hands it out only for the
    length of a call). */
inline void withVst3Client (juce::AudioPluginInstance& instance,
                            const std::function<void (const juce::ExtensionsVisitor::VST3Client&)>& use)
{
    struct Visitor : juce::ExtensionsVisitor
    {
        explicit Visitor (const std::function<void (const VST3Client&)>& f) : use (f) {}
        void visitVST3Client (const VST3Client& client) override
        {
            use (client);
            visited = true;
        }
        const std::function<void (const VST3Client&)>& use;
        bool visited = false;
    } visitor (use);
    instance.getExtensions (visitor);
    ASSERT_TRUE (visitor.visited) << "not a VST3 instance";
}

/** The instance's settings as a .vstpreset file, written by the VST3 SDK's preset writer. */
inline juce::MemoryBlock savedPreset (juce::AudioPluginInstance& instance)
{
    juce::MemoryBlock preset;
    withVst3Client (instance, [&] (const auto& client) { preset = client.getPreset(); });
    return preset;
}

/** Loads a .vstpreset file through the VST3 SDK's preset reader; whether it says it loaded. */
inline bool loadPreset (juce::AudioPluginInstance& instance, const juce::MemoryBlock& file)
{
    bool loaded = false;
    withVst3Client (instance, [&] (const auto& client) { loaded = client.setPreset (file); });
    return loaded;
}

/** One block through a hosted instance: parameter values set on it reach its processor with
    the next block, as in a playing host. */
inline void playOneBlock (juce::AudioPluginInstance& instance)
{
    juce::AudioBuffer<float> block (2, 64);
    block.clear();
    juce::MidiBuffer midi;
    instance.processBlock (block, midi);
}

} // namespace sibrel::test
