#pragma once

#include <juce_core/juce_core.h>

#include <optional>
#include <vector>

namespace sibrel::render
{

/** One `--set ID=VALUE`, kept as text until the processor can check it. */
struct ParameterSetting
{
    juce::String id, value;
};

/** Everything the command line asks for, checked for form but not yet against files. */
struct Options
{
    juce::File input, output;             // both empty only with --help, --list or a bare --save-state
    std::vector<ParameterSetting> settings; // in command-line order; later ones win
    juce::File stateFile, saveStateFile;  // empty when not given
    int blockSize = 512;
    double rate = 0.0;                    // 0: the input file's own rate
    bool align = false;
    bool floatOutput = false;
    bool showHelp = false;
    bool listParameters = false;
};

/** Host rates the processor runs at; outside them it would clamp and play at the wrong pitch. */
inline constexpr double minRate = 8000.0;
inline constexpr double maxRate = 384000.0;
inline constexpr int maxBlockSize = 65536;

/** Parses the arguments after the program name; throws RenderError (usage) on anything malformed. */
Options parseCommandLine (const juce::StringArray& arguments);

juce::String usageText();

/** The whole of `text` as a finite number, or nothing ("12abc", "nan" and "" are refused). */
std::optional<double> parseNumber (const juce::String& text);

} // namespace sibrel::render
