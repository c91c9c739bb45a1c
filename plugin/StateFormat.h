#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <optional>

namespace sibrel::state
{

/** Root tag of the saved parameter tree (compared ignoring case on load). */
inline constexpr const char* stateType = "OrvanelSibrelState";
inline constexpr const char* languageProperty = "uiLanguage";

/** Editor language: 0 English, 1 Chinese, 2 Japanese; saved as "en", "zh", "ja". */
const char* languageCode (int language) noexcept;
int languageFromCode (const juce::String& code) noexcept;

/** Writes a copy of the parameter tree plus the language as XML in JUCE's binary framing. */
void save (const juce::ValueTree& parameterTree, int language, juce::MemoryBlock& dest);

/** What a usable state block decodes to: the migrated tree and the language it carries. */
struct Restored
{
    juce::ValueTree tree;
    int language = 0;
};

/** Largest block a restore reads. The largest state this plug-in writes is about 8 KB (145
    parameters, every value at its longest number text); eight times that leaves room for a
    later version with over a thousand parameters, while parsing a hostile block of this size
    stays within a few milliseconds. */
inline constexpr int maxBlockBytes = 64 * 1024;

/** Decodes and migrates a state block into a tree holding only this plug-in's parameters
    (whatever else the block carries is dropped); nothing when the block is unusable (larger
    than maxBlockBytes, too short, wrong magic, empty, not XML, or another root tag), and
    then, if `whyRefused` is given, a few words saying why, for a message to the user. */
std::optional<Restored> load (const void* data, int sizeInBytes, juce::String* whyRefused = nullptr);

/** Brings a tree written by any earlier version up to the current parameter set:
    adds the band gains and parameters older versions lacked, drops band gains above
    128 and limits "bands" to 1..128. */
void migrate (juce::ValueTree& tree);

} // namespace sibrel::state
