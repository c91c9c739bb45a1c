/*
 * Turns the program's arguments into Options. parseCommandLine walks them once, sorting each into
 * a positional or a named option whose value comes attached after '=' or from the next argument,
 * and hands values to small checkers that throw RenderError with the usage status. After the walk
 * it checks combinations in order: informational requests return at once, then the preset and
 * state clash, the save-state-only case, and last the two file names. parseNumber serves every
 * numeric option; usageText and versionText feed --help and --version.
 */
#include "render/CommandLine.h"
#include "render/RenderError.h"

#include <cmath>
#include <cstdlib>

namespace sibrel::render
{
namespace
{

// Errors made here end the program with the usage status.
RenderError usageError (const juce::String& message) { return { ExitCode::usage, message }; }

juce::File fileArgument (const juce::String& option, const juce::String& text)
{
    if (text.isEmpty())
        throw usageError (option + " needs a file name");
    // A relative name is taken from the working directory at the time of parsing.
    return juce::File::getCurrentWorkingDirectory().getChildFile (text);
}

int blockSizeArgument (const juce::String& text)
{
    const auto value = parseNumber (text);
    // The parsed value must be whole, so "512.5" is refused while "5e2" passes that test as 500.
    if (! value || *value != std::floor (*value) || *value < 1 || *value > maxBlockSize)
        throw usageError ("--block expects a whole number of samples from 1 to " + juce::String (maxBlockSize)
                          + ", got '" + text + "'");
    return (int) *value;
}

double rateArgument (const juce::String& text)
{
    const auto value = parseNumber (text);
    // Fractional rates such as 44100.5 pass; only the range is checked.
    if (! value || *value < minRate || *value > maxRate)
        throw usageError ("--rate expects a sample rate from " + juce::String ((int) minRate) + " to "
                          + juce::String ((int) maxRate) + " Hz, got '" + text + "'");
    return *value;
}

double tailArgument (const juce::String& text)
{
    const auto value = parseNumber (text);
    // 0 is accepted, as is any fraction within the range.
    if (! value || *value < 0.0 || *value > maxTailSeconds)
        throw usageError ("--tail expects seconds from 0 to " + juce::String ((int) maxTailSeconds) + ", got '" + text
                          + "'");
    return *value;
}

juce::String presetArgument (const juce::String& text)
{
    // A name of spaces alone is refused; the name returned has its surrounding spaces removed.
    if (text.trim().isEmpty())
        throw usageError ("--preset needs a preset's name (see --list-presets)");
    return text.trim();
}

ParameterSetting settingArgument (const juce::String& text)
{
    // The split is at the first '=', so "mix=a=b" gives ID "mix" and value "a=b"; "=5" and text
    // without '=' are refused, while an empty value is passed on.
    const auto equals = text.indexOfChar ('=');
    const auto id = text.substring (0, equals).trim();
    if (equals < 0 || id.isEmpty())
        throw usageError ("--set expects ID=VALUE, got '" + text + "'");
    return { id, text.substring (equals + 1).trim() };
}

} // namespace

std::optional<double> parseNumber (const juce::String& text)
{
    const auto trimmed = text.trim();
    if (trimmed.isEmpty())
        return std::nullopt;

    const auto utf8 = trimmed.toStdString();
    char* end = nullptr;
    // strtod reads the UTF-8 copy, so it takes what C takes: signs, exponents and hexadecimal such
    // as "0x10".
    const double value = std::strtod (utf8.c_str(), &end);
    // The whole trimmed text must be consumed and finite: "12abc" fails, and "inf" or "nan", which
    // strtod reads, are refused.
    if (end != utf8.c_str() + utf8.size() || ! std::isfinite (value))
        return std::nullopt;
    return value;
}

// The first problem found throws, so later arguments are not examined.
Options parseCommandLine (const juce::StringArray& arguments)
{
    Options options;
    juce::StringArray positional;
    bool optionsEnded = false;

    for (int i = 0; i < arguments.size(); ++i)
    {
        const auto& argument = arguments[i];

        // Positional: anything after "--", anything not starting with '-', and a lone "-" for
        // standard input; after "--" a file called "-x.wav" counts as a file.
        if (optionsEnded || ! argument.startsWith ("-") || argument == "-")
        {
            positional.add (argument);
            continue;
        }

        if (argument == "--")
        {
            optionsEnded = true;
            continue;
        }

        // "--name value" and "--name=value" are both accepted.
        const auto equals = argument.indexOfChar ('=');
        // "--rate=48000" gives the name "--rate" with an attached value; "-y=1" gives "-y", which
        // flag() then refuses.
        const auto name = equals < 0 ? argument : argument.substring (0, equals);
        const bool attached = equals >= 0;

        const auto flag = [&] (bool& target)
        {
            if (attached)
                throw usageError (name + " takes no value");
            target = true;
        };

        // Without an attached value the next argument is taken whatever it is, so "--set --force"
        // takes "--force" as the setting's text and moves past it.
        const auto value = [&]() -> juce::String
        {
            // An attached empty value, as in "--preset=", comes back empty, and every checker here
            // refuses empty text.
            if (attached)
                return argument.substring (equals + 1);
            if (i + 1 >= arguments.size())
                throw usageError (name + " needs a value");
            return arguments[++i];
        };

        // A repeated flag is harmless; a repeated valued option keeps its last value, except
        // --set, whose settings accumulate in order.
        if (name == "--help" || name == "-h")
            flag (options.showHelp);
        else if (name == "--version")
            flag (options.showVersion);
        else if (name == "--force" || name == "-y")
            flag (options.force);
        else if (name == "--list")
            flag (options.listParameters);
        else if (name == "--list-presets")
            flag (options.listPresets);
        else if (name == "--align")
            flag (options.align);
        else if (name == "--float")
            flag (options.floatOutput);
        else if (name == "--set")
            options.settings.push_back (settingArgument (value()));
        else if (name == "--state")
            options.stateFile = fileArgument (name, value());
        else if (name == "--preset")
            options.presetName = presetArgument (value());
        else if (name == "--save-state")
            options.saveStateFile = fileArgument (name, value());
        else if (name == "--block")
            options.blockSize = blockSizeArgument (value());
        else if (name == "--rate")
            options.rate = rateArgument (value());
        else if (name == "--tail")
            options.tailSeconds = tailArgument (value());
        else
            throw usageError ("unknown option " + name + " (see --help)");
    }

    // These return before any combination or file check, so "--help" with stray arguments, or
    // "--list" without files, succeeds.
    if (options.showHelp || options.showVersion || options.listParameters || options.listPresets)
        return options;

    // Both would set every parameter; which one was meant cannot be guessed.
    if (options.presetName.isNotEmpty() && options.stateFile != juce::File())
        throw usageError ("--preset and --state both give the whole state; use one, then --set");

    // Only saving a state needs no audio: a preset made from --set values.
    if (positional.isEmpty() && options.saveStateFile != juce::File())
        return options;

    // One name or three are both refused here.
    if (positional.size() != 2)
        throw usageError ("expected an input file and an output .wav file (see --help)");

    // Only the input may be "-"; as the output it is a file named "-", which then fails the .wav
    // check.
    options.standardInput = positional[0] == "-";
    if (! options.standardInput)
        options.input = fileArgument ("the input", positional[0]);
    options.output = fileArgument ("the output", positional[1]);

    if (! options.output.hasFileExtension ("wav"))
        throw usageError ("the output is written as WAV, so its name must end in .wav: " + positional[1]);
    // Spellings of one name are caught here; links and other names of the same file when
    // the files are checked (checkOutputTargets).
    if (options.output == options.input)
        throw usageError ("the output would overwrite the input: " + positional[1]);

    return options;
}

juce::String usageText()
{
    // The options listed here are the names parseCommandLine accepts; one added there needs its
    // line here too.
    return R"usage(Usage: sibrel-render [options] INPUT OUTPUT.wav
       sibrel-render [--preset NAME | --state FILE] [--set ID=VALUE ...] --save-state FILE

Runs an audio file (WAV, AIFF, FLAC or Ogg Vorbis; mono or stereo) through the
vocoder, as a host would play it from the start, and writes a stereo WAV file
with the input's length (plus --tail). INPUT may be a pipe, or - for standard
input; either is read whole before the render starts.

Options:
  --set ID=VALUE     set a parameter (repeatable, later ones win). Numbers are in
                     the parameter's own units (Hz, ms, dB, %), choices by their
                     text or its unique start, case ignored (mode=spectral),
                     switches as on/off, true/false or 1/0. See --list.
  --preset NAME      start from a factory preset (see --list-presets; case
                     ignored); --set values apply on top
  --state FILE       load a saved state first; --set values apply on top
  --save-state FILE  save the state the render used (no audio needed)
  --block N          samples per processing block (default 512)
  --rate HZ          run the processor at this rate (8000 to 384000; default: the
                     input's rate). A file at another rate is resampled first and
                     the output is written at HZ.
  --tail SECONDS     keep rendering this long past the input's end, fed silence,
                     so release and latency ring out (0 to 60; default 0)
  --align            drop the latency the processor reports, so the output lines
                     up with the input sample for sample
  --float            write 32-bit float samples (default: 24-bit integer)
  -y, --force        replace an existing output or state file (one you may write;
                     it keeps its permissions). Inputs are never written over.
  --list             list every parameter ID with its range, unit or choices
  --list-presets     list the factory presets: name, a tab, what it is for
  --version          show the program's version
  --help             show this text

Files are written under a hidden temporary name and renamed when complete.

Exit status: 0 done; 1 render failed or interrupted; 2 bad option or parameter,
or an output that is an input; 3 input or state file unreadable or damaged;
4 output not writable, or already there without --force. On any failure no
output file is left behind and no existing file is changed.

Examples:
  sibrel-render --align --set mode="Spectral (FFT)" --set bands=32 voice.wav out.wav
  sibrel-render --align --preset "Robot Choir" --set release=80 voice.wav out.wav
)usage";
}

// Adjacent literals join at compile time, so SIBREL_VERSION must be a quoted string literal.
juce::String versionText() { return "sibrel-render " SIBREL_VERSION; }

} // namespace sibrel::render
