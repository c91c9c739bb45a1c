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
    juce::File input, output;               // both empty only with --help, a list or a bare --save-state
    bool standardInput = false;             // the input is "-": read from stdin, `input` stays empty
    std::vector<ParameterSetting> settings; // in command-line order; later ones win
    juce::File stateFile, saveStateFile;    // empty when not given
    juce::String presetName;                // a factory preset to start from; empty when not given
    int blockSize = 512;
    double rate = 0.0;        // 0: the input file's own rate
    double tailSeconds = 0.0; // rendered past the input's end, fed silence
    bool align = false;
    bool floatOutput = false;
    bool force = false; // replace existing output files
    bool showHelp = false;
    bool showVersion = false;
    bool listParameters = false;
    bool listPresets = false;

    /** False for a bare --save-state: a preset made from settings, no audio. */
    bool rendersAudio() const { return standardInput || input != juce::File(); }
};

/** Host rates the processor runs at; outside them it would clamp and play at the wrong pitch. */
inline constexpr double minRate = 8000.0;
inline constexpr double maxRate = 384000.0;
inline constexpr int maxBlockSize = 65536;
/** Longer than any release or latency of the processor by far; a bound so a typo in
    --tail cannot start an hours-long render of silence. */
inline constexpr double maxTailSeconds = 60.0;

/** Parses the arguments after the program name; throws RenderError (usage) on anything malformed. */
Options parseCommandLine (const juce::StringArray& arguments);

juce::String usageText();

/** "sibrel-render 1.0.0": the program and the project's version. */
juce::String versionText();

/** The whole of `text` as a finite number, or nothing ("12abc", "nan" and "" are refused). */
std::optional<double> parseNumber (const juce::String& text);

} // namespace sibrel::render
